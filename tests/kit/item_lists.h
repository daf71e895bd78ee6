// Item lists of a theme: one folder or WAD archive per ride, shop, sideshow or feature under the
// theme's list folder ("data:levels:jungle:Rides"), holding the item's balance file and, when asked,
// its easy and online variants, its coaster file and its sound-bank files.
//
//   kvl::kit::Item ride{"pRide_Swing_01"};
//   ride.wad = true;
//   ride.sounds = true;
//   kvl::kit::AddItem(data, "data:levels:jungle:Rides", ride);
#pragma once

#include <string>
#include <string_view>

#include "tests/kit/game_data.h"

namespace kvl::kit {

struct Item {
  std::string entry;  // the folder or archive name as it stands in the list ("pRide_Swing_01")
  bool wad = false;
  bool easy = false;
  bool online = false;
  bool coaster = false;
  bool sounds = false;   // "cat_rideBANK.map", "cat_rideSFX.map" and "BankHD.sdt"
  bool particles = false;  // one ".emt" file
};

// The name the game gives an item: its entry without a trailing ".wad"; with exactly two "_" the
// part before the last one, without a leading "p".
std::string ItemName(std::string_view entry);

// Writes the item's files; the balance files are "<name>.sam", "Easy_<name>.sam", "Online_<name>.sam".
void AddItem(GameData& data, std::string_view listFolder, const Item& item);

}  // namespace kvl::kit
