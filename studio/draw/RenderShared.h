// What both drawing fronts share below the pixel: a painter bound to the target's memory and clip,
// written once over a pixel writer, and the shape walks that run through it. Private to the
// drawing library.
//
// Every coordinate is widened to 64 bits before it is moved, subtracted or multiplied, so shapes far
// outside the clip (or huge radii) cannot overflow, and every pixel and span is clipped before it
// reaches memory.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "studio/QdRect.h"
#include "studio/draw/QdPalette.h"

namespace kvl::draw::detail {

// Radii from here on draw nothing: the walks would run for minutes and twice the radius leaves
// 32 bits.
inline constexpr uint64_t kHugeRadius = 1ull << 30;

// The built-in font: glyphs for codes 32 to 135, rows 0 to 5, the advance, then 0.
inline constexpr int kFontFirst = 32;
inline constexpr int kFontLast = 135;

// Stores a pixel value of B bytes: 16 bits least significant byte first, 24 and 32 bits most
// significant byte first.
template <int B>
inline void Store(uint8_t* p, uint32_t v) {
  if constexpr (B == 1) {
    p[0] = static_cast<uint8_t>(v);
  } else if constexpr (B == 2) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  } else if constexpr (B == 3) {
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
  } else {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  }
}

template <int B>
inline uint32_t Load(const uint8_t* p) {
  if constexpr (B == 1) {
    return p[0];
  } else if constexpr (B == 2) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8;
  } else if constexpr (B == 3) {
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  } else {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
  }
}

// A solid span of n pixels of B bytes, with 128-bit stores and a scalar tail.
template <int B>
inline void FillSolid(uint8_t* p, int64_t n, uint32_t v) {
  if (n <= 0) return;
  if constexpr (B == 1) {
    std::memset(p, static_cast<uint8_t>(v), static_cast<size_t>(n));
  } else if constexpr (B == 2) {
    const __m128i wide = _mm_set1_epi16(static_cast<int16_t>(v));
    for (; n >= 8; n -= 8, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), wide);
    for (; n > 0; --n, p += 2) Store<2>(p, v);
  } else if constexpr (B == 3) {
    if (n >= 16) {
      // Sixteen pixels are exactly three 16-byte stores of one pattern.
      alignas(16) uint8_t pattern[48];
      for (int i = 0; i < 16; ++i) Store<3>(pattern + 3 * i, v);
      const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
      const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
      const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
      for (; n >= 16; n -= 16, p += 48) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), c);
      }
    }
    for (; n > 0; --n, p += 3) Store<3>(p, v);
  } else {
    uint8_t bytes[4];
    Store<4>(bytes, v);
    uint32_t inMemory;
    std::memcpy(&inMemory, bytes, 4);
    const __m128i wide = _mm_set1_epi32(static_cast<int32_t>(inMemory));
    for (; n >= 4; n -= 4, p += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p), wide);
    for (; n > 0; --n, p += 4) std::memcpy(p, bytes, 4);
  }
}

// The target of a shape: where pixel (0, 0) lies, the row pitch and the clip. A writer W gives
// Put(p) for one pixel and Span(p, n) for n pixels in a row.
template <int B, class W>
struct Painter {
  uint8_t* origin;
  intptr_t pitch;
  XnRect clip;
  W w;

  bool Inside(int64_t x, int64_t y) const {
    return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
  }
  uint8_t* At(int64_t x, int64_t y) const {
    return origin + static_cast<intptr_t>(y) * pitch + static_cast<intptr_t>(x) * B;
  }
  void Pixel(int64_t x, int64_t y) const {
    if (Inside(x, y)) w.Put(At(x, y));
  }
  // Columns [x0, x1) of row y, cut to the clip.
  void Row(int64_t x0, int64_t x1, int64_t y) const {
    if (y < clip.top || y >= clip.bottom) return;
    x0 = std::max<int64_t>(x0, clip.left);
    x1 = std::min<int64_t>(x1, clip.right);
    if (x0 < x1) w.Span(At(x0, y), x1 - x0);
  }
  // Rows [y0, y1) of column x, cut to the clip.
  void Column(int64_t x, int64_t y0, int64_t y1) const {
    if (x < clip.left || x >= clip.right) return;
    y0 = std::max<int64_t>(y0, clip.top);
    y1 = std::min<int64_t>(y1, clip.bottom);
    for (int64_t y = y0; y < y1; ++y) w.Put(At(x, y));
  }
  // Signed lengths: a negative one covers the pixels before x, not x itself.
  void HorizontalLine(int64_t x, int64_t y, int64_t length) const {
    if (length < 0) {
      x += length;
      length = -length;
    }
    Row(x, x + length, y);
  }
  void VerticalLine(int64_t x, int64_t y, int64_t length) const {
    if (length < 0) {
      y += length;
      length = -length;
    }
    Column(x, y, y + length);
  }
};

