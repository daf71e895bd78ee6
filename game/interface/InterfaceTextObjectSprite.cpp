/*
 * Turns text and numbers into pixels in a sprite's own texture. Change takes a mask of what is
 * new: a value is worded by the FormatValue of the object's kind, while text and style go through
 * ChangeText, and both end in UpdateTextures. That lays out a rectangle, sets up the font,
 * prepares the pixel area, draws, and finally records the drawn extent and refreshes the texture.
 * The font parameters are shared through gText, so they are set up again for each drawing or
 * measurement. The caret kinds also report character positions and text sizes.
 */
#include "game/interface/InterfaceTextObjectSprite.h"

#include <cstdio>
#include <cstring>

#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/UI_Units.h"
#include "game/panels/ui_text.h"
#include "studio/XnIRLE4bitFont.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"
#include "studio/draw/QdDraw.h"

// Fills a row of the text table, with at most one number put into it. The output is emptied first,
// so it is a valid string even when there is no table and -1 comes back. A negative variable means
// the row takes no number.
int32_t UI_FormatRowFromTable(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  if (!out || capacity == 0) return -1;
  out[0] = 0;
  XnITable* table = gText.mUIText();
  if (!table) return -1;
  if (variable < 0) return table->FormatString(out, capacity, row, static_cast<XnVTag*>(nullptr));
  XnIntegerVTag tag(static_cast<uint32_t>(variable), value);
  // The null pointer ends the list of tags.
  return table->FormatString(out, capacity, row, static_cast<XnVTag*>(&tag), static_cast<XnVTag*>(nullptr));
}

int32_t (*gUIRowFormatter)(char16_t*, uint32_t, uint32_t, int32_t, int32_t) = &UI_FormatRowFromTable;

