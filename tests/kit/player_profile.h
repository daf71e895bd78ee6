// A local player's whole folder as the game keeps it after a first visit: "<slot><name>" under the
// users folder, holding the master save "gms.dat", one folder per theme, the postcard outbox with
// its empty index "outbox:outbox.dat" and the address book "addrbook.dat".
// A run that starts from one finds nothing to make, so two runs from equal folders begin alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"

namespace kvl::kit {

struct PlayerProfile {
  int slot = 1;  // 1 to 4, the folder's first character
  std::string name = "Kit";
  uint8_t easyMode = 0;
  uint8_t swearFilter = 1;
  uint8_t firstTimePlayer = 1;
  // A record each (no tickets, awards or sign names) and a folder each.
  std::vector<std::string> themes = {"jungle"};
  // The player's own settings, as a new player has them from the kit's sound table.
  struct Volume {
    uint8_t on = 1;
    int32_t volume = 80;
  };
  Volume sfx{1, 80}, music{1, 60}, speech{1, 80}, movie{1, 80};
  uint8_t advisor = 1, tutorial = 1, tooltips = 1, confirmDelete = 1, rmbScroll = 0, rmbCancel = 1, isometric = 1;
  std::vector<uint16_t> boughtRides;
  // One address a line, in byte order; the game keeps the online settings' complaint address in
  // it, which the kit leaves empty.
  std::vector<std::string> addressBook = {""};
};

// The master save: version 12, little-endian words, the theme records in byte order of the names.
std::string MasterSaveFile(const PlayerProfile& profile);

// Writes the player's folder under the users folder, made empty first; answers its path.
std::filesystem::path WritePlayerProfile(const std::filesystem::path& usersFolder, const PlayerProfile& profile);
// The users folder of a data folder written for the edition.
std::filesystem::path UsersFolder(const std::filesystem::path& dataFolder, Edition edition);

}  // namespace kvl::kit
