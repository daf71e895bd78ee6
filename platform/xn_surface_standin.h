// The 2D drawing library's screen surface record and the few calls the screen module makes on it,
// until that library is built.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"

struct XnPaletteEntry;
struct XnRect;

struct XnSurface {
  IDirectDrawSurface* m_surface = nullptr;
  uint32_t m_flags = 0;                 // the screen mode flags: 0x02 page flipping, 0x10 windowed
  XnPaletteEntry* m_palette = nullptr;  // the global palette for depth 8, else none
};

// Stores the flags and points an 8-bit record at the global palette; width and height are not used.
void _InitialiseSurface(XnSurface* surface, uint32_t width, uint32_t height, uint32_t depth, uint32_t flags);
// Restores a lost surface; false only when that fails.
bool _CheckAndRestoreSurface(XnSurface* surface);
// Whole surfaces only: a rectangle gives -1. The colour is 0x00RRGGBB.
int32_t QdSurface_ClearRect(XnSurface* surface, const XnRect* rect, uint32_t colour, uint32_t flags);
// The DirectDraw object the library makes its own surfaces on; null forgets it.
void QdSurface_RegisterDirectDraw(IDirectDraw* draw);
IDirectDraw* QdSurface_RegisteredDirectDraw();
