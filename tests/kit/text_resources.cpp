/*
 * Builds the files of a language folder as byte strings in memory. TextResources gathers table
 * rows, already turned into Latin-1, and font bytes; Files then renders the tables, adds the two
 * fixed converters and lists everything in the index. Nothing is rendered before Files, so tables
 * and fonts may be added in any order and rows set again until then. OperationTable and
 * CodePageMap stand apart from that path and give single files from explicit operations or codes.
 */
#include "tests/kit/text_resources.h"

#include <stdexcept>

#include "base/code_page_map.h"
#include "tests/kit/bytes.h"

namespace kvl::kit {
namespace {

// An operation word keeps the operation in its low byte and a 24-bit argument above it: a
// literal's byte count or a variable's number. A literal of 3 bytes is therefore 3 << 8 | 1 =
// 0x301.
constexpr uint32_t kLiteral = 1;
constexpr uint32_t kEnd = 0;
constexpr uint32_t kVariable = 2;

std::string DefaultRow(uint32_t id, uint32_t row) {
  return "T" + std::to_string(id) + " R" + std::to_string(row);
}

std::string TableFile(uint32_t id) { return "Table" + std::to_string(id) + ".tab"; }
std::string FontFile(uint32_t id) { return "Font" + std::to_string(id) + ".fnt"; }

}  // namespace

std::string ResourceIndex(const std::vector<ResourceEntry>& entries) {
  std::string out = "WMRI";
  Put32(out, static_cast<uint32_t>(entries.size()));
  std::string names;
  // Each entry takes 12 bytes: id 4, type 2, name offset 2 and a zero word 4. With two entries the
  // first name is at 24; if that is "MBToUni.dat", 11 characters and a NUL, the second is at 36.
  const size_t namesAt = entries.size() * 12;  // name offsets count from the first entry
  for (size_t i = 0; i < entries.size(); ++i) {
    const ResourceEntry& e = entries[i];
    // Equal ids are refused along with falling ones.
    if (i > 0 && e.id <= entries[i - 1].id) throw std::invalid_argument("ResIdx.dat: ids must rise");
    // The offset field has 16 bits, so a name starting beyond 0xFFFF could not be stated.
    if (namesAt + names.size() > 0xFFFF) throw std::invalid_argument("ResIdx.dat: too many names");
    Put32(out, e.id);
    Put16(out, e.type);
    Put16(out, static_cast<uint16_t>(namesAt + names.size()));
    Put32(out, 0);
    names += e.file;
    names += '\0';
  }
  return out + names;
}

// After the magic, id and row count come one offset per row and then the rows' operation words.
// Offsets count from the start of the offset list, so in a table of two rows the first row is at
// 8.
std::string StringTable(uint32_t id, const std::vector<std::string>& rows) {
  std::string body;
  std::vector<uint32_t> offsets;
  const uint32_t offsetsSize = static_cast<uint32_t>(rows.size() * 4);
  // Writes nothing for an empty piece, so neighbouring variables have no zero-length literal
  // between them. The word states the unpadded size, while zero bytes fill up to the next multiple
  // of four: 5 bytes get 3 more, 8 get none.
  auto literal = [&](const std::string& text) {
    if (text.empty()) return;
    if (text.size() > 0xFFFFFF) throw std::invalid_argument("string table: a row is too long");
    Put32(body, (static_cast<uint32_t>(text.size()) << 8) | kLiteral);
    body += text;
    body.append((4 - text.size() % 4) % 4, '\0');
  };
  for (const std::string& text : rows) {
    offsets.push_back(offsetsSize + static_cast<uint32_t>(body.size()));
    // "%{n}" is the place of variable n; a row without one is one literal, even when empty.
    size_t from = 0;
    bool any = false;
    // "%{11} hours" becomes the variable word 11 << 8 | 2, a literal of 6 bytes padded to 8, and
    // the end word. A "%{" that is never closed stops the scan, and the text from there on stays
    // literal.
    for (size_t at = text.find("%{"); at != std::string::npos; at = text.find("%{", from)) {
      const size_t close = text.find('}', at);
      if (close == std::string::npos) break;
      literal(text.substr(from, at - from));
      // std::stoul throws when no digits follow the "%{".
      Put32(body, static_cast<uint32_t>(std::stoul(text.substr(at + 2, close - at - 2))) << 8 | kVariable);
      from = close + 1;
      any = true;
    }
    // Written out here because the lambda drops empty text, while an empty row still needs its
    // literal of length 0.
    if (!any) {
      Put32(body, (static_cast<uint32_t>(text.size()) << 8) | kLiteral);
      body += text;
      body.append((4 - text.size() % 4) % 4, '\0');
    } else {
      literal(text.substr(from));
    }
    Put32(body, kEnd);
  }
  std::string out = "WMST";
  Put32(out, id);
  Put32(out, static_cast<uint32_t>(rows.size()));
  for (uint32_t offset : offsets) Put32(out, offset);
  return out + body;
}

// Same layout as StringTable, but the caller picks each operation, so a test can also make lines
// that StringTable never writes.
std::string OperationTable(uint32_t number, const std::vector<std::vector<TextOp>>& lines, bool unterminated) {
  std::string body;
  std::vector<uint32_t> offsets;
  const uint32_t offsetsSize = static_cast<uint32_t>(lines.size() * 4);
  for (const std::vector<TextOp>& line : lines) {
    offsets.push_back(offsetsSize + static_cast<uint32_t>(body.size()));
    for (const TextOp& op : line) {
      if (op.op == kLiteral) {
        if (op.text.size() > 0xFFFFFF) throw std::invalid_argument("string table: a literal is too long");
        Put32(body, static_cast<uint32_t>(op.text.size()) << 8 | kLiteral);
        body += op.text;
        body.append((4 - op.text.size() % 4) % 4, '\0');
      } else {
        Put32(body, (op.arg & 0xFFFFFF) << 8 | op.op);
        // Operation 3 is followed by its block: an argument of 2 adds 8 zero bytes.
        if (op.op == 3) body.append(size_t{op.arg} * 4, '\0');
      }
    }
    // Without the end word a line runs straight on into the words of the next one.
    if (!unterminated) Put32(body, kEnd);
  }
  std::string out = "WMST";
  Put32(out, number);
  Put32(out, static_cast<uint32_t>(lines.size()));
  for (uint32_t offset : offsets) Put32(out, offset);
  return out + body;
}

std::string CodePageMap(const std::vector<uint16_t>& codes, uint16_t field) {
  std::string out = "WMMU";
  Put16(out, field);
  uint8_t length[2];
  // The size is tested before the cast, which would otherwise wrap: 65537 codes would pass as 1.
  // Only the low byte of the field goes into working out the two length bytes.
  if (codes.size() > 0xFFFF ||
      !CodePageMapLengthBytes(static_cast<uint8_t>(field), static_cast<uint16_t>(codes.size()), length)) {
    throw std::invalid_argument("character map: no head states " + std::to_string(codes.size()) + " characters");
  }
  out += static_cast<char>(length[0]);
  out += static_cast<char>(length[1]);
  for (uint16_t code : codes) Put16(out, code);
  return out;
}

std::vector<uint16_t> EditionCodes(bool european) {
  // Byte b reads as U+00b, except that the European map moves everything from byte 21 up by one
  // to make room for the right single quotation mark.
  std::vector<uint16_t> codes;
  for (uint16_t b = 1; b <= 248; ++b) codes.push_back(b);
  // Index 20 held code 21, the value of byte 21. After the insert byte 21 reads as U+2019, byte 22
  // as code 21, and so on up to 249 codes.
  if (european) codes.insert(codes.begin() + 20, 0x2019);
  return codes;
}

std::map<uint32_t, std::string> UiValueRows() {
  return {{441, "%{11} hours"},  {442, "%{8} day"},    {443, "%{8} days"},     {448, "%{16}/%{17}/%{18}"}, {449, "$%{13}"},
          {450, "-$%{19}"},      {451, "%{20}%"},      {455, "%{23} tickets"}, {457, "New visitor"}};
}

std::map<uint32_t, std::string> UiHelpRows() {
  return {{441, "Click to lay a path"}, {442, "Click to lay more path"}, {444, "Click to extend the queue"},
          {446, "Click to edit the track"}, {448, "Click to edit the coaster"}, {459, "The park gates"},
          {460, "The ticket booth"}, {550, "Ride: %{1}"}, {553, "Visitor %{1}"}, {554, "A visitor"},
          {555, "Staff: %{1}"}, {579, "Choose a ride"}};
}

std::map<uint32_t, std::string> ErrorRows() {
  std::map<uint32_t, std::string> rows = {
      {0, "Something went wrong"},
      {1, "Not enough money"},
      {2, "The file could not be saved"},
      {3, "The game could not start"},
      {5, "The game stopped"},
      {11, "The game was started with options it does not know"},
      {12, "A file of the game could not be found or read"},
      {18, "The game could not open its window"},
      {19, "A file of the game holds bad data"},
      {25, "The 3D engine ran out of memory"},
      {26, "The 3D engine met an error"},
      {52, "Your postcard was sent"},
      {55, "The online service could not do that"},
      {57, "Your postcard could not be sent"},
      {58, "The postcard's address was refused"},
      {59, "The mail server did not answer"},
      {64, "No online service is set up"},
      {75, "The online server is busy; try again later"},
      {76, "The online server cannot be reached"},
      {77, "The online server ended the connection"},
      {78, "The online service is closed to this player"},
      {79, "A connection to the online service could not be opened"},
      {85, "The park is too big to publish"},
      {86, "The online server does not keep that list"},
  };
  // The 3D engine's errors, then every other row: each says that something failed, with its number.
  for (uint32_t row = 28; row <= 51; ++row) rows.try_emplace(row, "The 3D engine met error " + std::to_string(row));
  // try_emplace leaves rows that are already there, so the order matters: the named messages
  // first, then the engine's rows 28 to 51, then this general fill. Row 30 reads "The 3D engine
  // met error 30" and row 4 "The game met error 4".
  for (uint32_t row = 0; row < 89; ++row) rows.try_emplace(row, "The game met error " + std::to_string(row));
  return rows;
}

std::string Latin1ToUnicodeTable() {
  // No lead bytes (255 single-byte codes); the table runs up to the code with lead 0 and trail 1.
  std::string out = "WMMU";
  out += '\0';
  out += '\0';
  out += '\0';
  out += '\1';
  // The counter is an int because a uint8_t could never pass 255 and the loop would not end.
  for (int b = 1; b <= 255; ++b) Put16(out, static_cast<uint16_t>(b));
  return out;
}

std::string UnicodeToLatin1Table() {
  // One node for U+0001 to U+00FF, with nothing below or above it.
  std::string out = "WMUM";
  Put16(out, 1);
  Put16(out, 0);
  Put16(out, 255);
  Put16(out, 0);
  for (int b = 1; b <= 255; ++b) Put16(out, static_cast<uint16_t>(b));
  return out;
}

std::string Latin1(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    // U+0000 is refused too, as both converter tables begin at 1.
    if (c == 0 || c > 0xFF) throw std::invalid_argument("text: only U+0001 to U+00FF are written in Latin-1");
    out += static_cast<char>(c);
  }
  return out;
}

