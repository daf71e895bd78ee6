/*
 * Opens a DirectDraw device, builds its primary surface and back buffer for a window or the full
 * screen, and passes the resulting pixel layout to gei_Display. DDraw_Init creates the single
 * CDirectDraw, whose Init opens the interface, drops old surfaces, builds new ones and reads the
 * device's details. Failures on that path go through Fail, which records the code and closes the
 * device. The last part holds helpers that tint vertices, convert square textures and copy a
 * loading picture to the back buffer.
 */
#include "engine/draw/direct_draw.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/log.h"
#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/system.h"
#include "host/content_overlays.h"
#include "platform/upixels.h"
#include "platform/window.h"

// Result of the latest DirectDraw call whose result was kept, zero meaning success. Later calls
// overwrite it, so read it before making another.
int32_t gDDResult = 0;
CDirectDraw* gei_DDraw = nullptr;

namespace {

const NS_Tessel::_GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const NS_Tessel::_GUID IID_IDirectDraw4 = {0x9C59509A, 0x39BD, 0x11D1, {0x8C, 0x4A, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};

void LogLine(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Creates the logger on first use. The text is formatted here and logged through "%s", so a
// percent sign inside a driver's name is not taken as a format. Text beyond 1023 characters is
// cut.
void LogLine(int line, const char* format, ...) {
  if (!KellsUtilities::gLogger) KellsUtilities::gLogger = new KellsUtilities::ULogManager;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  KellsUtilities::gLogger->SetContext("engine", "xn_ddraw", line, 0);
  KellsUtilities::gLogger->Log("%s", text);
}

// Setting the pointer to null makes a second release do nothing, which lets Close run again after
// a failure has already closed the device.
template <typename T>
void ReleaseField(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

SBitData Channel(uint32_t mask) { return {mask, ShiftFactor(mask), BitsSet(mask)}; }

}  // namespace

CDirectDraw::~CDirectDraw() { ReleaseAll(); }

// Surfaces and clipper go before the interfaces that made them. The three interface pointers hold
// their own references, so each needs its own Release.
void CDirectDraw::ReleaseAll() {
  ReleaseField(mp_BackBuffer);
  ReleaseField(mp_Primary);
  ReleaseField(mp_Clipper);
  ReleaseField(mp_DirectDraw);
  ReleaseField(mp_DirectDraw2);
  ReleaseField(mp_DirectDraw4);
}

int CDirectDraw::Close() {
  // The display mode must be restored while the interface is still held. The destructor skips this
  // step, which is why the owners call Close before deleting.
  if (FullScreen() && mp_DirectDraw4) gDDResult = mp_DirectDraw4->RestoreDisplayMode();
  ReleaseAll();
  return 1;
}

// Takes the code by value and records it before Close, because restoring the display mode there
// overwrites gDDResult. Returns 0 so that callers can return its result directly.
int CDirectDraw::Fail(HRESULT result) {
  LogLine(421, " --- FAILED, exiting (DD error code %x (%d))", static_cast<uint32_t>(result), result);
  gei_ErrorHandler.Push(3, static_cast<uint32_t>(result));
  Close();
  return 0;
}

int CDirectDraw::FindDeviceCallback(NS_Tessel::_GUID* guid, char*, char*, void* context) {
  auto* self = static_cast<CDirectDraw*>(context);
  // Devices beyond the table's size are ignored. DirectDraw reports the primary display driver
  // with a null GUID, stored here as sixteen zero bytes.
  if (self->md_DeviceCount < kMaxDevices) {
    uint8_t* slot = self->ms_Guids[self->md_DeviceCount++];
    if (guid)
      std::memcpy(slot, guid, 16);
    else
      std::memset(slot, 0, 16);
  }
  // A non-zero result tells DirectDraw to go on with the enumeration.
  return 1;
}

// Does the full set-up when no interface is held, returns at once when the wanted device is
// already open, and otherwise closes and opens the other device. The chosen index refers to the
// sorted table.
int CDirectDraw::OpenInterface(int32_t device) {
  // A device index beyond those found opens the first rather than reading past the table.
  const auto slotOf = [this](int32_t d) { return d >= 0 && d < md_DeviceCount ? d : 0; };
  const auto guidOf = [this](int32_t slot) { return reinterpret_cast<NS_Tessel::_GUID*>(ms_Guids[slot]); };
  if (!mp_DirectDraw) {
    // With this flag set nothing is enumerated: the table counts as one slot and DirectDraw picks
    // its default driver.
    if (!(gei_System.ms_Flags & 0x10)) {
      md_DeviceCount = 0;
      DirectDrawEnumerateA(FindDeviceCallback, this);
      // Sorting makes a device's index independent of the order in which DirectDraw reported the
      // devices. It must come before the index is used.
      for (int i = 0; i < md_DeviceCount; ++i)
        for (int j = i + 1; j < md_DeviceCount; ++j)
          if (std::strncmp(reinterpret_cast<char*>(ms_Guids[i]), reinterpret_cast<char*>(ms_Guids[j]), 16) > 0) {
            uint8_t swap[16];
            std::memcpy(swap, ms_Guids[i], 16);
            std::memcpy(ms_Guids[i], ms_Guids[j], 16);
            std::memcpy(ms_Guids[j], swap, 16);
          }
      md_CurrentDevice = slotOf(device);
      gDDResult = DirectDrawCreate(guidOf(md_CurrentDevice), &mp_DirectDraw, nullptr);
    } else {
      md_DeviceCount = 1;
      md_CurrentDevice = slotOf(device);
      gDDResult = DirectDrawCreate(nullptr, &mp_DirectDraw, nullptr);
    }
    if (gDDResult) return Fail(gDDResult);
    LogLine(201, "DirectDraw Devices: found %d, current %d", md_DeviceCount, md_CurrentDevice);
    gDDResult = mp_DirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&mp_DirectDraw2));
    if (gDDResult) return Fail(gDDResult);
    gDDResult = mp_DirectDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&mp_DirectDraw4));
    if (gDDResult) {
      LogLine(212, " --- ERROR: DIRECTX6 NOT INSTALLED");
      // Pushed ahead of the result code that Fail adds, so Pop hands out the result code first.
      gei_ErrorHandler.Push(3, kErrDisplayMode);
      return Fail(gDDResult);
    }
    SetupCaps();
    return 1;
  }
  if (md_CurrentDevice == slotOf(device)) return 1;
  // Close leaves the device table and its count alone, so the new index can be looked up without
  // another enumeration.
  Close();
  md_CurrentDevice = slotOf(device);
  gDDResult = DirectDrawCreate(guidOf(md_CurrentDevice), &mp_DirectDraw, nullptr);
  if (gDDResult) return Fail(gDDResult);
  gDDResult = mp_DirectDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&mp_DirectDraw4));
  if (gDDResult) {
    gei_ErrorHandler.Push(3, kErrDisplayMode);
    return Fail(gDDResult);
  }
  return 1;
}

