// The quick save key (Option+S) pressed on the kit's park while a tool is up, played by
// kvl_launcher_kit under Xvfb: the save puts the pointer's tool down first, so a hired handyman
// carried to his place is not written into the save as a figure that nothing holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/kit/playable_park.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl::test::first_hour;

class QuickSave : public testing::Test {
 protected:
  void SetUp() override {
    kvl::kit::PlayablePark().WriteDataFolder(Data(), kvl::kit::Edition::Eur);
    kvl::kit::PlayablePlayerFolder(Data(), kvl::kit::Edition::Eur);
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input) {
    std::vector<std::string> args = {
        "--data",     Data().string(), "--play",       "eur",     "--frames",  std::to_string(passes),
        "--renderer", "opengl",        "--resolution", "640x480", "--windowed"};
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()),
                                                         180);
    log_ = kvl::test::ReadFile(Data() / "logs" / "launcher.log");
    return r;
  }
  kvl::test::TempDir dir_;
  std::string log_;
};

TEST_F(QuickSave, TheSavePutsTheCarriedHandymanDownAndTheLoadedParkHasNoStrayFigure) {
  // The view on the gates; H brings up the hire panel and a click on its first row takes up the
  // handyman, who hangs from the pointer; Option+S saves the park while he does.
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "300,220@80", "--move", "420,300@82", "--key", "home@84", "--key", "h@90",
                             "--move", "340,143@92", "--click", "340,143@94", "--move", "420,300@97", "--hold",
                             "option@103-107", "--key", "s@104"});
  kvl::test::ChildResult r = Play(112, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A new run loads that save (Option+L) and leaves the park: no figure of the carried handyman
  // came back with it, for no tool holds him there.
  input = IntoThePark();
  input.insert(input.end(), {"--move", "420,300@80", "--hold", "option@89-93", "--key", "l@90"});
  r = Play(112, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The log holds both runs; the second one's part tells the loaded park.
  const size_t second = log_.rfind("==== run ");
  ASSERT_NE(second, std::string::npos) << log_;
  const std::string loaded = log_.substr(second);
  ASSERT_NE(loaded.find("from the saved fly zone"), std::string::npos) << "the save was not loaded\n" << loaded;
  EXPECT_NE(loaded.find("debug: sprite scripts at level exit: 0 running,"), std::string::npos) << loaded;
}

}  // namespace
