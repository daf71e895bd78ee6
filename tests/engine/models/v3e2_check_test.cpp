// The model file's header tables checked against the file's length before anything is relocated.
#include "engine/models/v3e2_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Stores the low 16 bits, low byte first: 900 is 0x0384 and goes in as 0x84, 0x03. Nothing checks
// the position, so both bytes must already exist in the vector.
void Put16(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& file, size_t at) {
  // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up
  // by 24 would not fit the signed int it is promoted to.
  return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
}

// A geometry model with two of each counted record, one height field, one full and one mini node,
// laid out one table after another behind the header; the faces come last, ending the file.
std::vector<uint8_t> Model() {
  std::vector<uint8_t> file(184, 0);
  Put32(file, 0x00, 0x1CD15D46);
  Put32(file, 0x30, 1);
  // Appends one table: the header's offset word gets the present end of the file, then the file
  // grows by the zeroed records. A count field of 0 means the table has no count of its own to
  // write. The first call stores offset 184 and grows the file to 200.
  auto table = [&file](size_t field, size_t countField, uint32_t count, uint32_t bytes) {
    if (countField) Put16(file, countField, count);
    Put32(file, field, static_cast<uint32_t>(file.size()));
    file.resize(file.size() + count * bytes);
  };
  table(0x50, 0x36, 2, 8);
  table(0x54, 0, 2, 16);
  // Positions are packed four to a 48-byte record, so these two records have room for eight. The
  // case with positions running past their table depends on that.
  table(0x58, 0x38, 2, 48);
  table(0x5C, 0x4A, 2, 12);
  table(0x60, 0x3A, 2, 32);
  table(0x64, 0x3C, 2, 16);
  table(0x6C, 0, 1, 48);
  table(0x70, 0x44, 1, 160);
  // The root link points at the single full node, offset 496, and so has to name the start of a
  // 160-byte record.
  Put32(file, 0x78, Get32(file, 0x70));
  // This count covers full and mini nodes together. With 2 here and 1 full node at 0x44, one
  // 88-byte mini node remains for the table at 0x74.
  Put16(file, 0x42, 2);
  table(0x74, 0, 1, 88);
  table(0x7C, 0x48, 2, 20);
  table(0xAC, 0x40, 2, 16);
  table(0x98, 0, 1, 64);
  // Faces start at 880 and end the file at 896. Dropping a single byte therefore damages this
  // table and no other, and a count of 3 would need bytes up to 904.
  table(0x68, 0x3E, 2, 8);
  return file;
}

