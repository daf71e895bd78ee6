/*
 * Runs the one screen of the program: it sets a display mode through DirectDraw, presents the
 * drawing surface and keeps the palette and the list of modes, all in the single gScreen record.
 * QdScreen_Initialise comes first, settling the window and filling the mode list; QdScreen_SetMode
 * then drops the previous mode and builds the primary and drawing surfaces. Callers draw into the
 * current surface, and QdScreen_Swap brings it to the display by a flip or a copy, whichever the
 * mode calls for. QdScreen_RestoreMode gives up the mode alone, QdScreen_Terminate the window and
 * list as well. Fades and palette calls change only the global palette in memory.
 */
#include "studio/draw/WinScrn.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/dialogs.h"
#include "platform/window.h"
#include "studio/draw/QdDraw.h"
#include "studio/draw/QdSurface.h"

// Another name for the global palette, not a copy: whatever is stored here is at once what the
// colour search in QdScreen_SwapClear reads.
XnPaletteEntry (&gQdScreenPalette)[256] = _qdGlobalPalette;

namespace {

constexpr HRESULT kFailed = -1;
// This result and kSurfaceBusy make the flip in QdScreen_Swap try again; kSurfaceLost leads to
// restoring the surfaces instead.
constexpr HRESULT kWasStillDrawing = static_cast<HRESULT>(0x8876021Cu);
constexpr HRESULT kSurfaceBusy = static_cast<HRESULT>(0x887601AEu);
constexpr HRESULT kSurfaceLost = static_cast<HRESULT>(0x887601C2u);

// The first level serves windowed modes and is also the one returned to when a mode is given up.
// kListLevel is held only while modes are being enumerated.
constexpr uint32_t kNormalLevel = 0x8, kFullScreenLevel = 0x51, kListLevel = 0x55;
// Looked for in the caps the finished primary reports; it is never asked for at creation.
constexpr uint32_t kDoubleBufferedCaps = 0x200000;
constexpr uint32_t kBltWait = 0x01000000;
constexpr uint16_t kSinglePrecisionFlags = 0x3F;

// System events of the studio's registry.
enum : int32_t {
  kSwapBefore = 0,
  kSwapAfter = 1,
  kFlipBefore = 2,
  kFlipAfter = 3,
  // The one event sent with a value: 1 when the window became active, 0 when it did not.
  kActivation = 4,
  kModeReleased = 5,
  kModeChanging = 6,
  kModeChanged = 7
};

// The surfaces, the clipper and the DirectDraw object are held by reference and given back through
// ReleaseAs, which leaves null behind, so a null field means nothing is held.
struct Screen {
  bool initialised = false;
  bool active = false;
  bool focus = false;
  IDirectDraw* draw = nullptr;
  IDirectDrawClipper* clipper = nullptr;
  // The host never makes a palette object, so palette entries only ever reach the global palette.
  IDirectDrawPalette* palette = nullptr;
  NS_Tessel::HWND window = nullptr;  // the cooperating window
  // Null when the caller supplied a window; that window is then never destroyed here.
  NS_Tessel::HWND ownWindow = nullptr;
  NS_Tessel::_GUID deviceId{};
  bool hasDeviceId = false;
  XnList modes{};
  bool listReady = false;
  // What the primary reported in SetMode, not what the caller asked for.
  bool doubleBuffer = false;
  XnSurface primary;
  XnSurface drawing;
  // Filled only when the primary was rebuilt as a flipping one for double buffering; Swap copies
  // the drawing surface here and then flips.
  XnSurface secondBack;
  // Points at the drawing record while a mode is set and is null after ReleaseMode; it owns
  // nothing.
  XnSurface* current = nullptr;
  XnFPUFlag guard;
  bool guardOn = false;
};

Screen gScreen;

// The palette as it was when a fade began. Every step is mixed from this start and not from the
// previous step, so rounding errors do not add up.
XnPaletteEntry gSavedPalette[256];
const XnPaletteEntry kBlackPalette[256] = {};
int32_t gFadeStep = 0;
bool gFadeActive = false;

// Sets the list up on first use, so searching or emptying it works even before
// QdScreen_Initialise.
XnList& Modes() {
  if (!gScreen.listReady) {
    QdList_Init(&gScreen.modes);
    gScreen.listReady = true;
  }
  return gScreen.modes;
}

// The list's own fields serve as its end nodes, so links are read as plain pointer words; the end
// node's next link is null.
XnListNode* NextOf(XnListNode* node) { return reinterpret_cast<XnListNode**>(node)[0]; }

// The next link is read before the node is deleted, and the list is set up again afterwards
// because its end links still point at freed nodes.
void EmptyModeList() {
  XnList& list = Modes();
  for (XnListNode* node = list.head; NextOf(node);) {
    XnListNode* next = NextOf(node);
    // This cast, like those in the searches below, needs the link to stay the first member of
    // XnScreenModeNode.
    delete reinterpret_cast<XnScreenModeNode*>(node);
    node = next;
  }
  QdList_Init(&list);
}

// Null makes DirectDrawCreate choose the default display device.
NS_Tessel::_GUID* DeviceId() { return gScreen.hasDeviceId ? &gScreen.deviceId : nullptr; }

// Clears the caller's pointer as well, so failure paths can call it for objects that were never
// made, and a second call does nothing.
template <typename T>
void ReleaseAs(T*& object) {
  if (object) static_cast<NS_Tessel::IUnknown*>(object)->Release();
  object = nullptr;
}

void ReleaseSurface(XnSurface& record) { ReleaseAs(record.m_surface); }

// The surface module is told too, so that it does not go on using the released object.
void ReleaseDirectDraw() {
  ReleaseAs(gScreen.draw);
  QdSurface_RegisterDirectDraw(nullptr);
}

// Resets the floating-point guard only if SetMode turned it on, and only once.
void ClearGuard() {
  if (gScreen.guardOn) gScreen.guard.Reset();
  gScreen.guardOn = false;
}

const char* kClassName = "_WendmoorLibScreen";

void RegisterWendmoorWindowClass() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  NS_Tessel::tagWNDCLASSA windowClass{};
  windowClass.style = 3;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = QdApp_GetHInstance();
  // The icon is a resource number passed in the pointer argument, as LoadIcon allows; zero leaves
  // the class without an icon.
  if (const uint16_t icon = QdApp_GetWindowIcon())
    windowClass.hIcon =
        NS_Tessel::LoadIcon(QdApp_GetHInstance(), reinterpret_cast<const char*>(static_cast<uintptr_t>(icon)));
  windowClass.hbrBackground = NS_Tessel::GetStockObject(4);
  windowClass.lpszClassName = kClassName;
  NS_Tessel::RegisterClass(&windowClass);
}

