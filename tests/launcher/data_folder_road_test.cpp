// --play over a data folder whose US edition the test imports from a folder of its own.
#include "launcher/data_folder_road.h"

#include <gtest/gtest.h>

#include <fstream>

#include "launcher/ui/import_backend.h"
#include "tests/support/temp_dir.h"

// The flag outlives each test, so a test that ends with it at 1 must put it back to 0.
extern uint8_t gBackToLauncher;

namespace {

namespace fs = std::filesystem;
using kvl::test::ReadFile;
using kvl::test::TempDir;

// The members' order matters: dir must exist before data is built from its path.
struct ImportedData {
  TempDir dir;
  std::string data = (dir / "data").string();
  ImportedData() {
    fs::create_directories(dir / "disc" / "data");
    std::ofstream(dir / "disc" / "data" / "a.txt") << "content of data/a.txt";
    kvl::ui::ImporterBackend backend(data);
    std::string error;
    EXPECT_TRUE(backend.Open(error)) << error;
    EXPECT_TRUE(backend.Start({(dir / "disc").string()}, error)) << error;
    // Start only sets the import going, so the status is asked for after Wait returns.
    backend.Wait();
    EXPECT_TRUE(backend.Status(kvl::assets::Edition::Us).unlocked);
  }
  // Returns the start-up's own result, -1 to go on or 1 for the missing edition, with its stderr
  // output in err. Each call overwrites err, so one run's messages must be checked before the
  // next.
  int Play(const std::string& edition, kvl::Config& settings, std::string& err) {
    kvl::launcher::StartupOptions options;
    options.dataFolder = data;
    options.playEdition = edition;
    testing::internal::CaptureStderr();
    const int result = kvl::launcher::ChooseFromDataFolder(settings, options);
    err = testing::internal::GetCapturedStderr();
    return result;
  }
};

TEST(DataFolderRoad, PlayPreparesTheUsEdition) {
  ImportedData d;
  kvl::Config settings;
  // Differs from the vla that the us edition gives, so the message about the replaced choice is
  // printed.
  settings.edition = "kvl";
  std::string err;
  ASSERT_EQ(d.Play("us", settings, err), -1) << err;
  EXPECT_EQ(settings.edition, "vla");
  EXPECT_EQ(settings.userFolder, fs::path(d.data) / "saves" / "us");
  EXPECT_TRUE(fs::is_directory(settings.gameFolder / "data")) << settings.gameFolder;
  EXPECT_NE(err.find("edition: kvl was asked for, but the data folder's us edition was chosen"), std::string::npos)
      << err;
  EXPECT_NE(err.find("data folder: " + d.data), std::string::npos);
  EXPECT_NE(ReadFile(fs::path(d.data) / "launcher.ini").find("last_choice=us"), std::string::npos);
  EXPECT_EQ(gBackToLauncher, 0);

  // --user keeps its folder; a European --play of an edition that is not there fails.
  kvl::Config own;
  own.userFolder = d.dir / "mine";
  ASSERT_EQ(d.Play("us", own, err), -1);
  EXPECT_EQ(own.userFolder, d.dir / "mine");
  kvl::Config eur;
  EXPECT_EQ(d.Play("eur", eur, err), 1);
  EXPECT_NE(err.find("launcher: --play eur: 0 of 1 required files of that edition are in"), std::string::npos)
      << err;
}

TEST(DataFolderRoad, StartedByTheLauncherKeepsTheLastChoiceAndMayGoBack) {
  ImportedData d;
  // Appending keeps whatever the file already holds. The temporary stream closes at the end of the
  // statement, so both lines are written before Play reads them.
  std::ofstream(fs::path(d.data) / "launcher.ini", std::ios::app) << "back_to_launcher=1\nlast_choice=eur\n";
  gFromLauncher = "/apps";
  kvl::Config settings;
  std::string err;
  // EXPECT and not ASSERT, because a failure must still reach the lines that reset the two
  // globals.
  EXPECT_EQ(d.Play("us", settings, err), -1) << err;
  gFromLauncher.clear();
  EXPECT_EQ(gBackToLauncher, 1);
  const std::string ini = ReadFile(fs::path(d.data) / "launcher.ini");
  EXPECT_EQ(ini.find("last_choice=us"), std::string::npos) << ini;
  gBackToLauncher = 0;
}

}  // namespace
