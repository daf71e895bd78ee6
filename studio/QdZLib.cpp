/*
 * Packs and unpacks blocks made of a seven-word header and a zlib stream, either whole in memory
 * or piece by piece through one reused buffer that a callback empties or refills. The routines
 * share one course: check the sizes, start zlib, run it, and accept only Z_STREAM_END. Most QdZLib
 * functions forward to CZLib, some with the arguments reordered. The member classes at the end
 * unpack during AttachAccessClass and then serve Read and Seek from memory, so Open with the
 * unpacked size must come before the attach.
 */
#include "studio/QdZLib.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kHeaderSize = 28;

// zlib's memory for one call, taken from the caller's workspace.
struct Workspace {
  uint8_t* base;
  size_t size;
  size_t used;
};

// Hands out the workspace front to back by moving used forward. The two tests refuse a request
// that passes the end and one whose sum wraps round; zlib takes the null as out of memory.
voidpf ZLibAlloc(voidpf opaque, uInt items, uInt size) {
  Workspace* space = static_cast<Workspace*>(opaque);
  const size_t count = size_t{items} * size;
  const size_t start = space->used;
  space->used += count;
  if (space->used > space->size || space->used < start) return nullptr;
  return space->base + start;
}

// Single pieces are not given back; the workspace is reclaimed as a whole after the call.
void ZLibFree(voidpf, voidpf) {}

// The caller's workspace, or one of the compressor's size for this call alone.
class CallWorkspace {
 public:
  explicit CallWorkspace(void* given) {
    if (given) {
      space_ = {static_cast<uint8_t*>(given), 404025, 0};
    } else {
      // A failed malloc leaves base null, which ok() reports. owned_ frees the memory on whichever
      // path the call returns.
      owned_.reset(static_cast<uint8_t*>(std::malloc(404025)));
      space_ = {owned_.get(), owned_ ? size_t{404025} : 0, 0};
    }
  }
  bool ok() const { return space_.base != nullptr; }
  // Must run before zlib's init call, which allocates through these hooks. The stream keeps a
  // pointer to space_, so this object has to stay in place until the stream is ended.
  void Use(z_stream& stream) {
    stream.zalloc = ZLibAlloc;
    stream.zfree = ZLibFree;
    stream.opaque = &space_;
  }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> owned_;
  Workspace space_{};
};

uint32_t Word(const void* block, int index) {
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + 4 * index, 4);
  return value;
}

void PutWord(void* block, int index, uint32_t value) { std::memcpy(static_cast<uint8_t*>(block) + 4 * index, &value, 4); }

void PutBigWord(void* block, int index, uint32_t value) {
  uint8_t* p = static_cast<uint8_t*>(block) + 4 * index;
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// To zlib, 8 to 15 means a stream with its own header and check value, and the negative range
// means raw deflate data. The test keeps out 0 and the gzip modes.
bool WindowBitsAccepted(int32_t bits) { return (bits >= 8 && bits <= 15) || (bits >= -15 && bits <= -8); }

// Window bits 15 and memory level 9 must match words 3 and 4 of the headers written below, since
// MemDecompress starts inflate with word 3.
bool DeflateStart(z_stream& stream) {
  return deflateInit2_(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                       static_cast<int>(sizeof(z_stream))) == Z_OK;
}

}  // namespace

