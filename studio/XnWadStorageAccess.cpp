#include "studio/XnWadStorageAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/file_handles.h"
#include "studio/CRefpack.h"
#include "studio/QdFile.h"
#include "studio/QdZLib.h"
#include "studio/XnFileStorageAccess.h"
#include "studio/XnSharedAccess.h"

namespace wml::FileSystem {

namespace {

constexpr uint32_t kModeMember = 0x80000001;

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

char* CopyText(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length + 1);
  return copy;
}

void FoldLower(char* text) {
  for (; *text; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
    if (*text == '/') *text = ':';
  }
}

const char* TextOf(const XnDynamicStringTemplate<char>& s) { return s.m_text ? s.m_text : ""; }

// Longer names are damage: no member path comes near it, and the cap keeps a table whose names
// all span the file from costing the square of its size.
constexpr size_t kLongestName = 1024;

// Deflate never makes more than 1,032 bytes of one input byte.
constexpr uint64_t kDeflateRatio = 1032;

// Reads n bytes at offset in pieces the file's signed counts can carry.
bool ReadAt(CFile& file, uint32_t offset, char* into, uint64_t n) {
  if (file.Seek(static_cast<int32_t>(offset), kSeekStart) != static_cast<int32_t>(offset)) return false;
  while (n > 0) {
    const uint32_t piece = n < (1u << 30) ? static_cast<uint32_t>(n) : (1u << 30);
    if (file.Read(into, piece) != static_cast<int32_t>(piece)) return false;
    into += piece;
    n -= piece;
  }
  return true;
}

// The names of a version 0 or 1 archive, read in one pass: names that lie near one another share
// one read, so opening costs one read per stretch of names and no byte is read twice.
class NameArea {
 public:
  // Loads the names of the leading entries whose names lie inside the file; usable() tells how many.
  bool Load(CFile& file, const uint8_t* table, uint32_t count, uint64_t fileSize) {
    std::vector<std::pair<uint64_t, uint32_t>> order;  // name offset, entry
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* entry = table + uint64_t{i} * kWadEntrySize;
      const uint64_t start = Le32(entry + 4);
      if (start + Le32(entry + 8) + 1 > fileSize) break;
      order.emplace_back(start, i);
    }
    m_usable = static_cast<uint32_t>(order.size());
    std::sort(order.begin(), order.end());
    m_pieceOf.assign(m_usable, 0);
    constexpr uint64_t kGap = 4096;  // names closer than this share a read
    for (const auto& [start, i] : order) {
      const uint64_t end = start + Le32(table + uint64_t{i} * kWadEntrySize + 8) + 1;
      if (m_pieces.empty() || start > m_pieces.back().end + kGap) m_pieces.push_back({start, end, {}});
      Piece& piece = m_pieces.back();
      if (end > piece.end) piece.end = end;
      m_pieceOf[i] = static_cast<uint32_t>(m_pieces.size() - 1);
    }
    for (Piece& piece : m_pieces) {
      piece.bytes.reset(new (std::nothrow) char[piece.end - piece.start]);
      if (!piece.bytes || !ReadAt(file, static_cast<uint32_t>(piece.start), piece.bytes.get(), piece.end - piece.start))
        return false;
    }
    return true;
  }
  uint32_t usable() const { return m_usable; }
  // The stored bytes of an entry's name: its length and the zero after it.
  const char* At(uint32_t i, uint32_t nameOffset) const {
    const Piece& piece = m_pieces[m_pieceOf[i]];
    return piece.bytes.get() + (nameOffset - piece.start);
  }

 private:
  struct Piece {
    uint64_t start;
    uint64_t end;
    std::unique_ptr<char[]> bytes;
  };
  std::vector<Piece> m_pieces;
  std::vector<uint32_t> m_pieceOf;
  uint32_t m_usable = 0;
};

}  // namespace

uint32_t WadNameHash(const char* name) {
  auto upper = [](unsigned char c) -> uint32_t { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; };
  auto grouped = [&](unsigned char c) -> uint32_t { return c == 0xFF ? 0xFFFFFFFFu : upper(c); };
  const size_t length = std::strlen(name);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= length; i += 4)
    sum += grouped(p[i]) + 2 * grouped(p[i + 1]) + 4 * grouped(p[i + 2]) + 8 * grouped(p[i + 3]);
  for (; i < length; ++i) sum += upper(p[i]);
  return sum;
}

