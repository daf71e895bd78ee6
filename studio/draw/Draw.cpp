/*
 * Keeps the state that drawing calls are made with: a target area, a viewport inside it, a clip
 * rectangle relative to the viewport, the render class for the area's depth and a table of sprite
 * colours. Setting an area resets the viewport and the clip and picks the class, and setting a
 * viewport resets the clip, so they have to be set in the order area, viewport, clip. The sprite
 * table is converted for one format when the palette is set and does not follow a later change of
 * area.
 */
#include "studio/draw/Draw.h"

#include <bit>
#include <cstring>

#include "studio/draw/QdSurface.h"

namespace wml::draw {

const CRenderClass8 gDrawContext8;
const CRenderClass16 gDrawContext16;
const CRenderClass24 gDrawContext24;
const CRenderClass32 gDrawContext32;

namespace {

const CRenderClass* ClassFor(const XnPixFormat& format) {
  // Palettised areas get no class even at 8 bits, so users have to be ready for a null
  // m_renderClass.
  if (format.palettised) return nullptr;
  switch (format.bitsPerPixel) {
    case 8:
      return &gDrawContext8;
    case 16:
      return &gDrawContext16;
    case 24:
      return &gDrawContext24;
    case 32:
      return &gDrawContext32;
    default:
      return nullptr;
  }
}

XnRect Whole(const XnRenderArea& area) {
  return {0, 0, static_cast<int32_t>(area.Width()), static_cast<int32_t>(area.Height())};
}

}  // namespace

CDraw::CDraw() : m_renderClass(nullptr), m_clip{0, 0, 0, 0}, m_spriteColours{}, m_spritePalette{} {}

CDraw::~CDraw() = default;

void CDraw::SetCurrent(XnRenderArea* area) {
  if (!area) return;
  m_current = *area;
  m_viewPort = *area;
  m_clip = Whole(*area);
  m_renderClass = ClassFor(area->m_format);
}

void CDraw::SetCurrent(XnSurface* surface) {
  if (!surface) {
    m_renderClass = nullptr;
    return;
  }
  XnRenderArea area = surface->GetRenderArea();
  SetCurrent(&area);
}

// The cut is made against the whole viewport and not the previous clip, so a later call can widen
// the clip again.
void CDraw::SetClipRect(const XnRect& rect) { m_clip = Whole(m_viewPort).Intersection(rect); }

void CDraw::ClearClipRect() { m_clip = Whole(m_viewPort); }

void CDraw::SetViewPort(const XnRect& rect) {
  // The rectangle is relative to the current area, not to the old viewport, so repeated calls do
  // not nest.
  const XnRect wanted = Whole(m_current).Intersection(rect);
  m_current.SetupClientRA(m_viewPort, wanted);
  m_clip = Whole(m_viewPort);
}

void CDraw::ClearViewPort() {
  m_viewPort = m_current;
  m_clip = Whole(m_current);
}

void CDraw::SetSpritePalette(const XnPalette* palette, const XnPixFormat* format) {
  std::memcpy(m_spritePalette, palette, sizeof m_spritePalette);
  const XnPixFormat& f = format ? *format : m_current.m_format;
  if (!f.redMask && !f.greenMask && !f.blueMask && !f.alphaMask && !f.bitsPerPixel && !f.palettised) {
    for (uint32_t i = 0; i < 256; ++i) m_spriteColours[i] = (i & 1) ? 0xFFFFFFFFu : 0;
    return;
  }
  // Palette entries read as one number hold red in the low byte.
  static const XnPixFormat kEntryLayout = {0x000000FF, 0x0000FF00, 0x00FF0000, 0, 32, 0};
  XnMaskRotates rotates{};
  rotates.Init(kEntryLayout, f);
  for (uint32_t i = 0; i < 256; ++i) {
    const XnPalette& e = m_spritePalette[i];
    const uint32_t entry = e.red | static_cast<uint32_t>(e.green) << 8 | static_cast<uint32_t>(e.blue) << 16 |
                           static_cast<uint32_t>(e.flags) << 24;
    // Each rotation moves one channel of the entry to its place in the target format, and the mask
    // cuts away everything else. The alpha bits are all set, so every sprite colour is opaque.
    m_spriteColours[i] = f.alphaMask | (f.redMask & std::rotr(entry, rotates.rotate[0])) |
                         (f.greenMask & std::rotr(entry, rotates.rotate[1])) |
                         (f.blueMask & std::rotr(entry, rotates.rotate[2]));
  }
}

}  // namespace wml::draw
