// The sibling game's string bank of shown names ("OBJECT_NAMES.str") and the character map that turns
// its codes into characters ("MBToUni.dat"). Only names that are plain ASCII decode. The shown name of
// a converted item comes from the bank through a fixed table of item ids, else from a fixed name for
// the lobby fixtures, else from its working name in title case.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvl::assets {

struct BkwStrings {
  uint32_t id = 0;
  std::vector<std::string> strings;  // empty where the entry did not decode
  std::vector<bool> decoded;
};

// False with a message only when either header is unsound; damaged entries just stay empty.
bool DecodeBkwStrings(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& map, BkwStrings& out,
                      std::string& error);
// Whether this is the object-names bank that the item-name table numbers (id 1022, 556 strings).
bool IsBkwObjectNames(const BkwStrings& strings, std::string& message);

// One item id of a world and the bank strings of its shown name; second is 0 for a one-part name.
struct BkwNameRow {
  const char* world;
  int32_t id;
  uint16_t first;
  uint16_t second;
};
extern const std::array<BkwNameRow, 191> kBkwNameRows;

// The first row for the world (exact) and id, with its two string numbers.
bool BkwNameRows(const std::string& world, int32_t id, uint16_t& first, uint16_t& second);
// "Roller-" and "Coaster" join as "RollerCoaster", "Big" and "Wheel" as "Big Wheel".
std::string JoinBkwName(const std::string& first, const std::string& second);
// Every word separated by blanks starts with a capital; "HAunted" becomes "Haunted", "UFO" stays.
std::string BkwTitleCase(const std::string& name);
// The shown name of a lobby fixture by its item folder name, ASCII case ignored.
std::optional<std::string> BkwFixtureName(const std::string& folderName);
// The name a player sees for an item: the bank's, else the fixture's, else the working name in title
// case; each only when it holds no control byte and no double quote (the name goes between double
// quotes into a settings line), else the next. Empty when none qualifies.
std::string BkwShownName(const BkwStrings* bank, const std::string& world, int32_t id, const std::string& folderName,
                         const std::string& workingName, bool& fromBank);

}  // namespace kvl::assets
