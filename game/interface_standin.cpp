/*
 * Holds the full-screen hooks, initially unset, and the larger-presets flag, initially off.
 */
#include "game/interface_standin.h"

PortFullScreenHooks gPortFullScreenHooks;
uint8_t gUIHighPresets = 0;
