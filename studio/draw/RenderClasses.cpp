// The object front's render classes. Every operation is one template over the bytes per pixel and
// runs through a solid or a blending writer bound to the area's format.
#include <emmintrin.h>

#include <cstring>

#include "studio/draw/Draw.h"
#include "studio/draw/RenderContext.h"
#include "studio/draw/RenderShared.h"

namespace {

using namespace kvl::draw::detail;
using wml::draw::CColour;

// Overwrites pixels with a value already packed for the area. It offers the same Put and Span as
// Blend, so one piece of shape code compiles against either writer.
template <int B>
struct Solid {
  uint32_t value;
  void Put(uint8_t* p) const { Store<B>(p, value); }
  void Span(uint8_t* p, int64_t n) const { FillSolid<B>(p, n, value); }
};

// One colour channel moved down to bit 0, for the wide blends.
struct Channel {
  // For a mask of 0x07E0 the shift is 5 and the mask 0x3F.
  uint32_t shift;
  uint32_t mask;  // after the shift
};

// Moves each colour channel amount/256 of the way toward the value, in place, rounding toward minus
// infinity; the destination's alpha bits stay and bits outside every mask are cleared.
template <int B>
struct Blend {
  uint32_t value;
  // From 0 to 255 as WithPainter supplies it, and divided by 256. Even 255 stops short of the
  // value: a channel going from 0 to 255 reaches 255 * 255 >> 8 = 254.
  uint32_t amount;
  uint32_t masks[3];
  uint32_t alphaMask;
  // Set when every colour mask is one run of at most 8 bits: spans then blend 128 bits a step.
  bool wide = false;
  Channel channels[3]{};

  Blend(uint32_t v, uint32_t a, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
      : value(v), amount(a), masks{red, green, blue}, alphaMask(alpha) {
    // Only one- and two-byte pixels fit the 16-bit lanes of MixWide; wider pixels are mixed one at
    // a time.
    if constexpr (B <= 2) {
      wide = true;
      for (int i = 0; i < 3; ++i) {
        const uint32_t m = masks[i];
        // Counting the trailing zeros of 0 is undefined, hence the test. An empty mask gives 0,
        // passes the check below and is skipped in MixWide.
        const uint32_t shift = m ? static_cast<uint32_t>(__builtin_ctz(m)) : 0;
        const uint32_t down = m >> shift;
        channels[i] = {shift, down};
        // A single run of ones plus one shares no bit with itself, as 0x1F and 0x20; a broken run
        // such as 0x2D does share bits with 0x2E. The limit of 0xFF keeps a difference of up to
        // 255, shifted left by 7 in MixWide, at 32640 and inside a signed 16-bit lane.
        if ((down & (down + 1)) != 0 || down > 0xFF) wide = false;
      }
    }
  }
  uint32_t Mix(uint32_t d) const {
    uint32_t out = d & alphaMask;
    for (uint32_t m : masks) {
      const int64_t dm = d & m, vm = value & m;
      // Works on the channel where it sits, in signed 64 bits because the difference can be
      // negative and a high mask times the amount exceeds 32 bits. With mask 0xF800, moving 0
      // toward 0xF800 by 128 gives 0x7C00.
      const int64_t moved = dm + ((vm - dm) * amount >> 8);
      // Masking drops fraction bits that fell below the channel: 0x7C00 becomes 0x7800, or 15 of
      // 31. Without it they would leak into the neighbouring channel.
      out |= m & static_cast<uint32_t>(moved);
    }
    return out;
  }
  void Put(uint8_t* p) const { Store<B>(p, Mix(Load<B>(p))); }

  // Eight pixels in 16-bit lanes. With the channel moved down to bit 0, floor(diff * a / 256) of
  // the channel equals the in-place rule once masked; mulhi of (diff << 7) and (a << 1) gives it
  // exactly for channels of up to 8 bits.
  __m128i MixWide(__m128i d) const {
    __m128i out = _mm_and_si128(d, _mm_set1_epi16(static_cast<int16_t>(alphaMask)));
    // At most 510, so the lane stays positive for the signed multiply.
    const __m128i a2 = _mm_set1_epi16(static_cast<int16_t>(amount << 1));
    for (const Channel& c : channels) {
      if (c.mask == 0) continue;
      // The shift is known only at run time, so it goes in a register for the shift instructions
      // that take a variable count.
      const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(c.shift));
      const __m128i m = _mm_set1_epi16(static_cast<int16_t>(c.mask));
      const __m128i dc = _mm_and_si128(_mm_srl_epi16(d, shift), m);
      const __m128i vc = _mm_set1_epi16(static_cast<int16_t>((value >> c.shift) & c.mask));
      const __m128i diff = _mm_sub_epi16(vc, dc);
      // The factors 128 and 2 together make 256, and keeping the high 16 bits divides by 65536,
      // leaving diff * amount / 256 rounded down. A diff of 31 with amount 128 gives 15, and -31
      // gives -16, the same as the shift in Mix.
      const __m128i moved = _mm_add_epi16(dc, _mm_mulhi_epi16(_mm_slli_epi16(diff, 7), a2));
      out = _mm_or_si128(out, _mm_sll_epi16(_mm_and_si128(moved, m), shift));
    }
    return out;
  }

