/*
 * Builds small classic Mac OS resource forks in memory, lists them and checks what comes back. One
 * sample fork serves three ways: read whole, damaged one field at a time, and cut short. The
 * results point into the fork's own bytes, so the buffer has to outlive the list.
 */
#include "host/resource_fork.h"

#include <gtest/gtest.h>

#include "tests/kit/fork_builder.h"

namespace {

using kvl::test::BuildFork;
using kvl::test::FourCC;

std::vector<uint8_t> Bytes(std::initializer_list<int> list) { return std::vector<uint8_t>(list.begin(), list.end()); }

// The FOND entry stands between the two sfnt ones on purpose: a fork groups its entries by type,
// so the listing gives ids 128, -3, 7 and not the order written here.
std::vector<uint8_t> SampleFork() {
  return BuildFork({{FourCC("sfnt"), 128, "Sign", Bytes({1, 2, 3})},
                    {FourCC("FOND"), 7, "", Bytes({9})},
                    {FourCC("sfnt"), -3, "", Bytes({4, 5})}});
}

TEST(ResourceFork, ListsTypesInOrderWithNamesAndDataInsideTheBuffer) {
  const std::vector<uint8_t> fork = SampleFork();
  const auto all = kvl::ListResources(fork.data(), fork.size());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].type, FourCC("sfnt"));
  EXPECT_EQ(all[0].id, 128);
  EXPECT_EQ(all[0].name, "Sign");
  EXPECT_EQ(all[1].id, -3);
  EXPECT_EQ(all[1].name, "");  // offset 0xFFFF
  EXPECT_EQ(all[2].type, FourCC("FOND"));

  const auto sfnt = kvl::FindResources(fork.data(), fork.size(), FourCC("sfnt"));
  ASSERT_EQ(sfnt.size(), 2u);
  EXPECT_EQ(sfnt[0].id, 128);
  EXPECT_EQ(sfnt[1].id, -3);
  ASSERT_EQ(sfnt[0].size, 3u);
  EXPECT_GE(sfnt[0].data, fork.data());
  EXPECT_LT(sfnt[0].data, fork.data() + fork.size());
  // Ids are signed, and the second sfnt keeps its own two bytes; reading the first one's length
  // here would give three.
  EXPECT_EQ(std::vector<uint8_t>(sfnt[1].data, sfnt[1].data + sfnt[1].size), Bytes({4, 5}));
  EXPECT_TRUE(kvl::FindResources(fork.data(), fork.size(), FourCC("NONE")).empty());
}

// Each case spoils one field of a valid fork; the result must be empty, never a partial list.
TEST(ResourceFork, MalformedForksListNothing) {
  struct Case {
    const char* what;
    void (*spoil)(std::vector<uint8_t>&);
  };
  auto mapAt = [](const std::vector<uint8_t>& f) {
    return static_cast<size_t>(f[4]) << 24 | static_cast<size_t>(f[5]) << 16 | static_cast<size_t>(f[6]) << 8 | f[7];
  };
  // The spoilers are plain function pointers, so their lambdas cannot capture. A static pointer
  // can be named inside them without a capture.
  static size_t (*map)(const std::vector<uint8_t>&) = +mapAt;
  const Case cases[] = {
      {"map length 27", [](std::vector<uint8_t>& f) { f[12] = f[13] = f[14] = 0; f[15] = 27; }},
      {"data length past the end", [](std::vector<uint8_t>& f) { f[8] = 0x7F; }},
      {"map offset past the end", [](std::vector<uint8_t>& f) { f[4] = 0x7F; }},
      {"type list outside the map", [](std::vector<uint8_t>& f) { f[map(f) + 24] = 0xFF; }},
      {"too many types", [](std::vector<uint8_t>& f) { f[map(f) + 28] = 0x40; }},
      {"last resource's data beyond the data area",
       [](std::vector<uint8_t>& f) {
         // The last reference entry is the FOND one; point its data far away.
         const size_t m = map(f);
         // Map header 28, type count 2, two 8-byte type entries 16, two 12-byte sfnt references
         // 24: the FOND reference starts at m + 70. Byte 5 is the top of its 24-bit data offset,
         // so 0x10 moves it by 1 MiB. A change to SampleFork's entries shifts these sums.
         const size_t lastRef = m + 28 + 2 + 16 + 24;
         f[lastRef + 5] = 0x10;
       }},
      {"resource length beyond the data area", [](std::vector<uint8_t>& f) { f[16] = 0x10; }},
      {"name beyond the map",
       [](std::vector<uint8_t>& f) {
         const size_t m = map(f);
         // Byte 2 of the first reference is the high byte of its name offset, which becomes at
         // least 0x0F00, or 3840.
         f[m + 28 + 2 + 16 + 2] = 0x0F;
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> fork = SampleFork();
    c.spoil(fork);
    EXPECT_TRUE(kvl::ListResources(fork.data(), fork.size()).empty()) << c.what;
  }
}

TEST(ResourceFork, ShortNullAndTypelessForks) {
  std::vector<uint8_t> header(16, 0);
  header[15] = 27;  // map length 27 in a 16-byte buffer
  EXPECT_TRUE(kvl::ListResources(header.data(), header.size()).empty());
  EXPECT_TRUE(kvl::ListResources(nullptr, 100).empty());
  const std::vector<uint8_t> fork = SampleFork();
  EXPECT_TRUE(kvl::ListResources(fork.data(), 15).empty());
  const std::vector<uint8_t> empty = BuildFork({});
  EXPECT_TRUE(kvl::ListResources(empty.data(), empty.size()).empty());
}

}  // namespace
