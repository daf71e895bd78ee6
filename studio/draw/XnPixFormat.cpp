/*
 * Defines the named pixel formats and turns 0xAARRGGBB colours into pixel values. Both packing
 * schemes line up the top bit of a channel with the top bit of its mask: XnMaskInfo does it by
 * shifts, XnMaskRotates and PackByRule by right rotations, where one count from 0 to 31 covers
 * both directions. CColour tries fixed expressions for common formats first and falls back on
 * PackByRule, which also records its rotations for reuse.
 */
#include "studio/draw/XnPixFormat.h"

#include <bit>

//                                                    red          green        blue         alpha        bits pal
const XnPixFormat gColourFormatARGB8888Default = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 32, 0};
const XnPixFormat gColourFormatARGB8888 = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 32, 0};
const XnPixFormat gColourFormatXRGB8888 = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, 32, 0};
const XnPixFormat gColourFormatABGR8888 = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, 32, 0};
const XnPixFormat gColourFormatXBGR8888 = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0, 32, 0};
const XnPixFormat gColourFormatRGBA8888 = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 32, 0};
const XnPixFormat gColourFormatRGB888 = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, 24, 0};
const XnPixFormat gColourFormatBGR888 = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0, 24, 0};
const XnPixFormat gColourFormatRGB565 = {0xF800, 0x07E0, 0x001F, 0, 16, 0};
const XnPixFormat gColourFormatARGB1555 = {0x7C00, 0x03E0, 0x001F, 0x8000, 16, 0};
const XnPixFormat gColourFormatXRGB1555 = {0x7C00, 0x03E0, 0x001F, 0, 16, 0};
const XnPixFormat gColourFormatARGB4444 = {0x0F00, 0x00F0, 0x000F, 0xF000, 16, 0};
const XnPixFormat gColourFormatRGBA4444 = {0xF000, 0x0F00, 0x00F0, 0x000F, 16, 0};

const XnPixFormat XnPixFormat8 = {0, 0, 0, 0, 8, 1};
const XnPixFormat XnPixFormat16 = {0x7C00, 0x03E0, 0x001F, 0, 16, 0};
const XnPixFormat XnPixFormat24 = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, 24, 0};
const XnPixFormat XnPixFormat32 = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 32, 0};

// Several entries are equal under SameAs, for example ARGB8888Default, ARGB8888 and XnPixFormat32,
// so a search by value can match more than one name.
const XnNamedPixFormat gNamedPixFormats[17] = {
    {"ARGB8888Default", &gColourFormatARGB8888Default},
    {"ARGB8888", &gColourFormatARGB8888},
    {"XRGB8888", &gColourFormatXRGB8888},
    {"ABGR8888", &gColourFormatABGR8888},
    {"XBGR8888", &gColourFormatXBGR8888},
    {"RGBA8888", &gColourFormatRGBA8888},
    {"RGB888", &gColourFormatRGB888},
    {"BGR888", &gColourFormatBGR888},
    {"RGB565", &gColourFormatRGB565},
    {"ARGB1555", &gColourFormatARGB1555},
    {"XRGB1555", &gColourFormatXRGB1555},
    {"ARGB4444", &gColourFormatARGB4444},
    {"RGBA4444", &gColourFormatRGBA4444},
    {"XnPixFormat8", &XnPixFormat8},
    {"XnPixFormat16", &XnPixFormat16},
    {"XnPixFormat24", &XnPixFormat24},
    {"XnPixFormat32", &XnPixFormat32},
};

namespace {

// Where each channel's top bit lies in a 0xAARRGGBB value: red, green, blue, alpha.
constexpr uint32_t kSourceTop[4] = {23, 15, 7, 31};

uint32_t RotateRight(uint32_t value, int32_t count) { return std::rotr(value, count & 31); }
uint32_t RotateLeft(uint32_t value, int32_t count) { return std::rotl(value, count & 31); }

}  // namespace

int32_t XnHighestBit(uint32_t mask) { return mask ? 31 - std::countl_zero(mask) : -1; }

// At most one of the two shifts is nonzero. Green of RGB565 has its top bit at 10 and comes from
// bit 15, so right is 5; blue of RGBA8888 has its top bit at 15 and comes from bit 7, so left is
// 8. An empty mask still gets a shift, but Pack then yields 0 through the mask.
void XnMaskInfo::Set(uint32_t channelMask, uint32_t sourceTop) {
  mask = channelMask;
  const int32_t top = channelMask ? XnHighestBit(channelMask) : 31;
  const int32_t source = static_cast<int32_t>(sourceTop);
  if (top >= source) {
    left = static_cast<uint16_t>(top - source);
    right = 0;
  } else {
    left = 0;
    right = static_cast<uint16_t>(source - top);
  }
}

