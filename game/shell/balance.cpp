// Reading ".sam" balance files into the registered tables, and the tables' typed lookups.
#include "game/shell/balance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/log.h"
#include "game/shell/exit_error.h"
#include "studio/FileSystem.h"
#include "studio/QdApp.h"
#include "studio/QdFile.h"

// The map symbols for mapKind 1, each giving a cell its value and edges. Parse passes the length
// as the literal 19, so a symbol added here needs that number changed too.
const SymbolKey kSymbolKeysA[19] = {
    {'.', 0, 0},   {'*', 4, 0},   {'Q', 3, 0},   {'@', 1, 0},   {'+', 11, 0},  {'#', 16, 0},  {'8', 9, 1},
    {'6', 9, 4},   {'2', 9, 16},  {'4', 9, 64},  {'N', 10, 1},  {'E', 10, 4},  {'S', 10, 16}, {'W', 10, 64},
    {'D', 23, 0},  {'>', 23, 4},  {'<', 23, 64}, {'O', 9, 1},   {'X', 10, 1},
};

// The symbols for mapKind 2, which set only edges. The four bits are 1, 4, 16 and 64, and the
// other symbols add them up: "J" is 4 + 16 = 20 and "O" is all four, 85. Parse passes the length
// as the literal 16.
const SymbolKey kSymbolKeysB[16] = {
    {'.', 0, 0},  {'^', 0, 1},  {'_', 0, 16}, {'[', 0, 64}, {']', 0, 4},  {'J', 0, 20}, {'F', 0, 65}, {'7', 0, 5},
    {'L', 0, 80}, {'=', 0, 17}, {'H', 0, 68}, {'C', 0, 81}, {'U', 0, 84}, {'n', 0, 69}, {'3', 0, 21}, {'O', 0, 85},
};

namespace {

// Counts characters without the terminator, so name buffers are kMaxName + 1 long.
constexpr int kMaxName = 64;
constexpr int kMaxFields = 16;
constexpr size_t kDiagnosticRoom = 1024;
// The longest file label that still fits the diagnostic: "Balance file " takes 13 characters, and
// 13 + 1010 + the terminator make 1024. With so long a label the rest of the message is cut off.
constexpr size_t kNameInDiagnostic = 1010;

char gDiagnostic[kDiagnosticRoom];

// Codes 9 to 13 include the line feed, so skipping blanks can carry the parser on to a later line.
bool IsBlank(char c) { return (c >= 9 && c <= 13) || c == ' '; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }
// This and the next test rely on the order of the kinds in their enum; a new kind must be put
// inside the right range.
bool IsFloatKind(int kind) { return kind >= BALANCE_FLOAT && kind <= BALANCE_FLOAT_RANGE; }
bool IsValueKind(int kind) { return kind >= BALANCE_INT && kind <= BALANCE_MAP; }

// The game's assertion hook does nothing; the messages go to the log for whoever tunes the files.
void Assert(const char* message) { KellsUtilities::UDebug("balance: %s", message); }

// The stored text keeps its line breaks for BalanceLastDiagnostic, while the log gets the same
// text on one line. Text past the buffer is cut.
void Diagnose(const std::string& text) {
  snprintf(gDiagnostic, sizeof gDiagnostic, "%s", text.c_str());
  std::string line = gDiagnostic;
  for (char& c : line)
    if (c == '\n') c = ' ';
  Assert(line.c_str());
}

void SkipBlanks(const char*& p) {
  while (*p && IsBlank(*p)) ++p;
}

// A name of up to kMaxName name characters, a letter first when asked.
bool ReadName(const char*& p, char* out, bool letterFirst) {
  // A name longer than 64 characters is not cut silently: the rest stays at p, where the callers
  // want ".", "[" or a blank, and the statement fails.
  int n = 0;
  if (letterFirst && !IsLetter(*p)) return false;
  while (IsNameChar(*p) && n < kMaxName) out[n++] = *p++;
  out[n] = '\0';
  return n > 0;
}

}  // namespace

// The text of the latest parse failure; a later parse that succeeds does not clear it.
const char* BalanceLastDiagnostic() { return gDiagnostic; }

