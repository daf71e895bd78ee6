/*
 * Converts text between code-page bytes and UTF-16 and loads the tables this needs. Each factory
 * checks its header and builds its object; the two conversion factories fetch their payload
 * through ReadRest, which the string table loader uses as well. Towards UTF-16, NextCode cuts one
 * code from the bytes, CodeIndex numbers it and CharOf looks it up. The other way, LocateValue
 * follows ranged nodes whose layout NodesSound has checked at load.
 */
#include "studio/XnIUnicodeToMB.h"

#include <cstring>
#include <new>

#include "base/code_page_map.h"

using wml::FileSystem::CFile;

namespace {

uint16_t Word16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

constexpr uint32_t kNodeHeader = 8;

}  // namespace

bool ReadRest(CFile& file, std::vector<uint8_t>& data) {
  const int32_t size = file.GetSize();
  const int32_t position = file.GetPos();
  if (size < 0 || position < 0 || position > size) return false;
  data.resize(static_cast<size_t>(size - position));
  // An empty rest counts as success; whether that is enough is for the caller to decide.
  if (data.empty()) return true;
  return file.Read(data.data(), static_cast<uint32_t>(data.size())) == static_cast<int32_t>(data.size());
}

uint16_t XnIMBInfo::CodeIndex(uint8_t lead, uint8_t trail) const {
  if (!IsLeadByte(lead)) return static_cast<uint16_t>(lead - 1);
  // Single bytes 1 to S take the indices 0 to S - 1, and each lead byte then takes 255 more, as a
  // trail is never 0. With S = 127, lead 128 and trail 1 give 32640 + 1 - 32258 - 256 = 127, the
  // first index after the single bytes, and lead 129 with trail 1 gives 382.
  return static_cast<uint16_t>(lead * 255 + trail - 254 * m_singleByteCount - 256);
}

// When it returns false, p has not moved and index is unchanged.
bool XnIMBInfo::NextCode(const uint8_t*& p, uint16_t& index) const {
  const uint8_t lead = *p;
  if (lead == 0) return false;
  if (!IsLeadByte(lead)) {
    index = CodeIndex(lead, 0);
    ++p;
    return true;
  }
  // A lead byte without its trail ends the text: the terminator is never taken as a trail.
  if (p[1] == 0) return false;
  index = CodeIndex(lead, p[1]);
  p += 2;
  return true;
}

// Numbers codes as CodeIndex does, but does not detect the end of the text. The caller must test
// for the terminator first: byte 0 would wrap to 65535 and be handled as a lead byte.
uint16_t XnIMBInfo::GetIndex(const uint8_t*& p) const {
  const uint16_t i = static_cast<uint16_t>(*p++ - 1);
  if (i < m_singleByteCount) return i;
  const uint8_t trail = *p;
  if (trail != 0) ++p;
  return static_cast<uint16_t>((i - m_singleByteCount) * 255 + m_singleByteCount + (trail - 1));
}

int32_t XnIMBToUnicode::ConvertString(char16_t* out, const char* in, int32_t n) const {
  if (!out || n < 1) return -1;
  int32_t written = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(in ? in : "");
  uint16_t index = 0;
  int32_t status = 0;
  while (NextCode(p, index)) {
    // Tested only after another code was found, so text that fits exactly is not reported as cut:
    // with n = 4, "abc" returns 0, while "abcd" leaves "abc" and returns -1.
    if (written == n - 1) {
      status = -1;
      break;
    }
    out[written++] = CharOf(index);
  }
  out[written] = 0;
  return status;
}

// A node is four 16-bit fields, first, below, last and above, followed by one value for each
// character from first to last. Below and above are byte distances forward from the node, with 0
// for no further node, so the walk cannot loop.
uint32_t XnIUnicodeToMB::LocateValue(char16_t character) const {
  size_t node = 0;
  const size_t size = m_nodes.size();
  while (node + kNodeHeader <= size) {
    const uint8_t* p = m_nodes.data() + node;
    const uint16_t first = Word16(p), below = Word16(p + 2), last = Word16(p + 4), above = Word16(p + 6);
    uint16_t distance;
    if (character < first) {
      distance = below;
    } else if (character > last) {
      distance = above;
    } else {
      // In a node starting at 0x40, character 0x42 has its value 8 + 2 * 2 = 12 bytes into the
      // node.
      const size_t at = node + kNodeHeader + 2 * static_cast<size_t>(character - first);
      return at + 2 <= size ? Word16(m_nodes.data() + at) : 0;
    }
    if (distance == 0) return 0;
    node += distance;
  }
  return 0;
}

