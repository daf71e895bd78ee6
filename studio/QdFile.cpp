/*
 * Gives the studio file access by path and by handle, using CDiscFile for contents and the host's
 * Win32-style calls for attributes, folders and searches. The whole-file, attribute and folder
 * calls first pass their names through QdFile_ToProjectFilename, which puts gProjectDir in front
 * of relative ones; that folder is taken from the running process on first need unless
 * QdFile_SetProjectDir came earlier. Opening by handle, renaming and searching use the name as
 * given. The global path buffers are shared, so calls that use them must not overlap on different
 * threads. A successful open must be paired with QdFile_Close, and a search with QdFile_FindEnd.
 */
#include "studio/QdFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "base/new_file.h"
#include "host/file_handles.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "host/mac_files.h"
#include "host/tessel_system.h"
#include "studio/FileSystem.h"
#include "studio/QdApp.h"

using wml::FileSystem::CDiscFile;
using wml::FileSystem::CFile;

// Either empty, meaning not known yet, or ending in a separator. QdFile_SetProjectDir sees to
// that, because names are later joined to it with nothing in between.
char gProjectDir[260];
// Scratch space for one resolved name. QdFile_GetProjectFilename hands out this very buffer, and
// QdFile_AllocLoad, QdFile_Save and QdFile_GetProjectPath overwrite it, so a caller must copy a
// name it wants to keep.
char gProcessPath[260];
char gDirectoryPath[260];

namespace {

// Counts the closing zero, so the longest name is 259 characters. The global buffers and
// XnFileFind::path repeat the size as a literal and must change with it.
constexpr uint32_t kPathSize = 260;
constexpr uint32_t kModeLoad = 0x80000001;
constexpr uint32_t kModeSave = 0xC0000010;

bool IsSeparator(char c) { return c == '/' || c == ':' || c == '\\'; }

// Handles start out as CDiscFile pointers, so this cast relies on the CFile part lying at the very
// start of a CDiscFile.
CFile* FileOf(void* handle) { return static_cast<CFile*>(handle); }

// The size of a file from a host directory search of it; -1 when it is not found.
int64_t SearchedSize(const char* resolved) {
  NS_Tessel::WIN32_FIND_DATAA data{};
  NS_Tessel::HANDLE search = NS_Tessel::FindFirstFile(resolved, &data);
  if (search == NS_Tessel::INVALID_HANDLE_VALUE) return -1;
  NS_Tessel::FindClose(search);
  // Only the low 32 bits of the size are taken; the wider result type keeps a size of 0xFFFFFFFF
  // distinct from -1.
  return data.nFileSizeLow;
}

// Reads exactly n bytes of a file into the buffer; false on any failure or short read.
bool ReadWhole(const char* resolved, void* buffer, uint32_t n) {
  CDiscFile file;
  if (file.Open(resolved, kModeLoad) != 0) return false;
  // With n of 0 nothing is read, but the open above still makes a missing file a failure.
  const int32_t count = n == 0 ? 0 : file.Read(buffer, n);
  // The sign is tested before the cast, since -1 would become 0xFFFFFFFF and could equal n.
  return count >= 0 && static_cast<uint32_t>(count) == n;
}

// Copies the name found at the name pointer, never past the path buffer.
void PutName(char* path, char* namePtr, const char* name) {
  const size_t room = kPathSize - static_cast<size_t>(namePtr - path);
  std::snprintf(namePtr, room, "%s", name);
}

// An entry passes when it shares at least one attribute bit with the mask. One with no bits at all
// could never do so, and is let through only by the mask of all ones; a mask of 0 accepts nothing.
bool Accepted(const NS_Tessel::WIN32_FIND_DATAA& data, uint32_t mask) {
  if (data.dwFileAttributes == 0) return mask == 0xFFFFFFFF;
  return (data.dwFileAttributes & mask) != 0;
}

// Starts with the entry already in findData, so both callers must have filled it. On -1 the path
// keeps its earlier text and the search handle stays open for QdFile_FindEnd.
int32_t NextAccepted(XnFileFind* search) {
  while (!Accepted(search->findData, search->mask))
    if (!NS_Tessel::FindNextFile(search->handle, &search->findData)) return -1;
  PutName(search->path, search->namePtr, search->findData.cFileName);
  return 0;
}

}  // namespace

