/*
 * Tests the wad hash, writer and reader against exact bytes. A wad built from members is checked
 * field by field at fixed offsets, then read back, so that a change to the layout shows even when
 * writer and reader still agree with each other. The reading tests use wads from the MakeWad
 * helper, which can hold packed and damaged members that the round trip does not cover. Output
 * vectors often start with a stale member, which shows whether the reader clears them.
 */
#include "assets/bkw_copy/bkw_wad.h"

#include <gtest/gtest.h>

#include "tests/assets/containers/wad_image.h"

namespace kvl::assets {
namespace {

using test::Bytes;
using test::MakeWad;
using test::Put32;
using test::Raw;
using test::WadItem;

// Reads four bytes, lowest first. The top byte is widened before its shift because a byte of 0x80
// or more would otherwise reach the sign bit of an int. Nothing checks the range, so at + 3 must
// lie inside bytes.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

TEST(BkwWad, NameHash) {
  EXPECT_EQ(BkwWadNameHash(""), 0u);
  // Letters count as capitals and leftover bytes are simply added: 65 + 66 + 67 = 198. A whole
  // group of four is weighted 1, 2, 4, 8, so abcd gives 65 + 132 + 268 + 544 = 1009, and a fifth
  // letter adds its plain 69.
  EXPECT_EQ(BkwWadNameHash("abc"), 198u);
  EXPECT_EQ(BkwWadNameHash("abcd"), 1009u);
  EXPECT_EQ(BkwWadNameHash("abcde"), 1078u);
  EXPECT_EQ(BkwWadNameHash("ABCDE"), 1078u);
  EXPECT_EQ(BkwWadNameHash("\xff"), 255u);  // a byte left over counts unsigned
  // In a group of four 0xFF counts -1, as the game's reader hashes the names it looks up.
  EXPECT_EQ(BkwWadNameHash("\xff" "abc"), 929u);
  // The literal is split because a hex escape takes in every hex digit after it, and the d would
  // become part of the number.
  EXPECT_EQ(BkwWadNameHash("ab\xff" "d\xff"), 65u + 2 * 66u - 4u + 8 * 68u + 255u);
  EXPECT_EQ(FolderOf("ride/car.md2"), "ride");
  // The cut is at the last separator of either kind; the separators before it stay as they were.
  EXPECT_EQ(FolderOf("a\\b/c\\d.x"), "a\\b/c");
  EXPECT_EQ(FolderOf("loose.txt"), "");
}

TEST(BkwWad, WritesInFolderOrderWithFolderRelativeNames) {
  const std::vector<BkwWadMember> members = {
      {"b/x", Bytes("bx")}, {"a/y", Bytes("ay!")}, {"z", Bytes("")}, {"a/w", Bytes("w")}};
  const std::vector<uint8_t> wad = BuildBkwWad(members);
  ASSERT_TRUE(IsBkwWad(wad));
  EXPECT_EQ(Le32(wad, 4), 2u);
  ASSERT_EQ(Le32(wad, 72), 4u);
  // The header takes 88 bytes and each entry 40, so the first member's bytes start at 248.
  const size_t dataStart = 88 + 4 * 40;
  // Folderless members come first, then one folder after another. Within a folder the given order
  // stays, which is why y is before w.
  const char* wholeNames[] = {"z", "a\\y", "a\\w", "b\\x"};
  // Only the first member of a folder carries the folder in its stored name. The hash in the entry
  // is still taken over the whole name.
  const char* storedNames[] = {"z", "a\\y", "w", "b\\x"};
  const char* datas[] = {"", "ay!", "w", "bx"};
  size_t data = dataStart;
  std::string names;
  for (size_t i = 0; i < 4; ++i) {
    const size_t e = 88 + 40 * i;
    EXPECT_EQ(Le32(wad, e), BkwWadNameHash(wholeNames[i]));
    const std::string stored(reinterpret_cast<const char*>(&wad[Le32(wad, e + 4)]), Le32(wad, e + 8));
    EXPECT_EQ(stored, storedNames[i]);
    // The terminating zero is stored but not counted in the name's length.
    EXPECT_EQ(wad[Le32(wad, e + 4) + Le32(wad, e + 8)], 0);
    // The empty z takes no room, so the offsets run 248, 248, 251, 252 and the data ends at 254.
    // Names add 2 + 4 + 2 + 4 = 12 bytes, for a wad of 266.
    EXPECT_EQ(Le32(wad, e + 12), data);
    EXPECT_EQ(Le32(wad, e + 16), strlen(datas[i]));
    for (size_t k = 20; k < 40; ++k) EXPECT_EQ(wad[e + k], 0) << i << " " << k;
    data += strlen(datas[i]);
    names += std::string(storedNames[i]) + '\0';
  }
  EXPECT_EQ(Le32(wad, 76), data);  // names right after the last member's bytes
  EXPECT_EQ(Le32(wad, 80), names.size());
  EXPECT_EQ(wad.size(), data + names.size());
  for (size_t k = 8; k < 72; ++k) EXPECT_EQ(wad[k], 0);
  EXPECT_EQ(wad[84], 0);

  std::vector<BkwWadMember> back = {{"stale", {}}};
  std::string error;
  ASSERT_TRUE(ReadBkwWad(wad, back, error)) << error;
  ASSERT_EQ(back.size(), 4u);
  const char* resolved[] = {"z", "a/y", "a/w", "b/x"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back[i].name, resolved[i]);
    EXPECT_EQ(std::string(back[i].bytes.begin(), back[i].bytes.end()), datas[i]);
  }
}

TEST(BkwWad, EmptyAndTooShort) {
  const std::vector<uint8_t> empty = BuildBkwWad({});
  ASSERT_EQ(empty.size(), 88u);
  EXPECT_EQ(Le32(empty, 72), 0u);
  EXPECT_EQ(Le32(empty, 76), 88u);
  EXPECT_EQ(Le32(empty, 80), 0u);
  std::vector<BkwWadMember> out;
  std::string error;
  EXPECT_TRUE(ReadBkwWad(empty, out, error));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(IsBkwWad(std::vector<uint8_t>(empty.begin(), empty.end() - 1)));
}

TEST(BkwWad, ReadsRefPackMembersAndStoredLookalikes) {
  // The literal is split before ab because a and b are hex digits too. These eleven bytes unpack
  // to the six bytes ababab.
  const std::vector<uint8_t> packed = Raw("\x10\xFB\x00\x00\x06\x80\x80\x01" "ab\xFC");
  std::vector<BkwWadMember> out;
  std::string error;
  // Unpacking needs both the 4 in the item and the leading 10 FB. With 3, or with 10 FA, the bytes
  // come back as stored. The last number is the unpacked size, and 0 leaves it unstated.
  ASSERT_TRUE(ReadBkwWad(MakeWad({{"ride\\packed.bin", packed, 4, 6},
                                  {"unsized.bin", packed, 4, 0},
                                  {"raw.bin", Raw("\x10\xFA" "abc"), 4, 0},
                                  {"other\\flags.bin", packed, 3, 0}}),
                         out, error))
      << error;
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].name, "ride/packed.bin");
  EXPECT_EQ(out[0].bytes, Bytes("ababab"));
  EXPECT_EQ(out[1].name, "ride/unsized.bin");  // a bare name belongs to the last folder named
  EXPECT_EQ(out[1].bytes, Bytes("ababab"));
  EXPECT_EQ(out[2].bytes, Raw("\x10\xFA" "abc"));
  EXPECT_EQ(out[3].name, "other/flags.bin");
  EXPECT_EQ(out[3].bytes, packed);
}

