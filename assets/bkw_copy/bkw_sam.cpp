/*
 * Reads the line-based settings text and filters it against a table of known rows. Text is split
 * into lines, and ParseHead breaks a line into a name, an optional index, its fields and the place
 * where the values begin. The single-value readers look up the first matching statement and parse
 * from that place. The filter takes each statement through renaming, dropping, table lookup, value
 * checks and id translation in that order, then writes it or notes why it was left out. A map
 * statement also owns the block of lines between two dashed lines below it, so both move together.
 */
#include "assets/bkw_copy/bkw_sam.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace kvl::assets {
namespace {

constexpr size_t kMaxName = 64;
constexpr size_t kMaxFields = 16;
constexpr size_t kMapSize = 20;

bool IsSpace(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsWord(unsigned char c) { return IsLetter(c) || IsDigit(c); }

unsigned char At(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

size_t SkipSpace(const std::string& s, size_t pos) {
  while (pos < s.size() && IsSpace(At(s, pos))) ++pos;
  return pos;
}

bool BlankOrComment(const std::string& line) {
  const size_t p = SkipSpace(line, 0);
  return p == line.size() || line[p] == '#';
}

bool StartsWithDashes(const std::string& line) { return line.rfind("---", 0) == 0; }

// The name sits in a fixed array and may fill it without a closing zero, hence the bounded length.
std::string_view RowName(const SamRow& row) { return {row.name, strnlen(row.name, sizeof row.name)}; }

// A drop key may be written in three ways: "Name[3].Field" for one index, "Name[].Field" for any
// index, or "Name.*" for the whole name with or without an index.
bool Dropped(const Statement& st, const std::vector<std::string>& dropKeys) {
  const std::string key = Key(st, false);
  const std::string wild = Key(st, true);
  const std::string all = st.name + ".*";
  for (const std::string& d : dropKeys) {
    if (d == key || d == wild || d == all) return true;
  }
  return false;
}

// The index of the line that closes the map block opened at line open, or lines.size() when none does.
size_t MapClose(const std::vector<std::string>& lines, size_t open) {
  for (size_t i = open + 1; i < lines.size(); ++i) {
    if (StartsWithDashes(lines[i])) return i;
  }
  return lines.size();
}

bool MapRowsValid(const std::vector<std::string>& lines, size_t open, size_t close, const char* symbols) {
  for (size_t i = open + 1; i < close; ++i) {
    size_t count = 0;
    for (char c : lines[i]) {
      if (c == ' ') continue;
      // The zero byte is tested first because strchr would find it at the end of the symbol string
      // and accept it.
      if (c == '\0' || std::strchr(symbols, c) == nullptr) return false;
      ++count;
    }
    if (count > kMapSize) return false;
    // Rows are counted from the opening line, blank ones included. Lines beyond the twentieth are
    // accepted as long as they hold nothing but spaces.
    if (count > 0 && i - open > kMapSize) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    // A zero byte ends the text, and whatever follows it is ignored.
    if (c == '\0') break;
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(std::move(line));
      // A moved-from string has an unspecified value, so it is cleared before the next line is
      // built in it.
      line.clear();
      continue;
    }
    line += c;
  }
  // Keeps a last line that has no line break; text that ends in a break gains no extra empty line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Accepts a name, an optional index in brackets, then one or more fields joined by dots. In
// "Ride[3].Speed 5" the name is Ride, the index 3, the field Speed, and valuePos is 14, just
// behind the blank. The result is built in a local and handed over at the end, so out keeps its
// old content on failure.
bool ParseHead(const std::string& s, Statement& out) {
  if (s.empty()) return false;
  size_t pos = 0;
  while (pos < s.size() && IsWord(At(s, pos))) ++pos;
  if (pos == 0 || pos >= s.size() || pos > kMaxName) return false;
  Statement st;
  st.name = s.substr(0, pos);
  if (s[pos] == '[') {
    ++pos;
    const size_t digits = pos;
    int64_t index = 0;
    while (pos < s.size() && IsDigit(At(s, pos))) {
      index = index * 10 + (s[pos] - '0');
      // Tested after every digit, so the 64-bit number stops growing long before it could
      // overflow.
      if (index > INT32_MAX) return false;  // no index of the format is that long
      ++pos;
    }
    if (pos == digits || pos + 1 >= s.size() || s[pos] != ']' || s[pos + 1] != '.') return false;
    st.hasIndex = true;
    st.index = static_cast<int32_t>(index);
    pos += 2;
  } else if (s[pos] == '.') {
    ++pos;
  } else {
    return false;
  }
  for (;;) {
    if (pos >= s.size() || !IsLetter(At(s, pos))) return false;
    const size_t start = pos;
    while (pos < s.size() && IsWord(At(s, pos))) ++pos;
    if (pos - start > kMaxName) return false;
    st.fields.push_back(s.substr(start, pos - start));
    if (pos == s.size()) {
      // With nothing after the head, valuePos equals the length of the line. The value readers
      // treat that as an empty value.
      st.valuePos = pos;
      break;
    }
    if (IsSpace(At(s, pos))) {
      st.valuePos = pos + 1;
      break;
    }
    if (s[pos] != '.' || st.fields.size() == kMaxFields) return false;
    ++pos;
  }
  out = std::move(st);
  return true;
}

// The index is printed from its number, so "[03]" and "[3]" give the same key. The wildcard form
// replaces it with empty brackets.
std::string Key(const Statement& st, bool wildcard) {
  std::string key = st.name;
  if (st.hasIndex) key += wildcard ? std::string("[]") : "[" + std::to_string(st.index) + "]";
  for (const std::string& field : st.fields) key += "." + field;
  return key;
}

// On success start is at the sign or first digit and end just behind the last digit, so a caller
// can replace the number, minus included, and leave the rest of the line alone.
bool ParseInteger(const std::string& text, size_t pos, int32_t& value, size_t& start, size_t& end) {
  pos = SkipSpace(text, pos);
  start = pos;
  if (pos >= text.size()) return false;
  bool negative = false;
  if (text[pos] == '-') {
    negative = true;
    ++pos;
  }
  if (pos >= text.size() || !IsDigit(At(text, pos))) return false;
  int64_t magnitude = 0;
  while (pos < text.size() && IsDigit(At(text, pos))) {
    // Too many digits settle at INT32_MAX instead of overflowing. The sign is applied afterwards,
    // so the lowest possible result is -2147483647.
    magnitude = std::min<int64_t>(magnitude * 10 + (text[pos] - '0'), INT32_MAX);
    ++pos;
  }
  // The number must end at a blank or at the end of the line, which refuses "12a" and "1.5"
  // instead of reading their first digits.
  if (pos < text.size() && !IsSpace(At(text, pos))) return false;
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  end = pos;
  return true;
}

// An absent value succeeds as 0 here; a caller that needs one on the line has to test for it
// first.
bool ParseFloat(const std::string& text, size_t pos, float& value, size_t& end) {
  pos = SkipSpace(text, pos);
  if (pos >= text.size()) {
    value = 0;
    end = text.size();
    return true;
  }
  // The game's own rule, so that the filter keeps only what the loader accepts.
  size_t length = 0;
  if (!ReadSamDecimal(std::string_view(text).substr(pos), value, length)) return false;
  end = pos + length;
  return true;
}

void Remember(std::vector<std::string>& list, const std::string& note) {
  if (std::find(list.begin(), list.end(), note) == list.end()) list.push_back(note);
}

namespace {

// Notes in the order they arose, each once. A crafted file can give hundreds of thousands of distinct
// notes, so the ones already listed are found in a set beside the list rather than by a search of it.
struct NoteList {
  std::vector<std::string>& list;
  // Mirrors what this object has added to the list. Entries put into the list by another way would
  // not be known here and could appear twice.
  std::unordered_set<std::string> seen;
};

void Remember(NoteList& notes, const std::string& note) {
  if (notes.seen.insert(note).second) notes.list.push_back(note);
}

}  // namespace

// A name without an index matches a statement with any index, and the first match in the text
// wins. Both outputs are overwritten along the way, so after false they may hold some other
// statement. valuePos counts within statementText, from which the indentation has been cut.
bool FindStatement(const std::string& text, const std::string& name, const std::string& field,
                   std::string& statementText, Statement& st) {
  for (const std::string& line : Lines(text)) {
    const size_t p = SkipSpace(line, 0);
    if (p == line.size() || line[p] == '#') continue;
    statementText = line.substr(p);
    if (!ParseHead(statementText, st)) continue;
    const bool nameMatches =
        name == st.name || (st.hasIndex && name == st.name + "[" + std::to_string(st.index) + "]");
    if (nameMatches && st.fields.size() == 1 && st.fields[0] == field) return true;
  }
  return false;
}

// Only the first matching statement is tried: if its value does not parse, the answer is false and
// out stays unchanged.
bool BkwSamInteger(const std::string& text, const std::string& name, const std::string& field, int32_t& out) {
  std::string s;
  Statement st;
  if (!FindStatement(text, name, field, s, st)) return false;
  int32_t value = 0;
  size_t start = 0, end = 0;
  if (!ParseInteger(s, st.valuePos, value, start, end)) return false;
  out = value;
  return true;
}

bool BkwSamFloat(const std::string& text, const std::string& name, const std::string& field, float& out) {
  std::string s;
  Statement st;
  if (!FindStatement(text, name, field, s, st)) return false;
  float value = 0;
  size_t end = 0;
  if (!ParseFloat(s, st.valuePos, value, end)) return false;
  out = value;
  return true;
}

// Takes what lies between the first two double quotes on the line. There is no escape, so a quote
// cannot be part of the value.
bool BkwSamString(const std::string& text, const std::string& name, const std::string& field, std::string& out) {
  std::string s;
  Statement st;
  if (!FindStatement(text, name, field, s, st)) return false;
  const size_t open = SkipSpace(s, st.valuePos);
  if (open >= s.size() || s[open] != '"') return false;
  const size_t close = s.find('"', open + 1);
  if (close == std::string::npos) return false;
  out = s.substr(open + 1, close - open - 1);
  return true;
}

bool FilterBkwSam(const std::vector<SamRow>& table, const std::string& text, const BkwSamOptions& options,
                  std::string& out, BkwSamReport& report, std::string& error) {
  if (table.empty()) {
    error = "no settings table registered for this .sam file";
    return false;
  }
  // Rows from the first end marker on are ignored; without a marker the whole table counts.
  size_t rowCount = table.size();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].kind == kSamEnd) {
      rowCount = i;
      break;
    }
  }
  // A statement that the extra lines set again is left out of the copied text, so that the setting
  // does not appear twice with different values.
  std::vector<std::string> replacementKeys;
  for (const std::string& extra : options.extraLines) {
    Statement st;
    if (ParseHead(extra, st)) replacementKeys.push_back(Key(st, false));
  }
  out.clear();
  report = BkwSamReport();
  // Bound after the report is reset, so the lists and their sets both start empty and stay in
  // step.
  NoteList removed{report.removed, {}}, unknownIds{report.unknownIds, {}};
  const std::vector<std::string> lines = Lines(text);