  void Span(uint8_t* p, int64_t n) const {
    if constexpr (B == 1) {
      if (wide) {
        const __m128i zero = _mm_setzero_si128();
        // Here n counts pixels and p moves in bytes, which are equal at one byte per pixel. Loads
        // and stores are unaligned because a span may start at any address.
        for (; n >= 16; n -= 16, p += 16) {
          const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          // Bytes are widened with zeros into two sets of eight lanes, since MixWide needs room
          // above each channel.
          const __m128i lo = MixWide(_mm_unpacklo_epi8(d, zero));
          const __m128i hi = MixWide(_mm_unpackhi_epi8(d, zero));
          // The pack saturates, so it returns the mixed pixels unchanged only as long as the masks
          // lie within the low eight bits.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lo, hi));
        }
      }
    } else if constexpr (B == 2) {
      if (wide) {
        // Eight two-byte pixels fill one register, so the count drops by 8 while the pointer moves
        // 16 bytes.
        for (; n >= 8; n -= 8, p += 16) {
          const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), MixWide(d));
        }
      }
    }
    // Finishes the pixels left over from the wide loops, or the whole span when no wide path
    // applies. A count of zero or less draws nothing.
    for (; n > 0; --n, p += B) Put(p);
  }
};

// Runs `draw` with a painter for the area: solid, or blending when the flags ask for it.
template <int B, class Draw>
void WithPainter(XnRenderArea* area, const XnRect& clip, uint32_t flags, const CColour& colour, Draw&& draw) {
  const XnPixFormat& f = area->m_format;
  const uint32_t value = colour.GetFormattedValue(f);
  if (flags & 0x18) {
    const uint32_t alpha = colour.GetValue() >> 24;
    // Flag 0x10 reads the top byte as transparency and wins if 0x08 is set too. A top byte of 64
    // gives an amount of 64 under 0x08 and 191 under 0x10.
    const uint32_t amount = (flags & 0x10) ? 255 - alpha : alpha;
    draw(Painter<B, Blend<B>>{area->m_memory, area->m_pitch, clip,
                              Blend<B>(value, amount, f.redMask, f.greenMask, f.blueMask, f.alphaMask)},
         true);
  } else {
    draw(Painter<B, Solid<B>>{area->m_memory, area->m_pitch, clip, Solid<B>{value}}, false);
  }
}

