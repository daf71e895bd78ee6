/*
 * Reads a chunk file whole into memory, checks its kind, then walks the chunks and offers each one
 * to every registered handler in the order they were added.
 */
#include "game/world/chunk_file_standin.h"

#include <cstring>

#include "game/exit_error.h"
#include "studio/QdFile.h"

namespace {

constexpr uint32_t kHeadSize = 36;
// The head plus one 8-byte chunk header, so the first pass of the loop reads within the buffer.
constexpr uint32_t kSmallestFile = 44;

uint32_t Word(const uint8_t* at) {
  uint32_t v;
  // Copying avoids an unaligned read.
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace

int CChunkFileReader::ReadFile(const char* path) {
  const int32_t length = QdFile_GetLength(path);
  if (length < 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, path);
    return 0;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  int32_t read = 0;
  if (length > 0 && (QdFile_Load(path, bytes.data(), length, &read) != 0 || read != length)) {
    gExitError.SetError(CExitError::kFileMissing, 0, path);
    return 0;
  }
  return ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int CChunkFileReader::ReadBytes(const uint8_t* bytes, uint32_t size) {
  if (size < kSmallestFile || Word(bytes) != mKind) return 0;
  static constexpr uint32_t kEnd = ChunkId("END ");
  uint64_t at = kHeadSize;
  for (;;) {
    const uint32_t id = Word(bytes + at);
    const uint32_t length = Word(bytes + at + 4);
    // 64-bit sums cannot wrap, even with a length near 4 GB.
    const uint64_t data = at + 8;
    const uint64_t end = data + length;
    if (end > size) return 1;
    if (id == kEnd && length == 0) return 1;
    for (CIndividualChunkHandler* handler : mHandlers)
      if (handler->IsThisMyChunk(id)) handler->ParseChunk(bytes + data, length);
    // Another header needs 8 bytes; fewer ends the walk.
    if (size - end < 8) return 1;
    at = end;
  }
}
