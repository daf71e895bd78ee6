/*
 * Walks settings text statement by statement against a table of rows, and rebuilds a text that
 * fails the walk. Tables are copied in and out under a mutex, so a check works on rows of its own.
 * A repair first needs default text that passes the walk; an import that passes is returned as it
 * is, otherwise its readable pieces are appended to the defaults and the whole is walked once
 * more. The default texts are kept as a bare pointer and count outside the lock, so their array
 * has to outlive every lookup and be set before other threads search it.
 */
#include "assets/formats/sam_check.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace kvl::assets {
namespace {

constexpr size_t kMaxGroupName = 64;
constexpr size_t kMaxFieldNames = 16;
constexpr size_t kMaxFieldChars = 64;
// Symbols in one map row, spaces not counted; the 21st row may hold nothing but spaces.
constexpr size_t kMapWidth = 20;
constexpr size_t kMapBlankRow = 21;
constexpr size_t kMaxRepairInput = 8388608;

constexpr const char* kSymbolsA = ".*Q@+#8642NESWD><OX";
constexpr const char* kSymbolsB = ".^_[]JF7L=HCUn3O";

const char kCannotRepair[] = "cannot safely repair this .sam file from its original defaults";
const char kRetainedComment[] = "\n# Readable settings retained from your imported file.\n";

// Guards Tables() alone; the two default variables below are read and written without it.
std::mutex gTablesMutex;
const SamDefault* gDefaults = nullptr;
size_t gDefaultCount = 0;

// Built on first use, so a registration made during static initialisation finds the map ready.
// Call it with gTablesMutex held.
std::map<std::string, std::vector<SamRow>>& Tables() {
  static std::map<std::string, std::vector<SamRow>> tables;
  return tables;
}

bool IsBlank(unsigned char c) { return (c >= 9 && c <= 13) || c == ' '; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(unsigned char c) { return IsLetter(c) || IsDigit(c); }
// Bytes from 128 up count as text, so accented letters pass, while a zero byte and the other
// control codes do not.
bool IsTextByte(unsigned char c) { return (c >= 9 && c <= 13) || c >= 32; }

bool AllText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return IsTextByte(static_cast<unsigned char>(c)); });
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The key drops any folder or drive part: "Data\Foo.SAM" and "foo.sam" both give "foo.sam".
std::string BaseNameLower(std::string_view name) {
  const size_t cut = name.find_last_of("/\\:");
  std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
  std::transform(base.begin(), base.end(), base.begin(), LowerAscii);
  return base;
}

// A name may fill all 32 bytes without a terminator, so the length search is bounded.
std::string_view RowName(const SamRow& row) { return {row.name, strnlen(row.name, sizeof row.name)}; }

// A statement line: something other than blanks that is not a comment.
bool HoldsStatement(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(static_cast<unsigned char>(c))) return c != '#';
  }
  return false;
}

