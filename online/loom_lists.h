// List replies: the city connection answers every list query with one self-describing table (a
// query id, a row count, a stamp, a column signature and the rows), which becomes a list of the
// game's own 32-bit records with their texts in the arena. A list reaches the game with a use
// count of 2; the game lowers it when done, and the pump's sweep frees it at 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The game's list records, packed in their 32-bit layout. Texts are arena offsets of UTF-16 text;
// fields are named after the column of the list that fills them.
#pragma pack(push, 1)
struct ccCityInfo {
  int32_t col0;
  uint32_t col1Text;
  uint32_t col2Text;
  float col3;
  float col4;
  float col5;
  int32_t col10;
  uint32_t col9Text;
  int32_t col6;
  int32_t col7;
  int32_t col8;
  int32_t col11;
};
struct ccParkInfo {
  int32_t col2;
  uint32_t col4Text;
  uint32_t col5Text;
  uint32_t col0Text;
  int32_t col13;
  int32_t col8;
  int32_t col6;
  int32_t col7;
  uint8_t col11Bits[32];  // bit 0 is the top bit of the first byte
  int32_t col9Flag;       // 1 when the column held 1 or 3
  uint32_t col3GuidText;  // arena offset of the narrow GUID text
  int32_t col10;
  uint32_t col1Text;
  uint16_t col12Third;
  uint16_t col12Second;
  uint16_t col12First;
  int32_t col14;
  int32_t col15;
  int32_t col16;  // 0 arrives as 2147483647
  int32_t col17;
};
struct ccServerInfo {
  int32_t col0;
  int32_t col2;
  uint32_t col1Text;
  uint32_t col3Text;
  int32_t col4;
  uint16_t col5Low;
  uint32_t col6Text;
  uint32_t col7Text;
  int32_t col8;
  uint32_t col9Text;
};
struct ccThemeInfo {
  int32_t col0;
  uint32_t col1Text;
  uint32_t col2Text;
  uint32_t col3Text;
};
struct ccRideInfo {
  int32_t col0;
  uint32_t col1Text;
  uint32_t col2Text;
  uint8_t col3Guid[16];
  int32_t col4;
  int32_t col5;
  uint32_t col6Text;
  int32_t col7;
  int32_t col8;
  int32_t col9;
};
struct LanguageInfo {
  uint32_t col0Text;
  uint32_t col1Text;
};
#pragma pack(pop)
static_assert(sizeof(ccCityInfo) == 48 && sizeof(ccParkInfo) == 102 && sizeof(ccServerInfo) == 38);
static_assert(sizeof(ccThemeInfo) == 16 && sizeof(ccRideInfo) == 52 && sizeof(LanguageInfo) == 8);

// The list the game receives (ordinary heap); records follow each other at the record size.
template <typename T>
struct ccReceivedList {
  int32_t count;
  T* records;
  int32_t stamp;
  int32_t useCount;
};
static_assert(sizeof(ccReceivedList<ccCityInfo>) == 24);

namespace kvl::online::lists {

// One column's value of the row being read.
struct Cell {
  uint32_t code = 0;
  uint32_t length = 0;
  std::array<unsigned char, 516> data{};
};

// Column codes: "i4" 1, "f4" 2, "sz" 3, "uz" 4, "bg" 5, "dt" 6, "rm" 7; 0 for any other.
uint32_t CodeType(const char* two);

// One row into the cells; the position after it, or null when the row does not fit.
const unsigned char* StreamOutRow(std::vector<Cell>& cells, const unsigned char* position, const unsigned char* end);
// A cell's UTF-16 text up to its zero unit, at most 257 units.
std::u16string WideAt(const unsigned char* data);

// The records of one list and the arena blocks of their texts, until they are handed over.
class InfoWriter {
 public:
  InfoWriter(uint32_t record_size, size_t count);
  InfoWriter(const InfoWriter&) = delete;
  InfoWriter& operator=(const InfoWriter&) = delete;
  ~InfoWriter();

