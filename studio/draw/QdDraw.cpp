/*
 * Keeps the current drawing target in globals and hands drawing calls to the engine for its pixel
 * depth. QdDraw_SetCurrent has to come first: it sets the area, resets viewport and clip
 * rectangle, and picks the engine. Coordinates count from the viewport's top left corner, and the
 * clip rectangle is kept in the same coordinates. Lines, rectangles, circles and triangles are
 * first tested against the clip rectangle and then go through Dispatch; remapped sprites are
 * decoded and written here directly.
 */
#include "studio/draw/QdDraw.h"

#include <algorithm>
#include <cstdio>

#include "studio/draw/QdSurface.h"

XnRenderArea* _qdpCurrentRA = nullptr;
XnRect _qdCurrentViewPort = {0, 0, 0, 0};
// Address of the viewport's pixel (0, 0). It can lie outside the pixel memory when the viewport
// starts outside the area, so writes through it have to stay within the clip rectangle.
uint8_t* _qdCurrentOriginPtr = nullptr;
XnRect _qdCurrentClipRect = {0, 0, 0, 0};
RenderBase* _qdpRenderBase = nullptr;
XnPixelCaps _qdCurrentPixelCaps = {};
uint32_t _qdCurrentDrawFlags = 0;
uint8_t* _qdCurrentGhostTable = nullptr;
uint8_t* _qdpCurrentFadeTable = nullptr;
uint8_t* _qdpCurrentFadeRow = nullptr;
XnPalette _qdGlobalPalette[256];

// The number is the engine's depth, which Dispatch reads through _qdpRenderBase to choose among
// the four.
RenderContext8 _qdRenderContext8 = {{8}};
RenderContext16 _qdRenderContext16 = {{16}};
RenderContext24 _qdRenderContext24 = {{24}};
RenderContext32 _qdRenderContext32 = {{32}};

namespace {

// Signed, so that subtracting a viewport edge can go below zero. Both helpers need a current area.
int32_t AreaWidth() { return static_cast<int32_t>(_qdpCurrentRA->Width()); }
int32_t AreaHeight() { return static_cast<int32_t>(_qdpCurrentRA->Height()); }

void MakeCurrent(XnRenderArea* area) {
  // Set first, because QdDraw_SetViewPort returns at once without a current area. Its null
  // argument then resets viewport and clip rectangle to the whole area, so those of the previous
  // target do not carry over.
  _qdpCurrentRA = area;
  QdDraw_SetViewPort(nullptr);
  switch (area->m_format.bitsPerPixel) {
    case 16:
      _qdpRenderBase = &_qdRenderContext16;
      break;
    case 24:
      _qdpRenderBase = &_qdRenderContext24;
      break;
    case 32:
      _qdpRenderBase = &_qdRenderContext32;
      break;
    default:
      _qdpRenderBase = &_qdRenderContext8;
      break;
  }
  _qdCurrentPixelCaps.Set(area->m_format);
}

// Calls the operation on the engine of the current depth. Without a current area (or with one that
// has no pixels) nothing is drawn.
template <typename Operation>
void Dispatch(Operation&& operation) {
  if (!_qdpCurrentRA || !_qdpCurrentRA->m_memory) return;
  // The operation is a generic lambda compiled for each engine type, so all four engines must
  // offer the method it names.
  switch (_qdpRenderBase ? _qdpRenderBase->depth : 8) {
    case 16:
      operation(_qdRenderContext16);
      break;
    case 24:
      operation(_qdRenderContext24);
      break;
    case 32:
      operation(_qdRenderContext32);
      break;
    default:
      operation(_qdRenderContext8);
      break;
  }
}

// False when the box lies wholly outside the clip rectangle; touching its edge still counts.
bool BoxReaches(XnRect box) {
  // Works on a copy, so corners may come in any order. The comparisons below are strict so that a
  // flat line along the clip's top edge, whose box has no height, still passes.
  QdRect_Normalise(&box);
  const XnRect& clip = _qdCurrentClipRect;
  return !(box.right < clip.left || box.left > clip.right || box.bottom < clip.top || box.top > clip.bottom);
}

// The same in 64 bits, for boxes whose edges leave 32 bits (far lines, huge radii).
bool BoxReaches(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const XnRect& clip = _qdCurrentClipRect;
  const int64_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
  return !(r < clip.left || l > clip.right || b < clip.top || t > clip.bottom);
}

bool CircleReaches(int64_t x, int64_t y, uint32_t radius) {
  // Tests the square around the circle. In 64 bits even the largest radius cannot make x - r wrap
  // round.
  const int64_t r = radius;
  return BoxReaches(x - r, y - r, x + r, y + r);
}

}  // namespace

