// Items that keep their own position in front of a chain: the plain one and the one that shares a
// host file with other chains.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"

namespace wml::FileSystem {

class _XnQuickPosAccess : public CAccessItem {
 public:
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void* src, uint32_t n) override;
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetSize() override;
  int32_t GetPos() override { return static_cast<int32_t>(m_pos); }
  void Close() override { m_pos = 0; }

  uint32_t m_pos = 0;
};

// Several of these over one host file each see their own position: every operation first moves the
// host file back to where this item left it.
class _XnSharedAccess : public _XnQuickPosAccess {
 public:
  void AttachAccessClass(CAccessItem* item) override;
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void* src, uint32_t n) override;
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetSize() override;
  void ValidateFilePosition();
};

}  // namespace wml::FileSystem
