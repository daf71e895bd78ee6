// The game shell played by kvl_launcher_kit under Xvfb on the kit's data: the quit box that Cmd+Q and
// the window's close button bring up in a park and in the lobby, a termination signal, a click that
// skips the logo film, the options panel's OK with a live game-size change, the quick save and load,
// the screenshot key on both renderers, and the options kept from one run to the next.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/game/into_the_park.h"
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

  // The kit's data as Write gives it, with a logo film longer than any run.
  void WriteALongLogoFilm() {
    const fs::path film = dir_ / "film.mov";
    kvl::kit::FilmShape shape;
    shape.pictures = 200;
    ASSERT_TRUE(kvl::kit::WriteFilm(film, shape));
    std::ifstream in(film, std::ios::binary);
    Write({{"data:Movies:wm.mov", std::string(std::istreambuf_iterator<char>(in), {})}});
  }
  // The kit's data with the park screen's meshes and cursors, the lobby with its jungle island and
  // a saved local player.
  void Write(const std::map<std::string, std::string>& extra = {}) {
    kvl::kit::GameData kit = kvl::kit::Minimal();
    kvl::kit::AddParkScreenCursors(kit);
    kvl::kit::AddParkScreenMeshes(kit);
    // The main menu's items written in the digits the kit's fonts draw, so each takes a line.
    kvl::kit::AddDigitFonts(kit);
    for (int row : {3, 4, 10, 5, 6, 7, 12, 8}) kit.Text(1006, row, u"1234");
    // The options panel's off and on words, of different lengths so a switch's row shows its state.
    kit.Text(1006, 334, u"1");
    kit.Text(1006, 335, u"1111");
    for (const auto& [path, bytes] : extra) kit.Put(path, bytes);
    kvl::test::FreshDataFolder(kit, dir_ / "data");
  }
  fs::path Player() const { return dir_ / "data" / "saves" / "eur" / "save" / "users" / "1Kit"; }
  // The way into the park (the login and the island), then the run's own input, whose passes are
  // the park's own (kvl::test::At).
  static std::vector<std::string> InThePark(const std::vector<std::string>& input) {
    std::vector<std::string> all = kvl::test::IntoThePark();
    all.insert(all.end(), input.begin(), input.end());
    return all;
  }

  std::vector<std::string> Args(int frames, const std::string& renderer) const {
    return {"--data",     (dir_ / "data").string(), "--play",       "eur",     "--frames", std::to_string(frames),
            "--renderer", renderer,                 "--resolution", "640x480", "--windowed"};
  }
  // The same, with the way into the park.
  std::vector<std::string> ArgsInThePark(int frames, const std::string& renderer) const {
    std::vector<std::string> args = Args(frames, renderer);
    const std::vector<std::string> in = kvl::test::IntoThePark();
    args.insert(args.end(), in.begin(), in.end());
    return args;
  }
  std::map<std::string, std::string> Env(const std::string& clock = "31000") const {
    return {{"KVL_FIXED_CLOCK", clock},
            {"SDL_AUDIO_DRIVER", "dummy"},
            {"HOME", (dir_ / "home").string()},
            {"XDG_DATA_HOME", (dir_ / "xdg").string()},
            {"KVL_GAME_DIR", ""}};
  }
  // One run; its log is kept in log_ and the log file removed for the next run.
  kvl::test::ChildResult Play(int frames, const std::vector<std::string>& input, const std::string& renderer = "opengl",
                              const std::string& clock = "31000") {
    std::vector<std::string> args = Args(frames, renderer);
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, Env(clock), 180);
    log_ = kvl::test::TakeLauncherLog(dir_ / "data");
    return r;
  }

  kvl::test::TempDir dir_;
  std::string log_;
};

// In a park: the close button asks (one box, though the window system also sends its quit), the
// box's exit button lets the park run on, Cmd+Q asks again and its OK leaves the park, saving it,
// and ends the run with 0 long before its last pass.
TEST_F(Shell, TheParkAsksBeforeItQuitsAndItsOkEndsTheRun) {
  Write();
  using kvl::test::At;
  const kvl::test::ChildResult r = Play(
      400 + kvl::test::kParkLater,
      InThePark({"--close", std::to_string(20 + kvl::test::kParkLater), "--click", kBoxExit + At(26), "--hold",
                 "cmd" + kvl::test::During(40, 44), "--key", "q" + At(42), "--click", kBoxOk + At(50)}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "interface: message box up"), 2) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
}

