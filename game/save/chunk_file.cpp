/*
 * Loads a chunked file whole into memory, then walks its chunks and offers each to the handlers in
 * turn. Both ReadFile forms end in ReadBytes, which does no reporting of its own. The block
 * registry at the end is separate from the reader.
 */
#include "game/save/chunk_file.h"

#include <cstdlib>
#include <cstring>

#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"

namespace {

constexpr uint32_t kHeadSize = 36;
// The head plus one chunk's identifier and length, 36 + 8, so the walk's first two reads stay
// inside.
constexpr uint32_t kSmallestFile = 44;

uint32_t Word(const uint8_t* at) {
  uint32_t v;
  // Copied because a chunk may start at an unaligned offset.
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace

CBlockSave::Block CBlockSave::sBlocks[CBlockSave::kBlockKinds];

void CBlockSave::RegisterSaveBlock(SaveBlock kind, void* address, uint32_t size, const char*) {
  if (kind < 0 || kind >= kBlockKinds) return;
  sBlocks[kind] = Block{address, size};
}

int CChunkFileReader::ReadFile(const char* path) {
  wml::FileSystem::CFile* file = KVFile_Open(path, "rb");
  if (!file) {
    gExitError.SetError(CExitError::kFileMissing, 0, path);
    return 0;
  }
  const int result = ReadFile(*file, nullptr);
  delete file;
  return result;
}

int CChunkFileReader::ReadFile(wml::FileSystem::CFile& file, const char* name) {
  const int32_t size = file.GetSize();
  if (size < 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, name);
    file.Close();
    return 0;
  }
  // An empty file still gets one byte, as malloc(0) may return null.
  auto* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (!bytes) {
    file.Close();
    gExitError.SetError(CExitError::kBadData, 0, name);
    return 0;
  }
  file.Seek(0, wml::FileSystem::kSeekStart);
  const int32_t read = size > 0 ? file.Read(bytes, static_cast<uint32_t>(size)) : 0;
  if (read != size) {
    gExitError.SetError(CExitError::kFileMissing, 0, name);
    file.Close();
    std::free(bytes);
    return 0;
  }
  file.Close();
  const int result = ReadBytes(bytes, static_cast<uint32_t>(size));
  // Handlers were given pointers into this buffer, so they must copy whatever they keep.
  std::free(bytes);
  return result;
}

int CChunkFileReader::ReadBytes(const uint8_t* bytes, uint32_t size) {
  if (size < kSmallestFile || Word(bytes) != mKind) return 0;
  static constexpr uint32_t kEnd = ChunkId("END ");
  // Ends are kept in 64 bits: a length near 4 GiB must not wrap back into the file.
  uint64_t at = kHeadSize;
  for (;;) {
    const uint32_t id = Word(bytes + at);
    const uint32_t length = Word(bytes + at + 4);
    const uint64_t data = at + 8;
    const uint64_t end = data + length;
    // A chunk cut off by the end of the file reaches no handler.
    if (end > size) return 1;
    if (id == kEnd && length == 0) return 1;
    for (CIndividualChunkHandler* handler : mHandlers)
      if (handler->IsThisMyChunk(id)) handler->ParseChunk(bytes + data, length);
    // Another pass needs 8 bytes: in a 60-byte file, a first chunk of length 10 ends at 54 and the
    // walk stops.
    if (size - end < 8) return 1;
    at = end;
  }
}

void __sinit_BlockSave_cpp() {
  // Sets nothing: the block list starts empty and each world registers itself.
}
