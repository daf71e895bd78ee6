/*
 * Checks how a game folder is listed across the user folder, packs and game folder, and how the
 * Win32-style file search answers from it. A listing merges the roots block by block, and a name
 * already supplied by an earlier root hides later ones in any letter case. The search splits its
 * pattern into folder and mask, hands out records through a handle until none is left, and needs
 * that handle closed. Searching for one exact name takes a shorter way that must agree with the
 * listing.
 */
#include "host/dir_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/game_paths.h"
#include "tests/host/roots_fixture.h"

namespace fs = std::filesystem;

namespace {

using DirListing = kvl::test::RootsTest;

std::vector<std::string> Names(const std::vector<kvl::DirEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  return names;
}

// FindFirstFile already fills in the first record, so the name is read before FindNextFile is
// called. An invalid handle means no match and is not closed.
std::vector<std::string> Found(const char* pattern) {
  std::vector<std::string> names;
  NS_Tessel::WIN32_FIND_DATAA data;
  NS_Tessel::HANDLE h = NS_Tessel::FindFirstFile(pattern, &data);
  if (h == NS_Tessel::INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
  } while (NS_Tessel::FindNextFile(h, &data));
  EXPECT_EQ(NS_Tessel::FindClose(h), 1);
  return names;
}

TEST_F(DirListing, MergesRootsInBlocksUserFirst) {
  Put(user(), "data/b.txt", "user copy");
  Put(user(), "data/Z.txt");
  Put(game(), "data/B.TXT", "g");
  Put(game(), "data/a.txt");
  Put(game(), "data/c.txt");
  fs::create_directories(game() / "data/sub");
  Put(game(), "data/.hidden");
  Put(game(), "data/c.txt.rsrc");   // side file of c.txt
  Put(game(), "data/y.rsrc");       // no y beside it: an entry of its own
  Put(game(), "data/c.txt.finfo");

  const auto entries = kvl::ListGameFolder("Data:");
  // Names are sorted without regard to case inside each root and not across them, so Z.txt from
  // the user folder comes before a.txt from the game folder.
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"b.txt", "Z.txt", "a.txt", "c.txt", "sub", "y.rsrc"}));
  EXPECT_EQ(entries[0].size, 9u);  // the user folder's entry wins
  EXPECT_TRUE(entries[4].folder);
  EXPECT_EQ(entries[4].size, 0u);
  EXPECT_TRUE(kvl::ListGameFolder("nowhere").empty());
}

TEST_F(DirListing, PacksListOnlyFilesTheyMayReplace) {
  kvl::PackDirs() = {pack(1)};
  Put(pack(1), "data/levels/x/foo.sam");
  Put(pack(1), "data/levels/x/a.tga");
  fs::create_directories(pack(1) / "data/levels/x/sub");
  fs::create_directories(game() / "data/levels/x");
  // The settings file and the subfolder in the pack are left out; the picture is listed although
  // the game folder has none.
  EXPECT_EQ(Names(kvl::ListGameFolder("data:levels:x")), (std::vector<std::string>{"a.tga"}));
  // While this object lives, packs take no part in listings, and the game's own folder is empty.
  kvl::WithoutPacks without;
  EXPECT_TRUE(kvl::ListGameFolder("data:levels:x").empty());
}

