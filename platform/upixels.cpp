/*
 * Converts pictures between pixel formats by passing each pixel through one common 32-bit value. A
 * subclass per format reads and writes single pixels, while the base class walks the rows and
 * gathers alpha and colour statistics. UPixels owns one such object, chosen by format code; it is
 * null for a default-constructed picture or an unknown code, and the methods test for that. Flip,
 * alpha and transparency settings live in that object, so they must be set after SetData, which
 * replaces it.
 */
#include "platform/upixels.h"

#include <cstdlib>
#include <cstring>

namespace KellsUtilities {

// The pixel value between formats: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
class UPixelsImplementation {
 public:
  // Memory handed in is borrowed and must outlive this object. With null memory a zeroed buffer is
  // allocated and owned; if that fails mMemory stays null, and Convert refuses to run.
  UPixelsImplementation(uint32_t bytesPerPixel, void* memory, uint32_t width, uint32_t height, int32_t pitch,
                        const UPixel* palette)
      : mWidth(width), mHeight(height), mBytesPerPixel(bytesPerPixel), mPalette(palette) {
    // A pitch of -1 means rows without padding: 10 pixels of 3 bytes give 30.
    mPitch = pitch == -1 ? width * bytesPerPixel : static_cast<uint32_t>(pitch);
    if (memory) {
      mMemory = static_cast<uint8_t*>(memory);
    } else {
      const size_t bytes = static_cast<size_t>(mPitch) * height;
      // At least one byte is asked for, since calloc may answer null for zero bytes, which would
      // look like a failed allocation.
      mMemory = static_cast<uint8_t*>(calloc(bytes ? bytes : 1, 1));
      mOwnsMemory = mMemory != nullptr;
    }
  }
  virtual ~UPixelsImplementation() {
    if (mOwnsMemory) free(mMemory);
  }
  virtual uint32_t GetPixel(const uint8_t* pixel) const = 0;
  virtual void SetPixel(uint8_t* pixel, uint32_t value) = 0;

  // Called on the target. A larger target is filled from its top left corner and the rest is left
  // as it was; a smaller one is refused before anything is written.
  bool Convert(UPixelsImplementation& from, int32_t& alphaCount, uint8_t* averages) {
    if (!mMemory || !from.mMemory || mHeight < from.mHeight || mWidth < from.mWidth) return false;
    alphaCount = 0;
    uint64_t sums[4] = {};
    for (uint32_t i = 0; i < from.mHeight; ++i) {
      // The source's flip setting alone counts: with 4 rows, target row 0 is read from source row
      // 3.
      const uint32_t row = from.mFlipped ? from.mHeight - 1 - i : i;
      const uint8_t* source = from.mMemory + static_cast<size_t>(row) * from.mPitch;
      uint8_t* target = mMemory + static_cast<size_t>(i) * mPitch;
      for (uint32_t j = 0; j < from.mWidth; ++j) {
        const uint32_t v = from.GetPixel(source + static_cast<size_t>(j) * from.mBytesPerPixel);
        // The threshold is the target's, and the comparison is strict: at the default 0, any pixel
        // that is not fully clear counts.
        if ((v >> 24) > mAlphaThreshold) ++alphaCount;
        SetPixel(target + static_cast<size_t>(j) * mBytesPerPixel, v);
        // Sums run alpha, red, green, blue as k goes from 0 to 3, with shifts 24, 16, 8 and 0.
        // GetAverages relies on this order.
        for (int k = 0; k < 4; ++k) sums[k] += (v >> (24 - 8 * k)) & 0xFF;
      }
    }
    const uint64_t count = static_cast<uint64_t>(from.mWidth) * from.mHeight;
    // Averages are cut, not rounded: 255 and 0 give 127. An empty source gives zeros instead of a
    // division by zero.
    for (int k = 0; k < 4; ++k) averages[k] = count ? static_cast<uint8_t>(sums[k] / count) : 0;
    return true;
  }

