#include "base/bkw_theme.h"

namespace kvl {
bool gBkwThemeIsMod = false;
}  // namespace kvl
