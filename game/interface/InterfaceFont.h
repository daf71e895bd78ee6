// Interface fonts: the glyph-table debug font and the wrappers that measure through a studio font.
#pragma once

#include <cstdint>

class XnIFont;

struct InterfaceGlyph {
  uint8_t width;
  uint8_t height;
  uint8_t unused[2];
  uint32_t zero;
};

class InterfaceFont {
 public:
  InterfaceFont() = default;
  InterfaceFont(const InterfaceFont&) = delete;
  InterfaceFont& operator=(const InterfaceFont&) = delete;
  virtual ~InterfaceFont();

  void Gen8x8DebugFont(uint16_t count, uint16_t glyphWidth, uint16_t spacing, uint16_t lineHeight,
                       uint16_t glyphHeight);
  void Release();
  uint16_t GetHeight() const;
  int32_t GetCharWidth(char16_t character) const;
  uint16_t GetWidth(const char16_t* text, int32_t first, int32_t second) const;
  int32_t LastCharIn(const char16_t* text, int32_t first, int32_t width) const;

  uint16_t mGlyphCount = 0;
  int16_t mSpacing = 2;
  int16_t mKind = 2;
  int16_t mLineHeight = 0;
  InterfaceGlyph* mGlyphs = nullptr;
  // The font's place (0 to 12) in its font set; windows pass its low byte to their draw objects.
  int32_t mFontIndex = 0;

 protected:
  // Set by the wrapper; the base keeps it so the measuring needs no virtual calls.
  bool mIsWrapper = false;
  XnIFont* mStudioFont = nullptr;
};

class InterfaceFontWrapper : public InterfaceFont {
 public:
  explicit InterfaceFontWrapper(XnIFont* font = nullptr);
  void SetStudioFont(XnIFont* font) { mStudioFont = font; }
  XnIFont* GetStudioFont() const { return mStudioFont; }
};

inline constexpr int32_t kUIFontSets = 4, kUIFontsPerSet = 13;
// The text system's 52 wrappers, four sets of 13 numbered 0 to 12 within each set.
extern InterfaceFontWrapper gUIFontTable[kUIFontSets * kUIFontsPerSet];
// The wrapper of an index in the current font set; null beyond 12.
InterfaceFontWrapper* GetFontTableEntry(int32_t index);
// The width of one character through a studio font, by way of the language's code page.
int32_t UI_StudioCharWidth(XnIFont* font, char16_t character);

extern InterfaceFont* gInGameFont;
// Makes the glyph-table font for the real screen size; released by UI_ReleaseInGameFont.
void UI_MakeInGameFont(int32_t screenWidth, int32_t screenHeight);
void UI_ReleaseInGameFont();

// Put the modules' globals into their start state before a game starts.
void __sinit_3DFont_cpp();
void __sinit_InGame_cpp();