// ---- Tree nodes ----

FileNode::~FileNode() {
  if (ownsName) delete[] name;
}

DirNode::~DirNode() {
  if (ownsName) delete[] name;
}

DirNode* DirNode::FindSubDir(const char* wanted) const {
  for (void* pos = m_subfolders.GetHeadPosition(); pos;) {
    DirNode* folder = m_subfolders.GetNext(pos);
    if (std::strcmp(folder->name, wanted) == 0) return folder;
  }
  return nullptr;
}

DirNode* DirNode::FindOrAddSubdir(char* path, NodeAllocator<DirNode>& allocator, bool borrow) {
  DirNode* folder = this;
  for (;;) {
    char* end = path;
    while (*end && !IsSeparator(*end)) ++end;
    const bool last = *end == 0;
    *end = 0;
    DirNode* found = folder->FindSubDir(path);
    if (!found) {
      found = allocator.Alloc();
      found->ownsName = !borrow;
      found->name = borrow ? path : CopyText(path);
      folder->m_subfolders.AddHead(found);
    }
    if (last) return found;
    folder = found;
    path = end + 1;
  }
}

// ---- Search ----

TreeIterator::TreeIterator(WadNameTree* tree, const char* text, uint32_t* entryOffset) {
  init(tree, text, entryOffset);
}

bool TreeIterator::Matches(const char* name) const {
  return m_mask.MatchString(name) || (m_hasNoExtension && m_maskNoExtension.MatchString(name));
}