// ---- Lexer ----

int read_field_names(const char*& p, char names[kMaxFields][kMaxName + 1], int& count) {
  count = 0;
  for (;;) {
    // Tested before a name is stored, so a dot after the sixteenth name fails here and nothing is
    // written past the array.
    if (count == kMaxFields) {
      Assert("Too many fields have been specified");
      return 0;
    }
    if (!ReadName(p, names[count], true)) return 0;
    ++count;
    if (*p == '.') {
      ++p;
      continue;
    }
    // The list must end in a blank; a name that runs into "=" or the end of the text is refused.
    return IsBlank(*p) ? 1 : 0;
  }
}

int read_integer_value(const char*& p, int32_t& out) {
  SkipBlanks(p);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  uint64_t magnitude = 0;
  while (IsDigit(*p)) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    // Held at the 32-bit limit after each digit, so a long run of digits cannot overflow the
    // 64-bit sum.
    if (magnitude > 0xFFFFFFFFull) magnitude = 0xFFFFFFFFull;
    ++p;
  }
  // Digits must be followed by a blank or the end of the text, so "12x" and "1.5" are refused as
  // integers.
  if (*p && !IsBlank(*p)) return 0;
  const uint32_t bits = static_cast<uint32_t>(magnitude);
  // Negated as unsigned, which is defined for every bit pattern: "-2147483648" keeps its value.
  // Numbers above 2147483647 come out negative, so 4294967295 becomes -1.
  out = static_cast<int32_t>(negative ? 0u - bits : bits);
  return 1;
}

int read_float_value(const char*& p, float& out) {
  SkipBlanks(p);
  // The value's characters up to a blank or the end (never more than one past the longest value
  // taken), judged by the rule the launcher's filters share.
  size_t n = 0;
  while (n <= kvl::assets::kSamDecimalChars && p[n] && !IsBlank(p[n])) ++n;
  size_t length = 0;
  if (!kvl::assets::ReadSamDecimal(std::string_view(p, n), out, length)) return 0;
  p += length;
  return 1;
}

// The text between two quotes on one line, with no escape characters. The copy is made with
// QdMem_Alloc and belongs to the caller; out is left alone on failure.
int read_string(const char*& p, char*& out) {
  SkipBlanks(p);
  if (*p != '"') return 0;
  const char* start = ++p;
  while (*p && *p != '"' && *p != '\n') ++p;
  if (*p != '"') return 0;
  const size_t length = static_cast<size_t>(p - start);
  char* text = static_cast<char*>(QdMem_Alloc(static_cast<uint32_t>(length + 1)));
  if (!text) {
    Assert("QdMem_Alloc failed to allocate string space during balance file parse");
    return 0;
  }
  memcpy(text, start, length);
  text[length] = '\0';
  out = text;
  ++p;
  return 1;
}

namespace {

const char* LineEnd(const char* p) {
  const char* lf = strchr(p, '\n');
  return lf ? lf : p + strlen(p);
}

// On the last line this stays at the terminator, so the parser's loop ends and does not run past
// the text.
const char* NextLine(const char* p) {
  const char* end = LineEnd(p);
  return *end ? end + 1 : end;
}

}  // namespace

