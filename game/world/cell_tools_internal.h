// Shared between the editing state, the mouse tools and the footprints; not for other parts.
#pragma once

#include <cstdint>

#include "game/save/action_recorder.h"

// Records a tool action unless recording is held (while a ride is taken away its inner steps are
// replayed by the deleting action itself).
void TOOL_Record(RecordedAction code, int32_t a = 0, int32_t b = 0, int32_t c = 0);
extern int32_t gLLCCRecordHold;
void LLCM_ClearTrackEdit();
void LLCC_SystemClearUpgradeTrackKind();
