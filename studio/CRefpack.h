// RefPack: the LZ77-style stream of packed archive members, with its member access item.
#pragma once

#include <cstdint>

#include "studio/QdZLib.h"

namespace wml::compress {

class CCompressionBase {
 public:
  virtual ~CCompressionBase() = default;
  virtual uint32_t MemCompress(void* dst, const void* src, uint32_t n, void* workspace) = 0;
  virtual uint32_t MemDecompress(void* dst, const void* src, void* workspace) = 0;
  virtual uint32_t CompressWorkspaceSize() = 0;
  virtual uint32_t DecompressWorkspaceSize() = 0;
  virtual uint32_t DecompressedSize(const void* src) = 0;
};

// Sizes the 24-bit header field can carry.
constexpr uint32_t kRefpackMaxSize = 0xFFFFFF;
// The source size taken when the caller gives none: reads are then bounded by the output only.
constexpr uint32_t kRefpackUnboundedInput = 0xFFFFFFFF;

class CRefpack : public CCompressionBase {
 public:
  // The stream's length in bytes, or 0 when n does not fit the header or the workspace cannot be had.
  // dst must hold the worst case, RefpackBound(n) bytes.
  uint32_t MemCompress(void* dst, const void* src, uint32_t n, void* workspace) override;
  // Decodes into dst, which holds the header's unpacked size; never writes past it nor copies from
  // before its start. The unpacked size, or 0 for a damaged stream.
  uint32_t MemDecompress(void* dst, const void* src, void* workspace) override;
  // The same, reading nothing past the source's srcSize bytes: a stream cut short gives 0.
  uint32_t MemDecompress(void* dst, const void* src, void* workspace, uint32_t srcSize);
  uint32_t CompressWorkspaceSize() override { return 0xC0000; }
  uint32_t DecompressWorkspaceSize() override { return 0; }
  uint32_t DecompressedSize(const void* src) override;

  // Decodes at most srcSize input bytes into at most dstSize output bytes: the count produced, or
  // -1 for a stream that is cut short, overflows or reaches before the output.
  static int64_t Decode(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize);
  // The unpacked size of a stream of srcSize bytes, or -1 when its header does not fit.
  static int64_t HeaderSize(const uint8_t* src, uint32_t srcSize);
  static uint32_t RefpackBound(uint32_t n) { return n + n / 112 * 1 + 16; }
};

void* Refpack_NewArray(uint32_t n);
void Refpack_DeleteArray(void* p);

}  // namespace wml::compress

namespace wml::FileSystem {

class _XnRefpackFileAccess : public _XnUnpackedAccess {
 public:
  void AttachAccessClass(CAccessItem* item) override;
};

}  // namespace wml::FileSystem
