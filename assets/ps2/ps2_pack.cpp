/*
 * Lays a model pack out as little-endian bytes in a fixed order: header, texture names, triangles,
 * clip table, rest positions, frame samples. Section sizes are summed before anything is written,
 * so that the clip table can carry the offsets of samples that come after it. The writes must
 * therefore keep exactly the order and record sizes used in that sum.
 */
#include "assets/ps2/ps2_pack.h"

#include <algorithm>
#include <cstring>

namespace kvl {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Put32(out, bits);
}

}  // namespace

std::vector<uint8_t> WritePs2Pack(Ps2Pack pack) {
  const uint64_t restOffset = kPs2PackHeader + uint64_t{kPs2PackNameBytes} * pack.textures.size() +
                              uint64_t{kPs2PackTriangleBytes} * pack.triangles.size() +
                              uint64_t{kPs2PackClipBytes} * pack.clips.size();
  uint64_t running = restOffset + 2 * pack.rest.size();
  uint64_t due = 0;
  // Each frame holds three 16-bit values per vertex: 10 frames of 100 vertices move the next
  // clip's offset on by 6 * 10 * 100 = 6000 bytes.
  for (Ps2PackClip& clip : pack.clips) {
    clip.offset = static_cast<uint32_t>(running);
    running += 6ull * clip.frameCount * pack.vertexCount;
    due += 3ull * clip.frameCount * pack.vertexCount;
  }
  // The cap keeps the last loop inside frameData when the clips claim more values than it holds.
  due = std::min<uint64_t>(due, pack.frameData.size());

  std::vector<uint8_t> out;
  out.reserve(restOffset + 2 * (pack.rest.size() + due));
  out.insert(out.end(), {'K', 'V', '2', 'M'});
  Put32(out, 1);
  Put32(out, pack.vertexCount);
  Put32(out, static_cast<uint32_t>(pack.triangles.size()));
  Put32(out, static_cast<uint32_t>(pack.textures.size()));
  Put32(out, static_cast<uint32_t>(pack.clips.size()));
  PutFloat(out, pack.scale);
  for (float value : pack.boundsMin) PutFloat(out, value);
  for (float value : pack.boundsMax) PutFloat(out, value);
  Put32(out, static_cast<uint32_t>(restOffset));
  // Magic, five integers, seven floats and restOffset make 56 bytes; eight zeros complete the 64
  // of kPs2PackHeader.
  out.resize(out.size() + 8, 0);
  for (const std::string& name : pack.textures) {
    const size_t at = out.size();
    // The slot is zeroed first and at most 31 bytes are copied, so a longer name is cut and still
    // ends in a zero.
    out.resize(at + kPs2PackNameBytes, 0);
    std::memcpy(out.data() + at, name.data(), std::min<size_t>(name.size(), kPs2PackNameBytes - 1));
  }
  for (const Ps2PackTriangle& triangle : pack.triangles) {
    Put16(out, triangle.v0);
    Put16(out, triangle.v1);
    Put16(out, triangle.v2);
    Put16(out, triangle.textureIndex);
    for (float value : triangle.uv) PutFloat(out, value);
  }
  for (const Ps2PackClip& clip : pack.clips) {
    out.insert(out.end(), {clip.group, clip.clip, clip.flags, 0});
    Put16(out, clip.length);
    Put16(out, clip.frameCount);
    Put32(out, clip.offset);
  }
  for (int16_t value : pack.rest) Put16(out, static_cast<uint16_t>(value));
  for (uint64_t i = 0; i < due; ++i) Put16(out, static_cast<uint16_t>(pack.frameData[i]));
  return out;
}

}  // namespace kvl
