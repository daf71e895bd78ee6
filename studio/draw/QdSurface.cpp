/*
 * Wraps DirectDraw surfaces for the drawing code: creates or adopts them, locks them, clears and
 * blits them, and keeps drawing state beside each one. Locking takes pixel memory, pitch, size and
 * format from DirectDraw into the surface's cached render area, and Refresh rereads that
 * description before the blits, the clear and the state setters use it. Colours handed to
 * DirectDraw go the other way, packed after the cached masks are swapped back. The setters write
 * the surface first and then the current-drawing globals, but only when the surface's render area
 * is the current one. QdSurface_RegisterDirectDraw has to run before QdSurface_Create, which fails
 * without a DirectDraw object.
 */
#include "studio/draw/QdSurface.h"

#include <cstring>

#include "studio/draw/QdDraw.h"

IDirectDraw* gSurfaceDirectDraw = nullptr;
uint8_t gSurfaceSysLockDisabled = 0;

namespace {

// DirectDraw reads dwSize to tell which structure it was given, so these byte sizes must be stored
// before each call that takes one.
constexpr uint32_t kDescriptionSize = 108;
constexpr uint32_t kEffectsSize = 100;
constexpr uint32_t kLockWait = 0x1, kLockNoSysLock = 0x800;
constexpr uint32_t kColourKeySourceBlt = 0x8;
// BltFast and Blt number their key and wait bits differently, so flags meant for QdSurface_Blt
// cannot be passed to QdSurface_StretchBlt.
constexpr uint32_t kBltFastSourceKey = 0x01, kBltFastWait = 0x10;
constexpr uint32_t kBltColourFill = 0x400, kBltEffects = 0x800, kBltSourceKey = 0x8000, kBltWait = 0x1000000;

// Reverses the low bytes of a mask of a pixel that many bytes wide; its own inverse.
uint32_t SwapMask(uint32_t mask, uint32_t bytesPerPixel) {
  // A 32-bit mask 0x00FF0000 becomes 0x0000FF00. At 24 bits the swap leaves the three bytes in the
  // upper part, so the shift brings 0xFF0000 to 0x0000FF. One- and two-byte pixels keep their
  // order.
  if (bytesPerPixel == 4) return __builtin_bswap32(mask);
  if (bytesPerPixel == 3) return __builtin_bswap32(mask) >> 8;
  return mask;
}

// The format as DirectDraw describes it, from the cached (library-order) one.
XnPixFormat DirectDrawFormat(const XnPixFormat& cached) {
  XnPixFormat f = cached;
  const uint32_t bytes = f.BytesPerPixel();
  f.redMask = SwapMask(f.redMask, bytes);
  f.greenMask = SwapMask(f.greenMask, bytes);
  f.blueMask = SwapMask(f.blueMask, bytes);
  f.alphaMask = SwapMask(f.alphaMask, bytes);
  return f;
}

// Undoes the cached swap before packing, because DirectDraw treats fill colours and keys as native
// words.
uint32_t PackForDirectDraw(const XnColour& colour, const XnPixFormat& cached) {
  XnPixelCaps caps{};
  caps.Set(DirectDrawFormat(cached));
  return caps.Pack(colour);
}

KvlRect ToLongRect(const XnRect& r) { return {r.left, r.top, r.right, r.bottom}; }

KvlRect Whole(const XnSurface* surface) {
  const XnRenderArea& area = surface->m_renderArea;
  return {0, 0, static_cast<int32_t>(area.Width()), static_cast<int32_t>(area.Height())};
}

void SetSourceKey(XnSurface* source) {
  const XnRenderArea& area = source->m_renderArea;
  // An 8-bit surface is keyed by palette index, deeper ones by packed pixel. The cached format
  // decides which, so callers refresh the source first.
  const uint32_t key = area.m_format.bitsPerPixel == 8 ? source->m_keyColour.index
                                                       : PackForDirectDraw(source->m_keyColour, area.m_format);
  // Equal low and high ends make the key a single colour rather than a range.
  DDCOLORKEY colourKey{key, key};
  IDirectDrawSurface_SetColorKey(source->m_surface, kColourKeySourceBlt, &colourKey);
}

// After a failed blit: a lost surface is restored (destination, then source); the caller sees -1.
int32_t BlitResult(HRESULT result, XnSurface* destination, XnSurface* source) {
  if (result == 0) return 0;
  if (result == kQdSurfaceLost) {
    // Restoring brings back the memory but not the pixels, and the blit is not repeated, so after
    // -1 the caller has to redraw the contents and blit again.
    _CheckAndRestoreSurface(destination);
    _CheckAndRestoreSurface(source);
  }
  return -1;
}

// Compares addresses, so a copy of the current surface does not count as current, and moving the
// current surface breaks the match.
bool IsCurrent(const XnSurface* surface) { return _qdpCurrentRA == &surface->m_renderArea; }

XnPalette* PaletteFor(uint32_t bitsPerPixel) { return bitsPerPixel == 8 ? _qdGlobalPalette : nullptr; }

}  // namespace

