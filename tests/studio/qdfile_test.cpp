/*
 * Checks file access by colon-separated names: building full names, handles, whole-file loads and
 * saves, searches, and the storage classes on top. The fixture sets a known project folder, which
 * is put in front of relative names. Files to be read are placed under the game root, while saves
 * and new folders are looked for under the user root. Success is mostly 0 and failure -1, but
 * reads through a handle follow another rule, shown in their own test.
 */
#include "studio/QdFile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "studio/FileSystem.h"
#include "studio/QdApp.h"
#include "tests/host/roots_fixture.h"

namespace fs = std::filesystem;

namespace {

// The project folder is a global, so it is saved in SetUp and put back in TearDown; otherwise the
// folders set by one test would reach the next.
class QdFileTest : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    std::strcpy(saved_, gProjectDir);
    QdFile_SetProjectDir("KVL:Korvo Data:");
  }
  void TearDown() override {
    std::strcpy(gProjectDir, saved_);
    RootsTest::TearDown();
  }
  // Comes back empty when the full name does not fit, which the 300-character case below relies
  // on.
  static std::string Resolve(const char* text) {
    char out[260];
    QdFile_ToProjectFilename(out, sizeof out, text);
    return out;
  }

 private:
  char saved_[260];
};

TEST_F(QdFileTest, ProjectFolderRule) {
  // A leading colon is dropped before the project folder is added, names that already start with
  // "KVL:" or "Korvo:" stay as they are, and null gives the folder alone.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{"levels:x.sam", "KVL:Korvo Data:levels:x.sam"},
               {":levels:x.sam", "KVL:Korvo Data:levels:x.sam"},
               {"KVL:Korvo Data:a", "KVL:Korvo Data:a"},
               {"Korvo:b", "Korvo:b"},
               {nullptr, "KVL:Korvo Data:"}};
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.text), c.expected) << (c.text ? c.text : "(null)");
  // Too long for the buffers: refused rather than cut into another name.
  EXPECT_EQ(Resolve(std::string(300, 'a').c_str()), "");

  // A closing colon is added unless the name already ends in a separator, as "abc/" does. With 259
  // characters, the colon and the terminator would make 261, more than the 260 available, so the
  // call changes nothing.
  QdFile_SetProjectDir("abc");
  EXPECT_STREQ(gProjectDir, "abc:");
  QdFile_SetProjectDir("abc/");
  EXPECT_STREQ(gProjectDir, "abc/");
  QdFile_SetProjectDir(std::string(259, 'x').c_str());
  EXPECT_STREQ(gProjectDir, "abc/");
}

