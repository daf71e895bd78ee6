/*
 * Defines the replay note list and a filter that leaves its text unchanged.
 */
#include "game/save/replay_targets_standin.h"

std::vector<std::string> gReplayCalls;

void SwearFilter_Filter(char16_t*, bool) {}