TEST(BkwWad, DamagedFiles) {
  const std::vector<uint8_t> good = MakeWad({{"x.txt", Bytes("data"), 0, 0}});
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    Put32(bytes, at, value);
    return bytes;
  };
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[3] = 'X';
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
    // How many members are left in the output after the failure: those read before the bad entry
    // stay.
    size_t kept;
  };
  std::vector<Row> rows = {
      {"short", std::vector<uint8_t>(good.begin(), good.begin() + 87), "not a wad", 0},
      {"magic", wrongMagic, "not a wad", 0},
      {"count", with(72, 2), "wad: the entry table runs past the end", 0},
      {"huge count", with(72, 0xFFFFFFFF), "wad: the entry table runs past the end", 0},
      {"name", with(88 + 8, 1000), "wad: an entry runs past the end", 0},
      {"data", with(88 + 12, 0xFFFFFFFF), "wad: an entry runs past the end", 0},
      {"empty name", with(88 + 8, 0), "wad: an entry has no usable name", 0},
      {"dots", MakeWad({{"a/ok", {}}, {"x..y", {}}}), "wad: an entry has no usable name", 1},
      {"parent", MakeWad({{"..\\up", {}}}), "wad: an entry has no usable name", 0},
      {"root", MakeWad({{"/abs", {}}}), "wad: an entry has no usable name", 0},
      {"over its size", MakeWad({{"ok", {}}, {"d\\big.bin", Raw("\x10\xFB\x00\x00\x06\x80\x80\x01" "ab\xFC"), 4, 5}}),
       "wad member d/big.bin: the RefPack stream unpacks to more than the limit", 1},
      {"broken", MakeWad({{"d\\bad.bin", Raw("\x10\xFB\x00\x00\x03\xE0"), 4, 0}}),
       "wad member d/bad.bin: the RefPack stream runs past its end or its size", 0},
  };
  // Packed members whose streams each claim 16 MiB, 65 of them: more than a wad may hold, refused
  // before any is unpacked.
  std::vector<WadItem> heap;
  // Each stream claims 16777215 bytes. 64 of them make 1073741760, just under the limit of
  // 1073741824, so 65 is the smallest count that goes over.
  for (int i = 0; i < 65; ++i) heap.push_back({"m" + std::to_string(i), Raw("\x10\xFB\xFF\xFF\xFF\xFC"), 4, 0});
  rows.push_back({"too much", MakeWad(heap), "wad: its members hold more than 1073741824 bytes", 0});
  for (const Row& row : rows) {
    std::vector<BkwWadMember> out = {{"stale", {}}};
    std::string error;
    EXPECT_FALSE(ReadBkwWad(row.bytes, out, error)) << row.what;
    EXPECT_EQ(error, row.error) << row.what;
    EXPECT_EQ(out.size(), row.kept) << row.what;
  }
}

}  // namespace
}  // namespace kvl::assets