void ReleasePaletteObject() { gScreen.palette = nullptr; }

// The module's own failures are -1 and release what the call made.
int32_t CreateScreenModeList(int32_t flag, NS_Tessel::HWND parent, NS_Tessel::_GUID* id) {
  // A temporary object for the enumeration alone, released at the end; gScreen.draw is not
  // touched.
  IDirectDraw* draw = nullptr;
  if (DirectDrawCreate(id, &draw, nullptr) != DD_OK || !draw) return -1;
  if (gScreen.ownWindow) QdApp_SetHWnd(gScreen.ownWindow);
  // Emptied only once the object exists, so a failed creation leaves the earlier list as it was.
  EmptyModeList();
  int32_t result = 0;
  // With flag 0 the modes are read without taking a cooperative level; otherwise a window is
  // needed, the parent's or a short-lived one.
  if (flag == 0) {
    IDirectDraw_EnumDisplayModes(draw, 0, nullptr, &Modes(), EnumModesCallback);
  } else {
    NS_Tessel::HWND window = parent;
    if (!window)
      window = NS_Tessel::CreateWindowEx(0, kClassName, "ModeList", 0x80000000, 0, 0, 1280, 1024, nullptr, nullptr,
                                         QdApp_GetHInstance(), nullptr);
    if (draw->SetCooperativeLevel(window, kListLevel) != DD_OK) {
      result = -1;
    } else {
      IDirectDraw_EnumDisplayModes(draw, 0, nullptr, &Modes(), EnumModesCallback);
      // The level goes back to normal before the window it is tied to may be destroyed.
      draw->SetCooperativeLevel(window, kNormalLevel);
    }
    if (!parent && window) NS_Tessel::DestroyWindow(window);
  }
  draw->Release();
  return result;
}

