// The access item that ends a chain at a host file.
#pragma once

#include <cstdint>

#include "host/tessel_types.h"
#include "studio/FileSystem.h"

namespace wml::FileSystem {

// Shared by every host open, so host files are opened from one thread at a time.
extern char gDiscAccessPath[260];

class _XnDiscAccess : public CAccessItem {
 public:
  _XnDiscAccess() = default;
  ~_XnDiscAccess() override;
  virtual int32_t Open(const char* path, uint32_t mode);
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void* src, uint32_t n) override;
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetSize() override;
  int32_t GetPos() override;
  const void* MapFile(int32_t offset, int32_t length) override;
  void UnmapFile(const void* view) override;
  int32_t Flush() override;
  int32_t GetMacFileReference() override;
  void Close() override;
  // A host file always ends its chain.
  void AttachAccessClass(CAccessItem*) override {}
  _QdSemaphore* GetSemaphore() override { return &m_semaphore; }

  uint32_t m_pos = 0;
  NS_Tessel::HANDLE m_handle = NS_Tessel::INVALID_HANDLE_VALUE;
  _QdSemaphore m_semaphore;
  NS_Tessel::HANDLE m_mapping = nullptr;
  const void* m_wholeView = nullptr;
};

}  // namespace wml::FileSystem