// Builds a primary surface with a separate back buffer and a clipper for the window. The colour
// depth comes from the desktop and replaces the one Init stored.
int CDirectDraw::BuildWindowed(int32_t width, int32_t height, bool) {
  GrafPort* window = gei_System.ms_Window;
  LogLine(318, "Windowed %d:%d:??", width, height);
  NS_Tessel::ShowWindow(window, 9);
  NS_Tessel::UpdateWindow(window);
  DDSURFACEDESC2 mode = {};
  mode.dwSize = sizeof mode;
  if ((gDDResult = mp_DirectDraw4->GetDisplayMode(&mode))) return Fail(gDDResult);
  gei_Display.md_ColourDepth = static_cast<int32_t>(mode.ddpfPixelFormat.dwRGBBitCount);
  if ((gDDResult = mp_DirectDraw4->SetCooperativeLevel(window, 0x808))) return Fail(gDDResult);
  KvlRect client = {}, outer = {};
  NS_Tessel::GetClientRect(window, &client);
  NS_Tessel::GetWindowRect(window, &outer);
  // Grows the window by the difference between wanted and present client size, so that the borders
  // are allowed for: 648 outside, 640 inside and 800 wanted give 808.
  NS_Tessel::MoveWindow(window, outer.left, outer.top,
                        (outer.right - outer.left) + gei_Display.md_ScreenWidth - (client.right - client.left),
                        (outer.bottom - outer.top) + gei_Display.md_ScreenHeight - (client.bottom - client.top), 0);
  if (CreateWindowedSurfaces(width, height)) return Fail(gDDResult);
  // The primary surface covers the whole desktop in this mode; the clipper keeps copies to it
  // within the window.
  if ((gDDResult = mp_DirectDraw4->CreateClipper(0, &mp_Clipper, nullptr))) return Fail(gDDResult);
  if ((gDDResult = mp_Clipper->SetHWnd(0, window))) return Fail(gDDResult);
  if ((gDDResult = mp_Primary->SetClipper(mp_Clipper))) return Fail(gDDResult);
  // Bit 0 is cleared here and set at the end of BuildFullScreen, so it changes once the new
  // surfaces exist and tells which kind was built last.
  md_Flags &= ~1u;
  DDSURFACEDESC2 described = {};
  described.dwSize = sizeof described;
  gDDResult = mp_Primary->GetSurfaceDesc(&described);
  gei_Display.md_RedMask = static_cast<int32_t>(described.ddpfPixelFormat.dwRBitMask);
  gei_Display.md_GreenMask = static_cast<int32_t>(described.ddpfPixelFormat.dwGBitMask);
  gei_Display.md_BlueMask = static_cast<int32_t>(described.ddpfPixelFormat.dwBBitMask);
  // For a 5-6-5 layout, 0xF800, 0x07E0 and 0x001F combine to 0xFFFF. The masks must be in place
  // before SetMaxBits is called.
  gei_Display.md_ColourMask = gei_Display.md_RedMask | gei_Display.md_GreenMask | gei_Display.md_BlueMask;
  gei_Display.SetMaxBits();
  return 1;
}

