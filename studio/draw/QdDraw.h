// The function front: one current render area for the program in globals, with a viewport, a clip
// rectangle, draw flags and fade and ghost tables, and one call per shape handed to the engine of
// the current depth. Coordinates are relative to the viewport's top-left pixel.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/RenderContext.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

struct XnSurface;

extern XnRenderArea* _qdpCurrentRA;
extern XnRect _qdCurrentViewPort;
extern uint8_t* _qdCurrentOriginPtr;
extern XnRect _qdCurrentClipRect;
extern RenderBase* _qdpRenderBase;
extern XnPixelCaps _qdCurrentPixelCaps;
extern uint32_t _qdCurrentDrawFlags;
extern uint8_t* _qdCurrentGhostTable;
extern uint8_t* _qdpCurrentFadeTable;
extern uint8_t* _qdpCurrentFadeRow;
extern XnPalette _qdGlobalPalette[256];

// Draw flags.
inline constexpr uint32_t kQdDrawMirror = 0x01, kQdDrawFlip = 0x02, kQdDrawOutline = 0x04, kQdDrawGhost = 0x08,
                          kQdDrawGhostSwapped = 0x10, kQdDrawFade = 0x20;

void QdDraw_SetCurrent(XnRenderArea* area);
void QdDraw_SetCurrent(XnSurface* surface);
void QdDraw_SetViewPort(const XnRect* rect);
void QdDraw_SetClipRect(const XnRect* rect);
void QdDraw_ReleaseViewPort();
void QdDraw_ReleaseClipRect();
XnRect* QdDraw_GetViewPort();
XnRect* QdDraw_GetClipRect();

void QdDraw_Pixel(int32_t x, int32_t y, XnColour colour);
void QdDraw_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, XnColour colour);
void QdDraw_HorizontalLine(int32_t x, int32_t y, int32_t length, XnColour colour);
void QdDraw_VerticalLine(int32_t x, int32_t y, int32_t length, XnColour colour);
// A null rectangle means the current clip rectangle.
void QdDraw_Rectangle(const XnRect* rect, XnColour colour);
void QdDraw_Rectangle(const XnRect& rect, XnColour colour);
void QdDraw_RectangleOutline(const XnRect* rect, XnColour colour);
void QdDraw_RectangleOutline(const XnRect& rect, XnColour colour);
void QdDraw_RectangleFilled(const XnRect* rect, XnColour colour);
void QdDraw_RectangleFilled(const XnRect& rect, XnColour colour);
void QdDraw_Circle(int32_t x, int32_t y, uint32_t radius, XnColour colour);
void QdDraw_CircleOutline(int32_t x, int32_t y, uint32_t radius, XnColour colour);
void QdDraw_CircleFilled(int32_t x, int32_t y, uint32_t radius, XnColour colour);
void QdDraw_Triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, XnColour colour);
void QdDraw_ClearClipRect(XnColour colour);
void QdDraw_PropText(int32_t x, int32_t y, const char* text, XnColour colour);
void QdDraw_UnicodePropText(int32_t x, int32_t y, const char16_t* text, XnColour colour);
void QdDraw_OneColourSprite(int32_t x, int32_t y, const XnSprite* sprite, XnColour colour);
void QdDraw_Sprite(int32_t x, int32_t y, const XnSprite* sprite);
// Through a 256-byte remapping table, one byte a pixel: for 8-bit areas.
void QdDraw_RemappedSprite(int32_t x, int32_t y, const XnSprite* sprite, const uint8_t* remap);
// The global palette as a 16 x 16 grid of cells, optionally numbered.
void QdDraw_Palette(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight, int32_t withNumbers);
