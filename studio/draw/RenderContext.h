// The function front's engines, one per depth. Each engine object is the 32-bit tag of its depth;
// the engines read the current area, origin, clip, pixel caps, flags and tables from the front's
// globals and clip every pixel they write.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/XnPixFormat.h"

struct RenderBase {
  uint32_t depth;
};

#define KVL_RENDER_CONTEXT_OPERATIONS                                                                            \
  void QdDraw_Pixel(int32_t x, int32_t y, XnColour colour);                                                      \
  void QdDraw_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, XnColour colour);                             \
  void QdDraw_HorizontalLine(int32_t x, int32_t y, int32_t length, XnColour colour);                             \
  void QdDraw_VerticalLine(int32_t x, int32_t y, int32_t length, XnColour colour);                               \
  void QdDraw_Rectangle(const XnRect& rect, XnColour colour);                                                    \
  void QdDraw_RectangleOutline(const XnRect& rect, XnColour colour);                                             \
  void QdDraw_RectangleFilled(const XnRect& rect, XnColour colour);                                              \
  void QdDraw_Circle(int32_t x, int32_t y, uint32_t radius, XnColour colour);                                    \
  void QdDraw_CircleOutline(int32_t x, int32_t y, uint32_t radius, XnColour colour);                             \
  void QdDraw_CircleFilled(int32_t x, int32_t y, uint32_t radius, XnColour colour);                              \
  void QdDraw_Triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, XnColour colour); \
  void QdDraw_ClearClipWindow(XnColour colour);                                                                  \
  void QdDraw_PropText(int32_t x, int32_t y, const char* text, XnColour colour);                                 \
  void QdDraw_UnicodePropText(int32_t x, int32_t y, const char16_t* text, XnColour colour);                      \
  void QdDraw_OneColourSprite(int32_t x, int32_t y, const XnSprite* sprite, XnColour colour);                    \
  void QdDraw_Sprite(int32_t x, int32_t y, const XnSprite* sprite);

struct RenderContext8 : RenderBase {
  KVL_RENDER_CONTEXT_OPERATIONS
};
struct RenderContext16 : RenderBase {
  KVL_RENDER_CONTEXT_OPERATIONS
};
struct RenderContext24 : RenderBase {
  KVL_RENDER_CONTEXT_OPERATIONS
};
struct RenderContext32 : RenderBase {
  KVL_RENDER_CONTEXT_OPERATIONS
};

#undef KVL_RENDER_CONTEXT_OPERATIONS

static_assert(sizeof(RenderContext8) == 4 && sizeof(RenderContext32) == 4);

// The built-in proportional font for codes 32 to 135: glyph c is entry c - 32. Rows 0 to 5 (bit
// 0x40 the leftmost of five columns), the advance in pixels, then 0.
extern const uint8_t kKvlPropFont8[104][8];

// The engine tags, holding 8, 16, 24 and 32.
extern RenderContext8 _qdRenderContext8;
extern RenderContext16 _qdRenderContext16;
extern RenderContext24 _qdRenderContext24;
extern RenderContext32 _qdRenderContext32;
