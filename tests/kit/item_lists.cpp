/*
 * Writes one item's files into the kit's game data, with the balance file and its variants named
 * by the item's derived name and the folder by the raw entry.
 */
#include "tests/kit/item_lists.h"

namespace kvl::kit {

std::string ItemName(std::string_view entry) {
  std::string name(entry);
  const size_t first = name.find('_');
  const size_t last = name.rfind('_');
  // Holds only for exactly two underscores: "pRide_Swing_01" becomes "Ride_Swing", while an entry
  // with any other count comes back whole, its leading p included.
  if (first != std::string::npos && first != last && name.find('_', first + 1) == last) {
    name.resize(last);
    if (!name.empty() && name[0] == 'p') name.erase(0, 1);
  }
  return name;
}

void AddItem(GameData& data, std::string_view listFolder, const Item& item) {
  const std::string folder = std::string(listFolder) + ":" + item.entry;
  const std::string name = ItemName(item.entry);
  data.Sam(folder + ":" + name + ".sam").Set("Info.AttractionValue", 100);
  if (item.easy) data.Sam(folder + ":Easy_" + name + ".sam").Set("Info.AttractionValue", 50);
  if (item.online) data.Sam(folder + ":Online_" + name + ".sam").Set("Info.AttractionValue", 75);
  if (item.coaster) data.Sam(folder + ":coaster.sam").Set("Coaster.Length", 10);
  if (item.sounds)
    for (const char* bank : {"cat_rideBANK.map", "cat_rideSFX.map", "BankHD.sdt"}) data.Put(folder + ":" + bank, "bank");
  if (item.particles) data.Put(folder + ":" + name + ".emt", "emitter");
  // Packing follows the last write to the folder.
  if (item.wad) data.Pack(folder);
}

}  // namespace kvl::kit
