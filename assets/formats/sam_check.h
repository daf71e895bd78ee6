// The game's ".sam" settings files: which description table reads each file, whether the game can read
// every line of a text, and rebuilding an unreadable file from the edition's default text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::assets {

// One row of the game's description table; the layout is the game's own, so its arrays register as they are.
struct SamRow {
  int32_t kind;
  char name[32];
  int32_t minimum;  // whole numbers in [minimum, maximum)
  int32_t maximum;
  float lowest;  // decimals in [lowest, highest)
  float highest;
  int32_t count;  // rows of a table group
  int32_t mapKind;  // symbol set of a map field: 1 or 2
};
static_assert(sizeof(SamRow) == 60, "SamRow must keep the game's 60-byte layout");

enum SamKind : int32_t {
  kSamGroupStart = 0,
  kSamGroup = 1,
  kSamTableStart = 2,
  kSamTable = 3,
  kSamInt = 4,
  kSamUnsigned = 5,
  kSamIntRange = 6,
  kSamFloat = 7,
  kSamUnsignedFloat = 8,
  kSamFloatRange = 9,
  kSamText = 10,
  kSamMap = 11,
  kSamEnd = 12,
};

// The default text of a settings file on an edition's disc; the array belongs to the caller.
struct SamDefault {
  const char* edition;  // lower-case key, "us", "eur-pc" ...
  const char* path;  // in the game folder, '/' separators
  const char* text;
  uint64_t length;
};

struct SamRepairResult {
  bool repaired = false;
  uint64_t kept = 0;  // statements taken over from the imported file
  uint64_t dropped = 0;  // lines or map blocks left out
};

// Tables are stored under the file's lower-case base name; registering again replaces.
void SetSamTable(std::string_view fileName, const SamRow* rows, size_t count);
std::vector<SamRow> SamTableFor(std::string_view fileName);
// Tests only: no table is registered any more.
void ForgetSamTablesForTests();

// The game's reading of a decimal settings value, the one rule shared by its loader, the settings
// check below and the sibling conversion's filter: at the start of text, an optional '-', then digits
// with at most one '.', ended by a blank or the end of text, at most kSamDecimalChars characters in
// all. value is the number as strtod reads it (0 with no digit), narrowed to float: beyond float's
// range it is infinity, which a range field then refuses. length is the characters taken. False when
// the loader refuses the text.
inline constexpr size_t kSamDecimalChars = 99;
bool ReadSamDecimal(std::string_view text, float& value, size_t& length);

// 0 when the game can read every line, else the number (from 1) of the first line it cannot.
size_t SamUnreadableLine(const std::vector<SamRow>& rows, std::string_view text);
size_t SamUnreadableLine(std::string_view fileName, std::string_view text);

void SetSamDefaults(const SamDefault* defaults, size_t count);
const SamDefault* SamDefaults();
size_t SamDefaultCount();
const SamDefault* FindSamDefault(std::string_view edition, std::string_view path);

// True when out holds a text the game can read: the imported text itself when it needs no repair,
// else the default text followed by every readable line of the imported one.
bool RepairSam(const std::vector<SamRow>& rows, std::string_view defaultText, std::string_view imported,
               std::string& out, SamRepairResult& result, std::string& error);
bool RepairSam(std::string_view edition, std::string_view path, std::string_view imported, std::string& out,
               SamRepairResult& result, std::string& error);

}  // namespace kvl::assets
