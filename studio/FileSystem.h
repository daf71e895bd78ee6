// Studio files: a handle over a chain of reference-counted access items, and storages (host folders,
// archives) that find and open files by name. Statuses are 0 or -1; counts, positions and sizes are
// signed 32-bit with -1 for no answer.
#pragma once

#include <cstdint>

#include "studio/QdSemaphore.h"
#include "studio/XnDynamicStringTemplate.h"

// The library's other reference-counted base; its counts are atomic, so its objects may cross threads.
class XnRefRelease {
 public:
  XnRefRelease() = default;
  XnRefRelease(const XnRefRelease&) = delete;
  XnRefRelease& operator=(const XnRefRelease&) = delete;
  virtual int32_t Release();
  virtual int32_t AddRef();
  virtual ~XnRefRelease() = default;

  int32_t m_refCount = 1;
};

namespace wml::FileSystem {

// Seek origins.
constexpr uint32_t kSeekStart = 0;
constexpr uint32_t kSeekCurrent = 1;
constexpr uint32_t kSeekEnd = 2;

// Open-mode bits of a host file.
constexpr uint32_t kModeRead = 0x80000000;
constexpr uint32_t kModeWrite = 0x40000000;
constexpr uint32_t kModeShareRead = 0x00000001;
constexpr uint32_t kModeShareWrite = 0x00000002;
constexpr uint32_t kModeCreate = 0x00000010;
constexpr uint32_t kModeOpenAlways = 0x00000020;
constexpr uint32_t kModeCreateNew = 0x00000040;
constexpr uint32_t kModeArchiveFlag = 0x00008000;

class CAccessItem {
 public:
  CAccessItem() = default;
  CAccessItem(const CAccessItem&) = delete;
  CAccessItem& operator=(const CAccessItem&) = delete;
  virtual ~CAccessItem() = default;
  virtual int32_t Read(void* dst, uint32_t n) = 0;
  virtual int32_t Write(const void* src, uint32_t n) = 0;
  virtual int32_t Seek(int32_t offset, uint32_t origin) = 0;
  virtual int32_t GetSize() = 0;
  virtual int32_t GetPos() = 0;
  // These four walk down the chain until an item answers.
  virtual const void* MapFile(int32_t offset, int32_t length);
  virtual void UnmapFile(const void* view);
  virtual int32_t Flush();
  virtual int32_t GetMacFileReference();
  virtual void Close();
  virtual void AttachAccessClass(CAccessItem* item);
  virtual _QdSemaphore* GetSemaphore();

  int32_t AddRef();
  // At zero: closes the item, releases its successor and deletes it.
  int32_t Release();

  CAccessItem* m_next = nullptr;
  int32_t m_refCount = 0;
};

class CFile {
 public:
  CFile() = default;
  CFile(const CFile& other);
  CFile& operator=(const CFile& other);
  virtual ~CFile();
  virtual void Close();
  virtual int32_t Read(void* dst, uint32_t n);
  virtual int32_t Write(const void* src, uint32_t n);
  virtual int32_t Seek(uint32_t offset, uint32_t origin);
  virtual int32_t GetSize();
  virtual int32_t GetPos();
  // A read-only view of the whole file, or null.
  virtual const void* MapFile();
  virtual int32_t Flush();
  virtual int32_t GetMacFileReference();

  CAccessItem* GetAccessClass() const { return m_head; }
  // The item becomes the head; the old chain goes behind it.
  void AttachAccessClass(CAccessItem* item);

