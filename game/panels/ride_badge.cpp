/*
 * Draws a ride's badge as a bordered, filled box with a short label in the top-left corner of the
 * current drawing surface. The label is measured first, the box is sized from it, and nothing is
 * drawn when box and margins do not fit.
 */
#include "game/panels/ride_badge.h"

#include "game/interface/InterfaceFont.h"
#include "game/panels/ui_text.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/XnFontRenderParams.h"
#include "studio/draw/XnTextFormatter.h"

namespace {

struct BadgeLook {
  const char16_t* label;
  XnColour border, fill, text;
};

XnColour Opaque(uint8_t r, uint8_t g, uint8_t b) {
  XnColour c;
  c.alpha = 255;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

const BadgeLook* LookOf(RideBadge kind) {
  static const BadgeLook kLooks[2] = {
      {u"PS1", Opaque(200, 200, 210), Opaque(42, 46, 60), Opaque(255, 255, 255)},
      {u"SAFFRON", Opaque(107, 70, 0), Opaque(240, 192, 48), Opaque(60, 38, 0)},
  };
  // A kind without a look gives null, and DrawRideBadge then returns before touching the surface.
  if (kind == kRideBadgeConsole) return &kLooks[0];
  if (kind == kRideBadgeBonus) return &kLooks[1];
  return nullptr;
}

}  // namespace

void DrawRideBadge(RideBadge kind, int32_t width, int32_t height) {
  const BadgeLook* look = LookOf(kind);
  if (!look) return;
  InterfaceFontWrapper* wrapper = GetFontTableEntry(6);
  XnIFont* font = wrapper ? wrapper->GetStudioFont() : nullptr;
  if (!font || width <= 0 || height <= 0) return;
  XnFontRenderParams params;
  params.SetFont(font);
  XnTextFormatter formatter;
  formatter.SetHorizontalJustification(XnTextFormatter::kLeft);
  formatter.SetVerticalJustification(XnTextFormatter::kTop);
  const char* label = UIMain_ConvertString(look->label);
  const XnRect area{0, 0, 16384, height};
  XnRect measured{0, 0, 0, 0};
  formatter.Measure(area, label, params, &measured);
  const int32_t tw = measured.right - measured.left, th = measured.bottom - measured.top;
  if (tw <= 0 || th <= 0) return;
  // The margin grows with the picture: a height of 120 gives p = 4. A label 40 by 16 then makes a
  // box of 54 by 22, which needs a width of at least 62.
  const int32_t m = height / 60, p = m + 2;
  const int32_t bw = tw + 2 * (th / 4) + 6, bh = th + 2 * (th / 10) + 4;
  if (width < bw + 2 * p || height < bh + 2 * p) return;
  QdDraw_RectangleFilled(XnRect{p, p, p + bw, p + bh}, look->border);
  const XnRect inner{p + 1, p + 1, p + bw - 1, p + bh - 1};
  QdDraw_RectangleFilled(inner, look->fill);
  params.UseReColour(look->text);
  // Taking off the measured left and top puts the visible text at the padding even when its box
  // does not begin at zero.
  const int32_t dx = p + th / 4 + 3 - measured.left, dy = p + th / 10 + 2 - measured.top;
  QdDraw_SetClipRect(&inner);
  XnRect drawn{0, 0, 0, 0};
  formatter.Draw(XnRect{dx, dy, 16384 + dx, height + dy}, UIMain_ConvertString(look->label), params, &drawn);
  // The clip is removed again so that later drawing is not cut to the badge.
  QdDraw_SetClipRect(nullptr);
}