// Gives up surfaces and clipper but keeps the DirectDraw object, which SetMode uses again. The
// early return keeps kModeReleased from being sent when there is no mode to release.
void ReleaseMode() {
  if (!gScreen.primary.m_surface && !gScreen.drawing.m_surface && !gScreen.clipper) return;
  gQdSCBack.EventNotification(kModeReleased, 0);
  if (gScreen.draw) gScreen.draw->SetCooperativeLevel(gScreen.window, kNormalLevel);
  // Drawing and second back surfaces may be attached to the primary, so their references are
  // dropped before it.
  ReleaseSurface(gScreen.drawing);
  ReleaseSurface(gScreen.secondBack);
  ReleaseSurface(gScreen.primary);
  gScreen.current = nullptr;
  ReleasePaletteObject();
  ReleaseAs(gScreen.clipper);
}

// Makes the primary; a flipping primary gets its back buffers.
HRESULT CreatePrimary(bool flipping, uint32_t flags, uint32_t backBuffers) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (flipping) {
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = backBuffers;
  }
  // Added after the flipping branch, because that branch assigns the caps anew and would wipe it
  // out.
  if (flags & kQdScreen3D) desc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
  return gScreen.draw->CreateSurface(&desc, &gScreen.primary.m_surface, nullptr);
}

// The surface returned carries a reference of its own, which is why back buffers are released
// separately from the primary.
HRESULT AttachedBackBuffer(IDirectDrawSurface** out) {
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  return IDirectDrawSurface_GetAttachedSurface(gScreen.primary.m_surface, &caps, out);
}

void Notify(int32_t event) { gQdSCBack.EventNotification(event, 0); }

void RestoreLost() {
  _CheckAndRestoreSurface(&gScreen.primary);
  if (gScreen.current) _CheckAndRestoreSurface(gScreen.current);
}

// Stores start + step * (target - start) / steps for each colour, truncated toward zero. From 200
// to 0 in 4 steps, step 1 gives 200 - 200 / 4 = 150; from 10 to 0 it gives 10 - 2 = 8. When step
// equals steps the target is met exactly. steps must not be zero.
void StoreFadeStep(const XnPaletteEntry* target, int32_t step, int32_t steps) {
  for (int i = 0; i < 256; ++i) {
    const XnPaletteEntry& from = gSavedPalette[i];
    const XnPaletteEntry& to = target[i];
    auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + step * (b - a) / steps); };
    gQdScreenPalette[i] = {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue), 0};
  }
}

void SaveCurrentPalette() { std::memcpy(gSavedPalette, gQdScreenPalette, sizeof gSavedPalette); }

// first and count cut to the palette's 256 entries.
uint32_t EntriesInRange(uint32_t first, uint32_t count) {
  // Tested first because 256 - first would wrap for a larger first. Comparing count with the
  // remainder also avoids overflow in first + count: first 250 and count 10 give 6.
  if (first >= 256) return 0;
  return count < 256 - first ? count : 256 - first;
}

}  // namespace

// A repeated call returns 0 and ignores its arguments. If the mode list cannot be made, the window
// created here is destroyed again, so the call can be repeated.
int32_t QdScreen_Initialise(NS_Tessel::_GUID* deviceId, int32_t listFlag, NS_Tessel::HWND window,
                            NS_Tessel::HWND parent) {
  if (gScreen.initialised) return 0;
  if (window) {
    QdApp_SetHWnd(window);
  } else {
    RegisterWendmoorWindowClass();
    gScreen.ownWindow = NS_Tessel::CreateWindowEx(0x8, kClassName, QdApp_GetWindowName(), 0x80080000, 0, 0,
                                                  NS_Tessel::GetSystemMetrics(0), NS_Tessel::GetSystemMetrics(1),
                                                  nullptr, nullptr, QdApp_GetHInstance(), nullptr);
    if (!gScreen.ownWindow) return -1;
  }
  if (CreateScreenModeList(listFlag, parent, deviceId) != 0) {
    if (gScreen.ownWindow) NS_Tessel::DestroyWindow(gScreen.ownWindow);
    gScreen.ownWindow = nullptr;
    return -1;
  }
  // Kept for SetMode, which creates the lasting DirectDraw object from it.
  QdScreen_SetDirectDrawGuid(deviceId);
  gScreen.initialised = true;
  return 0;
}