  CAccessItem* m_head = nullptr;
};

// A host file opened by path.
class CDiscFile : public CFile {
 public:
  virtual int32_t Open(const char* path, uint32_t mode);
};

// A file held in memory blocks.
class CMemFile : public CFile {
 public:
  virtual int32_t Open(uint32_t blockSize);
};

// One member of a WAD archive.
class CWadFile : public CFile {
 public:
  virtual int32_t Open(const char* memberName, const char* archivePath);
};

constexpr uint32_t kAttribReadOnly = 0x01;
constexpr uint32_t kAttribFolder = 0x10;
constexpr uint32_t kAttribNormal = 0x80;

struct CFileInfo {
  uint32_t size;
  uint32_t attributes;
  uint64_t lastWriteTime;
  uint64_t lastAccessTime;
  uint64_t creationTime;
  char* namePtr;
  char name[260];
};

struct CUniFileInfo {
  uint32_t size;
  uint32_t attributes;
  uint64_t lastWriteTime;
  uint64_t lastAccessTime;
  uint64_t creationTime;
  char16_t* namePtr;
  char16_t name[260];
};

class _XnStorageAccess {
 public:
  _XnStorageAccess() = default;
  _XnStorageAccess(const _XnStorageAccess&) = delete;
  _XnStorageAccess& operator=(const _XnStorageAccess&) = delete;
  virtual ~_XnStorageAccess();
  virtual int32_t OpenFile(CFile& file, const char* name, uint32_t mode, void* extra) = 0;
  virtual int32_t FindFirst(const char* pattern, CFileInfo& info) = 0;
  virtual int32_t FindNext(CFileInfo& info) = 0;
  // -1 when the text had to be cut to fit.
  virtual int32_t FullPath(char* out, const char* name, uint32_t size);
  virtual int32_t FullPath(XnDynamicStringTemplate<char>& out, const XnDynamicStringTemplate<char>& name);
  virtual const char* GetRootPath();
  virtual int32_t SetAttribs(const char* name, uint32_t bits) = 0;
  virtual int32_t CreateDir(const char* name) = 0;
  virtual int32_t Delete(const char* name) = 0;
  virtual int32_t Move(const char* from, const char* to) = 0;
  virtual void AttachAccessClass(_XnStorageAccess* access);
  virtual void Close() = 0;

  int32_t AddRef();
  int32_t Release();

  _XnStorageAccess* m_next = nullptr;
  _QdSemaphore m_semaphore;
  int32_t m_refCount = 0;
  XnDynamicStringTemplate<char> m_rootPath;
};

class CFileStorage {
 public:
  CFileStorage() = default;
  CFileStorage(const CFileStorage& other);
  CFileStorage& operator=(const CFileStorage& other);
  virtual void Close();
  virtual int32_t FindFirst(const char* pattern, CFileInfo& info);
  virtual int32_t FindNext(CFileInfo& info);
  virtual int32_t OpenFile(CFile& file, const char* name, uint32_t mode, void* extra = nullptr);
  virtual int32_t FullPath(char* out, const char* name, uint32_t size);
  virtual int32_t FullPath(XnDynamicStringTemplate<char>& out, const XnDynamicStringTemplate<char>& name);
  virtual const char* GetRootPath();
  virtual int32_t SetAttribs(const char* name, uint32_t bits);
  virtual int32_t CreateDir(const char* name);
  virtual int32_t Delete(const char* name);
  virtual int32_t Move(const char* from, const char* to);
  virtual ~CFileStorage();

  // UTF-16 forms: the texts go through the game's code page.
  int32_t FindFirst(const char16_t* pattern, CUniFileInfo& info);
  int32_t FindNext(CUniFileInfo& info);
  int32_t OpenFile(CFile& file, const char16_t* name, uint32_t mode, void* extra = nullptr);
  int32_t FullPath(char16_t* out, const char16_t* name, uint32_t size);
  int32_t FullPath(XnDynamicStringTemplate<char16_t>& out, const XnDynamicStringTemplate<char16_t>& name);
  int32_t SetAttribs(const char16_t* name, uint32_t bits);
  int32_t CreateDir(const char16_t* name);
  int32_t Delete(const char16_t* name);
  int32_t Move(const char16_t* from, const char16_t* to);

  void AttachAccessClass(_XnStorageAccess* access);

  _XnStorageAccess* m_access = nullptr;

 protected:
  // Takes a freshly opened access: one reference, the old one behind it.
  void Adopt(_XnStorageAccess* access);
};

class CDiscFileStorage : public CFileStorage {
 public:
  int32_t Open(const char* path);
  int32_t Open(const char16_t* path);
  // Destroys a storage; with flags above 0 it also frees its memory. Null is left alone.
  static void DestroySound(CDiscFileStorage* storage, int16_t flags);
};

class CWadFileStorage : public CFileStorage {
 public:
  int32_t Open(const char* path, uint32_t flags);
  int32_t Open(const char16_t* path, uint32_t flags);
};

}  // namespace wml::FileSystem
