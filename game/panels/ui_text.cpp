/*
 * Draws and measures UTF-16 text with the interface fonts, and converts between table rows, 8-bit
 * text and UTF-16. UI_DrawText and UI_MeasureText both go through LayOut, which converts the text
 * to the fonts' code page, sets the font in the shared gText.mRenderParams and hands a box to an
 * XnTextFormatter. UI_DrawPostcardText points gUIRenderArea at raw pixels and raises
 * gUIRenderAreaInUse around its draw, because UI_DrawText refuses to run without either that flag
 * or useCurrentArea. String results live in static buffers, so a caller must use or copy one
 * before the next conversion.
 */
#include "game/panels/ui_text.h"

#include <cstdio>
#include <string>

#include "game/game_text.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObjectSprite.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/panels/ui_main.h"
#include "host/kells_core.h"
#include "studio/XnIRLE4bitFont.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/XnVTag.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/XnFontRenderParams.h"
#include "studio/draw/XnTextFormatter.h"

XnRenderArea gUIRenderArea;
// Nonzero just while UI_DrawPostcardText draws; it tells UI_DrawText that gUIRenderArea describes
// real pixels.
uint8_t gUIRenderAreaInUse = 0;
CoolRect gUIQueryRect;

namespace {

// One set of parameters serves all text here, so a font, colour or blend mode set for one draw
// stays set for the next.
XnFontRenderParams& SharedParams() { return gText.mRenderParams; }

// Lays the text out as drawing would; draws when asked. False when nothing was laid out.
bool LayOut(const char16_t* text, const XnRect& rect, const XnColour* colour, uint8_t font, uint8_t justH,
            uint8_t justV, int32_t wrap, XnRect* bounds, bool draw) {
  XnTextFormatter formatter;
  XnRect box = rect;
  const int32_t width = rect.right - rect.left;
  // justH is a by-value parameter, so the swap stays inside this call. A caller that swaps it
  // beforehand would undo the mirroring.
  AdjustJustificationForHebrew(justH);
  switch (justH) {
    case 0:
      formatter.SetHorizontalJustification(XnTextFormatter::kLeft);
      // Without wrapping the box is made 16384 wide, so a long line is neither broken nor clipped
      // at the rectangle's right edge.
      if (!wrap) box.right = rect.left + 16384;
      break;
    case 1:
      formatter.SetHorizontalJustification(XnTextFormatter::kCentreH);
      // Placed from the rectangle's left edge; the width alone would put it off the rectangle.
      if (!wrap) {
        // The wide box keeps the rectangle's centre: left 200 and width 100 give -7942 to 8442,
        // whose middle is 250.
        box.left = rect.left + width / 2 - 8192;
        box.right = rect.left + width / 2 + 8192;
      }
      break;
    case 2:
      formatter.SetHorizontalJustification(XnTextFormatter::kRight);
      if (!wrap) {
        // The right edge stays where the rectangle has it and the spare room goes to the left, so
        // the text still ends at rect.right.
        box.left = rect.left + width - 16384;
        box.right = rect.left + width;
      }
      break;
    default:
      break;
  }
  static const uint32_t kVertical[3] = {XnTextFormatter::kTop, XnTextFormatter::kCentreV, XnTextFormatter::kBottom};
  // Values above 2 would read past kVertical; they leave the formatter's own vertical setting
  // alone.
  if (justV <= 2) formatter.SetVerticalJustification(kVertical[justV]);
  XnFontRenderParams& params = SharedParams();
  InterfaceFontWrapper* wrapper = font <= 12 ? GetFontTableEntry(font) : nullptr;
  params.SetFont(wrapper ? wrapper->GetStudioFont() : nullptr);
  // Measuring passes no colour, and the recolour from an earlier draw then stays in the shared
  // parameters.
  if (colour) params.UseReColour(*colour);
  const char* converted = UIMain_ConvertString(text);
  XnRect out = {0, 0, 0, 0};
  if (draw) {
    // The clip is the widened box, so unwrapped text may run past the rectangle sideways but is
    // still cut at its top and bottom. The clip is reset after the draw so that it does not limit
    // later drawing.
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

// Centred text, 1, is the same in both directions and passes through unchanged.
void AdjustJustificationForHebrew(uint8_t& justification) {
  if (!gText.IsHebrew()) return;
  if (justification == 0) {
    justification = 2;
  } else if (justification == 2) {
    justification = 0;
  }
}

void UI_DrawText(const char16_t* text, const XnRect& rect, const XnColour& colour, uint8_t font, uint8_t justH,
                 uint8_t justV, int32_t wrap, XnRect* drawn, int32_t useCurrentArea) {
  // With useCurrentArea the caller has already chosen the target. Otherwise the text goes to
  // gUIRenderArea, and nothing is drawn while no one has set that up.
  if (!text || (!useCurrentArea && !gUIRenderAreaInUse)) return;
  if (!useCurrentArea) QdDraw_SetCurrent(&gUIRenderArea);
  LayOut(text, rect, &colour, font, justH, justV, wrap, drawn, true);
}

void UI_MeasureText(const char16_t* text, const XnRect& rect, uint8_t font, uint8_t justH, uint8_t justV, int32_t wrap,
                    XnRect* result) {
  if (!text) return;
  LayOut(text, rect, nullptr, font, justH, justV, wrap, result, false);
}

// Draws into the caller's pixels in font 12, wrapped, from the top left. The steps before the draw
// change shared state (area, blend mode, font scale), and those after it put back the scale and
// set the alpha write mode again.
void UI_DrawPostcardText(const char16_t* text, uint32_t* pixels, int32_t width, int32_t height, const XnRect& rect,
                         uint32_t colour) {
  XnColour c;
  c.alpha = 255;
  // The low byte of the word is ignored and alpha is 255: 0xEAEF6600 gives red 234, green 239,
  // blue 102.
  c.red = static_cast<uint8_t>(colour >> 24);
  c.green = static_cast<uint8_t>(colour >> 16);
  c.blue = static_cast<uint8_t>(colour >> 8);
  c.index = QdPalette_FindColour(_qdGlobalPalette, c.red, c.green, c.blue);
  MakeRenderAreaFromRAW(pixels, width, height, 3, &gUIRenderArea);
  gUIRenderAreaInUse = 1;
  XnFontRenderParams& params = SharedParams();
  params.UseBlendedMode();
  const float oldScale = gXnFontScale;
  // Postcard text has to come out at a fixed size whatever the interface scale is at that moment;
  // the old scale is put back after the draw.
  gXnFontScale = 1.0f;
  UI_DrawText(text, rect, c, 12, 0, 0, 1, nullptr, 0);
  gXnFontScale = oldScale;
  params.UseAlphaWriteMode();
  gUIRenderAreaInUse = 0;
}

void MakeRenderArea(void* pixels, XnRenderArea* area, int32_t width, int32_t height) {
  if (!area) return;
  area->m_format = UI_TextureFormat();
  area->m_memory = static_cast<uint8_t*>(pixels);
  area->m_size = XnSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  // Pitch is in bytes: a width of 256 at 16 bits per pixel gives 512. The format must be set
  // first, since the pitch is worked out from it.
  area->m_pitch = width * static_cast<int32_t>(area->m_format.bitsPerPixel / 8);
}

// Kind 0 is 3 bytes a pixel, kinds 2 and 3 are 4 bytes with different channel masks. Another value
// sets memory and size but leaves the area's pitch and format as they were.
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

namespace {
// UIMain_GetString and UIMain_ConvertMulti both write here, so a result of one is lost when the
// other runs. UIMain_ConvertString has its own buffer and may read from this one.
char16_t gUIWideBuffer[kUIWideBufferLength];
}  // namespace

const char16_t* UIMain_GetString(uint32_t row) {
  XnITable* table = gText.mUIText();
  if (!table || row >= table->GetRowCount()) return nullptr;
  gUIWideBuffer[0] = 0;
  // The null tag ends the variable list: the row is formatted without any variables.
  table->FormatString(gUIWideBuffer, kUIWideBufferLength, row, static_cast<XnVTag*>(nullptr));
  return gUIWideBuffer;
}

const char16_t* UIMain_ConvertMulti(const char* text) {
  if (!text) return nullptr;
  constexpr int32_t kRoom = 512;
  if (gText.mToUnicode) {
    gUIWideBuffer[0] = 0;
    gText.mToUnicode->ConvertString(gUIWideBuffer, text, kRoom);
    return gUIWideBuffer;
  }
  // Without a language, Latin-1 stands for the code page.
  int32_t i = 0;
  // The bound leaves room for the terminator, so at most 511 characters are copied. The cast
  // through unsigned char keeps byte 0xE9 as 0x00E9 where a signed char would give 0xFFE9.
  for (; text[i] && i + 1 < kRoom; ++i) gUIWideBuffer[i] = static_cast<unsigned char>(text[i]);
  gUIWideBuffer[i] = 0;
  return gUIWideBuffer;
}

const char16_t* UIMain_ConvertMulti(char* text) { return UIMain_ConvertMulti(static_cast<const char*>(text)); }

const char* UIMain_ConvertString(const char16_t* text) {
  static char buffer[kUIWideBufferLength];
  buffer[0] = 0;
  if (!text) return buffer;
  if (gText.mFromUnicode) {
    // A character the code page lacks would become a zero byte and end the text there, hiding
    // everything after it (a chat line, a park's name, the news): it shows as "?" instead, as it
    // does without a language.
    static std::u16string shown;
    shown.clear();
    for (const char16_t* c = text; *c && shown.size() < static_cast<size_t>(kUIWideBufferLength - 1); ++c)
      shown.push_back(gText.mFromUnicode->LocateValue(*c) == 0 ? u'?' : *c);
    gText.mFromUnicode->ConvertString(buffer, shown.c_str(), kUIWideBufferLength - 1);
    return buffer;
  }
  // Without a language, Latin-1 stands for the code page.
  int32_t i = 0;
  // Latin-1 matches the first 256 UTF-16 values, so those are copied as they are and higher ones
  // become "?".
  for (; text[i] && i < kUIWideBufferLength - 1; ++i) buffer[i] = text[i] < 256 ? static_cast<char>(text[i]) : '?';
  buffer[i] = 0;
  return buffer;
}

void UIMain_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text) {
  InterfaceWindow* title = panel ? panel->GetWindow(id) : nullptr;
  if (!title) return;
  // A missing draw object marks a title not yet set up. This keeps the widening to a single time;
  // repeated on each call, the window would grow with every new text.
  if (!title->GetDrawObject() && gTitleText) {
    const CoolRect& r = title->mPosition;
    const int16_t half = static_cast<int16_t>((r.right - r.left) / 2);
    // Both sides move by half the width, which doubles it around the same centre: 749 to 1221 has
    // half 236 and becomes 513 to 1457.
    title->SetPosition(static_cast<int16_t>(r.left - half), r.top, static_cast<int16_t>(r.right + half), r.bottom);
    gTitleText->SetPreDrawCallback(nullptr);
    title->SetDrawObject(gTitleText);
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
  }
  title->SetWindowDrawText(text);
}

int32_t MAKECOLUMNBUTTON(InterfaceWindow* button, const char16_t* text, int32_t font, int32_t red, int32_t green,
                         int32_t blue, int32_t helpId) {
  if (!button) return helpId;
  button->SetClientDrawObject(new InterfaceTextObjectSprite);
  button->SetDrawObject(DrawObjectLibrary::FindDrawObject("!cbut"));
  button->SetFontJust(1, 1);
  button->SetFontWrap(1, 1);
  button->SetFont(font >= 0 && font <= 12 ? GetFontTableEntry(font) : nullptr);
  button->SetFontColour(red, green, blue, 255);
  // A button holds separate text colours for up and down, so both are set to keep the heading the
  // same while pressed. Red 234, green 239, blue 102 packs to 0xFF66EFEA.
  if (auto* b = dynamic_cast<InterfaceButton*>(button)) {
    // UI_RGBA: red, green, blue, alpha bytes in that order.
    const uint32_t colour = static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
                            static_cast<uint32_t>(blue & 0xFF) << 16 | 0xFF000000u;
    b->SetTextUpColour(colour);
    b->SetTextDownColour(colour);
  }
  button->SetClientDrawText(text);
  button->mHelpId = helpId;
  return helpId;
}

InterfaceWindow* UI_CreateVersionNumber(bool onRoot) {
  InterfaceWindow* parent = onRoot ? gUIRootWindow : (gLobby ? gLobby->mWindow : nullptr);
  if (!parent) return nullptr;
  KellsUtilities::UVersion version(0, 0, 0, 0);
  version.LoadFromResource(KellsUtilities::UVersion::kDefaultVersionResource);
  char ascii[65];
  // The buffer holds 64 characters and a terminator; a longer version is cut there, which also
  // keeps the copy into text within its 65 elements.
  std::snprintf(ascii, sizeof ascii, "v %s", version.mShortText.Text() ? version.mShortText.Text() : "");
  char16_t text[65];
  int32_t i = 0;
  for (; ascii[i]; ++i) text[i] = static_cast<unsigned char>(ascii[i]);
  text[i] = 0;
  XnRect measured{0, 0, 0, 0};
  UI_MeasureText(text, XnRect{0, 0, 32000, 32000}, 6, 0, 0, 0, &measured);
  const int32_t sw = gUIRealScreenWidth > 0 ? gUIRealScreenWidth : 2048, sh = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1536;
  // The measured size is in screen pixels and is scaled to the 2048 by 1536 layout. On a 1024 by
  // 768 screen, 80 by 12 pixels become 160 by 24, so the tag starts at (1824, 1448). An unset
  // screen size counts as 2048 by 1536, which leaves the size unscaled.
  const int32_t w = (measured.right - measured.left) * 2048 / sw, h = (measured.bottom - measured.top) * 1536 / sh;
  InterfaceWindow* tag = parent->CreateObject(1, 3, kVersionTagId, static_cast<int16_t>(1984 - w),
                                              static_cast<int16_t>(1472 - h), 1984, 1472);
  if (!tag) return nullptr;
  tag->SetClientDrawObject(new InterfaceTextObjectSprite);
  tag->SetFont(GetFontTableEntry(6));
  tag->SetClientDrawText(text);
  return tag;
}

void UIMain_RowText(char16_t* out, uint32_t capacity, int32_t row, int32_t variable, int32_t value) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  // A negative row must stop here: cast to unsigned it would turn into a huge row number. The text
  // was already emptied above.
  if (row >= 0) gUIRowFormatter(out, capacity, static_cast<uint32_t>(row), variable, value);
}

void __sinit_ui_utils_cpp() {
  // An empty render area; pixels an earlier game drew into belong to their owner.
  gUIRenderArea = XnRenderArea{};
  gUIRenderAreaInUse = 0;
}

void __sinit_ui_textmanager_cpp() {
  gUIQueryRect = CoolRect{};
}
