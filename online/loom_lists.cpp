/*
 * Decodes the list replies of the online server into the packed records the game reads.
 * ListDecoding checks the reply's header and its column signature against the query table, then
 * Step reads rows into cells, has the table's row function lay each one out in an InfoWriter, and
 * finally gives the records out as a list. Texts live in separate arena blocks that the records
 * refer to by offset. Once a list is handed over with Hold, its records and texts stay in a shared
 * table until a sweep finds the list's use count down to one.
 */
#include "online/loom_lists.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/arena.h"
#include "online/loom_frame.h"

namespace kvl::online::lists {

namespace {

using loom::GetU16;
using loom::GetU32;

// The numbers are the cases of TakeValue, so a code added here needs its case there.
struct CodeName {
  const char* name;
  uint32_t number;
};
constexpr CodeName kCodes[] = {{"i4", 1}, {"f4", 2}, {"sz", 3}, {"uz", 4}, {"bg", 5}, {"dt", 6}, {"rm", 7}};

constexpr uint32_t kWideCount = 4;
// This limit includes the terminating zero, while the wide limit below counts the bytes of the
// text alone: 512 bytes are 256 units.
constexpr size_t kLongestNarrow = 514;
constexpr size_t kLongestWide = 512;
constexpr size_t kLongestBytes = 514;
constexpr size_t kGuidBytes = 16;

// The row function picks cells by position in this string, so moving a code here means changing
// the indices in ParkRow.
const char kParkSignature[] = "uz,uz,i4,bg,uz,uz,i4,i4,i4,i4,i4,sz,dt,i4,i4,i4,i4,i4";

// One value of a column checked and passed over: its length in the row, or 0 when it does not fit.
// When into is given the value is also copied there as StreamOutRow keeps it.
size_t TakeValue(uint32_t code, const unsigned char* at, size_t left, Cell* into) {
  // 0 can mean failure because even an empty value takes space: one byte for sz, two for a counted
  // one. The text "abc" as sz takes 4 bytes, and a uz with a count of 6 takes 8.
  switch (code) {
    case 1:
    case 2:
      if (left < 4) return 0;
      if (into) {
        std::memcpy(into->data.data(), at, 4);
        into->length = 4;
      }
      return 4;
    case 3: {
      const void* zero = std::memchr(at, 0, std::min(left, kLongestNarrow));
      if (!zero) return 0;
      const size_t n = static_cast<size_t>(static_cast<const unsigned char*>(zero) - at) + 1;
      if (into) {
        std::memcpy(into->data.data(), at, n);
        into->length = static_cast<uint32_t>(n);
      }
      return n;
    }
    case 4: {
      if (left < 2) return 0;
      const size_t n = GetU16(at);
      // left is at least 2 here, so the subtraction cannot wrap round.
      if (n > left - 2 || n > kLongestWide) return 0;
      if (into) {
        std::memcpy(into->data.data(), at + 2, n);
        // A zero unit, and one byte more, so that an odd count cannot read an earlier row's bytes
        // as part of this text.
        std::memset(into->data.data() + n, 0, 3);
        into->length = static_cast<uint32_t>(n);
      }
      return 2 + n;
    }
    case 5:
    case 7: {
      if (left < 2) return 0;
      const size_t n = GetU16(at);
      if (n > std::min(left - 2, kLongestBytes)) return 0;
      if (into) {
        std::memcpy(into->data.data(), at + 2, n);
        // A GUID shorter than 16 bytes reads zeros after it, never an earlier row's bytes.
        if (n < kGuidBytes) std::memset(into->data.data() + n, 0, kGuidBytes - n);
        into->length = static_cast<uint32_t>(n);
      }
      return 2 + n;
    }
    case 6:
      if (left < 6) return 0;
      if (into) {
        std::memcpy(into->data.data(), at, 6);
        into->length = 6;
      }
      return 6;
    default:
      return SIZE_MAX;  // consumes nothing
  }
}

// Reads one row: the cells the decoder reads get their values, the columns after them are checked
// and passed over. The position after the row, or null.
const unsigned char* ReadRow(std::vector<Cell>& cells, const std::vector<uint32_t>& more, const unsigned char* at,
                             const unsigned char* end) {
  // Fills the cells and returns where the extra columns begin; these follow the known ones
  // directly, so they must be measured to find the next row.
  at = StreamOutRow(cells, at, end);
  if (!at) return nullptr;
  for (uint32_t code : more) {
    const size_t n = TakeValue(code, at, static_cast<size_t>(end - at), nullptr);
    if (n == 0) return nullptr;
    if (n != SIZE_MAX) at += n;
  }
  return at > end ? nullptr : at;
}

// A received signature may be written with commas or without: "i4,uz" steps by 3 and "i4uz" by 2.
// The table's own signatures have commas, hence the fixed step of 3 in SignatureFits.
size_t SignatureStep(const std::string& signature) { return signature.find(',') != std::string::npos ? 3 : 2; }

// The expected codes must open the received signature, two characters at a time.
bool SignatureFits(const char* expected, const std::string& received) {
  const size_t expected_length = std::strlen(expected);
  const size_t step = SignatureStep(received);
  size_t r = 0;
  for (size_t e = 0; e < expected_length; e += 3, r += step) {
    if (r + 2 > received.size()) return false;
    if (expected[e] != received[r] || expected[e + 1] != received[r + 1]) return false;
  }
  return true;
}

// Takes the four bytes as they are, so an f4 column passes through as its bit pattern.
uint32_t WordOf(const Cell& cell) { return GetU32(cell.data.data()); }

int32_t SignedOf(const Cell& cell) { return static_cast<int32_t>(WordOf(cell)); }

}  // namespace

// The second character is looked at only when the first matches, so a string that ends early is
// not read past its terminator. 0 means an unknown code.
uint32_t CodeType(const char* two) {
  for (const CodeName& code : kCodes)
    if (two[0] == code.name[0] && two[0] != 0 && two[1] == code.name[1]) return code.number;
  return 0;
}

const unsigned char* StreamOutRow(std::vector<Cell>& cells, const unsigned char* position, const unsigned char* end) {
  // A row must have at least one byte left. When a later column fails, earlier cells have already
  // been overwritten, so after null the cells must not be used.
  if (!position || position >= end) return nullptr;
  for (Cell& cell : cells) {
    const size_t n = TakeValue(cell.code, position, static_cast<size_t>(end - position), &cell);
    if (n == 0) return nullptr;
    if (n != SIZE_MAX) position += n;
  }
  return position > end ? nullptr : position;
}

std::u16string WideAt(const unsigned char* data) {
  std::u16string text;
  // Units are read low byte first, up to a zero unit or 257 units, whichever comes first.
  for (size_t i = 0; i < 257; ++i) {
    const auto unit = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

InfoWriter::InfoWriter(uint32_t size, size_t count) : record_size(size), records(count * size + 8) {}

InfoWriter::~InfoWriter() {
  // Frees the texts of a writer that was never handed over; Hold leaves this list empty.
  for (void* block : blocks) ArenaFree(block);
}

// Copied bytewise because many fields are not aligned: server records have texts at offset 22,
// park records words at 86.
void InfoWriter::Word(size_t row, size_t offset, uint32_t value) { std::memcpy(At(row, offset), &value, 4); }

void InfoWriter::Wide(size_t row, size_t offset, const std::u16string& text) {
  // One unit more than the text, left zero as its terminator. An empty text thus still gets a
  // block, and a record offset of 0 means that the allocation failed.
  void* block = ArenaAllocZeroed((text.size() + 1) * sizeof(char16_t));
  if (!block) return;  // the record keeps 0: no text
  blocks.push_back(block);
  std::memcpy(block, text.data(), text.size() * sizeof(char16_t));
  Word(row, offset, ArenaOffset(block));
}

void InfoWriter::Narrow(size_t row, size_t offset, const std::string& text) {
  void* block = ArenaAllocZeroed(text.size() + 1);
  if (!block) return;
  blocks.push_back(block);
  std::memcpy(block, text.data(), text.size());
  Word(row, offset, ArenaOffset(block));
}

void InfoWriter::Hold(int32_t* use_count, std::function<void()> release_list) {
  // Moving a vector keeps its storage, so pointers into the records stay valid. The closure below
  // holds the area, and with it the records live until the entry is erased from the held lists.
  auto area = std::make_shared<std::vector<unsigned char>>(std::move(records));
  auto texts = std::make_shared<std::vector<void*>>(std::move(blocks));
  records.clear();
  blocks.clear();
  HeldLists().push_back(HeldList{use_count,
                                 [area, texts, release_list] {
                                   for (void* block : *texts) ArenaFree(block);
                                   texts->clear();
                                   release_list();
                                 },
                                 texts});
}

std::vector<HeldList>& HeldLists() {
  static std::vector<HeldList> held;
  return held;
}

// Without a limit, each list no longer in use goes in one call.
void SweepHeldLists() { SweepHeldLists(SIZE_MAX); }

// The limit is shared by all lists of one call. With a limit of 100, an unused list of 250 texts
// loses 100, 100 and then 50 over three calls, and is released in the third.
void SweepHeldLists(size_t blocks) {
  std::vector<HeldList>& held = HeldLists();
  for (size_t i = 0; i < held.size();) {
    // A count above 1 means the list is still in use elsewhere; it is passed over and looked at
    // again on the next sweep.
    if (*held[i].useCount > 1) {
      ++i;
      continue;
    }
    // The newest blocks first, a share at a time; the list goes once its texts are gone.
    std::vector<void*>& texts = *held[i].texts;
    for (; blocks > 0 && !texts.empty(); --blocks) {
      ArenaFree(texts.back());
      texts.pop_back();
    }
    // The share is used up; the entry stays, with fewer texts, for the next sweep to go on with.
    if (!texts.empty()) return;
    held[i].release();
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CityRow(InfoWriter& w, size_t row, const std::vector<Cell>& c) {
  w.Word(row, 0, WordOf(c[0]));
  w.Wide(row, 4, WideAt(c[1].data.data()));
  w.Wide(row, 8, WideAt(c[2].data.data()));
  // Columns 3 to 5 are f4, and their bits are stored unchanged.
  w.Word(row, 12, WordOf(c[3]));
  w.Word(row, 16, WordOf(c[4]));
  w.Word(row, 20, WordOf(c[5]));
  w.Word(row, 24, WordOf(c[10]));
  w.Wide(row, 28, WideAt(c[9].data.data()));
  w.Word(row, 32, WordOf(c[6]));
  w.Word(row, 36, WordOf(c[7]));
  w.Word(row, 40, WordOf(c[8]));
  w.Word(row, 44, WordOf(c[11]));
}

// The fields follow the record's layout, not the order of the columns. They fill 102 bytes, the
// last word at offset 98, which must agree with the size in kQueries.
void ParkRow(InfoWriter& w, size_t row, const std::vector<Cell>& c) {
  w.Word(row, 0, WordOf(c[2]));
  w.Wide(row, 4, WideAt(c[4].data.data()));
  w.Wide(row, 8, WideAt(c[5].data.data()));
  w.Wide(row, 12, WideAt(c[0].data.data()));
  w.Word(row, 16, WordOf(c[13]));
  w.Word(row, 20, WordOf(c[8]));
  w.Word(row, 24, WordOf(c[6]));
  w.Word(row, 28, WordOf(c[7]));
  // The text's characters are right-aligned on bit 255; "0" clears, anything else sets.
  const auto* text = reinterpret_cast<const char*>(c[11].data.data());
  const size_t n = strnlen(text, c[11].data.size());
  unsigned char* bits = w.At(row, 32);
  // For the text "101", n is 3 and the characters fall on bits 253, 254 and 255, so the last of
  // the 32 bytes becomes 5. Of a text longer than 256 characters, only the last 256 count.
  for (size_t k = 0; k < n; ++k) {
    if (n - k > 256 || text[k] == '0') continue;
    const size_t b = 256 - n + k;
    bits[b / 8] |= static_cast<unsigned char>(128 >> (b % 8));
  }
  const int32_t visits = SignedOf(c[9]);
  w.Word(row, 64, visits == 1 || visits == 3 ? 1 : 0);
  w.Narrow(row, 68, loom::LoomGuidText(c[3].data.data()));
  w.Word(row, 72, WordOf(c[10]));
  w.Wide(row, 76, WideAt(c[1].data.data()));
  const unsigned char* date = c[12].data.data();
  // The three 16-bit words are stored in reverse order: the first at offset 84, the second at 82
  // and the third at 80.
  for (int i = 0; i < 3; ++i) {
    const uint16_t word = GetU16(date + 2 * i);
    std::memcpy(w.At(row, 84 - 2 * static_cast<size_t>(i)), &word, 2);
  }
  w.Word(row, 86, WordOf(c[14]));
  w.Word(row, 90, WordOf(c[15]));
  const uint32_t rank = WordOf(c[16]);
  // A rank of 0 becomes the largest signed 32-bit number, so it compares above the real ranks
  // instead of below them.
  w.Word(row, 94, rank == 0 ? 2147483647u : rank);
  w.Word(row, 98, WordOf(c[17]));
}

void ServerRow(InfoWriter& w, size_t row, const std::vector<Cell>& c) {
  w.Word(row, 0, WordOf(c[0]));
  w.Word(row, 4, WordOf(c[2]));
  w.Wide(row, 8, WideAt(c[1].data.data()));
  w.Wide(row, 12, WideAt(c[3].data.data()));
  w.Word(row, 16, WordOf(c[4]));
  // Only the low 16 bits fit the field: 70000 would be stored as 4464.
  const auto low = static_cast<uint16_t>(WordOf(c[5]));
  std::memcpy(w.At(row, 20), &low, 2);
  w.Wide(row, 22, WideAt(c[6].data.data()));
  w.Wide(row, 26, WideAt(c[7].data.data()));
  w.Word(row, 30, WordOf(c[8]));
  w.Wide(row, 34, WideAt(c[9].data.data()));
}

void ThemeRow(InfoWriter& w, size_t row, const std::vector<Cell>& c) {
  w.Word(row, 0, WordOf(c[0]));
  w.Wide(row, 4, WideAt(c[1].data.data()));
  w.Wide(row, 8, WideAt(c[2].data.data()));
  w.Wide(row, 12, WideAt(c[3].data.data()));
}

void RideRow(InfoWriter& w, size_t row, const std::vector<Cell>& c) {
  w.Word(row, 0, WordOf(c[0]));
  w.Wide(row, 4, WideAt(c[1].data.data()));
  w.Wide(row, 8, WideAt(c[2].data.data()));
  // The whole 16 bytes can be copied even from a shorter value, because TakeValue fills the rest
  // with zeros.
  std::memcpy(w.At(row, 12), c[3].data.data(), kGuidBytes);
  w.Word(row, 28, WordOf(c[4]));
  w.Word(row, 32, WordOf(c[5]));
  w.Wide(row, 36, WideAt(c[6].data.data()));
  w.Word(row, 40, WordOf(c[7]));
  w.Word(row, 44, WordOf(c[8]));
  w.Word(row, 48, WordOf(c[9]));
}

void LanguageRow(InfoWriter& w, size_t row, const std::vector<Cell>& c) {
  w.Wide(row, 0, WideAt(c[0].data.data()));
  w.Wide(row, 4, WideAt(c[1].data.data()));
}

// Each entry ties a query to the code reported to the game, the record name and size, the expected
// columns, and the functions that lay out and give the list. The column count must match the
// signature and cover each index the row function uses, and the size must cover each offset it
// writes.
const Query kQueries[12] = {
    {1, 2, "ccCityInfo", 48, "i4,uz,uz,f4,f4,f4,i4,i4,i4,uz,i4,i4", 12, CityRow, GiveList<ccCityInfo>},
    {2, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {3, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {4, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {5, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {6, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {10, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {11, 3, "ccParkInfo", 102, kParkSignature, 18, ParkRow, GiveList<ccParkInfo>},
    {7, 4, "ccServerInfo", 38, "i4,uz,i4,uz,i4,i4,uz,uz,i4,uz", 10, ServerRow, GiveList<ccServerInfo>},
    {8, 5, "ccThemeInfo", 16, "i4,uz,uz,uz", 4, ThemeRow, GiveList<ccThemeInfo>},
    {9, 6, "ccRideInfo", 52, "i4,uz,uz,bg,i4,i4,uz,i4,i4,i4", 10, RideRow, GiveList<ccRideInfo>},
    {12, 9, "LanguageInfo", 8, "uz,uz", 2, LanguageRow, GiveList<LanguageInfo>},
};

ListDecoding::ListDecoding(uint16_t status, const unsigned char* payload, size_t size) {
  // Each early return below leaves the decoding finished with the answer set so far; only a reply
  // that passes all the checks clears this at the end.
  done_ = true;
  if (size < 4) {
    answer_ = {true, -1, nullptr};
    return;
  }
  const uint32_t query_id = GetU32(payload);
  std::string signature;
  // The signature starts at byte 16, after four 32-bit words, and must have its terminating zero
  // within the payload; otherwise the other words are not read.
  const void* zero = size > 16 ? std::memchr(payload + 16, 0, size - 16) : nullptr;
  if (status != 3 && zero) {
    row_count_ = named_ = GetU32(payload + 4);
    const uint32_t rows_length = GetU32(payload + 8);
    stamp_ = static_cast<int32_t>(GetU32(payload + 12));
    const auto* signature_end = static_cast<const unsigned char*>(zero);
    signature.assign(reinterpret_cast<const char*>(payload + 16), static_cast<size_t>(signature_end - payload - 16));
    at_ = signature_end + 1;
    // The length the server names is cut to what arrived: if it says 500 and 120 bytes follow the
    // signature, the rows end after 120.
    end_ = at_ + std::min<size_t>(rows_length, static_cast<size_t>(payload + size - at_));
  }
  if (query_id == 100 || query_id == 101) {
    answer_ = {true, row_count_ != 0 ? 0 : -1, nullptr};
    return;
  }
  for (const Query& q : kQueries)
    if (q.id == query_id) {
      query_ = &q;
      break;
    }
  if (!query_) return;
  // Set before the signature is checked, so an empty or unfitting reply still answers with the
  // query's code, but without a list.
  answer_ = {true, query_->code, nullptr};
  if (row_count_ == 0 || !SignatureFits(query_->signature, signature)) return;

  // The decoder reads the table's columns; any further columns are checked and passed over.
  size_t known = 0;
  const size_t step = SignatureStep(signature);
  for (size_t at = 0; at < signature.size(); at += step) {
    const uint32_t code = at + 1 < signature.size() ? CodeType(signature.c_str() + at) : 0;
    // Unknown codes are skipped without taking a cell, so they do not shift the columns after
    // them.
    if (code == 0) continue;
    ++known;
    if (cells_.size() < query_->columns) {
      cells_.emplace_back();
      cells_.back().code = code;
    } else {
      more_.push_back(code);
    }
  }
  if (known < query_->columns) return;
  writer_ = std::make_unique<InfoWriter>(query_->record_size, 0);
  done_ = false;
}

ListDecoding::~ListDecoding() = default;

// The budget counts columns. A row of 18 known and 2 further columns costs 20, so a budget of 50
// reads two rows and leaves 10 to the caller. Returns true once the answer is ready, and also on
// later calls.
bool ListDecoding::Step(size_t& budget) {
  if (done_) return true;
  const size_t cost = cells_.size() + more_.size();
  // At least one row a step, however many columns it has, so that every step moves on.
  for (bool first = true; rows_ < row_count_ && (first || budget >= cost); first = false) {
    budget -= std::min(budget, cost);
    const unsigned char* next = ReadRow(cells_, more_, at_, end_);
    if (!next) {
      // A damaged or missing row ends the list rather than failing it: the rows before it are
      // still given out.
      row_count_ = static_cast<uint32_t>(rows_);  // the table's rows end here
      break;
    }
    // Grows by one row at a time, so a huge row count claimed by the server allocates nothing by
    // itself.
    writer_->records.resize((rows_ + 1) * writer_->record_size + 8);
    query_->decode(*writer_, rows_, cells_);
    at_ = next;
    ++rows_;
  }
  if (rows_ < row_count_) return false;
  // Passes the number of rows really decoded, which can be lower than the number the server named.
  answer_ = {true, query_->code, query_->give(*writer_, static_cast<int32_t>(rows_), stamp_)};
  done_ = true;
  return true;
}

ListAnswer ListDecoding::Answer() const { return answer_; }

size_t ListDecoding::Rows() const { return rows_; }

ListAnswer DecodeList(uint16_t status, uint32_t /*request*/, const unsigned char* payload, size_t size) {
  ListDecoding decoding(status, payload, size);
  // With no limit on the budget, a single Step runs to the end.
  size_t budget = SIZE_MAX;
  decoding.Step(budget);
  return decoding.Answer();
}

}  // namespace kvl::online::lists
