// Fan translations as players passed them around, written by tests: the game's text tables in their
// own sizes, general fonts of a base edition's 248 or 249 letters, and the editions' character maps.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/kit/text_resources.h"

namespace kvl::kit {

// One of the game's 21 text tables ("uitext.str" and the others, lower case), with its number and
// the game's line count unless `lines` is given; line i (from 1) is one literal, `text` (i).
std::string GameTextTable(const std::string& file, const std::function<std::string(uint32_t)>& text,
                          uint32_t lines = 0);
// Every game table's file name, in the game's order.
std::vector<std::string> GameTextTableNames();
// A general font whose last glyph is `lastLetter` (248 for the US edition's fonts, 249 for the
// European's): each glyph a run-length 2 x 2 square, those of `drawnAsNothing` with no advance.
std::string EditionFont(uint16_t lastLetter, const std::set<uint8_t>& drawnAsNothing = {});
// A base edition's "mbtouni.dat": 248 entries for the US edition, 249 for the European.
std::string EditionMap(bool european);

// A translation pack: path inside it (with '/') to bytes.
using PackFiles = std::map<std::string, std::string>;
// Puts the game's 21 tables under `folder` (ending in '/'), each line the text `line` gives it.
void AddTables(PackFiles& pack, const std::string& folder, const std::function<std::string(uint32_t)>& line);

// Latin text of a translation as the US character map reads it, each line about 60 letters, with
// the letters that tell its language: "Polish" (Ł ł, Ą ą, Ś ś) or "English" (common English words).
std::string TranslationLine(const std::string& language, uint32_t line);

}  // namespace kvl::kit
