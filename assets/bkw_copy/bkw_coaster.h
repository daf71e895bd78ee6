// A converted coaster's "coaster.sam" rewritten through the settings filter's options: the coaster
// type's own top speeds left out so that the game's limits apply, and a trough coaster's belt and
// water cross sections swapped so that the belt shows on climbs.
#pragma once

#include <array>
#include <string>

#include "assets/bkw_copy/bkw_sam.h"

namespace kvl::assets {

inline constexpr std::array<const char*, 2> kCoasterSpeedLimits = {"fMaxSpeedAtMinSetting", "fMaxSpeedAtMaxSetting"};

// Adds a drop key per speed limit the file states; the text names them with their values, or is empty.
std::string DropCoasterSpeedLimits(const std::string& coasterText, BkwSamOptions& options);
// Adds the swapped selects and the dropped winch cross section; the text says what was swapped, or is empty.
std::string FixTroughBelt(const std::string& coasterText, BkwSamOptions& options);

}  // namespace kvl::assets
