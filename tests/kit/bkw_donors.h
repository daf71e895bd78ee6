// The player's own installed game as the converted worlds' donor: the worlds jungle, hallow and space
// of an edition, each with its mystery item, ground features and advisor wads, its price in keys in
// "global.sam" (5, 3 and 1) and its seven golden ticket thresholds in "Standard.sam". Test support only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/kit/game_data.h"

namespace kvl::kit {

inline constexpr const char* kBkwDonorWorlds[] = {"jungle", "hallow", "space"};
// The four donor files of a world, relative to its level folder.
inline constexpr const char* kBkwDonorFiles[] = {"rides/mystery.wad", "features/ground.wad", "features/groundc.wad",
                                                 "advisor.wad"};
// The fields of "GoldenTicketLocal" a world states, in the order the converter reads them.
inline constexpr const char* kBkwTicketFields[] = {"Visitors",   "PeopleInPark",   "Happiness",
                                                   "AtLeastThisManyHappyPeople",   "ProfitYear",
                                                   "RecentVisitors", "RecentVisitorMonths"};

// Keys to enter the donor world: jungle 5, hallow 3, space 1 (0 for any other name).
int32_t BkwDonorKeys(const std::string& world);
// The threshold an edition's world states for field n of kBkwTicketFields; each edition, world and
// field has its own, so a test sees where the thresholds came from.
int32_t BkwDonorTicket(const std::string& edition, const std::string& world, int field);
// A donor wad: one member "kit.txt" naming the edition, the world and the file.
std::string BkwDonorWad(const std::string& edition, const std::string& world, const std::string& file);

// Adds the three donor worlds to an edition's game data under "data/levels/<world>/".
void AddBkwDonors(GameData& data, const std::string& edition);
// The editions "us" and "eur" with the donor worlds, made ready in a launcher data folder by the real
// importer; their game data lies in <dataFolder>/assets/<edition>/Korvo Data. Links kvl_test_kit_manifest.
void WriteBkwDonorEditions(const std::filesystem::path& dataFolder);

}  // namespace kvl::kit