void TreeIterator::init(WadNameTree* tree, const char* text, uint32_t* entryOffset) {
  m_matchFolder = nullptr;
  m_matchEntry = nullptr;
  m_folder = tree ? tree->m_root : nullptr;
  m_inFolders = false;
  m_position = nullptr;
  m_resultFolder = "";
  m_hasNoExtension = false;
  if (entryOffset) *entryOffset = 0;
  std::string copy = text ? text : "";
  for (char& c : copy) {
    if (c == ':' || c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!copy.empty() && copy.back() == '\\') copy.pop_back();
  if (!copy.empty() && copy.front() == '\\') copy.erase(0, 1);
  m_exact = copy.find_first_of("*?") == std::string::npos;
  m_hash = m_exact ? WadNameHash(copy.c_str()) : 0;
  std::string lastPart = copy;
  const size_t split = copy.rfind('\\');
  if (split != std::string::npos && m_folder) {
    lastPart = copy.substr(split + 1);
    size_t start = 0;
    std::string result;
    while (start <= split) {
      size_t end = copy.find('\\', start);
      if (end == std::string::npos || end > split) end = split;
      const std::string component = copy.substr(start, end - start);
      m_folder = m_folder->FindSubDir(component.c_str());
      if (!m_folder) return;
      result += component;
      result += end == split ? ':' : '\\';
      start = end + 1;
    }
    m_resultFolder = result.c_str();
  }
  if (!m_folder) return;
  m_last = lastPart.c_str();
  m_mask.SetMask(lastPart.c_str());
  if (lastPart.size() >= 2 && lastPart.compare(lastPart.size() - 2, 2, ".*") == 0) {
    m_maskNoExtension.SetMask(lastPart.substr(0, lastPart.size() - 2).c_str());
    m_hasNoExtension = true;
  }
  m_inFolders = true;
  m_position = m_folder->m_subfolders.GetHeadPosition();
  next();
  if (entryOffset && m_matchEntry) *entryOffset = m_matchEntry->entryOffset;
}

void TreeIterator::next() {
  m_matchFolder = nullptr;
  m_matchEntry = nullptr;
  if (!m_folder) return;
  if (m_inFolders) {
    while (m_position) {
      DirNode* folder = m_folder->m_subfolders.GetNext(m_position);
      if (Matches(folder->name)) {
        m_matchFolder = folder;
        return;
      }
    }
    m_inFolders = false;
    m_position = m_folder->m_entries.GetHeadPosition();
  }
  while (m_position) {
    FileNode* entry = m_folder->m_entries.GetNext(m_position);
    const bool match = m_exact ? entry->nameHash == m_hash && std::strcmp(entry->name, TextOf(m_last)) == 0
                               : Matches(entry->name);
    if (match) {
      m_matchEntry = entry;
      return;
    }
  }
}

void TreeIterator::info(CFileInfo& result) const {
  result.size = m_matchEntry ? m_matchEntry->size : 0;
  result.attributes = m_matchEntry ? kAttribReadOnly | kAttribNormal : kAttribFolder;
  result.lastWriteTime = result.lastAccessTime = result.creationTime = 0;
  const char* name = m_matchEntry ? m_matchEntry->name : m_matchFolder ? m_matchFolder->name : "";
  const int written = std::snprintf(result.name, sizeof result.name, "%s", TextOf(m_resultFolder));
  const size_t folderLength = written < 0 ? 0 : static_cast<size_t>(written) < sizeof result.name ? written : sizeof result.name - 1;
  std::snprintf(result.name + folderLength, sizeof result.name - folderLength, "%s", name);
  result.namePtr = result.name + folderLength;
}

// ---- Tree ----

WadNameTree::~WadNameTree() { Close(); }

void WadNameTree::Close() {
  delete m_root;
  m_root = nullptr;
  delete[] m_names;
  m_names = nullptr;
  delete m_search;
  m_search = nullptr;
}

int32_t WadNameTree::Initialise(CFile& file, bool namesBlock) {
  Close();
  m_root = new DirNode;
  m_search = new TreeIterator(nullptr, "", nullptr);
  if (file.Seek(0, kSeekStart) != 0) return -1;
  uint8_t header[kWadHeaderSize];
  if (file.Read(header, kWadHeaderSize) != static_cast<int32_t>(kWadHeaderSize)) return -1;
  const uint32_t count = Le32(header + 72);
  const uint32_t namesOffset = Le32(header + 76);
  const uint32_t namesSize = Le32(header + 80);
  const int64_t fileSize = static_cast<uint32_t>(file.GetSize());
  // A table that cannot lie inside the file is damage: no entries are read.
  const uint64_t tableSize = uint64_t{count} * kWadEntrySize;
  if (tableSize > 0xFFFFFFFFu || kWadHeaderSize + tableSize > uint64_t(fileSize)) return -1;
  std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[tableSize + 1]);
  if (!table) return -1;
  if (tableSize && file.Read(table.get(), static_cast<uint32_t>(tableSize)) != static_cast<int32_t>(tableSize)) return -1;
  if (namesBlock) {
    if (uint64_t{namesOffset} + namesSize > uint64_t(fileSize)) return -1;
    // One zero past the block ends a last name that lacks its own.
    m_names = new (std::nothrow) char[uint64_t{namesSize} + 1];
    if (!m_names) return -1;
    m_names[namesSize] = 0;
    if (file.Seek(namesOffset, kSeekStart) != static_cast<int32_t>(namesOffset) ||
        (namesSize && file.Read(m_names, namesSize) != static_cast<int32_t>(namesSize))) {
      delete[] m_names;
      m_names = nullptr;
      return -1;
    }
  }
  NameArea names;
  if (!namesBlock && !names.Load(file, table.get(), count, uint64_t(fileSize))) return -1;
  // A name without a separator is a member of the root, unless its stored hash says otherwise:
  // writers that store a folder's members after its first by their file names alone hash each by
  // its whole name, so a bare name whose hash is that of the nearest earlier folder's path, a
  // backslash and itself lies in that folder. Where that hash and its own name's are equal the folder
  // wins: those writers put their root members first, and archives they wrote must open whole.
  DirNode* current = m_root;
  std::string currentPath;  // the folder's path with backslashes, as names are hashed
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = table.get() + uint64_t{i} * kWadEntrySize;
    const uint32_t hash = Le32(entry);
    const uint32_t nameOffset = Le32(entry + 4);
    const uint32_t nameLength = Le32(entry + 8);
    const uint32_t storedSize = Le32(entry + 16);
    const uint32_t flags = Le32(entry + 20);
    const uint32_t unpackedSize = Le32(entry + 24);
    char* name = nullptr;
    std::unique_ptr<char[]> own;
    if (namesBlock) {
      // A name outside the block is skipped, and so is one too long to be a member's path.
      if (nameOffset < namesOffset || nameOffset - namesOffset >= namesSize) continue;
      name = m_names + (nameOffset - namesOffset);
      if (strnlen(name, kLongestName + 1) > kLongestName) continue;
    } else {
      // A name that does not lie in the file ends the tree.
      if (i >= names.usable()) return -1;
      const char* stored = names.At(i, nameOffset);
      const size_t length = strnlen(stored, std::min<uint64_t>(uint64_t{nameLength} + 1, kLongestName + 1));
      if (length > kLongestName) continue;
      own.reset(new (std::nothrow) char[length + 1]);
      if (!own) return -1;
      std::memcpy(own.get(), stored, length);
      own[length] = 0;
      name = own.get();
    }
    FoldLower(name);
    char* entryName = name;
    DirNode* folder = current;
    char* split = nullptr;
    for (char* c = name; *c; ++c)
      if (IsSeparator(*c)) split = c;
    if (split) {
      *split = 0;
      entryName = split + 1;
      currentPath = name;
      for (char& c : currentPath)
        if (IsSeparator(c)) c = '\\';
      folder = *name ? m_root->FindOrAddSubdir(name, m_dirs, namesBlock) : m_root;
      current = folder;
    } else if (current == m_root || hash != WadNameHash((currentPath + '\\' + entryName).c_str())) {
      folder = m_root;
    }
    FileNode* node = m_files.Alloc();
    node->ownsName = !namesBlock;
    node->name = namesBlock ? entryName : CopyText(entryName);
    node->size = flags != 0 ? unpackedSize : storedSize;
    node->entryOffset = kWadHeaderSize + kWadEntrySize * i;
    node->nameHash = hash;
    folder->AddItem(node);
  }
  return 0;
}

