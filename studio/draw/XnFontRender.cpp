/*
 * Turns one font glyph into 4-bit coverage pixels and passes them to the pixel writer that matches
 * the masks of the current render area. Initialise picks a method object from the table; DrawChar
 * then looks up the glyph, unpacks it, scales it, clips it and dispatches. Unpacking and scaling
 * use two global buffers that later glyphs overwrite, so a writer must be done with its pixels
 * before the next draw. The render area, its origin pointer and the clip rectangle come from the
 * drawing library's globals, and a draw without an area or origin gives -1.
 */
#include "studio/draw/XnFontRender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "studio/XnIRLE4bitFont.h"
#include "studio/draw/QdDraw.h"

// The methods have no data members, so one shared instance of each can serve any number of
// renderers.
XnOneColourNoBlend4BitFontRenderMethod gOneColourNoBlend4BitFontRenderMethod;
XnTexturedNoBlend4BitFontRenderMethod gTexturedNoBlend4BitFontRenderMethod;
XnOneColour4BitFontRenderMethod gOneColour4BitFontRenderMethod;
XnTextured4BitFontRenderMethod gTextured4BitFontRenderMethod;

// Rows by mode (alpha write, blended), five font types a row, three styles each.
// clang-format off
XnFontRenderMethod* const gFontRenderMethods[30] = {
    nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr,
    nullptr, &gOneColourNoBlend4BitFontRenderMethod, &gTexturedNoBlend4BitFontRenderMethod,
    nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr,
    nullptr, &gOneColour4BitFontRenderMethod, &gTextured4BitFontRenderMethod,
};
// clang-format on

std::vector<uint8_t> gScaledGlyph;
bool gWriteZero = false;

void SetWriteZero(bool writeZero) { gWriteZero = writeZero; }

namespace FourBit {

FontData& FontData::I() {
  static FontData data{2048, new uint8_t[2048]};
  return data;
}

// Allocates before freeing, so a failure keeps the old buffer and size. Old contents are not
// carried over, and growing invalidates pointers returned earlier.
uint8_t* FontData::Reserve(uint32_t bytes) {
  if (bytes > size) {
    uint8_t* grown = new (std::nothrow) uint8_t[bytes];
    if (!grown) return nullptr;
    delete[] buffer;
    buffer = grown;
    size = bytes;
  }
  return buffer;
}

}  // namespace FourBit

namespace {

constexpr uint16_t kLargestGlyphSide = 255;

// Pixels are packed without padding at row ends, so a row of an odd-width glyph can start in the
// middle of a byte. Pixel 5 is the low half of byte 2.
uint8_t Nibble(const uint8_t* pixels, uint32_t n) { return (pixels[n >> 1] >> ((n & 1) ? 0 : 4)) & 15; }

// Combines with OR, so the target must be zeroed first and each pixel written at most once.
void PutNibble(uint8_t* pixels, uint32_t n, uint8_t v) {
  pixels[n >> 1] |= static_cast<uint8_t>(v << ((n & 1) ? 0 : 4));
}

// The symbols of a run-length stream, high nibble first, ending at the data's end.
struct Symbols {
  const uint8_t* data;
  uint32_t count;  // nibbles available
  uint32_t at = 0;
  bool Next(uint8_t& v) {
    if (at >= count) return false;
    v = Nibble(data, at++);
    return true;
  }
};

// Unpacks into `out` (zeroed, `nibbles` long): stops at the stream's end mark, at the data's end
// and once the glyph is full.
void UnpackRunLength(const uint8_t* data, uint32_t dataBytes, uint8_t* out, uint32_t nibbles) {
  // The nibble count saturates, because doubling a size above UINT32_MAX / 2 would wrap to a small
  // number.
  Symbols in{data, dataBytes > UINT32_MAX / 2 ? UINT32_MAX : dataBytes * 2};
  uint32_t n = 0;
  uint8_t v = 0;
  while (n < nibbles && in.Next(v)) {
    // A nonzero symbol is one literal pixel; a zero introduces a run as count, then value. The
    // symbols 7 0 3 15 0 0 give 7 15 15 15 and stop. A single empty pixel therefore takes three
    // symbols, 0 1 0.
    if (v != 0) {
      PutNibble(out, n++, v);
      continue;
    }
    uint8_t count = 0, value = 0;
    // A count of zero is the end mark. Pixels not reached keep the zero they were cleared to.
    if (!in.Next(count) || count == 0 || !in.Next(value)) return;
    for (uint8_t i = 0; i < count && n < nibbles; ++i) PutNibble(out, n++, value);
  }
}

// The highest bit comes first, and a set bit becomes full coverage: 0xA0 gives 15 0 15 followed by
// five zeros.
void UnpackOneBit(const uint8_t* data, uint32_t dataBytes, uint8_t* out, uint32_t nibbles) {
  const uint64_t bits = uint64_t{dataBytes} * 8;
  for (uint32_t n = 0; n < nibbles && n < bits; ++n)
    if (data[n >> 3] & (0x80 >> (n & 7))) PutNibble(out, n, 15);
}

// Coordinate sums are made in 64 bits and saturated here, so extreme positions cannot wrap round
// to visible ones.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The font's reference from the parameters, given back whatever happens.
struct FontHold {
  XnIFont* font;
  ~FontHold() {
    if (font) font->Release();
  }
};

enum class Layout { k555, k565, k4444, k8888, kBGRA, kAny };

// The masks must match exactly, because each writer assumes fixed channel positions. A zero alpha
// mask is accepted for three of the layouts; a 16-bit format with red at 0x0F00 falls through to
// kAny.
Layout LayoutOf(const XnPixFormat& f) {
  const uint32_t r = f.redMask, g = f.greenMask, b = f.blueMask, a = f.alphaMask;
  if (f.bitsPerPixel == 16) {
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F && (a == 0x8000 || a == 0)) return Layout::k555;
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0) return Layout::k565;
    if (r == 0xF000 && g == 0x0F00 && b == 0x00F0 && a == 0x000F) return Layout::k4444;
  } else if (f.bitsPerPixel == 32) {
    if (r == 0x00FF0000 && g == 0x0000FF00 && b == 0x000000FF && (a == 0xFF000000 || a == 0)) return Layout::k8888;
    if (r == 0x0000FF00 && g == 0x00FF0000 && b == 0xFF000000 && (a == 0x000000FF || a == 0)) return Layout::kBGRA;
  }
  return Layout::kAny;
}

}  // namespace

