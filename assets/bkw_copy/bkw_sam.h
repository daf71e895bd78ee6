// The sibling game's ".sam" settings text: reading single statements out of it, and filtering a whole
// file through the game's own settings table so that the game's loader accepts every line it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/formats/sam_check.h"

namespace kvl::assets {

// The parsed head of one statement line, such as "Upgrades[2].WearRate 0".
struct Statement {
  std::string name;
  bool hasIndex = false;
  int32_t index = 0;
  std::vector<std::string> fields;
  size_t valuePos = 0;  // in the statement text: where the value part begins
};

// Lines up to the first NUL; carriage returns dropped; a final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text);
// s is a line without its leading whitespace. An index or number too long for 32 bits makes no statement.
bool ParseHead(const std::string& s, Statement& out);
// "Info.Name", "Upgrades[2].WearRate", or with the wildcard "Upgrades[].WearRate".
std::string Key(const Statement& st, bool wildcard);
// start is always written; value and end only on success. Magnitudes saturate at 2147483647.
bool ParseInteger(const std::string& text, size_t pos, int32_t& value, size_t& start, size_t& end);
// A decimal as the game's loader reads it (ReadSamDecimal: at most 99 characters, an overflow is
// infinity); nothing but blanks after pos reads as 0.
bool ParseFloat(const std::string& text, size_t pos, float& value, size_t& end);
void Remember(std::vector<std::string>& list, const std::string& note);

// The first statement line whose name (or name with its index, "Upgrades[3]") and single field match.
bool FindStatement(const std::string& text, const std::string& name, const std::string& field,
                   std::string& statementText, Statement& st);
bool BkwSamInteger(const std::string& text, const std::string& name, const std::string& field, int32_t& out);
bool BkwSamFloat(const std::string& text, const std::string& name, const std::string& field, float& out);
bool BkwSamString(const std::string& text, const std::string& name, const std::string& field, std::string& out);

struct BkwSamOptions {
  std::vector<std::pair<std::string, std::string>> renames;  // from key to key, first match wins
  std::vector<std::string> dropKeys;  // a key, a wildcard key, or a name followed by ".*"
  std::vector<std::string> idKeys;  // keys whose integer value is an item id
  const std::map<int32_t, int32_t>* idMap = nullptr;  // none: ids stay as they are
  std::vector<std::string> extraLines;  // appended; each also replaces the file's statements of its key
};

struct BkwSamReport {
  int32_t written = 0;
  std::vector<std::string> removed;  // one note per kind of line left out
  std::vector<std::string> unknownIds;  // "<key> <value>" for ids the map does not hold
};

constexpr const char* kSymbolsA = ".*Q@+#8642NESWD><OX";
constexpr const char* kSymbolsB = ".^_[]JF7L=HCUn3O";

// False only for an empty table ("no settings table registered for this .sam file").
bool FilterBkwSam(const std::vector<SamRow>& table, const std::string& text, const BkwSamOptions& options,
                  std::string& out, BkwSamReport& report, std::string& error);

}  // namespace kvl::assets
