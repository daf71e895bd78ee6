/*
 * Writes small WAD archives under the game root and checks that lookups, listings and member reads
 * give the expected results, or -1 for damaged input. BuildWad lays an archive out and PutLe then
 * overwrites chosen fields in it. CWadFile opens a member straight from an archive path, while
 * CWadFileStorage opens the archive first and then serves both listings and members. The two views
 * can disagree: a listing needs a readable name, while an open also needs the stored hash to fit
 * the path.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "studio/CRefpack.h"
#include "studio/FileSystem.h"
#include "studio/QdFile.h"
#include "studio/QdZLib.h"
#include "studio/XnWadStorageAccess.h"
#include "tests/host/roots_fixture.h"
#include "tests/studio/wad_writer.h"

using namespace wml::FileSystem;
using kvl::test::BuildWad;
using kvl::test::WadMember;

namespace {

// The pattern packs well, and its letters move up by (i / 1000) % 5, so a stretch copied from
// another thousand shows: offset 0 is p, offset 1000 is a + 1 = b.
std::string Text(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>("parkrides"[i % 9] + (i / 1000) % 5);
  return s;
}

// The output buffer is only as large as the input, so callers must pass data that shrinks. The
// source comes first here, whereas CRefpack::MemCompress takes the destination first.
std::string ZBlock(const std::string& data) {
  std::string block(data.size(), '\0');
  block.resize(QdZLib_MemCompress(data.data(), block.data(), static_cast<uint32_t>(data.size()), nullptr));
  return block;
}

std::string Refpacked(const std::string& data) {
  wml::compress::CRefpack codec;
  std::string out(wml::compress::CRefpack::RefpackBound(static_cast<uint32_t>(data.size())), '\0');
  out.resize(codec.MemCompress(out.data(), data.data(), static_cast<uint32_t>(data.size()), nullptr));
  return out;
}

// Reads from the current position, so the file must be freshly opened for the size check to hold.
// An empty member skips the read.
std::string ReadAll(CFile& file) {
  std::string out(static_cast<size_t>(file.GetSize()), '\0');
  if (!out.empty()) {
    EXPECT_EQ(file.Read(out.data(), static_cast<uint32_t>(out.size())), file.GetSize());
  }
  return out;
}

// Keeps the order the storage gives, since the tests compare it, and marks folders with a trailing
// slash. A FindFirst that finds nothing gives an empty list.
std::vector<std::string> Names(CWadFileStorage& storage, const char* pattern) {
  std::vector<std::string> names;
  CFileInfo info{};
  for (int32_t s = storage.FindFirst(pattern, info); s == 0; s = storage.FindNext(info)) {
    names.push_back(info.name + std::string(info.attributes & kAttribFolder ? "/" : ""));
  }
  return names;
}

class WadTest : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
  }
  void Write(const std::string& name, const std::string& bytes) { Put(game(), name, bytes); }
};

// Letters are folded to upper case. Each full group of four bytes is weighted 1, 2, 4, 8 and
// leftover bytes are added plain: abc is 65 + 66 + 67 = 198, abcd is 65 + 132 + 268 + 544 = 1009,
// and the e of abcde adds 69. Bytes in a group are signed and leftovers unsigned, so 0xFF counts
// as 255 alone but as -1 in the last case.
TEST(WadHash, Vectors) {
  EXPECT_EQ(WadNameHash("abc"), 198u);
  EXPECT_EQ(WadNameHash("abcd"), 1009u);
  EXPECT_EQ(WadNameHash("abcde"), 1078u);
  EXPECT_EQ(WadNameHash("ABCDE"), 1078u);
  EXPECT_EQ(WadNameHash("\xFF"), 255u);
  EXPECT_EQ(WadNameHash("\xFF" "aaa"), uint32_t(-1 + 2 * 65 + 4 * 65 + 8 * 65));
}

TEST_F(WadTest, LookupsThroughAnySeparatorAndCaseInEveryVersion) {
  for (uint32_t version : {0u, 1u, 2u}) {
    Write("data/x.wad", BuildWad({{"Levels\\Park.sam", "PARK"}, {"top.txt", "top"}}, version));
    for (const char* name : {"levels/park.sam", "LEVELS:PARK.SAM", "/levels/park.sam/", "levels\\Park.SAM"}) {
      CWadFile file;
      ASSERT_EQ(file.Open(name, "data:x.wad"), 0) << name << " v" << version;
      EXPECT_EQ(ReadAll(file), "PARK");
    }
    CWadFile folder;
    EXPECT_EQ(folder.Open("levels", "data:x.wad"), -1);
  }
  EXPECT_EQ(WadNameHash("LEVELS\\PARK.SAM"), WadNameHash("levels\\park.sam"));
}

TEST_F(WadTest, StoredHashRuleFolderOrderAndMasks) {
  // The hash 12345 does not fit a\y.dat, so that member is listed but cannot be opened below.
  Write("x.wad", BuildWad({{"a\\x", "1"}, {"b", "2"}, {"a\\y.dat", "3", 0, 0, 12345u}, {"c\\z", "4"}}));
  CWadFileStorage storage;
  ASSERT_EQ(storage.Open("x.wad", 0), 0);
  // Folders come first, the latest added leading, then files in archive order.
  EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"c/", "a/", "b"}));
  // The mask *.* also matches names without a dot, and a name found in a folder carries that
  // folder and a colon.
  EXPECT_EQ(Names(storage, "a\\*.*"), (std::vector<std::string>{"a:x", "a:y.dat"}));
  CFileInfo info{};
  ASSERT_EQ(storage.FindFirst("a/*.dat", info), 0);
  EXPECT_STREQ(info.namePtr, "y.dat");
  EXPECT_EQ(info.attributes, 0x81u);
  EXPECT_EQ(info.size, 1u);
  CFile file;
  EXPECT_EQ(storage.OpenFile(file, "a/y.dat", 0x80000001), -1);
  EXPECT_EQ(storage.OpenFile(file, "a/x", 0xC0000010), -1);
  EXPECT_EQ(storage.OpenFile(file, "a/x", 0x80000001), 0);
  // The file still holds a/x, and an open file cannot take a second member.
  EXPECT_EQ(storage.OpenFile(file, "b", 0x80000001), -1);
  EXPECT_EQ(storage.SetAttribs("b", 0), -1);
  EXPECT_EQ(storage.CreateDir("d"), 0);
}

TEST_F(WadTest, BareNamesBelongToTheFolderOfTheNearestEarlierPath) {
  // How archives written a folder at a time store every member after the folder's first; the hash
  // stays that of the whole name.
  for (uint32_t version : {0u, 1u, 2u}) {
    // The bare b.md2 and d carry the hashes of their full paths, which place them in gokarts and
    // gokarts\deep, the folders of the paths just before them.
    Write("data/k.wad", BuildWad({{"top", "t"},
                                  {"gokarts\\a.md2", "A"},
                                  {"b.md2", "B", 0, 0, WadNameHash("gokarts\\b.md2")},
                                  {"gokarts\\deep\\c", "C"},
                                  {"d", "D", 0, 0, WadNameHash("gokarts\\deep\\d")}},
                                 version));
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, const char*>>{
             {"top", "t"}, {"gokarts:a.md2", "A"}, {"gokarts:b.md2", "B"}, {"gokarts/deep/d", "D"}}) {
      CWadFile file;
      ASSERT_EQ(file.Open(name, "data:k.wad"), 0) << name << " v" << version;
      EXPECT_EQ(ReadAll(file), bytes);
    }
    for (const char* name : {"b.md2", "d", "gokarts:d"}) {
      CWadFile file;
      EXPECT_EQ(file.Open(name, "data:k.wad"), -1) << name << " v" << version;
    }
    CWadFileStorage storage;
    ASSERT_EQ(storage.Open("data/k.wad", 0), 0);
    EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"gokarts/", "top"}));
    EXPECT_EQ(Names(storage, "gokarts:*"), (std::vector<std::string>{"gokarts:deep/", "gokarts:a.md2", "gokarts:b.md2"}));
  }
}

// A bare name after a folder's member: its stored hash tells a root member (hashed by its own name)
// from a folder member stored by its file name alone (hashed by its whole path). A hash that fits
// neither leaves it in the root, listed but never found by name.
TEST_F(WadTest, BareNamesAfterAFolderMemberGoWhereTheirHashSays) {
  for (uint32_t version : {0u, 1u, 2u}) {
    // Here b and Top hash as root names, w and u as paths in the folder before them, and 777 fits
    // neither reading of q. The upper-case path hashed for u works because hashing folds case.
    Write("data/m.wad", BuildWad({{"a\\x", "1"},
                                  {"b", "2"},
                                  {"a\\y", "3"},
                                  {"w", "4", 0, 0, WadNameHash("a\\w")},
                                  {"q", "5", 0, 0, 777u},
                                  {"sub\\deep\\v", "6"},
                                  {"Top", "7"},
                                  {"u", "8", 0, 0, WadNameHash("SUB\\DEEP\\U")}},
                                 version));
    for (const auto& [name, bytes] : std::vector<std::pair<const char*, const char*>>{
             {"b", "2"}, {"a\\x", "1"}, {"a/y", "3"}, {"a:w", "4"}, {"top", "7"}, {"sub/deep/u", "8"}}) {
      CWadFile file;
      ASSERT_EQ(file.Open(name, "data:m.wad"), 0) << name << " v" << version;
      EXPECT_EQ(ReadAll(file), bytes) << name << " v" << version;
    }
    for (const char* name : {"a/b", "w", "q", "a/q", "u", "sub/deep/top"}) {
      CWadFile file;
      EXPECT_EQ(file.Open(name, "data:m.wad"), -1) << name << " v" << version;
    }
    CWadFileStorage storage;
    ASSERT_EQ(storage.Open("data/m.wad", 0), 0);
    EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"sub/", "a/", "b", "q", "top"})) << version;
    EXPECT_EQ(Names(storage, "a\\*"), (std::vector<std::string>{"a:x", "a:y", "a:w"})) << version;
    // The folder part comes back as it was typed, with only the last separator turned into a
    // colon.
    EXPECT_EQ(Names(storage, "sub\\deep\\*"), (std::vector<std::string>{"sub\\deep:v", "sub\\deep:u"})) << version;
  }
}

// What the world converter writes opens member by member here, a member whose file name and whole
// path hash alike (ab\\17ox) among them.
TEST_F(WadTest, ConvertedWorldArchivesOpenByEveryMembersPath) {
  // Both hash to 1179: AB\1 gives 65 + 132 + 368 + 392 = 957 and 7OX adds 222, while 17OX gives 49
  // + 110 + 316 + 704. A bare 17ox with that hash would fit the root as well as ab, so the hash
  // alone could not place it.
  ASSERT_EQ(WadNameHash("ab\\17ox"), WadNameHash("17ox"));
  const std::vector<kvl::assets::BkwWadMember> members = {
      {"ab/first", {'1'}}, {"ab/17ox", {'2'}},   {"top", {'3'}},  {"ab/deep/c", {'4'}},
      {"ab/deep/d", {'5'}}, {"ab/last", {'6'}}, {"y/one", {'7'}}, {"y/two", {'8'}}};
  const std::vector<uint8_t> wad = kvl::assets::BuildBkwWad(members);
  Write("data/w.wad", std::string(wad.begin(), wad.end()));
  for (const kvl::assets::BkwWadMember& m : members) {
    CWadFile file;
    ASSERT_EQ(file.Open(m.name.c_str(), "data:w.wad"), 0) << m.name;
    EXPECT_EQ(ReadAll(file), std::string(m.bytes.begin(), m.bytes.end())) << m.name;
  }
  CWadFileStorage storage;
  ASSERT_EQ(storage.Open("data/w.wad", 0), 0);
  EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"y/", "ab/", "top"}));
}

TEST_F(WadTest, InnerFolderRootsTheStorage) {
  Write("data/x.wad", BuildWad({{"other", "o"}, {"sub\\y", "why"}, {"sub\\deep\\z", "zed"}}));
  CWadFileStorage storage;
  // The star ends the archive path, and what follows names the inner folder that becomes the root
  // for later names.
  ASSERT_EQ(storage.Open("data/x.wad*/sub", 0), 0);
  EXPECT_STREQ(storage.GetRootPath(), "KVL:Korvo Data:data:x.wad*:sub:");
  CFile file;
  ASSERT_EQ(storage.OpenFile(file, "y", 0x80000001), 0);
  EXPECT_EQ(ReadAll(file), "why");
  EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"deep/", "y"}));
  CWadFileStorage missing;
  EXPECT_EQ(missing.Open("data/x.wad*/none", 0), -1);
  EXPECT_EQ(missing.Open("data/x.wad*/other", 0), -1);
  EXPECT_EQ(missing.GetRootPath(), nullptr);
}

