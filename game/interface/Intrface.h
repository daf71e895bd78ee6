// What lies under the pointer in the park view this frame, and the frame counter.
#pragma once

#include <cstdint>

class CThing;

class CIntrface {
 public:
  void Process();
  void SetCurrentThing(CThing* thing) { mCurrentThing = thing; }
  void DoPointedThingComputations();
  void DrawFPSCounter(float framesPerSecond);

  CThing* mCurrentThing = nullptr;
  CThing* mPointedWalker = nullptr;
  CThing* mPointedObject = nullptr;
  int32_t mFrameCount = 0;
  char mCounterText[20] = {};
  uint16_t mPointedCell = 1;
  int32_t mShowCounter = 0;
};
extern CIntrface gIntrface;

// The font table of the sprite text renderers; the system has none, so nothing is ever set.
class CFont {
 public:
  static int32_t Set(int32_t fontId, int32_t renderType) { return 0; }
};

// Puts the module's globals into their start state before a game starts.
void __sinit_intrface_cpp();
