/*
 * Measures interface text in one of two ways: from a table of fixed glyph sizes, or through a
 * studio font. mIsWrapper picks the way inside the measuring methods, so callers treat both kinds
 * alike. The wrappers in gUIFontTable are numbered at start-up and chosen by the text system's
 * current font set, while gInGameFont is a separate glyph-table font built for a screen size and
 * dropped before a new game.
 */
#include "game/interface/InterfaceFont.h"

#include <cstddef>
#include <new>

#include "game/game_text.h"
#include "studio/XnIFont.h"
#include "studio/XnIUnicodeToMB.h"

InterfaceFontWrapper gUIFontTable[kUIFontSets * kUIFontsPerSet];
InterfaceFont* gInGameFont = nullptr;

namespace {
// Runs during static initialisation, after gUIFontTable above it in this source has been
// constructed. Entry 15 becomes font 2 of set 1, as 15 % 13 is 2.
struct NumberTable {
  NumberTable() {
    for (int32_t i = 0; i < kUIFontSets * kUIFontsPerSet; ++i) gUIFontTable[i].mFontIndex = i % kUIFontsPerSet;
  }
} gNumberTable;
}  // namespace

InterfaceFont::~InterfaceFont() { Release(); }

void InterfaceFont::Gen8x8DebugFont(uint16_t count, uint16_t glyphWidth, uint16_t spacing, uint16_t lineHeight,
                                    uint16_t glyphHeight) {
  Release();
  mSpacing = static_cast<int16_t>(spacing);
  mGlyphs = new (std::nothrow) InterfaceGlyph[count];
  // With no table the width methods answer 0.
  if (!mGlyphs) return;
  mGlyphCount = count;
  for (uint16_t i = 0; i < count; ++i) {
    mGlyphs[i] = InterfaceGlyph{static_cast<uint8_t>(glyphWidth), static_cast<uint8_t>(glyphHeight), {0, 0}, 0};
  }
  mLineHeight = static_cast<int16_t>(lineHeight);
}

void InterfaceFont::Release() {
  delete[] mGlyphs;
  mGlyphs = nullptr;
}

uint16_t InterfaceFont::GetHeight() const {
  if (mIsWrapper) return mStudioFont ? static_cast<uint16_t>(mStudioFont->GetVerticalSpacing() & 0xFF) : 0;
  return static_cast<uint16_t>(mLineHeight);
}

int32_t UI_StudioCharWidth(XnIFont* font, char16_t character) {
  if (!font) return 0;
  const uint32_t code = gText.mFromUnicode ? gText.mFromUnicode->LocateValue(character) : character;
  return static_cast<int32_t>(font->GetCharSize(static_cast<uint16_t>(code)).width);
}

int32_t InterfaceFont::GetCharWidth(char16_t character) const {
  if (mIsWrapper) return UI_StudioCharWidth(mStudioFont, character);
  if (mGlyphs && character < mGlyphCount) return mGlyphs[character].width + mSpacing;
  return 0;
}

uint16_t InterfaceFont::GetWidth(const char16_t* text, int32_t first, int32_t second) const {
  if (mIsWrapper) {
    if (!text || first >= second || first < 0) return 0;
    uint16_t sum = 0;
    for (int32_t i = first; i < second && text[i]; ++i) sum = static_cast<uint16_t>(sum + GetCharWidth(text[i]));
    return sum;
  }
  if (!text || !mGlyphs) return 0;
  int32_t n = 0;
  while (text[n]) ++n;
  if (n == 0 || first < 0) return 0;
  // A second below first means up to the end of the text: for five characters, 0 and -1 give last
  // = 4. The glyph table counts last itself, whereas the wrapper branch stops before second.
  const int32_t last = second < first ? n - 1 : second;
  if (!(first < last && first <= n && last <= n)) return 0;
  uint16_t sum = 0;
  for (int32_t i = first; i <= last && i < n; ++i) {
    if (text[i] < mGlyphCount) sum = static_cast<uint16_t>(sum + mSpacing + mGlyphs[text[i]].width);
  }
  return sum;
}

// Answers the index of the character that uses up the width. With characters 8 wide and a width of
// 20, 12, 4 and -4 remain, so the answer is first + 2; a text that fits gives its last index.
int32_t InterfaceFont::LastCharIn(const char16_t* text, int32_t first, int32_t width) const {
  if (!mIsWrapper) return 0;
  if (width <= 0 || !text) return first - 1;
  int32_t left = width;
  int32_t i = first;
  for (; text[i]; ++i) {
    left -= GetCharWidth(text[i]);
    if (left < 1) return i;
  }
  return i - 1;
}

InterfaceFontWrapper::InterfaceFontWrapper(XnIFont* font) {
  mIsWrapper = true;
  mStudioFont = font;
}

InterfaceFontWrapper* GetFontTableEntry(int32_t index) {
  if (index < 0 || index >= kUIFontsPerSet) return nullptr;
  // A font set outside the table falls back to set 0. Set 2 with index 5 is entry 31.
  const int32_t set = gText.mFontSet >= 0 && gText.mFontSet < kUIFontSets ? gText.mFontSet : 0;
  return &gUIFontTable[set * kUIFontsPerSet + index];
}

void UI_MakeInGameFont(int32_t screenWidth, int32_t screenHeight) {
  UI_ReleaseInGameFont();
  if (screenWidth <= 0 || screenHeight <= 0) return;
  gInGameFont = new InterfaceFont;
  // The sizes shrink as the screen grows: 640 by 480 gives glyphs 25 wide and 25 high with a line
  // height of 38.
  gInGameFont->Gen8x8DebugFont(255, static_cast<uint16_t>(16384 / screenWidth), 0,
                               static_cast<uint16_t>(18432 / screenHeight), static_cast<uint16_t>(12288 / screenHeight));
}

void UI_ReleaseInGameFont() {
  delete gInGameFont;
  gInGameFont = nullptr;
}

void __sinit_3DFont_cpp() {
  // This game draws no text in 3D, so the module keeps no light of its own.
}

void __sinit_InGame_cpp() {
  // The game makes the font for its screen size; a font left by an earlier game goes.
  UI_ReleaseInGameFont();
}
