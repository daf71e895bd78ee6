// Stand-in for the game shell's imported-theme flag until the shell's theme code owns it. The
// converted worlds and the mod flags that the game code reaches through this header are real and
// live in content/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/bkw_content.h"
#include "content/mod_flags.h"
#include "host/dir_listing.h"

namespace kvl {
// On while the current theme is a converted sibling-game world (the shell sets it).
extern bool gBkwThemeIsMod;
}  // namespace kvl
