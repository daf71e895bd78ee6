// Draws glyphs of run-length 4-bit fonts into the function front's current render area: a table
// picks one of four render methods (one colour or textured, blended or written with the coverage
// as alpha) from the font render parameters; each method shares the glyph preparation (unpacking,
// scaling by the font scale, clipping) and has one pixel writer per destination layout.
#pragma once

#include <cstdint>
#include <vector>

#include "studio/QdRect.h"
#include "studio/draw/XnFontRenderParams.h"
#include "studio/draw/XnRenderArea.h"

// What DrawChar hands to a writer.
struct C4BitFontRenderMethodParameters {
  const XnPoint* destination;  // top-left, inside the clip rectangle
  const uint8_t* pixels;       // unpacked (and scaled) glyph, two pixels a byte, high nibble first
  uint32_t rowBytes;           // (width + 1) / 2; the writers do not use it
  const XnRect* source;        // the visible part of the glyph, in glyph pixels
  const XnFontRenderParams* parameters;
  uint8_t width;  // glyph width in pixels
};

class XnFontRenderMethod {
 public:
  virtual ~XnFontRenderMethod() = default;
  virtual int32_t DrawChar(const XnPoint& point, uint16_t index, XnRect& rect, const XnFontRenderParams& params) = 0;
};

class Xn4BitFontRenderMethod : public XnFontRenderMethod {
 public:
  int32_t DrawChar(const XnPoint& point, uint16_t index, XnRect& rect, const XnFontRenderParams& params) override;
  // Writers by destination layout; each returns 0 once it has walked the source rectangle.
  virtual int32_t DrawCharTo555(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) = 0;
  virtual int32_t DrawCharTo565(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) = 0;
  virtual int32_t DrawCharTo4444(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) = 0;
  // Any other layout: a 32-bit one whose channels are whole bytes is written in the drawing
  // library's storage order, like the shapes drawn into the same area; anything else gives -1.
  virtual int32_t DrawCharToAny(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) { return -1; }
  virtual int32_t DrawCharTo8888(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) = 0;
  virtual int32_t DrawCharToBGRA(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) = 0;

  // The visible part of a glyph drawn at the point, against the function front's clip rectangle.
  static XnRect CalculateSourceRect(const XnRect& glyph, const XnPoint& point, const XnRenderArea& area);
  // The right rotation that brings a channel's top bit to bit 7.
  static uint32_t GetRotate(uint32_t mask);
};

#define KVL_4BIT_FONT_WRITERS                                                                    \
  int32_t DrawCharTo555(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) override;  \
  int32_t DrawCharTo565(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) override;  \
  int32_t DrawCharTo4444(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) override; \
  int32_t DrawCharTo8888(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) override; \
  int32_t DrawCharToBGRA(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) override; \
  int32_t DrawCharToAny(XnRenderArea& area, const C4BitFontRenderMethodParameters& p) override;

class XnOneColour4BitFontRenderMethod : public Xn4BitFontRenderMethod {
 public:
  KVL_4BIT_FONT_WRITERS
};
class XnOneColourNoBlend4BitFontRenderMethod : public Xn4BitFontRenderMethod {
 public:
  KVL_4BIT_FONT_WRITERS
};
class XnTextured4BitFontRenderMethod : public Xn4BitFontRenderMethod {
 public:
  KVL_4BIT_FONT_WRITERS
};
class XnTexturedNoBlend4BitFontRenderMethod : public Xn4BitFontRenderMethod {
 public:
  KVL_4BIT_FONT_WRITERS
};

#undef KVL_4BIT_FONT_WRITERS

extern XnOneColourNoBlend4BitFontRenderMethod gOneColourNoBlend4BitFontRenderMethod;
extern XnTexturedNoBlend4BitFontRenderMethod gTexturedNoBlend4BitFontRenderMethod;
extern XnOneColour4BitFontRenderMethod gOneColour4BitFontRenderMethod;
extern XnTextured4BitFontRenderMethod gTextured4BitFontRenderMethod;

// By mode x 15 + font type x 3 + style; four entries are set.
extern XnFontRenderMethod* const gFontRenderMethods[30];

namespace FourBit {

// Scratch storage for unpacked glyphs: made on first use with 2048 bytes, grown to a glyph's
// size when that is larger, never shrunk.
struct FontData {
  uint32_t size;
  uint8_t* buffer;

  static FontData& I();
  // The buffer with at least `bytes` bytes; null when they cannot be had.
  uint8_t* Reserve(uint32_t bytes);
};

}  // namespace FourBit

// Scaled glyphs.
extern std::vector<uint8_t> gScaledGlyph;

// Replaces a glyph by its copy scaled by the font scale (limited so that a line of the given
// height stays at most 255 pixels and the glyph at most 255 wide), with its contrast kept.
void XnFontScaleGlyph(uint8_t lineHeight, const uint8_t*& pixels, uint16_t& width, uint16_t& height, int32_t& x,
                      int32_t& y, std::vector<uint8_t>& scratch);

// Stored for callers that set it; no writer reads it.
extern bool gWriteZero;
void SetWriteZero(bool writeZero);

class XnFontRender {
 public:
  XnFontRender() = default;
  virtual ~XnFontRender() = default;
  XnFontRender(const XnFontRender&) = delete;
  XnFontRender& operator=(const XnFontRender&) = delete;

  // Copies the parameters and picks the method for their mode, font type and style; -1 when none.
  int32_t Initialise(const XnFontRenderParams& params);
  // Draws the glyph of the character index with the pen at the point; the rectangle receives what
  // was drawn. -1 without a method.
  int32_t DrawChar(const XnPoint& point, uint16_t index, XnRect& rect);

  XnFontRenderParams m_params;
  XnFontRenderMethod* m_method = nullptr;
};
