// Old saves, the preload plan and the command line of the launcher opened again after a game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "launcher/old_saves.h"
#include "launcher/program.h"
#include "launcher/startup_window.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::ReadFile;
using kvl::test::TempDir;

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(OldSaves, TheFirstOldFolderIsCopiedOnce) {
  struct Row {
    const char* name;
    bool us;
    std::vector<std::string> old;  // old folders present, under the base
    bool savesExist;
    std::string adopted;  // the old folder whose park.sav lands in the saves folder; empty: none
  };
  const Row rows[] = {
      {"both: kvl-forge first", true, {"kvl-forge/Korvoland", "Pelmar/saves/us"}, false, "kvl-forge/Korvoland"},
      {"european from Pelmar", false, {"Pelmar/saves/eur"}, false, "Pelmar/saves/eur"},
      {"european UK folder", false, {"kvl-forge/Korvoland UK", "kvl-forge/Korvoland"}, false,
       "kvl-forge/Korvoland UK"},
      {"european ignores the US saves", false, {"Pelmar/saves/us"}, false, ""},
      {"existing empty saves stay", true, {"kvl-forge/Korvoland"}, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path launch = dir / "launch";
    fs::create_directories(launch);
    for (const std::string& old : row.old) WriteText(dir.path() / old / "sub" / "park.sav", old);
    const fs::path saves = launch / "saves" / (row.us ? "us" : "eur");
    if (row.savesExist) fs::create_directories(saves);
    testing::internal::CaptureStderr();
    kvl::launcher::AdoptOldSaves(launch.string() + "/", saves, row.us);  // a final "/" gives the same base
    const std::string err = testing::internal::GetCapturedStderr();
    if (row.adopted.empty()) {
      EXPECT_FALSE(fs::exists(saves / "sub" / "park.sav"));
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(ReadFile(saves / "sub" / "park.sav"), row.adopted);
      EXPECT_EQ(ReadFile(dir.path() / row.adopted / "sub" / "park.sav"), row.adopted);  // left as it was
      EXPECT_NE(err.find("saves: copied from \"" + (dir.path() / row.adopted).string() + "\""), std::string::npos)
          << err;
    }
  }
}

// A copy that fails half-way leaves no partial saves folder behind, and is tried again at every start
// until it succeeds, also after the play road made the saves folder meanwhile.
TEST(OldSaves, AFailedCopyIsTriedAgainUntilTheSavesArrive) {
  TempDir dir;
  const fs::path old = dir / "kvl-forge" / "Korvoland";
  WriteText(old / "a.sav", "a");
  WriteText(old / "park" / "b.sav", "old b");
  ASSERT_EQ(mkfifo((old / "pipe").c_str(), 0600), 0);  // cannot be copied
  const fs::path saves = dir / "launch" / "saves" / "us";
  auto adopt = [&] {
    testing::internal::CaptureStderr();
    kvl::launcher::AdoptOldSaves(dir / "launch", saves, true);
    return testing::internal::GetCapturedStderr();
  };
  auto staging = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(saves.parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".adopting-") != std::string::npos) names.push_back(name);
    }
    return names;
  };

  std::string err = adopt();
  EXPECT_NE(err.find("saves: could not copy \"" + old.string() + "\" to \"" + saves.string() + "\": "),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(saves));
  EXPECT_TRUE(staging().empty());

  // The game played in between: the play road made the saves folder and the player saved a park.
  WriteText(saves / "park" / "b.sav", "new b");
  err = adopt();  // the cause is still there
  EXPECT_FALSE(fs::exists(saves / "a.sav"));

  // A staging folder of a process that died mid-copy goes; one of a live process stays.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string dead = "us.adopting-" + std::to_string(child);
  const std::string alive = "us.adopting-" + std::to_string(getppid());
  fs::create_directories(saves.parent_path() / dead / "x");
  fs::create_directories(saves.parent_path() / alive);

  fs::remove(old / "pipe");
  err = adopt();
  EXPECT_NE(err.find("saves: copied from"), std::string::npos) << err;
  EXPECT_EQ(ReadFile(saves / "a.sav"), "a");
  EXPECT_EQ(ReadFile(saves / "park" / "b.sav"), "new b");  // the newer save is kept
  EXPECT_EQ(staging(), std::vector<std::string>{alive});

  // Adopted: later starts leave the folder alone, even when the old folder changes.
  fs::remove(saves / "a.sav");
  WriteText(old / "c.sav", "c");
  EXPECT_EQ(adopt(), "");
  EXPECT_FALSE(fs::exists(saves / "a.sav"));
  EXPECT_FALSE(fs::exists(saves / "c.sav"));
}

TEST(PreloadPlan, FilesPerEdition) {
  using kvl::assets::Edition;
  struct Row {
    Edition edition;
    size_t count;
    const char* language;
    bool fonts;
  };
  const Row rows[] = {{Edition::Us, 42, "American", false},
                      {Edition::UsPc, 42, "American", false},
                      {Edition::Eur, 43, "English", true},
                      {Edition::EurPc, 43, "English", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(kvl::assets::EditionName(row.edition));
    const std::vector<std::string> plan = kvl::launcher::FirstFiles(row.edition, "/g");
    ASSERT_EQ(plan.size(), row.count);
    EXPECT_EQ(plan.front(), "/g/data/sound.sam");
    EXPECT_EQ(plan[1], "/g/data/online.sam");
    EXPECT_EQ(plan[2], std::string("/g/data/Language/") + row.language + "/ResIdx.dat");
    EXPECT_EQ(plan[35], std::string("/g/data/Language/") + row.language + "/POSTCARD.wm4");
    EXPECT_EQ(plan[36] == "/g/data/fonts.wad", row.fonts);
    EXPECT_EQ(plan.back(), "/g/data/high.sam");
  }
}

TEST(OpenAgain, LeavesOutPlayAndFromLauncher) {
  const char* argv[] = {"kvl", "--play", "eur", "--mute", "--from-launcher", "/apps", "--data", "/d"};
  const std::vector<std::string> args =
      kvl::launcher::ReopenArguments(static_cast<int>(std::size(argv)), const_cast<char**>(argv));
  EXPECT_EQ(args, (std::vector<std::string>{"kvl", "--mute", "--data", "/d"}));
}

}  // namespace