// a * b / c truncated toward zero; the product may need more than 64 bits, the quotient never does.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

// Moves the end points of a sloped line onto the clip's last usable pixels; false when nothing of
// it is visible. The intercepts truncate toward zero and use the points as already moved.
inline bool ClipLine(const XnRect& clip, int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
  const int64_t l = clip.left, t = clip.top, r = clip.right - int64_t{1}, b = clip.bottom - int64_t{1};
  if (clip.left >= clip.right || clip.top >= clip.bottom) return false;
  if (x1 < l) {
    if (x2 < l) return false;
    y1 += MulDiv((l - x1), (y2 - y1), (x2 - x1));
    x1 = l;
    if (x2 > r) {
      y2 += MulDiv((x2 - r), (y2 - y1), (x1 - x2));
      x2 = r;
    }
  } else if (x1 > r) {
    if (x2 > r) return false;
    y1 += MulDiv((x1 - r), (y1 - y2), (x2 - x1));
    x1 = r;
    if (x2 < l) {
      y2 += MulDiv((x2 - l), (y2 - y1), (x1 - x2));
      x2 = l;
    }
  } else if (x2 < l) {
    y2 += MulDiv((x2 - l), (y2 - y1), (x1 - x2));
    x2 = l;
  } else if (x2 > r) {
    y2 += MulDiv((x2 - r), (y2 - y1), (x1 - x2));
    x2 = r;
  }
  if (y1 < t) {
    if (y2 < t) return false;
    x1 += MulDiv((y1 - t), (x1 - x2), (y2 - y1));
    y1 = t;
    if (y2 > b) {
      x2 += MulDiv((y2 - b), (x2 - x1), (y1 - y2));
      y2 = b;
    }
  } else if (y1 > b) {
    if (y2 > b) return false;
    x1 += MulDiv((y1 - b), (x1 - x2), (y2 - y1));
    y1 = b;
    if (y2 < t) {
      x2 += MulDiv((y2 - t), (x2 - x1), (y1 - y2));
      y2 = t;
    }
  } else if (y2 < t) {
    x2 += MulDiv((y2 - t), (x2 - x1), (y1 - y2));
    y2 = t;
  } else if (y2 > b) {
    x2 += MulDiv((y2 - b), (x2 - x1), (y1 - y2));
    y2 = b;
  }
  return true;
}

// A segment with both end points, except that axis-aligned ones leave out their larger end.
template <class P>
void Line(const P& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (x1 == x2) {
    p.VerticalLine(x1, y1, y2 - y1);
    return;
  }
  if (y1 == y2) {
    p.HorizontalLine(x1, y1, x2 - x1);
    return;
  }
  if (!ClipLine(p.clip, x1, y1, x2, y2)) return;
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  int64_t x = x1, y = y1;
  if (ay < ax) {
    int64_t e = -ax;
    p.Pixel(x, y);
    while (x != x2) {
      e += 2 * ay;
      if (e >= 0) {
        y += sy;
        e -= 2 * ax;
      }
      x += sx;
      p.Pixel(x, y);
    }
  } else {
    int64_t e = -ay;
    p.Pixel(x, y);
    while (y != y2) {
      e += 2 * ax;
      if (e >= 0) {
        x += sx;
        e -= 2 * ay;
      }
      y += sy;
      p.Pixel(x, y);
    }
  }
}

// Rows [t, b) and columns [l, r) as given, cut to the clip; reversed rectangles draw nothing.
template <class P>
void FilledBox(const P& p, int64_t l, int64_t t, int64_t r, int64_t b) {
  const int64_t top = std::max<int64_t>(t, p.clip.top), bottom = std::min<int64_t>(b, p.clip.bottom);
  for (int64_t y = top; y < bottom; ++y) p.Row(l, r, y);
}