XnRenderArea::XnRenderArea(const XnSurface* surface) : XnRenderArea(surface->GetRenderArea()) {}

void XnSurface::Refresh() const {
  if (!m_surface) return;
  DDSURFACEDESC desc{};
  desc.dwSize = kDescriptionSize;
  if (m_surface->GetSurfaceDesc(&desc) != DD_OK) return;
  // CalculateSurfaceArea overwrites the memory pointer, and a description read outside a lock may
  // carry none. The pointer is therefore chosen first and put back afterwards, which keeps the
  // last known address.
  uint8_t* memory = desc.lpSurface ? static_cast<uint8_t*>(desc.lpSurface) : m_renderArea.m_memory;
  CalculateSurfaceArea(desc);
  m_renderArea.m_memory = memory;
}

void XnSurface::CalculateSurfaceArea(DDSURFACEDESC& desc) const {
  XnRenderArea& area = m_renderArea;
  area.m_memory = static_cast<uint8_t*>(desc.lpSurface);
  area.m_pitch = desc.lPitch;
  area.m_size = {desc.dwWidth, desc.dwHeight};
  const uint32_t bits = desc.ddpfPixelFormat.dwRGBBitCount;
  area.m_format.bitsPerPixel = bits;
  area.m_format.palettised = bits == 8;
  if (bits == 8) return;  // an 8-bit surface keeps its masks
  // Rounds up to whole bytes, so 24 bits give 3 and 15 bits give 2, the width SwapMask needs.
  const uint32_t bytes = (bits + 7) / 8;
  area.m_format.redMask = SwapMask(desc.ddpfPixelFormat.dwRBitMask, bytes);
  area.m_format.greenMask = SwapMask(desc.ddpfPixelFormat.dwGBitMask, bytes);
  area.m_format.blueMask = SwapMask(desc.ddpfPixelFormat.dwBBitMask, bytes);
  area.m_format.alphaMask = SwapMask(desc.ddpfPixelFormat.dwRGBAlphaBitMask, bytes);
}

// The reference is to the cache itself, so a later refresh or lock changes what it shows; copy it
// to keep a snapshot.
const XnRenderArea& XnSurface::GetRenderArea() const {
  Refresh();
  return m_renderArea;
}

void QdSurface_RegisterDirectDraw(IDirectDraw* draw) { gSurfaceDirectDraw = draw; }

// Stored inverted: zero sets the disabled flag, which makes QdSurface_Lock add kLockNoSysLock.
void QdSurface_SetSysLock(int32_t on) { gSurfaceSysLockDisabled = on == 0; }

int32_t QdSurface_Create(uint32_t width, uint32_t height, uint32_t caps, XnSurface* surface) {
  if (!gSurfaceDirectDraw || !surface) return -1;
  DDSURFACEDESC desc{};
  desc.dwSize = kDescriptionSize;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddsCaps.dwCaps = caps | DDSCAPS_OFFSCREENPLAIN;
  if (gSurfaceDirectDraw->CreateSurface(&desc, &surface->m_surface, nullptr) != DD_OK) return -1;
  // The depth was not requested, so it is read back from the new surface to decide whether the
  // global palette applies. The render area is left for the first refresh or lock to fill.
  DDSURFACEDESC back{};
  back.dwSize = kDescriptionSize;
  back.dwFlags = DDSD_CAPS | DDSD_PITCH | DDSD_PIXELFORMAT;
  surface->m_surface->GetSurfaceDesc(&back);
  surface->m_drawFlags = 0;
  surface->m_screenFlags = 0;
  surface->m_registered = 0;
  surface->m_ghostTable = nullptr;
  surface->m_fadeTable = nullptr;
  surface->m_fadeRow = nullptr;
  surface->m_palette = PaletteFor(back.ddpfPixelFormat.dwRGBBitCount);
  return 0;
}

// Adds no reference of its own while QdSurface_Delete releases one, so the wrapper takes over the
// caller's reference. A null surface is accepted and leaves an empty wrapper.
int32_t QdSurface_RegisterDirectDrawSurface(IDirectDrawSurface* ddSurface, XnSurface* surface) {
  *surface = XnSurface{};
  surface->m_registered = 1;
  surface->m_surface = ddSurface;
  if (ddSurface) {
    DDSURFACEDESC desc{};
    desc.dwSize = kDescriptionSize;
    if (ddSurface->GetSurfaceDesc(&desc) == DD_OK) surface->m_palette = PaletteFor(desc.ddpfPixelFormat.dwRGBBitCount);
  }
  return 0;
}

