// The studio library's screen module: one drawable screen over the DirectDraw objects, its mode
// list, swaps, the global palette of 8-bit modes and its fades.
#pragma once

#include <cstdint>

#include "host/tessel_system.h"
#include "platform/ddraw.h"
#include "studio/QdApp.h"
#include "studio/QdRect.h"
#include "studio/draw/QdPalette.h"

struct XnSurface;

using XnPaletteEntry = XnPalette;

// The drawing library's global palette, the one of 8-bit modes.
extern XnPaletteEntry (&gQdScreenPalette)[256];

// A node of the mode list.
struct XnScreenModeNode {
  XnListNode link;
  uint32_t width;
  uint32_t height;
  uint32_t depth;
};

// The cursor of a mode-list walk.
struct XnScreenModeFind {
  XnListNode* next;
};

// Mode flags of QdScreen_SetMode.
inline constexpr uint32_t kQdScreenDoubleBuffer = 0x01, kQdScreenFlip = 0x02, kQdScreenFlipToo = 0x04,
                          kQdScreen3D = 0x08, kQdScreenWindowed = 0x10, kQdScreenVideoMemory = 0x20,
                          kQdScreenSinglePrecision = 0x40, kQdScreenTwoBackBuffers = 0x80;

int32_t QdScreen_Initialise(NS_Tessel::_GUID* deviceId, int32_t listFlag, NS_Tessel::HWND window,
                            NS_Tessel::HWND parent);
void QdScreen_Terminate();
// 0, -1, or the failing DirectDraw result.
int32_t QdScreen_SetMode(uint32_t width, uint32_t height, uint32_t depth, uint32_t flags,
                         const XnPaletteEntry* palette);
int32_t QdScreen_RestoreMode();
int32_t QdScreen_Swap(uint32_t flags);
int32_t QdScreen_PartSwap(const XnPoint* point, XnRect* rect, uint32_t flags);
int32_t QdScreen_SwapClear(uint32_t colour);

// Entries outside the 256 of the palette are left alone.
void QdScreen_SetPaletteEntries(const XnPaletteEntry* entries, uint32_t first, uint32_t count);
void QdScreen_GetPaletteEntries(XnPaletteEntry* out, uint32_t first, uint32_t count);
// Kind 1 fades all at once; any other kind one step a call. A null target is black.
int32_t QdScreen_FadePalette(const XnPaletteEntry* target, int32_t steps, int32_t kind);
void QdScreen_StopOpenFadePalette();
void QdScreen_WaitVbi();

bool QdScreen_IsModeAvailable(uint32_t width, uint32_t height, uint32_t depth);
int32_t QdScreen_ModeFindFirst(XnScreenModeFind* find, XnScreenMode* mode);
int32_t QdScreen_ModeFindNext(XnScreenModeFind* find, XnScreenMode* mode);
void QdScreen_ModeFindEnd(XnScreenModeFind* find);

bool QdScreen_IsInitialised();
bool QdScreen_IsActive();
IDirectDraw* QdScreen_GetDirectDraw(bool addReference);
void QdScreen_SetDirectDrawGuid(const NS_Tessel::_GUID* id);

void QdApp_ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

NS_Tessel::LRESULT WindowProc(NS_Tessel::HWND window, NS_Tessel::UINT message, NS_Tessel::WPARAM wParam,
                              NS_Tessel::LPARAM lParam);
HRESULT EnumModesCallback(DDSURFACEDESC* description, void* list);

namespace kvl {

enum class ScreenSurface { Primary, Drawing, SecondBackBuffer, Current };
// The module's surface records, for diagnostics and tests.
const XnSurface* ScreenSurfaceRecord(ScreenSurface which);

}  // namespace kvl