namespace {

// Each byte becomes one 16-bit unit with the same number, and text that does not fit is cut. The
// capacity must be at least 1, since the terminator is written regardless.
void Widen(char16_t* out, uint32_t capacity, const char* text) {
  uint32_t i = 0;
  for (; text[i] && i + 1 < capacity; ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}

void PrintNumber(char16_t* out, uint32_t capacity, uint32_t limit, const char* format, int32_t value) {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  // The limit counts characters without the terminator, hence the + 1: with a limit of 7, 12345678
  // is cut to 1234567.
  Widen(out, std::min(capacity, limit + 1), text);
}

void Row(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  // The formatter's result is not looked at, so a formatter that fails without writing leaves an
  // empty string here.
  out[0] = 0;
  gUIRowFormatter(out, capacity, row, variable, value);
}

XnFontRenderParams& SharedParams() { return gText.mRenderParams; }

XnIFont* StudioFont(uint8_t index) {
  InterfaceFontWrapper* wrapper = index <= 12 ? GetFontTableEntry(index) : nullptr;
  return wrapper ? wrapper->GetStudioFont() : nullptr;
}

XnColour Plain(uint8_t level) {
  XnColour c;
  // Alpha takes the level too, so Plain(128) is half-transparent as well as grey.
  c.alpha = c.red = c.green = c.blue = level;
  c.index = 0;
  return c;
}

}  // namespace

InterfaceTextObjectSprite::InterfaceTextObjectSprite(void* resource) : InterfaceDrawObjectSprite(resource) {
  mColour[0] = mColour[1] = mColour[2] = 255;
}

void InterfaceTextObjectSprite::ChangeText(uint32_t mask, DOChange* change) {
  InterfaceDrawObjectSprite::Change(mask, change);
  const DOTextChange* t = change->text;
  // The mask joins the bits handled below; without one of them change->text is not needed and may
  // be null.
  if (!(mask & 0x7FD00) || !t) return;
  if (mask & 0x400) mJustH = t->justH;
  if (mask & 0x800) mJustV = t->justV;
  if (mask & 0x1000) mWrap = t->wrap;
  if (mask & 0x2000) mWrap2 = t->wrap2;
  if (mask & 0x10000) mFont = t->font;
  if (mask & 0x20000) mFontColours = t->fontColours;
  if (mask & 0x4000) mOffsetX = t->offsetX;
  if (mask & 0x8000) mOffsetY = t->offsetY;
  if (mask & 0x40000) {
    // The first byte ends up highest: 255, 128, 0, 64 becomes 0xFF800040.
    std::memcpy(mColour, t->colour, 4);
    mInstance.mColour = static_cast<uint32_t>(mColour[0]) << 24 | static_cast<uint32_t>(mColour[1]) << 16 |
                        static_cast<uint32_t>(mColour[2]) << 8 | mColour[3];
  }
  // Comes last so the text is drawn with the style set above. A style change without new text
  // leaves the drawn pixels as they are until the next text.
  if ((mask & 0x100) && t->text) UpdateTextures(t->text);
}

void InterfaceTextObjectSprite::Change(uint32_t mask, DOChange* change) {
  if (!change || !mask) return;
  // A value takes precedence over the other bits in the mask, which are then not applied. If
  // FormatValue declines, the old picture stays.
  if (mask & 0x80) {
    char16_t text[64];
    text[0] = 0;
    if (!FormatValue(mask, *change, text, 64)) return;
    InterfaceDrawObjectSprite::Change(0x100, change);
    UpdateTextures(text);
    return;
  }
  // Bit 0x8 carries a position in 1024ths, as a scroll bar sends it, and only the number kind
  // words it; for the others it goes on to ChangeText.
  if ((mask & 0x8) && dynamic_cast<InterfaceNumberTextObject*>(this)) {
    char16_t text[64];
    if (FormatValue(mask, *change, text, 64)) {
      UpdateTextures(text);
      return;
    }
  }
  ChangeText(mask, change);
}

// Gives the rectangle to lay text out in, in pixels of the object's own area. Without wrapping it
// is made about 16384 wide so that lines have no edge to break at, and placed so that the aligned
// side or centre stays put: centred in a width of 200 with no offset, it runs from -8092 to 8292.
XnRect InterfaceTextObjectSprite::LayoutRect(uint8_t& formatterJust) const {
  uint8_t j = mJustH;
  AdjustJustificationForHebrew(j);
  const int32_t W = mPixelWidth, H = mPixelHeight;
  // Offsets are in interface units, 2048 by 1536 for the whole screen: 16 units across a screen
  // 1024 pixels wide are 8 pixels.
  const int32_t ox = mOffsetX * gUIRealScreenWidth / 2048, oy = mOffsetY * gUIRealScreenHeight / 1536;
  // 0xFF tells the caller to leave the formatter's horizontal justification alone.
  formatterJust = 0xFF;
  switch (j) {
    case 0:
      formatterJust = XnTextFormatter::kLeft;
      return mWrap ? XnRect{ox, oy, W, H} : XnRect{ox, oy, 16384, H};
    case 1:
      formatterJust = XnTextFormatter::kCentreH;
      return mWrap ? XnRect{ox, oy, W, H} : XnRect{(W >> 1) - 8192 + ox, oy, (W >> 1) + 8192, H};
    case 2:
      formatterJust = XnTextFormatter::kRight;
      // The offset counts inwards from the right edge here, so it shortens the rectangle instead
      // of shifting it.
      return mWrap ? XnRect{0, 0, W - ox, H - oy} : XnRect{W - 16384, 0, W - ox, H - oy};
    default:
      return XnRect{0, 0, 0, 0};
  }
}

XnFontRenderParams& InterfaceTextObjectSprite::PrepareFont(bool useFontColours) {
  static const uint32_t kVertical[3] = {XnTextFormatter::kTop, XnTextFormatter::kCentreV, XnTextFormatter::kBottom};
  if (mJustV <= 2) mFormatter.SetVerticalJustification(kVertical[mJustV]);
  XnFontRenderParams& params = SharedParams();
  // Set before the colour choice below, which depends on what this font can do.
  params.SetFont(StudioFont(mFont));
  // A font that cannot draw in colours of its own (the 4-bit fonts) is drawn white as well, so the
  // tint gives its colour: left without a style it would draw nothing.
  if (useFontColours && (mFontColours == 0 || params.UsePreColoured() != 0)) {
    XnColour white = Plain(255);
    // Plain leaves the index at 0, so the palette entry for white is looked up separately.
    white.index = QdPalette_FindColour(_qdGlobalPalette, 255, 255, 255);
    params.UseReColour(white);
  }
  params.UseAlphaWriteMode();
  return params;
}

void InterfaceTextObjectSprite::PrepareArea() {
  // Static because the drawing code keeps using this area after the method has returned; a local
  // one would be gone by then.
  static XnRenderArea area;
  MakeRenderArea(mEngineData.mPixels, &area, mEngineData.mWidth, mEngineData.mHeight);
  QdDraw_SetCurrent(&area);
  // A hook that returns true has prepared the background itself, so clearing would wipe out its
  // work.
  if (mPreDraw && mPreDraw(&area)) return;
  if (mEngineData.mPixels) {
    std::memset(mEngineData.mPixels, 0,
                static_cast<size_t>(mEngineData.mWidth) * mEngineData.mHeight * area.m_format.BytesPerPixel());
  }
}

void InterfaceTextObjectSprite::FinishDrawing(const XnRect& bounds) {
  mDrawn = bounds;
  const int32_t sw = gUIRealScreenWidth > 0 ? gUIRealScreenWidth : 1, sh = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1;
  // The drawn bounds are in pixels but mExtent is in interface units: a right edge at pixel 100 on
  // a screen 1024 wide lies 200 units right of mPosition.left.
  mExtent.Set(static_cast<int16_t>(mPosition.left + bounds.left * 2048 / sw),
              static_cast<int16_t>(mPosition.top + bounds.top * 1536 / sh),
              static_cast<int16_t>(mPosition.left + bounds.right * 2048 / sw),
              static_cast<int16_t>(mPosition.top + bounds.bottom * 1536 / sh));
  mEngineData.RefreshPartialTexture();
}

void InterfaceTextObjectSprite::UpdateTextures(const char16_t* text) {
  if (!text || !MatchTexelFormat()) return;
  PortRememberText(text);
  uint8_t just = 0;
  const XnRect rect = LayoutRect(just);
  if (just != 0xFF) mFormatter.SetHorizontalJustification(just);
  XnFontRenderParams& params = PrepareFont(true);
  PrepareArea();
  XnRect bounds = {0, 0, 0, 0};
  mFormatter.Draw(rect, UIMain_ConvertString(text), params, &bounds);
  FinishDrawing(bounds);
}

// Draws the text twice, a grey copy shifted left and down and then white on top; in the other
// order the shadow would cover the letters. PrepareFont is told to leave the colours alone because
// both are set here.
void InterfaceTitleTextObject::UpdateTextures(const char16_t* text) {
  if (!text || !MatchTexelFormat()) return;
  PortRememberText(text);
  uint8_t just = 0;
  const XnRect rect = LayoutRect(just);
  if (just != 0xFF) mFormatter.SetHorizontalJustification(just);
  XnFontRenderParams& params = PrepareFont(false);
  PrepareArea();
  const char* converted = UIMain_ConvertString(text);
  // The shadow distance grows with the font scale and is rounded to whole pixels: 2 at scale 1, 3
  // at scale 1.5.
  const int32_t d = gXnFontScale == 1.0f ? 2 : static_cast<int32_t>(gXnFontScale * 2.0f + 0.5f);
  XnRect shadow = {rect.left - d, rect.top + d, rect.right - d, rect.bottom + d};
  XnRect bounds = {0, 0, 0, 0};
  params.UseReColour(Plain(128));
  mFormatter.Draw(shadow, converted, params, &bounds);
  params.UseReColour(Plain(255));
  mFormatter.Draw(rect, converted, params, &bounds);
  FinishDrawing(bounds);
}

// ---- Value kinds ----

bool InterfaceNumberTextObject::FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) {
  // Bit 0x80 prints the number as it is; bit 0x8 reads it as 1024ths, so 256 becomes 25.00 %.
  if (mask & 0x80) {
    PrintNumber(out, capacity, 31, "%d", change.value);
    return true;
  }
  if (mask & 0x8) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %%", static_cast<double>(static_cast<float>(change.value) * 100.0f / 1024.0f));
    Widen(out, capacity, text);
    return true;
  }
  return false;
}

