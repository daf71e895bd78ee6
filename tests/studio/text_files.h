// Small language folders made by tests: resource indexes, string tables and code-page tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvl::test {

inline void Put32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
inline void Put16(std::string& out, uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); }

struct IndexEntry {
  uint32_t id;
  uint16_t type;
  std::string name;
};

inline std::string IndexFile(const std::vector<IndexEntry>& entries) {
  std::string out = "WMRI";
  Put32(out, static_cast<uint32_t>(entries.size()));
  std::string names;
  const size_t namesAt = entries.size() * 12;
  for (const IndexEntry& e : entries) {
    Put32(out, e.id);
    Put16(out, e.type);
    Put16(out, static_cast<uint16_t>(namesAt + names.size()));
    Put32(out, 0xDEADBEEF);
    names += e.name;
    names += '\0';
  }
  return out + names;
}

using Row = std::vector<uint32_t>;

// A literal operation and its padded text.
inline Row Literal(const std::string& text) {
  Row words{(static_cast<uint32_t>(text.size()) << 8) | 1};
  std::string padded = text;
  padded.resize((text.size() + 3) / 4 * 4, '\0');
  for (size_t i = 0; i < padded.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, padded.data() + i, 4);
    words.push_back(w);
  }
  return words;
}
inline uint32_t Variable(uint32_t number) { return (number << 8) | 2; }

inline Row Join(std::initializer_list<Row> parts) {
  Row row;
  for (const Row& part : parts) row.insert(row.end(), part.begin(), part.end());
  return row;
}

inline std::string TableFile(uint32_t id, const std::vector<Row>& rows) {
  std::string out = "WMST";
  Put32(out, id);
  Put32(out, static_cast<uint32_t>(rows.size()));
  uint32_t offset = static_cast<uint32_t>(rows.size() * 4);
  for (const Row& row : rows) {
    Put32(out, offset);
    offset += static_cast<uint32_t>(row.size() * 4);
  }
  for (const Row& row : rows)
    for (uint32_t w : row) Put32(out, w);
  return out;
}

// S single-byte codes; the table runs up to the code lead/trail (lead 0: trail + 254 entries).
inline std::string MBToUnicodeFile(uint8_t singleBytes, uint8_t lead, uint8_t trail, const std::u16string& table,
                                   const char* magic = "WMMU") {
  std::string out = magic;
  out += static_cast<char>(255 - singleBytes);
  out += '\0';
  out += static_cast<char>(lead);
  out += static_cast<char>(trail);
  for (char16_t c : table) Put16(out, c);
  return out;
}

struct Node {
  uint16_t first, below, last, above;
  std::vector<uint16_t> values;
};

inline std::string UnicodeToMBFile(const std::vector<Node>& nodes) {
  std::string out = "WMUM";
  for (const Node& n : nodes) {
    Put16(out, n.first);
    Put16(out, n.below);
    Put16(out, n.last);
    Put16(out, n.above);
    for (uint16_t v : n.values) Put16(out, v);
  }
  return out;
}

// A Latin-1 style single-byte pair: byte b is U+00b, both ways, for 1..255.
inline std::u16string Latin1Table() {
  std::u16string t;
  for (int b = 1; b <= 255; ++b) t += static_cast<char16_t>(b);
  return t;
}
inline std::string Latin1MBToUnicode() { return MBToUnicodeFile(255, 0, 1, Latin1Table()); }
inline std::string Latin1UnicodeToMB() {
  Node n{1, 0, 255, 0, {}};
  for (int b = 1; b <= 255; ++b) n.values.push_back(static_cast<uint16_t>(b));
  return UnicodeToMBFile({n});
}

// The least run-length 4-bit font: line height 16 and one raw glyph of 1 x 1 at full coverage.
inline std::string SmallFontFile() {
  std::string out("F4MW");
  out += '\0';
  out += static_cast<char>(16);
  Put16(out, 0);   // the highest index
  Put32(out, 12);  // its record
  Put16(out, 'A');
  out.append(6, '\0');
  Put32(out, 1);  // unpacked bytes
  Put32(out, 0);  // raw
  Put16(out, 1);
  Put16(out, 1);
  out.append(2, '\0');  // offsets
  Put16(out, 1);        // advance
  out += static_cast<char>(0xF0);
  return out;
}

}  // namespace kvl::test