TEST_F(QdFileTest, HandlesReportCountsAndShortReads) {
  Put(game(), "data.bin", "0123456789abcdef");
  void* handle = nullptr;
  EXPECT_EQ(QdFile_Open(handle, "missing.bin", 0x80000001), -1);
  EXPECT_EQ(handle, nullptr);
  ASSERT_EQ(QdFile_Open(&handle, "data.bin", 0x80000001), 0);
  EXPECT_EQ(QdFile_GetSize(handle), 16);
  EXPECT_EQ(QdFile_Seek(handle, 12, 0), 12);
  char buffer[10];
  int32_t count = 0;
  // The result says whether the full amount arrived, not whether the read failed. From position 12
  // of 16 only 4 of the 10 bytes are left, giving 0 and a count of 4; from the start all 10
  // arrive, giving 1.
  EXPECT_EQ(QdFile_Read(handle, buffer, 10, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(QdFile_Seek(handle, 0, 0), 0);
  EXPECT_EQ(QdFile_Read(handle, buffer, 10, &count), 1);
  EXPECT_EQ(QdFile_GetPosition(handle), 10);
  EXPECT_EQ(QdFile_Close(handle), 0);

  // A missing stamp counts as older than any real one, and two missing stamps are equal.
  XnFileStamp x{{1, 0}};
  EXPECT_EQ(QdFile_CompareFileStamps(nullptr, nullptr), 0);
  EXPECT_EQ(QdFile_CompareFileStamps(nullptr, &x), -1);
  EXPECT_EQ(QdFile_CompareFileStamps(&x, nullptr), 1);
}

TEST_F(QdFileTest, LoadAndAllocLoad) {
  Put(game(), "ten.bin", "0123456789");
  Put(game(), "empty.bin", "");
  char buffer[10] = {};
  // An odd start value, to show that a refused load leaves the length alone. Ten bytes do not fit
  // in 9, and the zero in buffer[0] shows that no part was stored either.
  int32_t length = -5;
  EXPECT_EQ(QdFile_Load("ten.bin", buffer, 9, &length), -1);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(length, -5);
  EXPECT_EQ(QdFile_Load("ten.bin", buffer, 10, &length), 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");

  void* memory = nullptr;
  // An empty file is a failure here, just like a missing one, though its length is still reported
  // as 0.
  EXPECT_EQ(QdFile_AllocLoad("empty.bin", &memory, &length), -1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(QdFile_AllocLoad("missing.bin", &memory, &length), -1);
  ASSERT_EQ(QdFile_AllocLoad("ten.bin", &memory, &length), 0);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(std::string(static_cast<char*>(memory), 10), "0123456789");
  // The memory belongs to the caller after a successful load and goes back through QdMem_Free.
  QdMem_Free(memory);
}

TEST_F(QdFileTest, SaveReplacesTheTargetThroughATemporaryName) {
  fs::create_directories(user() / "saves");
  EXPECT_EQ(QdFile_Save("saves:park.sav", "first", 5), 0);
  EXPECT_EQ(kvl::test::ReadFile(user() / "saves" / "park.sav"), "first");
  EXPECT_EQ(QdFile_Save("saves:park.sav", "second!", 7), 0);
  EXPECT_EQ(kvl::test::ReadFile(user() / "saves" / "park.sav"), "second!");
  // Just the final name may remain in the folder; a leftover temporary file would appear here as a
  // second entry.
  for (const auto& entry : fs::directory_iterator(user() / "saves"))
    EXPECT_EQ(entry.path().filename(), "park.sav");
  // A target that cannot be written leaves nothing behind and says so.
  EXPECT_EQ(QdFile_Save(std::string(300, 'a').c_str(), "x", 1), -1);

  EXPECT_EQ(QdFile_Copy("saves:park.sav", "saves:copy.sav"), 0);
  EXPECT_EQ(kvl::test::ReadFile(user() / "saves" / "copy.sav"), "second!");
  EXPECT_EQ(QdFile_Copy("saves:none.sav", "saves:copy2.sav"), -1);
}

TEST_F(QdFileTest, SavesFromTwoProcessesNeverMixTheirBytes) {
  fs::create_directories(user() / "saves");
  // Different letters and lengths make a mixed file recognisable, whether bytes were overwritten
  // or a longer tail was left behind.
  const std::string mine(4000, 'p'), theirs(9000, 'c');
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  const std::string& text = child == 0 ? theirs : mine;
  int failures = 0;
  // Both processes run this loop at the same time on the same target. Each has its own failures
  // counter, as memory is not shared after fork.
  for (int i = 0; i < 40; ++i)
    if (QdFile_Save("saves:shared.sav", text.data(), static_cast<uint32_t>(text.size())) != 0) ++failures;
  // The child must leave here with _exit. Returning would run the fixture's TearDown and the
  // remaining tests a second time, on folders the parent still uses.
  if (child == 0) _exit(failures == 0 ? 0 : 1);
  int status = 0;
  // The file is read only after the child has ended, when nobody writes to it any more.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every save of the other process succeeded";
  EXPECT_EQ(failures, 0);
  const std::string saved = kvl::test::ReadFile(user() / "saves" / "shared.sav");
  EXPECT_TRUE(saved == mine || saved == theirs) << "a whole save, not a mix: " << saved.size() << " bytes";
  for (const auto& entry : fs::directory_iterator(user() / "saves"))
    EXPECT_EQ(entry.path().filename(), "shared.sav") << "no temporary name is left";
}

TEST_F(QdFileTest, PathsAndSearches) {
  Put(game(), "levels/a.sam");
  Put(game(), "levels/b.sam");
  fs::create_directories(game() / "levels" / "sub");
  EXPECT_TRUE(QdFile_Exists("levels:a.sam"));
  EXPECT_TRUE(QdFile_IsDirectory("levels"));
  EXPECT_FALSE(QdFile_IsDirectory("levels:a.sam"));
  // Put without a text still writes one byte, hence the length of 1.
  EXPECT_EQ(QdFile_GetLength("levels:a.sam"), 1);
  EXPECT_EQ(QdFile_GetLength("levels:none"), -1);
  uint32_t bits = 0;
  EXPECT_EQ(QdFile_GetAttributes("nothing", &bits), -1);

  XnFileFind search{};
  // With 0x10 only the folder "sub" is reported and the next step fails; with all bits set the
  // same pattern yields both files and the folder.
  ASSERT_EQ(QdFile_FindFirst("KVL:Korvo Data:levels/*", &search, 0x10), 0);
  EXPECT_STREQ(search.path, "KVL:Korvo Data:levels/sub");
  EXPECT_EQ(QdFile_FindNext(&search), -1);
  QdFile_FindEnd(&search);
  int found = 0;
  ASSERT_EQ(QdFile_FindFirst("KVL:Korvo Data:levels/*", &search, 0xFFFFFFFF), 0);
  // FindFirst has already delivered an entry, so it is counted before the first FindNext.
  do ++found;
  while (QdFile_FindNext(&search) == 0);
  QdFile_FindEnd(&search);
  EXPECT_EQ(found, 3);

  // The first folder of the path must exist already. Once "made" is there, the same call creates
  // both "deep" and "er".
  EXPECT_EQ(QdFile_MakePath("made:deep:er"), -1);
  EXPECT_EQ(QdFile_CreateDirectory("made"), 0);
  EXPECT_EQ(QdFile_MakePath("made:deep:er"), 0);
  EXPECT_TRUE(fs::is_directory(user() / "made" / "deep" / "er"));
  EXPECT_EQ(QdFile_GetCurrentDrive(), 'K');
}

TEST_F(QdFileTest, FolderStorageAndDiscFiles) {
  Put(game(), "levels/park.sam", "park");
  Put(game(), "levels/zoo.sam", "zoo");
  Put(game(), "top.txt", "top");
  wml::FileSystem::CDiscFileStorage storage;
  ASSERT_EQ(storage.Open("levels"), 0);
  // The root is stored as a full name with a closing colon, ready for file names to be added.
  EXPECT_STREQ(storage.GetRootPath(), "KVL:Korvo Data:levels:");
  wml::FileSystem::CFileInfo info{};
  ASSERT_EQ(storage.FindFirst("*.sam", info), 0);
  int count = 1;
  while (storage.FindNext(info) == 0) ++count;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(storage.FindNext(info), -1);

  wml::FileSystem::CDiscFileStorage top;
  ASSERT_EQ(top.Open(static_cast<const char*>(nullptr)), 0);
  ASSERT_EQ(top.FindFirst("levels/p*", info), 0);
  // The name keeps the folder part of the pattern, while namePtr points at the last part alone.
  EXPECT_STREQ(info.name, "levels/park.sam");
  EXPECT_STREQ(info.namePtr, "park.sam");
  char small[8];
  // The path is too long for 8 characters, so -1 comes back, but 7 characters and a terminator are
  // still stored.
  EXPECT_EQ(storage.FullPath(small, "x", sizeof small), -1);
  EXPECT_STREQ(small, "KVL:Kor");

  wml::FileSystem::CFile file;
  ASSERT_EQ(storage.OpenFile(file, "park.sam", 0x80000001), 0);
  // A file object that is already open refuses a second open and keeps its first file. The read
  // below gets "park" even though the storage has been closed in between.
  EXPECT_EQ(storage.OpenFile(file, "zoo.sam", 0x80000001), -1);
  storage.Close();
  char text[5] = {};
  EXPECT_EQ(file.Read(text, 4), 4);
  EXPECT_STREQ(text, "park");

  const struct {
    const char* path;
    int32_t status;
  } opens[] = {{"top.txt", 0}, {"levels/zoo.sam", 0}, {"levels:zoo.sam", 0}, {"/top.txt", 0}, {"nope.txt", -1}};
  for (const auto& o : opens) {
    // A new object for each row, since an open one would refuse the next path.
    wml::FileSystem::CDiscFile disc;
    EXPECT_EQ(disc.Open(o.path, 0x80000000), o.status) << o.path;
  }

  wml::FileSystem::CUniFileInfo wide{};
  ASSERT_EQ(top.FindFirst(u"levels/z*", wide), 0);
  EXPECT_EQ(std::u16string(wide.namePtr), u"zoo.sam");
}

}  // namespace
