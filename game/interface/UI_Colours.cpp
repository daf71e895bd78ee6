/*
 * Compares and converts text, builds the interface's colour ramps, and draws antialiased lines
 * straight into pixel memory. The string functions first copy their arguments into standard
 * strings and then use the platform's own comparison and conversion calls. For lines, DrawLine
 * picks the pixel size, Antialiased walks along the line and works out distances, and IntensifyPix
 * blends single pixels by those distances. The line code expects the memory of the area to be
 * accessible while it runs, as it reads and writes pixels directly.
 */
#include "game/interface/UI_Colours.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "host/tessel_system.h"
#include "studio/QdApp.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/QdPalette.h"

namespace {

// A string without a buffer reads as empty, so the functions below need no null test of their own.
std::string Text(const XnStringBase<char>& s) { return s.m_text ? std::string(s.m_text, s.Length()) : std::string(); }
std::u16string Text(const XnStringBase<char16_t>& s) {
  return s.m_text ? std::u16string(s.m_text, s.Length()) : std::u16string();
}

}  // namespace

// Strictly greater, ignoring case: "b" against "A" is true, while "a" against "A" is false in both
// directions.
bool KVStrGtr(const XnDynamicStringTemplate<char>& a, const XnDynamicStringTemplate<char>& b) {
  return NS_Tessel::_stricmp(Text(a).c_str(), Text(b).c_str()) > 0;
}

bool KVStrEq(const XnDynamicStringTemplate<char>& a, const XnDynamicStringTemplate<char>& b) {
  return NS_Tessel::_stricmp(Text(a).c_str(), Text(b).c_str()) == 0;
}

bool KVUniStrEq(const XnDynamicStringTemplate<char16_t>& a, const XnDynamicStringTemplate<char16_t>& b) {
  return NS_Tessel::_wcsicmp(Text(a).c_str(), Text(b).c_str()) == 0;
}

