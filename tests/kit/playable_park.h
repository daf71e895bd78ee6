// The kit's whole park, the data folder anyone can play: the shell's files, the lobby with the
// jungle island, the level's ground, sky and weather pictures, the park screen's cursors and
// interface models, fonts with every letter the English texts use, the advisor with its voice, the
// park's attractions (a flat ride, a coaster, a kart track, shops, a toilet, a sideshow) with the
// fences they raise when closed, and the park map's pictures. Test support only; never part of the
// program.
#pragma once

#include <filesystem>

#include "tests/kit/challenge_sam.h"
#include "tests/kit/game_data.h"
#include "tests/kit/pictures.h"

namespace kvl::kit {

// The local player whose folder PlayablePlayerFolder() writes, so the login panel lists one row.
inline constexpr const char* kPlayablePlayer = "1Kit";

// The colour of the park map's overview picture, which the map window shows under its markers.
inline constexpr Rgba kPlayableMapColour{230, 200, 110, 255};

// The park's golden-ticket goals, the lowest that the worlds' balance files give: a month of the
// first hour's park passes the admissions goal (some 140 came by its end) and none of the others,
// which ask for a crowd, a profit or half a year of visitors, or records no kit ride comes near.
inline constexpr GoldenTicketValues kPlayableTicketGoals{.visitors = 100,
                                                         .peopleInPark = 200,
                                                         .happiness = 75,
                                                         .happyPeople = 150,
                                                         .profitYear = 15000,
                                                         .recentVisitors = 350,
                                                         .recentVisitorMonths = 6,
                                                         .coasterHeight = 105,
                                                         .gokartExcitement = 90,
                                                         .waterLength = 50,
                                                         .minCellsOwned = 3000,
                                                         .minCellsCovered = 2000};

GameData PlayablePark();
// The saved player's whole folder in a data folder written for the edition (the kit's player
// profile: master save, theme folders, outbox, address book), written afresh.
std::filesystem::path PlayablePlayerFolder(const std::filesystem::path& dataFolder, Edition edition);

}  // namespace kvl::kit
