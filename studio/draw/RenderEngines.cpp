// The function front's engines. Every operation is one template over the bytes per pixel; the
// 8-bit engine writes through Writer8 (plain, or one of the two ghost-table modes), the others
// store their packed plain value.
#include <bit>
#include <cstddef>
#include <cstring>

#include "studio/draw/QdDraw.h"
#include "studio/draw/RenderContext.h"
#include "studio/draw/RenderShared.h"

namespace {

using namespace kvl::draw::detail;

// Stores the depth's plain value.
template <int B>
struct Plain {
  uint32_t value;
  void Put(uint8_t* p) const { Store<B>(p, value); }
  void Span(uint8_t* p, int64_t n) const { FillSolid<B>(p, n, value); }
};

// The 8-bit writer: mode 0 stores the plain value, mode 1 ghost[index][old], mode 2 ghost[old][index].
struct Writer8 {
  uint8_t index;
  uint8_t plain;
  uint8_t mode;
  const uint8_t* ghost;
  void Put(uint8_t* p) const {
    if (mode == 1)
      *p = ghost[index * 256 + *p];
    else if (mode == 2)
      *p = ghost[*p * 256 + index];
    else
      *p = plain;
  }
  void Span(uint8_t* p, int64_t n) const {
    if (mode == 0) {
      FillSolid<1>(p, n, plain);
      return;
    }
    for (int64_t i = 0; i < n; ++i) Put(p + i);
  }
};

template <int B>
struct WriterOf {
  using type = Plain<B>;
};
template <>
struct WriterOf<1> {
  using type = Writer8;
};

template <int B>
using EnginePainter = Painter<B, typename WriterOf<B>::type>;

bool FadeMode() { return (_qdCurrentDrawFlags & 0x38) == 0x20 && _qdpCurrentFadeRow; }

// 1 for colour-first ghost writes, 2 for destination-first, 0 plain. Without a table the ghost
// modes fall back to plain writes rather than reading through a null table.
uint8_t GhostMode() {
  if (!_qdCurrentGhostTable) return 0;
  if (_qdCurrentDrawFlags & 0x08) return 1;
  if (_qdCurrentDrawFlags & 0x10) return 2;
  return 0;
}

// Every depth packs through the area's pixel caps: on plain areas of the engines' own formats
// (BGR888, RGBA8888) that gives the bytes blue, green, red and red, green, blue, alpha; on 32-bit
// surfaces, whose masks are byte-swapped at the emulation seam, it keeps red where the screen
// shows red.
template <int B>
uint32_t PlainValue(const XnColour& c) {
  return _qdCurrentPixelCaps.Pack(c.Value());
}

// The value of global palette entry `index` for a sprite pixel: opaque, the fourth byte unused.
template <int B>
uint32_t PaletteValue(uint8_t index) {
  const XnPalette& e = _qdGlobalPalette[index];
  return PlainValue<B>(XnColour{255, e.red, e.green, e.blue, index});
}

template <int B>
EnginePainter<B> MakePainter(XnColour c, bool fade, bool ghost) {
  EnginePainter<B> p{_qdCurrentOriginPtr, _qdpCurrentRA ? _qdpCurrentRA->m_pitch : 0, _qdCurrentClipRect, {}};
  fade = fade && FadeMode();
  if constexpr (B == 1) {
    const uint8_t plain = fade ? _qdpCurrentFadeRow[c.index] : c.index;
    p.w = Writer8{c.index, plain, ghost ? GhostMode() : uint8_t{0}, _qdCurrentGhostTable};
  } else {
    if (fade) {
      const uint8_t i = _qdpCurrentFadeRow[c.index];
      const XnPalette& e = _qdGlobalPalette[i];
      c = XnColour{255, e.red, e.green, e.blue, i};
    }
    p.w = Plain<B>{PlainValue<B>(c)};
  }
  return p;
}

// A shape's painter: fading and the 8-bit ghost modes as the draw flags say.
template <int B>
EnginePainter<B> Shape(XnColour c) {
  return MakePainter<B>(c, true, true);
}

bool Usable() { return _qdpCurrentRA && _qdCurrentOriginPtr; }

template <int B>
void RectangleOutline(const XnRect& r, XnColour c) {
  if (!Usable()) return;
  const auto p = Shape<B>(c);
  const int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  p.HorizontalLine(l, t, rr - 1 - l);
  p.VerticalLine(rr - 1, t, b - 1 - t);
  p.HorizontalLine(rr, b - 1, l + 1 - rr);
  p.VerticalLine(l, b, t + 1 - b);
}

template <int B>
void RectangleFilled(const XnRect& r, XnColour c) {
  if (!Usable()) return;
  FilledBox(Shape<B>(c), r.left, r.top, r.right, r.bottom);
}

template <int B>
void Triangle(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3, XnColour c) {
  if (!Usable()) return;
  const auto p = Shape<B>(c);
  if (_qdCurrentDrawFlags & 0x04) {
    Line(p, x1, y1, x2, y2);
    Line(p, x2, y2, x3, y3);
    Line(p, x3, y3, x1, y1);
  } else {
    TriangleFilled(p, x1, y1, x2, y2, x3, y3);
  }
}

template <int B>
void ClearClipWindow(XnColour c) {
  if (!Usable()) return;
  const auto p = MakePainter<B>(c, false, false);
  FilledBox(p, p.clip.left, p.clip.top, p.clip.right, p.clip.bottom);
}

Glyph FontGlyph(int32_t code) {
  if (code < kFontFirst || code > kFontLast) return Glyph{kKvlPropFont8[0], 4};
  const uint8_t* g = kKvlPropFont8[code - kFontFirst];
  return Glyph{g, g[6]};
}

template <int B, class Char>
void Text(int32_t x, int32_t y, const Char* text, XnColour c) {
  if (!Usable()) return;
  const auto p = MakePainter<B>(c, false, false);
  auto glyphOf = [](Char ch) {
    if constexpr (sizeof(Char) == 1) {
      const int32_t code = static_cast<signed char>(ch);
      return code <= 127 ? FontGlyph(code) : FontGlyph(0);
    } else {
      // Units past the table's last glyph draw nothing and advance like a space.
      return FontGlyph(static_cast<int32_t>(ch));
    }
  };
  WalkText(p.clip, x, y, text, glyphOf, [&](int64_t px, int64_t py) { p.w.Put(p.At(px, py)); });
}

template <int B>
void OneColourSprite(int32_t x, int32_t y, const XnSprite* sprite, XnColour c) {
  if (!Usable() || !sprite) return;
  const auto p = MakePainter<B>(c, false, true);
  WalkSprite(p.clip, _qdCurrentDrawFlags, x, y, *sprite,
             [&](int64_t px, int64_t py, uint8_t) { p.w.Put(p.At(px, py)); });
}

// Eight or four bytes in memory order, least significant first (the program runs on x86-64).
static_assert(std::endian::native == std::endian::little);
uint64_t LoadLittle64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void StoreLittle64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
void StoreLittle32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

template <int B>
void Sprite(int32_t x, int32_t y, const XnSprite* sprite) {
  if (!Usable() || !sprite) return;
  const auto p = MakePainter<B>(XnColour{}, false, true);
  if constexpr (B == 1) {
    if (p.w.mode != 0) {
      // The bytes are indices of the 8-bit area already, written in the flags' ghost mode.
      WalkSprite(p.clip, _qdCurrentDrawFlags, x, y, *sprite, [&](int64_t px, int64_t py, uint8_t index) {
        Writer8 w = p.w;
        w.index = w.plain = index;
        w.Put(p.At(px, py));
      });
      return;
    }
    // Plain writes: each visible stretch of a run is its bytes as they are.
    WalkSpriteRuns(p.clip, _qdCurrentDrawFlags, x, y, *sprite,
                   [&](int64_t column, int64_t row, const uint8_t* indices, int64_t count, bool mirrored) {
                     uint8_t* out = p.At(column, row);
                     if (!mirrored) {
                       std::memcpy(out, indices, static_cast<size_t>(count));
                       return;
                     }
                     for (int64_t i = 0; i < count; ++i) out[-i] = indices[i];
                   });
  } else {
    // The stored bytes of every palette entry, packed once a call rather than once a pixel, and read
    // back as a number in memory order so that neighbouring pixels are written several at a time.
    uint8_t stored[256][B];
    uint64_t bytes[256];
    for (int i = 0; i < 256; ++i) {
      Store<B>(stored[i], PaletteValue<B>(static_cast<uint8_t>(i)));
      uint8_t wide[8] = {};
      std::memcpy(wide, stored[i], B);
      bytes[i] = LoadLittle64(wide);
    }
    WalkSpriteRuns(p.clip, _qdCurrentDrawFlags, x, y, *sprite,
                   [&](int64_t column, int64_t row, const uint8_t* indices, int64_t count, bool mirrored) {
                     uint8_t* out = p.At(column, row);
                     int64_t i = 0;
                     if (!mirrored) {
                       // Eight bytes at a time: four 16-bit, two 32-bit or (with four more) four 24-bit pixels.
                       constexpr int64_t kGroup = B == 2 ? 4 : B == 4 ? 2 : 4;
                       for (; i + kGroup <= count; i += kGroup, out += kGroup * B) {
                         const uint8_t* k = indices + i;
                         uint64_t v;
                         if constexpr (B == 2) {
                           v = bytes[k[0]] | bytes[k[1]] << 16 | bytes[k[2]] << 32 | bytes[k[3]] << 48;
                         } else if constexpr (B == 4) {
                           v = bytes[k[0]] | bytes[k[1]] << 32;
                         } else {
                           v = bytes[k[0]] | bytes[k[1]] << 24 | bytes[k[2]] << 48;
                           const uint32_t rest = static_cast<uint32_t>(bytes[k[2]] >> 16 | bytes[k[3]] << 8);
                           StoreLittle32(out + 8, rest);
                         }
                         StoreLittle64(out, v);
                       }
                     }
                     const std::ptrdiff_t step = mirrored ? -B : B;
                     for (; i < count; ++i, out += step) std::memcpy(out, stored[indices[i]], B);
                   });
  }
}

}  // namespace

