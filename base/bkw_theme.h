// Whether the theme being played is a converted sibling-game world: the shell sets it whenever it
// takes a theme, and the code that plays such worlds differently tests it beside gModBkwWorlds.
#pragma once

namespace kvl {
extern bool gBkwThemeIsMod;
}  // namespace kvl
