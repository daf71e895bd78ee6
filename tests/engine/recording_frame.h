// The engine's real primitive batcher over render memory, with a recording back end as
// gei_DrawPrimitive: tests of the modules that batch (terrain, sky, sprites, particles, splash,
// map zoom) read what the back end was asked to draw. The renderer counts as hardware, so
// primitives that are not drawn at once wait, faces sorted, for Flush.
#pragma once

#include <vector>

#include "engine/core/clipping.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive.h"
#include "engine/draw/render_memory.h"
#include "tests/engine/recording_draw_primitive.h"

class RecordingFrame {
 public:
  using Record = CDrawPrimitiveRecording::Record;

  RecordingFrame() {
    savedBack_ = gei_DrawPrimitive;
    savedKind_ = gei_System.ms_RenderSystemKind;
    gei_DrawPrimitive = &back;
    gei_System.ms_RenderSystemKind = 3;
    if (!gei_RenderMemory) ownMemory_ = RenderMemory_Init() == 1;
    if (!gei_MathUnit) ownMath_ = Matrix_Init() == 1;
    if (!gei_Clipping) ownClipping_ = Clipping_Init() == 1;
    NewWindow(true);
  }
  ~RecordingFrame() {
    back.mps_Current = nullptr;
    gei_DrawPrimitive = savedBack_;
    gei_System.ms_RenderSystemKind = savedKind_;
    if (ownMemory_) RenderMemory_Close();
    if (ownClipping_) Clipping_Close();
    if (ownMath_) Matrix_Close();
  }
  RecordingFrame(const RecordingFrame&) = delete;
  RecordingFrame& operator=(const RecordingFrame&) = delete;

  // A new window as the frame render starts one: dynamic primitives go, and static ones too when
  // everything is prepared again. What was recorded is forgotten.
  void NewWindow(bool prepared) {
    if (gei_RenderMemory) gei_RenderMemory->Reset(prepared ? 3 : 2);
    back.mps_Current = nullptr;
    back.mDrawn.clear();
    back.mBoxes.clear();
    back.mCount = 0;
  }
  // The end of the window: what waits is drawn (sorted by depth) after what was drawn at once.
  const std::vector<Record>& Flush() {
    if (gei_RenderMemory) gei_RenderMemory->ExecuteUnrenderedPrimitives();
    return back.mDrawn;
  }
  const std::vector<Record>& Drawn() const { return back.mDrawn; }

  CDrawPrimitiveRecording back;

 private:
  CDrawPrimitive* savedBack_ = nullptr;
  int32_t savedKind_ = 0;
  bool ownMemory_ = false, ownMath_ = false, ownClipping_ = false;
};
