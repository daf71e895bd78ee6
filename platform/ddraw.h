// The DirectDraw calls of the game's 2D library and 3D engine, answered with memory surfaces in the
// current mode's pixel format. Locking a back buffer or 3D surface first fills it with the game picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/kells_core.h"
#include "host/tessel_system.h"
#include "host/tessel_types.h"

struct GrafPort;

using HRESULT = int32_t;

// HRESULT is signed, so the codes below with the top bit set are negative and DD_OK is zero.
// CreateSurface treats any nonzero planned result as a failure.
inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_NOTFOUND = static_cast<HRESULT>(0x887600FFu);

// These bits say which description fields count. Create ignores a width, height, caps word or back
// buffer count whose bit is missing, and FillDesc sets the bits for the fields it writes.
inline constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                          DDSD_BACKBUFFERCOUNT = 0x20, DDSD_PIXELFORMAT = 0x1000;
// Few of these change behaviour here: PRIMARYSURFACE selects the mode's size, BACKBUFFER and
// 3DDEVICE make Lock fetch the game picture, and FRONTBUFFER and BACKBUFFER steer the
// attached-surface lookups. The caps given at creation are stored whole and reported back.
inline constexpr uint32_t DDSCAPS_BACKBUFFER = 0x4, DDSCAPS_COMPLEX = 0x8, DDSCAPS_FLIP = 0x10,
                          DDSCAPS_FRONTBUFFER = 0x20, DDSCAPS_OFFSCREENPLAIN = 0x40, DDSCAPS_PRIMARYSURFACE = 0x200,
                          DDSCAPS_SYSTEMMEMORY = 0x800, DDSCAPS_3DDEVICE = 0x2000, DDSCAPS_VIDEOMEMORY = 0x4000;
// Selects a fill in Blt, but only together with a DDBLTFX; without one the call is handled as a
// copy.
inline constexpr uint32_t DDBLT_COLORFILL = 0x400;
inline constexpr uint32_t DDSCL_FULLSCREEN = 0x1;

using KvlRect = KellsUtilities::URectangle::LongRect;

namespace NS_Tessel {

struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

// Only the IUnknown part is virtual; AddRef and Release work through the live-object table.
class IUnknown {
 public:
  // Must stay virtual: Release destroys objects through an IUnknown pointer, and ~Surface has to
  // run to free the pixels and the back buffer's reference.
  virtual ~IUnknown() = default;
  virtual HRESULT QueryInterface(const _GUID& id, void** out);
  // Answers the new count, or 0 when the object is not live. It looks up the address alone and
  // reads no member, so a stale pointer leads to an empty lookup.
  uint32_t AddRef();
  // Answers the references left. At 0 the object is destroyed, but its storage is never reused.
  uint32_t Release();
};

}  // namespace NS_Tessel

struct DDCOLORKEY {
  uint32_t dwColorSpaceLowValue;
  uint32_t dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwFourCC;
  uint32_t dwRGBBitCount;
  uint32_t dwRBitMask;
  uint32_t dwGBitMask;
  uint32_t dwBBitMask;
  uint32_t dwRGBAlphaBitMask;
};

struct DDSCAPS {
  uint32_t dwCaps;
};

// dwCaps comes first, under the same name as in DDSCAPS, which lets one FillDesc template and one
// Create serve both description versions.
struct DDSCAPS2 {
  uint32_t dwCaps;
  uint32_t dwCaps2;
  uint32_t dwCaps3;
  uint32_t dwCaps4;
};

struct DDSURFACEDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwHeight;
  uint32_t dwWidth;
  // Bytes between rows. It is positive because rows run from top to bottom.
  int32_t lPitch;
  // Read only with DDSD_BACKBUFFERCOUNT, and only for a primary surface; 1 and 3 both give a
  // single back buffer.
  uint32_t dwBackBufferCount;
  uint32_t dwRefreshRate;
  uint32_t dwAlphaBitDepth;
  uint32_t dwReserved;
  // Set by Lock alone. With 8-byte pointers it sits at offset 40, after 36 bytes of fields and 4
  // of padding.
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};

struct DDSURFACEDESC2 {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwHeight;
  uint32_t dwWidth;
  int32_t lPitch;
  uint32_t dwBackBufferCount;
  uint32_t dwRefreshRate;
  uint32_t dwAlphaBitDepth;
  uint32_t dwReserved;
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  uint32_t dwTextureStage;
};

struct DDCAPS_DX6 {
  uint32_t dwSize;
  uint32_t dwCaps[14];  // caps, caps2, colour-key, FX, FX alpha, palette, stereo and bit-depth words
  uint32_t dwVidMemTotal;
  uint32_t dwVidMemFree;
  // Pads the structure to 380 bytes: the fields above take 4 + 56 + 4 + 4 = 68.
  uint8_t rest[380 - 68];
};

struct DDDEVICEIDENTIFIER {
  char szDriver[512];
  char szDescription[512];
  int64_t liDriverVersion;
  uint32_t dwVendorId;
  uint32_t dwDeviceId;
  uint32_t dwSubSysId;
  uint32_t dwRevision;
  NS_Tessel::_GUID guidDeviceIdentifier;
};