// ---- Project folder ----

void QdFile_SetProjectDir(const char* text) {
  // Null, empty or overlong texts leave the present folder in place. "KVL:Data" is stored as
  // "KVL:Data:"; a text of 259 characters fits only if it already ends in a separator, as there is
  // no room to add one.
  if (!text || !*text) return;
  const size_t length = std::strlen(text);
  if (length > kPathSize - 1) return;
  if (IsSeparator(text[length - 1])) {
    std::memcpy(gProjectDir, text, length + 1);
  } else if (length < kPathSize - 1) {
    std::snprintf(gProjectDir, kPathSize, "%s:", text);
  }
}

void QdFile_GetProjectPath() {
  KellsUtilities::UString path;
  KellsUtilities::gThisProcess.GetFolder()->GetPath(path);
  std::snprintf(gProcessPath, kPathSize, "%s", path.Text() ? path.Text() : "");
  // The copy above may have been cut to 259 characters, so the length of the full path is tested:
  // a cut path would name a different folder.
  if (std::strlen(path.Text() ? path.Text() : "") < kPathSize) QdFile_SetProjectDir(gProcessPath);
}

const char* QdFile_GetProjectDir() {
  if (!gProjectDir[0]) QdFile_GetProjectPath();
  return gProjectDir;
}

int32_t QdFile_ToProjectFilename(char* dst, uint32_t, const char* text) {
  if (!dst) return 0;
  // With the folder "KVL:Korvo Data:", the text "/Maps/a.dat" becomes "KVL:Korvo Data:Maps/a.dat",
  // and a null text gives the folder itself. A result that already starts with the folder passes
  // through unchanged, so resolving it a second time does no harm. The comparison is
  // case-sensitive.
  const char* project = QdFile_GetProjectDir();
  std::string result;
  const size_t projectLength = std::strlen(project);
  if (!text) {
    result = project;
  } else if ((projectLength > 0 && std::strncmp(text, project, projectLength) == 0) ||
             std::strncmp(text, "Korvo:", 6) == 0) {
    result = text;
  } else {
    result = project;
    result += IsSeparator(text[0]) ? text + 1 : text;
  }
  // Up to 259 characters plus the closing zero are copied, so dst must have room for 260 bytes
  // whatever size the caller passes.
  if (result.size() >= kPathSize) result.clear();
  std::memcpy(dst, result.c_str(), result.size() + 1);
  return 0;
}

const char* QdFile_GetProjectFilename(const char* text) {
  QdFile_ToProjectFilename(gProcessPath, kPathSize, text);
  return gProcessPath;
}

// ---- Handles ----

int32_t QdFile_Open(void*& handle, const char* path, uint32_t mode) {
  CDiscFile* file = new (std::nothrow) CDiscFile;
  if (!file) return -1;
  const int32_t status = file->Open(path, mode);
  // The status of a failed open is passed on as it is, and the caller's handle is written only on
  // success.
  if (status != 0) {
    delete file;
    return status;
  }
  handle = file;
  return 0;
}

int32_t QdFile_Open(void** handle, const char* path, uint32_t mode) {
  if (!handle) return -1;
  return QdFile_Open(*handle, path, mode);
}

int32_t QdFile_Close(void* handle) {
  if (!handle) return -1;
  // The object is destroyed here, so the handle and any copies of it must not be used again.
  CFile* file = FileOf(handle);
  file->Close();
  delete file;
  return 0;
}

int32_t QdFile_Read(void* handle, void* dst, uint32_t n, int32_t* done) {
  // A partial transfer is still reported: if 100 bytes are asked for and Read returns 40, *done
  // gets 40 and the result is 0.
  const int32_t count = handle ? FileOf(handle)->Read(dst, n) : -1;
  if (done) *done = count;
  return count >= 0 && static_cast<uint32_t>(count) == n ? 1 : 0;
}