TEST_F(WadTest, RefusedArchivesAndMemberFlags) {
  std::string wrong = BuildWad({{"a", "1"}});
  wrong[0] = 'X';
  Write("wrong.wad", wrong);
  Write("v3.wad", BuildWad({{"a", "1"}}, 3));
  Write("short.wad", "DWMW");
  std::filesystem::create_directories(game() / "folder.wad");
  // One storage takes all five failures in turn, so each must leave it without a root and able to
  // try the next path.
  CWadFileStorage storage;
  for (const char* path : {"wrong.wad", "v3.wad", "short.wad", "folder.wad", "none.wad"}) {
    EXPECT_EQ(storage.Open(path, 0), -1) << path;
    EXPECT_EQ(storage.GetRootPath(), nullptr);
  }

  const std::string body = Text(50000);
  std::string block = ZBlock(body);
  // Flag 1 refuses the member even when its data is sound, as in locked3 (1 + 2). Flag 2 selects
  // the zlib block and 4 the refpack one; six sets both and still reads as zlib. The unpacked size
  // must match exactly, so 40000, 60000 and 49999 fail for 50,000 bytes.
  Write("flags.wad", BuildWad({{"locked", "x", 1},
                               {"locked3", block, 3, 50000},
                               {"six", block, 6, 50000},
                               {"liar", block, 2, 40000},
                               {"big", block, 2, 60000},
                               {"cut", block.substr(0, block.size() / 2), 2, 50000},
                               {"rp", Refpacked(body), 4, 50000},
                               {"rpliar", Refpacked(body), 4, 49999},
                               {"rpcut", Refpacked(body).substr(0, 100), 4, 50000}}));
  const struct {
    const char* name;
    int32_t status;
  } members[] = {{"locked", -1}, {"locked3", -1}, {"six", 0}, {"liar", -1}, {"big", -1},
                 {"cut", -1},    {"rp", 0},       {"rpliar", -1}, {"rpcut", -1}};
  for (const auto& m : members) {
    CWadFile file;
    EXPECT_EQ(file.Open(m.name, "flags.wad"), m.status) << m.name;
    if (m.status == 0) {
      EXPECT_EQ(ReadAll(file), body) << m.name;
      EXPECT_EQ(file.Seek(50001, 0), -1);
      EXPECT_EQ(file.GetPos(), 50000);
      EXPECT_EQ(file.Seek(0, 2), 50000);
    } else {
      EXPECT_EQ(file.GetAccessClass(), nullptr) << m.name;
    }
  }
}

