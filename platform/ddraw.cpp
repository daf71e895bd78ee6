/*
 * Answers the game's DirectDraw calls with surfaces held in ordinary memory. DirectDrawCreate
 * makes the root object, whose CreateSurface calls go through Create and NewSurface to build
 * Surface objects in the format of the global gMode. Lock and Blt of either interface version meet
 * in LockInto and BltInto; LockInto refreshes back buffer and 3D surfaces through gPictureReader
 * before handing out their pixels. Object lifetimes live in one shared table instead of in the
 * objects: Enter adds an object with count 1, and Release removes and destroys it at 0.
 * SetDisplayMode has to come before CreateSurface for a new size or depth to apply, since surfaces
 * already made keep theirs.
 */
#include "platform/ddraw.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"

namespace kvl {

DisplayMode gMode;
HRESULT gFailNextCreateSurface = DD_OK;

namespace {

PictureReader gPictureReader = ReadGamePicture;

// Answered by Lock, IsLost and the blits while a surface's mLost is set; Restore clears that
// state.
constexpr HRESULT kSurfaceLost = static_cast<HRESULT>(0x887601C2u);

// Object address to reference count; an object is live while it has an entry.
std::unordered_map<const void*, uint32_t>& RefCounts() {
  // Allocated once and never deleted, so a Release that runs during static destruction at exit
  // still finds a valid table.
  static auto* table = new std::unordered_map<const void*, uint32_t>;
  return *table;
}

// The count of 1 is the creator's own reference. An object that skips this step is not live:
// AddRef and Release would answer 0 for it and it would never be destroyed.
void Enter(const void* object) { RefCounts()[object] = 1; }

// The storage of every released object. It is never handed back, so no later object can take the
// address a stale pointer still holds, and a second Release through that pointer finds nothing live.
std::vector<void*>& Retired() {
  static auto* retired = new std::vector<void*>;
  return *retired;
}

// Bytes from one row to the next, with no padding: 640 pixels give 2560 bytes at 32 bits and 1280
// at 16. FillDesc reports the same value that the pixel loops step by, so the two must change
// together.
uint32_t PitchOf(uint32_t width, uint32_t bits) { return width * bits / 8; }

void FillPixelFormat(DDPIXELFORMAT& pf, uint32_t bits) {
  pf.dwSize = sizeof(DDPIXELFORMAT);
  pf.dwFlags = 0x40;
  pf.dwRGBBitCount = bits;
  // These masks must match the packing in ReadPicture: five red, six green and five blue bits at
  // 16 bits a pixel, otherwise eight bits each with alpha on top.
  if (bits == 16) {
    pf.dwRBitMask = 0xF800;
    pf.dwGBitMask = 0x07E0;
    pf.dwBBitMask = 0x001F;
    pf.dwRGBAlphaBitMask = 0;
  } else {
    pf.dwRBitMask = 0x00FF0000;
    pf.dwGBitMask = 0x0000FF00;
    pf.dwBBitMask = 0x000000FF;
    pf.dwRGBAlphaBitMask = 0xFF000000;
  }
}

// Both description versions share their first 112 bytes; only the caps word's type differs.
template <typename Desc>
void FillDesc(Desc& d, uint32_t width, uint32_t height, uint32_t bits, const uint32_t* caps) {
  // Clears the whole structure without looking at the caller's dwSize, so the caller must supply a
  // full-sized one. Fields not set below, lpSurface among them, come back as zero.
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  // The flags name the fields filled in: height, width, pitch and pixel format add up to 0x2 + 0x4
  // + 0x8 + 0x1000 = 0x100E, and caps add 0x1.
  d.dwFlags = caps ? 0x100F : 0x100E;
  d.dwHeight = height;
  d.dwWidth = width;
  d.lPitch = static_cast<int32_t>(PitchOf(width, bits));
  FillPixelFormat(d.ddpfPixelFormat, bits);
  if (caps) d.ddsCaps.dwCaps = *caps;
}

Surface* NewSurface(uint32_t width, uint32_t height, uint32_t caps) {
  auto* s = new Surface;
  s->mWidth = width;
  s->mHeight = height;
  s->mBitsPerPixel = gMode.depth;
  s->mCaps = caps;
  // Starts zeroed. A 640 x 480 surface at 32 bits takes 2560 x 480 = 1,228,800 bytes.
  s->mPixels.assign(static_cast<size_t>(PitchOf(width, gMode.depth)) * height, 0);
  Enter(s);
  return s;
}

HRESULT Create(uint32_t flags, uint32_t width, uint32_t height, uint32_t backBuffers, uint32_t caps, Surface** out) {
  // Caps count only when DDSD_CAPS marks them as valid. A primary surface takes the mode's size
  // and ignores any width or height in the request; other surfaces fall back to the mode's size
  // for a dimension that is not flagged.
  const bool primary = (flags & DDSD_CAPS) && (caps & DDSCAPS_PRIMARYSURFACE);
  uint32_t w = gMode.width, h = gMode.height;
  if (!primary) {
    if (flags & DDSD_WIDTH) w = width;
    if (flags & DDSD_HEIGHT) h = height;
  }
  Surface* s = NewSurface(w, h, (flags & DDSD_CAPS) ? caps : 0);
  // One back buffer whatever the count: the game only ever draws into the first.
  if (primary && (flags & DDSD_BACKBUFFERCOUNT) && backBuffers != 0) {
    // The front surface owns this single reference and gives it up in ~Surface.
    s->mBackBuffer = NewSurface(w, h, DDSCAPS_BACKBUFFER);
  }
  *out = s;
  return DD_OK;
}

// The downcast holds because NewSurface, which makes only Surface objects, is the one maker of
// surfaces here. Null stays null, which BltInto relies on for a fill without a source.
Surface* AsSurface(IDirectDrawSurface* s) { return static_cast<Surface*>(s); }

// Replaces the surface's pixels with the game picture, top row first; a failed read keeps them.
void ReadPicture(Surface& s) {
  const size_t w = s.mWidth, h = s.mHeight;
  // Read into a temporary so that a failed read leaves mPixels untouched.
  std::vector<uint8_t> rgba(w * h * 4, 0);
  if (!gPictureReader(rgba.data(), static_cast<int>(w), static_cast<int>(h))) return;
  for (size_t r = 0; r < h; ++r) {
    // The reader delivers the bottom row first, so rows are flipped: with a height of 480, surface
    // row 0 comes from source row 479.
    const uint8_t* src = rgba.data() + (h - 1 - r) * w * 4;
    uint8_t* row = s.mPixels.data() + r * PitchOf(s.mWidth, s.mBitsPerPixel);
    for (size_t c = 0; c < w; ++c) {
      const uint32_t red = src[c * 4], green = src[c * 4 + 1], blue = src[c * 4 + 2];
      if (s.mBitsPerPixel == 16) {
        // Keeps the top 5, 6 and 5 bits of each channel. Red 255, green 128, blue 0 becomes 0xF800
        // | 0x0400 = 0xFC00.
        const uint16_t v = static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
        std::memcpy(row + c * 2, &v, 2);
      } else {
        // The picture's own alpha is dropped and every pixel made opaque; the same colour becomes
        // 0xFFFF8000.
        const uint32_t v = 0xFF000000u | red << 16 | green << 8 | blue;
        std::memcpy(row + c * 4, &v, 4);
      }
    }
  }
}

template <typename Desc>
HRESULT LockInto(Surface& s, Desc& desc) {
  if (s.mLost) return kSurfaceLost;
  // Happens on every lock, so whatever such a surface held before is replaced whenever the read
  // succeeds.
  if (s.mCaps & (DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE)) ReadPicture(s);
  FillDesc(desc, s.mWidth, s.mHeight, s.mBitsPerPixel, &s.mCaps);
  // Points straight into the surface's storage, so writes take effect without Unlock. The pointer
  // dies with the surface, whose destruction frees the pixels.
  desc.lpSurface = s.mPixels.data();
  return DD_OK;
}

// A colour fill covers the destination rectangle (the whole surface for none), cut to the surface.
HRESULT BltInto(Surface& dest, Surface* source, const KvlRect* destRect, uint32_t flags, const DDBLTFX* fx) {
  // Recorded before the lost check, so a refused blit shows up in the diagnostics too.
  dest.mLastBltFlags = flags;
  if (dest.mLost || (source && source->mLost)) return kSurfaceLost;
  if ((flags & DDBLT_COLORFILL) && fx) {
    const int64_t w = dest.mWidth, h = dest.mHeight;
    // Signed 64-bit values let negative rectangle edges be compared with the unsigned sizes: on a
    // 640-wide surface, left -10 and right 700 are cut to 0 and 640.
    int64_t left = 0, top = 0, right = w, bottom = h;
    if (destRect) {
      left = std::max<int64_t>(destRect->left, 0);
      top = std::max<int64_t>(destRect->top, 0);
      right = std::min<int64_t>(destRect->right, w);
      bottom = std::min<int64_t>(destRect->bottom, h);
    }
    // An empty, inverted or fully outside rectangle succeeds without drawing. Returning here also
    // keeps the subtraction below from going negative before it is turned into a size.
    if (left >= right || top >= bottom) return DD_OK;
    const size_t bytes = dest.mBitsPerPixel / 8, pitch = PitchOf(dest.mWidth, dest.mBitsPerPixel);
    // One row of the fill, copied into every row of the rectangle.
    std::vector<uint8_t> row(static_cast<size_t>(right - left) * bytes);
    const uint32_t v32 = fx->dwFillColor;
    // A 16-bit surface uses only the low half of the fill colour: 0x1234F800 fills with 0xF800.
    const uint16_t v16 = static_cast<uint16_t>(fx->dwFillColor);
    const void* value = bytes == 2 ? static_cast<const void*>(&v16) : &v32;
    for (size_t at = 0; at < row.size(); at += bytes) std::memcpy(&row[at], value, bytes);
    for (int64_t y = top; y < bottom; ++y)
      std::memcpy(dest.mPixels.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(left) * bytes, row.data(),
                  row.size());
    return DD_OK;
  }
  if (source && source->mPixels.size() == dest.mPixels.size() && source != &dest) dest.mPixels = source->mPixels;
  return DD_OK;
}

}  // namespace

bool ReadGamePicture(uint8_t* pixels, int width, int height) {
  // Without a created graphics context there is nothing to read from, so the buffer stays as it
  // was.
  if (!gfx::Created()) return false;
  // OpenGL counts rows from the bottom, which is where the bottom-first order comes from.
  // Four-byte pixels keep rows tightly packed under the default pack alignment.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return true;
}

void SetPictureReader(PictureReader reader) { gPictureReader = reader ? reader : ReadGamePicture; }

// A primary surface with a back buffer counts as two. Released objects are not counted, although
// their storage is kept.
size_t DirectDrawLiveObjects() { return RefCounts().size(); }

}  // namespace kvl