  uint8_t* mMemory = nullptr;
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mPitch = 0;
  uint32_t mBytesPerPixel;
  bool mOwnsMemory = false;
  bool mFlipped = false;
  // Readers compare this differently: Indexed8 against the whole palette entry with its alpha
  // byte, Colour24 against a value whose top byte is 0, and UPixelsReadRGBA against the low 24
  // bits.
  uint32_t mTransparent = 0;
  bool mTransparentInUse = false;
  uint8_t mAlphaDefault = 255;
  uint8_t mAlphaThreshold = 0;
  // Borrowed, so it must outlive this object; Indexed8 is the class that reads it.
  const UPixel* mPalette;
};

namespace {

// Each argument must fit in 8 bits, or it would spill into the channel above.
uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
uint8_t A(uint32_t v) { return static_cast<uint8_t>(v >> 24); }
uint8_t R(uint32_t v) { return static_cast<uint8_t>(v >> 16); }
uint8_t G(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t B(uint32_t v) { return static_cast<uint8_t>(v); }
// memcpy allows any address, as a row may start at an odd one. The word is in the machine's byte
// order.
uint16_t Load16(const uint8_t* p) {
  uint16_t w;
  memcpy(&w, p, 2);
  return w;
}
void Store16(uint8_t* p, uint16_t w) { memcpy(p, &w, 2); }

class Indexed8 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* pixel) const override {
    // Without a palette each index reads as black with the default alpha.
    if (!mPalette) return Pack(mAlphaDefault, 0, 0, 0);
    // Palette entries are taken as bytes in the order alpha, red, green, blue, whatever the
    // machine's byte order.
    const uint8_t* e = reinterpret_cast<const uint8_t*>(mPalette + *pixel);
    const uint32_t entry = Pack(e[0], e[1], e[2], e[3]);
    // A transparent entry keeps its own alpha byte; others get the default alpha in its place.
    if (mTransparentInUse && entry == mTransparent) return entry;
    return Pack(mAlphaDefault, e[1], e[2], e[3]);
  }
  // An indexed picture serves as a source: as a target its memory stays unchanged.
  void SetPixel(uint8_t*, uint32_t) override {}
};

// A 16-bit word of 4-bit fields from the top: first, second, third channel, then alpha.
uint32_t From16(uint16_t w, bool bgr) {
  // Each 4-bit field moves to the top of its byte, so 0xF becomes 0xF0, not 0xFF. The word 0x1234
  // gives 0x40102030, or 0x40302010 with bgr set.
  const uint32_t c1 = (w >> 12 & 0xF) << 4, c2 = (w >> 8 & 0xF) << 4, c3 = (w >> 4 & 0xF) << 4, a = (w & 0xF) << 4;
  return bgr ? Pack(a, c3, c2, c1) : Pack(a, c1, c2, c3);
}
// The reverse of From16; the low four bits of each channel are dropped, so 0x40102030 gives 0x1234
// again but 0xFF comes back as 0xF0.
uint16_t To16(uint32_t v, bool bgr) {
  const uint32_t c1 = (bgr ? B(v) : R(v)) >> 4, c3 = (bgr ? R(v) : B(v)) >> 4;
  return static_cast<uint16_t>(c1 << 12 | (G(v) >> 4) << 8 | c3 << 4 | A(v) >> 4);
}

class RGBA16 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* pixel) const override { return From16(Load16(pixel), false); }
  void SetPixel(uint8_t* pixel, uint32_t v) override { Store16(pixel, To16(v, false)); }
};

// The word is stored high byte first on any machine, whereas RGBA16 uses the machine's own order.
class BGRA16 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* pixel) const override {
    return From16(static_cast<uint16_t>(pixel[0] << 8 | pixel[1]), true);
  }
  void SetPixel(uint8_t* pixel, uint32_t v) override {
    const uint16_t w = To16(v, true);
    pixel[0] = static_cast<uint8_t>(w >> 8);
    pixel[1] = static_cast<uint8_t>(w);
  }
};

template <bool kBgr>
class Colour24 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* pixel) const override {
    const uint32_t rgb = kBgr ? Pack(0, pixel[2], pixel[1], pixel[0]) : Pack(0, pixel[0], pixel[1], pixel[2]);
    // The pixel is compared while its top byte is 0, so the colour set must have a zero top byte
    // to match. A match is returned with alpha 0.
    if (mTransparentInUse && mTransparent == rgb) return rgb;
    return rgb | static_cast<uint32_t>(mAlphaDefault) << 24;
  }
  void SetPixel(uint8_t* pixel, uint32_t v) override {
    pixel[0] = kBgr ? B(v) : R(v);
    pixel[1] = G(v);
    pixel[2] = kBgr ? R(v) : B(v);
  }
};

class ARGB32 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* p) const override { return Pack(p[0], p[1], p[2], p[3]); }
  void SetPixel(uint8_t* p, uint32_t v) override {
    p[0] = A(v);
    p[1] = R(v);
    p[2] = G(v);
    p[3] = B(v);
  }
};

class RGBA32 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* p) const override { return Pack(p[3], p[0], p[1], p[2]); }
  void SetPixel(uint8_t* p, uint32_t v) override {
    p[0] = R(v);
    p[1] = G(v);
    p[2] = B(v);
    p[3] = A(v);
  }
};

// Copies the common value as it stands. On a little-endian machine its bytes lie as blue, green,
// red, alpha, which is the format's order.
class BGRA32 : public UPixelsImplementation {
 public:
  using UPixelsImplementation::UPixelsImplementation;
  uint32_t GetPixel(const uint8_t* p) const override {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
  }
  void SetPixel(uint8_t* p, uint32_t v) override { memcpy(p, &v, 4); }
};