// The map between its "---" lines; p is at the field's line and ends after the closing line.
int read_map_internal(const char*& p, const SymbolKey* keys, int keyCount, RideShape*& out, const char*& message) {
  // Stays null if the allocation at the end fails, so the caller must allow for a failure without
  // a message.
  message = nullptr;
  SkipBlanks(p);
  if (!*p) {
    message = "Missing map description";
    return 0;
  }
  const char* end = LineEnd(p);
  if (!*end) {
    message = "Missing map description";
    return 0;
  }
  // The field's own line is passed over whole, and the line right after it must open the map with
  // "---".
  p = end + 1;
  if (strncmp(p, "---", 3) != 0) {
    message = "Missing map description initial marker";
    return 0;
  }
  end = LineEnd(p);
  if (!*end) {
    message = "Missing map delimter";
    return 0;
  }
  p = end + 1;
  // Starts as all zeros, so rows shorter than the widest are filled up with empty cells.
  RideShape shape{};
  int rows = 0;
  for (;;) {
    if (!*p) {
      message = "Missing map delimter";
      return 0;
    }
    // Tested before the height limit, so a map of exactly kRideShapeEdge rows can still be closed.
    if (strncmp(p, "---", 3) == 0) break;
    if (rows == kRideShapeEdge) {
      message = "Map too high";
      return 0;
    }
    int column = 0;
    for (; *p && *p != '\n'; ++p) {
      // Spaces are only for reading ease and take no column: ". . *" is three cells wide.
      if (*p == ' ') continue;
      const SymbolKey* key = nullptr;
      for (int k = 0; k < keyCount; ++k)
        if (keys[k].symbol == *p) key = &keys[k];
      if (!key) {
        message = "Illegal map character";
        return 0;
      }
      if (column == kRideShapeEdge) {
        message = "Map too wide";
        return 0;
      }
      shape.cells[rows][column] = {key->value, key->edges};
      ++column;
    }
    if (column > shape.width) shape.width = column;
    ++rows;
    if (!*p) {
      message = "Missing map delimter";
      return 0;
    }
    ++p;
  }
  shape.height = rows;
  // Turns the map upside down, so that the last line of the text becomes row 0. With 3 rows, rows
  // 0 and 2 change places and row 1 stays. Whole rows are swapped, including the cells past the
  // width.
  for (int k = 0; k < rows / 2; ++k)
    for (int x = 0; x < kRideShapeEdge; ++x) {
      const RideShapeCell held = shape.cells[k][x];
      shape.cells[k][x] = shape.cells[rows - 1 - k][x];
      shape.cells[rows - 1 - k][x] = held;
    }
  // Allocated only once the whole map has been read, so the errors above have nothing to free. The
  // caller owns the block.
  auto* block = static_cast<RideShape*>(QdMem_Alloc(sizeof(RideShape)));
  if (!block) {
    gExitError.SetError(CExitError::kBadData, 0, nullptr);
    return 0;
  }
  memcpy(block, &shape, sizeof shape);
  out = block;
  p = NextLine(p);
  return 1;
}

// ---- The value store ----

int CBalanceTable::CountBalanceDescriptionRows() const {
  // Walks the description up to its BALANCE_END entry, which is not counted; a table without that
  // entry would never stop the loop.
  int n = 0;
  while (GetBalanceDescription(n)->kind != BALANCE_END) ++n;
  return n;
}

// The answers of the linear search below, kept per name: the block a group name closes last, and
// for each block the entry each field name finds first walking back from the block's end.
struct BalanceIndex {
  // The keys are views of the names in the description, not copies, so the description must
  // outlive the index.
  std::unordered_map<std::string_view, int> blocks;
  std::unordered_map<int, std::unordered_map<std::string_view, int>> fields;
};