void QdDraw_SetCurrent(XnRenderArea* area) {
  if (!area) {
    // Clearing the pointer is enough to stop drawing, as Dispatch tests it. The viewport, clip
    // rectangle and flags keep their old values.
    _qdpCurrentRA = nullptr;
    return;
  }
  MakeCurrent(area);
}

void QdDraw_SetCurrent(XnSurface* surface) {
  if (!surface) {
    _qdpCurrentRA = nullptr;
    return;
  }
  // Flags and table pointers are copied, so a change to them in the surface takes effect at the
  // next QdDraw_SetCurrent. The area is held by pointer, so the surface must stay alive while it
  // is current.
  _qdCurrentDrawFlags = surface->m_drawFlags;
  _qdCurrentGhostTable = surface->m_ghostTable;
  _qdpCurrentFadeTable = surface->m_fadeTable;
  _qdpCurrentFadeRow = surface->m_fadeRow;
  // Refresh runs before MakeCurrent, which derives the origin, clip rectangle and engine from the
  // area as it then stands.
  surface->Refresh();
  MakeCurrent(&surface->m_renderArea);
}

void QdDraw_SetViewPort(const XnRect* rect) {
  if (!_qdpCurrentRA) return;
  XnRect view = rect ? *rect : XnRect{0, 0, AreaWidth(), AreaHeight()};
  QdRect_Normalise(&view);
  _qdCurrentViewPort = view;
  // In a 16-bit area with a pitch of 640 bytes, a viewport at left 10, top 2 begins 2 * 640 + 2 *
  // 10 = 1300 bytes in.
  _qdCurrentOriginPtr = _qdpCurrentRA->m_memory
                            ? _qdpCurrentRA->m_memory + static_cast<intptr_t>(view.top) * _qdpCurrentRA->m_pitch +
                                  static_cast<intptr_t>(_qdpCurrentRA->m_format.bitsPerPixel / 8) * view.left
                            : nullptr;
  // The area as seen from the viewport, then cut to the viewport's size. In a 320 x 200 area the
  // viewport {-10, 0, 50, 40} gives {10, 0, 330, 200}, cut to {10, 0, 60, 40}. This replaces an
  // earlier clip rectangle, so set the viewport first.
  XnRect clip{-view.left, -view.top, AreaWidth() - view.left, AreaHeight() - view.top};
  const XnRect whole{0, 0, view.right - view.left, view.bottom - view.top};
  if (!QdRect_Intersection(&clip, &whole)) clip = {0, 0, 0, 0};
  _qdCurrentClipRect = clip;
}

void QdDraw_SetClipRect(const XnRect* rect) {
  if (!_qdpCurrentRA) return;
  const XnRect& view = _qdCurrentViewPort;
  const XnRect whole{0, 0, view.right - view.left, view.bottom - view.top};
  // The request is cut to the viewport and then to the area. The previous clip rectangle plays no
  // part, so a later call can widen it again.
  XnRect wanted = whole;
  if (rect) {
    wanted = *rect;
    QdRect_Normalise(&wanted);
    if (!QdRect_Intersection(&wanted, &whole)) QdRect_Empty(&wanted);
  }
  XnRect clip{-view.left, -view.top, AreaWidth() - view.left, AreaHeight() - view.top};
  if (!QdRect_Intersection(&clip, &wanted)) clip = {0, 0, 0, 0};
  _qdCurrentClipRect = clip;
}

void QdDraw_ReleaseViewPort() { QdDraw_SetViewPort(nullptr); }
void QdDraw_ReleaseClipRect() { QdDraw_SetClipRect(nullptr); }
// Both getters hand out the live globals. Writing through them does not recompute
// _qdCurrentOriginPtr or the other rectangle.
XnRect* QdDraw_GetViewPort() { return &_qdCurrentViewPort; }
XnRect* QdDraw_GetClipRect() { return &_qdCurrentClipRect; }