// Walks a text the way the game's reader does and names the first line it cannot read.
class ReadCheck {
 public:
  // Keeps a pointer into the caller's rows, which must outlive this object; the text is copied.
  ReadCheck(const std::vector<SamRow>& rows, std::string_view text) {
    rows_ = rows.data();
    count_ = rows.size();
    // The first kSamEnd row closes the table, even when the registered count goes beyond it.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind == kSamEnd) {
        count_ = i;
        break;
      }
    }
    // The walk ends at the first zero byte. Without one, find gives npos and the minimum is the
    // full size.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    text_.reserve(text.size());
    // Positions from here on refer to the text without carriage returns; line numbers stay the
    // same, as only '\n' starts a line.
    for (char c : text) {
      if (c != '\r') text_ += c;
    }
    starts_.push_back(0);
    for (size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] == '\n') starts_.push_back(i + 1);
    }
    // Taken from the vector and not from count_: an empty table checks statement shape alone,
    // whereas a table holding just kSamEnd knows no group and refuses each statement.
    anyRows_ = !rows.empty();
  }

  // Blank and comment lines are passed singly; a statement reports where to resume, since its
  // values may spread over several lines.
  size_t Run() const {
    for (size_t line = 0; line < starts_.size();) {
      size_t p = starts_[line];
      const size_t end = LineEnd(line);
      while (p < end && IsBlank(At(p))) ++p;
      if (p == end || At(p) == '#') {
        ++line;
        continue;
      }
      size_t next = 0;
      const size_t failed = Statement(line, p, next);
      if (failed != 0) return failed;
      line = next;
    }
    return 0;
  }

 private:
  unsigned char At(size_t pos) const { return static_cast<unsigned char>(text_[pos]); }
  size_t LineEnd(size_t line) const { return line + 1 < starts_.size() ? starts_[line + 1] - 1 : text_.size(); }
  size_t LineOf(size_t pos) const {
    return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin()) - 1;
  }
  bool LineBeginsWithDashes(size_t line) const {
    return line < starts_.size() && std::string_view(text_).substr(starts_[line], LineEnd(line) - starts_[line]).starts_with("---");
  }

  // The statement starting at pos on line; 0 and the next line to look at, or the unreadable line.
  size_t Statement(size_t line, size_t pos, size_t& next) const {
    // A refused value is laid to the statement's first line even if it stands further down; Map
    // can name a later line.
    const size_t failed = line + 1;
    const size_t size = text_.size();

    const size_t groupStart = pos;
    while (pos < size && IsNameChar(At(pos))) ++pos;
    const std::string_view group(text_.data() + groupStart, pos - groupStart);
    if (group.empty() || group.size() > kMaxGroupName || pos >= size) return failed;
    bool hasRow = false;
    uint64_t row = 0;
    if (At(pos) == '[') {
      hasRow = true;
      ++pos;
      const size_t digits = pos;
      while (pos < size && IsDigit(At(pos))) {
        // Held at the largest int32 at each step, so a long run of digits cannot wrap round to a
        // row the table has.
        row = std::min<uint64_t>(row * 10 + (At(pos) - '0'), 2147483647);
        ++pos;
      }
      if (pos == digits || pos + 1 >= size || At(pos) != ']' || At(pos + 1) != '.') return failed;
      pos += 2;
    } else if (At(pos) == '.') {
      ++pos;
    } else {
      return failed;
    }

    std::vector<std::string_view> fields;
    size_t fieldChars = 0;
    for (;;) {
      if (pos >= size || !IsLetter(At(pos))) return failed;
      const size_t start = pos;
      while (pos < size && IsNameChar(At(pos))) ++pos;
      fields.emplace_back(text_.data() + start, pos - start);
      fieldChars += pos - start;
      // The limit of 64 covers the dots between the names too: "ab.cd" counts as 5. A name that
      // ends the text is refused, as a blank must follow it.
      if (fieldChars > kMaxFieldChars || pos >= size) return failed;
      if (At(pos) == '.') {
        if (fields.size() == kMaxFieldNames) return failed;
        ++pos;
        ++fieldChars;
        continue;
      }
      if (IsBlank(At(pos))) break;
      return failed;
    }

    // With no table any value is accepted, and a map is recognised by the dashes on the next line.
    if (!anyRows_) {
      if (fields.size() == 1 && LineBeginsWithDashes(line + 1)) return Map(line, nullptr, next);
      next = line + 1;
      return 0;
    }

    size_t groupRow = count_;
    // A group's own row stands after its fields, with a start row before them. Searching from the
    // end lets the last of several equal names win.
    for (size_t i = count_; i-- > 0;) {
      if ((rows_[i].kind == kSamGroup || rows_[i].kind == kSamTable) && RowName(rows_[i]) == group) {
        groupRow = i;
        break;
      }
    }
    if (groupRow == count_) return failed;
    const SamRow& groupEntry = rows_[groupRow];
    // Rows count from 0, so a count of 4 accepts 0 to 3; a negative count is taken as 0 and
    // accepts none.
    if (groupEntry.kind == kSamTable && (!hasRow || row >= static_cast<uint64_t>(std::max(groupEntry.count, 0)))) {
      return failed;
    }
    if (groupEntry.kind == kSamGroup && hasRow) return failed;

    // Values follow in the order of the names: "G.a.b 1 2" gives 1 to a and 2 to b. The blanks
    // skipped before a value include newlines.
    for (std::string_view field : fields) {
      const SamRow* entry = nullptr;
      for (size_t i = groupRow; i-- > 0;) {
        // Stopping at the start row keeps a field of the preceding group from being found.
        if (rows_[i].kind == kSamGroupStart || rows_[i].kind == kSamTableStart) break;
        if (RowName(rows_[i]) == field) {
          entry = &rows_[i];
          break;
        }
      }
      if (entry == nullptr) return failed;
      while (pos < size && IsBlank(At(pos))) ++pos;
      if (entry->kind == kSamMap) {
        if (fields.size() != 1) return failed;
        const char* symbols = entry->mapKind == 1 ? kSymbolsA : entry->mapKind == 2 ? kSymbolsB : nullptr;
        if (symbols == nullptr) return failed;
        return Map(line, symbols, next);
      }
      if (!Value(*entry, pos)) return failed;
    }
    // Whatever follows the last value on its line is passed over unread.
    next = pos < size ? LineOf(pos) + 1 : starts_.size();
    return 0;
  }

  // Moves pos past the value on success; after a failure pos has no use.
  bool Value(const SamRow& entry, size_t& pos) const {
    const size_t size = text_.size();
    if (entry.kind == kSamText) {
      // The closing quote has to come before the line ends, and a backslash has no special
      // meaning.
      if (pos >= size || At(pos) != '"') return false;
      ++pos;
      while (pos < size && At(pos) != '"' && At(pos) != '\n') ++pos;
      if (pos >= size || At(pos) != '"') return false;
      ++pos;
      return true;
    }
    const size_t start = pos;
    if (entry.kind == kSamFloat || entry.kind == kSamUnsignedFloat || entry.kind == kSamFloatRange) {
      float value = 0;
      size_t length = 0;
      // The clamp keeps substr from throwing. With no characters left the value reads as 0, which
      // a range may still refuse.
      if (!ReadSamDecimal(std::string_view(text_).substr(std::min(pos, size)), value, length)) return false;
      pos += length;
      if (entry.kind == kSamUnsignedFloat && value < 0) return false;
      if (entry.kind == kSamFloatRange && !(value >= entry.lowest && value < entry.highest)) return false;
      return true;
    }
    if (pos < size && At(pos) == '-') ++pos;
    uint64_t gathered = 0;
    for (; pos < size && !IsBlank(At(pos)); ++pos) {
      const unsigned char c = At(pos);
      if (!IsDigit(c)) return false;
      gathered = std::min<uint64_t>(gathered * 10 + (c - '0'), 0xFFFFFFFFu);
    }
    const bool negative = pos > start && At(start) == '-';
    // Gathered in 32 bits as the game does: digits beyond 32 bits saturate before the sign is applied.
    const uint32_t magnitude = static_cast<uint32_t>(gathered);
    // For "-5", 0 - 5 wraps to 4294967291, which is -5 as int32. A plain 3000000000 becomes
    // -1294967296 and is refused by kSamUnsigned.
    const auto value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    if (entry.kind == kSamUnsigned && value < 0) return false;
    if (entry.kind == kSamIntRange && !(value >= entry.minimum && value < entry.maximum)) return false;
    return true;
  }

  // The map block after the statement line; after it the walk skips one line.
  size_t Map(size_t line, const char* symbols, size_t& next) const {
    // Lines count from 0 here and from 1 in the result, so open + 1 names the opening dashes, also
    // when no closing ones follow.
    const size_t open = line + 1;
    if (open >= starts_.size()) return line + 1;
    if (!LineBeginsWithDashes(open)) return open + 1;
    size_t row = 0;
    for (size_t k = open + 1; k < starts_.size(); ++k) {
      if (LineBeginsWithDashes(k)) {
        next = k + 2;
        return 0;
      }
      ++row;
      if (symbols == nullptr) continue;
      size_t placed = 0;
      for (size_t p = starts_[k]; p < LineEnd(k); ++p) {
        const char c = text_[p];
        if (c == ' ') continue;
        // The text holds no zero byte by now, so strchr cannot match the terminator of symbols. A
        // tab is no symbol and fails, unlike a space.
        if (row == kMapBlankRow || strchr(symbols, c) == nullptr || ++placed > kMapWidth) return k + 1;
      }
    }
    return open + 1;
  }

  const SamRow* rows_ = nullptr;
  size_t count_ = 0;
  bool anyRows_ = false;
  std::string text_;
  std::vector<size_t> starts_;
};