TEST_F(WadTest, MembersOutliveTheStorageAndKeepTheirOwnPositions) {
  Write("x.wad", BuildWad({{"one", "0123456789"}, {"two", "abcdefghij"}}));
  CFile one;
  CFile two;
  {
    // The storage is gone before the reads, so open members must not depend on it.
    CWadFileStorage storage;
    ASSERT_EQ(storage.Open("x.wad", 0), 0);
    ASSERT_EQ(storage.OpenFile(one, "one", 0x80000001), 0);
    ASSERT_EQ(storage.OpenFile(two, "two", 0x80000001), 0);
  }
  char a[3] = {};
  char b[3] = {};
  EXPECT_EQ(one.Read(a, 3), 3);
  EXPECT_EQ(two.Read(b, 3), 3);
  EXPECT_EQ(std::string(a, 3), "012");
  EXPECT_EQ(std::string(b, 3), "abc");
  EXPECT_EQ(one.Read(a, 3), 3);
  EXPECT_EQ(std::string(a, 3), "345");

  // The reads leave position 6 and the rows run in order: -10 from the end gives 0, then +4 gives
  // 4, then +7 would be 11 of 10 and fails. Landing on the end is allowed, and origin 9 is
  // unknown.
  const struct {
    int32_t offset;
    uint32_t origin;
    int32_t expected;
  } seeks[] = {{0, 2, 10}, {1, 2, -1}, {-1, 0, -1}, {-10, 2, 0}, {4, 1, 4}, {7, 1, -1}, {3, 9, -1}};
  for (const auto& s : seeks) EXPECT_EQ(one.Seek(static_cast<uint32_t>(s.offset), s.origin), s.expected);
  EXPECT_EQ(one.Seek(8, 0), 8);
  char rest[10];
  EXPECT_EQ(one.Read(rest, 10), 2);
  // The view starts at the member's first byte although 3 were already read.
  const char* view = static_cast<const char*>(two.MapFile());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 10), "abcdefghij");
}