void QdDraw_Pixel(int32_t x, int32_t y, XnColour colour) {
  Dispatch([&](auto& engine) { engine.QdDraw_Pixel(x, y, colour); });
}

void QdDraw_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, XnColour colour) {
  if (!BoxReaches({x1, y1, x2, y2})) return;
  Dispatch([&](auto& engine) { engine.QdDraw_Line(x1, y1, x2, y2, colour); });
}

void QdDraw_HorizontalLine(int32_t x, int32_t y, int32_t length, XnColour colour) {
  // The end is formed in 64 bits because x + length can leave the 32-bit range. BoxReaches sorts
  // the edges, so a negative length is tested correctly too.
  if (!BoxReaches(x, y, int64_t{x} + length, int64_t{y} + 1)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_HorizontalLine(x, y, length, colour); });
}

void QdDraw_VerticalLine(int32_t x, int32_t y, int32_t length, XnColour colour) {
  if (!BoxReaches(x, y, int64_t{x} + 1, int64_t{y} + length)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_VerticalLine(x, y, length, colour); });
}

void QdDraw_Rectangle(const XnRect& rect, XnColour colour) {
  if (!BoxReaches(rect)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_Rectangle(rect, colour); });
}
void QdDraw_Rectangle(const XnRect* rect, XnColour colour) {
  // Null stands for the current clip rectangle, here and in the outline and filled forms.
  QdDraw_Rectangle(rect ? *rect : _qdCurrentClipRect, colour);
}

void QdDraw_RectangleOutline(const XnRect& rect, XnColour colour) {
  if (!BoxReaches(rect)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_RectangleOutline(rect, colour); });
}
void QdDraw_RectangleOutline(const XnRect* rect, XnColour colour) {
  QdDraw_RectangleOutline(rect ? *rect : _qdCurrentClipRect, colour);
}

void QdDraw_RectangleFilled(const XnRect& rect, XnColour colour) {
  if (!BoxReaches(rect)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_RectangleFilled(rect, colour); });
}
void QdDraw_RectangleFilled(const XnRect* rect, XnColour colour) {
  QdDraw_RectangleFilled(rect ? *rect : _qdCurrentClipRect, colour);
}

void QdDraw_Circle(int32_t x, int32_t y, uint32_t radius, XnColour colour) {
  if (!CircleReaches(x, y, radius)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_Circle(x, y, radius, colour); });
}

void QdDraw_CircleOutline(int32_t x, int32_t y, uint32_t radius, XnColour colour) {
  if (!CircleReaches(x, y, radius)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_CircleOutline(x, y, radius, colour); });
}

void QdDraw_CircleFilled(int32_t x, int32_t y, uint32_t radius, XnColour colour) {
  if (!CircleReaches(x, y, radius)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_CircleFilled(x, y, radius, colour); });
}

void QdDraw_Triangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, XnColour colour) {
  const XnRect box{std::min({x1, x2, x3}), std::min({y1, y2, y3}), std::max({x1, x2, x3}), std::max({y1, y2, y3})};
  if (!BoxReaches(box)) return;
  Dispatch([&](auto& engine) { engine.QdDraw_Triangle(x1, y1, x2, y2, x3, y3, colour); });
}

void QdDraw_ClearClipRect(XnColour colour) {
  Dispatch([&](auto& engine) { engine.QdDraw_ClearClipWindow(colour); });
}

void QdDraw_PropText(int32_t x, int32_t y, const char* text, XnColour colour) {
  Dispatch([&](auto& engine) { engine.QdDraw_PropText(x, y, text, colour); });
}

void QdDraw_UnicodePropText(int32_t x, int32_t y, const char16_t* text, XnColour colour) {
  Dispatch([&](auto& engine) { engine.QdDraw_UnicodePropText(x, y, text, colour); });
}

void QdDraw_OneColourSprite(int32_t x, int32_t y, const XnSprite* sprite, XnColour colour) {
  Dispatch([&](auto& engine) { engine.QdDraw_OneColourSprite(x, y, sprite, colour); });
}

