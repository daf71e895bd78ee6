/*
 * Builds the sibling game's files in memory as strings of bytes, with the numbers of maps and
 * banks low byte first. Text tags and end tags are joined into entries and entries into a string
 * bank; the object names bank is one such bank of fixed size. Settings text goes into a wad
 * through BuildBkwWad, and a separate table describes settings rows.
 */
#include "tests/kit/bkw_banks.h"

#include <cstring>

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::kit {
namespace {

void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8 & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

assets::SamRow Row(int32_t kind, const char* name, int32_t minimum = 0, int32_t maximum = 0, float lowest = 0,
                   float highest = 0, int32_t count = 0, int32_t mapKind = 0) {
  assets::SamRow row{};
  row.kind = kind;
  // The row starts zeroed and at most size minus one characters are copied, so the name always
  // ends in a zero; longer names are cut.
  std::strncpy(row.name, name, sizeof row.name - 1);
  row.minimum = minimum;
  row.maximum = maximum;
  row.lowest = lowest;
  row.highest = highest;
  row.count = count;
  row.mapKind = mapKind;
  return row;
}

}  // namespace

std::string BkwCharacterMap(const std::vector<uint16_t>& characters) {
  std::string s = "WMMU";
  Put16(s, 0);
  Put16(s, static_cast<uint32_t>(characters.size()));
  for (uint16_t c : characters) Put16(s, c);
  return s;
}

std::string BkwAsciiMap() {
  std::vector<uint16_t> characters;
  // Starting at 1 makes a character's place in the list equal its code, as the map has no entry
  // for code 0.
  for (uint16_t c = 1; c <= 127; ++c) characters.push_back(c);
  return BkwCharacterMap(characters);
}

std::string BkwTag(uint8_t type, uint32_t length) {
  std::string s(1, char(type));
  s.push_back(char(length & 0xFF));
  s.push_back(char(length >> 8 & 0xFF));
  s.push_back(char(length >> 16 & 0xFF));
  return s;
}

std::string BkwTextTag(const std::string& codes) {
  std::string s = BkwTag(1, static_cast<uint32_t>(codes.size())) + codes;
  // The length in the tag counts the codes alone; zeros then fill up to a multiple of 4. Five
  // codes get three zeros, and eight get none because of the outer remainder.
  s.append((4 - codes.size() % 4) % 4, '\0');
  return s;
}

std::string BkwEndTag() { return BkwTag(0, 0); }

std::string BkwStringBank(uint32_t id, const std::vector<std::string>& entries) {
  std::string s = "WMST";
  Put32(s, id);
  Put32(s, static_cast<uint32_t>(entries.size()));
  // Offsets count from the end of the 12-byte head, so the first one skips the offset table: two
  // entries of 16 and 8 bytes get offsets 8 and 24.
  uint32_t offset = static_cast<uint32_t>(entries.size() * 4);
  for (const std::string& entry : entries) {
    Put32(s, offset);
    offset += static_cast<uint32_t>(entry.size());
  }
  for (const std::string& entry : entries) s += entry;
  return s;
}

std::string BkwObjectNamesBank(const std::string& firstName) {
  std::vector<std::string> entries;
  entries.push_back(BkwTextTag(firstName) + BkwEndTag());
  // Entry 0 is the given name, so counting from 1 to 555 makes 556 entries.
  for (int i = 1; i < 556; ++i) entries.push_back(BkwTextTag("Name " + std::to_string(i)) + BkwEndTag());
  return BkwStringBank(1022, entries);
}

std::string BkwItemSam(const std::string& name, int id, const std::string& extra) {
  std::string text = "# " + name + "\r\n";
  if (id >= 0) text += "Info.Id " + std::to_string(id) + "\r\n";
  text += "Info.Name \"" + name + "\"\r\n" + extra;
  return text;
}

std::string BkwItemWad(const std::string& name, const std::string& samText,
                       const std::vector<std::pair<std::string, std::string>>& others) {
  std::vector<assets::BkwWadMember> members = {{name + ".sam", Bytes(samText)}};
  for (const auto& [member, bytes] : others) members.push_back({member, Bytes(bytes)});
  const std::vector<uint8_t> wad = assets::BuildBkwWad(members);
  return {wad.begin(), wad.end()};
}

std::vector<assets::SamRow> BkwTestSamTable() {
  using namespace assets;
  // A group's rows stand between its start row and the row that names it, so the name comes last:
  // WearRate and Cost belong to Upgrades, whose count is 3.
  return {
      Row(kSamGroupStart, ""),
      Row(kSamInt, "Id"),
      Row(kSamText, "Name"),
      Row(kSamFloat, "Price"),
      Row(kSamUnsigned, "Count"),
      Row(kSamIntRange, "Level", 0, 2),
      Row(kSamUnsignedFloat, "Scale"),
      Row(kSamFloatRange, "Mix", 0, 0, 0.0f, 1.0f),
      Row(kSamGroup, "Info"),
      Row(kSamTableStart, ""),
      Row(kSamInt, "WearRate"),
      Row(kSamInt, "Cost"),
      Row(kSamTable, "Upgrades", 0, 0, 0, 0, 3),
      Row(kSamGroupStart, ""),
      Row(kSamMap, "Ground", 0, 0, 0, 0, 0, 1),
      Row(kSamMap, "Paths", 0, 0, 0, 0, 0, 2),
      Row(kSamGroup, "Maps"),
      Row(kSamEnd, ""),
  };
}

}  // namespace kvl::kit