void XnFontScaleGlyph(uint8_t lineHeight, const uint8_t*& pixels, uint16_t& width, uint16_t& height, int32_t& x,
                      int32_t& y, std::vector<uint8_t>& scratch) {
  float s = gXnFontScale;
  // Each early return leaves the arguments untouched, so the caller goes on with the unscaled
  // glyph. The negated comparison also turns away a NaN scale.
  if (!(s > 1.0f) || lineHeight == 0) return;
  // A line height of 20 gives a limit of 12.75, so a scale of 15 becomes 12.75. A line height of
  // 255 leaves no room to grow.
  const float limit = 255.0f / static_cast<float>(lineHeight);
  if (s >= limit) {
    if (limit == 1.0f) return;
    s = limit;
  }
  if (width == 0 || height == 0) return;
  // The reduced scale also applies to the height and offsets, which keeps the proportions: a width
  // of 100 at scale 3 is drawn at 2.55.
  if (static_cast<float>(width) * s > 255.0f) s = 255.0f / static_cast<float>(width);

  const uint32_t count = uint32_t{width} * height;
  // Glyphs with only empty and full pixels get a steeper contrast, since interpolation blurs their
  // hard edges: at scale 2 it is 1.5, against 1.3 for glyphs with intermediate levels.
  bool twoLevels = true;
  for (uint32_t n = 0; n < count && twoLevels; ++n) {
    const uint8_t v = Nibble(pixels, n);
    twoLevels = v == 0 || v == 15;
  }
  const float contrast = twoLevels ? std::max(0.75f * s, 1.0f) : std::max((s - 1.0f) * 0.3f + 1.0f, 1.0f);
  const uint32_t newWidth = std::max(1u, static_cast<uint32_t>(static_cast<float>(width) * s + 0.5f));
  const uint32_t newHeight = std::max(1u, static_cast<uint32_t>(static_cast<float>(height) * s + 0.5f));
  if (newHeight > 0xFFFF) return;
  // Zeroed for PutNibble. The input pixels must not lie in this vector, as it may be reallocated
  // here while they are still to be read.
  scratch.assign((size_t{newWidth} * newHeight + 1) / 2, 0);

  // The input as float levels with two empty pixels around it, so that samples need no tests.
  const int32_t w = width, h = height, stride = w + 4;
  // Static to reuse the storage between glyphs, so calls must not overlap.
  static std::vector<float> padded;
  padded.assign(static_cast<size_t>(stride) * (h + 4), 0.0f);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i)
      padded[static_cast<size_t>(j + 2) * stride + i + 2] = Nibble(pixels, static_cast<uint32_t>(j * w + i));
  static std::vector<int32_t> columns;
  static std::vector<float> fractions;
  columns.resize(newWidth);
  fractions.resize(newWidth);
  for (uint32_t X = 0; X < newWidth; ++X) {
    // Maps pixel centres back to the source. At scale 2, column 0 gives -0.25: a quarter of the
    // empty column -1 and three quarters of column 0.
    const float u = (static_cast<float>(X) + 0.5f) / s - 0.5f;
    const float fx0 = std::floor(u);
    // The index ends at w + 2 at most, so its right neighbour is still inside the padded row of w
    // + 4. Rows are bounded the same way below.
    columns[X] = std::clamp(static_cast<int32_t>(fx0), -2, w) + 2;
    fractions[X] = u - fx0;
  }
  uint8_t* out = scratch.data();
  for (uint32_t Y = 0; Y < newHeight; ++Y) {
    const float v = (static_cast<float>(Y) + 0.5f) / s - 0.5f;
    const float fy0 = std::floor(v);
    const float fy = v - fy0;
    const float* row0 = padded.data() + static_cast<size_t>(std::clamp(static_cast<int32_t>(fy0), -2, h) + 2) * stride;
    const float* row1 = row0 + stride;
    for (uint32_t X = 0; X < newWidth; ++X) {
      const int32_t c = columns[X];
      const float fx = fractions[X];
      const float b =
          ((row0[c] * (1 - fx) + row0[c + 1] * fx) * (1 - fy) + (row1[c] * (1 - fx) + row1[c + 1] * fx) * fy) / 15.0f;
      // Stretches coverage about one half. With contrast 1.5, 0.25 becomes 0.125 and is stored as
      // level 2 instead of 4.
      const float e = (b - 0.5f) * contrast + 0.5f;
      const uint8_t level = e < 0 ? 0 : e > 1 ? 15 : static_cast<uint8_t>(e * 15.0f + 0.5f);
      if (level) PutNibble(out, Y * newWidth + X, level);
    }
  }
  // From here the glyph lives in the scratch vector and is valid until that is next changed.
  pixels = out;
  width = static_cast<uint16_t>(newWidth);
  height = static_cast<uint16_t>(newHeight);
  x = static_cast<int32_t>(std::round(static_cast<float>(x) * s));
  y = static_cast<int32_t>(std::round(static_cast<float>(y) * s));
}