int32_t UniStringToString(XnDynamicStringTemplate<char>& out, const XnDynamicStringTemplate<char16_t>& in) {
  const std::u16string text = Text(in);
  // A first call without a buffer asks for the size. The length -1 makes the terminator part of
  // the conversion, so the size and the returned count include it: "abc" gives 4. A result of 0
  // means failure, and out is then unchanged.
  const int size = NS_Tessel::WideCharToMultiByte(0, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return 0;
  auto* buffer = static_cast<char*>(QdMem_Alloc(static_cast<uint32_t>(size)));
  if (!buffer) return 0;
  const int converted = NS_Tessel::WideCharToMultiByte(0, 0, text.c_str(), -1, buffer, size, nullptr, nullptr);
  out = buffer;
  QdMem_Free(buffer);
  return converted;
}

int32_t StringToUniString(XnDynamicStringTemplate<char16_t>& out, const XnDynamicStringTemplate<char>& in) {
  const std::string text = Text(in);
  const int count = NS_Tessel::MultiByteToWideChar(0, 0, text.c_str(), -1, nullptr, 0);
  if (count <= 0) return 0;
  // The count is in characters of two bytes each, terminator included.
  auto* buffer = static_cast<char16_t*>(QdMem_Alloc(static_cast<uint32_t>(count) * 2));
  if (!buffer) return 0;
  const int converted = NS_Tessel::MultiByteToWideChar(0, 0, text.c_str(), -1, buffer, count);
  out = buffer;
  QdMem_Free(buffer);
  return converted;
}

XnDynamicStringTemplate<char>& RemoveExtension(const XnDynamicStringTemplate<char>& extension,
                                               XnDynamicStringTemplate<char>& name) {
  const std::string ext = Text(extension), whole = Text(name);
  // An extension longer than the name can't match, and the subtraction below would wrap around, as
  // sizes are unsigned.
  if (ext.size() > whole.size()) return name;
  const std::string tail = whole.substr(whole.size() - ext.size());
  // The extension is compared as given, dot included and without regard to case: ".TXT" turns
  // "park.txt" into "park". A name with another ending stays as it is.
  if (NS_Tessel::_stricmp(tail.c_str(), ext.c_str()) == 0) name = whole.substr(0, whole.size() - ext.size()).c_str();
  return name;
}

CColours gColours;

CColours::CColours()
    : mRed(mRamps[0][5]),
      mGreen(mRamps[1][5]),
      mBlue(mRamps[2][5]),
      mYellow(mRamps[3][5]),
      mBlack(mRamps[4][0]),
      mWhite(mRamps[4][9]) {
  Calibrate();
}

void CColours::Calibrate() {
  for (int k = 0; k < 10; ++k) {
    // Ten even steps from 0 to 255, rounded down: step 5 is 1275 / 9 = 141, and step 9 is exactly
    // 255.
    const uint8_t a = static_cast<uint8_t>(k * 255 / 9);
    // The order of the ramps is red, green, blue, yellow, grey, and the constructor's indices rely
    // on it.
    const uint8_t rgb[5][3] = {{a, 0, 0}, {0, a, 0}, {0, 0, a}, {a, a, 0}, {a, a, a}};
    for (int ramp = 0; ramp < 5; ++ramp) {
      XnColour& c = mRamps[ramp][k];
      c.alpha = 255;
      c.red = rgb[ramp][0];
      c.green = rgb[ramp][1];
      c.blue = rgb[ramp][2];
      // The index is looked up in the global palette as it is now, so after a palette change it is
      // only right again once Calibrate has run.
      c.index = QdPalette_FindColour(_qdGlobalPalette, c.red, c.green, c.blue);
    }
  }
}

namespace kvl_intensify {

template <int N>
void IntensifyPix(XnRenderArea* area, const XnRect& clip, uint32_t colour, int32_t x, int32_t y, float distance) {
  // The right and bottom edges of the clip rectangle are exclusive. Nothing else guards the memory
  // access, so the rectangle must lie within the area.
  if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  const float d = std::fabs(distance);
  if (d > 1.0f) return;
  // The weight falls evenly with distance: 255 on the line itself, 127 at half a pixel, 0 at a
  // full pixel.
  const uint64_t w = static_cast<uint64_t>((1.0f - d) * 255.0f);
  uint8_t* p = area->m_memory + static_cast<intptr_t>(y) * area->m_pitch + static_cast<intptr_t>(x) * N;
  const uint32_t old = XnLoadPixel(p, N);
  const uint32_t masks[3] = {area->m_format.redMask, area->m_format.greenMask, area->m_format.blueMask};
  // The alpha bits of the old pixel are kept; only the colour channels are blended.
  uint32_t result = old & area->m_format.alphaMask;
  for (uint32_t mask : masks) {
    // A format may lack a channel, and counting the trailing zeros of 0 is undefined.
    if (!mask) continue;
    // Each channel is blended from bit 0: the rounding (v + v / 256 + 1) / 256 is exact for a full
    // weight only there; in place, a channel high in the word would lose its top value.
    const int shift = __builtin_ctz(mask);
    const uint64_t low = mask >> shift;
    // For a five-bit channel at full weight, 31 * 255 = 7905, and (7905 + 30 + 1) / 256 gives 31
    // again.
    const uint64_t v = ((old & mask) >> shift) * (255 - w) + ((colour & mask) >> shift) * w;
    result |= static_cast<uint32_t>((((v + (v >> 8) + 1) >> 8) & low) << shift);
  }
  XnStorePixel(p, N, result);
}

// The template body lives in this source file, so the four pixel sizes have to be instantiated
// here for use elsewhere.
template void IntensifyPix<1>(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, float);
template void IntensifyPix<2>(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, float);
template void IntensifyPix<3>(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, float);
template void IntensifyPix<4>(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, float);

}  // namespace kvl_intensify

namespace kvl_antialias {

// Walks one pixel at a time along the longer axis with integer arithmetic, and at each step blends
// the nearest pixel and its two neighbours across the line. The last end point is not visited as a
// step of its own.
template <int N>
void Antialiased(const Traits&, XnRenderArea* area, const XnRect& clip, const wml::draw::CColour& colour,
                 const XnPoint& from, const XnPoint& to) {
  if (!area || !area->m_memory) return;
  const uint32_t value = colour.GetFormattedValue(area->m_format);
  XnPoint a = from, b = to;
  const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
  // Lines at exactly 45 degrees count as x-major.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  // Walk from the end with the smaller major coordinate.
  if ((xMajor && a.x > b.x) || (!xMajor && a.y > b.y)) std::swap(a, b);
  const int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
  const int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
  // Both ends on the same pixel draw nothing; going on would divide by a length of zero.
  if (major == 0) return;
  const int32_t minorStep = xMajor ? (b.y >= a.y ? 1 : -1) : (b.x >= a.x ? 1 : -1);
  // Half the inverse of the length, which turns the integer offsets below into distances at right
  // angles to the line, in pixels. dx and dy predate the swap, but only their squares matter here.
  const double q = 1.0 / (2.0 * std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  int64_t n = 2 * minor - major;
  // s is the signed offset of the current pixel from the line, scaled by 2 * major. It starts at 0
  // because the line runs exactly through its first pixel.
  int64_t s = 0;
  int32_t x = a.x, y = a.y;
  for (int64_t i = 0; i < major; ++i) {
    const float here = static_cast<float>(s * q);
    // From 0, 0 to 4, 2 the factor q is about 0.112. At the second pixel, 1, 1, s is -4: the pixel
    // is 0.45 away, the neighbour at y 2 is 1.34 away and is left out, and the one at y 0 is 0.45
    // away, so the two nearest share the line evenly.
    const float toward = static_cast<float>((2 * major - s) * q);
    const float away = static_cast<float>((2 * major + s) * q);
    kvl_intensify::IntensifyPix<N>(area, clip, value, x, y, here);
    if (xMajor) {
      kvl_intensify::IntensifyPix<N>(area, clip, value, x, y + minorStep, toward);
      kvl_intensify::IntensifyPix<N>(area, clip, value, x, y - minorStep, away);
    } else {
      kvl_intensify::IntensifyPix<N>(area, clip, value, x + minorStep, y, toward);
      kvl_intensify::IntensifyPix<N>(area, clip, value, x - minorStep, y, away);
    }
    if (n < 0) {
      // s is taken from n before n moves on; the other order would give the offset of a later
      // pixel.
      s = n + major;
      n += 2 * minor;
    } else {
      // The line has passed the midpoint between two pixels, so the walk also moves one across.
      if (xMajor) {
        y += minorStep;
      } else {
        x += minorStep;
      }
      s = n - major;
      n += 2 * (minor - major);
    }
    if (xMajor) {
      ++x;
    } else {
      ++y;
    }
  }
}

template void Antialiased<1>(const Traits&, XnRenderArea*, const XnRect&, const wml::draw::CColour&, const XnPoint&,
                             const XnPoint&);
template void Antialiased<2>(const Traits&, XnRenderArea*, const XnRect&, const wml::draw::CColour&, const XnPoint&,
                             const XnPoint&);
template void Antialiased<3>(const Traits&, XnRenderArea*, const XnRect&, const wml::draw::CColour&, const XnPoint&,
                             const XnPoint&);
template void Antialiased<4>(const Traits&, XnRenderArea*, const XnRect&, const wml::draw::CColour&, const XnPoint&,
                             const XnPoint&);

void DrawLine(XnRenderArea* area, const XnRect& clip, const wml::draw::CColour& colour, const XnPoint& from,
              const XnPoint& to) {
  if (!area) return;
  const Traits traits;
  // The pixel size is chosen once for the whole line, so the inner loop works with a constant N.
  // An area with another pixel size is left untouched.
  switch (area->BytesPerPixel()) {
    case 1:
      Antialiased<1>(traits, area, clip, colour, from, to);
      break;
    case 2:
      Antialiased<2>(traits, area, clip, colour, from, to);
      break;
    case 3:
      Antialiased<3>(traits, area, clip, colour, from, to);
      break;
    case 4:
      Antialiased<4>(traits, area, clip, colour, from, to);
      break;
    default:
      break;
  }
}

}  // namespace kvl_antialias
