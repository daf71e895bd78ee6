// Compressed blocks: a 28-byte little-endian header ("BILZ", unpacked size, total size, window bits,
// memory level, 0, swap marker) in front of a zlib stream. Readers mark word 6 of the block they get.
#pragma once

#include <cstdint>

#include "studio/FileSystem.h"

struct ZLibCompHeader {
  uint32_t magic;
  uint32_t unpackedSize;
  uint32_t totalSize;
  int32_t windowBits;
  uint32_t memLevel;
  uint32_t reserved;
  uint32_t swapMarker;
};
static_assert(sizeof(ZLibCompHeader) == 28);

constexpr uint32_t kZLibMagic = 0x5A4C4942;   // the word "ZLIB": the bytes "BILZ" in the file
constexpr uint32_t kZLibSwapped = 0x53574150;  // the bytes "PAWS"
// Offered as the input bound when the caller gives no block size.
constexpr uint32_t kZLibUnboundedInput = 0xC0000000;

using QdZLibBufferFunc = void (*)(void* buffer, uint32_t count, void* user);

namespace wml::compress {

class CBufferCallback {
 public:
  virtual ~CBufferCallback() = default;
  virtual void BufferFull(void* buffer, uint32_t count) = 0;
  virtual void BufferEmpty(void* buffer, uint32_t size) = 0;
  // Fills the buffer and answers how many bytes it now holds; 0 when the input has run out. A
  // callback that cannot tell fills the whole buffer.
  virtual uint32_t BufferRefill(void* buffer, uint32_t size) {
    BufferEmpty(buffer, size);
    return size;
  }
};

class Callbacks : public CBufferCallback {
 public:
  Callbacks(QdZLibBufferFunc full, QdZLibBufferFunc empty, void* user) : m_full(full), m_empty(empty), m_user(user) {}
  void BufferFull(void* buffer, uint32_t count) override {
    if (m_full) m_full(buffer, count, m_user);
  }
  void BufferEmpty(void* buffer, uint32_t size) override {
    if (m_empty) m_empty(buffer, size, m_user);
  }

  QdZLibBufferFunc m_full;
  QdZLibBufferFunc m_empty;
  void* m_user;
};

class CBufferedCompressionBase {};

class CZLib : public CBufferedCompressionBase {
 public:
  // totalSize of the block written at dst (which must hold n bytes), or 0.
  static uint32_t MemCompress(void* dst, const void* src, uint32_t n, void* workspace);
  // Bytes unpacked into dst (which must hold unpackedSize bytes), or 0. The input is bounded by the
  // block's totalSize and, when given, by blockSize.
  static uint32_t MemDecompress(void* dst, void* block, void* workspace, uint32_t blockSize = kZLibUnboundedInput);
  static uint32_t DecompressedSize(void* block);
  static uint32_t CompressWorkspaceSize() { return 404025; }
  static uint32_t DecompressWorkspaceSize() { return 86920; }
  static uint32_t BufferedCompress(const void* src, uint32_t n, void* buffer, uint32_t bufferSize, void* workspace,
                                   CBufferCallback* callback);
  static uint32_t BufferedDecompress(void* dst, void* buffer, uint32_t bufferSize, void* workspace,
                                     CBufferCallback* callback);
  // As BufferedDecompress, with the output bounded by dstSize; 0 when the block's unpacked size is
  // not dstSize or the stream does not fill it exactly. Only the bytes each refill reports are
  // inflated, and a refill that brings none ends the stream as cut short.
  static uint32_t BufferedDecompressExact(void* dst, uint32_t dstSize, void* buffer, uint32_t bufferSize,
                                          void* workspace, CBufferCallback* callback);
  static void WriteHeader(void* block, uint32_t unpackedSize, uint32_t totalSize);
  static void SwapHeader(void* block);
};

}  // namespace wml::compress

uint32_t QdZLib_MemCompress(const void* src, void* dst, uint32_t n, void* workspace);
uint32_t QdZLib_MemDecompress(void* block, void* dst, void* workspace, uint32_t blockSize = kZLibUnboundedInput);
uint32_t QdZLib_MemDecompressedSize(void* block);
// dstSize on success, else 0: every size is checked against the header.
uint32_t QdZLib_PortMemDecompressChecked(void* block, uint32_t blockSize, void* dst, uint32_t dstSize);
uint32_t QdZLib_CompressWorkspaceSize();
uint32_t QdZLib_DeCompressWorkspaceSize();
uint32_t QdZLib_BufferedCompress(const void* src, void* buffer, uint32_t n, uint32_t bufferSize, QdZLibBufferFunc flush,
                                 void* user, void* workspace);
uint32_t QdZLib_BufferedDecompress(void* dst, void* buffer, uint32_t bufferSize, QdZLibBufferFunc fill, void* user,
                                   void* workspace);

namespace wml::FileSystem {

// A packed member held unpacked in memory; what its decoder did not fill counts as a failed unpack.
class _XnUnpackedAccess : public CAccessItem {
 public:
  ~_XnUnpackedAccess() override;
  int32_t Open(uint32_t size);
  int32_t Read(void* dst, uint32_t n) override;
  int32_t Write(const void*, uint32_t) override { return 0; }
  int32_t Seek(int32_t offset, uint32_t origin) override;
  int32_t GetPos() override { return m_buffer ? static_cast<int32_t>(m_cursor - m_buffer) : 0; }
  int32_t GetSize() override { return static_cast<int32_t>(m_size); }
  void Close() override;
  // Whether the last attach unpacked the member whole.
  bool Unpacked() const { return m_unpacked; }

  uint32_t m_size = 0;
  uint8_t* m_buffer = nullptr;
  uint8_t* m_cursor = nullptr;
  bool m_unpacked = false;
};

class _XnZLibFileAccess : public _XnUnpackedAccess {
 public:
  void AttachAccessClass(CAccessItem* item) override;
  // Reads the next bytes of the member; how many it read (0 at the member's end).
  static uint32_t _GetMoreData(void* buffer, uint32_t n, void* item);
};

}  // namespace wml::FileSystem
