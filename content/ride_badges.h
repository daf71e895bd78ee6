// Which rides wear a corner badge in the ride-buying panel ("SAFFRON" for a bonus-CD ride the game
// folder lacks, "PS1" for a ride converted from the PlayStation edition), decided once at play start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/content_overlay.h"
#include "host/saffron_rides.h"

// Badges on; false until the start-up turns them on.
extern uint8_t gPortRideBadges;
// Ride keys of the bonus badge and of the PlayStation badge, searched by exact comparison.
extern std::vector<std::string> gRideBadgeSaffron, gRideBadgePs1;
// Ride keys of the PlayStation rides the save-repair and pick-rotation switches apply to, chosen by
// folder at play start like the PlayStation badge's.
extern std::vector<std::string> gPs1SaveRepairRides, gPs1PickRotationRides;

namespace kvl {

// A game path as a ride key: lower case, '/' between parts, none at either end, no final ".wad".
std::string RideKey(const std::string& path);
// Whether the relative path from pos on names something below the folder, each part matched as
// written first and then ignoring ASCII case.
bool HasIgnoringCase(const std::filesystem::path& folder, const std::string& relative, uint64_t pos);
// The keys of the bonus rides whose archive the game folder does not hold.
std::vector<std::string> SaffronExtraRideKeys(const std::vector<SaffronRide>& rides,
                                              const std::filesystem::path& gameFolder);
// The keys of the content rides whose folder lies in one of the folders.
std::vector<std::string> ContentRideKeys(const std::vector<ContentRide>& rides,
                                         const std::vector<std::filesystem::path>& folders);
void UseRideBadges(bool on, const std::filesystem::path& gameFolder,
                   const std::vector<std::filesystem::path>& badgeFolders);

}  // namespace kvl
