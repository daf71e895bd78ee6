// A host folder as a storage: searches with wildcard patterns, opens its files, and in writable
// folders makes, deletes and renames entries.
#pragma once

#include <cstdint>

#include "host/tessel_types.h"
#include "studio/FileSystem.h"

namespace wml::FileSystem {

class _XnFileStorageAccess : public _XnStorageAccess {
 public:
  ~_XnFileStorageAccess() override;
  virtual int32_t Open(const char* path);
  int32_t OpenFile(CFile& file, const char* name, uint32_t mode, void* extra) override;
  int32_t FindFirst(const char* pattern, CFileInfo& info) override;
  int32_t FindNext(CFileInfo& info) override;
  int32_t SetAttribs(const char* name, uint32_t bits) override;
  int32_t CreateDir(const char* name) override;
  int32_t Delete(const char* name) override;
  int32_t Move(const char* from, const char* to) override;
  void Close() override {}
  virtual void _FindClose();

  NS_Tessel::HANDLE m_findHandle = NS_Tessel::INVALID_HANDLE_VALUE;
};

}  // namespace wml::FileSystem
