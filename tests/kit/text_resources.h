// A language folder's text resources made by tests: the resource index "ResIdx.dat", string tables,
// the Latin-1 code-page converters (ids 1 and 2) and fonts, each file alone or the whole folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::kit {

// Resource kinds as the index lists them.
enum ResourceType : uint16_t {
  kCodePageToUnicode = 0,
  kUnicodeToCodePage = 1,
  kStringTable = 3,
  kFont = 4,
};

struct ResourceEntry {
  uint32_t id;
  uint16_t type;
  std::string file;  // a plain file name in the language folder
};

// Entries must come with strictly rising ids, as the reader wants them.
std::string ResourceIndex(const std::vector<ResourceEntry>& entries);
// Each row literals of code-page text, a variable word where the text says "%{n}" (variable n), and
// the end word.
std::string StringTable(uint32_t id, const std::vector<std::string>& rows);
// The interface text rows that value texts are made from, with their variables.
std::map<uint32_t, std::string> UiValueRows();
// The pointer help rows (table 1007) the park screen shows over grass, paths, queues, rides, pylons,
// visitors, staff, the gates and booths.
std::map<uint32_t, std::string> UiHelpRows();
// Every row of the error table (1000, 89 rows): the messages the game's boxes name, and for the
// others a message with the error's number.
std::map<uint32_t, std::string> ErrorRows();
// Byte b is U+00b both ways, for 1 to 255.
std::string Latin1ToUnicodeTable();
std::string UnicodeToLatin1Table();
// UTF-16 text as Latin-1 bytes; a character above U+00FF is refused.
std::string Latin1(std::u16string_view text);

// One operation word of a game text line: 1 literal text, 3 a block of `arg` zero words, and 0, 2,
// 4, 5 and 6 (or any other number, for damaged tables) bare with `arg` as their argument.
struct TextOp {
  uint8_t op = 1;
  std::string text;
  uint32_t arg = 0;
};
// A ".str" table of the given lines, each ended by operation 0 unless `unterminated`.
std::string OperationTable(uint32_t number, const std::vector<std::vector<TextOp>>& lines,
                           bool unterminated = false);
// A character map: "WMMU", the 16-bit field whose low byte is the count of lead-byte values, the
// code past the table that gives the game's loader the number of codes, then the code of each byte
// value from 1.
std::string CodePageMap(const std::vector<uint16_t>& codes, uint16_t field = 0);
// A base edition's codes: 248 for the US edition; the European one's 249 hold U+2019 at entry 20.
std::vector<uint16_t> EditionCodes(bool european);

class TextResources {
 public:
  // The two converters only; tables and fonts are added.
  TextResources() = default;

  // A table of `rows` rows, row r reading "T<id> R<r>" unless set. Growing keeps rows already set.
  TextResources& Table(uint32_t id, uint32_t rows);
  // One row's text; the table is made, or grows, to hold it.
  TextResources& Text(uint32_t table, uint32_t row, std::u16string_view text);
  TextResources& Font(uint32_t id, std::string bytes);

  // File name in the language folder to its bytes, "ResIdx.dat" among them.
  std::map<std::string, std::string> Files() const;

 private:
  std::map<uint32_t, std::vector<std::string>> tables_;  // rows as code-page text
  std::map<uint32_t, std::string> fonts_;
};

}  // namespace kvl::kit
