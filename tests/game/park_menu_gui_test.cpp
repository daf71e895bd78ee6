// The kit's level played by kvl_launcher_kit under Xvfb: Escape opens the main menu over a paused
// park and Escape again closes it and lets the park run on, as the log's menu lines tell by turn.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/into_the_park.h"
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

// The kit's level played with `input` for `frames` passes after the park is up, on one renderer (the
// menu and the panels are the interface's own whatever draws the picture): the run's log, or empty
// when the run did not end well (the failure is recorded).
std::string PlayedLog(int frames, const std::vector<std::string>& input) {
  kvl::test::TempDir dir;
  const fs::path data = kvl::test::FreshDataFolder(kvl::kit::Minimal(), dir / "data");
  fs::create_directories(dir / "home");
  std::vector<std::string> args = {"--data",     data.string(), "--play",
                                   "eur",        "--frames",    std::to_string(frames + kvl::test::kParkLater),
                                   "--renderer", "opengl",      "--resolution",
                                   "640x480",    "--windowed"};
  args.insert(args.end(), input.begin(), input.end());
  const std::vector<std::string> in = kvl::test::IntoThePark();
  args.insert(args.end(), in.begin(), in.end());
  const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                       {{"KVL_FIXED_CLOCK", "31000"},
                                                        {"SDL_AUDIO_DRIVER", "dummy"},
                                                        {"HOME", (dir / "home").string()},
                                                        {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                        {"KVL_GAME_DIR", ""}},
                                                       180);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.exitCode == 0 ? kvl::test::ReadFile(data / "logs" / "launcher.log") : std::string();
}

TEST(ParkMenu, EscapeOpensTheMenuOverAPausedParkAndEscapeAgainResumesIt) {
  using kvl::test::At;
  const std::string log = PlayedLog(70, {"--key", "esc" + At(20), "--key", "esc" + At(40), "--key", "esc" + At(60)});
  ASSERT_FALSE(log.empty());
  const std::vector<MenuLine> lines = MenuLines(log);
  ASSERT_EQ(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0].what, "up");
  EXPECT_EQ(lines[1].what, "down");
  EXPECT_EQ(lines[2].what, "up");
  // Twenty passes under the menu and not one turn; twenty after it, and the park ran on.
  EXPECT_EQ(lines[1].turn, lines[0].turn) << log;
  EXPECT_GT(lines[2].turn, lines[1].turn) << log;
}

// The pause key (P) stops the park and its advisor, and P again lets both run on: the log's pause
// and resume lines tell the same turn and the same time on the advisor's clock (which times its
// speech), and the park went on after it.
TEST(ParkMenu, ThePauseKeyStopsTheParkAndTheAdvisorUntilItIsPressedAgain) {
  using kvl::test::At;
  const std::string log = PlayedLog(80, {"--move", "320,300" + At(10), "--key", "p" + At(20), "--key", "p" + At(50)});
  ASSERT_FALSE(log.empty());
  auto numbers = [&](const std::string& head) {
    const size_t at = log.find(head);
    unsigned turn = 0;
    int clock = 0;
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at + head.size(), "%u, the advisor's clock at %d ms", &turn, &clock) != 2)
      return std::pair<long, long>{-1, -1};
    return std::pair<long, long>{turn, clock};
  };
  const auto paused = numbers("park paused at turn "), resumed = numbers("park resumed at turn ");
  ASSERT_GE(paused.first, 0) << log;
  ASSERT_GE(resumed.first, 0) << log;
  // Thirty passes paused: not one turn, and the advisor's clock stood still.
  EXPECT_EQ(resumed, paused) << log;
  const char* left = "debug: level left after ";
  const size_t leftAt = log.find(left);
  ASSERT_NE(leftAt, std::string::npos) << log;
  EXPECT_GT(std::atol(log.c_str() + leftAt + std::strlen(left)), resumed.first) << log;
}

// The staff locator (Ctrl+S) asked for while a locator tab slides back in: Escape then puts the
// locator away once and every later Escape goes to the menu. A locator counted as up with no tab on
// the rails would take every Escape after it, and the menu would never open again. The tab slides
// over ten steps of 20 ms; the passes are of 31 ms.
TEST(ParkMenu, TheStaffLocatorAskedForWhileItsTabSlidesInLetsEscapeReachTheMenu) {
  using kvl::test::At;
  using kvl::test::During;
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    std::vector<std::string> menu;  // the words of the log's menu lines, in order
  };
  const Case cases[] = {
      // Its own tab, two passes into its slide back: it comes out again, Escape at 70 puts it away
      // and the one at 90 opens the menu.
      {"the staff tab again",
       {"--hold", "ctrl" + During(18, 22), "--key", "s" + At(20), "--key", "esc" + At(40), "--hold",
        "ctrl" + During(41, 44), "--key", "s" + At(42), "--key", "esc" + At(70), "--key", "esc" + At(90)},
       {"up"}},
      // After the visitor tab (Ctrl+V): the staff tab waits for the visitor tab to slide back, and an
      // Escape at once cancels it. The Escapes at 70 and 90 open and close the menu.
      {"the staff tab after the visitor tab, cancelled",
       {"--hold", "ctrl" + During(18, 22), "--key", "v" + At(20), "--hold", "ctrl" + During(38, 42), "--key",
        "s" + At(40), "--key", "esc" + At(43), "--key", "esc" + At(70), "--key", "esc" + At(90)},
       {"up", "down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> input = {"--move", "320,300" + At(10)};
    input.insert(input.end(), c.keys.begin(), c.keys.end());
    const std::string log = PlayedLog(110, input);
    ASSERT_FALSE(log.empty());
    std::vector<std::string> menu;
    for (const MenuLine& line : MenuLines(log)) menu.push_back(line.what);
    EXPECT_EQ(menu, c.menu) << log;
  }
}

}  // namespace
