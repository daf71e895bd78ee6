/*
 * Fills in a screen surface record, restores or clears the DirectDraw surface behind it, and keeps
 * one process-wide DirectDraw pointer for later callers.
 */
#include "platform/xn_surface_standin.h"

#include "platform/WinScrn.h"

namespace {
IDirectDraw* gRegistered = nullptr;
}

// Leaves m_surface alone, so the caller attaches the surface itself.
void _InitialiseSurface(XnSurface* surface, uint32_t, uint32_t, uint32_t depth, uint32_t flags) {
  surface->m_flags = flags;
  surface->m_palette = depth == 8 ? gQdScreenPalette : nullptr;
}

// A record without a surface counts as good, since there is nothing to restore.
bool _CheckAndRestoreSurface(XnSurface* surface) {
  if (!surface->m_surface || surface->m_surface->IsLost() == DD_OK) return true;
  return surface->m_surface->Restore() == DD_OK;
}

int32_t QdSurface_ClearRect(XnSurface* surface, const XnRect* rect, uint32_t colour, uint32_t) {
  if (!surface || !surface->m_surface || rect) return -1;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (surface->m_surface->GetSurfaceDesc(&desc) != DD_OK) return -1;
  const uint32_t red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // For 0xFF8000, 16 bits give 0xF800 | 0x0400 | 0 = 0xFC00; other depths give 0xFFFF8000, with
  // the top byte filled.
  fx.dwFillColor = desc.ddpfPixelFormat.dwRGBBitCount == 16 ? (red >> 3) << 11 | (green >> 2) << 5 | blue >> 3
                                                            : 0xFF000000u | red << 16 | green << 8 | blue;
  return surface->m_surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx) == DD_OK ? 0 : -1;
}

void QdSurface_RegisterDirectDraw(IDirectDraw* draw) { gRegistered = draw; }

IDirectDraw* QdSurface_RegisteredDirectDraw() { return gRegistered; }
