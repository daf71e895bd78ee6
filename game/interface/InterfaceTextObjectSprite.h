// Text draw objects: a sprite whose texture holds a text laid out by the text formatter, and the
// kinds that turn a window's value into money, tickets, percentages, visitor counts and times.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceDrawObjectSprite.h"
#include "studio/draw/XnTextFormatter.h"

class InterfaceTextObjectSprite : public InterfaceDrawObjectSprite {
 public:
  explicit InterfaceTextObjectSprite(void* resource = nullptr);
  void Change(uint32_t mask, DOChange* change) override;
  void UpdateTextures(const char16_t* text) override;

  uint8_t mJustH = 0;
  uint8_t mJustV = 1;
  uint8_t mWrap = 0;
  uint8_t mWrap2 = 0;
  uint8_t mFont = 0;
  uint8_t mFontColours = 255;
  int16_t mOffsetX = 0, mOffsetY = 0;
  XnTextFormatter mFormatter;
  // The last bounds the formatter reported, in pixels of the texture.
  XnRect mDrawn = {0, 0, 0, 0};

 protected:
  // The layout rectangle in texture pixels; false when the justification is unknown.
  XnRect LayoutRect(uint8_t& formatterJust) const;
  // Steps 4 and 5 of drawing: vertical justification and the font; the render parameters used.
  XnFontRenderParams& PrepareFont(bool useFontColours);
  // Wraps the texture as the current render area and clears it unless the pre-draw callback drew.
  void PrepareArea();
  void FinishDrawing(const XnRect& bounds);
  // A value change: draws the value's text and answers true; false for a change to handle as text.
  virtual bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) { return false; }
  void ChangeText(uint32_t mask, DOChange* change);
};

class InterfaceNumberTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfaceCashTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfaceCashAndGTickTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfaceNullCashTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfacePercentTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfaceVisitorNumTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfaceVisitorTimeTextObject : public InterfaceTextObjectSprite {
 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};
class InterfaceRankTextObject : public InterfaceTextObjectSprite {
 public:
  using InterfaceTextObjectSprite::InterfaceTextObjectSprite;

 protected:
  bool FormatValue(uint32_t mask, const DOChange& change, char16_t* out, uint32_t capacity) override;
};

// Edit boxes ask where the characters went.
class InterfaceCursorPosTextObjectSprite : public InterfaceTextObjectSprite {
 public:
  explicit InterfaceCursorPosTextObjectSprite(void* resource = nullptr);
  CoolRect* Query(uint32_t kind, uint64_t argument) override;
};

class InterfacePasswordTextObject : public InterfaceCursorPosTextObjectSprite {
 public:
  using InterfaceCursorPosTextObjectSprite::InterfaceCursorPosTextObjectSprite;
  void Change(uint32_t mask, DOChange* change) override;
};

class InterfaceTitleTextObject : public InterfaceTextObjectSprite {
 public:
  using InterfaceTextObjectSprite::InterfaceTextObjectSprite;
  void UpdateTextures(const char16_t* text) override;
};

// One integer variable tag (variable < 0 for none) formatted into a row of the interface text
// table; answers the status of the formatting. Replaceable so a language need not be loaded.
extern int32_t (*gUIRowFormatter)(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value);
int32_t UI_FormatRowFromTable(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value);

// The value that tells money from golden tickets in the cash-and-tickets kind.
inline constexpr int32_t kGoldenTicketMark = 0x0EEEEEEE;
