// The engine's system record, its error stack and three small services.
#pragma once

#include <cstdint>

struct GrafPort;
class CRenderSystem;

inline constexpr uint32_t kErrOutOfMemory = 0xB0754000;
inline constexpr uint32_t kErrFileNotFound = 0xB0754001;
inline constexpr uint32_t kErrCaptureFile = 0xB0754002;
inline constexpr uint32_t kErrDisplayOpen = 0xB0754004;
inline constexpr uint32_t kErrOpenGLInit = 0xB0754005;
inline constexpr uint32_t kErrMeshInit = 0xB0754006;
inline constexpr uint32_t kErrRenderListFull = 0xB0754008;
inline constexpr uint32_t kErrModeSwitch = 0xB075400D;
inline constexpr uint32_t kErrTextureUpload = 0xB0754011;
inline constexpr uint32_t kErrSkyLayer = 0xB0754012;
inline constexpr uint32_t kErrRestoreScene = 0xB0754013;
inline constexpr uint32_t kErrRestoreMapWho = 0xB0754014;
inline constexpr uint32_t kErrSimpleSprites = 0xB0754015;
inline constexpr uint32_t kErrDisplayMode = 0xB0754016;
// Shares the error stack with the engine's own codes, and is the code GetAltTabStatus looks for.
inline constexpr uint32_t kErrSurfaceLost = 0x887601C2;

inline constexpr uint32_t SYSTEM_SPLASH = 0x1;
inline constexpr uint32_t SYSTEM_DEBUGINFO = 0x01000000;
inline constexpr uint32_t SYSTEM_SURFACESLOST = 0x10000000;
inline constexpr uint32_t SYSTEM_SECONDVIEW = 0x20000000;
inline constexpr uint32_t SYSTEM_LIGHTSCHANGED = 0x40000000;
inline constexpr uint32_t SYSTEM_SCENECHANGED = 0x80000000;

class CPU {
 public:
  void detect();
  static int32_t clocks_per_millisec(int);

  int32_t mWords[4] = {};
  char mName[13] = {};
};

// The processor clock in MHz, read once.
extern int32_t gProcessorMHz;

class CSystem {
 public:
  CSystem();
  int32_t UpdateLights();
  // True when SYSTEM_LIGHTSCHANGED or SYSTEM_SCENECHANGED is set, as these are the two top bits.
  // The lower bits together reach 0x3FFFFFFF at most, so they cannot pass the test.
  bool SceneChanged() const { return ms_Flags >= 0x40000000u; }
  void OutputDebugInfo() {}

  uint32_t ms_Flags;
  // Value of the display's frame counter at the latest UpdateLights, and -1 before the first.
  int32_t ms_LightsFrame;
  int32_t ms_Reserved0;
  int32_t ms_Reserved1;
  GrafPort* ms_Window;
  int32_t ms_ClockRate;
  int32_t ms_Memory;
  // Kinds 1 and 3 make CDirectDraw close and reopen completely around a temporary shutdown; kind 4
  // opens it without 3D.
  int32_t ms_RenderSystemKind;
  int32_t ms_MathUnitKind;
  CRenderSystem* ms_RenderSystem;
  CPU ms_Processor;
};

struct SErrorEntry {
  int32_t severity;
  uint32_t code;
};

// A last-in, first-out stack of fixed size. With 64 entries held, Push drops the new error, keeps
// the older ones and returns 64.
class CErrorHandler {
 public:
  static constexpr int kCapacity = 64;
  int32_t Push(int32_t severity, uint32_t code);
  SErrorEntry* Pop();
  // Takes out the surface-lost entries wherever they lie; returns 1 and sets SYSTEM_SURFACESLOST
  // if there were any, otherwise 0.
  int32_t GetAltTabStatus();
  void Clear() { mCount = 0; }

  SErrorEntry mEntries[kCapacity] = {};
  int32_t mCount = 0;
};

class CCommandLine {
 public:
  CCommandLine();
  explicit CCommandLine(const char* text);
  ~CCommandLine();
  // Copying is barred because mArgv points into mText, which the destructor frees: two owners
  // would free the same block.
  CCommandLine(const CCommandLine&) = delete;
  CCommandLine& operator=(const CCommandLine&) = delete;
  int32_t GetArgc() const { return mArgc; }
  char** GetArgv() { return mArgv; }

  // Splitting stops after this many arguments, and the text that follows them is not reachable
  // through mArgv.
  static constexpr int kMaxArgs = 128;
  int32_t mArgc = 0;
  char* mArgv[kMaxArgs] = {};
  char* mText = nullptr;
};

class CProfiler {
 public:
  static uint64_t GetClockCycleCount10h();
};

extern CSystem gei_System;
extern CErrorHandler gei_ErrorHandler;
extern CCommandLine gei_CommandLine;
