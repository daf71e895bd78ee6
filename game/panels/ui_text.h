// Panel text helpers: drawing and measuring a text in a rectangle with the interface fonts, the
// text of a postcard, render areas over raw pixels, Hebrew justification and the title colour.
#pragma once

#include <cstdint>

#include "game/interface/CoolRegion.h"
#include "studio/draw/XnRenderArea.h"

class InterfaceWindow;
class InterfaceTitleTextObject;
class InterfaceRankTextObject;

extern XnRenderArea gUIRenderArea;
extern uint8_t gUIRenderAreaInUse;
// The rectangle every query of a text draw object answers in.
extern CoolRect gUIQueryRect;

// 0 (left) and 2 (right) swap in Hebrew.
void AdjustJustificationForHebrew(uint8_t& justification);
void UI_DrawText(const char16_t* text, const XnRect& rect, const XnColour& colour, uint8_t font, uint8_t justH,
                 uint8_t justV, int32_t wrap, XnRect* drawn, int32_t useCurrentArea);
void UI_MeasureText(const char16_t* text, const XnRect& rect, uint8_t font, uint8_t justH, uint8_t justV, int32_t wrap,
                    XnRect* result);
// The colour word is 0xRRGGBB00.
void UI_DrawPostcardText(const char16_t* text, uint32_t* pixels, int32_t width, int32_t height, const XnRect& rect,
                         uint32_t colour);
void MakeRenderArea(void* pixels, XnRenderArea* area, int32_t width, int32_t height);
void MakeRenderAreaFromRAW(void* pixels, int32_t width, int32_t height, int32_t kind, XnRenderArea* area);
void UI_TITLE_COLOUR(InterfaceWindow* window);

// The interface's shared conversion buffers: every call overwrites the last result.
inline constexpr int32_t kUIWideBufferLength = 16384;
// A row of the interface text table, or null when the table has no such row.
const char16_t* UIMain_GetString(uint32_t row);
// Row `row` of the interface texts into `out`, with `value` as the integer variable numbered
// `variable` (the number the row's text names; -1 for none); empty for a negative row.
void UIMain_RowText(char16_t* out, uint32_t capacity, int32_t row, int32_t variable = -1, int32_t value = 0);
// 8-bit text of the language's code page to UTF-16 (at most 512 characters); null for null.
const char16_t* UIMain_ConvertMulti(const char* text);
const char16_t* UIMain_ConvertMulti(char* text);
// UTF-16 text to the fonts' 8-bit code page (at most 16383 characters), in a shared buffer.
const char* UIMain_ConvertString(const char16_t* text);
// The panel's title window (child `id`): widened by half its width each side and given the shared
// title object the first time, then showing the text.
void UIMain_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text);
// A list column heading: a text sprite over the library's "!cbut" frame in the font (none above 12)
// and colour given; answers the help id.
int32_t MAKECOLUMNBUTTON(InterfaceWindow* button, const char16_t* text, int32_t font, int32_t red, int32_t green,
                         int32_t blue, int32_t helpId);
// The version tag: "v" and the program's version in font 6, its bottom right corner at (1984, 1472),
// under the root window or (onRoot false) the lobby's window; the window, or null without a parent.
inline constexpr int32_t kVersionTagId = 9239893;
InterfaceWindow* UI_CreateVersionNumber(bool onRoot);
InterfaceTitleTextObject* UI_MakeTitleTextObject(void* resource);
InterfaceRankTextObject* UI_MakeRankTextObject(void* resource);

// Put the modules' globals into their start state before a game starts.
void __sinit_ui_utils_cpp();
void __sinit_ui_textmanager_cpp();