// The mode goes first, then the DirectDraw object, and the window last, since the cooperative
// level was set on it.
void QdScreen_Terminate() {
  if (gScreen.initialised) {
    ClearGuard();
    gScreen.initialised = false;
    gScreen.active = false;
    ReleaseMode();
    if (gScreen.draw) gScreen.draw->RestoreDisplayMode();
    ReleaseDirectDraw();
    if (gScreen.ownWindow) NS_Tessel::DestroyWindow(gScreen.ownWindow);
    gScreen.ownWindow = nullptr;
  }
  // Outside the test, so the nodes are freed even if the screen was not initialised.
  EmptyModeList();
}

// Returns 0, a failing DirectDraw result, or -1 for a refusal of its own. The old mode is released
// before the new one is tried, so most failures leave no mode at all rather than the previous one.
int32_t QdScreen_SetMode(uint32_t width, uint32_t height, uint32_t depth, uint32_t flags,
                         const XnPaletteEntry* palette) {
  if (flags & kQdScreenFlipToo) flags |= kQdScreenFlip;
  const bool windowed = flags & kQdScreenWindowed;
  if (windowed) {
    // Refused before anything is released, so this failure leaves the current mode standing.
    if (flags & kQdScreenFlip) return -1;
    flags |= kQdScreenDoubleBuffer;
  }
  const bool flipping = flags & kQdScreenFlip;
  gQdSCBack.EventNotification(kModeChanging, 0);
  ClearGuard();
  gScreen.active = false;
  ReleaseMode();

  // The object survives from one mode to the next; it is made anew after a restore or after a
  // failure that released it.
  if (!gScreen.draw) {
    if (DirectDrawCreate(DeviceId(), &gScreen.draw, nullptr) != DD_OK || !gScreen.draw) {
      gScreen.draw = nullptr;
      QdApp_ShowMessage("Failed to create Direct Draw object");
      return -1;
    }
    if (gScreen.ownWindow) QdApp_SetHWnd(gScreen.ownWindow);
  }

  if (windowed) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    if (const HRESULT r = IDirectDraw_GetDisplayMode(gScreen.draw, &desc); r != DD_OK) return r;
    // A window shares the desktop's pixel format and cannot change it, so the depth asked for must
    // be the desktop's.
    if (desc.ddpfPixelFormat.dwRGBBitCount != depth) return -1;
  }

  QdSurface_RegisterDirectDraw(gScreen.draw);
  gScreen.window = gScreen.ownWindow ? gScreen.ownWindow : QdApp_GetHWnd();
  NS_Tessel::ShowWindow(gScreen.window, 5);
  NS_Tessel::tagMSG message{};
  // Takes queued messages off and hands them straight to the default procedure, so they do not
  // reach WindowProc or the user's procedure.
  while (NS_Tessel::PeekMessage(&message, gScreen.window, 0, 0, 1))
    NS_Tessel::DefWindowProc(message.hwnd, message.message, message.wParam, message.lParam);
  NS_Tessel::Sleep(0);

  gScreen.active = true;
  if (flags & kQdScreenSinglePrecision) {
    gScreen.guard.SetFlags(kSinglePrecisionFlags, 0);
    gScreen.guardOn = true;
  }

  // Each step runs only if the one before succeeded, and the single test below cleans up for all
  // of them. A window gets a clipper, a full-screen mode a new display mode.
  HRESULT r = gScreen.draw->SetCooperativeLevel(gScreen.window, windowed ? kNormalLevel : kFullScreenLevel);
  if (r == DD_OK) {
    r = windowed ? gScreen.draw->CreateClipper(0, &gScreen.clipper, nullptr)
                 : gScreen.draw->SetDisplayMode(width, height, depth, 0, 0);
    if (r == DD_OK && windowed) r = gScreen.clipper->SetHWnd(0, gScreen.window);
  }
  if (r != DD_OK) {
    ReleaseAs(gScreen.clipper);
    ReleaseDirectDraw();
    return r;
  }

  if (palette) {
    std::memcpy(gQdScreenPalette, palette, sizeof gQdScreenPalette);
  } else {
    // Without a palette, entry i has red and blue i and green 0: entry 128 becomes (128, 0, 128).
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(i);
      gQdScreenPalette[i] = {v, 0, v, 0};
    }
  }
  if (depth == 8) {
    r = IDirectDraw_CreatePalette(gScreen.draw, 0x44, reinterpret_cast<NS_Tessel::PALETTEENTRY*>(gQdScreenPalette),
                                  &gScreen.palette, nullptr);
    if (r != DD_OK) {
      ReleaseAs(gScreen.clipper);
      ReleaseDirectDraw();
      return r;
    }
  } else {
    ReleasePaletteObject();
  }

  // The count matters only to a flipping primary.
  r = CreatePrimary(flipping, flags, (flags & kQdScreenTwoBackBuffers) ? 2 : 1);
  if (r != DD_OK) {
    gScreen.primary.m_surface = nullptr;
    gScreen.draw->SetCooperativeLevel(gScreen.window, kNormalLevel);
    ReleasePaletteObject();
    ReleaseAs(gScreen.clipper);
    ReleaseDirectDraw();
    return r;
  }

  DDSURFACEDESC primaryDesc{};
  primaryDesc.dwSize = sizeof primaryDesc;
  r = gScreen.primary.m_surface->GetSurfaceDesc(&primaryDesc);
  if (r != DD_OK) {
    ReleaseSurface(gScreen.primary);
    ReleasePaletteObject();
    ReleaseAs(gScreen.clipper);
    ReleaseDirectDraw();
    return r;
  }
  gScreen.doubleBuffer = primaryDesc.ddsCaps.dwCaps & kDoubleBufferedCaps;
  // The plain primary is replaced by a flipping one with a single back buffer, kept in secondBack.
  // Unless the caller asked for flipping, the drawing surface stays separate, and Swap copies it
  // over before the flip.
  if (gScreen.doubleBuffer && (flags & kQdScreenDoubleBuffer)) {
    ReleaseSurface(gScreen.primary);
    r = CreatePrimary(true, flags, 1);
    if (r == DD_OK) r = AttachedBackBuffer(&gScreen.secondBack.m_surface);
  }

  if (r == DD_OK) {
    // When flipping, drawing goes straight into the back buffer; otherwise into an off-screen
    // surface, in system memory unless video memory was asked for.
    if (flipping) {
      r = AttachedBackBuffer(&gScreen.drawing.m_surface);
    } else {
      DDSURFACEDESC desc{};
      desc.dwSize = sizeof desc;
      desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
      desc.dwWidth = width;
      desc.dwHeight = height;
      desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | ((flags & kQdScreen3D) ? DDSCAPS_3DDEVICE : 0) |
                            ((flags & kQdScreenVideoMemory) ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
      r = gScreen.draw->CreateSurface(&desc, &gScreen.drawing.m_surface, nullptr);
    }
  }
  if (r != DD_OK || !gScreen.drawing.m_surface) {
    gScreen.drawing.m_surface = nullptr;
    ReleaseSurface(gScreen.secondBack);
    ReleaseSurface(gScreen.primary);
    ReleasePaletteObject();
    ReleaseAs(gScreen.clipper);
    ReleaseDirectDraw();
    // kFailed covers a creation that reported success without giving a surface.
    return r != DD_OK ? r : kFailed;
  }

  // The primary covers the whole desktop, so the clipper keeps the copy within the visible parts
  // of the window.
  if (windowed) gScreen.primary.m_surface->SetClipper(gScreen.clipper);
  if (depth == 8) IDirectDrawSurface_SetPalette(gScreen.primary.m_surface, gScreen.palette);

  // Swap and PartSwap choose their route by the flags in the primary's record, so both records get
  // the flags as adjusted above.
  _InitialiseSurface(&gScreen.primary, width, height, depth, flags);
  _InitialiseSurface(&gScreen.drawing, width, height, depth, flags);
  gScreen.current = &gScreen.drawing;
  // Sent last, when listeners can already use the new surfaces.
  gQdSCBack.EventNotification(kModeChanged, 0);
  return 0;
}

