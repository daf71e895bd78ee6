// The read cache put in front of a chain, and the file type that puts one there.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"

namespace wml::FileSystem {

class _XnBufferAccess : public CAccessItem {
 public:
  ~_XnBufferAccess() override;
  int32_t Open(uint32_t size);
  void AttachAccessClass(CAccessItem* item) override;
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void* src, uint32_t n) override;
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetSize() override;
  int32_t GetPos() override;
  void Close() override;

  int32_t ReadDirectToOutputBuffer(void* dst, uint32_t n);
  int32_t CacheBufferToOutputBuffer(void* dst, uint32_t n);
  void RefillCacheBuffer();
  int32_t BasicRead(void* dst, uint32_t n);

  uint8_t* m_buffer = nullptr;
  uint32_t m_bufferSize = 0;
  uint32_t m_pos = 0;
  uint32_t m_cacheStart = 0;
  uint32_t m_cacheEnd = 0;
  uint8_t* m_cacheBase = nullptr;
  uint32_t m_underPos = 0;

 private:
  bool Reposition();
  bool InWindow() const { return m_pos >= m_cacheStart && m_pos < m_cacheEnd; }
};

// Status when an access item cannot be allocated.
constexpr int32_t kNoAccessItem = static_cast<int32_t>(0xCFFE0100);

class _XnBufferedFile : public CFile {
 public:
  int32_t Open(CFile& source, uint32_t cacheSize);
};

}  // namespace wml::FileSystem