// The pieces point into text and joined give it back: "a\nb" makes "a\n" and "b". A final newline
// adds no empty piece.
std::vector<std::string_view> SplitKeepingEnds(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

}  // namespace

// Writes value and length only when it returns true.
bool ReadSamDecimal(std::string_view text, float& value, size_t& length) {
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++pos;
  bool point = false;
  const size_t digitsFrom = pos;
  bool digits = false;
  for (; pos < text.size(); ++pos) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Refuses what stopped the scan unless it is a blank, so "1e5" and "1.2.3" fail as a whole
  // rather than being read in part.
  if (pos < text.size() && !IsBlank(static_cast<unsigned char>(text[pos]))) return false;
  // Also bounds the buffer below: 99 characters and an added '0' fit its 101 bytes.
  if (pos > kSamDecimalChars) return false;
  double number = 0;
  if (digits) {
    // At most 99 characters cannot leave a double's range; a leading '.' is read as "0.".
    char buffer[kSamDecimalChars + 2];
    size_t n = 0;
    if (text[digitsFrom] == '.') buffer[n++] = '0';
    for (size_t i = digitsFrom; i < pos; ++i) buffer[n++] = text[i];
    // from_chars ignores the locale, so a decimal comma setting cannot change the reading. The
    // sign was left out and is applied afterwards.
    std::from_chars(buffer, buffer + n, number);
    if (negative) number = -number;
  }
  // Narrowed as the game narrows strtod's double, with a value beyond float's range made infinity
  // rather than left to an undefined conversion.
  if (number > std::numeric_limits<float>::max()) {
    value = std::numeric_limits<float>::infinity();
  } else if (number < -std::numeric_limits<float>::max()) {
    value = -std::numeric_limits<float>::infinity();
  } else {
    value = static_cast<float>(number);
  }
  length = pos;
  return true;
}