// A compressed block whose deflate stream is nothing but empty blocks, never final, laid out so
// that each 16 KiB the member reader takes ends on a block's end: the same bytes offered again
// would parse again for ever. Empty stored blocks are 5 bytes; a fixed-code empty block with a
// stored one after it, 6.
std::string EndlessBlock(uint32_t unpacked) {
  // The lengths are given because the zero bytes would otherwise end the strings early. In the
  // fixed block, 3 header bits and a 7-bit end code are followed by 3 bits of the stored header,
  // 13 in all, padded to 2 bytes; the 4 length bytes make it 6.
  const std::string stored("\x00\x00\x00\xFF\xFF", 5), fixedThenStored("\x02\x00\x00\x00\xFF\xFF", 6);
  std::string block(28, '\0');
  block.replace(0, 4, "BILZ");
  kvl::test::PutLe(block, 4, unpacked);
  kvl::test::PutLe(block, 12, 15);
  kvl::test::PutLe(block, 16, 9);
  // These 2 bytes and the 28-byte header take 30 of the first 16,384, which leaves 16,354 for the
  // first chunk.
  block += "\x78\x9C";
  for (int chunk = 0; chunk < 2; ++chunk) {  // 16,354 then 16,384 bytes: 5 x 3,266 + 24, 5 x 3,272 + 24
    for (int i = 0; i < (chunk ? 3272 : 3266); ++i) block += stored;
    for (int i = 0; i < 4; ++i) block += fixedThenStored;
  }
  kvl::test::PutLe(block, 8, static_cast<uint32_t>(block.size()));
  return block;
}

