#include "content/Ps2Characters.h"

#include <algorithm>
#include <cstring>

namespace kvl {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
float GetFloat(const uint8_t* p) {
  const uint32_t bits = Get32(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

bool Fail(std::string& error, const char* message) {
  error = message;
  return false;
}

}  // namespace

bool ReadPs2Pack(const uint8_t* data, size_t size, Ps2Pack& pack, std::string& error) {
  pack = Ps2Pack{};
  if (size < kPs2PackHeader || std::memcmp(data, "KV2M", 4) != 0) return Fail(error, "not a PS2 model pack");
  if (Get32(data + 4) != 1) return Fail(error, "a PS2 model pack of another version");
  const uint32_t vertices = Get32(data + 8), triangles = Get32(data + 12), names = Get32(data + 16),
                 clips = Get32(data + 20);
  if (vertices == 0 || vertices > 65535 || triangles > 65535 || names > 1024 || clips > 1024)
    return Fail(error, "a PS2 model pack with impossible counts");
  pack.vertexCount = vertices;
  pack.scale = GetFloat(data + 24);
  for (int c = 0; c < 3; ++c) {
    pack.boundsMin[c] = GetFloat(data + 28 + 4 * c);
    pack.boundsMax[c] = GetFloat(data + 40 + 4 * c);
  }
  const uint64_t vertexData = Get32(data + 52);
  const uint64_t tables = kPs2PackHeader + uint64_t{kPs2PackNameBytes} * names +
                          uint64_t{kPs2PackTriangleBytes} * triangles + uint64_t{kPs2PackClipBytes} * clips;
  const uint64_t vertexEnd = vertexData + 6ull * vertices;
  if (std::min<uint64_t>(vertexData, size) < tables || size < vertexEnd)
    return Fail(error, "a PS2 model pack cut short");

  const uint8_t* at = data + kPs2PackHeader;
  for (uint32_t i = 0; i < names; ++i, at += kPs2PackNameBytes) {
    const void* end = std::memchr(at, 0, kPs2PackNameBytes - 1);
    pack.textures.emplace_back(reinterpret_cast<const char*>(at),
                               end ? static_cast<const uint8_t*>(end) - at : kPs2PackNameBytes - 1);
  }
  for (uint32_t i = 0; i < triangles; ++i, at += kPs2PackTriangleBytes) {
    Ps2PackTriangle triangle;
    triangle.v0 = Get16(at);
    triangle.v1 = Get16(at + 2);
    triangle.v2 = Get16(at + 4);
    triangle.textureIndex = Get16(at + 6);
    for (int k = 0; k < 6; ++k) triangle.uv[k] = GetFloat(at + 8 + 4 * k);
    if (triangle.v0 >= vertices || triangle.v1 >= vertices || triangle.v2 >= vertices || triangle.textureIndex >= names)
      return Fail(error, "a PS2 model pack's triangle names a vertex or texture it does not have");
    pack.triangles.push_back(triangle);
  }
  for (uint32_t i = 0; i < clips; ++i, at += kPs2PackClipBytes) {
    Ps2PackClip clip;
    clip.group = at[0];
    clip.clip = at[1];
    clip.flags = at[2];
    const uint32_t counts = Get32(at + 4);
    clip.length = static_cast<uint16_t>(counts & 0xFFFF);
    clip.frameCount = static_cast<uint16_t>(counts >> 16);
    const uint64_t offset = Get32(at + 8);
    if (offset < vertexEnd || clip.frameCount == 0 || (offset - vertexEnd) % 2 != 0 ||
        size < offset + uint64_t{clip.frameCount} * 6 * vertices)
      return Fail(error, "a PS2 model pack's clip is past its end");
    clip.offset = static_cast<uint32_t>((offset - vertexEnd) / 2);
    pack.clips.push_back(clip);
  }
  pack.rest.resize(3ull * vertices);
  for (uint64_t i = 0; i < pack.rest.size(); ++i) pack.rest[i] = static_cast<int16_t>(Get16(data + vertexData + 2 * i));
  pack.frameData.resize((size - vertexEnd) / 2);
  for (uint64_t i = 0; i < pack.frameData.size(); ++i)
    pack.frameData[i] = static_cast<int16_t>(Get16(data + vertexEnd + 2 * i));
  return true;
}

}  // namespace kvl