struct DDBLTFX {
  uint32_t dwSize;
  uint32_t dwDDFX;
  uint32_t dwROP;
  uint32_t dwDDROP;
  uint32_t dwRotationAngle;
  uint32_t dwZBufferOpCode;
  uint32_t dwZBufferLow;
  uint32_t dwZBufferHigh;
  uint32_t dwZBufferBaseDest;
  uint32_t dwZDestConstBitDepth;
  union {
    uint32_t dwZDestConst;
    void* lpDDSZBufferDest;
  };
  uint32_t dwZSrcConstBitDepth;
  union {
    uint32_t dwZSrcConst;
    void* lpDDSZBufferSrc;
  };
  uint32_t dwAlphaEdgeBlendBitDepth;
  uint32_t dwAlphaEdgeBlend;
  uint32_t dwReserved;
  uint32_t dwAlphaDestConstBitDepth;
  union {
    uint32_t dwAlphaDestConst;
    void* lpDDSAlphaDest;
  };
  uint32_t dwAlphaSrcConstBitDepth;
  union {
    uint32_t dwAlphaSrcConst;
    void* lpDDSAlphaSrc;
  };
  union {
    // The one field of this structure that the code here reads. The value is already in the
    // surface's pixel format and is written without conversion.
    uint32_t dwFillColor;
    uint32_t dwFillDepth;
    uint32_t dwFillPixel;
    void* lpDDSPattern;
  };
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};

// Guards the layouts against accidental edits. The sizes of 120 and 136 depend on 8-byte pointers,
// so a 32-bit build stops here.
static_assert(sizeof(DDSURFACEDESC) == 120 && sizeof(DDSURFACEDESC2) == 136 && sizeof(DDCAPS_DX6) == 380 &&
              sizeof(DDDEVICEIDENTIFIER) == 1064 && sizeof(DDPIXELFORMAT) == 32);

class IDirectDrawClipper : public NS_Tessel::IUnknown {
 public:
  HRESULT SetHWnd(uint32_t flags, GrafPort* window);
  GrafPort* mWindow = nullptr;
};

class Clipper : public IDirectDrawClipper {};

// Declared only: no palette object is ever made.
class IDirectDrawPalette;

// None of the methods added here is virtual: the pointer's static type picks the version, and each
// body casts this to Surface. Any object handed out under this type must therefore really be a
// Surface.
class IDirectDrawSurface : public NS_Tessel::IUnknown {
 public:
  HRESULT Lock(KvlRect* rect, DDSURFACEDESC* desc, uint32_t flags, void* event);
  HRESULT Unlock(void* pointer);
  HRESULT Restore();
  HRESULT IsLost();
  HRESULT SetClipper(IDirectDrawClipper* clipper);
  HRESULT GetSurfaceDesc(DDSURFACEDESC* desc);
  HRESULT Blt(KvlRect* destRect, IDirectDrawSurface* source, KvlRect* sourceRect, uint32_t flags, DDBLTFX* fx);
};

class IDirectDrawSurface3 : public IDirectDrawSurface {
 public:
  using IDirectDrawSurface::GetSurfaceDesc;
  // An overload with the same name would hide the older version, hence the using line above; the
  // description type then chooses between them.
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc);
};

class IDirectDrawSurface4 : public IDirectDrawSurface3 {
 public:
  using IDirectDrawSurface::Blt;
  using IDirectDrawSurface::Lock;
  // Differs from the older Lock in the description type and in the code for a null description:
  // DDERR_INVALIDPARAMS instead of E_FAIL.
  HRESULT Lock(KvlRect* rect, DDSURFACEDESC2* desc, uint32_t flags, void* event);
  HRESULT Blt(KvlRect* destRect, IDirectDrawSurface4* source, KvlRect* sourceRect, uint32_t flags, DDBLTFX* fx);
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out);
};

// The single class behind all surface interface versions. The bases hold no data, so a pointer to
// any of them leads to the same fields.
class Surface : public IDirectDrawSurface4 {
 public:
  ~Surface() override;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  // Copied from gMode.depth at creation and fixed from then on, so the buffer and its pitch stay
  // consistent when the mode changes later.
  uint32_t mBitsPerPixel = 32;
  // Zero when the request did not flag its caps; such a surface is locked without reading the game
  // picture.
  uint32_t mCaps = 0;
  std::vector<uint8_t> mPixels;  // rows top-down, pitch width x bits / 8
  // Holds one reference, released by ~Surface. Null for surfaces other than a primary made with a
  // back buffer count.
  IDirectDrawSurface* mBackBuffer = nullptr;
  // Stored without taking a reference, and not released by ~Surface. Blits do not consult it.
  IDirectDrawClipper* mClipper = nullptr;
  // Nothing here loses a surface's memory by itself; a test sets this to play the lost surface
  // that locks and blits then answer, until Restore.
  bool mLost = false;
  // Number of Restore calls, including those on a surface that was not lost.
  uint32_t mRestores = 0;
  uint32_t mLastBltFlags = 0;  // of the last Blt or BltFast into this surface, for diagnostics
};