TEST_F(WadTest, HostileMemberSizesAndEndlessStreamsFailTheOpen) {
  const std::string body = Text(1000);
  const std::string block = ZBlock(body);
  // The good entry shares its block with several failing ones but states the true size, so those
  // fail for their numbers alone. Deflate cannot expand beyond about 1032 to 1, which the
  // over-ratio claim passes by one byte, and 0x1000000 needs a 25th bit.
  std::string wad = BuildWad({{"endless", EndlessBlock(1000), 2, 1000},
                              {"endless-empty", EndlessBlock(0), 2, 0},
                              {"huge-unpacked", block, 2, 0xFFFFFFF0},
                              {"over-ratio", block, 2, static_cast<uint32_t>(block.size() * 1032 + 1)},
                              {"rp-huge", Refpacked(body), 4, 0xFFFFFFF0},
                              {"rp-over-24-bits", Refpacked(body), 4, 0x1000000},
                              {"stored-past-end", "abc", 0},
                              {"zlib-past-end", block, 2, 1000},
                              {"rp-past-end", Refpacked(body), 4, 1000},
                              {"good", block, 2, 1000}});
  // Stored sizes and offsets that reach past the archive's end.
  const auto entry = [](int i) { return 88 + 40 * i; };
  // Entries 6, 7 and 8 are the three past-end members, so these indexes must follow the list
  // above. With 0xFFFFFFF0, offset plus size wraps in 32 bits: offset 600 would give 584, which
  // looks inside the archive.
  kvl::test::PutLe(wad, entry(6) + 16, 0xFFFFFFF0);
  kvl::test::PutLe(wad, entry(7) + 12, 0xFFFFFF00);
  kvl::test::PutLe(wad, entry(8) + 16, static_cast<uint32_t>(wad.size()));
  Write("hostile.wad", wad);
  for (const char* name : {"endless", "endless-empty", "huge-unpacked", "over-ratio", "rp-huge", "rp-over-24-bits",
                           "stored-past-end", "zlib-past-end", "rp-past-end"}) {
    CWadFile file;
    EXPECT_EQ(file.Open(name, "hostile.wad"), -1) << name;
    EXPECT_EQ(file.GetAccessClass(), nullptr) << name;
  }
  CWadFile good;
  ASSERT_EQ(good.Open("good", "hostile.wad"), 0);
  EXPECT_EQ(ReadAll(good), body);
}