bool InterfaceCashTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  const int32_t v = change.value;
  if (v >= 0) {
    Row(out, capacity, 449, 13, v);
  } else {
    // The row gets the amount without its sign, so -500 passes 500. Negating as unsigned avoids
    // the signed overflow that the smallest int32_t would cause.
    Row(out, capacity, 450, 19, static_cast<int32_t>(0u - static_cast<uint32_t>(v)));
  }
  return true;
}

bool InterfaceCashAndGTickTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  const int32_t v = change.value;
  // The mark itself still belongs to the lower band and is shown whole; one more than the mark is
  // shown as 1.
  if (v >= 0 && v <= kGoldenTicketMark) {
    Row(out, capacity, 449, 13, v);
  } else if (v > kGoldenTicketMark) {
    Row(out, capacity, 449, 13, v - kGoldenTicketMark);
  } else if (v >= -kGoldenTicketMark) {
    Row(out, capacity, 455, 23, -v);
  } else {
    // Below the negative mark, both the sign and the mark are taken off: five below it passes 5.
    Row(out, capacity, 450, 19, static_cast<int32_t>(0u - static_cast<uint32_t>(v) - kGoldenTicketMark));
  }
  return true;
}

bool InterfaceNullCashTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  if (change.value != 0) {
    Row(out, capacity, 449, 13, change.value);
  } else {
    // Zero gives an empty text but still returns true, so the caller redraws and the previous
    // amount disappears.
    out[0] = 0;
  }
  return true;
}

