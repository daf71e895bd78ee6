// Text through the function front: a pluggable character renderer measures and draws one
// character of the current font; on top of it plain text with newlines, measuring, and text
// word-wrapped into a rectangle with horizontal and vertical alignment, each for 8-bit and 16-bit
// codes. Also a built-in cheap 4 x 6 font for 8-bit areas and two renderers over sprite fonts.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/draw/XnPixFormat.h"

struct XnTextRender {
  // Installs the font: stores into the slot what the other operations receive; negative refuses.
  int32_t (*OnSelect)(void** slot, void* font);
  // Tells the outgoing renderer which renderer and font follow it.
  void (*OnDeselect)(void* font, const XnTextRender* next, void* nextFont);
  // Writes the character's width and height; callers zero the size first.
  void (*OnMeasure)(void* font, XnSize* size, uint32_t code);
  // Draws the character with its top-left at (x, y); returns how far x moves.
  int32_t (*OnDrawChar)(void* font, int32_t x, int32_t y, uint32_t code, XnColour colour);
};

extern const XnTextRender* gQdTextRender;
extern void* gQdTextFont;

// Renderers over sprite fonts: an array of XnSprite in which code c is element c - 32.
extern const XnTextRender _qdSpriteRender;
extern const XnTextRender _qdOneColourSpriteRender;

// The cheap font, codes 32 to 154: six rows from the top, bit 0 the leftmost of three pixels.
extern const uint8_t kCheapGlyphs[123][6];

// Formatted-text flags: of bits 0-3 the lowest set decides, of bits 4-7 bit 4 is tested first.
inline constexpr uint32_t kQdTextLeft = 0x01, kQdTextRight = 0x02, kQdTextCentre = 0x04, kQdTextJustify = 0x08,
                          kQdTextTop = 0x10, kQdTextBottom = 0x20, kQdTextMiddle = 0x40, kQdTextSpread = 0x80;

// 0, or -1 when the renderer refuses the font (no renderer is current then).
int32_t QdDraw_SetTextFont(const XnTextRender* render, void* font);
uint32_t QdDraw_GetTextCharacterWidth(uint32_t code);
uint32_t QdDraw_GetTextCharacterHeight(uint32_t code);

void QdDraw_Text(int32_t x, int32_t y, const char* text, XnColour colour);
void QdDraw_UnicodeText(int32_t x, int32_t y, const char16_t* text, XnColour colour);
// Exactly count codes, newlines not interpreted.
void draw_text_chars(int32_t x, int32_t y, const char* text, uint32_t count, XnColour colour);
void draw_text_chars(int32_t x, int32_t y, const char16_t* text, uint32_t count, XnColour colour);
void QdDraw_FormattedText(const XnRect* rect, const char* text, uint32_t flags, XnColour colour);
void QdDraw_UnicodeFormattedText(const XnRect* rect, const char16_t* text, uint32_t flags, XnColour colour);
void QdDraw_CheapText(int32_t x, int32_t y, const char* text, XnColour colour);
void QdDraw_UnicodeCheapText(int32_t x, int32_t y, const char16_t* text, XnColour colour);

// The widest line's width; the size (may be null) also gets the height.
uint32_t QdDraw_GetTextSize(const char* text, XnSize* size);
uint32_t QdDraw_GetUnicodeTextSize(const char16_t* text, XnSize* size);
int32_t QdDraw_GetFormattedTextHeight(uint32_t width, const char* text);
int32_t QdDraw_GetUnicodeFormattedTextHeight(uint32_t width, const char16_t* text);
// The widths of the codes up to the first white space or the end; count (may be null) gets how many.
uint32_t word_width(const char* text, uint32_t* count);
uint32_t word_width(const char16_t* text, uint32_t* count);