int32_t QdFile_Write(void* handle, const void* src, uint32_t n, int32_t* done) {
  const int32_t count = handle ? FileOf(handle)->Write(src, n) : -1;
  if (done) *done = count;
  return count >= 0 && static_cast<uint32_t>(count) == n ? 1 : 0;
}

int32_t QdFile_Seek(void* handle, int32_t offset, uint32_t origin) {
  // The cast keeps the bits of a negative offset: -4 is passed on as 0xFFFFFFFC.
  return handle ? FileOf(handle)->Seek(static_cast<uint32_t>(offset), origin) : -1;
}
int32_t QdFile_GetPosition(void* handle) { return handle ? FileOf(handle)->GetPos() : -1; }
int32_t QdFile_GetSize(void* handle) { return handle ? FileOf(handle)->GetSize() : -1; }
int32_t QdFile_Flush(void* handle) { return handle ? FileOf(handle)->Flush() : -1; }

int32_t QdFile_GetFileStamp(void*, XnFileStamp*, XnFileStamp*, XnFileStamp*) { return 0; }
int32_t QdFile_SetFileStamp(void*, const XnFileStamp*, const XnFileStamp*, const XnFileStamp*) { return 0; }

int32_t QdFile_CompareFileStamps(const XnFileStamp* a, const XnFileStamp* b) {
  // A null stamp sorts before any real one, and two nulls are equal.
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return NS_Tessel::CompareFileTime(&a->m_fileTime, &b->m_fileTime);
}

// ---- Whole files ----

int32_t QdFile_Load(const char* path, void* buffer, int32_t capacity, int32_t* length) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  const int64_t size = SearchedSize(resolved);
  // The comparison is made in 64 bits, so a negative capacity is always refused and a size that
  // passes fits the int32_t length.
  if (size < 0 || size == 0xFFFFFFFF || capacity < size) return -1;
  if (!ReadWhole(resolved, buffer, static_cast<uint32_t>(size))) return -1;
  if (length) *length = static_cast<int32_t>(size);
  return 0;
}

int32_t QdFile_AllocLoad(const char* path, void** memory, int32_t* length) {
  if (length) *length = 0;
  QdFile_ToProjectFilename(gProcessPath, kPathSize, path);
  // Copied out of the shared buffer, so the name stays the same through the steps below whatever
  // is written there.
  const std::string resolved = gProcessPath;
  if (!QdFile_Exists(resolved.c_str())) return -1;
  const int32_t size = QdFile_GetLength(resolved.c_str());
  if (size == -1) return -1;
  void* block = QdMem_Alloc(static_cast<uint32_t>(size));
  // An empty file ends here too, because QdMem_Alloc gives null for size 0. On success the block
  // belongs to the caller, who releases it with QdMem_Free.
  if (!block) return -1;
  if (!ReadWhole(resolved.c_str(), block, static_cast<uint32_t>(size))) {
    QdMem_Free(block);
    return -1;
  }
  if (memory) *memory = block;
  if (length) *length = size;
  return 0;
}

namespace {

// Atomic, so that saves on different threads draw different numbers.
std::atomic<uint32_t> gSaveCount{0};

}  // namespace