void XnPixelCaps::Set(const XnPixFormat& format) {
  red.Set(format.redMask, 23);
  green.Set(format.greenMask, 15);
  blue.Set(format.blueMask, 7);
  alpha.Set(format.alphaMask, 31);
}

namespace wml::draw {

// A channel that must move left comes out as a large right rotation: top 7 with mask 0xF800 gives
// (7 - 15) & 31 = 24, the same as 8 to the left.
uint32_t XnMaskRotates::GetRightRotate2(uint32_t top, uint32_t mask) {
  if (mask == 0) return 0;
  return (top - static_cast<uint32_t>(XnHighestBit(mask))) & 31;
}

void XnMaskRotates::Init(const XnPixFormat& source, const XnPixFormat& destination) {
  const uint32_t from[4] = {source.redMask, source.greenMask, source.blueMask, source.alphaMask};
  const uint32_t to[4] = {destination.redMask, destination.greenMask, destination.blueMask, destination.alphaMask};
  for (int c = 0; c < 4; ++c) {
    // A channel missing on either side ends with mask 0 and so contributes nothing to the pixel.
    rotate[c] = (from[c] == 0 || to[c] == 0) ? 0 : (XnHighestBit(from[c]) - XnHighestBit(to[c])) & 31;
    if (from[c] == 0) {
      mask[c] = 0;
      continue;
    }
    // The destination field carried back to the source's position. From red 0x00FF0000 to 0xF800
    // the rotation is 8 and moved is 0x00F80000, which misses the lowest source bit, so just those
    // five bits are taken.
    const uint32_t moved = RotateLeft(to[c], rotate[c]);
    const uint32_t lowest = from[c] & (~from[c] + 1);
    // A destination field at least as wide keeps the whole source channel; a narrower one only
    // its top bits.
    mask[c] = (moved & lowest) ? from[c] : moved;
  }
}

// Looks at the masks alone, so a palettised format with zero masks packs to 0. For red 0x33 into
// 0xF800 the rotation is 23 - 15 = 8 and the source mask 0x00F80000; 0x00330000 keeps 0x00300000
// and lands as 0x3000.
uint32_t PackByRule(uint32_t value, const XnPixFormat& format, XnMaskRotates* cache) {
  const uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
  uint32_t result = 0;
  for (int c = 0; c < 4; ++c) {
    int32_t r = 0;
    uint32_t s = 0;
    if (masks[c] != 0) {
      r = static_cast<int32_t>((kSourceTop[c] - static_cast<uint32_t>(XnHighestBit(masks[c]))) & 31);
      s = RotateLeft(masks[c], r);
      result |= RotateRight(value & s, r);
    }
    if (cache) {
      cache->rotate[c] = r;
      cache->mask[c] = s;
    }
  }
  return result;
}

uint32_t CColour::GetFormattedValue(const XnPixFormat& format) const {
  const uint32_t v = m_value;
  // The fixed expressions leave m_cache alone, so it describes the last format that reached
  // PackByRule. Example: 0xFF336699 packs to 0x3000 | 0x0320 | 0x0013 = 0x3333.
  if (format.SameAs(gColourFormatRGB565)) return (v >> 8 & 0xF800) | (v >> 5 & 0x07E0) | (v >> 3 & 0x001F);
  if (format.SameAs(gColourFormatARGB8888)) return v;
  if (format.SameAs(gColourFormatXRGB8888)) return v & 0x00FFFFFF;
  if (format.SameAs(gColourFormatRGBA8888)) return v << 8 | v >> 24;
  if (format.SameAs(gColourFormatARGB4444))
    return (v >> 16 & 0xF000) | (v >> 12 & 0x0F00) | (v >> 8 & 0x00F0) | (v >> 4 & 0x000F);
  return PackByRule(v, format, &m_cache);
}

// The rotations must have been built for a 0xAARRGGBB source, as those in m_cache are.
uint32_t CColour::GetFormattedValue(const XnMaskRotates& rotates) const {
  uint32_t result = 0;
  for (int c = 0; c < 4; ++c) result |= RotateRight(m_value & rotates.mask[c], rotates.rotate[c]);
  return result;
}

}  // namespace wml::draw