// Keeps the window, the mode list and the initialised state, so SetMode may follow directly.
int32_t QdScreen_RestoreMode() {
  ClearGuard();
  gScreen.active = false;
  ReleaseMode();
  if (gScreen.draw) gScreen.draw->RestoreDisplayMode();
  ReleaseDirectDraw();
  return 0;
}

// Returns -1 without a mode, otherwise the result of the last DirectDraw call made.
int32_t QdScreen_Swap(uint32_t flags) {
  IDirectDrawSurface* primary = gScreen.primary.m_surface;
  if (!primary || !gScreen.current || !gScreen.current->m_surface) return -1;
  HRESULT r = DD_OK;
  if (gScreen.primary.m_screenFlags & kQdScreenFlip) {
    Notify(kFlipBefore);
    // Repeats without a limit while the surface is busy or still drawing. Bit 0 of the flags is
    // inverted on the way, so QdScreen_Swap(0) passes 1.
    do {
      r = IDirectDrawSurface_Flip(primary, gScreen.current->m_surface, flags ^ 1);
    } while (r == kSurfaceBusy || r == kWasStillDrawing);
    Notify(kFlipAfter);
  } else {
    Notify(kSwapBefore);
    if (gScreen.primary.m_screenFlags & kQdScreenWindowed) {
      KvlRect rect{};
      // The client area is measured from the window's own corner but the primary from the
      // desktop's, so both corners are converted: a 640 by 480 client area at (100, 50) becomes
      // (100, 50) to (740, 530).
      NS_Tessel::GetClientRect(gScreen.window, &rect);
      NS_Tessel::POINT topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
      NS_Tessel::ClientToScreen(gScreen.window, &topLeft);
      NS_Tessel::ClientToScreen(gScreen.window, &bottomRight);
      rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
      DDBLTFX fx{};
      fx.dwSize = 100;
      r = primary->Blt(&rect, gScreen.current->m_surface, nullptr, kBltWait, &fx);
    } else if (gScreen.doubleBuffer && gScreen.secondBack.m_surface) {
      r = IDirectDrawSurface_BltFast(gScreen.secondBack.m_surface, 0, 0, gScreen.current->m_surface, nullptr, 0);
      // Flipped only after a successful copy, so a failed one does not show an old picture.
      if (r == DD_OK) r = IDirectDrawSurface_Flip(primary, gScreen.secondBack.m_surface, 0);
    } else {
      r = IDirectDrawSurface_BltFast(primary, 0, 0, gScreen.current->m_surface, nullptr, 0);
    }
    Notify(kSwapAfter);
  }
  // The surfaces are restored but the frame is not presented again; the loss is still returned to
  // the caller.
  if (r == kSurfaceLost) RestoreLost();
  return r;
}

