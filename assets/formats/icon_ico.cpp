// Windows icon files written from the game's icon: the standard sizes up to the picture's own, 32-bit
// bitmaps with an AND mask up to 128 pixels and PNG above.
#include <algorithm>
#include <cmath>

#include "assets/formats/icon.h"

namespace kvl::assets {

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128};
constexpr int kLargestBitmap = 128;
// An icon file's directory has one byte for each edge, where 0 stands for 256, so a larger picture
// cannot be listed and EncodeIco refuses it.
constexpr int kLargestEdge = 256;

void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

// Area-weighted by coverage and opacity, so transparent pixels lend no colour to the edges.
IconImage Resample(const IconImage& from, int s) {
  IconImage out;
  out.width = out.height = s;
  out.depth = 32;
  out.pixels.assign(static_cast<size_t>(s) * s * 4, 0);
  // Each axis has its own scale, so a picture that is not square is stretched to fill the square:
  // 64 by 32 brought to 16 gives sx 4 and sy 2.
  const double sx = static_cast<double>(from.width) / s, sy = static_cast<double>(from.height) / s;
  for (int y = 0; y < s; ++y) {
    const double top = y * sy, bottom = (y + 1) * sy;
    for (int x = 0; x < s; ++x) {
      const double left = x * sx, right = (x + 1) * sx;
      double sums[3] = {0, 0, 0}, alphaSum = 0, area = 0;
      // Rows and columns on the rim of the box count only by the part inside it. From 48 to 32, sx
      // is 1.5, so output column 0 takes all of source column 0 and half of column 1.
      for (int r = static_cast<int>(std::floor(top)); r < bottom && r < from.height; ++r) {
        const double down = std::min(r + 1.0, bottom) - std::max<double>(r, top);
        if (down <= 0) continue;
        for (int c = static_cast<int>(std::floor(left)); c < right && c < from.width; ++c) {
          const double across = std::min(c + 1.0, right) - std::max<double>(c, left);
          if (across <= 0) continue;
          const double w = across * down;
          const uint8_t* p = &from.pixels[(static_cast<size_t>(r) * from.width + c) * 4];
          const double aw = p[3] * w;
          for (int ch = 0; ch < 3; ++ch) sums[ch] += p[ch] * aw;
          alphaSum += aw;
          area += w;
        }
      }
      // Nothing opaque lies under this pixel: it stays zero from the assign above, and the
      // division by alphaSum is avoided.
      if (alphaSum <= 0) continue;
      uint8_t* o = &out.pixels[(static_cast<size_t>(y) * s + x) * 4];
      for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<uint8_t>(std::min(255.0, sums[ch] / alphaSum + 0.5));
      // Opacity is averaged over the whole area, not over alphaSum: half opaque and half clear
      // gives 127.5, stored as 128.
      const double alpha = alphaSum / area + 0.5;
      o[3] = alpha >= 255 ? 255 : static_cast<uint8_t>(alpha);
    }
  }
  return out;
}

std::vector<uint8_t> Bitmap(const IconImage& image) {
  const int s = image.width;
  // One bit for each pixel, padded to four bytes: 48 pixels take 8 bytes.
  const uint32_t maskRow = (s + 31) / 32 * 4;
  std::vector<uint8_t> out;
  PutLe32(out, 40);
  PutLe32(out, s);
  // The height counts the colour rows and the mask rows together; DecodeDib halves it again.
  PutLe32(out, 2 * s);
  PutLe16(out, 1);
  PutLe16(out, 32);
  PutLe32(out, 0);
  PutLe32(out, s * (4 * s + maskRow));
  // The four header fields left at zero, which bring the header to the 40 bytes declared first.
  out.resize(out.size() + 16, 0);
  for (int y = s - 1; y >= 0; --y)
    for (int x = 0; x < s; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * s + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  // The mask follows the colour rows, also bottom-up, with the leftmost pixel in the top bit. Only
  // fully clear pixels are marked; partial opacity is left to the alpha byte.
  for (int y = s - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskRow, 0);
    for (int x = 0; x < s; ++x)
      if (image.pixels[(static_cast<size_t>(y) * s + x) * 4 + 3] == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeIco(const IconImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.empty() || image.width > kLargestEdge ||
      image.height > kLargestEdge ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4)
    return {};
  const int edge = std::max(image.width, image.height);
  std::vector<int> sizes;
  // A 40 by 30 picture gets 16, 24 and 32, then its own longer edge, 40.
  for (int s : kSizes)
    if (s < edge) sizes.push_back(s);
  sizes.push_back(edge);

  std::vector<std::vector<uint8_t>> images;
  for (int s : sizes) {
    // Only a square picture is used as it is; another is resampled even at its own edge, as Bitmap
    // takes the width for both sides.
    const bool own = s == edge && image.width == image.height;
    const IconImage entry = own ? image : Resample(image, s);
    images.push_back(s <= kLargestBitmap ? Bitmap(entry) : EncodeIconPng(entry, ""));
    if (images.back().empty()) return {};
  }
  std::vector<uint8_t> out;
  PutLe16(out, 0);
  PutLe16(out, 1);
  PutLe16(out, static_cast<uint32_t>(sizes.size()));
  // Offsets count from the start of the file. With three sizes the first image begins at 6 + 48 =
  // 54, and the images must be appended in this same order.
  uint32_t at = static_cast<uint32_t>(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const uint8_t edgeByte = static_cast<uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]);
    out.insert(out.end(), {edgeByte, edgeByte, 0, 0});
    PutLe16(out, 1);
    PutLe16(out, 32);
    PutLe32(out, static_cast<uint32_t>(images[i].size()));
    PutLe32(out, at);
    at += static_cast<uint32_t>(images[i].size());
  }
  for (const std::vector<uint8_t>& bytes : images) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

bool WriteIconIco(const std::string& path, const IconImage& image, std::string& error) {
  return WriteWhole(path, EncodeIco(image), error);
}

}  // namespace kvl::assets