  unsigned char* At(size_t row, size_t offset) { return records.data() + row * record_size + offset; }
  void Word(size_t row, size_t offset, uint32_t value);
  // A text in a fresh zero-filled arena block; the block's offset goes into the record.
  void Wide(size_t row, size_t offset, const std::u16string& text);
  void Narrow(size_t row, size_t offset, const std::string& text);

  // The list object over the records, registered in HeldLists.
  template <typename T>
  ccReceivedList<T>* Give(int32_t count, int32_t stamp);

  uint32_t record_size;
  std::vector<unsigned char> records;
  std::vector<void*> blocks;

 private:
  void Hold(int32_t* use_count, std::function<void()> release_list);
};

struct HeldList {
  int32_t* useCount;
  // Frees the list's arena blocks and the list object; removing the entry frees the records.
  std::function<void()> release;
  // The arena blocks of its texts, which a sweep with a budget frees a share of at a time.
  std::shared_ptr<std::vector<void*>> texts;
};
std::vector<HeldList>& HeldLists();
// Releases every held list whose use count is 1 or less.
void SweepHeldLists();
// The same, freeing at most `blocks` text blocks (a list of many rows goes over several sweeps).
void SweepHeldLists(size_t blocks);

template <typename T>
void* GiveList(InfoWriter& writer, int32_t count, int32_t stamp) {
  return writer.Give<T>(count, stamp);
}

using RowDecoder = void (*)(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);
void CityRow(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);
void ParkRow(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);
void ServerRow(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);
void ThemeRow(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);
void RideRow(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);
void LanguageRow(InfoWriter& writer, size_t row, const std::vector<Cell>& cells);

struct Query {
  uint32_t id;
  int code;  // the code the game receives the list under
  const char* kind;
  uint32_t record_size;
  const char* signature;
  uint32_t columns;
  RowDecoder decode;
  void* (*give)(InfoWriter& writer, int32_t count, int32_t stamp);
};
extern const Query kQueries[12];

// What the decoder asks of the pump: one callback with a code and a list (maybe none), or none.
struct ListAnswer {
  bool call = false;
  int code = 0;
  void* list = nullptr;
};
// A city reply of type 1100 whose status is 0, 3 or 7 and above.
ListAnswer DecodeList(uint16_t status, uint32_t request, const unsigned char* payload, size_t size);

// The same decoding a part at a time, so that a long list does not hold one pass of the main loop:
// each step decodes rows until its budget of cells is spent (a row costs its columns), and at least
// one row. The payload must stay in place until the decoding is done.
class ListDecoding {
 public:
  ListDecoding(uint16_t status, const unsigned char* payload, size_t size);
  ~ListDecoding();
  ListDecoding(const ListDecoding&) = delete;
  ListDecoding& operator=(const ListDecoding&) = delete;
  // Takes what it used from the budget; true once the answer is ready.
  bool Step(size_t& budget);
  // Ready once Step said so (the list is handed over then, with a use count of 2).
  ListAnswer Answer() const;
  size_t Rows() const;
  // The rows the table named, of which those from the first that did not fit on were left out.
  uint32_t RowsNamed() const { return named_; }

 private:
  ListAnswer answer_;
  bool done_ = false;
  const Query* query_ = nullptr;
  std::vector<Cell> cells_;
  std::vector<uint32_t> more_;
  const unsigned char* at_ = nullptr;
  const unsigned char* end_ = nullptr;
  uint32_t row_count_ = 0;
  uint32_t named_ = 0;
  int32_t stamp_ = 0;
  size_t rows_ = 0;
  std::unique_ptr<InfoWriter> writer_;
};

template <typename T>
ccReceivedList<T>* InfoWriter::Give(int32_t count, int32_t stamp) {
  auto* list = new ccReceivedList<T>{count, reinterpret_cast<T*>(records.data()), stamp, 2};
  Hold(&list->useCount, [list] { delete list; });
  return list;
}

}  // namespace kvl::online::lists