// Gives each value entry its place in the flat value store. Slot 0 is not handed out. A table is
// stored row by row with its row counter behind it: with 2 fields and 3 rows from slot 1, the
// fields start at slots 1 and 2, the stride is 2, the counter is slot 7 and the next block starts
// at slot 8.
void CBalanceTable::Init() {
  const int n = CountBalanceDescriptionRows();
  // The spare entry keeps the request above zero for an empty description; a non-null mRefs is
  // what marks the table as ready. Zeroed memory leaves the start and end entries without a value
  // pointer.
  auto* refs = static_cast<BalanceValueRef*>(calloc(static_cast<size_t>(n) + 1, sizeof(BalanceValueRef)));
  if (!refs) return;
  BalanceSlot* values = GetBalanceValuesStart();
  int running = 1, stride = 0, rows = 0;
  BalanceSlot* counter = nullptr;
  for (int i = 0; i < n; ++i) {
    const int kind = GetBalanceDescription(i)->kind;
    if (kind == BALANCE_TABLE_START) {
      // Looks ahead for the end entry, since it holds the row count and its distance gives the
      // number of fields, both needed before the first field is placed.
      int end = i + 1;
      while (end < n && GetBalanceDescription(end)->kind > BALANCE_TABLE_END) ++end;
      if (end >= n || GetBalanceDescription(end)->kind != BALANCE_TABLE_END) {
        Assert("Missing TABLE_END");
        continue;
      }
      stride = end - i - 1;
      rows = GetBalanceDescription(end)->count;
      counter = values + running + stride * rows;
    } else if (IsValueKind(kind)) {
      refs[i] = {values + running, stride, counter};
      ++running;
    } else if (kind == BALANCE_TABLE_END) {
      // The fields have already moved running over the first row; this adds the other rows and the
      // counter. In the example above, 3 + 2 * 2 + 1 = 8.
      running += stride * (rows - 1) + 1;
      stride = rows = 0;
      counter = nullptr;
    }
  }
  mRefs = refs;
  auto* index = new BalanceIndex;
  for (int i = 0; i < n; ++i) {
    const BalanceDescription* d = GetBalanceDescription(i);
    if (d->kind != BALANCE_GROUP_END && d->kind != BALANCE_TABLE_END) continue;
    // A later block of the same name replaces the earlier one, which matches the backward search
    // used without an index.
    index->blocks[d->name] = i;
    auto& names = index->fields[i];
    for (int j = i - 1; j >= 0; --j) {
      const BalanceDescription* f = GetBalanceDescription(j);
      if (f->kind == BALANCE_GROUP_START || f->kind == BALANCE_TABLE_START) break;
      // emplace keeps the first entry stored, and the walk goes backwards, so of two fields with
      // one name the later one wins, as in the linear search.
      names.emplace(f->name, j);
    }
  }
  mIndex = index;
  // mRefs must be set by now, or this call would return at once. INIT_FRESH clears the text
  // pointers without freeing what they held.
  InitialiseBalanceValues(INIT_FRESH);
}

void CBalanceTable::InitialiseBalanceValues(InitType type) {
  if (!mRefs) return;
  const int n = CountBalanceDescriptionRows();
  for (int start = 0; start < n;) {
    int end = start + 1;
    while (end < n && GetBalanceDescription(end)->kind > BALANCE_TABLE_END) ++end;
    if (end >= n) break;
    const BalanceDescription* close = GetBalanceDescription(end);
    if (close->kind == BALANCE_GROUP_START || close->kind == BALANCE_TABLE_START) {
      Assert("InitialiseBalanceValues internal failure");
      start = end;
      continue;
    }
    // A group is handled as a table of one row, so both share the loop below.
    const int rows = close->kind == BALANCE_TABLE_END ? close->count : 1;
    for (int i = start + 1; i < end; ++i) {
      const BalanceDescription* d = GetBalanceDescription(i);
      const BalanceValueRef& ref = mRefs[i];
      if (!ref.value) continue;
      for (int r = 0; r < rows; ++r) {
        BalanceSlot& slot = ref.value[r * ref.stride];
        switch (d->kind) {
          case BALANCE_INT_RANGE:
            // A ranged value starts at its lowest legal value, since 0 may lie outside the range.
            slot.i = d->minimum;
            break;
          case BALANCE_FLOAT_RANGE:
            slot.f = d->lowest;
            break;
          case BALANCE_STRING:
          case BALANCE_MAP:
            // Maps are freed through text too, so both pointers must share the slot's storage. Any
            // string or map placed in a slot has to come from QdMem_Alloc.
            if (type == INIT_RELEASE && slot.text) QdMem_Free(slot.text);
            slot.raw = 0;
            break;
          default:
            slot.i = 0;
            break;
        }
      }
      // The counter goes back to 0, so a reset table holds no used rows until a file or the
      // defaults fill it.
      if (ref.rowCount) ref.rowCount->i = 0;
    }
    start = end + 1;
  }
  // Comes last, as the loop above would wipe the defaults.
  SetBuiltInDefaults();
}

void CBalanceTable::UnInit() {
  if (!mRefs) return;
  // Must run while mRefs still leads to the slots; afterwards the strings and maps could not be
  // found.
  InitialiseBalanceValues(INIT_RELEASE);
  free(mRefs);
  mRefs = nullptr;
  delete mIndex;
  mIndex = nullptr;
}

