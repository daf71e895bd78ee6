// The converted-world flag of the theme being played.
#include "base/bkw_theme.h"

namespace kvl {
bool gBkwThemeIsMod = false;
}  // namespace kvl