#define KVL_RENDER_CONTEXT(Class, B)                                                                                \
  void Class::QdDraw_Pixel(int32_t x, int32_t y, XnColour c) {                                                      \
    if (Usable()) Shape<B>(c).Pixel(x, y);                                                                          \
  }                                                                                                                 \
  void Class::QdDraw_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, XnColour c) {                             \
    if (Usable()) Line(Shape<B>(c), x1, y1, x2, y2);                                                                \
  }                                                                                                                 \
  void Class::QdDraw_HorizontalLine(int32_t x, int32_t y, int32_t length, XnColour c) {                             \
    if (Usable()) Shape<B>(c).HorizontalLine(x, y, length);                                                         \
  }                                                                                                                 \
  void Class::QdDraw_VerticalLine(int32_t x, int32_t y, int32_t length, XnColour c) {                               \
    if (Usable()) Shape<B>(c).VerticalLine(x, y, length);                                                           \
  }                                                                                                                 \
  void Class::QdDraw_Rectangle(const XnRect& rect, XnColour c) {                                                    \
    if (_qdCurrentDrawFlags & 0x04)                                                                                 \
      RectangleOutline<B>(rect, c);                                                                                 \
    else                                                                                                            \
      RectangleFilled<B>(rect, c);                                                                                  \
  }                                                                                                                 \
  void Class::QdDraw_RectangleOutline(const XnRect& rect, XnColour c) { RectangleOutline<B>(rect, c); }             \
  void Class::QdDraw_RectangleFilled(const XnRect& rect, XnColour c) { RectangleFilled<B>(rect, c); }               \
  void Class::QdDraw_Circle(int32_t x, int32_t y, uint32_t radius, XnColour c) {                                    \
    if (_qdCurrentDrawFlags & 0x04)                                                                                 \
      QdDraw_CircleOutline(x, y, radius, c);                                                                        \
    else                                                                                                            \
      QdDraw_CircleFilled(x, y, radius, c);                                                                         \
  }                                                                                                                 \
  void Class::QdDraw_CircleOutline(int32_t x, int32_t y, uint32_t radius, XnColour c) {                             \
    if (Usable()) CircleOutline(Shape<B>(c), x, y, radius);                                                         \
  }                                                                                                                 \
  void Class::QdDraw_CircleFilled(int32_t x, int32_t y, uint32_t radius, XnColour c) {                              \
    if (Usable()) CircleFilled(Shape<B>(c), x, y, radius);                                                          \
  }                                                                                                                 \
  void Class::QdDraw_Triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, XnColour c) { \
    Triangle<B>(x1, y1, x2, y2, x3, y3, c);                                                                         \
  }                                                                                                                 \
  void Class::QdDraw_ClearClipWindow(XnColour c) { ClearClipWindow<B>(c); }                                         \
  void Class::QdDraw_PropText(int32_t x, int32_t y, const char* text, XnColour c) { Text<B>(x, y, text, c); }       \
  void Class::QdDraw_UnicodePropText(int32_t x, int32_t y, const char16_t* text, XnColour c) {                      \
    Text<B>(x, y, text, c);                                                                                         \
  }                                                                                                                 \
  void Class::QdDraw_OneColourSprite(int32_t x, int32_t y, const XnSprite* sprite, XnColour c) {                    \
    OneColourSprite<B>(x, y, sprite, c);                                                                            \
  }                                                                                                                 \
  void Class::QdDraw_Sprite(int32_t x, int32_t y, const XnSprite* sprite) { Sprite<B>(x, y, sprite); }

KVL_RENDER_CONTEXT(RenderContext8, 1)
KVL_RENDER_CONTEXT(RenderContext16, 2)
KVL_RENDER_CONTEXT(RenderContext24, 3)
KVL_RENDER_CONTEXT(RenderContext32, 4)

#undef KVL_RENDER_CONTEXT
