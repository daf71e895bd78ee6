/*
 * Loads, composes and shrinks small packed pictures held in one heap block. A load reads a header,
 * checks it, sizes the bitmap through realloc and then fills the pixels straight from the file or
 * by way of the wavelet decompressor; a failure at any step ends with an empty bitmap. The blends
 * walk source and destination row by row, skipping the part of each destination row that the
 * source does not cover. They rely on the caller for matching pixel sizes and for a source that
 * fits.
 */
#include "engine/draw/bitmap.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/core/file_callbacks.h"
#include "engine/draw/wavelet.h"

namespace {

// Moves v toward t by w/256, the product divided rounding down; the sum keeps its low 8 bits.
inline uint8_t Toward(uint8_t v, int32_t t, int32_t w) { return static_cast<uint8_t>(v + (((t - v) * w) >> 8)); }

// Items are one byte long, so the callback's return value can be compared with the byte count. A
// request for nothing succeeds without the callback, which lets a bitmap of zero area pass its
// null pixels.
bool ReadBytes(void* file, void* out, uint64_t bytes) {
  if (!bytes) return true;
  return gFileRead && gFileRead(out, 1, static_cast<size_t>(bytes), file) == bytes;
}

// Puts the value together byte by byte, lowest first, so the result does not depend on the host's
// byte order: 2C 01 00 00 reads as 300.
bool ReadU32(void* file, uint32_t& value) {
  uint8_t b[4];
  if (!ReadBytes(file, b, 4)) return false;
  value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

bool ReadF32(void* file, float& value) {
  uint32_t bits;
  if (!ReadU32(file, bits)) return false;
  std::memcpy(&value, &bits, 4);
  return true;
}

// Bounding the sides before anything is allocated caps a picture at 4096 x 4096 x 4 bytes, 64 MB.
// A side of zero is accepted.
bool GoodHead(uint32_t width, uint32_t height, uint32_t bpp) {
  return width <= Bitmap::kMaxSide && height <= Bitmap::kMaxSide && (bpp == 1 || bpp == 3 || bpp == 4);
}

// Compressed data never needs more than a few times the pixels it expands to.
bool GoodDataSize(uint32_t size, uint64_t pixelBytes) { return size <= pixelBytes * 4 + 65536; }

// Allocates at least one byte, so that a block of size zero still gives a non-null pointer; null
// means failure to the callers.
std::unique_ptr<uint8_t[]> ReadData(void* file, uint32_t size) {
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!data || !ReadBytes(file, data.get(), size)) return nullptr;
  return data;
}

}  // namespace

void Bitmap::clear() {
  delete[] pixels;
  pixels = nullptr;
  width = height = bpp = 0;
}

int Bitmap::realloc(uint32_t w, uint32_t h, uint32_t bytesPerPixel) {
  const uint64_t bytes = uint64_t{w} * h * bytesPerPixel;
  // With an unchanged shape the block is kept and zeroed, so the pixel pointer stays the same. Any
  // other shape frees it.
  if (pixels && w == width && h == height && bytesPerPixel == bpp) {
    std::memset(pixels, 0, static_cast<size_t>(bytes));
    return 1;
  }
  clear();
  // A zero area records its size, leaves pixels null and still counts as success.
  if (bytes) {
    pixels = new (std::nothrow) uint8_t[bytes]();
    if (!pixels) return 0;
  }
  width = w;
  height = h;
  bpp = bytesPerPixel;
  return 1;
}

int Bitmap::load(void* file) {
  uint32_t w, h, b;
  if (!ReadU32(file, w) || !ReadU32(file, h) || !ReadU32(file, b) || !GoodHead(w, h, b) || !realloc(w, h, b) ||
      !ReadBytes(file, pixels, uint64_t{w} * h * b)) {
    clear();
    return 0;
  }
  return 1;
}

