// Shared between the editing state, the mouse tools and the footprints; not for other parts.
#pragma once

#include <cstdint>

#include "game/save/action_recorder.h"

// Records a tool action unless recording is held (while a ride is taken away its inner steps are
// replayed by the deleting action itself).
void TOOL_Record(RecordedAction code, int32_t a = 0, int32_t b = 0, int32_t c = 0);
extern int32_t gLLCCRecordHold;
// A tool sound of the interface category at world x and z (the cell's corner, 10 units a cell).
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z);
void LLCM_ClearTrackEdit();
void LLCC_SystemClearUpgradeTrackKind();