// Sets the display mode first and then creates the primary surface together with its back buffers,
// so that they take the new size and depth.
int CDirectDraw::BuildFullScreen(int32_t width, int32_t height, int32_t depth, bool device3D) {
  GrafPort* window = gei_System.ms_Window;
  LogLine(246, "Fullscreen %d:%d:%d", width, height, depth);
  if ((gDDResult = mp_DirectDraw4->SetCooperativeLevel(window, 0x851))) return Fail(gDDResult);
  LogLine(253, "Done SetCooperativeLevel");
  gDDResult = mp_DirectDraw4->SetDisplayMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                             static_cast<uint32_t>(depth), 0, 0);
  if (gDDResult) return Fail(gDDResult);
  LogLine(259, "Done SetDisplayMode");
  DDSURFACEDESC2 primary = {};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  // One back buffer, or two when bit 0 of the display's flags is set.
  primary.dwBackBufferCount = (gei_Display.md_Flags & 1) + 1;
  // The two values differ in bit 0x2000, which is added for a 3D device.
  primary.ddsCaps.dwCaps = device3D ? 0x6218 : 0x4218;
  if ((gDDResult = mp_DirectDraw4->CreateSurface(&primary, &mp_Primary, nullptr))) return Fail(gDDResult);
  LogLine(294, "Done CreateSurface");
  DDBLTFX fx = {};
  fx.dwSize = 100;
  fx.dwFillColor = 0;
  // Fills the screen with colour 0 before anything is drawn. A failed fill does not stop the
  // set-up, as the next call replaces its result.
  gDDResult = mp_Primary->Blt(nullptr, static_cast<IDirectDrawSurface4*>(nullptr), nullptr, 0x1000400, &fx);
  LogLine(304, "Done Blt");
  // The back buffer was created along with the primary surface, so it is fetched from there
  // instead of being created.
  DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, 0};
  if ((gDDResult = mp_Primary->GetAttachedSurface(&caps, &mp_BackBuffer))) return Fail(gDDResult);
  LogLine(311, "Done GetAttachedSurface");
  md_Flags |= 1;
  return 1;
}

