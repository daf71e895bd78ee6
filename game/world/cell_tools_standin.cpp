/*
 * Keeps each tool sound event in a growing list in call order; nothing here plays or clears them.
 */
#include "game/world/cell_tools_standin.h"


#include "game/economy/economy_standin.h"
#include "game/economy/object.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/world.h"

std::vector<ToolSound> gToolSounds;

void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z) { gToolSounds.push_back({event, x, z}); }