using kvl::gMode;

namespace NS_Tessel {

HRESULT IUnknown::QueryInterface(const _GUID&, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t IUnknown::AddRef() {
  auto& table = kvl::RefCounts();
  auto it = table.find(this);
  if (it == table.end()) return 0;
  return ++it->second;
}

uint32_t IUnknown::Release() {
  auto& table = kvl::RefCounts();
  auto it = table.find(this);
  if (it == table.end()) return 0;  // already gone: a second release is harmless
  if (--it->second > 0) return it->second;
  // The entry goes before the destructor runs, because ~Surface releases its back buffer through
  // this same table. The iterator must not be used after this point.
  table.erase(it);
  kvl::Retired().push_back(this);
  this->~IUnknown();  // destroys the whole object; its few bytes of storage stay retired
  return 0;
}

}  // namespace NS_Tessel

// Any id is answered with this same object and one more reference, so a caller can move from
// IDirectDraw to IDirectDraw4; single inheritance keeps the address valid for both.
HRESULT DirectDraw::QueryInterface(const NS_Tessel::_GUID&, void** out) {
  AddRef();
  if (out) *out = this;
  return DD_OK;
}

Surface::~Surface() {
  // Drops only the front surface's reference. A caller that fetched the back buffer through
  // GetAttachedSurface still holds its own: the count goes from 2 to 1 and the buffer lives on.
  if (mBackBuffer) mBackBuffer->Release();
}

HRESULT IDirectDrawClipper::SetHWnd(uint32_t, GrafPort* window) {
  mWindow = window;
  return DD_OK;
}

HRESULT DirectDrawCreate(NS_Tessel::_GUID*, IDirectDraw** out, NS_Tessel::IUnknown*) {
  if (!out) return DDERR_INVALIDPARAMS;
  auto* draw = new DirectDraw;
  kvl::Enter(draw);
  *out = draw;
  // With a main window, its game size replaces the mode's width and height; the depth stays.
  // Without one, gMode is left alone.
  if (kvl::MainWindow()) {
    int w = 0, h = 0;
    kvl::GameSize(w, h);
    gMode.width = static_cast<uint32_t>(w);
    gMode.height = static_cast<uint32_t>(h);
  }
  return DD_OK;
}

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context) {
  static char description[] = "Primary Display Driver";
  static char name[] = "display";
  // One device is reported, with a null id. The callback's answer is ignored, as there is no
  // second entry to stop before.
  if (callback) callback(nullptr, description, name, context);
  return DD_OK;
}