int32_t QdFile_Save(const char* path, const void* data, uint32_t n) {
  QdFile_ToProjectFilename(gProcessPath, kPathSize, path);
  const std::string target = gProcessPath;
  if (target.empty()) return -1;
  // A name of this save alone: two saves of one file, here or in another process, never share it. It
  // is made new: what had it (a leftover, a planted link) is removed, never written through.
  const std::string temporary = target + ".kvl-tmp-" + std::to_string(getpid()) + "-" + std::to_string(++gSaveCount);
  bool complete = false;
  {
    NS_Tessel::DeleteFile(temporary.c_str());
    CDiscFile file;
    if (file.Open(temporary.c_str(), kModeSave | wml::FileSystem::kModeCreateNew) != 0) return -1;
    // An empty save skips the write, so data may be null when n is 0; the result is an empty file.
    const int32_t count = n == 0 ? 0 : file.Write(data, n);
    complete = count >= 0 && static_cast<uint32_t>(count) == n && file.Flush() == 0;
  }
  const std::string hostTemporary = kvl::HostPathForWriting(temporary);
  const std::string hostTarget = kvl::HostPathForWriting(target);
  // The bytes reach the disc before the name does, and the folder's new entry after it, so a
  // crash leaves the old file or the new one whole.
  if (complete && !hostTemporary.empty() && !hostTarget.empty() && kvl::SyncPath(hostTemporary, false) &&
      std::rename(hostTemporary.c_str(), hostTarget.c_str()) == 0) {
    kvl::ForgetListings();
    // The new file is already in place by now, so the outcome of this sync does not change the
    // result.
    kvl::SyncPath(std::filesystem::path(hostTarget).parent_path().string(), true);
    return 0;
  }
  NS_Tessel::DeleteFile(temporary.c_str());
  return -1;
}

int32_t QdFile_Copy(const char* from, const char* to) {
  char source[kPathSize];
  char target[kPathSize];
  QdFile_ToProjectFilename(source, kPathSize, from);
  QdFile_ToProjectFilename(target, kPathSize, to);
  // As in Win32, a last argument of 0 allows an existing target to be replaced.
  return NS_Tessel::CopyFile(source, target, 0) ? 0 : -1;
}

// ---- Paths ----

bool QdFile_Exists(const char* path) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  // Folders count as existing too, which QdFile_MakePath relies on.
  return NS_Tessel::GetFileAttributes(resolved) != NS_Tessel::INVALID_FILE_ATTRIBUTES;
}

int32_t QdFile_IsDirectory(const char* path) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  const NS_Tessel::DWORD bits = NS_Tessel::GetFileAttributes(resolved);
  // The failure value is ruled out before the bit test, so a missing path answers 0 whatever bits
  // that value has.
  return bits != NS_Tessel::INVALID_FILE_ATTRIBUTES && (bits & 0x10) ? 1 : 0;
}

int32_t QdFile_GetAttributes(const char* path, uint32_t* bits) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  const NS_Tessel::DWORD answer = NS_Tessel::GetFileAttributes(resolved);
  if (answer == NS_Tessel::INVALID_FILE_ATTRIBUTES) return -1;
  if (bits) *bits = answer;
  return 0;
}

int32_t QdFile_SetAttributes(const char* path, uint32_t bits) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  return NS_Tessel::SetFileAttributes(resolved, bits) ? 0 : -1;
}

int32_t QdFile_GetLength(const char* path) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  const int64_t size = SearchedSize(resolved);
  // Only -1 means failure. A size of 2 GB or more comes back as another negative number:
  // 0x80000000 gives -2147483648.
  return size < 0 ? -1 : static_cast<int32_t>(size);
}

int32_t QdFile_Delete(const char* path) {
  char resolved[kPathSize];
  QdFile_ToProjectFilename(resolved, kPathSize, path);
  return NS_Tessel::DeleteFile(resolved) ? 0 : -1;
}

int32_t QdFile_CreateDirectory(const char* path) {
  QdFile_ToProjectFilename(gDirectoryPath, kPathSize, path);
  return NS_Tessel::CreateDirectory(gDirectoryPath, nullptr) ? 0 : -1;
}

int32_t QdFile_DeleteDirectory(const char* path) {
  QdFile_ToProjectFilename(gDirectoryPath, kPathSize, path);
  return NS_Tessel::RemoveDirectory(gDirectoryPath) ? 0 : -1;
}

int32_t QdFile_Rename(const char* from, const char* to) { return NS_Tessel::MoveFile(from, to) ? 0 : -1; }