// Coordinates are 64-bit so that sums such as x plus a sprite's width cannot overflow when the
// 32-bit arguments are near their limits.
template <int B>
struct Ops {
  static void Pixel(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y, const CColour& c) {
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) { p.Pixel(x, y); });
  }
  static void HorizontalLine(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y, int64_t n,
                             const CColour& c) {
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) { p.HorizontalLine(x, y, n); });
  }
  static void VerticalLine(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y, int64_t n,
                           const CColour& c) {
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) { p.VerticalLine(x, y, n); });
  }
  static void DrawLine(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, const CColour& c) {
    // Calls the free Line. A member of that name would hide it, so this one is called DrawLine,
    // and the circle members end in Op for the same reason.
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) { Line(p, x1, y1, x2, y2); });
  }
  // Normalised; false when it lies wholly outside the clip (touching still counts).
  static bool Normal(const XnRect& clip, const XnRect& r, int64_t& l, int64_t& t, int64_t& rr, int64_t& b) {
    // The corners may come in any order, and sorting them lets the callers rely on left <= right
    // and top <= bottom. All four outputs are written even when the result is false.
    l = std::min(r.left, r.right);
    rr = std::max(r.left, r.right);
    t = std::min(r.top, r.bottom);
    b = std::max(r.top, r.bottom);
    return !(clip.right < l || rr < clip.left || clip.bottom < t || b < clip.top);
  }
  static void RectangleOutline(XnRenderArea* a, const XnRect& clip, uint32_t flags, const XnRect& r, const CColour& c) {
    int64_t l, t, rr, b;
    if (!Normal(clip, r, l, t, rr, b)) return;
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) {
      // Right and bottom are exclusive. Each side stops one pixel short of the next one's start,
      // so in a box at least two pixels wide and high no corner is painted twice, which matters
      // when blending. From (0,0) to (4,3) the top covers x 0 to 2, the right y 0 to 1, the bottom
      // x 1 to 3 and the left y 1 to 2: 10 pixels in all.
      p.HorizontalLine(l, t, rr - l - 1);
      p.VerticalLine(rr - 1, t, b - t - 1);
      p.HorizontalLine(l + 1, b - 1, rr - l - 1);
      p.VerticalLine(l, t + 1, b - t - 1);
    });
  }
  static void RectangleFilled(XnRenderArea* a, const XnRect& clip, uint32_t flags, const XnRect& r, const CColour& c) {
    int64_t l, t, rr, b;
    if (!Normal(clip, r, l, t, rr, b)) return;
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) { FilledBox(p, l, t, rr, b); });
  }
  static void Triangle(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x1, int64_t y1, int64_t x2,
                       int64_t y2, int64_t x3, int64_t y3, const CColour& c) {
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) {
      // Flag 0x04 chooses the outline; without it the triangle is filled.
      if (!(flags & 0x04)) {
        TriangleFilled(p, x1, y1, x2, y2, x3, y3);
        return;
      }
      // Each corner keeps the value of the first edge that reached it, so a blended outline mixes
      // its corners once.
      struct Saved {
        uint8_t* at = nullptr;
        // Room for the widest pixel; only the first B bytes are used.
        uint8_t bytes[4];
      } saved[3];
      auto save = [&](Saved& s, int64_t x, int64_t y) {
        // A corner outside the clip has no pixel to read, so its pointer stays null and the
        // restore loop passes over it.
        if (!p.Inside(x, y)) return;
        s.at = p.At(x, y);
        std::memcpy(s.bytes, s.at, B);
      };
      // The order matters: the first edge reaches corners 1 and 2, so both are saved before the
      // other edges mix them again, and corner 3 is saved after the second edge. The final loop
      // then puts back the once-mixed values. For a solid writer this changes nothing visible.
      Line(p, x1, y1, x2, y2);
      save(saved[0], x1, y1);
      save(saved[1], x2, y2);
      Line(p, x2, y2, x3, y3);
      save(saved[2], x3, y3);
      Line(p, x3, y3, x1, y1);
      for (const Saved& s : saved)
        if (s.at) std::memcpy(s.at, s.bytes, B);
    });
  }
  static void CircleOutlineOp(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y,
                              uint32_t radius, const CColour& c) {
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool blended) {
      // Mixing a pixel twice moves it further toward the colour, while storing a solid value again
      // is harmless, so only the blended outline needs the variant that paints once.
      if (blended)
        CircleOutlineOnce(p, x, y, radius);
      else
        CircleOutline(p, x, y, radius);
    });
  }
  static void CircleFilledOp(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y, uint32_t radius,
                             const CColour& c) {
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) { CircleFilled(p, x, y, radius); });
  }
  static void OneColourSprite(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y,
                              const XnSprite& s, const CColour& c) {
    // Unlike Normal, touching counts as outside here: a sprite at x 10 and 4 wide covers 10 to 13,
    // so a clip starting at 14 rejects it.
    if (clip.left >= x + s.width || x >= clip.right || clip.top >= y + s.height || y >= clip.bottom) return;
    // Sprites never blend.
    WithPainter<B>(a, clip, flags & ~0x18u, c, [&](const auto& p, bool) {
      // The index from the sprite data is ignored, and each opaque pixel gets the one colour. Put
      // makes no clip test of its own, so this relies on WalkSprite, which receives the clip, to
      // report only pixels inside it.
      WalkSprite(clip, flags, x, y, s, [&](int64_t px, int64_t py, uint8_t) { p.w.Put(p.At(px, py)); });
    });
  }
  static void Sprite(XnRenderArea* a, const XnRect& clip, uint32_t flags, const uint32_t* palette, int64_t x, int64_t y,
                     const XnSprite& s) {
    uint8_t* origin = a->m_memory;
    const intptr_t pitch = a->m_pitch;
    WalkSprite(clip, flags, x, y, s, [&](int64_t px, int64_t py, uint8_t index) {
      // Palette entries are stored as they are, so they must already be packed in the area's pixel
      // format, and the palette must cover each index used in the sprite data. No painter is
      // involved, and the offset is computed in pointer width so that large rows cannot overflow.
      Store<B>(origin + static_cast<intptr_t>(py) * pitch + static_cast<intptr_t>(px) * B, palette[index]);
    });
  }
  static void PropText(XnRenderArea* a, const XnRect& clip, uint32_t flags, int64_t x, int64_t y, const char* text,
                       const CColour& c) {
    // Checked before WithPainter, which reads the area's format at once.
    if (!a || !text) return;
    WithPainter<B>(a, clip, flags, c, [&](const auto& p, bool) {
      auto glyphOf = [](char ch) {
        // The cast to signed char gives the same result whether or not plain char is signed: a
        // byte such as 0xE9 becomes -23.
        const int32_t code = static_cast<signed char>(ch);
        const bool own = code >= kFontFirst && code <= 127;
        // Characters without a glyph of their own use the table's first entry, which also keeps
        // the index from going negative.
        const uint8_t* g = kKvlPropFont8[own ? code - kFontFirst : 0];
        // The seventh byte of the entry goes along in the Glyph, so each font entry has to be at
        // least seven bytes long.
        return Glyph{g, g[6]};
      };
      // The flags reach WithPainter unchanged, so text can blend, unlike sprites. As there,
      // clipping is left to the walker.
      WalkText(clip, x, y, text, glyphOf, [&](int64_t px, int64_t py) { p.w.Put(p.At(px, py)); });
    });
  }
};

}  // namespace