int CDirectDraw::Init(int32_t width, int32_t height, int32_t depth, int32_t device, int32_t fullScreen,
                      int32_t device3D) {
  LogLine(145, "Initializing DirectDraw");
  gei_Display.SetDisplay(width, height, depth);
  if (!OpenInterface(device)) return 0;
  // When the device was already open, OpenInterface returned with the old surfaces still held.
  // They must go before the build methods store new pointers over them.
  ReleaseField(mp_BackBuffer);
  ReleaseField(mp_Primary);
  ReleaseField(mp_Clipper);
  // Any value but 1 means windowed.
  const int built = fullScreen != 1 ? BuildWindowed(width, height, device3D != 0)
                                    : BuildFullScreen(width, height, depth, device3D != 0);
  if (!built) return 0;
  SetupCaps();
  // The channel layout is read back from the mode actually in force, not from the depth that was
  // asked for.
  DDSURFACEDESC2 mode = {};
  mode.dwSize = sizeof mode;
  if ((gDDResult = mp_DirectDraw4->GetDisplayMode(&mode))) return Fail(gDDResult);
  const DDPIXELFORMAT& pf = mode.ddpfPixelFormat;
  gei_Display.SetBitPattern(Channel(pf.dwRGBAlphaBitMask), Channel(pf.dwRBitMask), Channel(pf.dwGBitMask),
                            Channel(pf.dwBBitMask));
  LogLine(416, "Directdraw successfully initialized");
  return 1;
}

int CDirectDraw::SetupCaps() {
  if ((gDDResult = mp_DirectDraw4->GetDeviceIdentifier(&ms_DeviceIdentifier, 0))) return 0;
  LogLine(437, "Graphics Card - Driver: %s", ms_DeviceIdentifier.szDriver);
  LogLine(438, "                Description: %s", ms_DeviceIdentifier.szDescription);
  LogLine(439, "                Driver version: %x",
          static_cast<uint32_t>(ms_DeviceIdentifier.liDriverVersion & 0xFFFFFFFF));
  LogLine(440, "                VendorID %d, DeviceID %d", ms_DeviceIdentifier.dwVendorId,
          ms_DeviceIdentifier.dwDeviceId);
  std::memset(&ms_HardwareCaps, 0, sizeof ms_HardwareCaps);
  std::memset(&ms_EmulationCaps, 0, sizeof ms_EmulationCaps);
  // DirectDraw checks the size field of both structures, so it has to be set after the clearing
  // and before GetCaps.
  ms_HardwareCaps.dwSize = ms_EmulationCaps.dwSize = 380;
  gDDResult = mp_DirectDraw4->GetCaps(&ms_HardwareCaps, &ms_EmulationCaps);
  return gDDResult == 0;
}

// Rebuilds the surfaces at a new size while keeping the interfaces and the clipper. Failures here
// return 0 without going through Fail, so the device stays open and the code is left in gDDResult.
int CDirectDraw::PortResize(int32_t width, int32_t height) {
  if (!mp_DirectDraw4) return 0;
  gei_Display.SetDisplay(width, height, gei_Display.md_ColourDepth);
  gDDResult = mp_DirectDraw4->SetDisplayMode(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                             static_cast<uint32_t>(gei_Display.md_ColourDepth), 0, 0);
  if (gDDResult) return 0;
  ReleaseField(mp_BackBuffer);
  ReleaseField(mp_Primary);
  DDSURFACEDESC2 primary = {};
  primary.dwSize = sizeof primary;
  if (FullScreen()) {
    primary.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    primary.dwBackBufferCount = (gei_Display.md_Flags & 1) + 1;
    primary.ddsCaps.dwCaps = 0x6218;
    if ((gDDResult = mp_DirectDraw4->CreateSurface(&primary, &mp_Primary, nullptr))) return 0;
    DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, 0};
    return (gDDResult = mp_Primary->GetAttachedSurface(&caps, &mp_BackBuffer)) == 0;
  }
  if (CreateWindowedSurfaces(width, height)) return 0;
  // The clipper outlives the old primary surface and has to be attached to the new one.
  return (gDDResult = mp_Primary->SetClipper(mp_Clipper)) == 0;
}

