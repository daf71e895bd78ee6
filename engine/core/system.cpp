/*
 * Defines the engine's system record, error stack and command line as globals, built before main
 * runs. Building the system record detects the processor first, because the clock rate is worked
 * out from the speed found there, and takes the memory size from the host. Errors collect on the
 * stack until popped, while lost-surface entries can be pulled out of it and turned into a flag on
 * the system record.
 */
#include "engine/core/system.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/display.h"
#include "host/kells_core.h"
#include "host/tessel_system.h"

int32_t gProcessorMHz = 0;

CSystem gei_System;
CErrorHandler gei_ErrorHandler;
CCommandLine gei_CommandLine;

void CPU::detect() {
  if (gProcessorMHz == 0) {
    int32_t hertz = 0;
    if (Gestalt(0x70636C6B, &hertz) == 0) gProcessorMHz = hertz / 1000000;  // 'pclk'
  }
  std::memcpy(mName, "DuzirEdezeZA", 13);
  mWords[0] = 6;
  mWords[1] = 0;
  mWords[2] = 1;
  mWords[3] = 0;
}

// Cycles in one millisecond: 450 MHz gives 450000. The argument has no effect.
int32_t CPU::clocks_per_millisec(int) { return gProcessorMHz * 1000; }

CSystem::CSystem()
    : ms_Flags(0x03000141),
      ms_LightsFrame(-1),
      ms_Reserved0(0),
      ms_Reserved1(0),
      ms_Window(nullptr),
      ms_ClockRate(0),
      ms_Memory(0),
      ms_RenderSystemKind(3),
      ms_MathUnitKind(1),
      ms_RenderSystem(nullptr) {
  ms_Processor.detect();
  NS_Tessel::MEMORYSTATUS status{};
  NS_Tessel::GlobalMemoryStatus(&status);
  ms_Memory = static_cast<int32_t>(status.dwTotalPhys);
  ms_ClockRate = CPU::clocks_per_millisec(1000);
}

int32_t CSystem::UpdateLights() {
  ms_Flags |= SYSTEM_LIGHTSCHANGED;
  ms_LightsFrame = static_cast<int32_t>(gei_Display.md_FrameCounter);
  return ms_LightsFrame;
}

int32_t CErrorHandler::Push(int32_t severity, uint32_t code) {
  if (mCount < kCapacity) {
    mEntries[mCount].severity = severity;
    mEntries[mCount].code = code;
    ++mCount;
  }
  return mCount;
}

// The result points into the stack's own array, so it holds good until a later Push reuses the
// slot.
SErrorEntry* CErrorHandler::Pop() {
  if (mCount <= 0) return nullptr;
  return &mEntries[--mCount];
}

int32_t CErrorHandler::GetAltTabStatus() {
  bool found = false;
  // Going down from the top lets the last entry fill the hole: it has been checked already, so no
  // match is missed. The entries left may change order.
  for (int i = mCount - 1; i >= 0; --i) {
    if (mEntries[i].code != kErrSurfaceLost) continue;
    mEntries[i] = mEntries[mCount - 1];
    --mCount;
    found = true;
  }
  if (!found) return 0;
  gei_System.ms_Flags |= SYSTEM_SURFACESLOST;
  return 1;
}

CCommandLine::CCommandLine() : CCommandLine("") {}

CCommandLine::CCommandLine(const char* text) {
  mText = strdup(text ? text : "");
  char* p = mText;
  if (!*p) return;
  // The text is cut in place: "/a 1 /b" becomes "/a 1" and "/b".
  while (*p && mArgc < kMaxArgs) {
    mArgv[mArgc++] = p;
    // An argument runs until a space that is followed by a slash.
    while (*p && !(p[0] == ' ' && p[1] == '/')) ++p;
    if (!*p) break;
    *p++ = '\0';
  }
}

CCommandLine::~CCommandLine() { std::free(mText); }

uint64_t CProfiler::GetClockCycleCount10h() { return KellsUtilities::UTimer::GetAbsoluteCycles(); }
