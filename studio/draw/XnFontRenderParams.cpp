/*
 * Holds the settings of a glyph draw and a counted reference to its font. SetFont must come before
 * the Use calls: it loads the capabilities they check and clears the style they choose. A Use call
 * that is refused returns -1 and changes nothing.
 */
#include "studio/draw/XnFontRenderParams.h"

XnFontRenderParams::XnFontRenderParams(const XnFontRenderParams& other)
    : m_font(other.m_font),
      m_caps(other.m_caps),
      m_style(other.m_style),
      m_blendMode(other.m_blendMode),
      m_texture(other.m_texture),
      m_textureOrigin(other.m_textureOrigin),
      m_colour(other.m_colour),
      m_extra(other.m_extra) {
  if (m_font) m_font->AddRef();
}

XnFontRenderParams& XnFontRenderParams::operator=(const XnFontRenderParams& other) {
  if (this == &other) return *this;
  XnIFont* old = m_font;
  m_font = other.m_font;
  // The new font is referenced before the old one is released, so assigning the same font cannot
  // destroy it in between.
  if (m_font) m_font->AddRef();
  if (old) old->Release();
  m_caps = other.m_caps;
  m_style = other.m_style;
  m_blendMode = other.m_blendMode;
  m_texture = other.m_texture;
  m_textureOrigin = other.m_textureOrigin;
  m_colour = other.m_colour;
  m_extra = other.m_extra;
  return *this;
}

XnFontRenderParams::~XnFontRenderParams() {
  if (m_font) m_font->Release();
}

// The mode, colour and texture survive a font change, but a style must be chosen again.
int32_t XnFontRenderParams::SetFont(XnIFont* font) {
  m_style = kNoStyle;
  if (font) font->AddRef();
  if (m_font) m_font->Release();
  m_font = font;
  m_caps = font ? font->GetCaps() : 0;
  return 0;
}

int32_t XnFontRenderParams::UseTexture(const XnRenderArea& area, const XnPoint& origin) {
  if (!m_font || !(m_caps & kFontCapTexture)) return -1;
  m_texture = area;
  m_textureOrigin = origin;
  m_style = kTextured;
  return 0;
}

int32_t XnFontRenderParams::UseReColour(const XnColour& colour) {
  if (!m_font || !(m_caps & kFontCapReColour)) return -1;
  m_colour = colour;
  m_style = kReColoured;
  return 0;
}

int32_t XnFontRenderParams::UsePreColoured() {
  if (!m_font || !(m_caps & kFontCapPreColoured)) return -1;
  m_style = kPreColoured;
  return 0;
}

int32_t XnFontRenderParams::UseBlendedMode() {
  if (!m_font || !(m_caps & kFontCapBlend)) return -1;
  m_blendMode = 1;
  return 0;
}

int32_t XnFontRenderParams::UseAlphaWriteMode() {
  if (!m_font) return -1;
  m_blendMode = 0;
  return 0;
}

// The caller must release a non-null result, as DrawChar does through its holder.
XnIFont* XnFontRenderParams::GetFont() const {
  if (m_font) m_font->AddRef();
  return m_font;
}

// Without a font the type is 5, above the highest that XnFontRender::Initialise accepts, so such
// parameters are refused.
uint32_t XnFontRenderParams::GetType() const { return m_font ? m_font->GetType() : 5; }