HRESULT IDirectDraw::SetCooperativeLevel(GrafPort* window, uint32_t flags) {
  if (window && (flags & DDSCL_FULLSCREEN) && window != FrontWindow()) NS_Tessel::ShowWindow(window, 5);
  return DD_OK;
}

HRESULT IDirectDraw::SetDisplayMode(uint32_t width, uint32_t height, uint32_t depth, uint32_t, uint32_t) {
  gMode.width = width;
  gMode.height = height;
  // The pixel code knows two formats, so any depth but 16, such as 8 or 24, becomes 32.
  gMode.depth = depth == 16 ? 16 : 32;
  kvl::SetGameSize(static_cast<int>(width), static_cast<int>(height));
  return DD_OK;
}

// gMode keeps the last mode set.
HRESULT IDirectDraw::RestoreDisplayMode() { return DD_OK; }

HRESULT IDirectDraw::GetCaps(DDCAPS_DX6* driverCaps, DDCAPS_DX6* emulationCaps) {
  for (DDCAPS_DX6* caps : {driverCaps, emulationCaps}) {
    if (!caps) continue;
    // The caller's dwSize is saved across the clearing and put back; all capability words end up
    // zero.
    const uint32_t size = caps->dwSize;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    caps->dwVidMemTotal = 64u * 1024 * 1024;
  }
  return DD_OK;
}

