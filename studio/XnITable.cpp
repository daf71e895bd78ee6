/*
 * Loads string tables and runs their rows, whose words carry an operation code in the low byte and
 * an argument in the upper 24 bits. TableFactory checks the file, sets the bounds of each row and
 * picks up the converters already open in the index. FormatString gathers the caller's tags and
 * lets DoFormat walk the row into an output buffer, while GetConstString points straight at the
 * text of a plain row. Both paths report the lookup to a capture object shared by the process,
 * which writes only when its environment variable named a file that could be opened.
 */
#include "studio/XnITable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "studio/StaticUnicodeBuffer.h"
#include "studio/XnIUnicodeToMB.h"

using wml::FileSystem::CFile;

namespace {

// Four bytes of magic, then the table's id and its row count, each a 32-bit word.
constexpr uint32_t kHeaderSize = 12;

uint32_t Word32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reads arguments until a null pointer, which the caller must pass last. The null is stored as
// well, because FindVariableTag stops on it.
std::vector<XnVTag*> CollectTags(va_list args) {
  std::vector<XnVTag*> tags;
  while (XnVTag* tag = va_arg(args, XnVTag*)) tags.push_back(tag);
  tags.push_back(nullptr);
  return tags;
}

// Scripted runs learn which rows a session looks up by naming a file in KVL_TEXT_CAPTURE: the first
// lookup of each row appends "table<TAB>row<TAB>text" to it, the text being the row's literals with
// "%{n}" where variable n goes. The file is opened once, never through a link; at most kCaptureRows
// rows are written.
class LookupCapture {
 public:
  static LookupCapture& Get() {
    static LookupCapture* capture = new LookupCapture;  // kept to the end: tables go after statics
    return *capture;
  }
  // The descriptor is set in the constructor and not changed later, so it is read without the
  // lock.
  bool On() const { return m_fd >= 0; }
  // The ids of the tables made while capturing, which the lookups are noted under.
  void Made(const XnITable* table, uint32_t id) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_ids[table] = id;
  }
  // A later table may be allocated at the same address, and a leftover entry would note its rows
  // under the wrong id.
  void Gone(const XnITable* table) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_ids.erase(table);
  }
  void Note(const XnITable* of, uint32_t row, const XnITable::Row& words) {
    // Leaves before taking the lock, so runs without a capture pay only for this test.
    if (m_fd < 0) return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto id = m_ids.find(of);
    const uint32_t table = id == m_ids.end() ? 0 : id->second;
    // Table and row share one 64-bit key: table 2, row 5 gives 0x200000005. The limit is tested
    // first, so the set stops growing once it is full.
    if (m_seen.size() >= kCaptureRows || !m_seen.insert(uint64_t{table} << 32 | row).second) return;
    std::string line = std::to_string(table) + '\t' + std::to_string(row) + '\t';
    if (!words.start) line += "(no such row)";  // the table is shorter
    // Walks the words as DoFormat does, but a damaged row only ends the walk: the text gathered so
    // far is still written.
    for (const uint8_t* p = words.start; p && words.end - p >= 4;) {
      const uint32_t word = Word32(p);
      p += 4;
      if ((word & 0xFF) == kRowEnd) break;
      if ((word & 0xFF) == kRowVariable) line += "%{" + std::to_string(word >> 8) + "}";
      // Parameter words are stepped over, or their raw values would be read as operations.
      if ((word & 0xFF) == kRowParams) {
        if (static_cast<size_t>(words.end - p) / 4 < (word >> 8)) break;
        p += size_t{word >> 8} * 4;
      }
      if ((word & 0xFF) != kRowLiteral) continue;
      const size_t padded = (size_t{word >> 8} + 3) & ~size_t{3};
      if (static_cast<size_t>(words.end - p) < padded) break;
      for (size_t i = 0; i < (word >> 8); ++i)
        line += p[i] == '\t' || p[i] == '\n' || p[i] == '\r' ? ' ' : static_cast<char>(p[i]);  // one line a row
      p += padded;
    }
    line += '\n';
    // write may take only part of the line, so the rest is sent again from where it stopped. On an
    // error the row is given up, and as it is already in m_seen it is not tried again.
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = write(m_fd, line.data() + done, line.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  static constexpr size_t kCaptureRows = 65536;
  LookupCapture() {
    const char* path = std::getenv("KVL_TEXT_CAPTURE");
    // A failed open returns -1, which leaves the capture off. O_APPEND puts each write at the end
    // of the file, and the mode lets only the owner read a newly created one.
    if (path && *path) m_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  int m_fd = -1;
  std::mutex m_mutex;
  std::unordered_set<uint64_t> m_seen;
  std::unordered_map<const XnITable*, uint32_t> m_ids;
};

}  // namespace

XnITable::~XnITable() {
  if (LookupCapture::Get().On()) LookupCapture::Get().Gone(this);
  // These are the references that GetPreOpenedResource added when the table was loaded.
  if (m_mbToUnicode) m_mbToUnicode->Release();
  if (m_unicodeToMB) m_unicodeToMB->Release();
}

// Ordinary references use the manager calls, so for a table the callers' references and the
// index's end up in the same count.
int32_t XnITable::AddRef() { return ManagerAddRef(); }
int32_t XnITable::Release() { return ManagerRelease(); }

XnVTag* XnITable::FindVariableTag(uint32_t number, XnVTag* const*& cursor) {
  while (true) {
    XnVTag* tag = *cursor++;
    if (!tag || tag->m_magic != kVTagMagic) return nullptr;
    if (tag->m_number == number) return tag;
  }
}

// Returns 0 only on reaching an end word. Text appended before a failure stays in the buffer, so
// callers must go by the status.
int32_t XnITable::DoFormat(CStaticBuffer& buffer, uint32_t row, XnVTag* const* tags) {
  LookupCapture::Get().Note(this, row, row < m_rowCount ? m_rows[row] : Row{nullptr, nullptr});
  if (row >= m_rowCount) return -1;
  const uint8_t* p = m_rows[row].start;
  const uint8_t* const end = m_rows[row].end;
  // Collects the parameter and option words that come ahead of a variable.
  XnVarFormat format;
  while (end - p >= 4) {
    const uint32_t word = Word32(p);
    p += 4;
    // The word 0x00000501 is code 1 with argument 5: a literal of five bytes, which takes eight in
    // the row because text is padded to whole words.
    const uint32_t argument = word >> 8;
    switch (word & 0xFF) {
      case kRowEnd:
        buffer.Close();
        return 0;
      case kRowLiteral: {
        const size_t padded = (size_t{argument} + 3) & ~size_t{3};
        if (static_cast<size_t>(end - p) < padded) return -1;
        buffer.AppendMB(reinterpret_cast<const char*>(p), static_cast<int32_t>(argument));
        p += padded;
        break;
      }
      case kRowVariable: {
        // Each variable searches from the first tag again, so a row may use tags in any order and
        // more than once.
        XnVTag* const* cursor = tags;
        XnVTag* tag = tags ? FindVariableTag(argument, cursor) : nullptr;
        if (!tag || tag->Format(buffer, format) < 0) return -1;
        // Options hold for one variable only; without this reset they would carry over to the
        // next.
        format = XnVarFormat{};
        break;
      }
      case kRowParams:
        if (static_cast<size_t>(end - p) / 4 < argument) return -1;
        // Points into the table's own data without a copy, so it is valid only while the table
        // lives.
        format.params = reinterpret_cast<const uint32_t*>(p);
        p += size_t{argument} * 4;
        break;
      case kRowOptionC:
        format.optionC = argument;
        break;
      case kRowOptionB:
        // Options A and B take the top 16 bits and ignore bits 8 to 15, while option C takes all
        // 24: 0x00030005 sets optionB to 3.
        format.optionB = static_cast<uint16_t>(word >> 16);
        break;
      case kRowOptionA:
        format.optionA = static_cast<uint16_t>(word >> 16);
        break;
      default:
        return -1;
    }
  }
  // Ran off the data without an end word.
  return -1;
}

int32_t XnITable::FormatString(char16_t* out, uint32_t size, uint32_t row, ...) {
  va_list args;
  va_start(args, row);
  const std::vector<XnVTag*> tags = CollectTags(args);
  va_end(args);
  if (!out || size == 0) return -1;
  CStaticUnicodeBuffer buffer(out, out + size, m_mbToUnicode);
  const int32_t status = DoFormat(buffer, row, tags.data());
  // DoFormat closes the buffer only at an end word, so this call covers the rows that fail
  // earlier.
  buffer.Close();
  return status;
}

int32_t XnITable::FormatString(char* out, uint32_t size, uint32_t row, ...) {
  va_list args;
  va_start(args, row);
  const std::vector<XnVTag*> tags = CollectTags(args);
  va_end(args);
  if (!out || size == 0) return -1;
  CStaticMBBuffer buffer(out, out + size, m_unicodeToMB);
  const int32_t status = DoFormat(buffer, row, tags.data());
  buffer.Close();
  return status;
}

// The pointer returned leads into the table's data and is valid only while the table exists.
const char* XnITable::GetConstString(uint32_t row) const {
  LookupCapture::Get().Note(this, row, row < m_rowCount ? m_rows[row] : Row{nullptr, nullptr});
  if (row >= m_rowCount) return nullptr;
  const uint8_t* p = m_rows[row].start;
  const uint8_t* const end = m_rows[row].end;
  // The shortest row that qualifies is a literal word and an end word, eight bytes.
  if (end - p < 8) return nullptr;
  const uint32_t word = Word32(p);
  if ((word & 0xFF) != kRowLiteral) return nullptr;
  const size_t padded = (size_t{word >> 8} + 3) & ~size_t{3};
  if (static_cast<size_t>(end - p) < 4 + padded + 4) return nullptr;
  // The whole word must be zero, not just its code byte, because it also terminates the text: a
  // four-byte literal has no padding, so its terminator is the first byte of this word.
  if (Word32(p + 4 + padded) != 0) return nullptr;
  return reinterpret_cast<const char*>(p + 4);
}

int32_t TableFactory::CreateInterface(CFile& file, XnResource** out, uint32_t id, XnIResourceIndex* index) {
  *out = nullptr;
  uint8_t header[kHeaderSize];
  if (file.Read(header, kHeaderSize) != static_cast<int32_t>(kHeaderSize)) return -1;
  // The id in the file must equal the id of the index entry, so a file stored under another entry
  // is refused.
  if (std::memcmp(header, "WMST", 4) != 0 || Word32(header + 4) != id) return -1;
  const uint32_t count = Word32(header + 8);
  std::vector<uint8_t> data;
  if (!ReadRest(file, data)) return -1;
  // The offsets, and a word at every row start, must lie inside the data.
  if (count > data.size() / 4) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = Word32(data.data() + 4 * size_t{i});
    // Offsets count from the end of the header, where the offset list begins. Subtracting avoids
    // overflow: in 20 bytes of data, offset 16 leaves one word and passes, while 17 leaves three
    // bytes and fails.
    if (offset > data.size() || data.size() - offset < 4) return -1;
  }
  XnITable* table = new (std::nothrow) XnITable;
  if (!table) return -1;
  table->m_data = std::move(data);
  if (LookupCapture::Get().On()) LookupCapture::Get().Made(table, id);
  table->m_rowCount = count;
  table->m_rows.resize(count);
  // Taken after the move, as the rows point into the table's own vector, which must not be resized
  // from here on.
  const uint8_t* base = table->m_data.data();
  const uint8_t* end = base + table->m_data.size();
  for (uint32_t i = 0; i < count; ++i) table->m_rows[i] = {base + Word32(base + 4 * size_t{i}), end};
  if (index) {
    XnResource* converter = nullptr;
    // A converter is used only if it is already open, so entries 1 and 2 must be opened before the
    // tables that need them; otherwise the pointer stays null. The type is checked first because
    // the static_cast below cannot check it.
    XnIResourceIndex::resourceIndexItem* item = index->GetItem(2);
    if (index->GetResourceType(item) == kResUnicodeToMB && index->GetPreOpenedResource(item, &converter) == 0)
      table->m_unicodeToMB = static_cast<XnIUnicodeToMB*>(converter);
    converter = nullptr;
    item = index->GetItem(1);
    if (index->GetResourceType(item) == kResMBToUnicode && index->GetPreOpenedResource(item, &converter) == 0)
      table->m_mbToUnicode = static_cast<XnIMBToUnicode*>(converter);
  }
  *out = table;
  return 0;
}
