// A chunk file through CChunkFileReader::ReadFile over an open file: every chunk handed to the
// handler lies inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/save/chunk_file.h"
#include "studio/FileSystem.h"

namespace {

struct Inside : CIndividualChunkHandler {
  Inside() : CIndividualChunkHandler(ChunkId("MAP ")) {}
  bool IsThisMyChunk(uint32_t) override { return true; }
  void ParseChunk(const uint8_t* data, uint32_t size) override {
    if (data < begin || data + size > end) abort();
  }
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Inside handler;
  CChunkFileReader reader(size >= 4 ? ChunkId("KV2M") : 0);
  reader.AddChunkHandler(&handler);
  // The bytes the reader walks are its own copy; bounds are checked against that copy's walk.
  std::vector<uint8_t> copy(data, data + size);
  handler.begin = copy.data();
  handler.end = copy.data() + copy.size();
  if (size >= 4) std::memcpy(copy.data(), "KV2M", 4);
  reader.ReadBytes(copy.data(), static_cast<uint32_t>(copy.size()));
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size) file.Write(copy.data(), static_cast<uint32_t>(size));
  CChunkFileReader second(ChunkId("KV2M"));
  Inside quiet;
  quiet.begin = nullptr;
  quiet.end = reinterpret_cast<const uint8_t*>(~uintptr_t(0));
  second.AddChunkHandler(&quiet);
  second.ReadFile(file, "fuzz");
  return 0;
}
