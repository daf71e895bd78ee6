/*
 * Checks the vertex, normal, uv and face indices in a node's raw little-endian tables against its
 * counts, stopping at the first one out of range.
 */
#include "assets/formats/md2_indices.h"

namespace kvl::assets {
namespace {

uint32_t U16(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (uint32_t{bytes[at + 1]} << 8);
}

}  // namespace

bool Md2NodeIndicesInRange(const Md2NodeIndexData& node) {
  const size_t uvCount = node.uvIndex.size() / 2;
  const size_t faceCount = node.faces.size() / 8;
  for (size_t k = 0; k < uvCount; ++k) {
    if (U16(node.uvIndex, 2 * k) >= node.vertexCount) return false;
  }
  for (size_t f = 0; f < faceCount; ++f) {
    const size_t at = 8 * f;
    // The top bit is no part of the normal index and is masked off: 0x8005 means normal 5.
    if ((U16(node.faces, at) & 0x7fff) >= node.normalCount) return false;
    for (size_t c = 1; c <= 3; ++c) {
      if (U16(node.faces, at + 2 * c) >= uvCount) return false;
    }
  }
  for (size_t s = 0; s + 16 <= node.faceSets.size(); s += 16) {
    const size_t first = U16(node.faceSets, s + 4);
    const size_t count = U16(node.faceSets, s + 6);
    // The sum may equal faceCount: first 6 and count 2 pass with 8 faces.
    if (first + count > faceCount) return false;
    if (count > 0 && (U16(node.faceSets, s + 8) >= uvCount || U16(node.faceSets, s + 10) >= uvCount)) return false;
  }
  return true;
}

}  // namespace kvl::assets
