// The pixel writers of the four 4-bit font render methods, one per destination layout. Pixels of the
// fixed layouts are read and written as one 16- or 32-bit value, least significant byte first; any
// other 32-bit layout of whole-byte channels follows the drawing library's storage rule. Blending
// moves each channel from the destination d toward the source s by k / 15 (q = (s - d) x k / 15,
// truncated toward zero) and keeps the destination's alpha bits.
#include "studio/draw/XnFontRender.h"

namespace {

// Two pixels share a byte, the low nibble first: pixel 4 is the low half of byte 2 and pixel 5 the
// high half.
uint8_t Nibble(const uint8_t* pixels, uint32_t n) { return (pixels[n >> 1] >> ((n & 1) ? 0 : 4)) & 15; }

// A k of 0 gives d and 15 gives exactly s, and anything between stays between the two. From 100
// toward 200 with k = 7 the step is 700 / 15 = 46, giving 146; from 200 toward 100 it is -46,
// giving 154.
int32_t Toward(int32_t s, int32_t d, int32_t k) { return d + (s - d) * k / 15; }

struct Rgb {
  uint8_t r, g, b;
};

// A texel's channels: red bits 16-23, green 8-15, blue 0-7.
Rgb Channels(uint32_t texel) {
  // The texel's top byte is dropped, so alpha in a texture has no effect on the text.
  return {static_cast<uint8_t>(texel >> 16), static_cast<uint8_t>(texel >> 8), static_cast<uint8_t>(texel)};
}

template <int Bytes>
uint32_t LoadLe(const uint8_t* p) {
  // Built byte by byte, so the result depends neither on the machine's byte order nor on the
  // alignment of p.
  uint32_t v = 0;
  for (int i = 0; i < Bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
  return v;
}

template <int Bytes>
void StoreLe(uint8_t* p, uint32_t v) {
  for (int i = 0; i < Bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 16-bit layouts' pixels.
struct Le16 {
  static constexpr int kBytes = 2;
  static uint32_t Load(const uint8_t* p) { return LoadLe<2>(p); }
  static void Store(uint8_t* p, uint32_t v) { StoreLe<2>(p, v); }
};

// Five bits per channel, with red on top and bit 15 as a one-bit alpha.
struct L555 : Le16 {
  // Keeps the top five bits of each channel and leaves bit 15 clear for the caller: 255, 128, 8
  // becomes 31, 16, 1, or 0x7E01.
  static uint32_t Pack(Rgb c) {
    return static_cast<uint32_t>(c.r >> 3) << 10 | static_cast<uint32_t>(c.g >> 3) << 5 | (c.b >> 3u);
  }
  static uint32_t Blend(uint32_t d, Rgb c, int32_t k, bool) {
    // The three channels are blended at different scales and so truncate differently: red as a
    // value times 8, green in place in bits 5 to 9, blue as a plain five-bit number. Going from 31
    // toward 0 with k = 7 gives 16 for red and green but 17 for blue.
    const int32_t red = Toward(c.r & 0xF8, ((d >> 10) & 31) << 3, k) >> 3;
    // The mask removes the fraction left below bit 5, which would otherwise run into blue.
    const int32_t green = Toward((c.g >> 3) << 5, d & 0x3E0, k) & 0x3E0;
    const int32_t blue = Toward(c.b >> 3, d & 31, k);
    return (d & 0x8000) | static_cast<uint32_t>(red) << 10 | static_cast<uint32_t>(green) | static_cast<uint32_t>(blue);
  }
  static bool Write(uint32_t& out, int32_t k, int32_t a, Rgb c) {
    // One alpha bit cannot hold partial coverage, so a pixel is either written whole or left
    // alone. The limit 2040 is 8 * 255: an opaque colour needs k of at least 8, and with alpha 136
    // only k = 15 still passes.
    if (k * a < 2040) return false;
    out = 0x8000 | Pack(c);
    return true;
  }
  static bool WriteTexel(uint32_t& out, int32_t k, Rgb c) {
    // The same limit as in Write for an alpha of 255, since a texture brings no alpha of its own.
    if (k < 8) return false;
    out = 0x8000 | Pack(c);
    return true;
  }
};

// Green has six bits, 5 to 10, and there is no alpha bit, so nothing of the destination is kept
// apart in Blend and nothing is added in the writers.
struct L565 : Le16 {
  static uint32_t Pack(Rgb c) {
    return static_cast<uint32_t>(c.r >> 3) << 11 | static_cast<uint32_t>(c.g >> 2) << 5 | (c.b >> 3u);
  }
  static uint32_t Blend(uint32_t d, Rgb c, int32_t k, bool) {
    const int32_t red = Toward(c.r & 0xF8, ((d >> 11) & 31) << 3, k) >> 3;
    const int32_t green = Toward((c.g >> 2) << 5, d & 0x7E0, k) & 0x7E0;
    const int32_t blue = Toward(c.b >> 3, d & 31, k);
    return static_cast<uint32_t>(red) << 11 | static_cast<uint32_t>(green) | static_cast<uint32_t>(blue);
  }
  static bool Write(uint32_t& out, int32_t k, int32_t a, Rgb c) {
    if (k * a < 2040) return false;
    out = Pack(c);
    return true;
  }
  static bool WriteTexel(uint32_t& out, int32_t k, Rgb c) {
    if (k < 8) return false;
    out = Pack(c);
    return true;
  }
};

// Four bits each, from red at the top down to alpha in the lowest nibble.
struct L4444 : Le16 {
  static uint32_t Pack(Rgb c) {
    return static_cast<uint32_t>(c.r >> 4) << 12 | static_cast<uint32_t>(c.g >> 4) << 8 |
           static_cast<uint32_t>(c.b >> 4) << 4;
  }
  // One colour blends on 8-bit values; textures blend each field in place.
  static uint32_t Blend(uint32_t d, Rgb c, int32_t k, bool textured) {
    // Starts from the destination's alpha nibble; the loop then adds red, green and blue at shifts
    // 12, 8 and 4.
    uint32_t out = d & 0xF;
    const uint8_t channel[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i) {
      const int shift = 12 - 4 * i;
      const int32_t field = static_cast<int32_t>(d >> shift) & 15;
      // The two ways can differ. For a channel of 47 over a field of 0 with k = 6, one colour
      // gives 47 * 6 / 15 = 18, which is field 1, while a texture first cuts 47 to field 2 and
      // ends at 0.
      if (textured)
        out |= static_cast<uint32_t>(Toward((channel[i] >> 4) << shift, field << shift, k)) & (15u << shift);
      else
        out |= static_cast<uint32_t>(Toward(channel[i], field << 4, k) >> 4) << shift;
    }
    return out;
  }
  // Coverage goes into the alpha nibble and the colour is stored unblended. With alpha 128, k = 15
  // stores 1920 / 255 = 7, while k = 1 falls below one step and leaves the pixel as it was.
  static bool Write(uint32_t& out, int32_t k, int32_t a, Rgb c) {
    if (a == 255) {
      if (k == 0) return false;
      out = Pack(c) | static_cast<uint32_t>(k);
      return true;
    }
    if (k * a < 255) return false;
    out = Pack(c) | static_cast<uint32_t>(k * a / 255);
    return true;
  }
  static bool WriteTexel(uint32_t& out, int32_t k, Rgb c) {
    if (k == 0) return false;
    out = Pack(c) | static_cast<uint32_t>(k);
    return true;
  }
};

// 32-bit layouts: the channels' bit positions and where the alpha byte lies; the fixed layouts are
// stored least significant byte first, the others by the drawing library's rule.
template <bool LibraryOrder>
struct L32 {
  static constexpr int kBytes = 4;
  // Shift counts, not masks: the bit at which each channel's byte begins.
  int R, G, B, A;
  static uint32_t Load(const uint8_t* p) { return LibraryOrder ? XnLoadPixel(p, 4) : LoadLe<4>(p); }
  static void Store(uint8_t* p, uint32_t v) {
    if (LibraryOrder)
      XnStorePixel(p, 4, v);
    else
      StoreLe<4>(p, v);
  }
  uint32_t Pack(Rgb c) const { return uint32_t{c.r} << R | uint32_t{c.g} << G | uint32_t{c.b} << B; }
  uint32_t Blend(uint32_t d, Rgb c, int32_t k, bool) const {
    // No masking is needed, because Toward stays between two values of 0 to 255 and so cannot
    // spill into the next byte.
    const uint32_t red = static_cast<uint32_t>(Toward(c.r, (d >> R) & 255, k));
    const uint32_t green = static_cast<uint32_t>(Toward(c.g, (d >> G) & 255, k));
    const uint32_t blue = static_cast<uint32_t>(Toward(c.b, (d >> B) & 255, k));
    return (d & (255u << A)) | red << R | green << G | blue << B;
  }
  bool Write(uint32_t& out, int32_t k, int32_t a, Rgb c) const {
    int32_t level = k;
    if (a != 255) {
      if (k * a < 255) return false;
      level = k * a / 255;
    }
    if (level == 0) return false;
    // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255, so full coverage gives an alpha of
    // exactly 255 and a level of 7 gives 119.
    out = static_cast<uint32_t>(level * 17) << A | Pack(c);
    return true;
  }
  bool WriteTexel(uint32_t& out, int32_t k, Rgb c) const {
    if (k == 0) return false;
    out = static_cast<uint32_t>(k * 17) << A | Pack(c);
    return true;
  }
};
// Alpha is the top byte here and the lowest in kLBGRA, so that one begins with alpha in memory,
// followed by red, green and blue.
constexpr L32<false> kL8888{16, 8, 0, 24};
constexpr L32<false> kLBGRA{8, 16, 24, 0};

// A 32-bit format whose red, green and blue (and alpha, when it has one) are each a whole byte of
// their own; without alpha the byte left over takes it.
bool ByteLayoutOf(const XnPixFormat& f, L32<true>& layout) {
  if (f.bitsPerPixel != 32 || f.palettised) return false;
  int at[4];
  const uint32_t masks[4] = {f.redMask, f.greenMask, f.blueMask, f.alphaMask};
  // Collects the bytes already taken, so that two channels with the same mask are refused.
  uint32_t used = 0;
  for (int i = 0; i < 4; ++i) {
    at[i] = -1;
    for (int shift = 0; shift < 32; shift += 8)
      if (masks[i] == 0xFFu << shift && !(used & masks[i])) at[i] = shift;
    // Only alpha may be missing, and only with a mask of zero. A mask that is not one whole byte,
    // such as a ten-bit one, ends the search.
    if (at[i] < 0 && !(i == 3 && masks[i] == 0)) return false;
    if (at[i] >= 0) used |= masks[i];
  }
  // Three bytes are taken by now, so exactly one is free: with red, green and blue in the low
  // three bytes, alpha goes to bit 24.
  if (at[3] < 0)
    for (int shift = 0; shift < 32; shift += 8)
      if (!(used & (0xFFu << shift))) at[3] = shift;
  layout = {at[0], at[1], at[2], at[3]};
  return true;
}


// Walks the source rectangle; pixel(k, x, y, value) gives true with a new value to store.
template <typename L, typename Pixel>
int32_t Walk(XnRenderArea& area, const C4BitFontRenderMethodParameters& p, Pixel pixel) {
  constexpr int Bytes = L::kBytes;
  const XnRect& s = *p.source;
  // The offset from glyph to area coordinates. With a source starting at column 3 and a
  // destination x of 10, dx is 7, so column 3 lands on 10. Nothing is clipped here: the rectangle
  // must already fit both the glyph and the area.
  const int32_t dx = p.destination->x - s.left, dy = p.destination->y - s.top;
  for (int32_t r = s.top; r < s.bottom; ++r) {
    uint8_t* row = area.m_memory + static_cast<intptr_t>(dy + r) * area.m_pitch;
    for (int32_t c = s.left; c < s.right; ++c) {
      // Glyph rows follow one another without padding, so with an odd width a row can begin in the
      // middle of a byte: at width 5, row 1 starts in the high half of byte 2.
      const int32_t k = Nibble(p.pixels, static_cast<uint32_t>(r) * p.width + static_cast<uint32_t>(c));
      uint8_t* at = row + static_cast<intptr_t>(dx + c) * Bytes;
      uint32_t value = L::Load(at);
      // When the callback returns false the destination is not written at all, which keeps
      // uncovered pixels untouched.
      if (pixel(k, dx + c, dy + r, value)) L::Store(at, value);
    }
  }
  return 0;
}

// The texture repeats from the parameters' origin.
struct Texture {
  const uint8_t* memory;
  uint32_t width, height;
  intptr_t pitch;
  uint32_t x0, y0;
  uint32_t At(int32_t x, int32_t y) const {
    // Unsigned arithmetic keeps the remainder within the texture even for points left of or above
    // the origin, where a signed one could be negative.
    const uint32_t tx = (static_cast<uint32_t>(x) - x0) % width, ty = (static_cast<uint32_t>(y) - y0) % height;
    return LoadLe<4>(memory + ty * pitch + tx * 4);
  }
};

bool TextureOf(const XnFontRenderParams& params, Texture& t) {
  const XnRenderArea& area = params.m_texture;
  // At takes four bytes per texel in a fixed order, so only XnPixFormat32 will do. An empty
  // texture is refused because its width or height would be a divisor of zero.
  if (!area.m_format.SameAs(XnPixFormat32) || !area.m_memory || area.Width() == 0 || area.Height() == 0) return false;
  t = {area.m_memory,
       area.Width(),
       area.Height(),
       area.m_pitch,
       static_cast<uint32_t>(params.m_textureOrigin.x),
       static_cast<uint32_t>(params.m_textureOrigin.y)};
  return true;
}

template <typename L>
int32_t OneColourBlended(const L& l, XnRenderArea& area, const C4BitFontRenderMethodParameters& p) {
  const XnColour& colour = p.parameters->m_colour;
  const int32_t a = colour.alpha;
  // A fully transparent colour is a success that draws nothing, not an error.
  if (a == 0) return 0;
  const Rgb c{colour.red, colour.green, colour.blue};
  return Walk<L>(area, p, [&](int32_t k, int32_t, int32_t, uint32_t& value) {
    // Folds the colour's alpha into the 0 to 15 coverage: with alpha 128, k = 15 becomes 7 and k =
    // 1 becomes 0, which is skipped.
    const int32_t weight = a == 255 ? k : k * a / 255;
    if (weight == 0) return false;
    value = l.Blend(value, c, weight, false);
    return true;
  });
}

template <typename L>
int32_t OneColourWritten(const L& l, XnRenderArea& area, const C4BitFontRenderMethodParameters& p) {
  const XnColour& colour = p.parameters->m_colour;
  const int32_t a = colour.alpha;
  if (a == 0) return 0;
  const Rgb c{colour.red, colour.green, colour.blue};
  // Coverage and alpha are passed on separately, because each layout has its own rule for when a
  // pixel counts and what alpha it stores.
  return Walk<L>(area, p, [&](int32_t k, int32_t, int32_t, uint32_t& value) { return l.Write(value, k, a, c); });
}

template <typename L>
int32_t TexturedBlended(const L& l, XnRenderArea& area, const C4BitFontRenderMethodParameters& p) {
  Texture t;
  // An unusable texture fails here, before any pixel has been changed.
  if (!TextureOf(*p.parameters, t)) return -1;
  return Walk<L>(area, p, [&](int32_t k, int32_t x, int32_t y, uint32_t& value) {
    if (k == 0) return false;
    // The weight is the coverage alone; the alpha of the parameters' colour plays no part in
    // textured text.
    value = l.Blend(value, Channels(t.At(x, y)), k, true);
    return true;
  });
}

template <typename L>
int32_t TexturedWritten(const L& l, XnRenderArea& area, const C4BitFontRenderMethodParameters& p) {
  Texture t;
  if (!TextureOf(*p.parameters, t)) return -1;
  return Walk<L>(area, p, [&](int32_t k, int32_t x, int32_t y, uint32_t& value) {
    // Testing k first avoids the texture lookup for uncovered pixels; the 16-bit layouts without a
    // full alpha field then apply their own higher limit.
    return k != 0 && l.WriteTexel(value, k, Channels(t.At(x, y)));
  });
}

}  // namespace

// Defines one member function, its name ending in Name, that hands the area and parameters to the
// template Body with the given layout.
#define KVL_4BIT_FONT_WRITER(Class, Name, Layout, Body)                                           \
  int32_t Class::DrawCharTo##Name(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) { \
    return Body(Layout, area, p);                                                                 \
  }
// Defines all six writers of one class. The first five assume the layout they are named for and do
// not look at the area's format; DrawCharToAny works the layout out from it and returns -1, with
// nothing drawn, when the channels are not whole bytes of a 32-bit pixel.
#define KVL_4BIT_FONT_METHOD(Class, Body)                                                      \
  KVL_4BIT_FONT_WRITER(Class, 555, L555{}, Body)                                               \
  KVL_4BIT_FONT_WRITER(Class, 565, L565{}, Body)                                               \
  KVL_4BIT_FONT_WRITER(Class, 4444, L4444{}, Body)                                             \
  KVL_4BIT_FONT_WRITER(Class, 8888, kL8888, Body)                                              \
  KVL_4BIT_FONT_WRITER(Class, BGRA, kLBGRA, Body)                                              \
  int32_t Class::DrawCharToAny(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) { \
    L32<true> layout{};                                                                        \
    return ByteLayoutOf(area.m_format, layout) ? Body(layout, area, p) : -1;                   \
  }

// The four classes differ only in the template named here, so a change to a template reaches all
// six layouts of its class at once.
KVL_4BIT_FONT_METHOD(XnOneColour4BitFontRenderMethod, OneColourBlended)
KVL_4BIT_FONT_METHOD(XnOneColourNoBlend4BitFontRenderMethod, OneColourWritten)
KVL_4BIT_FONT_METHOD(XnTextured4BitFontRenderMethod, TexturedBlended)
KVL_4BIT_FONT_METHOD(XnTexturedNoBlend4BitFontRenderMethod, TexturedWritten)
