/*
 * Builds a balance file as a list of statements (field lines, maps and remarks) and renders them
 * as text in list order. Set and Row both end in Line, which overwrites a value already held for
 * the same group, row and field where it stands and appends only the new ones, so a later call can
 * adjust an earlier one without moving it. Map replaces an earlier map in the same way, while
 * remarks simply accumulate. Input the format cannot hold is refused with std::invalid_argument.
 */
#include "tests/kit/sam_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace kvl::kit {
namespace {

// Serves twice: as the longest single name, and in Render as the limit on the field names of one
// line. A lone field therefore fits on a line.
constexpr size_t kMaxName = 64;
constexpr size_t kMaxFields = 16;
constexpr size_t kMaxDecimalChars = 99;
constexpr size_t kMaxMapSide = 20;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names are ASCII letters and digits only. A field must begin with a letter, while a group may
// begin with a digit.
void CheckName(std::string_view name, bool letterFirst, const char* what) {
  bool ok = !name.empty() && name.size() <= kMaxName && (!letterFirst || IsLetter(name[0]));
  for (char c : name) ok = ok && (IsLetter(c) || IsDigit(c));
  if (!ok) throw std::invalid_argument(std::string("sam: not a ") + what + " name: \"" + std::string(name) + "\"");
}

std::pair<std::string_view, std::string_view> SplitGroupField(std::string_view groupField) {
  // Splits at the first dot; in "A.b.c" the field becomes "b.c", which CheckName then rejects for
  // its dot.
  const size_t dot = groupField.find('.');
  if (dot == std::string_view::npos)
    throw std::invalid_argument("sam: \"" + std::string(groupField) + "\" is not Group.Field");
  return {groupField.substr(0, dot), groupField.substr(dot + 1)};
}

}  // namespace

std::string SamText::Decimal(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("sam: a decimal must be finite");
  char text[400];
  // Fixed notation never writes an exponent, and without a precision it gives the shortest digits
  // that read back as the same double: 0.1 stays "0.1", 1e20 takes 21 characters, and 1e120 is
  // refused as too long.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (error != std::errc() || static_cast<size_t>(end - text) > kMaxDecimalChars)
    throw std::invalid_argument("sam: a decimal too long for the game's reader");
  return std::string(text, end);
}

std::string SamText::Quoted(std::string_view text) {
  if (text.find_first_of("\"\n") != std::string_view::npos)
    throw std::invalid_argument("sam: a string value holds no double quote and no line break");
  return "\"" + std::string(text) + "\"";
}

std::string* SamText::Find(std::string_view group, std::optional<uint32_t> row, std::string_view field) {
  for (Statement& line : lines_) {
    // Rows compare as optionals, so a plain group and its row 0 are different places. The pointer
    // returned goes into lines_, so use it before a statement is added.
    if (line.isRemark || line.isMap || line.group != group || line.row != row) continue;
    for (auto& [name, value] : line.fields)
      if (name == field) return &value;
  }
  return nullptr;
}

SamText& SamText::SetValue(std::string_view groupField, std::string value) {
  const auto [group, field] = SplitGroupField(groupField);
  return Line(group, std::nullopt, {{std::string(field), std::move(value)}});
}

SamText& SamText::Set(std::string_view groupField, double value) { return SetValue(groupField, Decimal(value)); }

SamText& SamText::Set(std::string_view groupField, std::string_view text) { return SetValue(groupField, Quoted(text)); }

SamText& SamText::Row(std::string_view group, uint32_t row, const Fields& fields) { return Line(group, row, fields); }

SamText& SamText::Line(std::string_view group, std::optional<uint32_t> row, const Fields& fields) {
  CheckName(group, false, "group");
  if (fields.empty() || fields.size() > kMaxFields) throw std::invalid_argument("sam: a line names 1 to 16 fields");
  Statement added{std::string(group), row, {}, {}, false, {}, false};
  for (const auto& [field, value] : fields) {
    CheckName(field, true, "field");
    if (value.empty() || value.find('\n') != std::string::npos)
      throw std::invalid_argument("sam: the value of " + field + " is empty or holds a line break");
    // With field A already set for this row, a call giving A and B rewrites A in its old line and
    // leaves only B for the new statement.
    if (std::string* slot = Find(group, row, field)) {
      *slot = value;
    } else {
      added.fields.emplace_back(field, value);
    }
  }
  // Nothing is appended when all the fields were found and overwritten.
  if (!added.fields.empty()) lines_.push_back(std::move(added));
  return *this;
}

SamText& SamText::Map(std::string_view groupField, const std::vector<std::string>& rows, std::optional<uint32_t> row) {
  const auto [group, field] = SplitGroupField(groupField);
  CheckName(group, false, "group");
  CheckName(field, true, "field");
  if (rows.size() > kMaxMapSide) throw std::invalid_argument("sam: a map has at most 20 rows");
  for (const std::string& symbols : rows) {
    // A row beginning with "---" would look like the delimiter that closes the map.
    if (symbols.find_first_of("\n\r") != std::string::npos || symbols.starts_with("---"))
      throw std::invalid_argument("sam: a map row is one line of symbols");
  }
  for (Statement& line : lines_) {
    // A map statement holds exactly one field, whose name identifies it and whose value stays
    // empty; the symbols live in map.
    if (line.isMap && line.group == group && line.row == row && line.fields[0].first == field) {
      line.map = rows;
      return *this;
    }
  }
  lines_.push_back({std::string(group), row, {{std::string(field), ""}}, rows, true, {}, false});
  return *this;
}

SamText& SamText::Remark(std::string_view text) {
  if (text.find_first_of("\n\r") != std::string_view::npos) throw std::invalid_argument("sam: a remark is one line");
  Statement remark;
  remark.remark = text;
  remark.isRemark = true;
  lines_.push_back(std::move(remark));
  return *this;
}

std::string SamText::Render() const {
  std::string out;
  for (const Statement& line : lines_) {
    if (line.isRemark) {
      out += "# " + line.remark + "\n";
      continue;
    }
    std::string head = line.group;
    if (line.row) head += "[" + std::to_string(*line.row) + "]";
    if (line.isMap) {
      // The reader skips the line after a map's closing delimiter: an empty one costs nothing.
      out += head + "." + line.fields[0].first + "\n---\n";
      for (const std::string& symbols : line.map) out += symbols + "\n";
      out += "---\n\n";
      continue;
    }
    // The game's reader takes at most 64 characters of field names (dots between them counted) on a
    // line, so a long list goes on as many lines as it needs.
    for (size_t first = 0; first < line.fields.size();) {
      size_t last = first + 1;
      // Takes as many names as fit, counting the dots between them: lengths 30, 30 and 10 make 30,
      // then 61, then 72, so the third starts a new line. The first name is taken unconditionally,
      // which keeps the loop advancing.
      size_t chars = line.fields[first].first.size();
      while (last < line.fields.size() && chars + 1 + line.fields[last].first.size() <= kMaxName)
        chars += 1 + line.fields[last++].first.size();
      out += head;
      // All names come first, then the values in the same order, so the reader pairs them by
      // position: "Info.Id.Cost", tab, 500, tab, 20.
      for (size_t i = first; i < last; ++i) out += "." + line.fields[i].first;
      for (size_t i = first; i < last; ++i) out += "\t" + line.fields[i].second;
      out += "\n";
      first = last;
    }
  }
  return out;
}

}  // namespace kvl::kit
