// The settings files a converted world gets besides its items' own: the item folders' default files,
// and the world files, filtered from the copy's or made from what the items and the copy hold.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/bkw_worlds/bkw_items.h"

namespace kvl::assets {

// Each settings file that lay directly in an item folder, in key order, adjusted for its interface
// type, filtered through the game's item table and written under its key.
void WriteItemFolderSams(const ItemFolderMap& folders, SamTableCache& tables, const Writer& writer, Log& log);

// What the world files are made from besides the copy.
struct WorldSamInputs {
  const BkwIdMap& ids;  // copy id to new id, for the gate statement of global.sam
  const std::vector<OutsideFeature>& outsideFeatures;
  const std::vector<UmbrellaShop>& umbrellaShops;
  const std::string& lakeSam;  // BkwLake.sam's text; empty: no lake file
};

// "Standard.sam", "BkwPeeps.sam", "BkwBins.sam", "BkwLake.sam", "BkwOutside.sam", "BkwUmbrellas.sam",
// "global.sam", "Hoardings.sam" and "EndHoardings.sam", in this order, through writer (rooted at the
// world's folder); the golden ticket thresholds come from the game's data below assets. Raises the
// conversion error when a world file of the copy is missing or a table or donor world is not there.
void WriteWorldSams(const Levels& levels, const WorldSpec& world, const std::filesystem::path& assets,
                    SamTableCache& tables, const WorldSamInputs& inputs, const Writer& writer, Log& log);

}  // namespace kvl::assets