// The first constructor argument is the bytes per pixel and must agree with what that class reads
// and writes, since rows are stepped by it. The caller owns the result.
UPixelsImplementation* Make(int32_t code, void* memory, uint32_t width, uint32_t height, int32_t pitch,
                            const UPixel* palette) {
  switch (code) {
    case UPixels::k8Indexed:
      return new Indexed8(1, memory, width, height, pitch, palette);
    case UPixels::k16RGBA:
      return new RGBA16(2, memory, width, height, pitch, palette);
    case UPixels::k16BGRA:
      return new BGRA16(2, memory, width, height, pitch, palette);
    case UPixels::k24RGB:
      return new Colour24<false>(3, memory, width, height, pitch, palette);
    case UPixels::k24BGR:
      return new Colour24<true>(3, memory, width, height, pitch, palette);
    case UPixels::k32ARGB:
      return new ARGB32(4, memory, width, height, pitch, palette);
    case UPixels::k32RGBA:
      return new RGBA32(4, memory, width, height, pitch, palette);
    case UPixels::k32BGRA:
      return new BGRA32(4, memory, width, height, pitch, palette);
    default:
      return nullptr;
  }
}

}  // namespace

UPixels::UPixels() : mImplementation(nullptr), mAlphaCount(0), mAverages{} {}

UPixels::UPixels(int32_t code, void* memory, uint32_t width, uint32_t height, int32_t pitch, const UPixel* palette)
    : mImplementation(Make(code, memory, width, height, pitch, palette)), mAlphaCount(0), mAverages{} {}

UPixels::UPixels(int32_t code, uint32_t width, uint32_t height, const UPixel* palette)
    : UPixels(code, nullptr, width, height, -1, palette) {}

UPixels::~UPixels() { delete mImplementation; }

// Pointers from GetData into an owned buffer become invalid here. The kept statistics are not
// reset.
void UPixels::SetData(int32_t code, void* memory, uint32_t width, uint32_t height, int32_t pitch,
                      const UPixel* palette) {
  delete mImplementation;
  mImplementation = Make(code, memory, width, height, pitch, palette);
}

void* UPixels::GetData() { return mImplementation ? mImplementation->mMemory : nullptr; }

void UPixels::SetAlphaDefault(uint8_t alpha) {
  if (mImplementation) mImplementation->mAlphaDefault = alpha;
}

void UPixels::SetAlphaThreshold(uint8_t threshold) {
  if (mImplementation) mImplementation->mAlphaThreshold = threshold;
}

void UPixels::SetFlipped(bool flipped) {
  if (mImplementation) mImplementation->mFlipped = flipped;
}

void UPixels::SetTransparentColour(uint32_t colour) {
  if (!mImplementation) return;
  mImplementation->mTransparent = colour;
  mImplementation->mTransparentInUse = true;
}

// Statistics are stored in the target, and only after a successful conversion, so a refused one
// leaves the earlier figures in place.
bool UPixels::Convert(UPixels& from, bool keepStatistics) {
  if (!mImplementation || !from.mImplementation) return false;
  int32_t count = 0;
  uint8_t averages[4] = {};
  if (!mImplementation->Convert(*from.mImplementation, count, averages)) return false;
  if (keepStatistics) {
    mAlphaCount = count;
    memcpy(mAverages, averages, sizeof mAverages);
  }
  return true;
}

// Null outputs are skipped. The figures are zero until a conversion has kept its statistics.
void UPixels::GetAverages(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
  if (alpha) *alpha = mAverages[0];
  if (red) *red = mAverages[1];
  if (green) *green = mAverages[2];
  if (blue) *blue = mAverages[3];
}

int32_t UPixels::GetAlphaCount() { return mAlphaCount; }

// out must hold width * height * 4 bytes, in rows without padding. Positions beyond the picture,
// or a picture without memory, give four zero bytes; the flip setting is not applied.
void UPixelsReadRGBA(UPixels& pixels, uint8_t* out, int32_t width, int32_t height) {
  if (!out || width < 1 || height < 1) return;
  const UPixelsImplementation* impl = pixels.mImplementation;
  for (int32_t i = 0; i < height; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      uint8_t* o = out + (static_cast<size_t>(i) * width + j) * 4;
      if (!impl || !impl->mMemory || static_cast<uint32_t>(i) >= impl->mHeight ||
          static_cast<uint32_t>(j) >= impl->mWidth) {
        memset(o, 0, 4);
        continue;
      }
      const uint32_t v =
          impl->GetPixel(impl->mMemory + static_cast<size_t>(i) * impl->mPitch + static_cast<size_t>(j) * impl->mBytesPerPixel);
      // Alpha is left out of the comparison, so a pixel of the transparent colour comes out with
      // alpha 0 whatever its format stored.
      const bool clear = impl->mTransparentInUse && (v & 0xFFFFFF) == (impl->mTransparent & 0xFFFFFF);
      o[0] = R(v);
      o[1] = G(v);
      o[2] = B(v);
      o[3] = clear ? 0 : A(v);
    }
  }
}

}  // namespace KellsUtilities
