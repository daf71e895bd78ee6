/*
 * Turns the first image of a SHPI file into 32-bit pixels and writes such pixels as a TGA file.
 * Decoding finds the entry, unpacks its indexes when they are compressed, walks the following
 * blocks to a palette and looks up each pixel in it. Offsets and sizes come from the file, so they
 * are checked against its length before the bytes they lead to are read. Palettes of all three
 * kinds are first brought to blue, green, red, alpha, so the pixel loop needs no cases.
 */
#include "assets/formats/bkw_fsh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/containers/wad.h"
#include "assets/formats/tga_head.h"

namespace kvl::assets {

namespace {

constexpr uint32_t kMostSide = 4096;
constexpr uint8_t kPaletted8 = 0x7B;
constexpr uint8_t kPalette32 = 0x2A;  // blue, green, red, alpha
constexpr uint8_t kPalette16 = 0x2D;  // 1-5-5-5, alpha in the top bit
constexpr uint8_t kPalette24 = 0x24;  // red, green, blue

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Le24(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }
uint32_t Le32(const uint8_t* p) { return Le24(p) | (uint32_t{p[3]} << 24); }

bool Refuse(std::string& error, const std::string& message) {
  error = message;
  return false;
}

// Spreads 5 bits over the full 8-bit range: 0 stays 0, 16 becomes 128 + 4 = 132 and 31 becomes 248
// + 7 = 255.
uint8_t Widen5(uint32_t c) { return static_cast<uint8_t>(c * 8 + c / 4); }

}  // namespace

bool IsBkwFsh(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 16 && std::memcmp(bytes.data(), "SHPI", 4) == 0;
}

bool DecodeBkwFsh(const std::vector<uint8_t>& bytes, BkwImage& image, std::string& error) {
  const uint64_t size = bytes.size();
  const uint8_t* file = bytes.data();
  if (!IsBkwFsh(bytes)) return Refuse(error, "not a SHPI texture");
  // The entry's offset is the four bytes at 20, so 24 bytes are the least that can be read.
  if (size < 24 || Le32(file + 8) == 0) return Refuse(error, "SHPI texture with no entry");
  const uint64_t entry = Le32(file + 20);
  // The sum is 64-bit, so an offset near the 32-bit limit cannot wrap round and pass.
  if (entry + 16 > size) return Refuse(error, "SHPI entry offset past the end");

  const uint8_t* header = file + entry;
  const uint8_t code = header[0];
  // The top bit only marks packed pixels, so 0x7B and 0xFB are both accepted.
  if ((code & 0x7F) != kPaletted8) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", code);
    return Refuse(error, std::string("SHPI entry code 0x") + hex + " (only 8-bit paletted images are known)");
  }
  const uint32_t width = Le16(header + 4);
  const uint32_t height = Le16(header + 6);
  if (width == 0 || height == 0 || width > kMostSide || height > kMostSide)
    return Refuse(error, "SHPI entry with an impossible size");
  const uint32_t distance = Le24(header + 1);
  // The distance counts from the entry's own start to the next block; zero means that none follows
  // and the data may run to the end of the file.
  const uint64_t blockEnd = distance == 0 ? size : entry + distance;
  if (blockEnd > size || blockEnd < entry + 16) return Refuse(error, "SHPI entry block past the end");

  const uint64_t count = uint64_t{width} * height;
  std::vector<uint8_t> unpacked;
  const uint8_t* indexes = file + entry + 16;
  uint64_t available = blockEnd - (entry + 16);
  if (code & 0x80) {
    // The pixel count rounded up to a multiple of 16: a 10 x 10 image has 100 pixels and a limit
    // of 112.
    const uint64_t limit = (count + 15) / 16 * 16;
    if (!RefPackDecode(indexes, static_cast<size_t>(available), limit, unpacked, error)) return false;
    indexes = unpacked.data();
    available = unpacked.size();
  }
  // Extra indexes are ignored; too few would make the pixel loop read past the data.
  if (available < count) return Refuse(error, "SHPI entry has fewer pixels than its size says");