bool InterfacePercentTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  Row(out, capacity, 451, 20, change.value);
  return true;
}

bool InterfaceVisitorNumTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  if (change.value != 0) {
    PrintNumber(out, capacity, 63, "%d", change.value);
  } else {
    // Zero has a row of its own, which takes no number, hence the variable of -1.
    Row(out, capacity, 457, -1, 0);
  }
  return true;
}

bool InterfaceVisitorTimeTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  const int32_t v = change.value;
  if (v <= 24) {
    Row(out, capacity, 441, 11, v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v);
  } else if (v <= 48) {
    // Above 24 the value is divided by 24 and the remainder dropped: 30 passes 1 to this row, and
    // 72 passes 3 to the next.
    Row(out, capacity, 442, 8, v / 24);
  } else {
    Row(out, capacity, 443, 8, v / 24);
  }
  return true;
}

bool InterfaceRankTextObject::FormatValue(uint32_t, const DOChange& change, char16_t* out, uint32_t capacity) {
  // The largest int32_t stands for having no rank and is shown as a dash.
  if (change.value == 2147483647) {
    Widen(out, capacity, "-");
  } else {
    PrintNumber(out, capacity, 7, "%d", change.value);
  }
  return true;
}

// ---- Caret kinds ----

InterfaceCursorPosTextObjectSprite::InterfaceCursorPosTextObjectSprite(void* resource)
    : InterfaceTextObjectSprite(resource) {
  // Switched on before the first drawing, so the formatter has the character positions that Query
  // reads.
  mFormatter.m_computePositions = true;
}

// Kind 1 gives the place of the character at an index, kind 2 the size a text would take, measured
// without drawing; other kinds give null. Both answers are in interface units and share
// gUIQueryRect, so a caller must copy the result before the next query.
CoolRect* InterfaceCursorPosTextObjectSprite::Query(uint32_t kind, uint64_t argument) {
  const int32_t sw = gUIRealScreenWidth > 0 ? gUIRealScreenWidth : 1, sh = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1;
  if (kind == 1) {
    const int64_t index = static_cast<int32_t>(argument);
    XnPoint p = mFormatter.m_caret;
    // An index outside the array, such as -1, falls back to the formatter's caret.
    if (index >= 0 && index < mFormatter.GetCharPositionArraySize()) p = mFormatter.GetCharPositionArray()[index];
    gUIQueryRect.Set(static_cast<int16_t>(p.x * 2048 / sw), static_cast<int16_t>(p.y * 1536 / sh), 0, 0);
    return &gUIQueryRect;
  }
  if (kind == 2 && argument) {
    const auto* text = reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(argument));
    uint8_t just = 0;
    const XnRect rect = LayoutRect(just);
    if (just != 0xFF) mFormatter.SetHorizontalJustification(just);
    XnFontRenderParams& params = PrepareFont(true);
    XnRect bounds = {0, 0, 0, 0};
    mFormatter.Measure(rect, UIMain_ConvertString(text), params, &bounds);
    const int16_t height = static_cast<int16_t>(mPosition.bottom - mPosition.top);
    const int16_t bottom = static_cast<int16_t>(bounds.bottom * 1536 / sh);
    gUIQueryRect.Set(static_cast<int16_t>(bounds.left * 2048 / sw), static_cast<int16_t>(bounds.top * 1536 / sh),
                     static_cast<int16_t>(bounds.right * 2048 / sw), bottom > height ? height : bottom);
    return &gUIQueryRect;
  }
  return nullptr;
}

void InterfacePasswordTextObject::Change(uint32_t mask, DOChange* change) {
  if (!change || !mask) return;
  if ((mask & 0x100) && change->text && change->text->text) {
    static char16_t stars[512];
    uint32_t i = 0;
    // One star for each 16-bit unit, up to 511. UpdateTextures receives only the stars, so the
    // typed text is neither drawn nor remembered by it.
    for (const char16_t* p = change->text->text; *p && i + 1 < 512; ++p) stars[i++] = u'*';
    stars[i] = 0;
    UpdateTextures(stars);
    return;
  }
  ChangeText(mask & ~0x100u, change);
}