class IDirectDraw : public NS_Tessel::IUnknown {
 public:
  HRESULT SetCooperativeLevel(GrafPort* window, uint32_t flags);
  // Changes gMode and the game's size together. The refresh rate and flags are ignored.
  HRESULT SetDisplayMode(uint32_t width, uint32_t height, uint32_t depth, uint32_t refresh, uint32_t flags);
  HRESULT RestoreDisplayMode();
  HRESULT GetCaps(DDCAPS_DX6* driverCaps, DDCAPS_DX6* emulationCaps);
  // On success the caller owns one reference. Null desc or out is refused before anything is made.
  HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, NS_Tessel::IUnknown* outer);
  HRESULT CreateClipper(uint32_t flags, IDirectDrawClipper** out, NS_Tessel::IUnknown* outer);
};

class IDirectDraw4 : public IDirectDraw {
 public:
  using IDirectDraw::CreateSurface;
  HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* id, uint32_t flags);
  // Reports the mode without a caps word, so DDSD_CAPS is absent from the returned flags.
  HRESULT GetDisplayMode(DDSURFACEDESC2* desc);
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** out, NS_Tessel::IUnknown* outer);
};

// The mode is global, so the object itself holds nothing.
class DirectDraw : public IDirectDraw4 {
 public:
  HRESULT QueryInterface(const NS_Tessel::_GUID& id, void** out) override;
};

using LPDDENUMCALLBACKA = int (*)(NS_Tessel::_GUID* guid, char* description, char* name, void* context);
using LPDDENUMMODESCALLBACK = HRESULT (*)(DDSURFACEDESC* desc, void* context);

// Hands out a new object with count 1 on each call, yet all of them share gMode. The id and the
// outer object are ignored.
HRESULT DirectDrawCreate(NS_Tessel::_GUID* guid, IDirectDraw** out, NS_Tessel::IUnknown* outer);
HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);

HRESULT IDirectDraw_GetDisplayMode(IDirectDraw* draw, DDSURFACEDESC* desc);
HRESULT IDirectDraw_CreatePalette(IDirectDraw* draw, uint32_t flags, NS_Tessel::PALETTEENTRY* entries,
                                  IDirectDrawPalette** out, NS_Tessel::IUnknown* outer);
HRESULT IDirectDraw_EnumDisplayModes(IDirectDraw* draw, uint32_t flags, DDSURFACEDESC* desc, void* context,
                                     LPDDENUMMODESCALLBACK callback);
HRESULT IDirectDraw_FlipToGDISurface(IDirectDraw* draw);
HRESULT IDirectDraw_WaitForVerticalBlank(IDirectDraw* draw, uint32_t flags, void* event);

HRESULT IDirectDrawSurface_SetColorKey(IDirectDrawSurface* surface, uint32_t flags, DDCOLORKEY* key);
HRESULT IDirectDrawSurface_BltFast(IDirectDrawSurface* surface, uint32_t x, uint32_t y, IDirectDrawSurface* source,
                                   KvlRect* sourceRect, uint32_t flags);
HRESULT IDirectDrawSurface_ReleaseDC(IDirectDrawSurface* surface, NS_Tessel::HDC dc);
HRESULT IDirectDrawSurface_SetPalette(IDirectDrawSurface* surface, IDirectDrawPalette* palette);
HRESULT IDirectDrawSurface_GetDC(IDirectDrawSurface* surface, NS_Tessel::HDC* out);
HRESULT IDirectDrawSurface_Flip(IDirectDrawSurface* surface, IDirectDrawSurface* target, uint32_t flags);
// Unlike the IDirectDrawSurface4 method, it also answers a front buffer request, with the surface
// itself, and fails with E_FAIL. A returned surface carries a reference the caller must release.
HRESULT IDirectDrawSurface_GetAttachedSurface(IDirectDrawSurface* surface, DDSCAPS* caps, IDirectDrawSurface** out);

namespace kvl {

// The defaults apply until DirectDrawCreate finds a main window or SetDisplayMode is called.
struct DisplayMode {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t depth = 32;  // 16 or 32
};
// Read when a surface is created and when the display mode is queried; changing it does not resize
// surfaces that already exist.
extern DisplayMode gMode;

// Fills width x height RGBA bytes, bottom row first, with the current game picture.
using PictureReader = bool (*)(uint8_t* pixels, int width, int height);
// False means the buffer was not written. The caller provides width x height x 4 bytes: 1,228,800
// for 640 x 480.
bool ReadGamePicture(uint8_t* pixels, int width, int height);
// Null restores ReadGamePicture.
void SetPictureReader(PictureReader reader);
// Live DirectDraw objects, for diagnostics and tests.
size_t DirectDrawLiveObjects();
// Nothing here fails by itself: a test sets this to make the next CreateSurface answer it (once).
extern HRESULT gFailNextCreateSurface;

}  // namespace kvl
