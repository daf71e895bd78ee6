// What a converted world takes from the player's own installed game: the donor world's mystery item,
// ground features and advisor, and the golden ticket thresholds of the game world that costs as many
// keys to enter.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"

namespace kvl::assets {

// Copies the donor world's four wads from the first edition folder below assets that holds its
// mystery item; raises the conversion error when the game's data lacks them.
void CopyDonorItems(const std::filesystem::path& assets, const WorldSpec& world, const Writer& writer, Log& log);

// The seven "GoldenTicketLocal.<field>\t\t<value>" lines of the first game world costing the world's
// keys to enter; raises the conversion error when none fits.
std::vector<std::string> TicketThresholds(const std::filesystem::path& assets, const WorldSpec& world, Log& log);

}  // namespace kvl::assets