int32_t WadNameTree::FindFirst(CFileInfo& info, const char* text) {
  if (!m_search) return -1;
  m_search->init(this, text, nullptr);
  if (m_search->done() || (!m_search->m_matchEntry && !m_search->m_matchFolder)) return -1;
  m_search->info(info);
  return 0;
}

int32_t WadNameTree::FindNext(CFileInfo& info) {
  if (!m_search) return -1;
  m_search->next();
  if (!m_search->m_matchEntry && !m_search->m_matchFolder) return -1;
  m_search->info(info);
  return 0;
}

// ---- Member window ----

int32_t _XnWadFileAccess::Open(uint32_t size, uint32_t base) {
  m_size = size;
  m_base = base;
  m_pos = 0;
  m_view = nullptr;
  return 0;
}

int32_t _XnWadFileAccess::Read(void* dst, uint32_t n) {
  if (!m_next || m_pos >= m_size) return 0;
  const uint32_t left = m_size - m_pos;
  const int32_t count = m_next->Read(dst, n < left ? n : left);
  if (count > 0) m_pos += static_cast<uint32_t>(count);
  return count > 0 ? count : 0;
}

int32_t _XnWadFileAccess::Seek(int32_t offset, uint32_t origin) {
  if (!m_next) return -1;
  int32_t answer;
  if (origin == kSeekStart) {
    if (offset < 0 || static_cast<uint32_t>(offset) > m_size) return -1;
    answer = m_next->Seek(static_cast<int32_t>(m_base + static_cast<uint32_t>(offset)), kSeekStart);
  } else if (origin == kSeekCurrent) {
    const int64_t target = int64_t{m_pos} + offset;
    if (target < 0 || target > m_size) return -1;
    answer = m_next->Seek(static_cast<int32_t>(m_base + static_cast<uint32_t>(target)), kSeekStart);
  } else if (origin == kSeekEnd) {
    if (offset > 0 || -int64_t{offset} > m_size) return -1;
    answer = m_next->Seek(static_cast<int32_t>(m_base + m_size + static_cast<uint32_t>(offset)), kSeekStart);
  } else {
    return -1;
  }
  if (answer < 0) return -1;
  m_pos = static_cast<uint32_t>(answer) - m_base;
  return static_cast<int32_t>(m_pos);
}