  // Leaves out the statement at line i and, when one follows, its map block; answers the next line.
  auto leaveOut = [&](size_t i, const std::string& note) {
    Remember(removed, note);
    if (i + 1 < lines.size() && StartsWithDashes(lines[i + 1])) {
      const size_t close = MapClose(lines, i + 1);
      // Without a closing line the block reaches to the end of the text, so everything after it is
      // left out as well.
      return close < lines.size() ? close + 1 : lines.size();
    }
    return i + 1;
  };

  for (size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    if (BlankOrComment(line)) {
      out += line + "\n";
      ++i;
      continue;
    }
    const size_t indent = SkipSpace(line, 0);
    std::string s = line.substr(indent);
    Statement st;
    if (!ParseHead(s, st)) {
      Remember(removed, "(unreadable) " + s.substr(0, 40));
      ++i;
      continue;
    }

    if (st.fields.size() == 1) {
      const std::string key = Key(st, false), wild = Key(st, true);
      // The first rule that fits is used and the search stops, even when its target does not parse
      // and the statement keeps its old name. A new name is not renamed again.
      for (const auto& [from, to] : options.renames) {
        if (from != key && from != wild) continue;
        Statement renamed;
        if (ParseHead(to + " ", renamed)) {
          if (st.valuePos > 0 && st.valuePos <= s.size() && IsSpace(At(s, st.valuePos - 1))) {
            // The blank before the value is carried over with it: "A.B 5" renamed to "C.D" becomes
            // "C.D 5", with valuePos at 4.
            s = to + s.substr(st.valuePos - 1);
            renamed.valuePos = to.size() + 1;
          } else {
            // A head that ends its line has no value part to carry over.
            s = to;
            renamed.valuePos = to.size();
          }
          st = std::move(renamed);
        }
        break;
      }
    }

    // Built after the rename, so the drop keys, replacement keys and notes all work with the new
    // name.
    const std::string key = Key(st, false);
    if (Dropped(st, options.dropKeys) ||
        std::find(replacementKeys.begin(), replacementKeys.end(), key) != replacementKeys.end()) {
      i = leaveOut(i, key);
      continue;
    }

    size_t groupRow = rowCount;
    // Searched from the back, so the last group or table of that name is the one used.
    for (size_t r = rowCount; r-- > 0;) {
      if ((table[r].kind == kSamGroup || table[r].kind == kSamTable) && RowName(table[r]) == st.name) {
        groupRow = r;
        break;
      }
    }
    bool known = groupRow < rowCount;
    if (known) {
      const SamRow& group = table[groupRow];
      // An index is required for a table and refused for a group. It must be below the table's
      // count: a count of 4 allows 0 to 3.
      known = st.hasIndex ? group.kind == kSamTable && st.index < group.count : group.kind == kSamGroup;
    }
    std::vector<const SamRow*> rows;
    for (size_t f = 0; known && f < st.fields.size(); ++f) {
      const SamRow* found = nullptr;
      // A group's field rows stand before its own row and behind its start row. The search
      // therefore runs backward and stops at the start row, or it would find fields of an earlier
      // group.
      for (size_t r = groupRow; r-- > 0;) {
        if (table[r].kind == kSamGroupStart || table[r].kind == kSamTableStart) break;
        if (RowName(table[r]) == st.fields[f]) {
          found = &table[r];
          break;
        }
      }
      if (found == nullptr) known = false;
      // May store a null row, but known is then false and the statement is left out before rows is
      // read.
      rows.push_back(found);
    }
    if (!known) {
      i = leaveOut(i, key);
      continue;
    }

    const SamRow* mapRow = nullptr;
    for (const SamRow* row : rows) {
      if (row->kind == kSamMap) mapRow = row;
    }
    // A map field takes its data from the block below, so it must be the only field of its
    // statement. The symbol set and the closing line are tested before the rows are checked,
    // because that check searches the set and relies on the range.
    if (mapRow != nullptr) {
      const char* symbols = mapRow->mapKind == 1 ? kSymbolsA : mapRow->mapKind == 2 ? kSymbolsB : nullptr;
      const bool opens = i + 1 < lines.size() && StartsWithDashes(lines[i + 1]);
      const size_t close = opens ? MapClose(lines, i + 1) : lines.size();
      if (rows.size() == 1 && opens && symbols != nullptr && close < lines.size() &&
          MapRowsValid(lines, i + 1, close, symbols)) {
        out += line.substr(0, indent) + s + "\n";
        for (size_t b = i + 1; b <= close; ++b) out += lines[b] + "\n";
        // The head and its block count as one statement, however many lines were copied.
        ++report.written;
        i = close + 1;
      } else {
        i = leaveOut(i, key);
      }
      continue;
    }

    // Several fields share one line, and their values follow in the same order. Each check starts
    // where the last value ended, and the first bad value rejects the whole statement.
    bool valid = true;
    size_t pos = st.valuePos;
    for (const SamRow* row : rows) {
      if (row->kind == kSamText) {
        const size_t open = SkipSpace(s, pos);
        const size_t close = open < s.size() && s[open] == '"' ? s.find('"', open + 1) : std::string::npos;
        if (close == std::string::npos) {
          valid = false;
          break;
        }
        pos = close + 1;
      } else if (row->kind == kSamFloat || row->kind == kSamUnsignedFloat || row->kind == kSamFloatRange) {
        // A missing decimal reads as 0 for the value readers, but the game's loader needs one on the line.
        float value = 0;
        size_t end = 0;
        // Ranges include the lower limit and exclude the upper one, here and for integers: limits
        // of 0 and 10 accept 0 to 9 as whole numbers.
        valid = SkipSpace(s, pos) < s.size() && ParseFloat(s, pos, value, end) && !(row->kind == kSamUnsignedFloat && value < 0) &&
                !(row->kind == kSamFloatRange && (value < row->lowest || value >= row->highest));
        if (!valid) break;
        pos = end;
      } else {
        int32_t value = 0;
        size_t start = 0, end = 0;
        valid = ParseInteger(s, pos, value, start, end) && !(row->kind == kSamUnsigned && value < 0) &&
                !(row->kind == kSamIntRange && (value < row->minimum || value >= row->maximum));
        if (!valid) break;
        pos = end;
      }
    }
    if (!valid) {
      Remember(removed, key + " (value)");
      ++i;
      continue;
    }

    // Ids are translated after the value checks, so the number tested against the row's limits is
    // the one from the source text. An id with no entry in the map is noted but stays in the
    // output as it was.
    if (options.idMap != nullptr && st.fields.size() == 1 &&
        std::find(options.idKeys.begin(), options.idKeys.end(), key) != options.idKeys.end()) {
      int32_t value = 0;
      size_t start = 0, end = 0;
      if (ParseInteger(s, st.valuePos, value, start, end)) {
        const auto mapped = options.idMap->find(value);
        if (mapped != options.idMap->end()) {
          s.replace(start, end - start, std::to_string(mapped->second));
        } else {
          Remember(unknownIds, key + " " + std::to_string(value));
        }
      }
    }
    // Writes the statement with its original indentation; a rename or a new id has already changed
    // s itself.
    out += line.substr(0, indent) + s + "\n";
    ++report.written;
    ++i;
  }

  // Extra lines are copied as given, without the table lookup or value checks, and each counts as
  // written. The caller is responsible for their form.
  if (!options.extraLines.empty()) {
    out += "\n# Written by the Brackwell converter.\n";
    for (const std::string& extra : options.extraLines) {
      out += extra + "\n";
      ++report.written;
    }
  }
  // Statements left out do not make the call fail; they are found in the report. The one failure
  // is an empty table.
  return true;
}

}  // namespace kvl::assets