namespace wml::draw {

// Defines the methods of one render class as plain forwards to Ops<B>, widening the 32-bit
// coordinates on the way. A new operation needs a function in Ops and an entry here, whose
// signature has to match the class declaration.
#define KVL_RENDER_CLASS(Class, B)                                                                                     \
  void Class::Pixel(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, const CColour& c)       \
      const {                                                                                                          \
    Ops<B>::Pixel(a, clip, flags, x, y, c);                                                                            \
  }                                                                                                                    \
  void Class::HorizontalLine(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t n,     \
                             const CColour& c) const {                                                                 \
    Ops<B>::HorizontalLine(a, clip, flags, x, y, n, c);                                                                \
  }                                                                                                                    \
  void Class::VerticalLine(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, int32_t n,       \
                           const CColour& c) const {                                                                   \
    Ops<B>::VerticalLine(a, clip, flags, x, y, n, c);                                                                  \
  }                                                                                                                    \
  void Class::Line(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,            \
                   int32_t y2, const CColour& c) const {                                                               \
    Ops<B>::DrawLine(a, clip, flags, x1, y1, x2, y2, c);                                                               \
  }                                                                                                                    \
  void Class::RectangleOutline(XnRenderArea* a, const XnRect& clip, uint32_t flags, const XnRect& r, const CColour& c) \
      const {                                                                                                          \
    Ops<B>::RectangleOutline(a, clip, flags, r, c);                                                                    \
  }                                                                                                                    \
  void Class::RectangleFilled(XnRenderArea* a, const XnRect& clip, uint32_t flags, const XnRect& r, const CColour& c)  \
      const {                                                                                                          \
    Ops<B>::RectangleFilled(a, clip, flags, r, c);                                                                     \
  }                                                                                                                    \
  void Class::Triangle(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x1, int32_t y1, int32_t x2,        \
                       int32_t y2, int32_t x3, int32_t y3, const CColour& c) const {                                   \
    Ops<B>::Triangle(a, clip, flags, x1, y1, x2, y2, x3, y3, c);                                                       \
  }                                                                                                                    \
  void Class::CircleOutline(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,                 \
                            uint32_t radius, const CColour& c) const {                                                 \
    Ops<B>::CircleOutlineOp(a, clip, flags, x, y, radius, c);                                                          \
  }                                                                                                                    \
  void Class::CircleFilled(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, uint32_t radius, \
                           const CColour& c) const {                                                                   \
    Ops<B>::CircleFilledOp(a, clip, flags, x, y, radius, c);                                                           \
  }                                                                                                                    \
  void Class::OneColourSprite(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,               \
                              const XnSprite& s, const CColour& c) const {                                             \
    Ops<B>::OneColourSprite(a, clip, flags, x, y, s, c);                                                               \
  }                                                                                                                    \
  void Class::Sprite(XnRenderArea* a, const XnRect& clip, uint32_t flags, const uint32_t* palette, int32_t x,          \
                     int32_t y, const XnSprite& s) const {                                                             \
    Ops<B>::Sprite(a, clip, flags, palette, x, y, s);                                                                  \
  }                                                                                                                    \
  void Class::PropText(XnRenderArea* a, const XnRect& clip, uint32_t flags, int32_t x, int32_t y, const char* text,    \
                       const CColour& c) const {                                                                       \
    Ops<B>::PropText(a, clip, flags, x, y, text, c);                                                                   \
  }

// The number is the bytes per pixel, which fixes both the width of each store and the step between
// pixels. Nothing here compares it with the area, so the caller must pick the class that fits the
// area's depth.
KVL_RENDER_CLASS(CRenderClass8, 1)
KVL_RENDER_CLASS(CRenderClass16, 2)
KVL_RENDER_CLASS(CRenderClass24, 3)
KVL_RENDER_CLASS(CRenderClass32, 4)

#undef KVL_RENDER_CLASS

}  // namespace wml::draw
