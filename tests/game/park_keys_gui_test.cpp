// The letter camera keys played end to end under Xvfb with a real keyboard layout: the kit's level
// run by kvl_launcher_kit with a letter key held, and where the camera looked when the level was
// left. The letters are found by key position, so the key where a US keyboard has W pans the camera
// on a French layout too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/into_the_park.h"
#include "tests/kit/game_data.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The X keyboard tool, from the search path.
std::string Setxkbmap() {
  const char* path = std::getenv("PATH");
  const std::string paths = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= paths.size();) {
    const size_t end = std::min(paths.find(':', at), paths.size());
    const fs::path candidate = fs::path(paths.substr(at, end - at)) / "setxkbmap";
    if (fs::exists(candidate)) return candidate.string();
    at = end + 1;
  }
  return {};
}

class LetterKeysPlayed : public testing::Test {
 protected:
  void SetUp() override {
    tool_ = Setxkbmap();
    ASSERT_FALSE(tool_.empty()) << "setxkbmap is missing";
    fs::create_directories(dir_ / "home");
  }
  void TearDown() override { kvl::test::RunChild(tool_, {"us"}); }

  // Where the camera looked at the end of a run on a keyboard layout with a key held from the park's
  // pass 12 to 20 (none for ""), as the run's log tells it.
  std::string Play(const std::string& layout, const std::string& key) {
    const kvl::test::ChildResult set = kvl::test::RunChild(tool_, {layout});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    // Each run in a data folder of its own: none starts from the park another one left.
    const fs::path data = kvl::test::FreshDataFolder(kvl::kit::Minimal(), dir_ / ("data-" + std::to_string(runs_++)));
    std::ofstream(data / "launcher.ini", std::ios::app) << "wasd_camera=1\n";
    // The pointer rests in the middle of the view, so the screen edges do not scroll it.
    using kvl::test::At;
    std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",
                                     "--frames",     std::to_string(22 + kvl::test::kParkLater),
                                     "--resolution", "640x480",     "--windowed", "--move",
                                     "320,240" + At(10)};
    const std::vector<std::string> in = kvl::test::IntoThePark();
    args.insert(args.end(), in.begin(), in.end());
    if (!key.empty()) {
      args.push_back("--hold");
      args.push_back(key + kvl::test::During(12, 20));
    }
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"KVL_FIXED_CLOCK", "31000"},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""}},
                                                         120);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    log_ = kvl::test::ReadFile(data / "logs" / "launcher.log");
    const std::string head = "camera left looking at ";
    const size_t at = log_.find(head);
    if (at == std::string::npos) return "no camera line";
    return log_.substr(at + head.size(), log_.find('\n', at) - at - head.size());
  }

  kvl::test::TempDir dir_;
  std::string tool_;
  std::string log_;
  int runs_ = 0;
};

// Untouched, the camera stays; the key at the US W position pans it, on a US and on a French layout
// alike (where it types Z), and the key that types W on the French layout leaves it where it was.
TEST_F(LetterKeysPlayed, TheKeyAtTheWPositionPansOnAnyLayout) {
  const std::string still = Play("us", "");
  ASSERT_NE(still, "no camera line") << log_;
  EXPECT_NE(log_.find("W A S D move the camera"), std::string::npos) << log_;
  const std::string us = Play("us", "W");
  const std::string usLog = log_;
  EXPECT_NE(log_.find("scripted key: W down"), std::string::npos) << log_;
  const std::string french = Play("fr", "W");
  const std::string frenchW = Play("fr", "Z");
  EXPECT_NE(us, still) << "the held key did not move the camera\n" << usLog;
  EXPECT_EQ(french, us) << "the same key position moved the camera differently";
  EXPECT_EQ(frenchW, still) << "W typed on the French layout moved the camera";
}

// The free camera's page keys through the main loop, with the launcher's free camera on: each page
// key held, its press let go by another key (F13, which is never held together with others), the
// other page key held, then the first released. That release comes unexpected, and it lets go of
// the released key's own place in the free camera (the real Page Up 9, the real Page Down 10), never
// of the place the other, still held key holds.
TEST(PageKeysPlayed, AStrayReleaseLetsGoOfItsOwnPlaceOnly) {
  kvl::test::TempDir dir;
  fs::create_directories(dir / "home");
  const fs::path data = kvl::test::FreshDataFolder(kvl::kit::Minimal(), dir / "data");
  std::ofstream(data / "launcher.ini", std::ios::app) << "free_camera=1\n";
  using kvl::test::At;
  using kvl::test::During;
  std::vector<std::string> args = {"--data",       data.string(), "--play",     "eur",
                                   "--frames",     std::to_string(130 + kvl::test::kParkLater),
                                   "--resolution", "640x480",     "--windowed", "--move",
                                   "320,240" + At(10)};
  const std::vector<std::string> in = kvl::test::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  for (const auto& [first, second, from] :
       {std::tuple{"PageUp", "PageDown", 12}, std::tuple{"PageDown", "PageUp", 70}})
    args.insert(args.end(), {"--hold", first + During(from, from + 28), "--key", "F13" + At(from + 3), "--hold",
                             second + During(from + 8, from + 48)});
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "31000"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""}},
                                                       120);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(data / "logs" / "launcher.log");
  ASSERT_NE(log.find("camera left looking at"), std::string::npos) << log;
  EXPECT_NE(log.find("scripted key: PageUp up (pass " + std::to_string(40 + kvl::test::kParkLater) + ")"),
            std::string::npos)
      << log;
  // Mac key 116 is the real Page Up, 121 the real Page Down.
  EXPECT_NE(log.find("a stray release of key 116 lets go of place 9\n"), std::string::npos) << log;
  EXPECT_NE(log.find("a stray release of key 121 lets go of place 10\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("a stray release of key 116 lets go of place 10"), std::string::npos) << log;
  EXPECT_EQ(log.find("a stray release of key 121 lets go of place 9"), std::string::npos) << log;
  EXPECT_EQ(log.find("which was held"), std::string::npos) << log;
}

}  // namespace