  // The palette is the first palette block after the image; blocks of other kinds are stepped over.
  if (distance == 0) return Refuse(error, "SHPI image without a palette");
  uint64_t at = blockEnd;
  for (;;) {
    if (at + 16 > size) return Refuse(error, "SHPI image without a palette");
    const uint8_t kind = file[at];
    if (kind == kPalette32 || kind == kPalette16 || kind == kPalette24) break;
    const uint32_t step = Le24(file + at + 1);
    // A zero step would stay on the same block for ever; any other moves forward, so the walk ends
    // at a palette or the end of the file.
    if (step == 0) return Refuse(error, "SHPI image without a palette");
    at += step;
  }
  const uint8_t kind = file[at];
  const uint32_t entries = Le16(file + at + 4);
  const uint32_t entrySize = kind == kPalette32 ? 4 : kind == kPalette16 ? 2 : 3;
  if (at + 16 + uint64_t{entries} * entrySize > size) return Refuse(error, "SHPI palette past the end");
  if (entries == 0) return Refuse(error, "SHPI image without a palette");

  std::vector<uint8_t> palette(size_t{entries} * 4);
  const uint8_t* stored = file + at + 16;
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t* bgra = &palette[size_t{i} * 4];
    if (kind == kPalette32) {
      std::memcpy(bgra, stored + size_t{i} * 4, 4);
    } else if (kind == kPalette24) {
      const uint8_t* rgb = stored + size_t{i} * 3;
      bgra[0] = rgb[2];
      bgra[1] = rgb[1];
      bgra[2] = rgb[0];
      bgra[3] = 255;
    } else {
      const uint32_t v = Le16(stored + size_t{i} * 2);
      // Blue sits in the lowest five bits: 0x7C00 gives blue 0, green 0, red 255 and alpha 0.
      bgra[0] = Widen5(v & 0x1F);
      bgra[1] = Widen5((v >> 5) & 0x1F);
      bgra[2] = Widen5((v >> 10) & 0x1F);
      bgra[3] = (v & 0x8000) ? 255 : 0;
    }
  }

  std::vector<uint8_t> pixels(static_cast<size_t>(count) * 4);
  for (uint64_t i = 0; i < count; ++i) {
    // An index beyond the palette takes its last colour: with 16 entries, 200 becomes 15. This
    // relies on the refusal of empty palettes above.
    const uint32_t index = indexes[i] < entries ? indexes[i] : entries - 1;
    std::memcpy(&pixels[static_cast<size_t>(i) * 4], &palette[size_t{index} * 4], 4);
  }
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return true;
}

std::vector<uint8_t> EncodeBkwTga32(const BkwImage& image) {
  std::vector<uint8_t> out = TgaHead(image.width, image.height, 32, 8);
  const size_t row = size_t{image.width} * 4;
  out.resize(18 + row * image.height, 0);  // rows the pixels do not reach stay black
  size_t to = 18;
  // Reads rows from the last to the first while writing forwards, as the file holds the bottom row
  // first. The output position advances even for a skipped row, so later rows keep their places.
  for (uint32_t y = image.height; y-- > 0; to += row) {
    const size_t from = row * y;
    if (from >= image.pixels.size()) continue;
    // A row cut short by the end of the pixels is copied as far as it goes.
    const size_t n = std::min(row, image.pixels.size() - from);
    std::memcpy(out.data() + to, image.pixels.data() + from, n);
  }
  return out;
}

bool BkwFshToTga(const std::vector<uint8_t>& fsh, std::vector<uint8_t>& tga, std::string& error) {
  BkwImage image;
  if (!DecodeBkwFsh(fsh, image, error)) return false;
  tga = EncodeBkwTga32(image);
  return true;
}

}  // namespace kvl::assets
