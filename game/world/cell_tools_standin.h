// What the cell-editing tools call in parts not built yet: the tool sounds, in the least form the
// tools need.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interface/MessageCentre.h"
#include "game/world/thing.h"
#include "game/world/park_fence.h"
#include "game/world/track_walks.h"
#include "game/panels/pause_window.h"

class CObject;

// Tool sounds (the "cat_ui" category): event and world x, z.
struct ToolSound {
  int32_t event;
  int32_t x;
  int32_t z;
};
extern std::vector<ToolSound> gToolSounds;
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z);