// Copies part of the drawing surface, rect, to point on the primary. It is refused for flipping,
// windowed and double-buffered screens, where Swap does not copy straight to the same place on the
// primary. Any failure is -1, not the DirectDraw result.
int32_t QdScreen_PartSwap(const XnPoint* point, XnRect* rect, uint32_t flags) {
  IDirectDrawSurface* primary = gScreen.primary.m_surface;
  if (!primary || !gScreen.current || !gScreen.current->m_surface || !point) return -1;
  if ((gScreen.primary.m_screenFlags & (kQdScreenFlip | kQdScreenWindowed)) || gScreen.doubleBuffer) return -1;
  Notify(kSwapBefore);
  KvlRect source{};
  // A null rect copies the whole surface.
  if (rect) source = {rect->left, rect->top, rect->right, rect->bottom};
  const HRESULT r =
      IDirectDrawSurface_BltFast(primary, static_cast<uint32_t>(point->x), static_cast<uint32_t>(point->y),
                                 gScreen.current->m_surface, rect ? &source : nullptr, flags);
  Notify(kSwapBefore);
  if (r == kSurfaceLost) RestoreLost();
  return r == DD_OK ? 0 : -1;
}

// Clears the drawing surface for the next frame even if the swap failed; only the swap's result is
// returned.
int32_t QdScreen_SwapClear(uint32_t colour) {
  const int32_t r = QdScreen_Swap(0);
  if (gScreen.current) {
    // The colour is 0x00RRGGBB, filled opaque; an 8-bit mode takes the nearest palette entry.
    const auto red = static_cast<uint8_t>(colour >> 16), green = static_cast<uint8_t>(colour >> 8),
               blue = static_cast<uint8_t>(colour);
    const XnColour fill{0xFF, red, green, blue, QdPalette_FindColour(_qdGlobalPalette, red, green, blue)};
    QdSurface_ClearRect(gScreen.current, nullptr, fill, 0);
  }
  return r;
}