// Returns zero on success, the reverse of the methods around it, and leaves the same code in
// gDDResult for the callers.
HRESULT CDirectDraw::CreateWindowedSurfaces(int32_t width, int32_t height) {
  DDSURFACEDESC2 primary = {};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DDSD_CAPS;
  primary.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if ((gDDResult = mp_DirectDraw4->CreateSurface(&primary, &mp_Primary, nullptr))) return gDDResult;
  DDSURFACEDESC2 back = {};
  back.dwSize = sizeof back;
  // The back buffer is a surface of its own with an explicit size, since a windowed primary
  // surface has no chain of buffers to flip.
  back.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  back.dwHeight = static_cast<uint32_t>(height);
  back.dwWidth = static_cast<uint32_t>(width);
  back.ddsCaps.dwCaps = 0x6040;
  return gDDResult = mp_DirectDraw4->CreateSurface(&back, &mp_BackBuffer, nullptr);
}

int CDirectDraw::TempShutdown() {
  // Clearing bit 1 makes kinds 1 and 3 both compare equal to 1. For other kinds the device stays
  // open and ReInitialize just restores its surfaces.
  if ((gei_System.ms_RenderSystemKind & ~2) == 1) Close();
  return 1;
}

int CDirectDraw::ReInitialize() {
  if ((gei_System.ms_RenderSystemKind & ~2) == 1)
    return Init(gei_Display.md_ScreenWidth, gei_Display.md_ScreenHeight, gei_Display.md_ColourDepth, md_CurrentDevice,
                FullScreen() ? 1 : 0, 1);
  if (!mp_Primary || (gDDResult = mp_Primary->Restore())) return 0;
  if (!mp_BackBuffer || (gDDResult = mp_BackBuffer->Restore())) return 0;
  return 1;
}

// A failed lock, or a missing back buffer, pushes the error and returns a descriptor of zeros, so
// its surface pointer is null. After a successful lock, call UnlockBackbuffer when the pixels are
// done with.
DDSURFACEDESC2 CDirectDraw::LockBackbuffer() {
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  gDDResult = mp_BackBuffer ? mp_BackBuffer->Lock(nullptr, &desc, 1, nullptr) : E_FAIL;
  if (gDDResult) {
    gei_ErrorHandler.Push(3, static_cast<uint32_t>(gDDResult));
    std::memset(&desc, 0, sizeof desc);
  }
  return desc;
}

// Returns 1 whatever happens; the outcome is in gDDResult.
int CDirectDraw::UnlockBackbuffer() {
  gDDResult = mp_BackBuffer ? mp_BackBuffer->Unlock(nullptr) : E_FAIL;
  return 1;
}

// Returns 0 and changes nothing if an instance exists. After a failed Init it deletes the
// instance, so that a new attempt can be made, and puts kErrDisplayOpen on top of the more exact
// errors.
int DDraw_Init(GrafPort* window, int32_t width, int32_t height, int32_t depth, int32_t device, int32_t fullScreen) {
  if (gei_DDraw) return 0;
  gei_DDraw = new (std::nothrow) CDirectDraw;
  if (!gei_DDraw) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  // Must be set before Init, because the build methods take the window from the system record.
  gei_System.ms_Window = window;
  if (gei_DDraw->Init(width, height, depth, device, fullScreen, gei_System.ms_RenderSystemKind != 4)) return 1;
  gei_DDraw->Close();
  delete gei_DDraw;
  gei_DDraw = nullptr;
  gei_ErrorHandler.Push(3, kErrDisplayOpen);
  return 0;
}