int32_t XnIUnicodeToMB::ConvertString(char* out, const char16_t* in, int32_t n) const {
  if (!out || n < 2) return -1;
  // At most n - 2 bytes of text are written, then one terminator: n = 6 gives room for two
  // two-byte codes. Unlike the conversion to UTF-16, a cut text still returns 0.
  const int32_t room = n - 2;
  int32_t written = 0;
  for (const char16_t* c = in ? in : u""; *c; ++c) {
    const uint32_t value = LocateValue(*c);
    if (value > 0xFF) {
      // Stops rather than skipping the character, so the output is always an unbroken start of the
      // text.
      if (written + 2 > room) break;
      out[written++] = static_cast<char>(value & 0xFF);
      out[written++] = static_cast<char>(value >> 8);
    } else {
      if (written + 1 > room) break;
      out[written++] = static_cast<char>(value);
    }
  }
  out[written] = 0;
  return 0;
}

int32_t MBToUnicodeFactory::CreateInterface(CFile& file, XnResource** out, uint32_t, XnIResourceIndex*) {
  *out = nullptr;
  uint8_t header[kvl::kCodePageMapHead];
  if (file.Read(header, sizeof header) != static_cast<int32_t>(sizeof header)) return -1;
  kvl::CodePageMapHead head;
  if (!kvl::ReadCodePageMapHead(header, sizeof header, head)) return -1;
  std::vector<uint8_t> data;
  if (!ReadRest(file, data)) return -1;
  XnIMBToUnicode* table = new (std::nothrow) XnIMBToUnicode;
  if (!table) return -1;
  table->m_singleByteCount = head.singleByteCount;
  table->m_tableLength = head.tableLength;
  // A table shorter than its stated length is damaged.
  if (size_t{table->m_tableLength} * 2 > data.size()) {
    delete table;
    return -1;
  }
  // CharOf checks only against m_tableLength, so the vector must have exactly that many entries;
  // further bytes in the file are ignored.
  table->m_table.resize(table->m_tableLength);
  if (table->m_tableLength) std::memcpy(table->m_table.data(), data.data(), size_t{table->m_tableLength} * 2);
  *out = table;
  return 0;
}

// Walks the nodes with its own stack instead of recursion, so the depth of the data cannot exhaust
// the call stack. Empty data fails, since the first node needs its header.
bool UnicodeToMBFactory::NodesSound(const std::vector<uint8_t>& nodes) {
  const size_t size = nodes.size();
  std::vector<bool> seen(size, false);
  std::vector<size_t> pending{0};
  while (!pending.empty()) {
    const size_t node = pending.back();
    pending.pop_back();
    if (node + kNodeHeader > size) return false;
    // Several nodes may lead to the same one; expanding it once keeps the work in proportion to
    // the data.
    if (seen[node]) continue;
    seen[node] = true;
    const uint8_t* p = nodes.data() + node;
    const uint16_t first = Word16(p), below = Word16(p + 2), last = Word16(p + 4), above = Word16(p + 6);
    // A node for 0x40 to 0x42 needs 8 + 2 * 3 = 14 bytes. One whose last is below its first holds
    // no values and only branches.
    if (last >= first && node + kNodeHeader + 2 * (size_t{last} - first + 1u) > size) return false;
    if (below) pending.push_back(node + below);
    if (above) pending.push_back(node + above);
  }
  return true;
}

int32_t UnicodeToMBFactory::CreateInterface(CFile& file, XnResource** out, uint32_t, XnIResourceIndex*) {
  *out = nullptr;
  uint8_t magic[4];
  if (file.Read(magic, sizeof magic) != static_cast<int32_t>(sizeof magic)) return -1;
  if (std::memcmp(magic, "WMUM", 4) != 0) return -1;
  std::vector<uint8_t> data;
  if (!ReadRest(file, data) || !NodesSound(data)) return -1;
  XnIUnicodeToMB* table = new (std::nothrow) XnIUnicodeToMB;
  if (!table) return -1;
  table->m_nodes = std::move(data);
  *out = table;
  return 0;
}

int32_t MBInfoFactory::CreateInterface(CFile& file, XnResource** out, uint32_t, XnIResourceIndex*) {
  *out = nullptr;
  uint8_t header[8];
  if (file.Read(header, sizeof header) != static_cast<int32_t>(sizeof header)) return -1;
  if (std::memcmp(header, "WMMB", 4) != 0) return -1;
  XnIMBInfo* info = new (std::nothrow) XnIMBInfo;
  if (!info) return -1;
  // The header gives the number of lead bytes: 128 of them make S = 127, and 0 makes every byte a
  // single character.
  info->m_singleByteCount = static_cast<uint8_t>(255 - header[4]);
  info->m_tableLength = Word16(header + 6);
  *out = info;
  return 0;
}