const void* _XnWadFileAccess::MapFile(int32_t, int32_t) {
  if (!m_view && m_next) m_view = m_next->MapFile(static_cast<int32_t>(m_base), static_cast<int32_t>(m_size));
  return m_view;
}

void _XnWadFileAccess::Close() {
  if (m_view && m_next) m_next->UnmapFile(m_view);
  m_view = nullptr;
}

// ---- Archive storage ----

_XnWadStorageAccess::~_XnWadStorageAccess() { _XnWadStorageAccess::Close(); }

void _XnWadStorageAccess::Close() {
  m_tree.Close();
  m_wadFile.Close();
  m_innerFolder = "";
  m_rootPath = "";
  m_discAccess = nullptr;
}

int32_t _XnWadStorageAccess::Open(const char* path, uint32_t flags) {
  Close();
  if (!path) return -1;
  std::string copy = path;
  for (char& c : copy)
    if (IsSeparator(c)) c = ':';
  std::string archive = copy;
  std::string inner;
  const size_t star = copy.find("*:");
  if (star != std::string::npos) {
    inner = copy.substr(star + 1);
    if (inner.back() != ':') inner += ':';
    archive = copy.substr(0, star);
  }
  char resolved[260];
  QdFile_ToProjectFilename(resolved, sizeof resolved, archive.c_str());
  if (!resolved[0] || (NS_Tessel::GetFileAttributes(resolved) & kAttribFolder)) return -1;
  if (m_wadFile.Open(resolved, (flags & kModeArchiveFlag) ? 0x80008001 : 0x80000001) != 0) return -1;
  m_discAccess = m_wadFile.GetAccessClass();
  _XnSharedAccess* shared = new (std::nothrow) _XnSharedAccess;
  if (!shared) {
    Close();
    return -1;
  }
  m_wadFile.AttachAccessClass(shared);
  if (m_wadFile.Read(m_header, kWadHeaderSize) != static_cast<int32_t>(kWadHeaderSize) ||
      Le32(m_header) != kWadMagic || Le32(m_header + 4) > 2) {
    Close();
    return -1;
  }
  m_tree.Initialise(m_wadFile, Le32(m_header + 4) == 2);
  m_innerFolder = inner.c_str();
  if (!inner.empty()) {
    CFileInfo info{};
    if (m_tree.FindFirst(info, inner.c_str()) != 0 || !(info.attributes & kAttribFolder)) {
      Close();
      return -1;
    }
  }
  m_rootPath = resolved;
  m_rootPath += "*";
  m_rootPath += inner.c_str();
  return 0;
}

int32_t _XnWadStorageAccess::OpenFile(CFile& file, const char* name, uint32_t mode, void*) {
  if (!m_discAccess || (mode & (kModeWrite | kModeCreate | kModeShareWrite)) || file.GetAccessClass()) return -1;
  file.AttachAccessClass(m_discAccess);
  return OpenWadItem(file, name);
}

int32_t _XnWadStorageAccess::OpenWadItem(CFile& file, const char* name) {
  std::string full = TextOf(m_innerFolder);
  if (name) full += name;
  _XnSharedAccess* shared = new (std::nothrow) _XnSharedAccess;
  if (!shared) {
    file.Close();
    return -1;
  }
  file.AttachAccessClass(shared);
  uint32_t entryOffset = 0;
  TreeIterator lookup(&m_tree, full.c_str(), &entryOffset);
  if (!lookup.m_matchEntry) {
    file.Close();
    return -1;
  }
  uint8_t entry[kWadEntrySize];
  if (file.Seek(entryOffset, kSeekStart) != static_cast<int32_t>(entryOffset) ||
      file.Read(entry, kWadEntrySize) != static_cast<int32_t>(kWadEntrySize)) {
    file.Close();
    return -1;
  }
  const uint32_t offset = Le32(entry + 12);
  const uint32_t stored = Le32(entry + 16);
  const uint32_t flags = Le32(entry + 20);
  const uint32_t unpacked = Le32(entry + 24);
  // Sizes from the archive are checked before they size anything: the member's bytes lie inside
  // the archive, and an unpacked size is one its codec can reach from them.
  const uint64_t archiveSize = static_cast<uint32_t>(file.GetSize());
  if (uint64_t{offset} + stored > archiveSize ||
      ((flags & kWadZLib) && unpacked > uint64_t{stored} * kDeflateRatio) ||
      (!(flags & kWadZLib) && (flags & kWadRefpack) && unpacked > wml::compress::kRefpackMaxSize)) {
    file.Close();
    return -1;
  }
  file.Seek(offset, kSeekStart);
  _XnWadFileAccess* window = new (std::nothrow) _XnWadFileAccess;
  if (!window) {
    file.Close();
    return -1;
  }
  window->Open(stored, offset);
  file.AttachAccessClass(window);
  if (flags & kWadLocked) {
    file.Close();
    return -1;
  }
  if (!(flags & (kWadZLib | kWadRefpack))) return 0;
  _XnUnpackedAccess* decoder = (flags & kWadZLib) ? static_cast<_XnUnpackedAccess*>(new (std::nothrow) _XnZLibFileAccess)
                                                  : new (std::nothrow) _XnRefpackFileAccess;
  if (!decoder || decoder->Open(unpacked) != 0) {
    delete decoder;
    file.Close();
    return -1;
  }
  file.AttachAccessClass(decoder);
  if (!decoder->Unpacked()) {
    file.Close();
    return -1;
  }
  return 0;
}

