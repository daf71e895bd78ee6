/*
 * Gives the RenderContext engines and the CRenderClass renderers bodies that draw single pixels
 * and leave the other shapes, text and sprites undrawn. The two families get their target
 * differently: a RenderContext pixel goes to the area described by the front's globals, a
 * CRenderClass pixel to the area and clip passed in. Each RenderContext operation also leaves its
 * name and depth in one shared record, reached through EngineCalls; the CRenderClass methods leave
 * no trace there. RenderEngines.cpp defines the same RenderContext methods, so a program can link
 * just one of the two.
 */
#include "studio/draw/RenderEngines_standin.h"

#include "studio/draw/Draw.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/RenderContext.h"

namespace kvl::draw {

// Hands out the one record that Note writes and that outside code can read. The reference is not
// const, so a caller can also set the fields back before a run of draws; otherwise the count
// carries on from earlier calls.
StandinEngineCalls& EngineCalls() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid, and code that runs during static initialisation can already use it.
  static StandinEngineCalls calls;
  return calls;
}

}  // namespace kvl::draw

namespace {

// Counts the call and overwrites the previous name and depth, so after a line followed by a circle
// the count has risen by 2 while the name and depth are the circle's. The callers pass string
// literals, which last as long as the program, so the name stays readable however late the record
// is examined.
void Note(const char* operation, uint32_t depth) {
  auto& calls = kvl::draw::EngineCalls();
  ++calls.count;
  calls.last = operation;
  calls.depth = depth;
}

// One pixel of the current area, clipped; 8-bit areas take the palette index.
void PutCurrent(int32_t x, int32_t y, const XnColour& colour) {
  // Clip and coordinates are both counted from the origin pointer, so they are compared directly,
  // without an offset.
  const XnRect& clip = _qdCurrentClipRect;
  // The clip is half-open: left 10 and right 20 let x through from 10 to 19, and a clip whose left
  // equals its right lets nothing through. It is also the sole bounds test before the store, so it
  // has to lie inside the area's memory. The null tests make a draw with no current area a silent
  // no-op.
  if (!_qdpCurrentRA || !_qdCurrentOriginPtr || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
    return;
  // The pixel size comes from the area and not from the engine that was called, so the four
  // engines can share this helper, and an engine of another depth still steps by the area's real
  // pixel width.
  const uint32_t bytes = _qdpCurrentRA->BytesPerPixel();
  // The packed value follows the global pixel caps while the size follows the area, so both
  // globals must describe the same surface when a pixel is drawn. The draw flags are not
  // consulted: the 8-bit index is stored as it is, without the fade row or ghost table that the
  // engines in RenderEngines.cpp apply.
  const uint32_t value = bytes == 1 ? colour.index : _qdCurrentPixelCaps.Pack(colour);
  // With a pitch of 640 and 2 bytes a pixel, x 5 and y 3 land at 3 * 640 + 5 * 2 = 1930 bytes past
  // the origin. The casts matter because bytes is unsigned: at 4 bytes a pixel an x of -1 has to
  // give -4, where a plain 32-bit product would wrap to 4294967292.
  XnStorePixel(
      _qdCurrentOriginPtr + static_cast<intptr_t>(y) * _qdpCurrentRA->m_pitch + static_cast<intptr_t>(x) * bytes, bytes,
      value);
}

// The counterpart of PutCurrent for a target given by the caller: area, clip and format arrive
// through the arguments, so the front's globals can point at a different surface without affecting
// the result.
void PutArea(XnRenderArea* area, const XnRect& clip, int32_t x, int32_t y, const wml::draw::CColour& colour) {
  // The area is tested before its memory is read through it, so a null area or one without memory
  // ends here. The clip has the same half-open edges as in PutCurrent and must likewise stay
  // within the area, since nothing later in this function checks the coordinates.
  if (!area || !area->m_memory || x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
  // The colour is converted for the area's own format, not through the global pixel caps, and
  // 8-bit areas take this same path with no separate index case.
  XnStorePixel(area->PixelAt(x, y), area->BytesPerPixel(), colour.GetFormattedValue(area->m_format));
}

}  // namespace

// Takes effect in two places: the shared record and, if the clip allows, the current area.
void RenderContext8::QdDraw_Pixel(int32_t x, int32_t y, XnColour colour) {
  // Recorded before any clipping, so a pixel outside the clip, or one drawn with no current area,
  // still raises the count. The depth is read from the engine object's tag, not fixed by the
  // class.
  Note("QdDraw_Pixel", depth);
  PutCurrent(x, y, colour);
}
// From here to QdDraw_Sprite the 8-bit engine records the call and leaves the area's bytes as they
// were. The arguments are unnamed because neither the coordinates nor the colour reach the record.
void RenderContext8::QdDraw_Line(int32_t, int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_Line", depth); }
void RenderContext8::QdDraw_HorizontalLine(int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_HorizontalLine", depth);
}
void RenderContext8::QdDraw_VerticalLine(int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_VerticalLine", depth); }
// Does not pass the call on to the outline or filled form according to draw flag 0x04, so one call
// adds 1 to the count and is recorded under this name whichever way the flag stands.
void RenderContext8::QdDraw_Rectangle(const XnRect&, XnColour) { Note("QdDraw_Rectangle", depth); }
void RenderContext8::QdDraw_RectangleOutline(const XnRect&, XnColour) { Note("QdDraw_RectangleOutline", depth); }
void RenderContext8::QdDraw_RectangleFilled(const XnRect&, XnColour) { Note("QdDraw_RectangleFilled", depth); }
// Like QdDraw_Rectangle, it is recorded under its own name and not as the outline or filled
// circle.
void RenderContext8::QdDraw_Circle(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_Circle", depth); }
void RenderContext8::QdDraw_CircleOutline(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_CircleOutline", depth); }
void RenderContext8::QdDraw_CircleFilled(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_CircleFilled", depth); }
void RenderContext8::QdDraw_Triangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_Triangle", depth);
}
void RenderContext8::QdDraw_ClearClipWindow(XnColour) { Note("QdDraw_ClearClipWindow", depth); }
// The text pointer is not read, so a null or unterminated string has no effect on the result; the
// same holds for the 16-bit text below.
void RenderContext8::QdDraw_PropText(int32_t, int32_t, const char*, XnColour) { Note("QdDraw_PropText", depth); }
void RenderContext8::QdDraw_UnicodePropText(int32_t, int32_t, const char16_t*, XnColour) {
  Note("QdDraw_UnicodePropText", depth);
}
void RenderContext8::QdDraw_OneColourSprite(int32_t, int32_t, const XnSprite*, XnColour) {
  Note("QdDraw_OneColourSprite", depth);
}
// The sprite is not dereferenced, so a null sprite is recorded like any other, whereas Sprite in
// RenderEngines.cpp returns early for one.
void RenderContext8::QdDraw_Sprite(int32_t, int32_t, const XnSprite*) { Note("QdDraw_Sprite", depth); }

// Same steps as the 8-bit engine. What tells the two apart in the record is the object's depth
// tag; the bytes written depend on the current area and caps alone.
void RenderContext16::QdDraw_Pixel(int32_t x, int32_t y, XnColour colour) {
  Note("QdDraw_Pixel", depth);
  PutCurrent(x, y, colour);
}
// The remaining 16-bit operations share their recorded names with the other depths, so a reader of
// the record needs the name and the depth together to know which engine was called.
void RenderContext16::QdDraw_Line(int32_t, int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_Line", depth); }
void RenderContext16::QdDraw_HorizontalLine(int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_HorizontalLine", depth);
}
void RenderContext16::QdDraw_VerticalLine(int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_VerticalLine", depth); }
void RenderContext16::QdDraw_Rectangle(const XnRect&, XnColour) { Note("QdDraw_Rectangle", depth); }
void RenderContext16::QdDraw_RectangleOutline(const XnRect&, XnColour) { Note("QdDraw_RectangleOutline", depth); }
void RenderContext16::QdDraw_RectangleFilled(const XnRect&, XnColour) { Note("QdDraw_RectangleFilled", depth); }
void RenderContext16::QdDraw_Circle(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_Circle", depth); }
void RenderContext16::QdDraw_CircleOutline(int32_t, int32_t, uint32_t, XnColour) {
  Note("QdDraw_CircleOutline", depth);
}
void RenderContext16::QdDraw_CircleFilled(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_CircleFilled", depth); }
void RenderContext16::QdDraw_Triangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_Triangle", depth);
}
void RenderContext16::QdDraw_ClearClipWindow(XnColour) { Note("QdDraw_ClearClipWindow", depth); }
void RenderContext16::QdDraw_PropText(int32_t, int32_t, const char*, XnColour) { Note("QdDraw_PropText", depth); }
void RenderContext16::QdDraw_UnicodePropText(int32_t, int32_t, const char16_t*, XnColour) {
  Note("QdDraw_UnicodePropText", depth);
}
void RenderContext16::QdDraw_OneColourSprite(int32_t, int32_t, const XnSprite*, XnColour) {
  Note("QdDraw_OneColourSprite", depth);
}
void RenderContext16::QdDraw_Sprite(int32_t, int32_t, const XnSprite*) { Note("QdDraw_Sprite", depth); }

// On a 24-bit area PutCurrent steps 3 bytes a pixel, so x 5 starts 15 bytes into its row.
void RenderContext24::QdDraw_Pixel(int32_t x, int32_t y, XnColour colour) {
  Note("QdDraw_Pixel", depth);
  PutCurrent(x, y, colour);
}
// As at the other depths, these operations change the record but not the area, including
// QdDraw_ClearClipWindow: earlier pixels are still there after a clear.
void RenderContext24::QdDraw_Line(int32_t, int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_Line", depth); }
void RenderContext24::QdDraw_HorizontalLine(int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_HorizontalLine", depth);
}
void RenderContext24::QdDraw_VerticalLine(int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_VerticalLine", depth); }
void RenderContext24::QdDraw_Rectangle(const XnRect&, XnColour) { Note("QdDraw_Rectangle", depth); }
void RenderContext24::QdDraw_RectangleOutline(const XnRect&, XnColour) { Note("QdDraw_RectangleOutline", depth); }
void RenderContext24::QdDraw_RectangleFilled(const XnRect&, XnColour) { Note("QdDraw_RectangleFilled", depth); }
void RenderContext24::QdDraw_Circle(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_Circle", depth); }
void RenderContext24::QdDraw_CircleOutline(int32_t, int32_t, uint32_t, XnColour) {
  Note("QdDraw_CircleOutline", depth);
}
void RenderContext24::QdDraw_CircleFilled(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_CircleFilled", depth); }
void RenderContext24::QdDraw_Triangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_Triangle", depth);
}
void RenderContext24::QdDraw_ClearClipWindow(XnColour) { Note("QdDraw_ClearClipWindow", depth); }
void RenderContext24::QdDraw_PropText(int32_t, int32_t, const char*, XnColour) { Note("QdDraw_PropText", depth); }
void RenderContext24::QdDraw_UnicodePropText(int32_t, int32_t, const char16_t*, XnColour) {
  Note("QdDraw_UnicodePropText", depth);
}
void RenderContext24::QdDraw_OneColourSprite(int32_t, int32_t, const XnSprite*, XnColour) {
  Note("QdDraw_OneColourSprite", depth);
}
void RenderContext24::QdDraw_Sprite(int32_t, int32_t, const XnSprite*) { Note("QdDraw_Sprite", depth); }

// On a 32-bit area the stored value is whatever the pixel caps pack, so the channel order follows
// the current surface and not this class.
void RenderContext32::QdDraw_Pixel(int32_t x, int32_t y, XnColour colour) {
  Note("QdDraw_Pixel", depth);
  PutCurrent(x, y, colour);
}
// The rest of the 32-bit operations record one call apiece and do not call one another, so the
// count equals the number of calls made from outside.
void RenderContext32::QdDraw_Line(int32_t, int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_Line", depth); }
void RenderContext32::QdDraw_HorizontalLine(int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_HorizontalLine", depth);
}
void RenderContext32::QdDraw_VerticalLine(int32_t, int32_t, int32_t, XnColour) { Note("QdDraw_VerticalLine", depth); }
void RenderContext32::QdDraw_Rectangle(const XnRect&, XnColour) { Note("QdDraw_Rectangle", depth); }
void RenderContext32::QdDraw_RectangleOutline(const XnRect&, XnColour) { Note("QdDraw_RectangleOutline", depth); }
void RenderContext32::QdDraw_RectangleFilled(const XnRect&, XnColour) { Note("QdDraw_RectangleFilled", depth); }
void RenderContext32::QdDraw_Circle(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_Circle", depth); }
void RenderContext32::QdDraw_CircleOutline(int32_t, int32_t, uint32_t, XnColour) {
  Note("QdDraw_CircleOutline", depth);
}
void RenderContext32::QdDraw_CircleFilled(int32_t, int32_t, uint32_t, XnColour) { Note("QdDraw_CircleFilled", depth); }
void RenderContext32::QdDraw_Triangle(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, XnColour) {
  Note("QdDraw_Triangle", depth);
}
void RenderContext32::QdDraw_ClearClipWindow(XnColour) { Note("QdDraw_ClearClipWindow", depth); }
void RenderContext32::QdDraw_PropText(int32_t, int32_t, const char*, XnColour) { Note("QdDraw_PropText", depth); }
void RenderContext32::QdDraw_UnicodePropText(int32_t, int32_t, const char16_t*, XnColour) {
  Note("QdDraw_UnicodePropText", depth);
}
void RenderContext32::QdDraw_OneColourSprite(int32_t, int32_t, const XnSprite*, XnColour) {
  Note("QdDraw_OneColourSprite", depth);
}
void RenderContext32::QdDraw_Sprite(int32_t, int32_t, const XnSprite*) { Note("QdDraw_Sprite", depth); }

namespace wml::draw {

// Draws through PutArea and skips the shared record, so EngineCalls is unchanged by it. The flags
// do not alter the outcome: a pixel inside the clip gets the plain formatted colour.
void CRenderClass8::Pixel(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                          const CColour& colour) const {
  PutArea(area, clip, x, y, colour);
}
// From here to PropText the 8-bit renderer's methods return at once: area, clip and other
// arguments are untouched, and no call is counted, unlike the RenderContext operations of similar
// names.
void CRenderClass8::HorizontalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                   const CColour&) const {}
void CRenderClass8::VerticalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                 const CColour&) const {}
void CRenderClass8::Line(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t,
                         const CColour&) const {}
void CRenderClass8::RectangleOutline(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass8::RectangleFilled(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass8::Triangle(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, const CColour&) const {}
void CRenderClass8::CircleOutline(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                  const CColour&) const {}
void CRenderClass8::CircleFilled(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                 const CColour&) const {}
void CRenderClass8::OneColourSprite(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const XnSprite&,
                                    const CColour&) const {}
// The sprite comes by reference here, where the RenderContext form takes a pointer, so a caller
// holding a pointer must check it for null before the call.
void CRenderClass8::Sprite(XnRenderArea*, const XnRect&, uint32_t, const uint32_t*, int32_t, int32_t,
                           const XnSprite&) const {}
void CRenderClass8::PropText(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const char*,
                             const CColour&) const {}

// Identical to the 8-bit version because PutArea asks the area for its pixel size and format; the
// class chosen does not change the bytes stored.
void CRenderClass16::Pixel(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                           const CColour& colour) const {
  PutArea(area, clip, x, y, colour);
}
// The other 16-bit shapes have no effect, so an area passed to them keeps its earlier contents.
void CRenderClass16::HorizontalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                    const CColour&) const {}
void CRenderClass16::VerticalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                  const CColour&) const {}
void CRenderClass16::Line(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t,
                          const CColour&) const {}
void CRenderClass16::RectangleOutline(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass16::RectangleFilled(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass16::Triangle(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, const CColour&) const {}
void CRenderClass16::CircleOutline(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                   const CColour&) const {}
void CRenderClass16::CircleFilled(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                  const CColour&) const {}
void CRenderClass16::OneColourSprite(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const XnSprite&,
                                     const CColour&) const {}
void CRenderClass16::Sprite(XnRenderArea*, const XnRect&, uint32_t, const uint32_t*, int32_t, int32_t,
                            const XnSprite&) const {}
void CRenderClass16::PropText(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const char*,
                              const CColour&) const {}

// A 24-bit area needs no special handling here: PixelAt and BytesPerPixel in PutArea both work
// from the area itself.
void CRenderClass24::Pixel(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                           const CColour& colour) const {
  PutArea(area, clip, x, y, colour);
}
// These 24-bit methods accept a null area without harm, since the pointer is not followed.
void CRenderClass24::HorizontalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                    const CColour&) const {}
void CRenderClass24::VerticalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                  const CColour&) const {}
void CRenderClass24::Line(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t,
                          const CColour&) const {}
void CRenderClass24::RectangleOutline(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass24::RectangleFilled(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass24::Triangle(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, const CColour&) const {}
void CRenderClass24::CircleOutline(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                   const CColour&) const {}
void CRenderClass24::CircleFilled(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                  const CColour&) const {}
void CRenderClass24::OneColourSprite(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const XnSprite&,
                                     const CColour&) const {}
void CRenderClass24::Sprite(XnRenderArea*, const XnRect&, uint32_t, const uint32_t*, int32_t, int32_t,
                            const XnSprite&) const {}
void CRenderClass24::PropText(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const char*,
                              const CColour&) const {}

// Shares PutArea with the other depths, so a change to its clipping or null handling reaches all
// four renderers at once.
void CRenderClass32::Pixel(XnRenderArea* area, const XnRect& clip, uint32_t flags, int32_t x, int32_t y,
                           const CColour& colour) const {
  PutArea(area, clip, x, y, colour);
}
// The remaining 32-bit methods, down to PropText, leave both the area and the call record as they
// found them, so neither shows whether they ran.
void CRenderClass32::HorizontalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                    const CColour&) const {}
void CRenderClass32::VerticalLine(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t,
                                  const CColour&) const {}
void CRenderClass32::Line(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t,
                          const CColour&) const {}
void CRenderClass32::RectangleOutline(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass32::RectangleFilled(XnRenderArea*, const XnRect&, uint32_t, const XnRect&, const CColour&) const {}
void CRenderClass32::Triangle(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                              int32_t, const CColour&) const {}
void CRenderClass32::CircleOutline(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                   const CColour&) const {}
void CRenderClass32::CircleFilled(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, uint32_t,
                                  const CColour&) const {}
void CRenderClass32::OneColourSprite(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const XnSprite&,
                                     const CColour&) const {}
void CRenderClass32::Sprite(XnRenderArea*, const XnRect&, uint32_t, const uint32_t*, int32_t, int32_t,
                            const XnSprite&) const {}
void CRenderClass32::PropText(XnRenderArea*, const XnRect&, uint32_t, int32_t, int32_t, const char*,
                              const CColour&) const {}

}  // namespace wml::draw