XnRect Xn4BitFontRenderMethod::CalculateSourceRect(const XnRect& glyph, const XnPoint& point, const XnRenderArea&) {
  const XnRect& clip = *QdDraw_GetClipRect();
  const XnRect box{point.x, point.y, Clamp32(int64_t{point.x} + (glyph.right - glyph.left)),
                   Clamp32(int64_t{point.y} + (glyph.bottom - glyph.top))};
  const XnRect visible = box.Intersection(clip);
  XnRect source;
  // A glyph 10 wide at x = -3 with the clip's left at 0 skips 3 columns; 7 are visible, so the
  // source runs from 3 to 10.
  source.left = Clamp32(int64_t{glyph.left} + (point.x < clip.left ? int64_t{clip.left} - point.x : 0));
  source.top = Clamp32(int64_t{glyph.top} + (point.y < clip.top ? int64_t{clip.top} - point.y : 0));
  source.right = Clamp32(int64_t{source.left} + (int64_t{visible.right} - visible.left));
  source.bottom = Clamp32(int64_t{source.top} + (int64_t{visible.bottom} - visible.top));
  return source;
}

// The mask with 31 turns a negative distance into a right rotation: 0xF800 gives 8, while 0x001F
// gives -3, which becomes 29.
uint32_t Xn4BitFontRenderMethod::GetRotate(uint32_t mask) { return static_cast<uint32_t>(XnHighestBit(mask) - 7) & 31; }