HRESULT IDirectDraw::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, NS_Tessel::IUnknown*) {
  if (!desc || !out) return DDERR_INVALIDPARAMS;
  // Reads and clears the planned failure in one step, so it hits one call. Null arguments are
  // refused earlier and do not use it up.
  if (const HRESULT failure = std::exchange(kvl::gFailNextCreateSurface, DD_OK)) {
    *out = nullptr;
    return failure;
  }
  Surface* s = nullptr;
  const HRESULT r =
      kvl::Create(desc->dwFlags, desc->dwWidth, desc->dwHeight, desc->dwBackBufferCount, desc->ddsCaps.dwCaps, &s);
  *out = s;
  return r;
}

HRESULT IDirectDraw::CreateClipper(uint32_t, IDirectDrawClipper** out, NS_Tessel::IUnknown*) {
  if (!out) return DDERR_INVALIDPARAMS;
  auto* clipper = new Clipper;
  kvl::Enter(clipper);
  *out = clipper;
  return DD_OK;
}

HRESULT IDirectDraw4::GetDeviceIdentifier(DDDEVICEIDENTIFIER* id, uint32_t) {
  if (!id) return DDERR_INVALIDPARAMS;
  std::memset(id, 0, sizeof *id);
  // Copying at most size - 1 bytes into the cleared structure leaves a terminating zero.
  std::strncpy(id->szDriver, "kvl platform layer", sizeof id->szDriver - 1);
  std::strncpy(id->szDescription, "OpenGL (SDL3)", sizeof id->szDescription - 1);
  return DD_OK;
}