// The eight points of the midpoint walk; coinciding ones are written again.
template <class P>
void EightPoints(const P& p, int64_t cx, int64_t cy, int64_t x, int64_t y) {
  p.Pixel(cx + x, cy + y);
  p.Pixel(cx - x, cy + y);
  p.Pixel(cx + x, cy - y);
  p.Pixel(cx - x, cy - y);
  p.Pixel(cx + y, cy + x);
  p.Pixel(cx - y, cy + x);
  p.Pixel(cx + y, cy - x);
  p.Pixel(cx - y, cy - x);
}

template <class P>
bool SmallCircle(const P& p, int64_t cx, int64_t cy, uint64_t radius) {
  if (radius == 0) {
    p.Pixel(cx, cy);
    return true;
  }
  if (radius == 1) {
    p.Pixel(cx - 1, cy);
    p.Pixel(cx, cy - 1);
    p.Pixel(cx + 1, cy);
    p.Pixel(cx, cy + 1);
    p.Pixel(cx, cy);
    return true;
  }
  return false;
}

// The outline by the midpoint walk: the axis points, and the diagonal ones when the walk ends on
// them, are written twice.
template <class P>
void CircleOutline(const P& p, int64_t cx, int64_t cy, uint64_t radius) {
  if (radius >= kHugeRadius || SmallCircle(p, cx, cy, radius)) return;
  int64_t x = 0, y = static_cast<int64_t>(radius), d = 3 - 2 * y;
  while (x <= y) {
    EightPoints(p, cx, cy, x, y);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
}

// The same pixels as the outline, each written once.
template <class P>
void CircleOutlineOnce(const P& p, int64_t cx, int64_t cy, uint64_t radius) {
  if (radius >= kHugeRadius || SmallCircle(p, cx, cy, radius)) return;
  const int64_t r = static_cast<int64_t>(radius);
  p.Pixel(cx, cy + r);
  p.Pixel(cx, cy - r);
  p.Pixel(cx + r, cy);
  p.Pixel(cx - r, cy);
  int64_t x = 1, y = r, d = 9 - 2 * r;
  while (x < y) {
    EightPoints(p, cx, cy, x, y);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  if (x == y) {
    p.Pixel(cx + x, cy + x);
    p.Pixel(cx - x, cy + x);
    p.Pixel(cx + x, cy - x);
    p.Pixel(cx - x, cy - x);
  }
}

// The disc row by row, every row once, spans including both ends.
template <class P>
void CircleFilled(const P& p, int64_t cx, int64_t cy, uint64_t radius) {
  if (radius >= kHugeRadius || SmallCircle(p, cx, cy, radius)) return;
  const int64_t r = static_cast<int64_t>(radius);
  auto span = [&](int64_t row, int64_t half) { p.Row(cx - half, cx + half + 1, row); };
  span(cy, r);
  int64_t x = 1, y = r, d = 9 - 2 * r;
  while (x < y) {
    span(cy - x, y);
    span(cy + x, y);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      span(cy - y, x);
      span(cy + y, x);
      d += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  if (x == y) {
    span(cy - x, x);
    span(cy + x, x);
  }
}

// The filled triangle by 16.16 edges held in 64 bits; the bottom row and each span's right end
// stay unwritten. Only rows inside the clip are visited.
template <class P>
void TriangleFilled(const P& p, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
  struct V {
    int64_t x, y;
  } v[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
  std::sort(v, v + 3, [](const V& a, const V& b) { return a.y < b.y; });
  const V a = v[0], b = v[1], c = v[2];
  if (a.y == c.y) return;
  auto slope = [](const V& s, const V& e) { return (e.x - s.x) * 65536 / (e.y - s.y); };
  auto floor16 = [](int64_t f) { return f >> 16; };  // arithmetic shift: floor
  // Rows [from, to) between two edges given by their position on row `from0` and their slope.
  auto part = [&](int64_t from0, int64_t to, int64_t e1, int64_t s1, int64_t e2, int64_t s2) {
    const int64_t from = std::max<int64_t>(from0, p.clip.top);
    const int64_t end = std::min<int64_t>(to, p.clip.bottom);
    if (from >= end) return;
    e1 += s1 * (from - from0);
    e2 += s2 * (from - from0);
    for (int64_t y = from; y < end; ++y, e1 += s1, e2 += s2) {
      const int64_t l = floor16(std::min(e1, e2)), r = floor16(std::max(e1, e2));
      p.Row(l, r, y);
    }
  };
  const int64_t h = slope(a, c);
  if (a.y == b.y) {
    part(a.y, c.y, a.x * 65536, h, b.x * 65536, slope(b, c));
    return;
  }
  part(a.y, b.y, a.x * 65536, h, a.x * 65536, slope(a, b));
  if (c.y > b.y) part(b.y, c.y, a.x * 65536 + h * (b.y - a.y), h, b.x * 65536, slope(b, c));
}

// Sprite placement a visible stretch at a time: run(column, row, indices, count, mirrored) for each
// part of an opaque run inside the clip, `column` the screen column of indices[0] and the following
// pixels to its right (to its left when mirrored); every row is decoded so the next one is found.
template <class Run>
void WalkSpriteRuns(const XnRect& clip, uint32_t flags, int64_t x, int64_t y, const XnSprite& sprite, Run&& run) {
  const int64_t width = sprite.width, height = sprite.height;
  if (width == 0 || height == 0) return;
  const bool mirror = flags & 0x01, flip = flags & 0x02;
  const uint8_t* s = sprite.data;
  for (int64_t i = 0; i < height; ++i) {
    const int64_t row = flip ? y + height - 1 - i : y + i;
    const bool rowInside = row >= clip.top && row < clip.bottom;
    int64_t offset = 0;
    for (;;) {
      const uint8_t length = *s++;
      if (length == 0) break;
      if (length >= 128) {
        offset += 256 - length;
        continue;
      }
      if (rowInside) {
        // Columns of the run's first and last pixel, in drawing order.
        const int64_t first = mirror ? x + width - 1 - offset : x + offset;
        int64_t skip = 0, count = length;
        if (!mirror) {
          if (first < clip.left) skip = clip.left - first;
          if (first + length > clip.right) count = clip.right - first;
        } else {
          if (first >= clip.right) skip = first - (clip.right - 1);
          if (first - length < clip.left - 1) count = first - clip.left + 1;
        }
        if (count > skip) run(mirror ? first - skip : first + skip, row, s + skip, count - skip, mirror);
      }
      s += length;
      offset += length;
    }
  }
}

// The same walk a pixel at a time: put(x, y, index byte) for every opaque pixel inside the clip, in
// the stretches' order.
template <class Put>
void WalkSprite(const XnRect& clip, uint32_t flags, int64_t x, int64_t y, const XnSprite& sprite, Put&& put) {
  WalkSpriteRuns(clip, flags, x, y, sprite,
                 [&](int64_t column, int64_t row, const uint8_t* indices, int64_t count, bool mirrored) {
                   for (int64_t k = 0; k < count; ++k) put(mirrored ? column - k : column + k, row, indices[k]);
                 });
}

// The built-in font's glyph for a character and its advance; null rows for characters without a
// glyph of their own (space is used).
struct Glyph {
  const uint8_t* rows;
  int advance;
};

// Text in the built-in font: calls pixel(x, y) for every lit glyph pixel. glyphOf(code unit) picks
// the glyph. Cells that do not fit the clip are left out but still advance.
template <class Char, class GlyphOf, class Put>
void WalkText(const XnRect& clip, int64_t x, int64_t y, const Char* text, GlyphOf&& glyphOf, Put&& pixel) {
  if (!text || y < clip.top || y + 6 > clip.bottom || x + 6 > clip.right) return;
  int64_t cx = x, cy = y;
  for (; *text; ++text) {
    const Char c = *text;
    if (c == 10) {
      if (cy + 14 > clip.bottom) return;
      cy += 8;
      cx = x;
      continue;
    }
    if (c == 9) {
      cx = (cx + 32) & ~int64_t{31};
      continue;
    }
    const Glyph g = glyphOf(c);
    if (cx >= clip.left && cx + 6 <= clip.right) {
      for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 5; ++k)
          if (g.rows[r] & (0x40 >> k)) pixel(cx + k, cy + r);
    }
    cx += g.advance;
  }
}

}  // namespace kvl::draw::detail