// Resets every value to its start state, not just the strings, and leaves the table ready for
// another load.
void CBalanceTable::FreeStrings() {
  if (mRefs) InitialiseBalanceValues(INIT_RELEASE);
}

// Finds the description entry of a field, through the index if there is one and otherwise by
// searching backwards from the end; both give the same entry. Answers 0 and leaves *entry alone
// when the block, field or row does not fit.
int CBalanceTable::LocateBalanceTableRow(const char* group, const char* field, int* entry, int hasRow,
                                         int row) const {
  int block = -1;
  if (mIndex) {
    const auto it = mIndex->blocks.find(group);
    if (it != mIndex->blocks.end()) block = it->second;
  } else {
    for (int i = CountBalanceDescriptionRows() - 1; i >= 0; --i) {
      const BalanceDescription* d = GetBalanceDescription(i);
      if ((d->kind == BALANCE_GROUP_END || d->kind == BALANCE_TABLE_END) && strcmp(d->name, group) == 0) {
        block = i;
        break;
      }
    }
  }
  if (block < 0) return 0;
  const BalanceDescription* b = GetBalanceDescription(block);
  if (hasRow) {
    // "Name[2].field" needs a table and "Name.field" a group; the other pairing is refused.
    if (b->kind != BALANCE_TABLE_END) return 0;
    // A table of 3 rows takes 0 to 2. A negative row is not tested here; Parse reads digits only
    // and so cannot pass one.
    if (row >= b->count) {
      Assert("Balance file array index too high");
      return 0;
    }
  } else if (b->kind != BALANCE_GROUP_END) {
    return 0;
  }
  if (mIndex) {
    // at() cannot miss, as Init makes a field map for every block it enters, even one without
    // fields.
    const auto& names = mIndex->fields.at(block);
    const auto it = names.find(field);
    if (it == names.end()) return 0;
    *entry = it->second;
    return 1;
  }
  for (int i = block - 1; i >= 0; --i) {
    const BalanceDescription* d = GetBalanceDescription(i);
    if (d->kind == BALANCE_GROUP_START || d->kind == BALANCE_TABLE_START) break;
    if (strcmp(d->name, field) == 0) {
      *entry = i;
      return 1;
    }
  }
  return 0;
}

// Writes the slot only if the value suits the entry's kind. A range leaves out its upper end: 0 to
// 10 takes 0 to 9. An unsigned entry takes up to 2147483647, as larger numbers arrive here
// negative.
int CBalanceTable::AssignValue(int32_t* slot, int entry, int32_t value) {
  const BalanceDescription* d = GetBalanceDescription(entry);
  switch (d->kind) {
    case BALANCE_INT:
      break;
    case BALANCE_UINT:
      if (value < 0) {
        Assert("Balance problem: invalid -ve value specified");
        return 0;
      }
      break;
    case BALANCE_INT_RANGE:
      if (value < d->minimum || value >= d->maximum) {
        Assert("Balance Problem:  bounded value out of range");
        return 0;
      }
      break;
    default:
      Assert("Balance parser internal failure 8-(");
      break;
  }
  *slot = value;
  return 1;
}

// The same rules for floats, with the lowest value allowed and the highest refused.
int CBalanceTable::AssignValue(float* slot, int entry, float value) {
  const BalanceDescription* d = GetBalanceDescription(entry);
  switch (d->kind) {
    case BALANCE_FLOAT:
      break;
    case BALANCE_UFLOAT:
      if (value < 0) {
        Assert("Balance problem: invalid -ve value specified");
        return 0;
      }
      break;
    case BALANCE_FLOAT_RANGE:
      if (value < d->lowest || value >= d->highest) {
        Assert("Balance Problem:  bounded value out of range");
        return 0;
      }
      break;
    default:
      Assert("Balance parser internal failure 8-(");
      break;
  }
  *slot = value;
  return 1;
}

// ---- The parser ----