namespace wml::compress {

void CZLib::WriteHeader(void* block, uint32_t unpackedSize, uint32_t totalSize) {
  PutWord(block, 0, kZLibMagic);
  PutWord(block, 1, unpackedSize);
  PutWord(block, 2, totalSize);
  PutWord(block, 3, 15);
  PutWord(block, 4, 9);
  PutWord(block, 5, 0);
  PutWord(block, 6, 0);
}

// Sets the marker and changes no byte order. The block must be writable and at least 28 bytes
// long.
void CZLib::SwapHeader(void* block) { PutWord(block, 6, kZLibSwapped); }

uint32_t CZLib::MemCompress(void* dst, const void* src, uint32_t n, void* workspace) {
  if (n <= kHeaderSize || !dst || !src) return 0;
  CallWorkspace space(workspace);
  if (!space.ok()) return 0;
  z_stream stream{};
  space.Use(stream);
  if (!DeflateStart(stream)) return 0;
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  stream.avail_in = n;
  stream.next_out = static_cast<Bytef*>(dst) + kHeaderSize;
  stream.avail_out = n - kHeaderSize;
  // One call has to finish the stream. For n = 1000 it gets 972 bytes of room: a 400-byte stream
  // gives a total of 428, while data that does not shrink enough stops short of Z_STREAM_END and
  // gives 0.
  const int answer = deflate(&stream, Z_FINISH);
  const uint32_t written = static_cast<uint32_t>(stream.total_out);
  deflateEnd(&stream);
  if (answer != Z_STREAM_END) return 0;
  const uint32_t total = written + kHeaderSize;
  // The header comes last because the total is known only now.
  WriteHeader(dst, n, total);
  return total;
}

uint32_t CZLib::DecompressedSize(void* block) {
  if (!block) return 0;
  // The mark is written before the magic is checked, so a refused block is changed as well.
  SwapHeader(block);
  return Word(block, 0) == kZLibMagic ? Word(block, 1) : 0;
}

uint32_t CZLib::MemDecompress(void* dst, void* block, void* workspace, uint32_t blockSize) {
  if (!dst || !block || blockSize < kHeaderSize) return 0;
  SwapHeader(block);
  const int32_t bits = static_cast<int32_t>(Word(block, 3));
  const uint32_t total = Word(block, 2);
  if (Word(block, 0) != kZLibMagic || !WindowBitsAccepted(bits) || total < kHeaderSize) return 0;
  // Both values are at least 28 here, so the subtraction cannot wrap. With total 428 and blockSize
  // 300, inflate gets 272 bytes, runs dry, and the answer is 0.
  const uint32_t input = (total < blockSize ? total : blockSize) - kHeaderSize;
  CallWorkspace space(workspace);
  if (!space.ok()) return 0;
  z_stream stream{};
  space.Use(stream);
  if (inflateInit2_(&stream, bits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return 0;
  stream.next_in = static_cast<Bytef*>(block) + kHeaderSize;
  stream.avail_in = input;
  stream.next_out = static_cast<Bytef*>(dst);
  // The header's own size bounds the output; DecompressedSize gives that number beforehand, for
  // sizing dst.
  stream.avail_out = Word(block, 1);
  const int answer = inflate(&stream, Z_FINISH);
  const uint32_t count = static_cast<uint32_t>(stream.total_out);
  inflateEnd(&stream);
  return answer == Z_STREAM_END ? count : 0;
}

uint32_t CZLib::BufferedCompress(const void* src, uint32_t n, void* buffer, uint32_t bufferSize, void* workspace,
                                 CBufferCallback* callback) {
  // A null source is accepted with n = 0, which puts an empty stream behind the header.
  if (!buffer || bufferSize <= kHeaderSize || (!src && n)) return 0;
  CallWorkspace space(workspace);
  if (!space.ok()) return 0;
  z_stream stream{};
  space.Use(stream);
  if (!DeflateStart(stream)) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  PutBigWord(out, 0, kZLibMagic);
  PutBigWord(out, 1, n);
  // The total is not known yet, and the first buffer may leave before it is, so the callback sees
  // 0 here.
  PutBigWord(out, 2, 0);
  PutBigWord(out, 3, 15);
  PutBigWord(out, 4, 9);
  PutBigWord(out, 5, 0);
  PutBigWord(out, 6, 0);
  stream.next_in = static_cast<Bytef*>(const_cast<void*>(src));
  stream.avail_in = n;
  stream.next_out = out + kHeaderSize;
  stream.avail_out = bufferSize - kHeaderSize;
  int answer = deflate(&stream, Z_FINISH);
  // With Z_FINISH, Z_OK means that the buffer is full and more is to come. For bufferSize 100 and
  // a 200-byte stream the callback gets 100 bytes (header and 72), then 100, then 28, and the
  // total is 228.
  while (answer == Z_OK) {
    if (callback) callback->BufferFull(out, bufferSize - stream.avail_out);
    stream.next_out = out;
    stream.avail_out = bufferSize;
    answer = deflate(&stream, Z_FINISH);
  }
  // The last part is passed on before the answer is checked, so after a 0 result the receiver has
  // to discard what it got.
  if (callback) callback->BufferFull(out, static_cast<uint32_t>(stream.next_out - out));
  const uint32_t total = static_cast<uint32_t>(stream.total_out) + kHeaderSize;
  deflateEnd(&stream);
  if (answer != Z_STREAM_END) return 0;
  PutBigWord(out, 2, total);
  return total;
}

namespace {

// The count unpacked, or -1: an empty block that unpacks whole is told apart from a failure.
int64_t BufferedInflate(void* dst, uint32_t dstSize, void* buffer, uint32_t bufferSize, void* workspace,
                        CBufferCallback* callback) {
  if (!dst || !buffer || bufferSize < 30) return -1;
  uint32_t held = callback ? callback->BufferRefill(buffer, bufferSize) : bufferSize;
  // The first fill must bring the whole header, and a count above the buffer's size would lead
  // inflate past its end.
  if (held > bufferSize || held < kHeaderSize) return -1;
  CZLib::SwapHeader(buffer);
  if (Word(buffer, 0) != kZLibMagic) return -1;
  const uint32_t unpacked = Word(buffer, 1);
  // The caller's bound holds whatever the block claims.
  if (dstSize != kZLibUnboundedInput && unpacked != dstSize) return -1;
  CallWorkspace space(workspace);
  if (!space.ok()) return -1;
  z_stream stream{};
  space.Use(stream);
  // Word 3 is not consulted: a 15-bit window also reads zlib streams made with a smaller one. Raw
  // deflate data, which MemDecompress accepts, fails here.
  if (inflateInit2_(&stream, 15, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return -1;
  stream.next_in = static_cast<Bytef*>(buffer) + kHeaderSize;
  stream.avail_in = held - kHeaderSize;
  stream.next_out = static_cast<Bytef*>(dst);
  stream.avail_out = unpacked;
  // Z_SYNC_FLUSH and not Z_FINISH, because the input comes in parts and the stream may go on past
  // this buffer.
  int answer = inflate(&stream, Z_SYNC_FLUSH);
  // Each round either takes input or gives output (zlib answers Z_BUF_ERROR otherwise), and a
  // full output is checked once more for the stream's end.
  bool refilledWhenFull = false;
  while (answer == Z_OK) {
    if (stream.avail_in == 0) {
      // Once the output is full only the stream's end can follow: one more buffer at most.
      if (stream.avail_out == 0) {
        // The check value that closes a zlib stream can fall into the buffer after the last output
        // byte, hence one refill with the output full is allowed and a second is not.
        if (refilledWhenFull) {
          answer = Z_BUF_ERROR;
          break;
        }
        refilledWhenFull = true;
      }
      held = callback ? callback->BufferRefill(buffer, bufferSize) : bufferSize;
      // Input that has run out while the stream goes on: the block is cut short. Stale bytes are
      // never offered again.
      if (held == 0 || held > bufferSize) {
        answer = Z_BUF_ERROR;
        break;
      }
      // Later buffers hold stream bytes only, so input starts at offset 0 and not at 28.
      stream.next_in = static_cast<Bytef*>(buffer);
      stream.avail_in = held;
    }
    answer = inflate(&stream, Z_SYNC_FLUSH);
  }
  const uint32_t count = static_cast<uint32_t>(stream.total_out);
  inflateEnd(&stream);
  if (answer != Z_STREAM_END) return -1;
  if (dstSize != kZLibUnboundedInput && count != dstSize) return -1;
  return count;
}

}  // namespace

uint32_t CZLib::BufferedDecompressExact(void* dst, uint32_t dstSize, void* buffer, uint32_t bufferSize, void* workspace,
                                        CBufferCallback* callback) {
  const int64_t count = BufferedInflate(dst, dstSize, buffer, bufferSize, workspace, callback);
  // A failure and an empty block both become 0 here; AttachAccessClass calls BufferedInflate
  // directly to tell them apart.
  return count < 0 ? 0 : static_cast<uint32_t>(count);
}

uint32_t CZLib::BufferedDecompress(void* dst, void* buffer, uint32_t bufferSize, void* workspace,
                                   CBufferCallback* callback) {
  // This value in place of dstSize switches off both size comparisons, which leaves the header's
  // size as the output bound.
  return BufferedDecompressExact(dst, kZLibUnboundedInput, buffer, bufferSize, workspace, callback);
}

}  // namespace wml::compress

using wml::compress::CZLib;

uint32_t QdZLib_MemCompress(const void* src, void* dst, uint32_t n, void* workspace) {
  return CZLib::MemCompress(dst, src, n, workspace);
}

uint32_t QdZLib_MemDecompress(void* block, void* dst, void* workspace, uint32_t blockSize) {
  return CZLib::MemDecompress(dst, block, workspace, blockSize);
}

uint32_t QdZLib_MemDecompressedSize(void* block) { return CZLib::DecompressedSize(block); }

uint32_t QdZLib_PortMemDecompressChecked(void* block, uint32_t blockSize, void* dst, uint32_t dstSize) {
  if (!dst || !block || blockSize < kHeaderSize) return 0;
  CZLib::SwapHeader(block);
  const int32_t bits = static_cast<int32_t>(Word(block, 3));
  const uint32_t total = Word(block, 2);
  if (Word(block, 0) != kZLibMagic || !WindowBitsAccepted(bits) || dstSize != Word(block, 1)) return 0;
  // Stricter than MemDecompress: a total beyond the block is refused, not clipped.
  if (total < kHeaderSize || total > blockSize) return 0;
  // The zeroed hooks make zlib use its own allocator, so no workspace is needed.
  z_stream stream{};
  if (inflateInit2_(&stream, bits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) return 0;
  stream.next_in = static_cast<Bytef*>(block) + kHeaderSize;
  stream.avail_in = total - kHeaderSize;
  stream.next_out = static_cast<Bytef*>(dst);
  stream.avail_out = dstSize;
  const int answer = inflate(&stream, Z_FINISH);
  const uint32_t count = static_cast<uint32_t>(stream.total_out);
  inflateEnd(&stream);
  return answer == Z_STREAM_END && count == dstSize ? dstSize : 0;
}

uint32_t QdZLib_CompressWorkspaceSize() { return CZLib::CompressWorkspaceSize(); }
uint32_t QdZLib_DeCompressWorkspaceSize() { return CZLib::DecompressWorkspaceSize(); }

uint32_t QdZLib_BufferedCompress(const void* src, void* buffer, uint32_t n, uint32_t bufferSize, QdZLibBufferFunc flush,
                                 void* user, void* workspace) {
  wml::compress::Callbacks callbacks(flush, nullptr, user);
  return CZLib::BufferedCompress(src, n, buffer, bufferSize, workspace, &callbacks);
}

uint32_t QdZLib_BufferedDecompress(void* dst, void* buffer, uint32_t bufferSize, QdZLibBufferFunc fill, void* user,
                                   void* workspace) {
  // fill returns no count, so each refill counts as bufferSize bytes. What lies past the stream's
  // end is ignored, as inflation stops at Z_STREAM_END.
  wml::compress::Callbacks callbacks(nullptr, fill, user);
  return CZLib::BufferedDecompress(dst, buffer, bufferSize, workspace, &callbacks);
}

namespace wml::FileSystem {

// ---- Unpacked member ----

_XnUnpackedAccess::~_XnUnpackedAccess() { _XnUnpackedAccess::Close(); }

int32_t _XnUnpackedAccess::Open(uint32_t size) {
  Close();
  // One byte for size 0 keeps m_buffer non-null, which Read, Seek and AttachAccessClass take as
  // the sign of an open member.
  m_buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!m_buffer) return -1;
  m_size = size;
  m_cursor = m_buffer;
  m_unpacked = false;
  return 0;
}

void _XnUnpackedAccess::Close() {
  std::free(m_buffer);
  m_buffer = nullptr;
  m_cursor = nullptr;
  m_size = 0;
}

int32_t _XnUnpackedAccess::Read(void* dst, uint32_t n) {
  if (!m_buffer) return 0;
  // The cursor stays within the buffer, so this cannot wrap. At 90 of 100, a request for 20 gives
  // 10.
  const uint32_t left = m_size - static_cast<uint32_t>(m_cursor - m_buffer);
  const uint32_t count = n < left ? n : left;
  std::memcpy(dst, m_cursor, count);
  m_cursor += count;
  return static_cast<int32_t>(count);
}

int32_t _XnUnpackedAccess::Seek(int32_t offset, uint32_t origin) {
  if (!m_buffer) return -1;
  // 64-bit sums keep a large offset from wrapping before the range test. The end itself is a valid
  // position: at 90 of 100, +10 gives 100, while +11 fails and leaves the cursor where it was.
  const int64_t pos = m_cursor - m_buffer;
  int64_t target;
  if (origin == kSeekStart)
    target = offset;
  else if (origin == kSeekCurrent)
    target = pos + offset;
  else if (origin == kSeekEnd)
    target = int64_t{m_size} + offset;
  else
    return -1;
  if (target < 0 || target > m_size || (origin == kSeekEnd && offset > 0)) return -1;
  m_cursor = m_buffer + target;
  return static_cast<int32_t>(target);
}

// ---- zlib member ----

uint32_t _XnZLibFileAccess::_GetMoreData(void* buffer, uint32_t n, void* item) {
  const int32_t got = static_cast<CAccessItem*>(item)->Read(buffer, n);
  // A negative answer from Read becomes 0, which BufferedInflate takes as input that has run out.
  return got > 0 ? static_cast<uint32_t>(got) : 0;
}

namespace {

// Refills from the member window with the count it really read.
class MemberFill : public wml::compress::CBufferCallback {
 public:
  explicit MemberFill(CAccessItem* item) : m_item(item) {}
  void BufferFull(void*, uint32_t) override {}
  void BufferEmpty(void* buffer, uint32_t size) override { BufferRefill(buffer, size); }
  // The base version would report size bytes even after a short read at the member's end.
  uint32_t BufferRefill(void* buffer, uint32_t size) override {
    return m_item ? _XnZLibFileAccess::_GetMoreData(buffer, size, m_item) : 0;
  }

 private:
  CAccessItem* m_item;
};

}  // namespace

void _XnZLibFileAccess::AttachAccessClass(CAccessItem* item) {
  CAccessItem::AttachAccessClass(item);
  // Reset before the early returns below, so that they report a member not unpacked.
  m_unpacked = false;
  if (!m_buffer) return;
  constexpr uint32_t kInput = 16384;
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kInput]);
  if (!input) return;
  MemberFill fill(m_next);
  // m_size is both the output bound and the expected count. For size 0 a good empty block gives 0
  // and passes, while a failure gives -1 and does not.
  m_unpacked = wml::compress::BufferedInflate(m_buffer, m_size, input.get(), kInput, nullptr, &fill) == int64_t{m_size};
}

}  // namespace wml::FileSystem