// entries[0] goes to entry first, and whatever would run past entry 255 is dropped.
void QdScreen_SetPaletteEntries(const XnPaletteEntry* entries, uint32_t first, uint32_t count) {
  count = EntriesInRange(first, count);
  if (!entries || count == 0) return;
  std::memcpy(gQdScreenPalette + first, entries, count * sizeof *entries);
}

void QdScreen_GetPaletteEntries(XnPaletteEntry* out, uint32_t first, uint32_t count) {
  count = EntriesInRange(first, count);
  if (!out || count == 0) return;
  std::memcpy(out, gQdScreenPalette + first, count * sizeof *out);
}

// With kind 1 the whole fade runs inside the call; with other kinds each call makes one step and
// the caller sets the pace. A null target fades to black.
int32_t QdScreen_FadePalette(const XnPaletteEntry* target, int32_t steps, int32_t kind) {
  if (!target) target = kBlackPalette;
  // Fewer than one step would divide by zero: such a fade reaches its target at once.
  if (steps < 1) steps = 1;
  if (kind == 1) {
    SaveCurrentPalette();
    int32_t step = 1;
    // With steps 4 this stores steps 1 to 3, each followed by a wait, then the target is copied as
    // it is and 4 is returned.
    for (; step < steps; ++step) {
      StoreFadeStep(target, step, steps);
      QdScreen_WaitVbi();
    }
    std::memcpy(gQdScreenPalette, target, sizeof gQdScreenPalette);
    gFadeActive = false;
    return step;
  }
  // The first call of an open fade saves the starting palette; later calls only count on from it.
  if (!gFadeActive) {
    SaveCurrentPalette();
    gFadeStep = 0;
    gFadeActive = true;
  }
  ++gFadeStep;
  // Reaching the last step closes the fade, so a returned value equal to steps tells the caller it
  // is done, and the next call starts a new one.
  if (gFadeStep >= steps) {
    gFadeStep = steps;
    gFadeActive = false;
  }
  StoreFadeStep(target, gFadeStep, steps);
  return gFadeStep;
}

// The palette stays as the last step left it, and the next open fade starts from there.
void QdScreen_StopOpenFadePalette() { gFadeActive = false; }

void QdScreen_WaitVbi() {
  // Without a DirectDraw object this returns at once, so a kind 1 fade then runs through without
  // pauses.
  if (gScreen.draw) IDirectDraw_WaitForVerticalBlank(gScreen.draw, 1, nullptr);
}

// Width, height and depth must all match exactly; before initialisation no mode is available.
bool QdScreen_IsModeAvailable(uint32_t width, uint32_t height, uint32_t depth) {
  if (!gScreen.initialised) return false;
  for (XnListNode* node = Modes().head; NextOf(node); node = NextOf(node)) {
    const auto* mode = reinterpret_cast<const XnScreenModeNode*>(node);
    if (mode->width == width && mode->height == height && mode->depth == depth) return true;
  }
  return false;
}

// The position is a plain pointer into the mode list, so a search must not be continued after the
// list has been emptied or filled again.
int32_t QdScreen_ModeFindFirst(XnScreenModeFind* find, XnScreenMode* mode) {
  if (!find) return -1;
  find->next = Modes().head;
  return QdScreen_ModeFindNext(find, mode);
}

int32_t QdScreen_ModeFindNext(XnScreenModeFind* find, XnScreenMode* mode) {
  // The end node has a null next link and holds no mode. The position stays on it, so further
  // calls keep returning -1.
  if (!find || !find->next || !NextOf(find->next)) return -1;
  const auto* node = reinterpret_cast<const XnScreenModeNode*>(find->next);
  if (mode) *mode = {node->width, node->height, node->depth};
  find->next = NextOf(find->next);
  return 0;
}

void QdScreen_ModeFindEnd(XnScreenModeFind*) {}

bool QdScreen_IsInitialised() { return gScreen.initialised; }