void QdDraw_Sprite(int32_t x, int32_t y, const XnSprite* sprite) {
  Dispatch([&](auto& engine) { engine.QdDraw_Sprite(x, y, sprite); });
}

void QdDraw_RemappedSprite(int32_t x, int32_t y, const XnSprite* sprite, const uint8_t* remap) {
  if (!_qdpCurrentRA || !_qdCurrentOriginPtr || !sprite || !sprite->data) return;
  const XnRect& clip = _qdCurrentClipRect;
  const int32_t width = sprite->width, height = sprite->height;
  if (height == 0 || x + width <= clip.left || x >= clip.right || y + height <= clip.top || y >= clip.bottom) return;
  const uint32_t flags = _qdCurrentDrawFlags;
  const bool mirror = flags & kQdDrawMirror, flip = flags & kQdDrawFlip;
  // Blending needs a table; without one the remapped value is written as it is.
  const uint8_t* ghost = (flags & (kQdDrawGhost | kQdDrawGhostSwapped)) ? _qdCurrentGhostTable : nullptr;
  const int32_t pitch = _qdpCurrentRA->m_pitch;
  // A row is a list of runs: 0 ends it, 1 to 127 is followed by that many indices, and 128 to 255
  // skips 256 minus the value, so 250 skips 6 pixels. Hidden rows are decoded as well, since that
  // is how the start of the next one is found.
  const uint8_t* p = sprite->data;
  for (int32_t r = 0; r < height; ++r) {
    const int32_t row = flip ? y + height - 1 - r : y + r;
    const bool rowVisible = row >= clip.top && row < clip.bottom;
    int32_t position = 0;
    for (;;) {
      const uint8_t run = *p++;
      if (run == 0) break;
      if (run >= 128) {
        position += 256 - run;
        continue;
      }
      for (int32_t i = 0; i < run; ++i, ++position) {
        const uint8_t index = *p++;
        // Mirrored columns count back from the right edge: with x 10 and width 5, position 0 lands
        // on column 14. The index is read before the clip test so that p stays in step.
        const int32_t column = mirror ? x + width - 1 - position : x + position;
        if (!rowVisible || column < clip.left || column >= clip.right) continue;
        uint8_t* target = _qdCurrentOriginPtr + static_cast<intptr_t>(row) * pitch + column;
        uint8_t value = remap[index];
        // The table holds 256 entries for each first value. kQdDrawGhost puts the sprite's value
        // first, and wins if both flags are set; the swapped form puts the pixel underneath first.
        if (ghost) value = (flags & kQdDrawGhost) ? ghost[value * 256 + *target] : ghost[*target * 256 + value];
        *target = value;
      }
    }
  }
}

void QdDraw_Palette(int32_t x, int32_t y, int32_t cellWidth, int32_t cellHeight, int32_t withNumbers) {
  // The chart is drawn with no draw flags set; the caller's flags are put back after the last
  // cell.
  const uint32_t savedFlags = _qdCurrentDrawFlags;
  _qdCurrentDrawFlags = 0;
  const uint8_t black = QdPalette_FindColour(_qdGlobalPalette, 0, 0, 0);
  const uint8_t white = QdPalette_FindColour(_qdGlobalPalette, 255, 255, 255);
  for (int32_t row = 0; row < 16; ++row) {
    for (int32_t column = 0; column < 16; ++column) {
      const int32_t i = row * 16 + column;
      const XnPalette& e = _qdGlobalPalette[i];
      const int32_t left = x + column * cellWidth, top = y + row * cellHeight;
      const XnRect cell{left, top, left + cellWidth, top + cellHeight};
      QdDraw_RectangleFilled(&cell, XnColour{255, e.red, e.green, e.blue, static_cast<uint8_t>(i)});
      if (!withNumbers) continue;
      char number[13];
      std::snprintf(number, sizeof number, "%d", i);
      // The plain channel sum picks the ink: 85 + 85 + 85 = 255 still gets white, and from 256 on
      // the number is black.
      const XnColour ink =
          e.red + e.green + e.blue < 256 ? XnColour{255, 255, 255, 255, white} : XnColour{255, 0, 0, 0, black};
      Dispatch([&](auto& engine) { engine.QdDraw_PropText(left, top, number, ink); });
    }
  }
  _qdCurrentDrawFlags = savedFlags;
}
