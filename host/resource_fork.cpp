/*
 * Walks a resource fork's bytes from its header to the map, through the type list and each type's
 * reference list, to the names and data. Offsets and lengths come from the fork itself, so they
 * are checked against their enclosing area before the bytes are read. FindResources filters the
 * full listing, so damage in one type's entries empties the result for the others too. The records
 * point into the caller's buffer, which has to outlive them.
 */
#include "host/resource_fork.h"

namespace kvl {
namespace {

// Built byte by byte, so the host's byte order and the pointer's alignment do not matter.
uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t Be24(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 16 | Be16(p + 1); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | Be24(p + 1); }

// Whether [offset, offset + size) lies inside [0, limit); 64-bit so nothing wraps.
bool Inside(uint64_t offset, uint64_t size, uint64_t limit) { return offset <= limit && size <= limit - offset; }

}  // namespace

std::vector<ForkResource> ListResources(const uint8_t* fork, size_t length) {
  std::vector<ForkResource> out;
  if (fork == nullptr || length < 16) return out;
  const uint64_t n = length;
  const uint64_t dataOffset = Be32(fork);
  const uint64_t mapOffset = Be32(fork + 4);
  const uint64_t dataLength = Be32(fork + 8);
  const uint64_t mapLength = Be32(fork + 12);
  // The map must reach byte 28 because the two list offsets are read at 24 and 26.
  if (!Inside(dataOffset, dataLength, n) || !Inside(mapOffset, mapLength, n) || mapLength < 28) return out;

  const uint8_t* map = fork + mapOffset;
  const uint8_t* dataArea = fork + dataOffset;
  const uint64_t typeListOffset = Be16(map + 24);
  const uint64_t nameListOffset = Be16(map + 26);
  if (!Inside(typeListOffset, 2, mapLength)) return out;
  const uint32_t storedTypes = Be16(map + typeListOffset);
  // Counts are stored less one, so 0xFFFF stands for no types and 0 for one.
  if (storedTypes == 0xFFFF) return out;
  const uint64_t typeCount = storedTypes + 1ull;
  if (!Inside(typeListOffset + 2, typeCount * 8, mapLength)) return {};

  const uint8_t* typeList = map + typeListOffset;
  for (uint64_t t = 0; t < typeCount; ++t) {
    const uint8_t* entry = typeList + 2 + t * 8;
    const uint32_t type = Be32(entry);
    const uint64_t refCount = Be16(entry + 4) + 1ull;
    // Reference lists are placed relative to the type list, not to the map's start.
    const uint64_t refListOffset = typeListOffset + Be16(entry + 6);
    if (!Inside(refListOffset, refCount * 12, mapLength)) return {};
    for (uint64_t r = 0; r < refCount; ++r) {
      const uint8_t* ref = map + refListOffset + r * 12;
      ForkResource res;
      res.type = type;
      res.id = static_cast<int16_t>(Be16(ref));
      const uint32_t nameOffset = Be16(ref + 2);
      if (nameOffset != 0xFFFF) {
        const uint64_t at = nameListOffset + nameOffset;
        if (!Inside(at, 1, mapLength)) return {};
        // A name is one length byte followed by that many characters.
        const uint64_t nameLength = map[at];
        if (!Inside(at + 1, nameLength, mapLength)) return {};
        res.name.assign(reinterpret_cast<const char*>(map + at + 1), nameLength);
      }
      const uint64_t dataAt = Be24(ref + 5);
      if (!Inside(dataAt, 4, dataLength)) return {};
      // The data begins with its own 4-byte length, so the bytes handed out start 4 further on.
      const uint64_t size = Be32(dataArea + dataAt);
      if (!Inside(dataAt + 4, size, dataLength)) return {};
      res.data = dataArea + dataAt + 4;
      res.size = size;
      out.push_back(std::move(res));
    }
  }
  return out;
}

std::vector<ForkResource> FindResources(const uint8_t* fork, size_t length, uint32_t type) {
  std::vector<ForkResource> all = ListResources(fork, length);
  std::vector<ForkResource> out;
  for (ForkResource& r : all) {
    if (r.type == type) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace kvl