// Resets only the drawing state and screen flags. The DirectDraw pointer, key colour and render
// area stay as they are, and the width and height are ignored.
void _InitialiseSurface(XnSurface* surface, uint32_t, uint32_t, uint32_t bitsPerPixel, uint32_t screenFlags) {
  surface->m_screenFlags = screenFlags;
  surface->m_drawFlags = 0;
  surface->m_ghostTable = nullptr;
  surface->m_fadeTable = nullptr;
  surface->m_fadeRow = nullptr;
  surface->m_palette = PaletteFor(bitsPerPixel);
}

int32_t QdSurface_Delete(XnSurface* surface) {
  if (surface->m_surface) surface->m_surface->Release();
  surface->m_surface = nullptr;
  return 0;
}

// True means there is nothing left to restore, which includes a null wrapper or one without a
// surface.
bool _CheckAndRestoreSurface(const XnSurface* surface) {
  if (!surface || !surface->m_surface || surface->m_surface->IsLost() == DD_OK) return true;
  return surface->m_surface->Restore() == DD_OK;
}

int32_t QdSurface_Lock(XnSurface* surface, uint8_t** memory) {
  if (!surface->m_surface) return -1;
  const uint32_t flags = gSurfaceSysLockDisabled ? (kLockWait | kLockNoSysLock) : kLockWait;
  DDSURFACEDESC desc{};
  desc.dwSize = kDescriptionSize;
  HRESULT result = surface->m_surface->Lock(nullptr, &desc, flags, nullptr);
  if (result == kQdSurfaceLost) {
    // Something else may have restored the surface since the failed lock, so Restore runs only if
    // it is still lost. The lock is then tried once more with a fresh description.
    if (surface->m_surface->IsLost() != DD_OK) {
      const HRESULT restored = surface->m_surface->Restore();
      if (restored != DD_OK) return restored;
    }
    desc = DDSURFACEDESC{};
    desc.dwSize = kDescriptionSize;
    result = surface->m_surface->Lock(nullptr, &desc, flags, nullptr);
  }
  if (result < 0) return result;
  // The lock's own description gives the address valid until QdSurface_Unlock, so the cache is
  // filled from it directly.
  surface->CalculateSurfaceArea(desc);
  if (memory) *memory = surface->m_renderArea.m_memory;
  return 0;
}

HRESULT QdSurface_Unlock(XnSurface* surface) { return surface->m_surface ? surface->m_surface->Unlock(nullptr) : -1; }

IDirectDrawSurface* QdSurface_GetDDSurface(XnSurface* surface, int32_t addReference) {
  IDirectDrawSurface* dd = surface->m_surface;
  // With addReference set, the caller owes a Release; otherwise the pointer is borrowed from the
  // wrapper.
  if (addReference && dd) dd->AddRef();
  return dd;
}

int32_t QdSurface_ClearRect(const XnSurface* surface, const XnRect* rect, XnColour colour, uint32_t flags) {
  if (!surface || !surface->m_surface) return -1;
  surface->Refresh();
  const XnPixFormat& format = surface->m_renderArea.m_format;
  uint32_t fill = 0;
  switch (format.bitsPerPixel) {
    case 8:
      fill = colour.index;
      break;
    case 16:
      // Blt takes a 32-bit fill word, so a 16-bit pixel is repeated in both halves: 0xF800 becomes
      // 0xF800F800.
      fill = PackForDirectDraw(colour, format) * 0x10001u;
      break;
    default:
      fill = PackForDirectDraw(colour, format);
      break;
  }
  DDBLTFX fx{};
  fx.dwSize = kEffectsSize;
  fx.dwFillColor = fill;
  KvlRect area{};
  if (rect) area = ToLongRect(*rect);
  // The flags are not inverted here as in QdSurface_StretchBlt, so a caller who wants to wait must
  // pass kBltWait.
  return surface->m_surface->Blt(rect ? &area : nullptr, nullptr, nullptr, flags | kBltColourFill, &fx) == DD_OK ? 0
                                                                                                                 : -1;
}

int32_t QdSurface_Blt(XnSurface* destination, int32_t x, int32_t y, XnSurface* source, const XnRect* rect,
                      uint32_t flags) {
  if (!destination || !source || !destination->m_surface || !source->m_surface) return -1;
  destination->Refresh();
  source->Refresh();
  KvlRect from = rect ? ToLongRect(*rect) : Whole(source);
  if (flags & kBltFastSourceKey) SetSourceKey(source);
  const HRESULT result =
      IDirectDrawSurface_BltFast(destination->m_surface, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                 source->m_surface, &from, flags ^ kBltFastWait);
  return BlitResult(result, destination, source);
}

