// How glyphs of a font are coloured: pre-coloured, re-coloured or textured, blended or written.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/XnIFont.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

// Font capability bits.
constexpr uint32_t kFontCapPreColoured = 1;
constexpr uint32_t kFontCapReColour = 2;
constexpr uint32_t kFontCapTexture = 4;
constexpr uint32_t kFontCapBlend = 8;

class XnFontRenderParams {
 public:
  enum Style : uint32_t { kPreColoured = 0, kReColoured = 1, kTextured = 2, kNoStyle = 3 };

  XnFontRenderParams() = default;
  XnFontRenderParams(const XnFontRenderParams& other);
  XnFontRenderParams& operator=(const XnFontRenderParams& other);
  virtual ~XnFontRenderParams();

  int32_t SetFont(XnIFont* font);
  int32_t UseTexture(const XnRenderArea& area, const XnPoint& origin);
  int32_t UseReColour(const XnColour& colour);
  int32_t UsePreColoured();
  int32_t UseBlendedMode();
  int32_t UseAlphaWriteMode();
  uint32_t GetStyle() const { return m_style; }
  // A new reference for the caller, or null.
  XnIFont* GetFont() const;
  uint32_t GetType() const;

  XnIFont* m_font = nullptr;
  uint32_t m_caps = 0;
  uint32_t m_style = kNoStyle;
  uint32_t m_blendMode = 1;
  XnRenderArea m_texture;
  XnPoint m_textureOrigin = {0, 0};
  XnColour m_colour;
  uint64_t m_extra = 0;
};
