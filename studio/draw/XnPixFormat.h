// Pixel formats, the two colour types of the drawing library and the rules that pack a colour into
// a pixel value. Pixel values live in memory as the Store/Load helpers below say.
#pragma once

#include <cstdint>

struct XnPixFormat {
  uint32_t redMask;
  uint32_t greenMask;
  uint32_t blueMask;
  uint32_t alphaMask;
  uint32_t bitsPerPixel;
  uint32_t palettised;  // non-zero: 8-bit palette indices, the masks mean nothing

  uint32_t BytesPerPixel() const { return (bitsPerPixel + 7) / 8; }
  bool SameAs(const XnPixFormat& other) const {
    return redMask == other.redMask && greenMask == other.greenMask && blueMask == other.blueMask &&
           alphaMask == other.alphaMask && bitsPerPixel == other.bitsPerPixel &&
           (palettised != 0) == (other.palettised != 0);
  }
};

// The object front's named formats.
extern const XnPixFormat gColourFormatARGB8888Default;
extern const XnPixFormat gColourFormatARGB8888;
extern const XnPixFormat gColourFormatXRGB8888;
extern const XnPixFormat gColourFormatABGR8888;
extern const XnPixFormat gColourFormatXBGR8888;
extern const XnPixFormat gColourFormatRGBA8888;
extern const XnPixFormat gColourFormatRGB888;
extern const XnPixFormat gColourFormatBGR888;
extern const XnPixFormat gColourFormatRGB565;
extern const XnPixFormat gColourFormatARGB1555;
extern const XnPixFormat gColourFormatXRGB1555;
extern const XnPixFormat gColourFormatARGB4444;
extern const XnPixFormat gColourFormatRGBA4444;

// The formats the picture loaders describe their pictures with.
extern const XnPixFormat XnPixFormat8;
extern const XnPixFormat XnPixFormat16;
extern const XnPixFormat XnPixFormat24;
extern const XnPixFormat XnPixFormat32;

// Every named format above with its name, for whoever needs to walk them.
struct XnNamedPixFormat {
  const char* name;
  const XnPixFormat* format;
};
extern const XnNamedPixFormat gNamedPixFormats[17];

// The function front's colour: five bytes. As one number it is 0xAARRGGBB; the palette index serves
// 8-bit targets only.
struct XnColour {
  uint8_t alpha = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t index = 0;

  uint32_t Value() const {
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
           blue;
  }
};
static_assert(sizeof(XnColour) == 5);

// 31 for a mask with bit 31 set; -1 for 0.
int32_t XnHighestBit(uint32_t mask);

// One channel of a 0xAARRGGBB value moved into a mask by shifting; bits pushed out are lost.
struct XnMaskInfo {
  uint32_t mask;
  uint16_t left;
  uint16_t right;

  void Set(uint32_t channelMask, uint32_t sourceTop);
  uint32_t Pack(uint32_t value) const {
    const uint32_t shifted = right >= 32 ? 0 : value >> right;
    return mask & (left >= 32 ? 0 : shifted << left);
  }
};

// Red, green, blue and alpha, in that order.
struct XnPixelCaps {
  XnMaskInfo red;
  XnMaskInfo green;
  XnMaskInfo blue;
  XnMaskInfo alpha;

  void Set(const XnPixFormat& format);
  uint32_t Pack(uint32_t value) const {
    return red.Pack(value) | green.Pack(value) | blue.Pack(value) | alpha.Pack(value);
  }
  uint32_t Pack(const XnColour& colour) const { return Pack(colour.Value()); }
};

// A pixel value stored at p: 16-bit least significant byte first, 24- and 32-bit most significant
// byte first (24-bit keeps the low three bytes).
inline void XnStorePixel(uint8_t* p, uint32_t bytesPerPixel, uint32_t value) {
  switch (bytesPerPixel) {
    case 1:
      p[0] = static_cast<uint8_t>(value);
      break;
    case 2:
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      break;
    case 3:
      p[0] = static_cast<uint8_t>(value >> 16);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value);
      break;
    default:
      p[0] = static_cast<uint8_t>(value >> 24);
      p[1] = static_cast<uint8_t>(value >> 16);
      p[2] = static_cast<uint8_t>(value >> 8);
      p[3] = static_cast<uint8_t>(value);
      break;
  }
}

inline uint32_t XnLoadPixel(const uint8_t* p, uint32_t bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1:
      return p[0];
    case 2:
      return p[0] | static_cast<uint32_t>(p[1]) << 8;
    case 3:
      return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    default:
      return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
             p[3];
  }
}

namespace wml::draw {

// Right rotations (red, green, blue, alpha) and the source masks they apply to.
struct XnMaskRotates {
  int32_t rotate[4];
  uint32_t mask[4];

  void Init(const XnPixFormat& source, const XnPixFormat& destination);
  static uint32_t GetRightRotate2(uint32_t top, uint32_t mask);
};

// The object front's colour, 0xAARRGGBB.
class CColour {
 public:
  CColour() = default;
  explicit CColour(uint32_t value) : m_value(value) {}
  CColour(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue)
      : m_value(static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                static_cast<uint32_t>(green) << 8 | blue) {}

  uint32_t GetValue() const { return m_value; }
  // Named formats are answered by fixed expressions; any other goes through the general rule,
  // which also refreshes the cache.
  uint32_t GetFormattedValue(const XnPixFormat& format) const;
  uint32_t GetFormattedValue(const XnMaskRotates& rotates) const;
  const XnMaskRotates& GetCache() const { return m_cache; }

  uint32_t m_value = 0;
  mutable XnMaskRotates m_cache{};
};

// The general packing rule on its own; fills the rotations and masks it used when given a record.
uint32_t PackByRule(uint32_t value, const XnPixFormat& format, XnMaskRotates* cache);

}  // namespace wml::draw
