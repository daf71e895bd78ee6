// The real program plays a small game folder made by the test, on the fixed clock and the
// offscreen video driver: steps and turns counted in the placeholder report, runs that repeat
// exactly, and a start that fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/into_the_park.h"
#include "tests/game/small_game.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::ChildResult;
using kvl::test::ReadFile;
using kvl::test::TempDir;

// Passes before the first park frame: five film and lobby states, the level load and the first
// park frame's save; the park's first frame then comes two steps after the step clocks started.
constexpr int kPassesBeforePark = 10;

class Play : public testing::Test {
 protected:
  ChildResult Run(const std::string& user, int frames, const char* step, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--game", game_.string(), "--user", (dir_ / user).string(), "--frames",
                                     std::to_string(frames), "--resolution", "640x480"};
    args.insert(args.end(), extra.begin(), extra.end());
    fs::create_directories(dir_ / "home");
    return kvl::test::RunChild(KVL_LAUNCHER_EXE, args,
                               {{"SDL_VIDEO_DRIVER", "offscreen"},
                                {"KVL_FIXED_CLOCK", step},
                                {"HOME", (dir_ / "home").string()},
                                {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                {"KVL_GAME_DIR", ""}});
  }
  // The small game with the lobby's jungle island, and the kit's saved player in the user folder:
  // the lobby the player walks through to the park.
  void WriteSmallGameWithLobby(const std::string& user) {
    kvl::test::WriteSmallGame(game_);
    kvl::kit::GameData lobby;
    kvl::test::AddJungleIsland(lobby);
    lobby.WriteGameFolder(game_);
    kvl::kit::WritePlayerProfile(dir_ / user / "save" / "users", kvl::kit::PlayerProfile{});
  }
  std::string Log(const std::string& user) const { return ReadFile(dir_ / user / "logs" / "launcher.log"); }

  TempDir dir_;
  fs::path game_ = dir_ / "game";
};

// The flight steps the flying rides ran before their level was left, -1 without the line.
long FlightSteps(const std::string& log) {
  const std::string head = "debug: port: flying rides closed after ";
  const size_t at = log.find(head);
  return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + head.size(), nullptr, 10);
}

// The frames the advisor ticked, summed over every close of its speech layer.
long AdvisorFrames(const std::string& log) {
  const std::string head = "debug: port: advisor closed after ";
  long sum = 0;
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
    sum += std::strtol(log.c_str() + at + head.size(), nullptr, 10);
  return sum;
}

// The game turns the world ran before its level was left, -1 without the line.
long TurnsRun(const std::string& log) {
  const std::string head = "debug: level left after ";
  const size_t at = log.find(head);
  return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + head.size(), nullptr, 10);
}

// The lines of a log that do not depend on the machine, the moment or the run's folders.
std::string Steady(const std::string& log, const std::string& folder) {
  static const std::regex kTimed("[0-9]+ ?ms\\b");
  static const char* const kHeads[] = {"====", "date:", "os:", "hardware:", "args:", "log:"};
  std::istringstream in(log);
  std::string line, kept;
  while (std::getline(in, line)) {
    bool skip = std::regex_search(line, kTimed);
    for (const char* head : kHeads) skip = skip || line.rfind(head, 0) == 0;
    if (skip) continue;
    for (size_t at = line.find(folder); at != std::string::npos; at = line.find(folder))
      line.replace(at, folder.size(), "U");
    kept += line + "\n";
  }
  return kept;
}

TEST_F(Play, OneStepAPassAndATurnEveryEighth) {
  WriteSmallGameWithLobby("user");
  // The park's own passes; the way in through the lobby comes before them.
  const int frames = kPassesBeforePark + 40;
  const ChildResult r = Run("user", frames + kvl::test::kParkLater, "31000", kvl::test::IntoThePark());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log("user");
  const long steps = frames - kPassesBeforePark + 1;  // the first park frame runs two steps
  EXPECT_EQ(TurnsRun(log), steps / 8) << log;
  EXPECT_EQ(FlightSteps(log), steps / 2) << log;
  // Every park frame is drawn, and the lobby's frames before them: its one frame and the passes of
  // the way in.
  EXPECT_EQ(AdvisorFrames(log), frames - kPassesBeforePark + 1 + kvl::test::kParkLater) << log;
  EXPECT_NE(log.find("stopping after " + std::to_string(frames + kvl::test::kParkLater) + " passes"),
            std::string::npos);
}

TEST_F(Play, SecondLongPassesKeepTwoSecondsOfLagAndThreeTurns) {
  WriteSmallGameWithLobby("user");
  const int parkFrames = 4;
  // The way in on this clock: the login click and the island's Return on the same passes, then a
  // shorter flight than on 31 ms passes, as the lobby moves at most half a second a pass.
  const int wayIn = 40;
  const ChildResult r =
      Run("user", kPassesBeforePark + wayIn + parkFrames, "1000000", kvl::test::IntoThePark());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log("user");
  // The lobby draws its first frame and every pass of the way in, then the park its own.
  EXPECT_EQ(AdvisorFrames(log), wayIn + 1 + parkFrames) << log;
  // The first park frame is two seconds on: 65 steps; then 985, 1000 and 1000 ms: 32, 33 and 32.
  EXPECT_EQ(FlightSteps(log), (65 + 32 + 33 + 32) / 2) << log;
  EXPECT_EQ(TurnsRun(log), 3 * parkFrames);
}

TEST_F(Play, EqualRunsGiveEqualLogsAndFrames) {
  kvl::test::WriteSmallGame(game_);
  std::string logs[2];
  std::vector<std::string> dumps[2];
  for (int run = 0; run < 2; ++run) {
    const std::string user = "user" + std::to_string(run);
    const fs::path frames = dir_ / ("frames" + std::to_string(run));
    const ChildResult r = Run(user, kPassesBeforePark + 12, "31000", {"--dump-frames", frames.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    logs[run] = Steady(Log(user), (dir_ / user).string());
    for (const auto& entry : fs::directory_iterator(frames)) dumps[run].push_back(ReadFile(entry.path()));
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_FALSE(dumps[0].empty());
  EXPECT_EQ(dumps[0], dumps[1]);
}

TEST_F(Play, NoLanguageFolderIsAFailedStart) {
  kvl::test::WriteSmallGame(game_, false);
  const ChildResult r = Run("user", 5, "31000");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("launcher: the game stopped: a file could not be found or loaded (kind 3): \"data:Language:\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(Log("user").find("exit: code 1"), std::string::npos);
}

}  // namespace
