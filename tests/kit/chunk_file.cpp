/*
 * Builds chunked files in memory as byte strings. The attribute map's data is made first, then
 * wrapped as the one chunk of a file, and input of the wrong size throws std::invalid_argument.
 */
#include "tests/kit/chunk_file.h"

#include <stdexcept>

#include "tests/kit/bytes.h"

namespace kvl::kit {
namespace {

constexpr size_t kHeadSize = 36;
constexpr size_t kMapChunkHead = 28;

void PutId(std::string& out, std::string_view id) {
  if (id.size() != 4) throw std::invalid_argument("chunk file: an identifier has four characters");
  out += id;
}

}  // namespace

std::string ChunkFile(std::string_view kind, const std::vector<Chunk>& chunks) {
  std::string out;
  PutId(out, kind);
  // Only the four bytes of the kind are in the string here, so this appends 32 zeros; after the
  // chunks it could cut them off.
  out.resize(kHeadSize, '\0');
  for (const Chunk& chunk : chunks) {
    PutId(out, chunk.id);
    // Checked before the cast below, which would silently wrap a longer length.
    if (chunk.data.size() > 0xFFFFFFFFu) throw std::invalid_argument("chunk file: a chunk is too long");
    Put32(out, static_cast<uint32_t>(chunk.data.size()));
    out += chunk.data;
  }
  out += "END ";
  Put32(out, 0);
  return out;
}

std::string AttributeMapChunk(uint32_t width, uint32_t height, std::string_view cells) {
  // Widened before multiplying: in 32 bits, 65536 x 65536 would give 0.
  const size_t size = size_t{width} * height;
  if (!cells.empty() && cells.size() != size) throw std::invalid_argument("attribute map: width x height cells");
  std::string data;
  Put32(data, width);
  Put32(data, height);
  data.resize(kMapChunkHead, '\0');
  if (cells.empty())
    data.append(size, '\0');
  else
    data += cells;
  return data;
}

std::string AttributeMap(uint32_t width, uint32_t height, std::string_view cells) {
  return ChunkFile("KV2M", {{"MAP ", AttributeMapChunk(width, height, cells)}});
}

}  // namespace kvl::kit