int DDraw_Close() {
  if (!gei_DDraw) return 0;
  gei_DDraw->Close();
  delete gei_DDraw;
  gei_DDraw = nullptr;
  return 1;
}

// Multiplies the four bytes of each vertex colour by those of the given colour. The stride is in
// bytes, so larger vertices work as long as they begin with the same fields.
void ColorVertices(SFVF_TLCTEX* vertices, uint32_t colour, int32_t count, int32_t stride) {
  auto* p = reinterpret_cast<uint8_t*>(vertices);
  for (int32_t i = 0; i < count; ++i, p += stride) {
    auto* v = reinterpret_cast<SFVF_TLCTEX*>(p);
    uint32_t out = 0;
    // Products are divided by 256, not 255, so 255 times 255 gives 254 and even full white darkens
    // a channel slightly. Working on single bytes keeps one channel from carrying into the next.
    for (int shift = 0; shift < 32; shift += 8)
      out |= (((v->diffuse >> shift) & 0xFF) * ((colour >> shift) & 0xFF) >> 8) << shift;
    v->diffuse = out;
  }
}

// Turns a square of alpha, red, green, blue bytes into the current texel format. For format 4 with
// both theme switches on, it dithers to 4 bits a channel itself; otherwise UPixels does the work.
void ConvertSquareFrom32(void* destination, const void* source, int32_t side) {
  using KellsUtilities::UPixels;
  const int32_t format = gei_TextureSettings.mTexelFormat;
  if (format == 4 && gModBkwWorlds && kvl::gBkwThemeIsMod) {
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint16_t*>(destination);
    for (int32_t i = 0; i < side; ++i)
      for (int32_t j = 0; j < side; ++j, in += 4) {
        const int32_t x = i ^ j;
        // Threshold from 0 to 15 out of a 4 x 4 ordered pattern that repeats in both directions.
        // The first row is 0, 8, 2, 10 and the second 12, 4, 14, 6.
        const int32_t m = 8 * (x & 1) + 4 * (i & 1) + 2 * (x >> 1 & 1) + (i >> 1 & 1);
        // Scales 0..255 to 0..15, with the threshold deciding the rounding. For 128 the thresholds
        // 0 to 7 give 7 and 8 to 15 give 8, which averages close to 128 / 17. Even 255 with
        // threshold 15 stays at 15, so no channel spills into its neighbour. Alpha is not dithered
        // and keeps its top four bits.
        const auto level = [m](uint8_t c) { return static_cast<uint16_t>((32 * c + 34 * m + 17) / 544); };
        *out++ = static_cast<uint16_t>(level(in[1]) << 12 | level(in[2]) << 8 | level(in[3]) << 4 | in[0] >> 4);
      }
    return;
  }
  const int32_t to = format == 4 ? UPixels::k16RGBA : format == 5 ? UPixels::k32RGBA : 13;
  const uint32_t n = static_cast<uint32_t>(side);
  UPixels from(UPixels::k32ARGB, const_cast<void*>(source), n, n, -1, nullptr);
  UPixels target(to, destination, n, n, -1, nullptr);
  target.Convert(from, false);
}

// Copies the whole picture over the whole back buffer, stretching it if the sizes differ. An error
// is pushed with severity 2, below the 3 used for device failures.
int CLoadSurface::Display() {
  // Without a display device there is nothing to copy onto.
  if (!gei_DDraw || !gei_DDraw->mp_BackBuffer) return 0;
  gDDResult = gei_DDraw->mp_BackBuffer->Blt(nullptr, mp_Surface, nullptr, 0, nullptr);
  if (gDDResult) {
    gei_ErrorHandler.Push(2, static_cast<uint32_t>(gDDResult));
    return 0;
  }
  return 1;
}