void SetSamTable(std::string_view fileName, const SamRow* rows, size_t count) {
  // Copied before the lock is taken, so the caller's array may go after the call and the lock is
  // held briefly.
  std::vector<SamRow> copy(rows, rows + count);
  std::lock_guard lock(gTablesMutex);
  Tables()[BaseNameLower(fileName)] = std::move(copy);
}

void ForgetSamTablesForTests() {
  std::lock_guard lock(gTablesMutex);
  Tables().clear();
}

// Returns a copy, because another thread may replace the table once the lock is released. An
// unknown name gives an empty vector.
std::vector<SamRow> SamTableFor(std::string_view fileName) {
  const std::string key = BaseNameLower(fileName);
  std::lock_guard lock(gTablesMutex);
  const auto found = Tables().find(key);
  return found == Tables().end() ? std::vector<SamRow>{} : found->second;
}

size_t SamUnreadableLine(const std::vector<SamRow>& rows, std::string_view text) { return ReadCheck(rows, text).Run(); }

size_t SamUnreadableLine(std::string_view fileName, std::string_view text) {
  return SamUnreadableLine(SamTableFor(fileName), text);
}

void SetSamDefaults(const SamDefault* defaults, size_t count) {
  gDefaults = defaults;
  // A null array gets a count of 0, so the search loop does not touch it.
  gDefaultCount = defaults == nullptr ? 0 : count;
}