int32_t Xn4BitFontRenderMethod::DrawChar(const XnPoint& point, uint16_t index, XnRect& rect,
                                         const XnFontRenderParams& params) {
  // GetFont adds a reference; the holder releases it on whichever return is taken, after the
  // writer has finished.
  const FontHold hold{params.GetFont()};
  if (!hold.font) return -1;
  XnRenderArea* current = _qdpCurrentRA;
  if (!current || !_qdCurrentOriginPtr || current->m_format.palettised) return -1;
  const XnIRLE4bitFont* font = dynamic_cast<const XnIRLE4bitFont*>(hold.font);
  XnFontCharRecord record;
  if (!font || !font->GetCharRecord(index, record)) return -1;
  // Succeeds with an empty rectangle at the pen, before any glyph data is examined.
  if (record.code == 32) {
    rect = {point.x, point.y, point.x, point.y};
    return 0;
  }
  // The glyph must lie in the file and cover its width x height pixels.
  const uint8_t* data = font->GetCharData(index);
  const uint32_t dataBytes = font->GetCharDataSize(index);
  const uint64_t nibbles = uint64_t{record.width} * record.height;
  const uint32_t bytes = static_cast<uint32_t>((nibbles + 1) / 2);
  // Glyphs are at most 255 pixels wide, as the writers read the width, and at most 255 rows high,
  // as the line they stand on: a taller one from a language pack's font would cost every frame that
  // shows it the scaling of up to millions of pixels, none of which would be seen.
  if (record.width > kLargestGlyphSide || record.height > kLargestGlyphSide ||
      uint64_t{record.unpackedSize} * 2 < nibbles)
    return -1;

  // Glyphs with neither packing flag are used in place, without a copy.
  const uint8_t* pixels = data;
  if (record.flags & (kFontFlagRunLength | kFontFlagOneBit)) {
    uint8_t* out = FourBit::FontData::I().Reserve(bytes);
    if (!out) return -1;
    // The buffer still holds an earlier glyph, which would show through the OR of PutNibble.
    std::memset(out, 0, bytes);
    // Run-length wins when both flags are set. For one-bit data, unpackedSize counts 4-bit pixels,
    // two a byte: a size of 10 means 20 pixels, so 10 / 4 + 1 = 3 bytes are read.
    if (record.flags & kFontFlagRunLength)
      UnpackRunLength(data, dataBytes, out, static_cast<uint32_t>(nibbles));
    else
      UnpackOneBit(data, std::min(dataBytes, record.unpackedSize / 4 + 1), out,
                   static_cast<uint32_t>(std::min<uint64_t>(nibbles, uint64_t{record.unpackedSize} * 2)));
    pixels = out;
  } else if (dataBytes < bytes) {
    return -1;
  }

  uint16_t width = record.width, height = record.height;
  int32_t offsetX = record.x, offsetY = record.y;
  // Scaling reads the unpacking buffer while it fills its own, so the two must stay separate.
  XnFontScaleGlyph(font->GetLineHeight(), pixels, width, height, offsetX, offsetY, gScaledGlyph);

  const XnPoint topLeft{Clamp32(int64_t{point.x} + offsetX), Clamp32(int64_t{point.y} + offsetY)};
  const XnRect source = CalculateSourceRect({0, 0, width, height}, topLeft, *current);
  // A fully clipped glyph also reports -1, with the caller's rectangle unchanged.
  if (source.right <= source.left || source.bottom <= source.top) return -1;
  const XnRect& clip = *QdDraw_GetClipRect();
  // Moves to the clip edge by as much as the source rectangle skipped, keeping the two aligned.
  const XnPoint destination{std::max(topLeft.x, clip.left), std::max(topLeft.y, clip.top)};
  rect = {destination.x, destination.y, destination.x + (source.right - source.left),
          destination.y + (source.bottom - source.top)};

  // Holds pointers to locals, so it must not outlive the writer call. The width fits a byte
  // because larger glyphs were refused and scaling stops at 255.
  const C4BitFontRenderMethodParameters p{&destination, pixels,  (width + 1u) / 2,
                                          &source,      &params, static_cast<uint8_t>(width)};
  // Destination coordinates are the viewport's, like the clip rectangle's.
  XnRenderArea view = *current;
  // Changes the copy, leaving the shared area's memory pointer alone.
  view.m_memory = _qdCurrentOriginPtr;
  switch (LayoutOf(current->m_format)) {
    case Layout::k555:
      return DrawCharTo555(view, p);
    case Layout::k565:
      return DrawCharTo565(view, p);
    case Layout::k4444:
      return DrawCharTo4444(view, p);
    case Layout::k8888:
      return DrawCharTo8888(view, p);
    case Layout::kBGRA:
      return DrawCharToBGRA(view, p);
    default:
      return DrawCharToAny(view, p);
  }
}

int32_t XnFontRender::Initialise(const XnFontRenderParams& params) {
  // Cleared first, so after a failed call DrawChar returns -1 instead of using the previous
  // method.
  m_method = nullptr;
  const uint32_t style = params.GetStyle();
  const uint32_t type = params.GetType();
  if (style >= 3 || type > 4) return -1;
  m_params = params;
  // Blended mode 1, type 4, style 1 gives 15 + 12 + 1 = 28, the blended one-colour method. The
  // bound below stops modes above 1.
  const uint32_t at = params.m_blendMode * 15 + type * 3 + style;
  if (at >= 30 || !gFontRenderMethods[at]) return -1;
  m_method = gFontRenderMethods[at];
  return 0;
}

int32_t XnFontRender::DrawChar(const XnPoint& point, uint16_t index, XnRect& rect) {
  return m_method ? m_method->DrawChar(point, index, rect, m_params) : -1;
}