TEST_F(WadTest, OldArchiveNamesAreReadInOnePass) {
  // Version 1, 8 MB: every entry's name spans the whole rest of the file. Reading each name alone
  // would cost the square of the size.
  constexpr uint32_t kCount = 100000;
  constexpr uint32_t kNames = 88 + 40 * kCount;
  constexpr uint32_t kSize = 8u << 20;
  std::string wad(kSize, 'n');
  std::memset(wad.data(), 0, kNames);
  wad.replace(0, 4, "DWMW");
  kvl::test::PutLe(wad, 4, 1);
  kvl::test::PutLe(wad, 72, kCount);
  constexpr uint32_t kLong = kNames + 13;
  for (uint32_t i = 0; i < kCount; ++i) {
    kvl::test::PutLe(wad, 88 + 40 * i + 4, kLong);
    // Each name runs 4,388,506 bytes up to the final zero, so 100,000 separate reads would touch
    // about 439 billion bytes.
    kvl::test::PutLe(wad, 88 + 40 * i + 8, kSize - kLong - 1);
  }
  wad.back() = '\0';
  // Two ordinary members first, their names just before the long one.
  wad.replace(kNames, 13, std::string("first\0second\0", 13));
  // The loop filled entries 0 and 1 too, so they are pointed at the short names only now. The hash
  // fields stay 0, and just the listing is checked.
  kvl::test::PutLe(wad, 88 + 4, kNames);
  kvl::test::PutLe(wad, 88 + 8, 5);
  kvl::test::PutLe(wad, 88 + 40 + 4, kNames + 6);
  kvl::test::PutLe(wad, 88 + 40 + 8, 6);
  Write("names.wad", wad);
  CWadFileStorage storage;
  ASSERT_EQ(storage.Open("names.wad", 0), 0);
  EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"first", "second"})) << "names too long to be paths are left out";
}

TEST_F(WadTest, DamagedTablesStayInsideWhatWasLoaded) {
  std::string wad = BuildWad({{"a", "1"}, {"b", "2"}});
  // 0x10000000 entries of 40 bytes would need 10,737,418,240 bytes, past 32 bits as well as past
  // the file. The open still answers 0 and the listing is empty.
  kvl::test::PutLe(wad, 72, 0x10000000);
  Write("count.wad", wad);
  std::string names = BuildWad({{"a", "1"}, {"b", "2"}});
  kvl::test::PutLe(names, 88 + 4, 0x7FFFFFF0);  // a name far outside the block
  Write("names.wad", names);
  CWadFileStorage storage;
  ASSERT_EQ(storage.Open("count.wad", 0), 0);
  CFileInfo info{};
  EXPECT_EQ(storage.FindFirst("*", info), -1);
  ASSERT_EQ(storage.Open("names.wad", 0), 0);
  // Only the entry with the bad name is dropped, and b after it stays.
  EXPECT_EQ(Names(storage, "*"), (std::vector<std::string>{"b"}));
}

}  // namespace
