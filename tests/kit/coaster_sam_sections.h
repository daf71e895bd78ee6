// More cross-sections for the kit's "coaster.sam": a winch cross-section (a triangle over the chain
// texture) and a blend cross-section that eases from the square into its wide blend-to points.
// Test support only; never part of the program.
#pragma once

#include "tests/kit/sam_text.h"

namespace kvl::kit {

// Adds cross-sections 2 (the winch, named by sCoasterType.uiWinchCrossSection) and 3 (a backward
// blend of 6 units) to what CoasterSam wrote.
void CoasterSamWinchAndBlend(SamText& s);

}  // namespace kvl::kit
