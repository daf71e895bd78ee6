/*
 * Writes the parts of a translation pack as bytes: text tables, a font, a character map and sample
 * lines. One list of the game's tables drives the lookup by name, the list of names and the
 * filling of a pack, so all three keep the same files in the same order. The caller supplies the
 * text through a callback, for which TranslationLine can serve once its language is chosen.
 */
#include "tests/kit/translation_pack.h"

#include <stdexcept>

#include "tests/kit/font.h"

namespace kvl::kit {
namespace {

struct GameTable {
  const char* file;
  uint32_t number;
  uint32_t lines;
};

// The game's own tables: numbers from 1000 in this order, and their line counts.
constexpr GameTable kGameTables[] = {
    {"errormsg.str", 1000, 89},          {"ingredient.str", 1001, 4},        {"tag_system.str", 1002, 332},
    {"thoughts.str", 1003, 18},          {"kidstates.str", 1004, 22},        {"staffstates.str", 1005, 6},
    {"uitext.str", 1006, 474},           {"uihelptext.str", 1007, 589},      {"chat_commands.str", 1008, 182},
    {"themenames.str", 1009, 4},         {"object_names.str", 1010, 374},    {"handyman_names.str", 1011, 35},
    {"mechanic_names.str", 1012, 35},    {"entertainer_names.str", 1013, 35}, {"guard_names.str", 1014, 35},
    {"researcher_names.str", 1015, 35},  {"female_names.str", 1016, 21},     {"itemtypes.str", 1017, 26},
    {"loannames.str", 1018, 18},         {"staff_types.str", 1019, 10},      {"keyboard.str", 1020, 21},
};

}  // namespace

std::string GameTextTable(const std::string& file, const std::function<std::string(uint32_t)>& text,
                          uint32_t lines) {
  for (const GameTable& table : kGameTables) {
    if (file != table.file) continue;
    std::vector<std::vector<TextOp>> rows;
    const uint32_t count = lines ? lines : table.lines;
    for (uint32_t i = 1; i <= count; ++i) rows.push_back({TextOp{1, text(i)}});
    return OperationTable(table.number, rows);
  }
  throw std::invalid_argument("translation pack: not a game text table: " + file);
}

std::vector<std::string> GameTextTableNames() {
  std::vector<std::string> names;
  for (const GameTable& table : kGameTables) names.push_back(table.file);
  return names;
}

std::string EditionFont(uint16_t lastLetter, const std::set<uint8_t>& drawnAsNothing) {
  // One more than the last letter, as codes start at 0: 248 gives 249 glyphs.
  std::vector<Glyph> glyphs(size_t{lastLetter} + 1);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    Glyph& g = glyphs[i];
    g.code = static_cast<uint16_t>(i);
    g.width = 2;
    g.height = 2;
    g.coverage = {15, 15, 15, 15};
    // The set holds bytes, so the code is narrowed to look it up; 248 and 249 both fit.
    g.advance = drawnAsNothing.count(static_cast<uint8_t>(i)) ? 0 : 3;
  }
  return Font(12, glyphs);
}

std::string EditionMap(bool european) { return CodePageMap(EditionCodes(european)); }

void AddTables(PackFiles& pack, const std::string& folder, const std::function<std::string(uint32_t)>& line) {
  // The folder is joined as it stands, so it needs its closing '/'; a file already at that path is
  // replaced.
  for (const GameTable& table : kGameTables) pack[folder + table.file] = GameTextTable(table.file, line);
}

std::string TranslationLine(const std::string& language, uint32_t line) {
  const std::string number = std::to_string(line);
  // A hex escape takes in every hex digit after it, so a letter from a to f that follows one is
  // itself written as an escape (\x63 is c) or starts a new literal.
  if (language == "Polish") {
    // \xA3 \xB3 Ł ł, \xA5 \xB9 Ą ą, \x8C \x9C Ś ś as the US map reads them (byte b is U+00b).
    return "Wiadomo\x9C\x63 " + number + ": \xB3\x61two by\xB3o w parku, \xB9 ma\xB3\x61 \xA3\xF3\x64\xBC i \x8C" +
           "cie\xBF\x6B\x61 do kolejki";
  }
  if (language == "English") return "This is line " + number + " of the text and you can read it with your park";
  throw std::invalid_argument("translation pack: no text for " + language);
}

}  // namespace kvl::kit
