// The kit's level played by kvl_launcher_kit under Xvfb: Escape opens the main menu over a paused
// park and Escape again closes it and lets the park run on, as the log's menu lines tell by turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The turns of the log's "interface: main menu up|down at turn N" lines, in order, with the word.
struct MenuLine {
  std::string what;
  long turn;
};

std::vector<MenuLine> MenuLines(const std::string& log) {
  std::vector<MenuLine> lines;
  const std::string head = "interface: main menu ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t word = at + head.size();
    const size_t space = log.find(' ', word);
    const size_t turn = log.find("at turn ", word);
    if (space == std::string::npos || turn == std::string::npos) break;
    lines.push_back({log.substr(word, space - word), std::atol(log.c_str() + turn + 8)});
  }
  return lines;
}

class ParkMenu : public testing::TestWithParam<const char*> {
 protected:
  kvl::test::TempDir dir_;
};

TEST_P(ParkMenu, EscapeOpensTheMenuOverAPausedParkAndEscapeAgainResumesIt) {
  kvl::kit::GameData kit = kvl::kit::Minimal();
  kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
  fs::create_directories(dir_ / "home");
  const std::vector<std::string> args = {"--data", (dir_ / "data").string(), "--play", "eur", "--frames", "150",
                                         "--renderer", GetParam(), "--resolution", "640x480", "--windowed",
                                         "--key", "esc@30", "--key", "esc@80", "--key", "esc@130"};
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "31000"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"HOME", (dir_ / "home").string()},
                                                        {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  const std::vector<MenuLine> lines = MenuLines(log);
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0].what, "up");
  EXPECT_EQ(lines[1].what, "down");
  EXPECT_EQ(lines[2].what, "up");
  EXPECT_GT(lines[0].turn, 0) << log;
  // Fifty passes under the menu and not one turn; fifty after it, and the park ran on.
  EXPECT_EQ(lines[1].turn, lines[0].turn) << log;
  EXPECT_GT(lines[2].turn, lines[1].turn) << log;
}

INSTANTIATE_TEST_SUITE_P(Renderers, ParkMenu, testing::Values("opengl", "vulkan"));

}  // namespace
