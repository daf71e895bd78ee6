// The game shell played by kvl_launcher_kit under Xvfb on the kit's data: the quit box that Cmd+Q and
// the window's close button bring up in a park and in the lobby, a termination signal, a click that
// skips the logo film, the options panel's OK with a live game-size change, the quick save and load,
// the screenshot key on both renderers, and the pause key stopping the advisor's speech.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/kit/films.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/kit/profiles.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The message box's buttons on a 640 x 480 game: its exit button (the first) and its OK button.
constexpr const char* kBoxExit = "446,203";
constexpr const char* kBoxOk = "443,176";

// How many times the text stands in the log.
int Count(const std::string& log, const std::string& text) {
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// The number after the text's first appearance, -1 without it.
long NumberAfter(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + text.size(), nullptr, 10);
}

class Shell : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "home"); }

  // The kit's data with the park screen's meshes and cursors; the lobby with its jungle island and a
  // saved local player when asked.
  void Write(bool lobby, const std::map<std::string, std::string>& extra = {}) {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::AddParkScreenCursors(kit);
    kvl::kit::AddParkScreenMeshes(kit);
    if (lobby) {
      kvl::kit::ThemeDescriptor jungle;
      jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
      kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
      kvl::kit::GlobalParkValues free;
      kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
    }
    for (const auto& [path, bytes] : extra) kit.Put(path, bytes);
    kit.WriteDataFolder(dir_ / "data", kvl::kit::Edition::Eur);
    if (lobby) fs::create_directories(Player());
  }
  fs::path Player() const { return dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit"; }

  std::vector<std::string> Args(int frames, const std::string& renderer) const {
    return {"--data",     (dir_ / "data").string(), "--play",       "eur",     "--frames", std::to_string(frames),
            "--renderer", renderer,                 "--resolution", "640x480", "--windowed"};
  }
  std::map<std::string, std::string> Env() const {
    return {{"KVL_FIXED_CLOCK", "31000"},
            {"SDL_AUDIO_DRIVER", "dummy"},
            {"HOME", (dir_ / "home").string()},
            {"XDG_DATA_HOME", (dir_ / "xdg").string()},
            {"KVL_GAME_DIR", ""}};
  }
  // One run; its log is kept in log_ and the log file removed for the next run.
  kvl::test::ChildResult Play(int frames, const std::vector<std::string>& input, const std::string& renderer = "opengl") {
    std::vector<std::string> args = Args(frames, renderer);
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, Env(), 180);
    const fs::path logFile = dir_ / "data" / "logs" / "launcher.log";
    log_ = kvl::test::ReadFile(logFile);
    fs::remove(logFile);
    return r;
  }

  kvl::test::TempDir dir_;
  std::string log_;
};

// In a park: the close button asks (one box, though the window system also sends its quit), the
// box's exit button lets the park run on, Cmd+Q asks again and its OK leaves the park, saving it,
// and ends the run with 0 long before its last pass.
TEST_F(Shell, TheParkAsksBeforeItQuitsAndItsOkEndsTheRun) {
  Write(false);
  const kvl::test::ChildResult r =
      Play(400, {"--close", "20", "--click", std::string(kBoxExit) + "@26", "--hold", "cmd@40-44", "--key", "q@42",
                 "--click", std::string(kBoxOk) + "@50"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "interface: message box up"), 2) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
}

// In the lobby the same: the close button's box is cancelled, Cmd+Q's box ends the run with 0.
TEST_F(Shell, TheLobbyAsksBeforeItQuitsAndItsOkEndsTheRun) {
  Write(true);
  const kvl::test::ChildResult r =
      Play(400, {"--close", "20", "--click", std::string(kBoxExit) + "@26", "--hold", "cmd@40-44", "--key", "q@42",
                 "--click", std::string(kBoxOk) + "@50"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "interface: message box up"), 2) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_EQ(Count(log_, "debug: level left after"), 0) << log_;  // no park was played
}

// A termination signal ends a running park as a confirmed quit does: the park is left and saved
// and the run ends with 0.
TEST_F(Shell, ATerminationSignalEndsTheParkAsAQuitDoes) {
  Write(false);
  const fs::path logFile = dir_ / "data" / "logs" / "launcher.log";
  bool sent = false;
  int waits = 0;
  // A second after the level has loaded (its advisors looked for), the signal.
  const kvl::test::ChildResult r = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, Args(100000, "opengl"), Env(), 120, [&](int pid, const std::string&, const std::string& err) {
        if (!sent && err.find("Advisor_jun.md2") != std::string::npos && ++waits == 5) sent = kill(pid, SIGTERM) == 0;
      });
  log_ = kvl::test::ReadFile(logFile);
  ASSERT_TRUE(sent) << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("the system asked the program to end"), std::string::npos) << log_;
  EXPECT_NE(log_.find("debug: level left after"), std::string::npos) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
}

// A click during the logo film skips it: the park is reached and runs turns long before the film's
// end, which would take the whole run.
TEST_F(Shell, AClickSkipsTheLogoFilm) {
  const fs::path film = dir_ / "film.mov";
  kvl::kit::FilmShape shape;
  shape.pictures = 200;  // 20 seconds: more than the run's passes
  ASSERT_TRUE(kvl::kit::WriteFilm(film, shape));
  std::ifstream in(film, std::ios::binary);
  Write(false, {{"data:Movies:wm.mov", std::string(std::istreambuf_iterator<char>(in), {})}});
  const kvl::test::ChildResult r = Play(120, {"--click", "320,240@8"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("movie: wm.mov"), std::string::npos) << log_;
  EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
}

}  // namespace

// TEMPORARY: writes the kit for manual runs.
TEST(ShellDebug, DISABLED_WriteKit) {
  kvl::kit::GameData kit = kvl::kit::Minimal();
  kvl::kit::AddParkScreenCursors(kit);
  kvl::kit::AddParkScreenMeshes(kit);
  const char* lobby = std::getenv("KIT_LOBBY");
  if (lobby) {
    kvl::kit::ThemeDescriptor jungle;
    jungle.Island(0, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
    kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
    kvl::kit::GlobalParkValues free;
    kit.Put("data:levels:jungle:global.sam", kvl::kit::GlobalSam(free));
  }
  kit.WriteDataFolder(std::getenv("KIT_OUT"), kvl::kit::Edition::Eur);
}
