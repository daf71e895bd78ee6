// Raw WAD files for the reader tests, with every directory field under the test's control.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvl::assets::test {

struct WadItem {
  std::string name;  // stored as given, zero bytes and backslashes included
  std::vector<uint8_t> data;
  uint32_t flags = 0;
  uint32_t unpacked = 0;
};

inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Header, directory, names (each with a zero after it), then the data.
inline std::vector<uint8_t> MakeWad(const std::vector<WadItem>& items) {
  std::vector<uint8_t> out(88 + 40 * items.size());
  memcpy(out.data(), "DWMW", 4);
  Put32(out, 72, static_cast<uint32_t>(items.size()));
  std::vector<size_t> nameAt;
  for (const WadItem& item : items) {
    nameAt.push_back(out.size());
    out.insert(out.end(), item.name.begin(), item.name.end());
    out.push_back(0);
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t entry = 88 + 40 * i;
    Put32(out, entry + 4, static_cast<uint32_t>(nameAt[i]));
    Put32(out, entry + 8, static_cast<uint32_t>(items[i].name.size()));
    Put32(out, entry + 12, static_cast<uint32_t>(out.size()));
    Put32(out, entry + 16, static_cast<uint32_t>(items[i].data.size()));
    Put32(out, entry + 20, items[i].flags);
    Put32(out, entry + 24, items[i].unpacked);
    out.insert(out.end(), items[i].data.begin(), items[i].data.end());
  }
  return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
// A string literal's bytes, zero bytes inside it included.
template <size_t N>
std::vector<uint8_t> Raw(const char (&text)[N]) {
  return {text, text + N - 1};
}

}  // namespace kvl::assets::test
