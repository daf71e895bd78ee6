// Drawing surfaces held in DirectDraw surfaces: a cached render area of the pixels and the drawing
// state (draw flags, ghost and fade tables, key colour, palette) that the function front takes
// when the surface is made current.
//
// One layout at the DirectDraw seam: DirectDraw's 32-bit (and 24-bit) surfaces hold native
// little-endian words, while render areas store those depths most significant byte first. The
// cached render area therefore describes such a surface with its masks byte-swapped, so that the
// drawing code's stores land where DirectDraw reads its channels; values handed to DirectDraw
// itself (fill colours, colour keys) are packed with DirectDraw's own masks.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"
#include "studio/QdRect.h"
#include "studio/draw/QdPalette.h"
#include "studio/draw/XnPixFormat.h"
#include "studio/draw/XnRenderArea.h"

inline constexpr HRESULT kQdSurfaceLost = static_cast<HRESULT>(0x887601C2u);

struct XnSurface {
  uint32_t m_drawFlags = 0;
  uint8_t* m_ghostTable = nullptr;
  uint8_t* m_fadeTable = nullptr;
  uint8_t* m_fadeRow = nullptr;
  XnColour m_keyColour{};
  XnPalette* m_palette = nullptr;           // the global palette for 8-bit surfaces
  uint32_t m_screenFlags = 0;               // the screen module's mode flags: 0x02 page flipping, 0x10 windowed
  uint32_t m_registered = 0;                // 1 when wrapped around an existing DirectDraw surface
  IDirectDrawSurface* m_surface = nullptr;  // one reference held
  mutable XnRenderArea m_renderArea;

  // Refreshed from the DirectDraw surface first.
  const XnRenderArea& GetRenderArea() const;
  // A failed description read keeps the cache as it was.
  void Refresh() const;
  // Memory always from the description.
  void CalculateSurfaceArea(DDSURFACEDESC& desc) const;
};

extern IDirectDraw* gSurfaceDirectDraw;
extern uint8_t gSurfaceSysLockDisabled;

void QdSurface_RegisterDirectDraw(IDirectDraw* draw);
void QdSurface_SetSysLock(int32_t on);
int32_t QdSurface_Create(uint32_t width, uint32_t height, uint32_t caps, XnSurface* surface);
int32_t QdSurface_RegisterDirectDrawSurface(IDirectDrawSurface* ddSurface, XnSurface* surface);
void _InitialiseSurface(XnSurface* surface, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                        uint32_t screenFlags);
int32_t QdSurface_Delete(XnSurface* surface);
bool _CheckAndRestoreSurface(const XnSurface* surface);
int32_t QdSurface_Lock(XnSurface* surface, uint8_t** memory);
HRESULT QdSurface_Unlock(XnSurface* surface);
IDirectDrawSurface* QdSurface_GetDDSurface(XnSurface* surface, int32_t addReference);
// A null rectangle fills the whole surface.
int32_t QdSurface_ClearRect(const XnSurface* surface, const XnRect* rect, XnColour colour, uint32_t flags);
// Flag 0x01 leaves out the source's key colour; 0x10 asks not to wait.
int32_t QdSurface_Blt(XnSurface* destination, int32_t x, int32_t y, XnSurface* source, const XnRect* rect,
                      uint32_t flags);
int32_t QdSurface_StretchBlt(XnSurface* destination, const XnRect* destRect, XnSurface* source,
                             const XnRect* sourceRect, uint32_t flags);
void QdSurface_SetCurrent(XnSurface* surface);
XnSurface* QdSurface_GetCurrent();
uint8_t* QdSurface_GetOriginPtr(const XnSurface* surface);
XnPixFormat& QdSurface_GetPixelFormat(const XnSurface* surface, XnPixFormat& format);
XnRenderArea& QdSurface_MapToRenderArea(XnRenderArea& area, XnSurface* surface);

uint32_t QdSurface_GetDrawFlags(XnSurface* surface);
void QdSurface_SetDrawFlags(XnSurface* surface, uint32_t flags);
void QdSurface_SetDrawFlagsOn(XnSurface* surface, uint32_t flags);
void QdSurface_SetDrawFlagsOff(XnSurface* surface, uint32_t flags);
uint8_t* QdSurface_GetGhostTable(XnSurface* surface);
void QdSurface_SetGhostTable(XnSurface* surface, uint8_t* table);
uint8_t* QdSurface_GetFadeTable(XnSurface* surface);
void QdSurface_SetFadeTable(XnSurface* surface, uint8_t* table);
int32_t QdSurface_GetFadeStep(XnSurface* surface);
void QdSurface_SetFadeStep(XnSurface* surface, int32_t step);
// Without a fade row the index comes back unchanged.
uint8_t QdSurface_GetFadeColour(XnSurface* surface, uint8_t index);
void OS_dd_error(int32_t result);
