// Ride items of a world's item lists: a folder (or WAD archive) holding the item's balance file with
// its easy and online overlays, its UTF-16 text file, emitter and sound files, its model and its
// animation files named by slot letter and number. Test support only; never part of the program.
//
//   kvl::kit::RideItem swing{"Swing"};
//   swing.sam = [](kvl::kit::SamText& s) { s.Set("Info.Id", 500); };
//   swing.text = kvl::kit::RideText(u"NAME\r\nSwing boat\r\n");
//   swing.model = mesh;
//   swing.animations["M1"] = kvl::kit::AnimationFile(mesh, main);
//   kvl::kit::AddRideItem(data, "data:levels:jungle:Rides", swing);
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/kit/models.h"

namespace kvl::kit {

struct RideItem {
  std::string entry;  // the folder name; the item's name unless it has two "_"
  bool wad = false;
  std::function<void(SamText&)> sam{};  // "<name>.sam"; none: no balance file
  std::function<void(SamText&)> easy{};  // "Easy_<name>.sam"
  std::function<void(SamText&)> online{};  // "Online_<name>.sam"
  std::optional<std::string> text{};  // "<language>.txt" bytes as stored
  std::string language = "English";
  std::vector<std::string> emitters{};  // ".emt" file names
  bool sounds = false;  // "cat_rideBANK.map", "cat_rideSFX.map", "BankHD.sdt"
  std::optional<Mesh> model{};  // "<name>.md2"
  std::map<std::string, std::vector<uint8_t>> animations{};  // "M1" gives "<name>M1.md2"
  std::map<std::string, std::vector<uint8_t>> files{};  // any other file by name
};

// Writes the item under the list folder ("data:levels:jungle:Rides").
void AddRideItem(GameData& data, std::string_view listFolder, const RideItem& item);

// A text file's bytes: UTF-16 little-endian behind the byte-order mark (0xFEFF; 0 for none).
std::string RideText(std::u16string_view text, char16_t mark = 0xFEFF);

}  // namespace kvl::kit