bool QdScreen_IsActive() { return gScreen.active; }

// With addReference the caller must release the object; without it the pointer is borrowed and
// ends with the mode's DirectDraw object. Null if there is none.
IDirectDraw* QdScreen_GetDirectDraw(bool addReference) {
  if (addReference && gScreen.draw) gScreen.draw->AddRef();
  return gScreen.draw;
}

// Stores a copy. A DirectDraw object that already exists is kept, so a new id counts only when
// SetMode next creates one.
void QdScreen_SetDirectDrawGuid(const NS_Tessel::_GUID* id) {
  gScreen.hasDeviceId = id != nullptr;
  gScreen.deviceId = id ? *id : NS_Tessel::_GUID{};
}

// The format is read as by printf, so ready-made text that may hold percent signs needs "%s".
// Anything beyond 2103 characters is cut off.
void QdApp_ShowMessage(const char* format, ...) {
  char text[2104];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  // Brings the surface that Windows draws on to the front; in a flipping mode the box might
  // otherwise not be seen.
  if (gScreen.draw) IDirectDraw_FlipToGDISurface(gScreen.draw);
  const auto notTopMost = reinterpret_cast<NS_Tessel::HWND>(static_cast<intptr_t>(-2));
  const auto topMost = reinterpret_cast<NS_Tessel::HWND>(static_cast<intptr_t>(-1));
  // The window steps down from the topmost level so that it cannot cover the box, and is raised
  // again afterwards. The zeros are ignored, since flags 3 keep position and size.
  NS_Tessel::SetWindowPos(gScreen.window, notTopMost, 0, 0, 0, 0, 3);
  NS_Tessel::MessageBoxA(gScreen.window, text, "TO DO", 0x2000);
  NS_Tessel::SetWindowPos(gScreen.window, topMost, 0, 0, 0, 0, 3);
}

NS_Tessel::LRESULT WindowProc(NS_Tessel::HWND window, NS_Tessel::UINT message, NS_Tessel::WPARAM wParam,
                              NS_Tessel::LPARAM lParam) {
  switch (message) {
    case 0x1C:
      gScreen.focus = wParam != 0;
      break;
    case 0x10:
      // Only a request is recorded; neither the user's procedure nor the default one sees the
      // message, so the window stays until the program acts on it.
      QdApp_SetCloseDownRequest(1);
      return 0;
    case 0x06:
      // The short-lived window of the mode list has the same procedure, so other windows must not
      // change the active state.
      if (window == QdApp_GetHWnd()) {
        gScreen.active = wParam == 1 || wParam == 2;
        gQdSCBack.EventNotification(kActivation, gScreen.active ? 1 : 0);
      }
      break;
    case 0x112:
      if (wParam == 0xF100) return 0;
      break;
    default:
      break;
  }
  // A user procedure takes the place of the default one and has to call it itself for what it does
  // not handle.
  if (QdUserWndProc user = QdApp_GetUserWndProc()) return user(window, message, wParam, lParam);
  return NS_Tessel::DefWindowProc(window, message, wParam, lParam);
}

// Returning 1 goes on to the next mode and 0 ends the enumeration, so running out of memory keeps
// the modes found so far. The nodes belong to the list and are freed by EmptyModeList.
HRESULT EnumModesCallback(DDSURFACEDESC* description, void* list) {
  auto* node = new (std::nothrow) XnScreenModeNode{};
  if (!node) return 0;
  node->width = description->dwWidth;
  node->height = description->dwHeight;
  node->depth = description->ddpfPixelFormat.dwRGBBitCount;
  auto* modes = static_cast<XnList*>(list);
  QdList_Insert(modes, modes->tailPred, &node->link);
  return 1;
}

namespace kvl {

// The records themselves always exist, but their surface is null while no mode holds one; Current
// alone can return null for a known value.
const XnSurface* ScreenSurfaceRecord(ScreenSurface which) {
  switch (which) {
    case ScreenSurface::Primary:
      return &gScreen.primary;
    case ScreenSurface::Drawing:
      return &gScreen.drawing;
    case ScreenSurface::SecondBackBuffer:
      return &gScreen.secondBack;
    case ScreenSurface::Current:
      return gScreen.current;
  }
  return nullptr;
}

}  // namespace kvl
