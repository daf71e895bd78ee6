// The content overlays as the game code reaches them: the converted worlds, the mod flags and the
// shell's imported-theme flag, in one include for their callers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bkw_theme.h"
#include "base/mod_flags.h"
#include "host/bkw_content.h"
#include "host/dir_listing.h"

