// The model file's header tables checked against the file's length before anything is relocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/v3e2_check.h"

namespace {

// Builds a small valid model byte by byte, spoils it in one way per case and compares the verdict
// of V3E2TablesInFile with the expected one. Model appends the tables and records their offsets in
// the header, and the Put helpers write little-endian values at fixed header positions.
void Put16(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& file, size_t at) {
  // The top byte is made unsigned before its shift, since 0x80 or more would otherwise reach the
  // sign bit of an int.
  return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

// A geometry model with two of each counted record, one height field, one full and one mini node,
// laid out one table after another behind the header; the faces come last, ending the file.
std::vector<uint8_t> Model() {
  std::vector<uint8_t> file(184, 0);
  Put32(file, 0x00, 0x1CD15D46);
  Put32(file, 0x30, 1);
  // The offset is the file's size before it grows: the first table starts at 184 and takes 16
  // bytes, so the second starts at 200. A countField of 0 writes no count.
  auto table = [&file](size_t field, size_t countField, uint32_t count, uint32_t bytes) {
    if (countField) Put16(file, countField, count);
    Put32(file, field, static_cast<uint32_t>(file.size()));
    file.resize(file.size() + count * bytes);
  };
  table(0x50, 0x36, 2, 8);
  table(0x54, 0, 2, 16);
  table(0x58, 0x38, 2, 48);
  table(0x5C, 0x4A, 2, 12);
  table(0x60, 0x3A, 2, 32);
  table(0x64, 0x3C, 2, 16);
  table(0x6C, 0, 1, 48);
  table(0x70, 0x44, 1, 160);
  Put32(file, 0x78, Get32(file, 0x70));
  // This count covers full and mini nodes together: 2 in all with 1 full leaves 1 mini node for
  // the next table.
  Put16(file, 0x42, 2);
  table(0x74, 0, 1, 88);
  table(0x7C, 0x48, 2, 20);
  table(0xAC, 0x40, 2, 16);
  table(0x98, 0, 1, 64);
  // The faces start at 880 and end the file at 896, so one byte less, or a third face ending at
  // 904, must be refused.
  table(0x68, 0x3E, 2, 8);
  return file;
}

TEST(V3E2Tables, EveryTableMustLieInsideTheFile) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool sound;
  };
  // Each row changes a fresh model. In the wrapping row, 0xFFFFFFF0 plus two records of 48 bytes
  // comes to 80 in 32 bits, which would look inside the file, so the sum has to be made without
  // wrapping.
  const Case cases[] = {
      {"the model as written", [](auto&) {}, true},
      {"cut to the header", [](auto& f) { f.resize(184); }, false},
      {"shorter than the header", [](auto& f) { f.resize(183); }, false},
      {"the last face cut off", [](auto& f) { f.pop_back(); }, false},
      {"a face more than the file holds", [](auto& f) { Put16(f, 0x3E, 3); }, false},
      {"faces counted but no offset", [](auto& f) { Put32(f, 0x68, 0); }, false},
      {"no faces and no offset", [](auto& f) { Put32(f, 0x68, 0), Put16(f, 0x3E, 0); }, true},
      {"an offset past the end", [](auto& f) { Put32(f, 0x58, static_cast<uint32_t>(f.size() + 8)); }, false},
      {"an offset that wraps with its count", [](auto& f) { Put32(f, 0x58, 0xFFFFFFF0u); }, false},
      {"more full nodes than nodes", [](auto& f) { Put16(f, 0x44, 3); }, false},
      {"mini nodes past the end", [](auto& f) { Put16(f, 0x42, 900); }, false},
      {"a height field at the last byte", [](auto& f) { Put32(f, 0x6C, static_cast<uint32_t>(f.size() - 1)); }, false},
      {"a root node past the end", [](auto& f) { Put32(f, 0x78, static_cast<uint32_t>(f.size() - 100)); }, false},
      {"texture information past the end", [](auto& f) { Put32(f, 0x54, static_cast<uint32_t>(f.size() - 16)); },
       false},
      {"shapes past the end", [](auto& f) { Put16(f, 0x40, 400); }, false},
      {"without geometry its tables are not read",
       [](auto& f) {
         Put32(f, 0x30, 0);
         Put16(f, 0x3E, 4000);
         Put32(f, 0x58, 0xFFFFFFF0u);
       },
       true},
      {"embedded data is checked without geometry too",
       [](auto& f) {
         // With the geometry flag cleared, 4000 records of 20 bytes still have to be refused,
         // unlike the face count in the row above.
         Put32(f, 0x30, 0);
         Put16(f, 0x48, 4000);
       },
       false},
      {"an animation block past the end", [](auto& f) { Put32(f, 0x98, static_cast<uint32_t>(f.size())); }, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Model();
    c.change(file);
    EXPECT_EQ(V3E2TablesInFile(file.data(), file.size()), c.sound) << c.name;
  }
  // No data at all must give false without the header being read.
  EXPECT_FALSE(V3E2TablesInFile(nullptr, 0));
}

}  // namespace
