// The sibling game's string banks, character maps, item settings and item wads, and a settings table
// of every kind of row, for tests of its conversion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/formats/sam_check.h"

namespace kvl::kit {

// "MBToUni.dat": the characters of codes 1 to N.
std::string BkwCharacterMap(const std::vector<uint16_t>& characters);
// A map whose code c is the ASCII character c, for codes 1 to 127.
std::string BkwAsciiMap();
// Tags of a bank entry: a text run of codes with its padding, the end tag, or any raw tag.
std::string BkwTextTag(const std::string& codes);
std::string BkwEndTag();
std::string BkwTag(uint8_t type, uint32_t length);
// "OBJECT_NAMES.str": entries laid out one after the other, offsets counted from byte 12.
std::string BkwStringBank(uint32_t id, const std::vector<std::string>& entries);
// The object names bank the converter knows (id 1022, 556 strings), every name in ASCII codes.
std::string BkwObjectNamesBank(const std::string& firstName = "Flying Carpet");

// An item's settings text stating its Info.Id (no statement when id is negative), then the extra lines.
std::string BkwItemSam(const std::string& name, int id, const std::string& extra = "");
// An item wad holding "<name>.sam" and the other members given.
std::string BkwItemWad(const std::string& name, const std::string& samText,
                       const std::vector<std::pair<std::string, std::string>>& others = {});

// A settings table: group "Info" (Id: integer, Name: text, Price: decimal, Count: integer not below 0,
// Level: integer in [0, 2), Scale: decimal not below 0, Mix: decimal in [0, 1)), array group
// "Upgrades" of 3 (WearRate: integer, Cost: integer), group "Maps" (Ground: alphabet 1, Paths:
// alphabet 2), ended by an end row.
std::vector<assets::SamRow> BkwTestSamTable();

}  // namespace kvl::kit
