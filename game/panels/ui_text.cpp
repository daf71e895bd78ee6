#include "game/panels/ui_text.h"

#include "game/interface/InterfaceEngine_standin.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/TextSystem_standin.h"
#include "studio/XnFontRenderParams.h"
#include "studio/XnTextFormatter.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/QdPalette.h"

extern float gXnFontScale;

XnRenderArea gUIRenderArea;
uint8_t gUIRenderAreaInUse = 0;
CoolRect gUIQueryRect;

namespace {

XnFontRenderParams& SharedParams() {
  static XnFontRenderParams own;
  return gUIText.renderParams ? *gUIText.renderParams : own;
}

// Lays the text out as drawing would; draws when asked. False when nothing was laid out.
bool LayOut(const char16_t* text, const XnRect& rect, const XnColour* colour, uint8_t font, uint8_t justH,
            uint8_t justV, int32_t wrap, XnRect* bounds, bool draw) {
  XnTextFormatter formatter;
  XnRect box = rect;
  const int32_t width = rect.right - rect.left;
  AdjustJustificationForHebrew(justH);
  switch (justH) {
    case 0:
      formatter.SetHorizontalJustification(XnTextFormatter::kLeft);
      if (!wrap) box.right = rect.left + 16384;
      break;
    case 1:
      formatter.SetHorizontalJustification(XnTextFormatter::kCentreH);
      // Placed from the rectangle's left edge; the width alone would put it off the rectangle.
      if (!wrap) {
        box.left = rect.left + width / 2 - 8192;
        box.right = rect.left + width / 2 + 8192;
      }
      break;
    case 2:
      formatter.SetHorizontalJustification(XnTextFormatter::kRight);
      if (!wrap) {
        box.left = rect.left + width - 16384;
        box.right = rect.left + width;
      }
      break;
    default:
      break;
  }
  static const uint32_t kVertical[3] = {XnTextFormatter::kTop, XnTextFormatter::kCentreV, XnTextFormatter::kBottom};
  if (justV <= 2) formatter.SetVerticalJustification(kVertical[justV]);
  XnFontRenderParams& params = SharedParams();
  InterfaceFontWrapper* wrapper = font <= 12 ? GetFontTableEntry(font) : nullptr;
  params.SetFont(wrapper ? wrapper->GetStudioFont() : nullptr);
  if (colour) params.UseReColour(*colour);
  const char* converted = UIMain_ConvertString(text);
  XnRect out = {0, 0, 0, 0};
  if (draw) {
    QdDraw_SetClipRect(&box);
    formatter.Draw(box, converted, params, &out);
    QdDraw_SetClipRect(nullptr);
  } else {
    formatter.Measure(box, converted, params, &out);
  }
  if (bounds) *bounds = out;
  return true;
}

}  // namespace

void AdjustJustificationForHebrew(uint8_t& justification) {
  if (!gUIText.hebrew) return;
  if (justification == 0) {
    justification = 2;
  } else if (justification == 2) {
    justification = 0;
  }
}

void UI_DrawText(const char16_t* text, const XnRect& rect, const XnColour& colour, uint8_t font, uint8_t justH,
                 uint8_t justV, int32_t wrap, XnRect* drawn, int32_t useCurrentArea) {
  if (!text || (!useCurrentArea && !gUIRenderAreaInUse)) return;
  if (!useCurrentArea) QdDraw_SetCurrent(&gUIRenderArea);
  LayOut(text, rect, &colour, font, justH, justV, wrap, drawn, true);
}

void UI_MeasureText(const char16_t* text, const XnRect& rect, uint8_t font, uint8_t justH, uint8_t justV, int32_t wrap,
                    XnRect* result) {
  if (!text) return;
  LayOut(text, rect, nullptr, font, justH, justV, wrap, result, false);
}

void UI_DrawPostcardText(const char16_t* text, uint32_t* pixels, int32_t width, int32_t height, const XnRect& rect,
                         uint32_t colour) {
  XnColour c;
  c.alpha = 255;
  c.red = static_cast<uint8_t>(colour >> 24);
  c.green = static_cast<uint8_t>(colour >> 16);
  c.blue = static_cast<uint8_t>(colour >> 8);
  c.index = QdPalette_FindColour(_qdGlobalPalette, c.red, c.green, c.blue);
  MakeRenderAreaFromRAW(pixels, width, height, 3, &gUIRenderArea);
  gUIRenderAreaInUse = 1;
  XnFontRenderParams& params = SharedParams();
  params.UseBlendedMode();
  const float oldScale = gXnFontScale;
  gXnFontScale = 1.0f;
  UI_DrawText(text, rect, c, 12, 0, 0, 1, nullptr, 0);
  gXnFontScale = oldScale;
  params.UseAlphaWriteMode();
  gUIRenderAreaInUse = 0;
}

void MakeRenderArea(void* pixels, XnRenderArea* area, int32_t width, int32_t height) {
  if (!area) return;
  area->m_format = gei_TextureFormat;
  area->m_memory = static_cast<uint8_t*>(pixels);
  area->m_size = XnSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  area->m_pitch = width * static_cast<int32_t>(gei_TextureFormat.bitsPerPixel / 8);
}

void MakeRenderAreaFromRAW(void* pixels, int32_t width, int32_t height, int32_t kind, XnRenderArea* area) {
  if (!area) return;
  area->m_memory = static_cast<uint8_t*>(pixels);
  area->m_size = XnSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  switch (kind) {
    case 0:
      area->m_pitch = 3 * width;
      area->m_format = XnPixFormat{0xFF0000, 0xFF00, 0xFF, 0, 24, 0};
      break;
    case 2:
      area->m_pitch = 4 * width;
      area->m_format = XnPixFormat{0xFF0000, 0xFF00, 0xFF, 0xFF000000, 32, 0};
      break;
    case 3:
      area->m_pitch = 4 * width;
      area->m_format = XnPixFormat{0xFF00, 0xFF0000, 0xFF000000, 0xFF, 32, 0};
      break;
    default:
      break;
  }
}

void UI_TITLE_COLOUR(InterfaceWindow* window) {
  if (window) window->SetFontColour(234, 239, 102, 255);
}

InterfaceTitleTextObject* UI_MakeTitleTextObject(void* resource) { return new InterfaceTitleTextObject(resource); }
InterfaceRankTextObject* UI_MakeRankTextObject(void* resource) { return new InterfaceRankTextObject(resource); }