int CBalanceTable::Parse(const char* name, char* text, LoadMode mode) {
  if (!mRefs || !text) return 0;
  // The reset comes before any reading, so after a failed parse the old values are gone, and those
  // read before the error stay. Other modes write over the present values.
  if (mode == LOAD_REPLACE) InitialiseBalanceValues(INIT_RELEASE);
  // Removes carriage returns within the caller's buffer. The text can only get shorter, so the
  // write position does not overtake the read position.
  char* to = text;
  for (const char* from = text; *from; ++from)
    if (*from != '\r') *to++ = *from;
  *to = '\0';

  const std::string label = std::string(name ? name : "").substr(0, kNameInDiagnostic);
  const char* p = text;
  while (*p) {
    const char* lineStart = p;
    SkipBlanks(p);
    if (!*p) break;
    if (*p == '#') {
      p = NextLine(p);
      continue;
    }
    // The line the statement starts on decides where the next one starts, whatever its values took.
    lineStart = p;
    char group[kMaxName + 1];
    // The result is not needed: an empty name leaves group[0] zero, and the tests below refuse it.
    ReadName(p, group, false);
    std::string H = "Balance file " + label + " parse error\nGroup name problem (" + group + ")\n";
    bool hasRow = false;
    int32_t row = 0;
    // A statement is either "Group.field value" or "Table[3].field value"; several fields may be
    // joined by dots, as in "Table[3].a.b 5 7", which sets a to 5 and b to 7.
    if (group[0] && *p == '[') {
      ++p;
      if (!IsDigit(*p)) {
        Diagnose(H);
        return 0;
      }
      int64_t value = 0;
      while (IsDigit(*p)) {
        value = value * 10 + (*p++ - '0');
        // Held at the largest 32-bit number so the sum cannot overflow; such a row is then refused
        // by the lookup unless the table is that long.
        if (value > 2147483647) value = 2147483647;
      }
      if (p[0] != ']' || p[1] != '.') {
        Diagnose(H);
        return 0;
      }
      p += 2;
      hasRow = true;
      row = static_cast<int32_t>(value);
    } else if (group[0] && *p == '.') {
      ++p;
    } else {
      Diagnose(H);
      return 0;
    }
    const std::string R = hasRow ? "[" + std::to_string(row) + "]\n" : std::string();
    char fields[kMaxFields][kMaxName + 1];
    int fieldCount = 0;
    if (!read_field_names(p, fields, fieldCount)) {
      Diagnose(H + R);
      return 0;
    }
    bool afterMap = false;
    for (int f = 0; f < fieldCount; ++f) {
      int entry = -1;
      if (!LocateBalanceTableRow(group, fields[f], &entry, hasRow, row)) {
        Diagnose(H + R + "Field: " + fields[f] + "\n");
        return 0;
      }
      const BalanceDescription* d = GetBalanceDescription(entry);
      const BalanceValueRef& ref = mRefs[entry];
      // Steps from the field's first slot by whole rows: with a stride of 2, row 3 lies 6 slots
      // on. In a group row and stride are both 0.
      BalanceSlot* slot = ref.value + static_cast<int64_t>(row) * ref.stride;
      // The counter holds the highest row named plus one, not the number of rows set: naming only
      // row 4 makes it 5, and rows 0 to 3 keep their start values. Groups have no counter.
      auto raiseRows = [&] {
        if (ref.rowCount && ref.rowCount->i < row + 1) ref.rowCount->i = row + 1;
      };
      if (d->kind == BALANCE_MAP) {
        // The map reader starts at the statement's line and takes the lines after it, so there is
        // no place for other fields' values.
        if (fieldCount > 1) {
          Diagnose(H + "Map variable error:\nMap var can be only field on line");
          return 0;
        }
        const SymbolKey* keys = nullptr;
        int keyCount = 0;
        if (d->mapKind == 1) {
          keys = kSymbolKeysA;
          keyCount = 19;
        } else if (d->mapKind == 2) {
          keys = kSymbolKeysB;
          keyCount = 16;
        } else {
          Assert(d->mapKind == 0 ? "No map_type specified in BalanceLoader/MapType"
                                 : "Unknown map_type specified in BalanceLoader/MapType");
          Diagnose(H + "Map variable error:\n");
          return 0;
        }
        RideShape* shape = nullptr;
        const char* message = nullptr;
        // Starts at the statement's line and not at p, because read_map_internal passes over that
        // line itself.
        const char* cursor = lineStart;
        if (!read_map_internal(cursor, keys, keyCount, shape, message)) {
          Diagnose(H + "Map variable error:\n" + (message ? message : ""));
          return 0;
        }
        raiseRows();
        // The old map is freed only after the new one has been read whole, so an error leaves the
        // slot's pointer valid.
        if (slot->map) QdMem_Free(slot->map);
        slot->map = shape;
        p = NextLine(cursor);
        afterMap = true;
      } else if (d->kind == BALANCE_STRING) {
        char* value = nullptr;
        if (!read_string(p, value)) {
          Diagnose(H + R + "String read error (missing value?)");
          return 0;
        }
        raiseRows();
        if (slot->text) QdMem_Free(slot->text);
        slot->text = value;
      } else if (IsFloatKind(d->kind)) {
        float value = 0;
        if (!read_float_value(p, value)) {
          Diagnose(H + R + "Value read error (missing value?)");
          return 0;
        }
        raiseRows();
        if (!AssignValue(&slot->f, entry, value)) {
          Diagnose(H + R);
          return 0;
        }
      } else {
        int32_t value = 0;
        if (!read_integer_value(p, value)) {
          Diagnose(H + R + "Value read error (missing value?)");
          return 0;
        }
        raiseRows();
        if (!AssignValue(&slot->i, entry, value)) {
          Diagnose(H + R);
          return 0;
        }
      }
    }
    // Text after the last value on the line is passed over, so remarks may stand there. After a
    // map this must not run, or the map's rows would be read as statements.
    if (!afterMap) p = NextLine(lineStart);
  }
  return 1;
}