int32_t QdSurface_StretchBlt(XnSurface* destination, const XnRect* destRect, XnSurface* source,
                             const XnRect* sourceRect, uint32_t flags) {
  if (!destination || !source || !destination->m_surface || !source->m_surface) return -1;
  destination->Refresh();
  source->Refresh();
  KvlRect to = destRect ? ToLongRect(*destRect) : Whole(destination);
  KvlRect from = sourceRect ? ToLongRect(*sourceRect) : Whole(source);
  DDBLTFX fx{};
  fx.dwSize = kEffectsSize;
  // As in QdSurface_Blt, waiting is the default and passing kBltWait switches it off.
  const uint32_t passed = flags ^ kBltWait;
  if (flags & kBltEffects) fx.dwDDFX = 8;
  if (flags & kBltSourceKey) SetSourceKey(source);
  const HRESULT result = destination->m_surface->Blt(&to, source->m_surface, &from, passed, &fx);
  return BlitResult(result, destination, source);
}

void QdSurface_SetCurrent(XnSurface* surface) { QdDraw_SetCurrent(surface); }

XnSurface* QdSurface_GetCurrent() { return nullptr; }

uint8_t* QdSurface_GetOriginPtr(const XnSurface*) { return nullptr; }

XnPixFormat& QdSurface_GetPixelFormat(const XnSurface* surface, XnPixFormat& format) {
  format = surface->GetRenderArea().m_format;
  return format;
}

XnRenderArea& QdSurface_MapToRenderArea(XnRenderArea& area, XnSurface* surface) {
  area = surface->GetRenderArea();
  return area;
}

uint32_t QdSurface_GetDrawFlags(XnSurface* surface) { return surface->m_drawFlags; }

void QdSurface_SetDrawFlags(XnSurface* surface, uint32_t flags) {
  surface->m_drawFlags = flags;
  surface->Refresh();
  if (IsCurrent(surface)) _qdCurrentDrawFlags = flags;
}

void QdSurface_SetDrawFlagsOn(XnSurface* surface, uint32_t flags) {
  surface->m_drawFlags |= flags;
  // The surface's flags and the global ones are changed separately, so other bits set only in the
  // global flags survive.
  surface->Refresh();
  if (IsCurrent(surface)) _qdCurrentDrawFlags |= flags;
}

void QdSurface_SetDrawFlagsOff(XnSurface* surface, uint32_t flags) {
  surface->m_drawFlags &= ~flags;
  surface->Refresh();
  if (IsCurrent(surface)) _qdCurrentDrawFlags &= ~flags;
}

uint8_t* QdSurface_GetGhostTable(XnSurface* surface) { return surface->m_ghostTable; }

void QdSurface_SetGhostTable(XnSurface* surface, uint8_t* table) {
  surface->m_ghostTable = table;
  surface->Refresh();
  if (IsCurrent(surface)) _qdCurrentGhostTable = table;
}

uint8_t* QdSurface_GetFadeTable(XnSurface* surface) { return surface->m_fadeTable; }

void QdSurface_SetFadeTable(XnSurface* surface, uint8_t* table) {
  surface->m_fadeTable = table;
  // The row points into the old table, so it is dropped with it. Indices then pass unfaded until
  // QdSurface_SetFadeStep is called again.
  surface->m_fadeRow = nullptr;
  surface->Refresh();
  if (IsCurrent(surface)) {
    _qdpCurrentFadeTable = table;
    _qdpCurrentFadeRow = nullptr;
  }
}

int32_t QdSurface_GetFadeStep(XnSurface* surface) {
  if (!surface->m_fadeRow || !surface->m_fadeTable) return 0;
  // Each step is a row of 256 entries, so a row 768 bytes into the table is step 3.
  return static_cast<int32_t>((surface->m_fadeRow - surface->m_fadeTable) / 256);
}

void QdSurface_SetFadeStep(XnSurface* surface, int32_t step) {
  // The step is not checked here; the caller keeps it within the rows of the table. Without a
  // table the row becomes null and fading is off.
  surface->m_fadeRow = surface->m_fadeTable ? surface->m_fadeTable + static_cast<intptr_t>(step) * 256 : nullptr;
  surface->Refresh();
  if (IsCurrent(surface))
    _qdpCurrentFadeRow = _qdpCurrentFadeTable ? _qdpCurrentFadeTable + static_cast<intptr_t>(step) * 256 : nullptr;
}

uint8_t QdSurface_GetFadeColour(XnSurface* surface, uint8_t index) {
  return surface->m_fadeRow ? surface->m_fadeRow[index] : index;
}

void OS_dd_error(int32_t) {}