TEST_F(DirListing, SearchRecordsAndMasks) {
  Put(game(), "d/A.TGA", "1234");
  Put(game(), "d/ab.tga");
  Put(game(), "d/noext");
  fs::create_directories(game() / "d/Folder");
  EXPECT_EQ(Found("d:*.tga"), (std::vector<std::string>{"A.TGA", "ab.tga"}));
  EXPECT_EQ(Found("d\\?.tga"), (std::vector<std::string>{"A.TGA"}));
  // The dot in the mask is literal, so names without one are not matched, unlike in a Windows
  // search.
  EXPECT_EQ(Found("d/*.*"), (std::vector<std::string>{"A.TGA", "ab.tga"}));
  EXPECT_EQ(Found("d:*"), (std::vector<std::string>{"A.TGA", "ab.tga", "Folder", "noext"}));
  // An empty mask after the separator matches nothing; it does not list the folder.
  EXPECT_TRUE(Found("d:").empty());
  EXPECT_EQ(Found("D"), (std::vector<std::string>{"d"}));  // no separator: the roots themselves

  NS_Tessel::WIN32_FIND_DATAA data;
  NS_Tessel::HANDLE h = NS_Tessel::FindFirstFile("d:a.tga", &data);
  ASSERT_NE(h, NS_Tessel::INVALID_HANDLE_VALUE);
  // 0x80 marks an ordinary file and 0x10, further down, a folder. The creation and access times
  // repeat the write time.
  EXPECT_EQ(data.dwFileAttributes, 0x80u);
  EXPECT_EQ(data.nFileSizeLow, 4u);
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  EXPECT_EQ(data.ftCreationTime.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
  EXPECT_EQ(data.ftLastAccessTime.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
  // The changed letter reveals any write to the record by a search that has reached its end.
  data.cFileName[0] = 'q';
  EXPECT_EQ(NS_Tessel::FindNextFile(h, &data), 0);
  EXPECT_EQ(data.cFileName[0], 'q');  // untouched at the end
  EXPECT_EQ(NS_Tessel::FindClose(h), 1);
  h = NS_Tessel::FindFirstFile("d:folder", &data);
  EXPECT_EQ(data.dwFileAttributes, 0x10u);
  EXPECT_EQ(data.nFileSizeLow, 0u);
  NS_Tessel::FindClose(h);
  // Null and the invalid handle are answered with 0 and do not crash, so a caller may close a
  // failed search.
  EXPECT_EQ(NS_Tessel::FindClose(nullptr), 0);
  EXPECT_EQ(NS_Tessel::FindClose(NS_Tessel::INVALID_HANDLE_VALUE), 0);
  EXPECT_EQ(NS_Tessel::FindNextFile(NS_Tessel::INVALID_HANDLE_VALUE, &data), 0);
}

TEST_F(DirListing, LongNamesAndLargeSizes) {
  const std::string longName(250, 'n');
  fs::create_directories(game() / "l" / longName);
  const int fd = open((game() / "l/big").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5000000000LL), 0);  // sparse
  close(fd);
  NS_Tessel::WIN32_FIND_DATAA data;
  NS_Tessel::HANDLE h = NS_Tessel::FindFirstFile("l:big", &data);
  ASSERT_NE(h, NS_Tessel::INVALID_HANDLE_VALUE);
  // The size is split into two 32-bit halves: 5000000000 - 4294967296 = 705032704, with 1 in the
  // high half.
  EXPECT_EQ(data.nFileSizeHigh, 1u);
  EXPECT_EQ(data.nFileSizeLow, 705032704u);
  NS_Tessel::FindClose(h);
  EXPECT_EQ(Found(("l:" + longName).c_str()).at(0).size(), 250u);
}

TEST_F(DirListing, PathologicalPatternsFinish) {
  Put(game(), "p/" + std::string(200, 'a'));
  std::string pattern = "p:";
  // Forty stars against 200 equal letters would take a matcher that retries every split
  // practically forever. The first pattern fails at its last letter, which is the worst case, and
  // the second one matches.
  for (int i = 0; i < 40; ++i) pattern += "*a";
  EXPECT_EQ(Found((pattern + "b").c_str()).size(), 0u);
  EXPECT_EQ(Found((pattern + "*").c_str()).size(), 1u);
  EXPECT_EQ(Found("p:*?*?**a").size(), 1u);
}

// A search for one name looks it up instead of listing the folder, and answers what the listing
// answers: the first root's entry, any letter case, side files, hidden names and pack rules kept.
TEST_F(DirListing, ASearchForOneNameAnswersAsTheListingDoes) {
  kvl::PackDirs() = {pack(1)};
  Put(user(), "data/b.txt", "user copy");
  Put(game(), "data/B.TXT", "g");
  Put(game(), "data/Mixed.Sam", "123");
  Put(game(), "data/c.txt");
  Put(game(), "data/c.txt.rsrc");
  Put(game(), "data/.hidden");
  Put(pack(1), "data/pic.tga", "pack");
  Put(game(), "data/pic.tga", "game copy");
  Put(pack(1), "data/notes.sam", "pack");  // a pack may not replace it
  fs::create_directories(game() / "data/Sub");
  // The full listing is the reference against which each single-name search is compared.
  const auto listed = kvl::ListGameFolder("data:");
  for (const char* name : {"b.txt", "B.txt", "mixed.sam", "MIXED.SAM", "c.txt", "c.txt.rsrc", ".hidden", "pic.tga",
                           "notes.sam", "sub", "missing.txt"}) {
    std::vector<std::string> expected;
    uint64_t size = 0;
    for (const kvl::DirEntry& e : listed)
      if (kvl::EqualNoCase(e.name, name)) {
        // The copies of b.txt and pic.tga differ in length between the roots, so the size tells
        // which root's file was found.
        if (expected.empty()) size = e.size;
        expected.push_back(e.name);
      }
    EXPECT_EQ(Found((std::string("data:") + name).c_str()), expected) << name;
    // Names the listing leaves out, such as .hidden, notes.sam and the side file c.txt.rsrc, have
    // no record to compare.
    if (expected.empty()) continue;
    NS_Tessel::WIN32_FIND_DATAA data;
    NS_Tessel::HANDLE h = NS_Tessel::FindFirstFile((std::string("data:") + name).c_str(), &data);
    ASSERT_NE(h, NS_Tessel::INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(data.nFileSizeLow, size) << name;
    NS_Tessel::FindClose(h);
  }
  EXPECT_EQ(Found("data:b.txt"), (std::vector<std::string>{"b.txt"}));  // the user's copy hides the game's
}

}  // namespace
