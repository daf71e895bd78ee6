// Stand-in for the content overlays' switches until they are built: converted sibling-game worlds
// are never in play yet.
#pragma once

// Converted sibling-game worlds are in play.
extern bool gModBkwWorlds;

namespace kvl {
// The shown world is a converted one.
extern bool gBkwThemeIsMod;
}  // namespace kvl
