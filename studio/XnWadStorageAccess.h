// WAD archives: an 88-byte header ("DWMW", version 0 to 2), 40-byte entries and member names, read
// into a folder tree; members are stored, compressed blocks or RefPack streams.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"
#include "studio/XnStringMatch.h"
#include "studio/XnTList.h"

namespace wml::FileSystem {

constexpr uint32_t kWadMagic = 0x574D5744;  // the word "WMWD": the bytes "DWMW" in the file
constexpr uint32_t kWadHeaderSize = 88;
constexpr uint32_t kWadEntrySize = 40;
constexpr uint32_t kWadLocked = 1;
constexpr uint32_t kWadZLib = 2;
constexpr uint32_t kWadRefpack = 4;

// Upper-cased sums in groups of four bytes weighted 1, 2, 4, 8, the leftover bytes once each.
uint32_t WadNameHash(const char* name);

struct FileNode {
  ~FileNode();
  char* name = nullptr;
  bool ownsName = false;
  uint32_t size = 0;
  uint32_t entryOffset = 0;
  uint32_t nameHash = 0;
};

template <typename T>
class NodeAllocator {
 public:
  NodeAllocator() = default;
  NodeAllocator(const NodeAllocator&) = delete;
  NodeAllocator& operator=(const NodeAllocator&) = delete;
  ~NodeAllocator() {
    for (void* pos = m_chunks.GetHeadPosition(); pos;) delete[] m_chunks.GetNext(pos);
  }
  T* Alloc() {
    if (!m_newest || m_used == kChunk) {
      m_newest = new T[kChunk];
      m_chunks.AddTail(m_newest);
      m_used = 0;
    }
    return &m_newest[m_used++];
  }

 private:
  static constexpr uint32_t kChunk = 100;
  XnTList<T*, T*> m_chunks;
  T* m_newest = nullptr;
  uint32_t m_used = 0;
};

struct DirNode {
  ~DirNode();
  // Walks or makes the folders of a path; the path's text may be cut in place and borrowed.
  DirNode* FindOrAddSubdir(char* path, NodeAllocator<DirNode>& allocator, bool borrow);
  DirNode* FindSubDir(const char* name) const;
  void AddItem(FileNode* node) { m_entries.AddTail(node); }

  char* name = nullptr;
  bool ownsName = false;
  XnPtrList<DirNode> m_subfolders;
  XnPtrList<FileNode> m_entries;
};

class WadNameTree;

class TreeIterator {
 public:
  TreeIterator(WadNameTree* tree, const char* text, uint32_t* entryOffset);
  void init(WadNameTree* tree, const char* text, uint32_t* entryOffset);
  void next();
  bool done() const { return !m_matchFolder && !m_matchEntry && !m_inFolders; }
  void info(CFileInfo& result) const;

  DirNode* m_folder = nullptr;
  void* m_position = nullptr;
  DirNode* m_matchFolder = nullptr;
  FileNode* m_matchEntry = nullptr;
  bool m_inFolders = false;
  XnDynamicStringTemplate<char> m_resultFolder;
  XnStringMatch m_mask;
  XnStringMatch m_maskNoExtension;
  bool m_hasNoExtension = false;
  XnDynamicStringTemplate<char> m_last;
  bool m_exact = false;
  uint32_t m_hash = 0;

 private:
  bool Matches(const char* name) const;
};

class WadNameTree {
 public:
  WadNameTree() = default;
  WadNameTree(const WadNameTree&) = delete;
  WadNameTree& operator=(const WadNameTree&) = delete;
  ~WadNameTree();
  int32_t Initialise(CFile& file, bool namesBlock);
  int32_t FindFirst(CFileInfo& info, const char* text);
  int32_t FindNext(CFileInfo& info);
  void Close();

  DirNode* m_root = nullptr;
  char* m_names = nullptr;
  TreeIterator* m_search = nullptr;
  NodeAllocator<DirNode> m_dirs;
  NodeAllocator<FileNode> m_files;
};

class _XnWadFileAccess : public CAccessItem {
 public:
  int32_t Open(uint32_t size, uint32_t base);
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void*, uint32_t) override { return 0; }
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetPos() override { return static_cast<int32_t>(m_pos); }
  int32_t GetSize() override { return static_cast<int32_t>(m_size); }
  const void* MapFile(int32_t offset, int32_t length) override;
  void Close() override;

  uint32_t m_size = 0;
  uint32_t m_pos = 0;
  uint32_t m_base = 0;
  const void* m_view = nullptr;
};

class _XnWadStorageAccess : public _XnStorageAccess {
 public:
  ~_XnWadStorageAccess() override;
  virtual int32_t Open(const char* path, uint32_t flags);
  int32_t OpenFile(CFile& file, const char* name, uint32_t mode, void* extra) override;
  int32_t OpenWadItem(CFile& file, const char* name);
  int32_t FindFirst(const char* pattern, CFileInfo& info) override;
  int32_t FindNext(CFileInfo& info) override;
  void StripSubPath(CFileInfo& info) const;
  int32_t SetAttribs(const char*, uint32_t) override { return -1; }
  int32_t CreateDir(const char*) override { return 0; }
  int32_t Delete(const char*) override { return -1; }
  int32_t Move(const char*, const char*) override { return -1; }
  void Close() override;

  XnDynamicStringTemplate<char> m_innerFolder;
  uint8_t m_header[kWadHeaderSize] = {};
  CDiscFile m_wadFile;
  CAccessItem* m_discAccess = nullptr;
  WadNameTree m_tree;
};

}  // namespace wml::FileSystem
