/*
 * Chooses the name shown for a converted item. BkwShownName asks the string bank first, by way of
 * the row BkwNameRows finds for the world and id, then the fixed table of fixtures by folder name,
 * and last puts the working name into title case. Names from the bank and from the working name
 * must pass Quotable; an empty result means no usable name was found.
 */
#include <algorithm>
#include <utility>

#include "assets/bkw_copy/bkw_names.h"

namespace kvl::assets {
namespace {

// The folder keys must be lower case, since BkwFixtureName folds the folder's name before
// comparing.
const std::pair<const char*, const char*> kBkwFixtureNames[] = {
    {"atmdesk", "Lobby Desk"},       {"bunting", "Bunting"},          {"helipad", "Helipad"},
    {"instal1", "Installation 1"},   {"install1", "Installation 1"}, {"instal2", "Installation 2"},
    {"penguins", "Penguins"},        {"sealout", "Seals"},            {"tickbth", "Ticket Booth"},
    {"water", "Water"},
};

// Bank names longer than this do not fit the game's name field.
constexpr size_t kLongestShownName = 63;

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// A shown name goes between double quotes onto one settings line: a control byte (a line feed above
// all) or a double quote would end it early or start another statement.
bool Quotable(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 32 || u == 127 || c == '"';
  });
}

// Needs a word of at least one character, as BkwTitleCase passes. "UFO" stays, "ride" becomes
// "Ride", and "SHop", with two capitals before small letters, becomes "Shop".
std::string TitleWord(std::string word) {
  const bool hasLower = std::any_of(word.begin(), word.end(), IsLower);
  const auto capitals = std::count_if(word.begin(), word.end(), IsUpper);
  if (!hasLower && capitals >= 2) return word;  // an acronym
  if (IsLower(word[0])) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  if (word.size() > 2 && IsUpper(word[0]) && IsUpper(word[1]) && std::all_of(word.begin() + 2, word.end(), IsLower)) {
    word[1] = static_cast<char>(word[1] - 'A' + 'a');
  }
  return word;
}

// The bank's name for the row, or none when an entry is missing, undecoded or the name is unusable.
std::optional<std::string> BankName(const BkwStrings& bank, uint16_t first, uint16_t second) {
  const size_t count = bank.strings.size();
  if (first >= count || second >= count || bank.decoded.size() < count) return std::nullopt;
  if (!bank.decoded[first] || !bank.decoded[second] || bank.strings[first].empty()) return std::nullopt;
  // A second index of 0 stands for no second part, though entry 0 must still be decoded.
  std::string name = JoinBkwName(bank.strings[first], second == 0 ? std::string() : bank.strings[second]);
  if (name.size() > kLongestShownName || !Quotable(name)) return std::nullopt;
  return name;
}

}  // namespace

// first and second are set only when a row is found; otherwise they keep the caller's values.
bool BkwNameRows(const std::string& world, int32_t id, uint16_t& first, uint16_t& second) {
  for (const BkwNameRow& row : kBkwNameRows) {
    if (row.id == id && world == row.world) {
      first = row.first;
      second = row.second;
      return true;
    }
  }
  return false;
}

// A closing hyphen joins the parts without a space: "Roller-" and "coaster" give "Rollercoaster",
// while "Ghost" and "Train" give "Ghost Train".
std::string JoinBkwName(const std::string& first, const std::string& second) {
  if (!first.empty() && first.back() == '-') return first.substr(0, first.size() - 1) + second;
  return second.empty() ? first : first + " " + second;
}

std::string BkwTitleCase(const std::string& name) {
  std::string out;
  size_t at = 0;
  while (at < name.size()) {
    if (name[at] == ' ') {
      out += ' ';
      ++at;
      continue;
    }
    // find returns npos for the last word, which min turns into the end of the name.
    const size_t end = std::min(name.find(' ', at), name.size());
    out += TitleWord(name.substr(at, end - at));
    at = end;
  }
  return out;
}

std::optional<std::string> BkwFixtureName(const std::string& folderName) {
  std::string lower = folderName;
  for (char& c : lower) {
    if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& [folder, shown] : kBkwFixtureNames) {
    if (lower == folder) return std::string(shown);
  }
  return std::nullopt;
}

std::string BkwShownName(const BkwStrings* bank, const std::string& world, int32_t id, const std::string& folderName,
                         const std::string& workingName, bool& fromBank) {
  fromBank = false;
  uint16_t first = 0, second = 0;
  // A missing bank, row or usable bank name falls through to the next choice, with fromBank still
  // false.
  if (bank != nullptr && BkwNameRows(world, id, first, second)) {
    if (std::optional<std::string> name = BankName(*bank, first, second)) {
      fromBank = true;
      return *name;
    }
  }
  if (std::optional<std::string> fixture = BkwFixtureName(folderName)) return *fixture;
  std::string titled = BkwTitleCase(workingName);
  return Quotable(titled) ? titled : std::string();
}

}  // namespace kvl::assets