int CBalanceTable::Load(const char* path, LoadMode mode) {
  // One open answers whether the file is there, its size and its bytes: every lookup of a game
  // path walks the layered folders letter case aside, and a level reads hundreds of these files.
  void* file = nullptr;
  if (QdFile_Open(file, path, wml::FileSystem::kModeRead) != 0 || !file) {
    // Only a replacing load reports a missing file as an error to the game; in other modes it just
    // answers 0.
    if (mode == LOAD_REPLACE) gExitError.SetError(CExitError::kFileMissing, 0, path);
    return 0;
  }
  const int32_t length = QdFile_GetSize(file);
  if (length <= 0) {
    QdFile_Close(file);
    // An empty file counts as loaded, but Parse is not called, so even a replacing load keeps the
    // present values.
    if (length == 0) return 1;
    gExitError.SetError(CExitError::kFileMissing, 0, path);
    return 0;
  }
  // One byte more than the file, for the terminator that ends every scan in Parse.
  char* text = static_cast<char*>(QdMem_Alloc(static_cast<uint32_t>(length) + 1));
  int32_t read = 0;
  if (!text || QdFile_Read(file, text, static_cast<uint32_t>(length), &read) != 1 || read != length) {
    QdFile_Close(file);
    if (text) QdMem_Free(text);
    gExitError.SetError(CExitError::kFileMissing, 0, path);
    return 0;
  }
  QdFile_Close(file);
  text[length] = '\0';
  const int result = Parse(path, text, mode);
  QdMem_Free(text);
  return result;
}

// Loads from a file the caller has opened and still has to close. Unlike the load by path, an
// empty file is an error here, and the name is only used in messages.
int CBalanceTable::Load(const char* name, wml::FileSystem::CFile& file, LoadMode mode) {
  const int32_t size = file.GetSize();
  if (size <= 0) {
    gExitError.SetError(CExitError::kFileMissing, 0, name);
    return 0;
  }
  char* text = static_cast<char*>(QdMem_Alloc(static_cast<uint32_t>(size) + 1));
  if (!text) {
    gExitError.SetError(CExitError::kBadData, 0, name);
    return 0;
  }
  // A short read is refused, so a file cut off part way is not parsed and the present values stay.
  if (file.Read(text, static_cast<uint32_t>(size)) != size) {
    QdMem_Free(text);
    gExitError.SetError(CExitError::kFileMissing, 0, name);
    return 0;
  }
  text[size] = '\0';
  const int result = Parse(name, text, mode);
  QdMem_Free(text);
  return result;
}
