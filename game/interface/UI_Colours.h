// Small helpers beside the interface: case-blind string tests and code-page conversions of studio
// strings, extension removal, the calibrated colour ramps and the anti-aliased line drawer.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/XnDynamicStringTemplate.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

bool KVStrGtr(const XnDynamicStringTemplate<char>& a, const XnDynamicStringTemplate<char>& b);
bool KVStrEq(const XnDynamicStringTemplate<char>& a, const XnDynamicStringTemplate<char>& b);
bool KVUniStrEq(const XnDynamicStringTemplate<char16_t>& a, const XnDynamicStringTemplate<char16_t>& b);
int32_t UniStringToString(XnDynamicStringTemplate<char>& out, const XnDynamicStringTemplate<char16_t>& in);
int32_t StringToUniString(XnDynamicStringTemplate<char16_t>& out, const XnDynamicStringTemplate<char>& in);
XnDynamicStringTemplate<char>& RemoveExtension(const XnDynamicStringTemplate<char>& extension,
                                               XnDynamicStringTemplate<char>& name);

// Five ramps of ten colours: red, green, blue, yellow, grey.
class CColours {
 public:
  CColours();
  void Calibrate();

  XnColour mRamps[5][10];
  XnColour& mRed;
  XnColour& mGreen;
  XnColour& mBlue;
  XnColour& mYellow;
  XnColour& mBlack;
  XnColour& mWhite;
};
extern CColours gColours;

namespace kvl_antialias {
struct Traits {};
// N is the pixel size in bytes; the far end is not drawn.
template <int N>
void Antialiased(const Traits& traits, XnRenderArea* area, const XnRect& clip, const wml::draw::CColour& colour,
                 const XnPoint& from, const XnPoint& to);
// Picks N from the area's bytes per pixel.
void DrawLine(XnRenderArea* area, const XnRect& clip, const wml::draw::CColour& colour, const XnPoint& from,
              const XnPoint& to);
}  // namespace kvl_antialias

namespace kvl_intensify {
template <int N>
void IntensifyPix(XnRenderArea* area, const XnRect& clip, uint32_t colour, int32_t x, int32_t y, float distance);
}  // namespace kvl_intensify
