/*
 * Writes a sign settings file front to back into one byte vector. The file has no offsets or block
 * lengths of its own: the version, the background flag and the two shadow modes at the front
 * decide which later blocks are present and in what form. The order of the calls in SignFile is
 * therefore the format itself, and the small Put helpers must each keep their block at a fixed
 * size.
 */
#include "tests/kit/sign_files.h"

#include <algorithm>
#include <cstring>

#include "tests/kit/bitmaps.h"
#include "tests/kit/bytes.h"

namespace kvl::kit {

namespace {

// Always 392 bytes: 64 zeros, 260 for the file name, seven 4-byte words, 8 single bytes and 32 for
// the face. Names are cut at 259 and 31 bytes so that a zero always ends them.
void PutFont(std::vector<uint8_t>& out, const SignFont& f) {
  out.insert(out.end(), 64, 0);
  char name[260] = {};
  std::memcpy(name, f.file.data(), std::min<size_t>(f.file.size(), 259));
  out.insert(out.end(), name, name + 260);
  Put32(out, 100);
  Put32(out, static_cast<uint32_t>(f.y));
  Put32(out, static_cast<uint32_t>(f.height));
  Put32(out, static_cast<uint32_t>(f.width));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(f.weight));
  const uint8_t bytes[8] = {0, 0, 0, f.charSet, 4, 1, 4, 0};
  out.insert(out.end(), bytes, bytes + 8);
  char face[32] = {};
  std::memcpy(face, f.face.data(), std::min<size_t>(f.face.size(), 31));
  out.insert(out.end(), face, face + 32);
}

void PutShader(std::vector<uint8_t>& out, const SignShader& s) {
  Put32(out, static_cast<uint32_t>(s.bevel));
  for (float v : {s.bumpScale, s.blurRadius, s.ambient, s.diffuse, s.specular, s.specularPower, s.elevation,
                  s.direction})
    PutF32(out, v);
  Put32(out, 0);
  Put32(out, 0);
}

void PutShadow(std::vector<uint8_t>& out, const SignShadow& s) {
  out.insert(out.end(), {s.c0, s.c1, s.c2, s.opacity});
  Put32(out, static_cast<uint32_t>(s.grow));
  PutF32(out, s.blur);
  Put32(out, static_cast<uint32_t>(s.dx));
  Put32(out, static_cast<uint32_t>(s.dy));
}

void PutPicture(std::vector<uint8_t>& out, const SignPicture& p) {
  const std::vector<uint8_t> block = BitmapBlock(p.width, p.height, 4, p.pixels);
  out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

SignPicture SolidSignPicture(uint32_t width, uint32_t height, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  SignPicture p{width, height, {}};
  // Four bytes go in for each pixel, so a 2 by 3 picture holds 24.
  for (uint32_t i = 0; i < width * height; ++i) p.pixels.insert(p.pixels.end(), {a, b, c, d});
  return p;
}

std::vector<uint8_t> SignFile(const SignSettings& s) {
  std::vector<uint8_t> out;
  Put32(out, static_cast<uint32_t>(s.version));
  Put32(out, s.textOrder);
  out.push_back(s.background ? 1 : 0);
  Put32(out, static_cast<uint32_t>(s.shadow1Mode));
  Put32(out, static_cast<uint32_t>(s.shadow2Mode));
  PutFont(out, s.font1);
  PutShader(out, s.shader1);
  PutFont(out, s.font2);
  PutShader(out, s.shader2);
  // A shadow block is written for any nonzero mode and leaves no gap when the mode is 0, so the
  // textures then move up.
  if (s.shadow1Mode) PutShadow(out, s.shadow1);
  if (s.shadow2Mode) PutShadow(out, s.shadow2);
  // Both textures are written whatever the switches say, even when left at their default 0 by 0.
  PutPicture(out, s.texture1);
  PutPicture(out, s.texture2);
  if (s.background) {
    if (s.version == 100) {
      PutPicture(out, s.backgroundPicture);
    } else {
      // The decoder writes a colour pixel blue first, so the picture's bytes 1 to 3 go in as blue,
      // green and red to come out in the order the plain block keeps them.
      std::vector<Rgba> pixels;
      const auto& b = s.backgroundPicture.pixels;
      // A pixel stored as 255, 10, 20, 30 is passed on as 30, 20, 10, 255. The i + 3 bound leaves
      // out an incomplete last pixel.
      for (size_t i = 0; i + 3 < b.size(); i += 4) pixels.push_back({b[i + 3], b[i + 2], b[i + 1], b[i]});
      const std::vector<uint8_t> block = WaveletBitmapBlock(static_cast<int>(s.backgroundPicture.width),
                                                            static_cast<int>(s.backgroundPicture.height), 4, pixels);
      out.insert(out.end(), block.begin(), block.end());
    }
  }
  return out;
}

}  // namespace kvl::kit
