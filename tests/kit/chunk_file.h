// Chunked data files made by tests: a 36-byte head whose first word names the kind, chunks of an
// identifier, a length and data, and the closing "END " chunk. The park's attribute map is one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::kit {

struct Chunk {
  std::string id;  // four characters, as they read ("MAP ")
  std::string data;
};

// The head (kind, then 32 zero bytes), the chunks, then "END " of length 0.
std::string ChunkFile(std::string_view kind, const std::vector<Chunk>& chunks);
// The "MAP " chunk's data: width, height, 20 zero bytes, then height rows of width attribute bytes
// (zeros when cells is empty).
std::string AttributeMapChunk(uint32_t width, uint32_t height, std::string_view cells = {});
// A "KV2M" file holding one "MAP " chunk.
std::string AttributeMap(uint32_t width, uint32_t height, std::string_view cells = {});

}  // namespace kvl::kit
