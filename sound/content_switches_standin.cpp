/*
 * Defines the two shared content switches, both false at start.
 */
#include "sound/content_switches_standin.h"

bool gModBkwWorlds = false;

namespace kvl {
bool gBkwThemeIsMod = false;
}  // namespace kvl