HRESULT IDirectDraw4::GetDisplayMode(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  kvl::FillDesc(*desc, gMode.width, gMode.height, gMode.depth, nullptr);
  return DD_OK;
}

HRESULT IDirectDraw4::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, NS_Tessel::IUnknown*) {
  if (!desc || !out) return DDERR_INVALIDPARAMS;
  // Shares the one-shot failure with the older CreateSurface: whichever is called next takes it.
  if (const HRESULT failure = std::exchange(kvl::gFailNextCreateSurface, DD_OK)) {
    *out = nullptr;
    return failure;
  }
  Surface* s = nullptr;
  const HRESULT r =
      kvl::Create(desc->dwFlags, desc->dwWidth, desc->dwHeight, desc->dwBackBufferCount, desc->ddsCaps.dwCaps, &s);
  *out = s;
  return r;
}

HRESULT IDirectDraw_GetDisplayMode(IDirectDraw*, DDSURFACEDESC* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  kvl::FillDesc(*desc, gMode.width, gMode.height, gMode.depth, nullptr);
  return DD_OK;
}

HRESULT IDirectDraw_CreatePalette(IDirectDraw*, uint32_t, NS_Tessel::PALETTEENTRY*, IDirectDrawPalette**,
                                  NS_Tessel::IUnknown*) {
  return DD_OK;
}
HRESULT IDirectDraw_EnumDisplayModes(IDirectDraw*, uint32_t, DDSURFACEDESC*, void*, LPDDENUMMODESCALLBACK) {
  // The callback is never called, so a caller sees an empty list of modes.
  return DD_OK;
}
HRESULT IDirectDraw_FlipToGDISurface(IDirectDraw*) { return DD_OK; }
HRESULT IDirectDraw_WaitForVerticalBlank(IDirectDraw*, uint32_t, void*) { return DD_OK; }

// The rectangle is ignored; the pointer handed back is always the top left of the whole surface.
HRESULT IDirectDrawSurface::Lock(KvlRect*, DDSURFACEDESC* desc, uint32_t, void*) {
  if (!desc) return E_FAIL;
  return kvl::LockInto(*kvl::AsSurface(this), *desc);
}

HRESULT IDirectDrawSurface4::Lock(KvlRect*, DDSURFACEDESC2* desc, uint32_t, void*) {
  if (!desc) return DDERR_INVALIDPARAMS;
  return kvl::LockInto(*kvl::AsSurface(this), *desc);
}

HRESULT IDirectDrawSurface::Unlock(void*) { return DD_OK; }
HRESULT IDirectDrawSurface::Restore() {
  Surface& s = *kvl::AsSurface(this);
  // Counts every call, lost or not. The pixels keep their contents.
  ++s.mRestores;
  s.mLost = false;
  return DD_OK;
}

HRESULT IDirectDrawSurface::IsLost() { return kvl::AsSurface(this)->mLost ? kvl::kSurfaceLost : DD_OK; }

HRESULT IDirectDrawSurface::SetClipper(IDirectDrawClipper* clipper) {
  kvl::AsSurface(this)->mClipper = clipper;
  return DD_OK;
}