int32_t QdFile_MakePath(const char* path) {
  if (!path) return -1;
  // The last part of the path is made a folder as well, so a file name must be taken off first.
  // For "A/B/C" with only "A" present, the call recurses to "A/B", makes it, then makes "A/B/C".
  // If "A" is missing too, the recursion reaches a name with no separator and gives -1 with
  // nothing made.
  if (QdFile_Exists(path)) return 0;
  std::string text = path;
  const size_t separator = text.find_last_of("/\\:");
  if (separator == std::string::npos) return -1;
  size_t cut = separator;
  // Keeps the separator that follows a drive colon: "C:\Data" has the parent "C:\" and not "C:".
  if (cut > 0 && text[cut - 1] == ':') ++cut;
  // A cut that leaves the whole text would recurse on itself.
  if (cut >= text.size()) return -1;
  const std::string parent = text.substr(0, cut);
  if (!parent.empty()) {
    const int32_t status = QdFile_MakePath(parent.c_str());
    if (status != 0) return status;
  }
  QdFile_ToProjectFilename(gDirectoryPath, kPathSize, text.c_str());
  // For "A/B/" the recursive call has already made "A/B"; the outcome of this call does not affect
  // the result.
  NS_Tessel::CreateDirectory(gDirectoryPath, nullptr);
  return 0;
}

// ---- Searches ----

int32_t QdFile_FindFirst(const char* pattern, XnFileFind* search, uint32_t mask) {
  if (!pattern || !search) return -1;
  search->handle = NS_Tessel::FindFirstFile(pattern, &search->findData);
  if (search->handle == NS_Tessel::INVALID_HANDLE_VALUE) return -1;
  search->mask = mask;
  std::snprintf(search->path, kPathSize, "%s", pattern);
  char* slash = std::strrchr(search->path, '/');
  char* backslash = std::strrchr(search->path, '\\');
  // The later of the two separators wins. In "Data/Sub\*.dat" it is the backslash at offset 8, so
  // found names are written from offset 9 and the folder part stays.
  char* last = slash > backslash ? slash : backslash;
  search->namePtr = last ? last + 1 : search->path;
  return NextAccepted(search);
}

int32_t QdFile_FindNext(XnFileFind* search) {
  if (!search || search->handle == NS_Tessel::INVALID_HANDLE_VALUE || !search->handle) return -1;
  if (!NS_Tessel::FindNextFile(search->handle, &search->findData)) return -1;
  return NextAccepted(search);
}

int32_t QdFile_FindEnd(XnFileFind* search) {
  if (search && search->handle && search->handle != NS_Tessel::INVALID_HANDLE_VALUE) {
    NS_Tessel::FindClose(search->handle);
    // Marks the search as finished, so a second QdFile_FindEnd does nothing and QdFile_FindNext
    // gives -1.
    search->handle = NS_Tessel::INVALID_HANDLE_VALUE;
  }
  return 0;
}

// ---- Drives ----

int32_t QdFile_GetFreeDriveSpace(char drive, XnDriveInfo* info) {
  XnDriveInfo local{};
  if (!info) info = &local;
  char letter = drive;
  if (static_cast<unsigned char>(letter) != 0xFF && letter >= 'a' && letter <= 'z') letter = letter - 'a' + 'A';
  const char root[4] = {letter, ':', '\\', 0};
  NS_Tessel::DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
  if (!NS_Tessel::GetDiskFreeSpace(root, &sectors, &bytes, &freeClusters, &total)) return -1;
  info->sectorsPerCluster = sectors;
  info->bytesPerSector = bytes;
  info->freeClusters = freeClusters;
  info->totalClusters = total;
  return static_cast<int32_t>(bytes * freeClusters * sectors);
}

int32_t QdFile_GetCurrentDrive() {
  unsigned char name[64] = {};
  if (HGetVol(name, nullptr, nullptr) != noErr) return -1;
  // HGetVol fills in a Pascal string: name[0] is the length and name[1] the first character. A
  // volume called "kvl" gives 'K'.
  char letter = static_cast<char>(name[1]);
  if (letter >= 'a' && letter <= 'z') letter = letter - 'a' + 'A';
  return letter;
}

// Compares addresses, not text, so both pointers should point into the same string.
const char* QdMaxPointer(const char* a, const char* b) { return a > b ? a : b; }
