// The index relations inside one geometry node of a V3E2 mesh, checked on the node's data as the
// file stores it. The mesh reader and the engine's model loader share this one check, so neither
// follows a face, a UV-vertex or a face set past the end of its lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvl::assets {

inline constexpr const char* kMd2IndexOutOfRange = "mesh node with an index out of range";

// Little-endian records: faces of 8 bytes (normal word, three UV-vertex numbers), face sets of 16
// bytes (texture reference, first face, face count, first and last UV-vertex, a word) and the
// UV-vertex index run of 2 bytes per UV-vertex.
struct Md2NodeIndexData {
  std::span<const uint8_t> faces;
  std::span<const uint8_t> faceSets;
  std::span<const uint8_t> uvIndex;
  size_t vertexCount = 0;
  size_t normalCount = 0;
};

// True when every face names UV-vertices and a normal (low 15 bits) the node has, every UV-vertex
// a position it has, and every face set a run of faces it has and, when the run is not empty,
// UV-vertices it has.
bool Md2NodeIndicesInRange(const Md2NodeIndexData& node);

}  // namespace kvl::assets
