/*
 * Writes one RideItem as files of the kit's game data, all under the list folder plus the item's
 * entry name. Each optional part is written only when the item carries it, and the balance file,
 * overlays, model and animations share the name ItemName derives from the entry.
 */
#include "tests/kit/ride_items.h"

#include "tests/kit/item_lists.h"

namespace kvl::kit {

void AddRideItem(GameData& data, std::string_view listFolder, const RideItem& item) {
  const std::string folder = std::string(listFolder) + ":" + item.entry;
  const std::string name = ItemName(item.entry);
  if (item.sam) item.sam(data.Sam(folder + ":" + name + ".sam"));
  if (item.easy) item.easy(data.Sam(folder + ":Easy_" + name + ".sam"));
  if (item.online) item.online(data.Sam(folder + ":Online_" + name + ".sam"));
  if (item.text) data.Put(folder + ":" + item.language + ".txt", *item.text);
  // One emitter type record each (320 bytes), a plain one with the default scale.
  for (const std::string& emitter : item.emitters) data.Put(folder + ":" + emitter, std::string(320, '\0'));
  if (item.sounds)
    for (const char* bank : {"cat_rideBANK.map", "cat_rideSFX.map", "BankHD.sdt"}) data.Put(folder + ":" + bank, "bank");
  if (item.model) data.Model(folder + ":" + name + ".md2", *item.model);
  for (const auto& [slot, bytes] : item.animations) data.Put(folder + ":" + name + slot + ".md2", bytes);
  for (const auto& [file, bytes] : item.files) data.Put(folder + ":" + file, bytes);
  if (!item.sam) data.Folder(folder);
  // Packing comes last because it works on the folder the lines above have filled.
  if (item.wad) data.Pack(folder);
}

std::string RideText(std::u16string_view text, char16_t mark) {
  std::string out;
  auto put = [&out](char16_t c) {
    // Low byte first: the mark 0xFEFF becomes FF FE, and u'A' (0x0041) becomes 41 00.
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  };
  if (mark) put(mark);
  for (char16_t c : text) put(c);
  return out;
}

}  // namespace kvl::kit