void _XnWadStorageAccess::StripSubPath(CFileInfo& info) const {
  const uint32_t n = m_innerFolder.Length();
  if (n == 0) return;
  const size_t length = std::strlen(info.name);
  const size_t cut = n - 1 < length ? n - 1 : length;
  std::memmove(info.name, info.name + cut, length - cut + 1);
  info.namePtr = info.namePtr - cut >= info.name ? info.namePtr - cut : info.name;
}

int32_t _XnWadStorageAccess::FindFirst(const char* pattern, CFileInfo& info) {
  if (!m_discAccess || !pattern || !*pattern) return -1;
  std::string text = TextOf(m_innerFolder);
  text += pattern;
  if (m_tree.FindFirst(info, text.c_str()) != 0) return -1;
  StripSubPath(info);
  return 0;
}

int32_t _XnWadStorageAccess::FindNext(CFileInfo& info) {
  if (!m_discAccess) return -1;
  if (m_tree.FindNext(info) != 0) return -1;
  StripSubPath(info);
  return 0;
}

int32_t CWadFileStorage::Open(const char* path, uint32_t flags) {
  Close();
  _XnWadStorageAccess* access = new (std::nothrow) _XnWadStorageAccess;
  if (!access) return -1;
  if (access->Open(path, flags) != 0) {
    delete access;
    return -1;
  }
  Adopt(access);
  return 0;
}

int32_t CWadFile::Open(const char* memberName, const char* archivePath) {
  if (m_head) return -1;
  if (archivePath && *archivePath) {
    char resolved[260];
    QdFile_ToProjectFilename(resolved, sizeof resolved, archivePath);
    const uint32_t bits = resolved[0] ? NS_Tessel::GetFileAttributes(resolved) : NS_Tessel::INVALID_FILE_ATTRIBUTES;
    if (bits == NS_Tessel::INVALID_FILE_ATTRIBUTES) return -1;
    if (bits & kAttribFolder) {
      // A folder with the archive's name stands in for the archive.
      CDiscFileStorage folder;
      if (folder.Open(resolved) != 0) return -1;
      return folder.OpenFile(*this, memberName, kModeMember);
    }
    CWadFileStorage archive;
    if (archive.Open(archivePath, 0) != 0) return -1;
    return archive.OpenFile(*this, memberName, kModeMember);
  }
  if (!memberName) return -1;
  char resolved[260];
  QdFile_ToProjectFilename(resolved, sizeof resolved, memberName);
  const char* last = nullptr;
  for (const char* c = resolved; *c; ++c)
    if (IsSeparator(*c)) last = c;
  if (!last || last - resolved < 1) return -1;
  const std::string folderPart(resolved, static_cast<size_t>(last - resolved));
  CDiscFileStorage folder;
  if (folder.Open(folderPart.c_str()) != 0) return -1;
  return folder.OpenFile(*this, last + 1, kModeMember);
}

}  // namespace wml::FileSystem
