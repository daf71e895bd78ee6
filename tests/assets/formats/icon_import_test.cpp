// Icon sources dropped on the real program: a link planted at the icon's temporary name is never
// written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/formats/icon.h"
#include "tests/kit/icon_sources.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

class IconImport : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "drop");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
  }

  // `kvl_launcher --data DATA --import drop`; watch may signal the child.
  test::ChildResult Import(const test::ChildWatch& watch = {}) {
    return test::RunChild(KVL_LAUNCHER_EXE, {"--data", (dir / "data").string(), "--import", (dir / "drop").string()},
                          {{"HOME", (dir / "home").string()},
                           {"XDG_DATA_HOME", (dir / "xdg").string()},
                           {"TMPDIR", (dir / "tmp").string()},
                           {"KVL_GAME_DIR", ""}},
                          120, watch);
  }

  test::TempDir dir;
};

// A symbolic or a hard link planted at DATA/icon.png.part, aimed at a file of the player's: the file
// keeps its bytes and the icon is written whole all the same.
TEST_F(IconImport, ALinkPlantedAtTheIconsTemporaryNameIsNotWrittenThrough) {
  const IconImage picture = kit::IconPicture(32, 32, 3);
  Write(dir / "drop" / "kv.ico", kit::IcoFile({kit::DibOf(picture).Bytes()}));
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    Write(dir / "mine.txt", {'m', 'i', 'n', 'e'});
    if (hard) {
      fs::create_hard_link(dir / "mine.txt", dir / "data" / "icon.png.part");
    } else {
      fs::create_symlink(dir / "mine.txt", dir / "data" / "icon.png.part");
    }
    const test::ChildResult r = Import();
    ASSERT_NE(r.exitCode, -1) << r.err;
    EXPECT_TRUE(test::ReadFile(dir / "mine.txt") == "mine") << "the player's file was written through";
    EXPECT_FALSE(fs::is_symlink(dir / "data" / "icon.png"));
    IconImage kept;
    ASSERT_TRUE(ReadIconPng((dir / "data" / "icon.png").string(), kept)) << r.err;
    EXPECT_EQ(kept.pixels, picture.pixels);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "data" / "icon.png.part")));
  }
}

}  // namespace
}  // namespace kvl::assets
