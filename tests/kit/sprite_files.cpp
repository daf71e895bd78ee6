/*
 * Assembles sprite files by appending little-endian words to a byte vector: a head, the palette
 * for version 3, then the frames one after another. Both versions share the head and the placement
 * block, but differ in where a frame's data sizes stand.
 */
#include "tests/kit/sprite_files.h"

#include <cstring>

namespace kvl::kit {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(out, bits);
}
// Sixteen bytes. A canvas side of 0 is replaced by the picture's own, each side separately.
void PutPlacement(std::vector<uint8_t>& out, int width, int height, const SpriteFramePlacement& p) {
  Put16(out, width);
  Put16(out, height);
  Put16(out, p.canvasWidth ? p.canvasWidth : width);
  Put16(out, p.canvasHeight ? p.canvasHeight : height);
  Put32(out, static_cast<uint32_t>(p.xOffset));
  Put32(out, static_cast<uint32_t>(p.yOffset));
}

}  // namespace

std::vector<uint8_t> SpriteFileHead(uint16_t version, int32_t frameCount) {
  std::vector<uint8_t> out;
  Put16(out, version);
  Put16(out, 0);
  Put32(out, static_cast<uint32_t>(frameCount));
  return out;
}

std::vector<uint8_t> SpriteFileV3(const std::vector<Rgba>& palette, const std::vector<RunLengthSpriteFrame>& frames) {
  std::vector<uint8_t> out = SpriteFileHead(3, static_cast<int32_t>(frames.size()));
  for (int i = 0; i < 256; ++i) {
    // Exactly 256 entries are written: a short palette is filled up with transparent black and
    // entries past 256 are ignored.
    const Rgba c = i < static_cast<int>(palette.size()) ? palette[i] : Rgba{0, 0, 0, 0};
    out.insert(out.end(), {c.b, c.g, c.r, c.a});
  }
  for (const RunLengthSpriteFrame& f : frames) {
    const std::vector<uint8_t> data = RunLengthRows(f.width, f.height, f.indices);
    // Counts the row data alone, not the placement that stands between the two.
    Put32(out, static_cast<uint32_t>(data.size()));
    PutPlacement(out, f.width, f.height, f.place);
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

std::vector<uint8_t> SpriteFileV2(const std::vector<WaveletSpriteFrame>& frames) {
  std::vector<uint8_t> out = SpriteFileHead(2, static_cast<int32_t>(frames.size()));
  for (const WaveletSpriteFrame& f : frames) {
    WctOptions options;
    options.version = 19;
    options.alpha = true;
    const std::vector<uint8_t> wct = Wct(f.width, f.height, f.pixels, options);
    // The sizes of the colour and alpha blocks are read from offsets 16 and 20 of the picture, and
    // the blocks lie back to back from offset 28. With sizes 100 and 40, bytes 28 to 167 are
    // copied.
    uint32_t colour = 0, alpha = 0;
    std::memcpy(&colour, &wct[16], 4);
    std::memcpy(&alpha, &wct[20], 4);
    // This word stays 0 here; the two block sizes follow the q values instead.
    Put32(out, 0);
    PutPlacement(out, f.width, f.height, f.place);
    for (float q : f.q) PutFloat(out, q);
    Put32(out, colour);
    Put32(out, alpha);
    out.insert(out.end(), wct.begin() + 28, wct.begin() + 28 + colour + alpha);
  }
  return out;
}

}  // namespace kvl::kit