// Only ever grows a table: asking for fewer rows than it has changes nothing, and asking for 0
// still creates it, empty.
TextResources& TextResources::Table(uint32_t id, uint32_t rows) {
  if (id <= 2) throw std::invalid_argument("text: ids 1 and 2 are the converters");
  std::vector<std::string>& table = tables_[id];
  for (uint32_t r = static_cast<uint32_t>(table.size()); r < rows; ++r) table.push_back(DefaultRow(id, r));
  return *this;
}

TextResources& TextResources::Text(uint32_t table, uint32_t row, std::u16string_view text) {
  // Makes the row exist before it is assigned and checks the id. Setting row 3 of a new table 1011
  // leaves "T1011 R0" to "T1011 R2" before it.
  Table(table, row + 1);
  tables_[table][row] = Latin1(text);
  return *this;
}

TextResources& TextResources::Font(uint32_t id, std::string bytes) {
  if (id <= 2) throw std::invalid_argument("text: ids 1 and 2 are the converters");
  fonts_[id] = std::move(bytes);
  return *this;
}

std::map<std::string, std::string> TextResources::Files() const {
  std::map<std::string, std::string> files;
  // Keyed by id, so tables, fonts and converters come out in the rising order that ResourceIndex
  // demands.
  std::map<uint32_t, ResourceEntry> entries;
  entries[1] = {1, kCodePageToUnicode, "MBToUni.dat"};
  entries[2] = {2, kUnicodeToCodePage, "UniToMB.dat"};
  files["MBToUni.dat"] = Latin1ToUnicodeTable();
  files["UniToMB.dat"] = UnicodeToLatin1Table();
  for (const auto& [id, rows] : tables_) {
    entries[id] = {id, kStringTable, TableFile(id)};
    files[TableFile(id)] = StringTable(id, rows);
  }
  for (const auto& [id, bytes] : fonts_) {
    // Otherwise the font would take over the table's index entry and leave its ".tab" file
    // unlisted.
    if (entries.count(id) != 0) throw std::invalid_argument("text: id " + std::to_string(id) + " is a table and a font");
    entries[id] = {id, kFont, FontFile(id)};
    files[FontFile(id)] = bytes;
  }
  std::vector<ResourceEntry> list;
  for (const auto& [id, entry] : entries) list.push_back(entry);
  files["ResIdx.dat"] = ResourceIndex(list);
  return files;
}

}  // namespace kvl::kit