int Bitmap::load_wavelet(void* file, CWavelet* wavelet) {
  clear();
  uint32_t w, h, b;
  if (!ReadU32(file, w) || !ReadU32(file, h) || !ReadU32(file, b) || !GoodHead(w, h, b) || !realloc(w, h, b))
    return 0;
  const uint64_t count = uint64_t{w} * h;
  bool ok = false;
  // An empty picture ends after its header: no quantities or data are read for it.
  if (!count) {
    ok = true;
  } else if (b == 1 || b == 3) {
    // A 1-byte picture stores one float and a 3-byte picture three; those not stored go to the
    // decompressor as 0.
    float q[3] = {};
    uint32_t size = 0;
    bool read = ReadF32(file, q[0]);
    if (b == 3) read = read && ReadF32(file, q[1]) && ReadF32(file, q[2]);
    read = read && ReadU32(file, size) && GoodDataSize(size, count * b);
    std::unique_ptr<uint8_t[]> data = read ? ReadData(file, size) : nullptr;
    ok = data && wavelet &&
         wavelet->Decompress(static_cast<int32_t>(w), static_cast<int32_t>(h), b == 3, data.get(), size, pixels, q[0],
                             q[1], q[2]);
  } else {
    float q[4];
    // A 4-byte picture holds two streams, colour then alpha. Both sizes come before both data
    // blocks, so the reads must keep this order.
    uint32_t colourSize = 0, alphaSize = 0;
    const bool read = ReadF32(file, q[0]) && ReadF32(file, q[1]) && ReadF32(file, q[2]) && ReadF32(file, q[3]) &&
                      ReadU32(file, colourSize) && ReadU32(file, alphaSize) &&
                      GoodDataSize(colourSize, count * 3) && GoodDataSize(alphaSize, count);
    std::unique_ptr<uint8_t[]> colourData = read ? ReadData(file, colourSize) : nullptr;
    std::unique_ptr<uint8_t[]> alphaData = colourData ? ReadData(file, alphaSize) : nullptr;
    // Each allocation depends on the one before, so a non-null alpha proves that both data blocks
    // and both work buffers exist.
    std::unique_ptr<uint8_t[]> colour(alphaData ? new (std::nothrow) uint8_t[count * 3]() : nullptr);
    std::unique_ptr<uint8_t[]> alpha(colour ? new (std::nothrow) uint8_t[count]() : nullptr);
    ok = alpha && wavelet &&
         wavelet->Decompress(static_cast<int32_t>(w), static_cast<int32_t>(h), true, colourData.get(), colourSize,
                             colour.get(), q[0], q[1], q[2]) &&
         wavelet->Decompress(static_cast<int32_t>(w), static_cast<int32_t>(h), false, alphaData.get(), alphaSize,
                             alpha.get(), q[3], 0, 0);
    // Weaves the two planes together, alpha in byte 0 and the three colour bytes after it.
    if (ok)
      for (uint64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        p[0] = alpha[i];
        std::memcpy(p + 1, &colour[i * 3], 3);
      }
  }
  if (!ok) {
    clear();
    return 0;
  }
  return 1;
}

// The last argument is the alpha: it goes first in a 4-byte pixel and is the sole value used for a
// 1-byte one. Bitmaps of 3 bytes a pixel are left as they are.
void Bitmap::colour_fill(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint64_t count = uint64_t{width} * height;
  if (!pixels) return;
  if (bpp == 4) {
    const uint8_t pixel[4] = {d, a, b, c};
    for (uint64_t i = 0; i < count; ++i) std::memcpy(pixels + i * 4, pixel, 4);
  } else if (bpp == 1) {
    std::memset(pixels, d, static_cast<size_t>(count));
  }
}

// The length comes from this bitmap alone, so the destination must hold at least as many bytes.
void Bitmap::copy_to(Bitmap* destination) const {
  if (!pixels || !destination || !destination->pixels) return;
  std::memcpy(destination->pixels, pixels, static_cast<size_t>(uint64_t{width} * height * bpp));
}

