// The kit's whole park with its flat ride as a ride converted from the console edition: the ride's
// folder taken out of the game data into the console rides' content folder, laid out like a game
// folder as the "ps1-rides" mod reads it, its balance file carrying a downloaded-ride number and
// the footprint's front row as the conversion that made it laid the doors out. A conversion made
// anew is the same content written again with another front row. Test support only.
#pragma once

#include <filesystem>
#include <string>

#include "tests/kit/game_data.h"

namespace kvl::kit {

// The flat ride's footprint front row as the kit's park has it: its entrance at the left, its exit
// at the right ('8' and 'S').
inline constexpr const char* kFlatRideFrontRow = "8*S";
inline constexpr int kConsoleRideNumber = 205;

struct ConsoleRidePark {
  GameData game;     // the kit's playable park without the flat ride
  GameData content;  // the flat ride's folder, for <data folder>/assets/ps1
};

// The front row has the width of the flat ride's footprint (three cells).
ConsoleRidePark PlayableParkWithConsoleRide(const std::string& frontRow = kFlatRideFrontRow);
// The console rides' content folder of a launcher data folder.
std::filesystem::path ConsoleRidesFolder(const std::filesystem::path& dataFolder);

}  // namespace kvl::kit
