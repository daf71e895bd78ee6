// The sound capture of the real program on the kit's data folder: a capture path that is a link is
// refused and said, so the game never writes its sound into the file the link names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class SoundCaptureRun : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  // Forty passes from the islands into the park, the sound device on SDL's dummy driver; the log
  // of the run.
  std::string Play(const fs::path& capture) {
    const kvl::test::ChildResult r =
        kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE,
                            {"--data", Data().string(), "--play", "eur", "--frames", "40", "--renderer", "opengl",
                             "--resolution", "640x480", "--windowed"},
                            {{"KVL_FIXED_CLOCK", "100000"},
                             {"SDL_AUDIO_DRIVER", "dummy"},
                             {"HOME", (dir_ / "home").string()},
                             {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                             {"KVL_GAME_DIR", ""},
                             {"KVL_SOUND_CAPTURE", capture.string()}},
                            180);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return kvl::test::TakeLauncherLog(Data());
  }
  kvl::test::TempDir dir_;
};

TEST_F(SoundCaptureRun, ALinkInPlaceOfTheCaptureIsRefusedAndNothingReachesItsTarget) {
  // The same run with a plain path captures what the game plays, so the link's run would too.
  const fs::path plain = dir_ / "plain";
  const std::string played = Play(plain);
  EXPECT_NE(played.find("sound: capturing the chunks to " + plain.string() + "\n"), std::string::npos) << played;
  EXPECT_GT(fs::file_size(plain), 0u);

  const fs::path target = dir_ / "elsewhere";
  std::ofstream(target) << "kept";
  const fs::path link = dir_ / "capture";
  fs::create_symlink(target, link);
  const std::string log = Play(link);
  EXPECT_NE(log.find("sound: cannot write the capture file " + link.string() + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("sound: capturing the chunks"), std::string::npos) << log;
  EXPECT_EQ(fs::file_size(target), 4u);  // "kept" alone
  EXPECT_FALSE(fs::exists(dir_ / "capture.log"));
}

}  // namespace
