// A coaster item's "coaster.sam": every table and group of the coaster balance file, for a small
// working coaster type. Test support only; never part of the program.
#pragma once

#include "tests/kit/sam_text.h"

namespace kvl::kit {

// Two textures (the second scrolls and glows), two point blocks (the second a blend of the first),
// one edge block, one cross-section with its select, normal and special pylon controls named
// "pylon" and "looppylon", one car type "car", a collision outline, the train layout and the
// coaster's own constants.
void CoasterSam(SamText& s);

// The height a new coaster's first pylons give the track over the ground (the type's initial loft
// height): a loop laid on the kit's flat ground without raising a pylon runs no higher.
inline constexpr double kCoasterFirstLoftHeight = 12.0;

}  // namespace kvl::kit
