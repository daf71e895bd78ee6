// The items of one world of the sibling game: gathering them from the copy and the bonus disk's
// add-on, and converting each into a folder of the converted world, with its settings adjusted so
// that it behaves as it did in the sibling game and what the world's settings files need handed on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_names.h"
#include "assets/bkw_copy/bkw_sam.h"
#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/bkw_worlds/bkw_lake_rides.h"

namespace kvl::assets {

// A converted shop that hands out umbrellas: its new id and "<folder in the game>/<name>".
struct UmbrellaShop {
  int32_t id = -1;
  std::string key;
};

// A converted item placed when a park starts: its new id and "<folder in the game>/<name>".
struct OutsideFeature {
  int32_t id = -1;
  std::string key;
};

// Appends the copy's items of the world to items, in folder order, and fills folders with the
// settings files lying directly in the item folders. Raises the conversion error for a wad item that
// is no wad.
void CollectItems(const Levels& levels, const std::string& world, std::vector<Item>& items, ItemFolderMap& folders,
                  Log& log);
// Appends the add-on's wad items of the world after the copy's; those the copy has already, or that
// are no wad, are left out with a report line.
void CollectAddOnItems(const Levels& addOn, const std::string& world, std::vector<Item>& items, Log& log);

// What the world conversion prepares before its first item.
struct ItemContext {
  const WorldSpec& world;  // its name and title
  const BkwSamOptions& itemOptions;
  const BkwSamOptions& gateOptions;  // the item options with the gate's name line
  int32_t gateId;  // -1 when global.sam names no gate
  const ItemFolderMap& folders;
  const std::vector<SamRow>& ridesTable;
  const std::vector<SamRow>& coasterTable;
  const BkwStrings* names;  // none when the copy's bank could not be used
};

// What the items hand on to the rest of the world's conversion.
struct WorldItemState {
  std::vector<OutsideFeature> outsideFeatures;
  std::vector<UmbrellaShop> umbrellaShops;
  std::optional<LakeRide> lakeRide;
  bool gateMet = false;
};

// Converts one item (after AssignIds gave it its new id) and writes its files through writer, which
// is rooted at the world's folder. One report line per item; raises the conversion error when a
// settings member cannot be filtered or a file cannot be written.
void ConvertItem(const Item& item, const ItemContext& context, WorldItemState& state, const Writer& writer,
                 Log& log);

}  // namespace kvl::assets
