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
InterfaceTitleTextObject* UI_MakeTitleTextObject(void* resource);
InterfaceRankTextObject* UI_MakeRankTextObject(void* resource);