TEST(V3E2Tables, EveryTableMustLieInsideTheFile) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool sound;
  };
  // Each row breaks one thing in an otherwise sound model, so a wrong answer points to one check.
  // In the wrapping case, 0xFFFFFFF0 plus 96 bytes of positions comes to 80 in 32 bits, which
  // would look like a valid end if the sum were not made wider.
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
         // With the geometry word cleared, neither 4000 faces nor an offset close to 4 GiB may
         // matter, since those tables are not going to be read.
         Put32(f, 0x30, 0);
         Put16(f, 0x3E, 4000);
         Put32(f, 0x58, 0xFFFFFFF0u);
       },
       true},
      {"embedded data is checked without geometry too",
       [](auto& f) {
         Put32(f, 0x30, 0);
         // 4000 records of 20 bytes need 80000 bytes. The embedded table is read with or without
         // geometry, so clearing the word at 0x30 must not hide this.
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
  // No data at all counts as unsound, and the answer has to come without reading through the null
  // pointer.
  EXPECT_FALSE(V3E2TablesInFile(nullptr, 0));
}

// The model above with real geometry in its full node: four positions, two render vertices, two
// normals, one face set of two faces drawn with the second texture, a name, and the mini node as
// its child.
std::vector<uint8_t> NodeModel() {
  std::vector<uint8_t> f = Model();
  const uint32_t node = Get32(f, 0x70), miniNode = Get32(f, 0x74);
  const uint32_t faceSet = Get32(f, 0x64), face = Get32(f, 0x68);
  // The two links must agree: the full node names the mini node as child, and the mini node names
  // the full node as parent. Both hold the offset of a record's first byte.
  Put32(f, node + 0x0C, miniNode);
  Put32(f, miniNode + 0x04, node);
  Put16(f, node + 0x58, 4);
  Put16(f, node + 0x5A, 1);
  Put16(f, node + 0x5C, 2);
  Put16(f, node + 0x5E, 2);
  Put32(f, node + 0x60, Get32(f, 0x58));
  Put32(f, node + 0x64, Get32(f, 0x5C));
  Put32(f, node + 0x68, Get32(f, 0x60));
  Put32(f, node + 0x6C, faceSet);
  Put32(f, node + 0x70, face);
  // Texture records are 8 bytes, so adding 8 picks the second one. Adding 4 would land between
  // records and adding 16 at the table's end, two of the cases below.
  Put32(f, faceSet, Get32(f, 0x50) + 8);
  Put16(f, faceSet + 6, 2);
  // The set's render vertices run from 0, left zero at +8, to 1 here, which covers the corner
  // indices 0 and 1 used by the faces below.
  Put16(f, faceSet + 10, 1);
  // Four words make a face: the normal, then three corners. The second face's 0x8001 is normal 1
  // with the top bit as a flag, so the index has to be masked with 0x7FFF before it is compared
  // with the table.
  const uint16_t faces[8] = {0, 0, 1, 1, 0x8001, 1, 0, 1};
  for (int i = 0; i < 8; ++i) Put16(f, face + 2 * i, faces[i]);
  Put32(f, node + 0x94, static_cast<uint32_t>(f.size()));
  // Two 16-bit position indices, 3 and 1, one for each render vertex. Both lie below the four
  // positions; the first case below raises one to 4, just past them.
  f.insert(f.end(), {3, 0, 1, 0});
  Put32(f, node + 0x54, static_cast<uint32_t>(f.size()));
  f.insert(f.end(), {'n', 'o', 'd', 'e', 0});
  return f;
}

TEST(V3E2Nodes, EveryIndexAndLinkStaysInsideTheModel) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, uint32_t node)> change;
    bool sound;
  };
  // The limits are tried one step over. Starting the normals at the second record leaves room for
  // one, so the second face's normal 1 falls on the table's end; a face run starting at 1 with two
  // faces would need a third.
  const Case cases[] = {
      {"the model as written", [](auto&, uint32_t) {}, true},
      {"a render vertex past the positions", [](auto& f, uint32_t n) { Put16(f, Get32(f, n + 0x94), 4); }, false},
      {"a face corner past the render vertices", [](auto& f, uint32_t) { Put16(f, Get32(f, 0x68) + 6, 2); }, false},
      {"a face normal past the normals", [](auto& f, uint32_t) { Put16(f, Get32(f, 0x68), 2); }, false},
      {"normals from the second, the second face's normal is gone",
       [](auto& f, uint32_t n) { Put32(f, n + 0x64, Get32(f, 0x5C) + 12); }, false},
      {"normals between two records", [](auto& f, uint32_t n) { Put32(f, n + 0x64, Get32(f, 0x5C) + 4); }, false},
      {"a face run past the node's faces", [](auto& f, uint32_t) { Put16(f, Get32(f, 0x64) + 4, 1); }, false},
      {"more faces than the model's table", [](auto& f, uint32_t n) { Put16(f, n + 0x5C, 3); }, false},
      {"positions running past their table", [](auto& f, uint32_t n) { Put32(f, n + 0x60, Get32(f, 0x58) + 48), Put16(f, n + 0x58, 8); }, false},
      {"a texture between two records", [](auto& f, uint32_t) { Put32(f, Get32(f, 0x64), Get32(f, 0x50) + 4); }, false},
      {"a texture past the table", [](auto& f, uint32_t) { Put32(f, Get32(f, 0x64), Get32(f, 0x50) + 16); }, false},
      {"a link inside a node", [](auto& f, uint32_t n) { Put32(f, n + 0x08, n + 4); }, false},
      {"a mini node's link inside a node", [](auto& f, uint32_t n) { Put32(f, Get32(f, 0x74) + 0x08, n + 8); }, false},
      {"the root at a mini node", [](auto& f, uint32_t) { Put32(f, 0x78, Get32(f, 0x74)); }, false},
      {"a name running off the end",
       [](auto& f, uint32_t n) {
         // Overwrites the closing zero, then starts the name at the last two bytes, so a search
         // for the end of the string meets 'e' and 'x' and no zero before the file stops.
         f.back() = 'x';
         Put32(f, n + 0x54, static_cast<uint32_t>(f.size() - 2));
       },
       false},
      {"render vertices past the file", [](auto& f, uint32_t n) { Put32(f, n + 0x94, static_cast<uint32_t>(f.size() - 2)); }, false},
      // Tables the engine reads as records in place must start where such records may lie.
      {"face sets at an odd offset inside their table",
       [](auto& f, uint32_t n) {
         const uint32_t at = Get32(f, 0x64);
         // The set is copied out first because source and target overlap by 15 bytes. After the
         // move its contents are still valid and its 17 bytes fit the 32-byte table, so the odd
         // offset is the one thing left to refuse.
         std::vector<uint8_t> set(f.begin() + at, f.begin() + at + 16);
         std::copy(set.begin(), set.end(), f.begin() + at + 1);
         Put32(f, n + 0x6C, at + 1);
       },
       false},
      {"positions two bytes into their table", [](auto& f, uint32_t n) { Put32(f, n + 0x60, Get32(f, 0x58) + 2); }, false},
      {"render vertices at an odd offset", [](auto& f, uint32_t n) { Put32(f, n + 0x94, Get32(f, n + 0x94) + 1); }, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = NodeModel();
    // The node's offset is read before the change runs, so a case can still find the node after
    // altering header words.
    c.change(file, Get32(file, 0x70));
    EXPECT_EQ(V3E2NodesInFile(file.data(), file.size()), c.sound) << c.name;
  }
}

}  // namespace
