// Stand-in: the imported-theme flag, until the game shell defines it beside its theme code.
#include "host/content_overlays_standin.h"

namespace kvl {
bool gBkwThemeIsMod = false;
}  // namespace kvl