HRESULT IDirectDrawSurface::GetSurfaceDesc(DDSURFACEDESC* desc) {
  if (!desc) return E_FAIL;
  const Surface& s = *kvl::AsSurface(this);
  // Unlike Lock, this reads no game picture, works on a lost surface and leaves lpSurface null.
  kvl::FillDesc(*desc, s.mWidth, s.mHeight, s.mBitsPerPixel, &s.mCaps);
  return DD_OK;
}

HRESULT IDirectDrawSurface3::GetSurfaceDesc(DDSURFACEDESC2* desc) {
  if (!desc) return DDERR_INVALIDPARAMS;
  const Surface& s = *kvl::AsSurface(this);
  kvl::FillDesc(*desc, s.mWidth, s.mHeight, s.mBitsPerPixel, &s.mCaps);
  return DD_OK;
}

HRESULT IDirectDrawSurface::Blt(KvlRect* destRect, IDirectDrawSurface* source, KvlRect*, uint32_t flags,
                                DDBLTFX* fx) {
  return kvl::BltInto(*kvl::AsSurface(this), kvl::AsSurface(source), destRect, flags, fx);
}

HRESULT IDirectDrawSurface4::Blt(KvlRect* destRect, IDirectDrawSurface4* source, KvlRect*, uint32_t flags,
                                 DDBLTFX* fx) {
  return kvl::BltInto(*kvl::AsSurface(this), kvl::AsSurface(source), destRect, flags, fx);
}

HRESULT IDirectDrawSurface4::GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) {
  Surface& s = *kvl::AsSurface(this);
  if (s.mBackBuffer && caps && (caps->dwCaps & DDSCAPS_BACKBUFFER)) {
    // The caller receives a reference of its own and must release it.
    s.mBackBuffer->AddRef();
    if (out) *out = kvl::AsSurface(s.mBackBuffer);
    return DD_OK;
  }
  if (out) *out = nullptr;
  return DDERR_NOTFOUND;
}

HRESULT IDirectDrawSurface_SetColorKey(IDirectDrawSurface*, uint32_t, DDCOLORKEY*) { return DD_OK; }
HRESULT IDirectDrawSurface_BltFast(IDirectDrawSurface* surface, uint32_t, uint32_t, IDirectDrawSurface* source,
                                   KvlRect*, uint32_t flags) {
  if (!surface) return DD_OK;
  Surface& dest = *kvl::AsSurface(surface);
  dest.mLastBltFlags = flags;
  if (dest.mLost || (source && kvl::AsSurface(source)->mLost)) return kvl::kSurfaceLost;
  return DD_OK;
}
HRESULT IDirectDrawSurface_ReleaseDC(IDirectDrawSurface*, NS_Tessel::HDC) { return DD_OK; }
HRESULT IDirectDrawSurface_SetPalette(IDirectDrawSurface*, IDirectDrawPalette*) { return DD_OK; }
HRESULT IDirectDrawSurface_GetDC(IDirectDrawSurface*, NS_Tessel::HDC*) { return DD_OK; }
HRESULT IDirectDrawSurface_Flip(IDirectDrawSurface*, IDirectDrawSurface*, uint32_t) { return E_FAIL; }

HRESULT IDirectDrawSurface_GetAttachedSurface(IDirectDrawSurface* surface, DDSCAPS* caps, IDirectDrawSurface** out) {
  IDirectDrawSurface* found = nullptr;
  if (surface && caps) {
    // Tested first, so a request with both bits set gets the surface itself.
    if (caps->dwCaps & DDSCAPS_FRONTBUFFER) {
      found = surface;
    } else if (caps->dwCaps & DDSCAPS_BACKBUFFER) {
      found = kvl::AsSurface(surface)->mBackBuffer;
    }
  }
  if (!found) {
    if (out) *out = nullptr;
    return E_FAIL;
  }
  if (!out) return E_FAIL;
  // Counted only once success is certain, so a failed call leaves no extra reference behind.
  found->AddRef();
  *out = found;
  return DD_OK;
}
