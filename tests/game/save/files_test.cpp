/*
 * Checks the layer that turns the game's colon-separated paths into files on disk, from language
 * choice and folder settings up to chunked files. Each test builds real files under the fixture's
 * game, user or top folder, calls the engine with paths such as "data:twelve.bin", then checks
 * return values, globals or what is left on disk. The language, folder settings and exit error are
 * process-wide, so tests put back or clear what they change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "game/save/chunk_file.h"
#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "host/dir_listing.h"
#include "studio/QdFile.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/chunk_file.h"

namespace kvl::test {
namespace {

class GameFiles : public RootsTest {
 protected:
  // Runs even when an ASSERT ends a test early, so a language read from a test folder cannot leak
  // into later tests.
  void TearDown() override {
    std::snprintf(gLanguageName, sizeof gLanguageName, "English");
    gKVDialogLanguageBits = 1;
    RootsTest::TearDown();
  }
};

TEST_F(GameFiles, TheLanguageIsTheFirstEntryOfTheLanguageFolder) {
  std::filesystem::create_directories(game() / "data" / "language" / "gERMAN");
  ASSERT_EQ(FS_ReadLanguageRegistry(), 0);
  EXPECT_STREQ(gLanguageName, "German");
  EXPECT_EQ(gKVDialogLanguageBits, 4u);
  EXPECT_EQ(KVConvertKVLangDefs(gKVDialogLanguageBits), 0x007u);

  // With gERMAN gone, Aaaa matches no language and the result falls back to English; the French
  // folder beside it is not tried.
  std::filesystem::remove_all(game() / "data" / "language");
  std::filesystem::create_directories(game() / "data" / "language" / "Aaaa");
  std::filesystem::create_directories(game() / "data" / "language" / "French");
  FS_ReadLanguageRegistry();
  EXPECT_STREQ(gLanguageName, "English");
  EXPECT_EQ(gKVDialogLanguageBits, 1u);
  EXPECT_EQ(KVConvertKVLangDefs(3), 0x809u);
  EXPECT_EQ(KVConvertKVLangDefs(0x8000), 0x409u);
}

TEST_F(GameFiles, FoldersAndFileCalls) {
  FS_ReadRegistry();
  EXPECT_STREQ(gKVFileInfo.GetDataPath(), "data");
  EXPECT_STREQ(gKVFileInfo.GetLevelPath(), "data:levels");
  gKVFileInfo.SetDataPath("other:");
  // The level path is joined to the data path when it is set, not when it is read: changing the
  // data path leaves "data:levels" alone, and the next SetLevelPath gives "other:x".
  EXPECT_STREQ(gKVFileInfo.GetLevelPath(), "data:levels");
  gKVFileInfo.SetLevelPath("x");
  EXPECT_STREQ(gKVFileInfo.GetLevelPath(), "other:x");
  FS_ReadRegistry();

  XnDynamicStringTemplate<char> path("data");
  FS_AddDirectorySeparator(path);
  EXPECT_TRUE(path == "data:");
  FS_AddDirectorySeparator(path);
  EXPECT_TRUE(path == "data:");

  Put(game(), "data/twelve.bin", "abcdefghijklmnop");
  wml::FileSystem::CFile* file = KVFile_Open("data:twelve.bin", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(KVFile_Size(file), 16);
  char buffer[16];
  // The result counts bytes, not items: 3 items of 4 give 12.
  EXPECT_EQ(KVFile_Read(buffer, 4, 3, file), 12);
  // Origin 3 is refused with 1 and the position stays at 12, so the next byte read is 'm'. Seeking
  // -2 from the end then lands on 14, which is 'o'.
  EXPECT_EQ(KVFile_Seek(file, 1, 3), 1);
  EXPECT_EQ(KVFile_Read(buffer, 1, 1, file), 1);
  EXPECT_EQ(buffer[0], 'm');
  EXPECT_EQ(KVFile_Seek(file, -2, 2), 0);
  EXPECT_EQ(KVFile_Read(buffer, 1, 2, file), 2);
  EXPECT_EQ(buffer[0], 'o');
  EXPECT_EQ(KVFile_Close(file), 0);
  EXPECT_EQ(KVFile_Open("data:none.bin", "rb"), nullptr);
  EXPECT_EQ(KVFile_Open(nullptr, "rb"), nullptr);

  wml::FileSystem::CFileInfo info{};
  std::snprintf(info.name, sizeof info.name, "RIDES.WAD");
  EXPECT_TRUE(FS_IsWadFile(info));
  std::snprintf(info.name, sizeof info.name, "rides.wadx");
  EXPECT_FALSE(FS_IsWadFile(info));
  info.attributes = wml::FileSystem::kAttribFolder;
  EXPECT_TRUE(FS_IsSubDirectory(info));
  // The folder attribute is still set here, so the leading dot alone makes the answer false.
  std::snprintf(info.name, sizeof info.name, ".hidden");
  EXPECT_FALSE(FS_IsSubDirectory(info));
}

TEST_F(GameFiles, DelTreeRemovesLinksNeverTheirTargets) {
  const std::filesystem::path keep = top() / "keep";
  std::filesystem::create_directories(keep / "inner");
  Put(keep, "inner/precious.txt");
  const std::filesystem::path tree = user() / "save" / "users" / "1Ann";
  std::filesystem::create_directories(tree / "jungle");
  Put(tree, "jungle/slot.KVLS");
  std::filesystem::create_symlink(keep, tree / "link");
  // A second link, one level down, checks that the descent into real subfolders treats links the
  // same way.
  std::filesystem::create_symlink(keep / "inner" / "precious.txt", tree / "jungle" / "file-link");
  FS_DelTree("save:users:1Ann");
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_TRUE(std::filesystem::exists(keep / "inner" / "precious.txt"));

  // A folder holding a "." entry stays with it; the rest goes.
  std::filesystem::create_directories(tree);
  Put(tree, ".keep");
  Put(tree, "gone");
  FS_DelTree("save:users:1Ann");
  EXPECT_TRUE(std::filesystem::exists(tree / ".keep"));
  EXPECT_FALSE(std::filesystem::exists(tree / "gone"));
  FS_DelTree("save:users:nobody");  // nothing there: nothing happens
}

struct Counter : CIndividualChunkHandler {
  explicit Counter(uint32_t id, std::vector<std::string>* log, const char* name)
      : CIndividualChunkHandler(id), log_(log), name_(name) {}
  // Logs name and size, so handler "a" given "abc" adds "a3". The log is borrowed and must outlive
  // the handler.
  void ParseChunk(const uint8_t*, uint32_t size) override { log_->push_back(name_ + std::to_string(size)); }
  std::vector<std::string>* log_;
  std::string name_;
};

TEST_F(GameFiles, ChunkFiles) {
  std::vector<std::string> log;
  Counter a(ChunkId("ONE "), &log, "a"), b(ChunkId("ONE "), &log, "b");
  // Each call uses a new reader, so handlers are not registered twice, and empties the log before
  // reading.
  auto read = [&](const std::string& bytes) {
    CChunkFileReader reader(ChunkId("KV2M"));
    reader.AddChunkHandler(&a);
    reader.AddChunkHandler(&b);
    Put(game(), "data/c.bin", bytes);
    log.clear();
    return reader.ReadFile("data:c.bin");
  };
  const std::string file44 = kit::ChunkFile("KV2M", {});
  ASSERT_EQ(file44.size(), 44u);
  EXPECT_EQ(read(file44), 1);
  EXPECT_TRUE(log.empty());
  // Cleared first, to show that a file one byte short fails with 0 without raising the exit error,
  // unlike the missing file below.
  gExitError.mSet = 0;
  EXPECT_EQ(read(file44.substr(0, 43)), 0);
  EXPECT_EQ(gExitError.mSet, 0);

  // Two handlers of one chunk parse it in order; "END " with a length is an ordinary chunk.
  EXPECT_EQ(read(kit::ChunkFile("KV2M", {{"ONE ", "abc"}, {"END ", "zz"}, {"ONE ", "d"}})), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"a3", "b3", "a1", "b1"}));

  // A length that would wrap the end past 32 bits runs past the file: nothing parsed.
  std::string wrap = kit::ChunkFile("KV2M", {{"ONE ", "abc"}});
  // Bytes 40 to 43 hold the first chunk's length, low byte first, now 0xFFFFFFFC. Its data starts
  // at 44, and 44 plus that length wraps to 40, which would look like an end inside the file. The
  // read still returns 1.
  wrap[40] = '\xfc', wrap[41] = '\xff', wrap[42] = '\xff', wrap[43] = '\xff';
  EXPECT_EQ(read(wrap), 1);
  EXPECT_TRUE(log.empty());

  CChunkFileReader reader(ChunkId("KV2M"));
  EXPECT_EQ(reader.ReadFile("data:missing.bin"), 0);
  EXPECT_EQ(gExitError.mKind, CExitError::kFileMissing);
  gExitError.mSet = 0;
}

}  // namespace
}  // namespace kvl::test