const SamDefault* SamDefaults() { return gDefaults; }
size_t SamDefaultCount() { return gDefaultCount; }

const SamDefault* FindSamDefault(std::string_view edition, std::string_view path) {
  auto normal = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c == '\\' ? '/' : LowerAscii(c);
    return out;
  };
  const std::string key = normal(edition);
  const std::string wanted = normal(path);
  for (size_t i = 0; i < gDefaultCount; ++i) {
    const SamDefault& row = gDefaults[i];
    // The row's edition is compared as stored and so must be lower case already; both paths are
    // normalised. The first match wins.
    if (row.edition != nullptr && row.path != nullptr && key == row.edition && normal(row.path) == wanted) return &row;
  }
  return nullptr;
}

// On failure out keeps what it held before.
bool RepairSam(const std::vector<SamRow>& rows, std::string_view defaultText, std::string_view imported,
               std::string& out, SamRepairResult& result, std::string& error) {
  result = SamRepairResult{};
  error.clear();
  if (rows.empty()) {
    error = "no settings table registered for this .sam file";
    return false;
  }
  if (imported.size() > kMaxRepairInput || defaultText.empty() || !AllText(defaultText) ||
      SamUnreadableLine(rows, defaultText) != 0) {
    error = kCannotRepair;
    return false;
  }
  // AllText is needed beside the walk, which would stop at a zero byte and leave the rest unseen.
  if (AllText(imported) && SamUnreadableLine(rows, imported) == 0) {
    out.assign(imported);
    return true;
  }

  std::string rebuilt(defaultText);
  if (rebuilt.back() != '\n') rebuilt += '\n';
  rebuilt += kRetainedComment;

  auto readableAlone = [&rows](std::string_view piece) { return AllText(piece) && SamUnreadableLine(rows, piece) == 0; };
  const std::vector<std::string_view> lines = SplitKeepingEnds(imported);
  for (size_t i = 0; i < lines.size();) {
    std::string piece(lines[i]);
    if (!AllText(piece)) {
      ++result.dropped;
      ++i;
      continue;
    }
    if (HoldsStatement(piece) && i + 1 < lines.size() && lines[i + 1].starts_with("---")) {
      // A map block: judged as one piece once closed; a readable statement inside it ends it early.
      piece += lines[i + 1];
      size_t k = i + 2;
      bool closed = false;
      for (; k < lines.size(); ++k) {
        if (lines[k].starts_with("---")) {
          piece += lines[k];
          closed = true;
          ++k;
          break;
        }
        // The readable line is not added to the piece; i moves to it, so the outer loop judges it
        // by itself while the unclosed block counts as one dropped.
        if (HoldsStatement(lines[k]) && readableAlone(lines[k])) break;
        piece += lines[k];
      }
      i = k;
      if (!closed) {
        ++result.dropped;
        continue;
      }
    } else {
      ++i;
    }
    // Keeps the next piece from continuing this line when the import ends without a newline.
    if (piece.back() != '\n') piece += '\n';
    if (!readableAlone(piece)) {
      ++result.dropped;
      continue;
    }
    rebuilt += piece;
    // Comments and blank lines are carried over but not counted.
    if (HoldsStatement(piece)) ++result.kept;
  }

  // Pieces readable alone can read differently in a row, since values run across line ends and a
  // map skips the line after it.
  if (!AllText(rebuilt) || SamUnreadableLine(rows, rebuilt) != 0) {
    error = "repaired .sam file did not pass the game's read check";
    return false;
  }
  out = std::move(rebuilt);
  result.repaired = true;
  return true;
}

bool RepairSam(std::string_view edition, std::string_view path, std::string_view imported, std::string& out,
               SamRepairResult& result, std::string& error) {
  const SamDefault* found = FindSamDefault(edition, path);
  if (found == nullptr) {
    result = SamRepairResult{};
    error = "no original defaults for this edition and .sam file";
    return false;
  }
  return RepairSam(SamTableFor(path), std::string_view(found->text, found->length), imported, out, result, error);
}

}  // namespace kvl::assets
