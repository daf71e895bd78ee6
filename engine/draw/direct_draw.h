// The engine's display device over the DirectDraw interface: it chooses a device, sets the
// cooperative level and mode, builds the primary surface and back buffer, records the device's
// identity and capabilities and hands the pixel layout to the display record. Also two helpers of
// the renderer: the vertex tint and the square 32-bit texture conversion.
#pragma once

#include <cstdint>

#include "platform/ddraw.h"

struct GrafPort;
struct SFVF_TLCTEX;

class CDirectDraw {
 public:
  static constexpr int32_t kMaxDevices = 4;

  CDirectDraw() = default;
  ~CDirectDraw();
  CDirectDraw(const CDirectDraw&) = delete;
  CDirectDraw& operator=(const CDirectDraw&) = delete;

  int Init(int32_t width, int32_t height, int32_t depth, int32_t device, int32_t fullScreen, int32_t device3D);
  int Close();
  int SetupCaps();
  static int FindDeviceCallback(NS_Tessel::_GUID* guid, char* description, char* name, void* context);
  int PortResize(int32_t width, int32_t height);
  int TempShutdown();
  int ReInitialize();
  // A cleared description (no surface memory) when the lock fails.
  DDSURFACEDESC2 LockBackbuffer();
  int UnlockBackbuffer();
  bool FullScreen() const { return md_Flags & 1; }

  IDirectDraw* mp_DirectDraw = nullptr;
  IDirectDraw* mp_DirectDraw2 = nullptr;
  IDirectDraw4* mp_DirectDraw4 = nullptr;
  IDirectDrawClipper* mp_Clipper = nullptr;
  IDirectDrawSurface4* mp_Primary = nullptr;
  IDirectDrawSurface4* mp_BackBuffer = nullptr;
  DDDEVICEIDENTIFIER ms_DeviceIdentifier = {};
  uint8_t ms_Guids[kMaxDevices][16] = {};
  DDCAPS_DX6 ms_HardwareCaps = {};
  DDCAPS_DX6 ms_EmulationCaps = {};
  uint32_t md_Flags = 0;  // bit 0: full-screen exclusive
  int32_t md_DeviceCount = 0;
  int32_t md_CurrentDevice = 0;

 private:
  int Fail(HRESULT result);
  int OpenInterface(int32_t device);
  int BuildWindowed(int32_t width, int32_t height, bool device3D);
  int BuildFullScreen(int32_t width, int32_t height, int32_t depth, bool device3D);
  // The primary surface and a windowed back buffer of the given size; the result is also in gDDResult.
  HRESULT CreateWindowedSurfaces(int32_t width, int32_t height);
  void ReleaseAll();
};

// The loading picture's surface, shown whole on the back buffer while a view is being made.
class CLoadSurface {
 public:
  // 1 when the picture was copied; a failed copy is reported (code 2 with the DirectDraw result).
  int Display();

  IDirectDrawSurface4* mp_Surface = nullptr;
};

// The result of the last DirectDraw call, 0 for success.
extern int32_t gDDResult;
extern CDirectDraw* gei_DDraw;
int DDraw_Init(GrafPort* window, int32_t width, int32_t height, int32_t depth, int32_t device, int32_t fullScreen);
int DDraw_Close();

// Multiplies each byte of every vertex's diffuse colour by the colour's (shifted right by 8).
void ColorVertices(SFVF_TLCTEX* vertices, uint32_t colour, int32_t count, int32_t stride);
// side x side pixels of 32-bit ARGB (bytes alpha, red, green, blue) into the texture format's texels.
void ConvertSquareFrom32(void* destination, const void* source, int32_t side);