// Without the front end the game goes straight into the park, where nobody logged in through the
// lobby: the first slot's player plays it (a player "Debug User" made when the slot is free), so
// the park's "start again" save and its autosave at the end of the run are kept in that player's
// folder.
TEST_F(Shell, WithoutTheFrontEndTheFirstSlotsPlayerPlaysAndTheParkIsKept) {
  struct Case {
    bool savedPlayer;
    const char* folder;
  };
  for (const Case& c : {Case{false, "1Debug User"}, Case{true, "1Kit"}}) {
    SCOPED_TRACE(c.folder);
    fs::remove_all(dir_ / "data");
    Write();
    const fs::path users = Player().parent_path();
    if (!c.savedPlayer) fs::remove_all(Player());
    const kvl::test::ChildResult r = Play(60, {"--no-intro"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
    std::set<std::string> players;
    for (const auto& entry : fs::directory_iterator(users)) players.insert(entry.path().filename().string());
    EXPECT_EQ(players, std::set<std::string>{c.folder});
    EXPECT_TRUE(fs::exists(users / c.folder / "jungle" / "restart.INTS"));
    EXPECT_TRUE(fs::exists(users / c.folder / "jungle" / "autosave.KVLS"));
  }
}

// Asked again while its box is up (the close button twice more, then Cmd+Q), the park brings the one
// box forward rather than stacking more; its exit button lets the park run on at once, so the park
// is left turns after the question, and a later question still gets its box.
TEST_F(Shell, AQuitAskedAgainBringsTheOneBoxForwardAndItsExitResumes) {
  Write();
  using kvl::test::At;
  const auto pass = [](int p) { return std::to_string(p + kvl::test::kParkLater); };
  const kvl::test::ChildResult r =
      Play(300 + kvl::test::kParkLater,
           InThePark({"--close", pass(20), "--close", pass(22), "--hold", "cmd" + kvl::test::During(24, 28), "--key",
                      "q" + At(26), "--close", pass(30), "--click", kBoxExit + At(34), "--hold",
                      "cmd" + kvl::test::During(60, 64), "--key", "q" + At(62), "--click", kBoxOk + At(70)}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "interface: message box up"), 2) << log_;
  EXPECT_EQ(Count(log_, "interface: the quit box is already up"), 3) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  // The box paused the park; after its exit the park played on until the second question.
  const long asked = NumberAfter(log_, "interface: quit asked at turn ");
  const size_t second = log_.find("interface: quit asked at turn ", log_.find("interface: quit asked at turn ") + 1);
  ASSERT_NE(second, std::string::npos) << log_;
  const long askedAgain = NumberAfter(log_.substr(second), "interface: quit asked at turn ");
  EXPECT_EQ(NumberAfter(log_, "interface: the quit box is already up at turn "), asked) << log_;
  EXPECT_GT(askedAgain, asked) << log_;
  EXPECT_EQ(NumberAfter(log_, "debug: level left after "), askedAgain) << log_;
}

// In the lobby the same: the close button's box is cancelled, Cmd+Q's box ends the run with 0.
TEST_F(Shell, TheLobbyAsksBeforeItQuitsAndItsOkEndsTheRun) {
  Write();
  const kvl::test::ChildResult r =
      Play(400, {"--close", "20", "--click", std::string(kBoxExit) + "@26", "--hold", "cmd@40-44", "--key", "q@42",
                 "--click", std::string(kBoxOk) + "@50"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Count(log_, "interface: message box up"), 2) << log_;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_EQ(Count(log_, "debug: level left after"), 0) << log_;  // no park was played
}

// The frame dumps are files made new: a symbolic link planted under the first dump's name is
// refused and its target left as it was (the failure logged, the number used up), and a hard link
// under the second's is replaced by a fresh file, so neither write goes through to another file.
TEST_F(Shell, FrameDumpsNeverWriteThroughALinkUnderTheirNames) {
  Write();
  const fs::path frames = dir_ / "frames";
  fs::create_directories(frames);
  const fs::path linked = dir_ / "linked.txt", hard = dir_ / "hard.txt";
  { std::ofstream(linked) << "linked"; }
  { std::ofstream(hard) << "hard"; }
  fs::create_symlink(linked, frames / "frame-0000.bmp");
  fs::create_hard_link(hard, frames / "frame-0001.bmp");
  // The pointer moves so that the frames differ and each is dumped.
  const kvl::test::ChildResult r =
      Play(30, {"--move", "100,100@5", "--move", "300,200@10", "--move", "500,300@15", "--dump-frames", frames.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("could not save frame-0000.bmp: "), std::string::npos) << log_;
  EXPECT_NE(log_.find("dumped frame-0001.bmp at "), std::string::npos) << log_;
  EXPECT_EQ(kvl::test::ReadFile(linked), "linked");
  EXPECT_EQ(kvl::test::ReadFile(hard), "hard");
  EXPECT_TRUE(fs::is_symlink(frames / "frame-0000.bmp"));
  EXPECT_EQ(kvl::test::ReadFile(frames / "frame-0001.bmp").substr(0, 2), "BM");
}

// A termination signal ends a running park as a confirmed quit does: the park is left and saved
// and the run ends with 0.
TEST_F(Shell, ATerminationSignalEndsTheParkAsAQuitDoes) {
  Write();
  const fs::path logFile = dir_ / "data" / "logs" / "launcher.log";
  bool sent = false;
  int waits = 0;
  // A second after the level has loaded (its advisors looked for), the signal.
  const kvl::test::ChildResult r = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, ArgsInThePark(100000, "opengl"), Env(), 120,
      [&](int pid, const std::string&, const std::string&) {
        if (!sent && kvl::test::ReadFile(logFile).find("Advisor_jun.md2") != std::string::npos && ++waits == 5)
          sent = kill(pid, SIGTERM) == 0;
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
  Write({{"data:Movies:wm.mov", std::string(std::istreambuf_iterator<char>(in), {})}});
  // The lobby comes when the film is skipped, so the way into the park starts that much later.
  constexpr int kSkip = 8;
  const kvl::test::ChildResult r =
      Play(120 + kvl::test::kParkLater + kSkip,
           {"--click", "320,240@" + std::to_string(kSkip), "--click", "415,37@" + std::to_string(kvl::test::kLogInPass + kSkip),
            "--key", "return@" + std::to_string(kvl::test::kPickIslandPass + kSkip)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("movie: wm.mov"), std::string::npos) << log_;
  EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
}

// In a window the logo film stands where it does on a full screen: 64/480 of a 4:3 picture down,
// 640 x 352 across its width with black bars above and below; on a wide picture it is fitted to
// the picture's height from its top. (The film's pictures go to the window, not the frame dumps, so
// the film layer's line of where it draws them is read.)
TEST_F(Shell, TheLogoFilmStandsInTheMiddleOfTheWindow) {
  ASSERT_NO_FATAL_FAILURE(WriteALongLogoFilm());
  const struct {
    const char* size;
    const char* box;
  } cases[] = {
      {"640x480", "movie: box (0, 64) 640x352 pixels on a surface 480 high"},
      {"1280x720", "movie: box (-15, 0) 1310x720 pixels on a surface 720 high"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = Args(20, "opengl");
    args[std::find(args.begin(), args.end(), "--resolution") - args.begin() + 1] = c.size;
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, Env(), 120);
    log_ = kvl::test::TakeLauncherLog(dir_ / "data");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(log_.find(c.box), std::string::npos) << c.size << "\n" << log_;
  }
}

// The options panel from the main menu: its 16:9 shape picks the size of the game's height, OK
// closes the panel without asking (the size changes live), and the park runs on at 854 x 480.
TEST_F(Shell, OptionsOkClosesThePanelAndTheParkRunsOnAtTheNewSize) {
  Write();
  // The pointer rests mid-view; Escape, the menu's options item (its fifth), the 16:9 button, OK.
  using kvl::test::At;
  const kvl::test::ChildResult r =
      Play(60 + kvl::test::kParkLater,
           InThePark({"--move", "320,240" + At(10), "--key", "esc" + At(20), "--click", "320,101" + At(24), "--click",
                      "214,124" + At(30), "--click", "563,431" + At(33), "--dump-frames", (dir_ / "frames").string()}));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("interface: options panel up"), std::string::npos) << log_;
  EXPECT_NE(log_.find("interface: options panel down"), std::string::npos) << log_;
  EXPECT_EQ(Count(log_, "interface: message box up"), 0) << log_;  // no restart asked for
  EXPECT_NE(log_.find("fit: game 854x480"), std::string::npos) << log_;
  // The last frames are of the new size, and the park moves in them.
  const std::vector<fs::path> frames = kvl::test::DumpedFrames(dir_ / "frames");
  ASSERT_GE(frames.size(), 2u);
  const kvl::test::FrameShot before = kvl::test::LoadFrameShot(frames[frames.size() - 2]);
  const kvl::test::FrameShot last = kvl::test::LoadFrameShot(frames.back());
  EXPECT_EQ(last.w, 854) << frames.back();
  EXPECT_EQ(last.h, 480) << frames.back();
  EXPECT_EQ(before.w, 854) << frames[frames.size() - 2];
  EXPECT_NE(before.rgb, last.rgb) << "the park stood still";
  EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
}

// Option+S saves the park under the theme's name and Option+L loads it back: a park left right
// after the load is the park as it was saved (same turn, same world digest), though it ran on
// between the two.
TEST_F(Shell, OptionSThenOptionLRestoresThePark) {
  Write();
  // The player logs in (a click on the first row) and picks the jungle island (Return).
  const std::vector<std::string> park = {"--click", "415,37@20", "--key", "return@30"};
  const std::vector<std::string> save = {"--hold", "option@97-101", "--key", "s@98"};
  const fs::path saves = Player() / "jungle";

  std::vector<std::string> saved = park;
  saved.insert(saved.end(), save.begin(), save.end());
  ASSERT_EQ(Play(100, saved, "opengl", "100000").exitCode, 0);
  ASSERT_TRUE(fs::exists(saves / "jungle.KVLS")) << log_;
  const long savedTurns = NumberAfter(log_, "debug: level left after ");
  const std::string savedDigest = log_.substr(log_.find("debug: world digest "), 37);
  ASSERT_GT(savedTurns, 0) << log_;

  // A fresh start (no save to continue from): the same save, forty passes on, then the load.
  fs::remove_all(saves);
  std::vector<std::string> loaded = saved;
  loaded.insert(loaded.end(), {"--hold", "option@138-142", "--key", "l@139"});
  ASSERT_EQ(Play(140, loaded, "opengl", "100000").exitCode, 0);
  EXPECT_EQ(NumberAfter(log_, "debug: level left after "), savedTurns) << log_;
  ASSERT_NE(log_.find("debug: world digest "), std::string::npos) << log_;
  EXPECT_EQ(log_.substr(log_.find("debug: world digest "), 37), savedDigest);
}

// The game's own folder in the data folder, where it looks for a "development data" folder.
fs::path GameFolderOf(const fs::path& data) { return data / "assets" / "eur" / "Korvo Data"; }

// A plain file named "development data" beside the game's data is no folder to take the data from:
// the game starts on its own data and the park plays.
TEST_F(Shell, AFileNamedDevelopmentDataLeavesTheGameOnItsOwnData) {
  Write();
  ASSERT_TRUE(std::ofstream(GameFolderOf(dir_ / "data") / "development data") << "notes, not a folder\n");
  const kvl::test::ChildResult r = Play(40 + kvl::test::kParkLater, kvl::test::IntoThePark());
  ASSERT_EQ(r.exitCode, 0) << r.err << log_;
  EXPECT_EQ(log_.find("could not be found or loaded"), std::string::npos) << log_;
  EXPECT_GT(NumberAfter(log_, "debug: level left after "), 0) << log_;
}

// A "development data" folder beside the game's data is where the game looks first, and the game's
// own data still serves the data, films and music that folder lacks. Here the folder holds a copy
// of the game's data without its films: the logo film plays from the game's own data.
TEST_F(Shell, ADevelopmentFolderFallsBackOnTheGamesOwnFilms) {
  ASSERT_NO_FATAL_FAILURE(WriteALongLogoFilm());
  const fs::path game = GameFolderOf(dir_ / "data"), development = game / "development data";
  fs::create_directories(development);
  for (const fs::directory_entry& entry : fs::directory_iterator(game))
    if (entry.path() != development)
      fs::copy(entry.path(), development / entry.path().filename(), fs::copy_options::recursive);
  ASSERT_GT(fs::remove_all(development / "data" / "Movies"), 0u);
  const kvl::test::ChildResult r = Play(20, {});
  ASSERT_EQ(r.exitCode, 0) << r.err << log_;
  EXPECT_NE(log_.find("movie: wm.mov"), std::string::npos) << log_;
}

// Near-black pixels (the options panel's text) in a rectangle of a frame, shifted right by dx, as
// positions relative to the unshifted rectangle.
std::set<std::pair<int, int>> TextPixels(const kvl::test::FrameShot& f, int x0, int x1, int y0, int y1, int dx = 0) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = f.At(x + dx, y);
      if (p[0] < 24 && p[1] < 24 && p[2] < 24) out.insert({x, y});
    }
  return out;
}

using kvl::test::FrameBefore;

// What the player chose in the options panel is there after quitting and logging in again: the
// confirm-delete switch and the music (the player's own, kept with the player) are still off when
// the panel opens again, and the 16:9 game size (the machine's, in the settings file) is the size
// the next run starts at and keeps when the panel opens.
TEST_F(Shell, TheOptionsChosenSurviveQuittingAndLoggingInAgain) {
  Write();
  // The player logs in and picks the jungle island; Escape, the menu's options item, the
  // confirm-delete switch, the music switch, the 16:9 button; then, on the 854-pixel game with the
  // panel in its middle, OK, Cmd+Q and the box's OK.
  const fs::path frames1 = dir_ / "frames1", frames2 = dir_ / "frames2";
  const kvl::test::ChildResult first =
      Play(200, {"--click", "415,37@20", "--key", "return@30", "--move", "320,240@60", "--key", "esc@70", "--click",
                 "320,101@74", "--click", "581,236@80", "--click", "273,334@84", "--click", "214,124@88", "--click",
                 "670,431@94", "--hold", "cmd@100-104", "--key", "q@102", "--click", "550,176@110", "--dump-frames",
                 frames1.string()},
           "opengl", "100000");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Count(log_, "stopping after"), 0) << log_;
  EXPECT_NE(log_.find("fit: game 854x480"), std::string::npos) << log_;
  // The rows of the confirm-delete switch and of the music on the 640 x 480 panel.
  struct Box {
    int x0, x1, y0, y1;
  };
  const Box confirm{416, 614, 222, 250}, music{16, 221, 322, 348};
  const fs::path opened = FrameBefore(log_, frames1, 80), chosen = FrameBefore(log_, frames1, 88);
  ASSERT_FALSE(opened.empty()) << log_;
  ASSERT_FALSE(chosen.empty()) << log_;
  const kvl::test::FrameShot before = kvl::test::LoadFrameShot(opened), after = kvl::test::LoadFrameShot(chosen);
  ASSERT_EQ(after.w, 640) << chosen;
  for (const Box& b : {confirm, music})
    ASSERT_NE(TextPixels(before, b.x0, b.x1, b.y0, b.y1), TextPixels(after, b.x0, b.x1, b.y0, b.y1)) << chosen;

  // The settings file holds the machine's settings, the 16:9 size among them.
  // OK closed the panel before the quit box came.
  ASSERT_NE(log_.find("interface: message box up"), std::string::npos) << log_;
  EXPECT_LT(log_.find("interface: options panel down"), log_.find("interface: message box up")) << log_;
  std::string config;
  for (const auto& e : fs::directory_iterator(dir_ / "data" / "saves" / "eur" / "save"))
    if (e.path().filename() == "config.tcf" || e.path().filename() == "Config.tcf") config = kvl::test::ReadFile(e.path());
  ASSERT_EQ(config.size(), 32u);
  int32_t version = 0, resolution = 0;
  std::memcpy(&version, config.data(), 4);
  std::memcpy(&resolution, config.data() + 8, 4);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(resolution, 0x40000000 | 854 << 15 | 480);

  // The next run, without a size asked for: the same player logs in (the login panel keeps to the
  // right edge, the menu and the panel to the middle of the 854-pixel game) and opens the options.
  const std::vector<std::string> args = {
      "--data",  (dir_ / "data").string(), "--play",  "eur",        "--frames", "100",       "--renderer",
      "opengl",  "--windowed",             "--click", "629,37@20",  "--key",    "return@30", "--move",
      "427,240@60", "--key",               "esc@70",  "--click",    "427,101@74", "--dump-frames", frames2.string()};
  const kvl::test::ChildResult second = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args, Env("100000"), 180);
  log_ = kvl::test::ReadFile(dir_ / "data" / "logs" / "launcher.log");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(log_.find("game size: 854x480, saved from the options panel"), std::string::npos) << log_;
  ASSERT_NE(log_.find("interface: options panel up"), std::string::npos) << log_;
  const std::vector<fs::path> shots = kvl::test::DumpedFrames(frames2);
  ASSERT_FALSE(shots.empty());
  const kvl::test::FrameShot reopened = kvl::test::LoadFrameShot(shots.back());
  ASSERT_EQ(reopened.w, 854) << shots.back() << "\n" << log_;
  ASSERT_EQ(reopened.h, 480) << shots.back();
  for (const Box& b : {confirm, music})
    EXPECT_EQ(TextPixels(reopened, b.x0, b.x1, b.y0, b.y1, 107), TextPixels(after, b.x0, b.x1, b.y0, b.y1))
        << shots.back();
}

class Screenshot : public Shell, public testing::WithParamInterface<const char*> {};

// The screenshot key (F8, taken on its release) writes the next frame as "Scr00001.tga" in the
// player's folder: 24-bit, bottom row first, the same pixels as that frame's dump but for the
// pointer, which the window draws over the game's picture.
TEST_P(Screenshot, TheKeyWritesTheFrameAsAPicture) {
  Write();
  using kvl::test::At;
  const kvl::test::ChildResult r = Play(
      24 + kvl::test::kParkLater,
      InThePark({"--move", "320,240" + At(10), "--key", "F8" + At(20), "--dump-frames", (dir_ / "frames").string()}),
      GetParam());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_NE(log_.find("screenshot: the next frame goes to Scr00001.tga"), std::string::npos) << log_;
  fs::path picture;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "data"))
    if (e.path().filename() == "Scr00001.tga") picture = e.path();
  ASSERT_FALSE(picture.empty()) << log_;
  // The frame dumped right after the key's line is the one captured.
  const size_t line = log_.find("screenshot: the next frame goes to");
  const size_t dumped = log_.find("dumped frame-", line);
  ASSERT_NE(dumped, std::string::npos) << log_;
  const kvl::test::FrameShot frame = kvl::test::LoadFrameShot(dir_ / "frames" / log_.substr(dumped + 7, 14));
  ASSERT_EQ(frame.w, 640);
  ASSERT_EQ(frame.h, 480);
  const std::string tga = kvl::test::ReadFile(picture);
  ASSERT_EQ(tga.size(), 18u + 640 * 480 * 3);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(static_cast<uint8_t>(tga[16]), 24);
  int differing = 0, compared = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (x >= 320 && x < 352 && y >= 240 && y < 272) continue;  // the pointer's frame
      const size_t at = 18 + (static_cast<size_t>(479 - y) * 640 + x) * 3;
      const uint8_t* p = frame.At(x, y);
      ++compared;
      differing += static_cast<uint8_t>(tga[at]) != p[2] || static_cast<uint8_t>(tga[at + 1]) != p[1] ||
                   static_cast<uint8_t>(tga[at + 2]) != p[0];
    }
  EXPECT_EQ(differing, 0) << "of " << compared << " pixels";
}

INSTANTIATE_TEST_SUITE_P(Renderers, Screenshot, testing::Values("opengl", "vulkan"));

}  // namespace