// Reverses the bytes in groups of four, turning alpha, red, green, blue into blue, green, red,
// alpha. A second call restores them.
void Bitmap::swizzle_for_vorlex() {
  if (!pixels) return;
  const uint64_t count = uint64_t{width} * height * bpp / 4;
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + i * 4;
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

void Bitmap::alphablt(Bitmap* destination, uint32_t x, uint32_t y) const {
  // A 3-byte source read as 4-byte pixels would run past its end.
  if (!pixels || bpp == 3 || bpp > 4 || !destination || !destination->pixels) return;
  // Bytes from the end of a copied row to the start of the next: 8 pixels drawn into a 32-pixel
  // row of 4-byte pixels skip 96.
  const size_t skip = static_cast<size_t>(destination->width - width) * destination->bpp;
  uint8_t* d = destination->pixels + (static_cast<size_t>(y) * destination->width + x) * 4;
  const uint8_t* s = pixels;
  for (uint32_t row = 0; row < height; ++row, d += skip)
    for (uint32_t column = 0; column < width; ++column, d += 4) {
      if (bpp == 1) {
        // The byte serves as both target and weight: 128 over 0 gives 128 * 128 / 256 = 64, in all
        // four channels.
        const uint8_t a = *s++;
        for (int i = 0; i < 4; ++i) d[i] = Toward(d[i], a, a);
      } else if (bpp == 2) {
        // Two bytes carry no alpha: the pixel is opaque, its bytes give red and green.
        d[0] = 255;
        d[1] = s[0];
        d[2] = s[1];
        s += 2;
      } else {
        const uint8_t a = s[0];
        // Alpha keeps the larger value, while colour moves toward the source: 200 over 100 with
        // alpha 128 gives 150.
        if (a > d[0]) d[0] = a;
        for (int i = 1; i < 4; ++i) d[i] = Toward(d[i], s[i], a);
        s += 4;
      }
    }
}

// Keeps the larger of the two bytes, so overlapping shadows do not add up. Both bitmaps are walked
// one byte a pixel.
void Bitmap::shadowblend(Bitmap* destination) const {
  if (!pixels || !destination || !destination->pixels) return;
  const size_t skip = static_cast<size_t>(destination->width - width) * destination->bpp;
  uint8_t* d = destination->pixels;
  const uint8_t* s = pixels;
  for (uint32_t row = 0; row < height; ++row, d += skip)
    for (uint32_t column = 0; column < width; ++column, ++d, ++s)
      if (*s > *d) *d = *s;
}

void Bitmap::colourblt(Bitmap* destination, uint8_t intensity, uint8_t red, uint8_t green, uint8_t blue) const {
  if (!pixels || !destination || !destination->pixels) return;
  // Intensity acts twice, on the colour here and on the coverage below. Red 200 at intensity 128
  // becomes 100; a mask byte of 255 becomes a weight of 127, and red over 0 ends at 49.
  const int32_t c[3] = {red * intensity / 256, green * intensity / 256, blue * intensity / 256};
  const size_t skip = static_cast<size_t>(destination->width - width) * destination->bpp;
  uint8_t* d = destination->pixels;
  const uint8_t* s = pixels;
  for (uint32_t row = 0; row < height; ++row, d += skip)
    for (uint32_t column = 0; column < width; ++column, d += 4, ++s) {
      const int32_t k = *s * intensity / 256;
      if (k > d[0]) d[0] = static_cast<uint8_t>(k);
      for (int i = 0; i < 3; ++i) d[i + 1] = Toward(d[i + 1], c[i], k);
    }
}

int Bitmap::descimate(Bitmap* destination) const {
  if (!pixels || bpp != 4 || !destination || !destination->pixels || destination->bpp != 4) return 0;
  const uint32_t dw = destination->width, dh = destination->height;
  // Source pixels per destination pixel in 16.16 fixed point. The added half keeps the
  // rounded-down steps from falling short of the full side: 10 pixels into 4 give 2.625, with box
  // edges at 0, 2, 5, 7 and 10. The divisions rely on non-null destination pixels meaning that
  // neither side is zero, as realloc ensures.
  const uint64_t sx = (uint64_t{width} * 65536 + 32768) / dw, sy = (uint64_t{height} * 65536 + 32768) / dh;
  std::unique_ptr<uint8_t[]> widths(new (std::nothrow) uint8_t[dw]);
  std::unique_ptr<uint8_t[]> heights(new (std::nothrow) uint8_t[dh]);
  // A box is as tall as the whole part of the step or one row more, so this many rows are enough.
  const uint64_t bufferRows = (sy >> 16) + 1;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[uint64_t{dw} * bufferRows * 4]);
  if (!widths || !heights || !buffer) return 0;
  for (uint32_t i = 0; i < dw; ++i) widths[i] = static_cast<uint8_t>(((i + 1) * sx >> 16) - (i * sx >> 16));
  for (uint32_t j = 0; j < dh; ++j) heights[j] = static_cast<uint8_t>(((j + 1) * sy >> 16) - (j * sy >> 16));
  // The source is read straight through without row offsets, which works because the box widths
  // add up to exactly one source row.
  const uint8_t* s = pixels;
  uint8_t* d = destination->pixels;
  for (uint32_t j = 0; j < dh; ++j) {
    const uint32_t rows = heights[j];
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* b = buffer.get() + uint64_t{r} * dw * 4;
      for (uint32_t i = 0; i < dw; ++i, b += 4) {
        const uint32_t n = widths[i];
        uint32_t sum[4] = {};
        for (uint32_t k = 0; k < n; ++k, s += 4)
          for (int c = 0; c < 4; ++c) sum[c] += s[c];
        for (int c = 0; c < 4; ++c) b[c] = n ? static_cast<uint8_t>(sum[c] / n) : 0;
      }
    }
    for (uint32_t i = 0; i < dw; ++i, d += 4)
      for (int c = 0; c < 4; ++c) {
        // Sixteen bits are enough: 255 rows of 255 add up to 65025.
        uint16_t sum = 0;
        for (uint32_t r = 0; r < rows; ++r) sum = static_cast<uint16_t>(sum + buffer[(uint64_t{r} * dw + i) * 4 + c]);
        d[c] = rows ? static_cast<uint8_t>(sum / rows) : 0;
      }
  }
  return 1;
}
