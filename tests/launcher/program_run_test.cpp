// Runs the real program as a child with its own HOME and data folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/small_game.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using kvl::test::ChildResult;
using kvl::test::ReadFile;
using kvl::test::RunChild;
using kvl::test::TempDir;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ProgramRun : public testing::Test {
 protected:
  ChildResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    env.emplace("HOME", (home_ / "home").string());
    env.emplace("XDG_DATA_HOME", (home_ / "xdg").string());
    env.emplace("TMPDIR", (home_ / "tmp").string());
    env.emplace("KVL_GAME_DIR", "");
    // The game opens its window: the offscreen driver has OpenGL, the dummy one has not.
    if (gameWindow_) env.emplace("SDL_VIDEO_DRIVER", "offscreen");
    std::filesystem::create_directories(home_ / "home");
    std::filesystem::create_directories(home_ / "tmp");
    return RunChild(KVL_LAUNCHER_EXE, args, env);
  }
  std::filesystem::path DefaultLog() const { return home_ / "xdg" / "VLA-KVL Launcher" / "logs" / "launcher.log"; }

  TempDir home_;
  bool gameWindow_ = false;
};

TEST_F(ProgramRun, InformationalOptionsOpenNoLog) {
  ChildResult r = Run({"--mute", "--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "VLA/KVL Launcher v0.6.5\nbuild: v0.6.5\n");

  r = Run({"--data", "/nowhere", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err.rfind("usage: ", 0), 0u);

  r = Run({"--write-icon", (home_ / "icon.png").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.rfind("launcher: --write-icon: ", 0), 0u) << r.err;

  EXPECT_FALSE(std::filesystem::exists(DefaultLog()));
}

TEST_F(ProgramRun, GameFolderNamedHelpIsNoHelp) {
  const ChildResult r = Run({"--game", "--help"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find("usage: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("launcher: no game found in \"--help\""), std::string::npos) << r.err;
  EXPECT_EQ(Count(ReadFile(DefaultLog()), "exit: code 1"), 1);
}

TEST_F(ProgramRun, BadOptionsEndWithTwoAndOneExitLine) {
  struct Case {
    std::vector<std::string> args;
    std::string errStart;
  };
  const Case cases[] = {
      {{"--bogus"}, "usage: "},
      {{"--play", "xx"}, "launcher: --play wants us, eur, us-pc or eur-pc: xx\n"},
      {{"--mute", "--game"}, "usage: "},
      {{"--game", "/g", "--play", "us"}, "launcher: --data and --play start from the launcher's data folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::filesystem::remove(DefaultLog());
    const ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.errStart), std::string::npos) << r.err;
    const std::string log = ReadFile(DefaultLog());
    EXPECT_EQ(Count(log, "exit: "), 1) << log;
    EXPECT_EQ(Count(log, "exit: code 2"), 1) << log;
  }
}

TEST_F(ProgramRun, LogFolderFollowsDataOrUserFolder) {
  // The launcher window closes by itself after two frames: the run ends as if closed without Play.
  ChildResult r = Run({"--data", (home_ / "data").string(), "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::filesystem::path dataLog = home_ / "data" / "logs" / "launcher.log";
  EXPECT_NE(r.err.find("log: " + dataLog.string()), std::string::npos) << r.err;
  EXPECT_EQ(Count(ReadFile(dataLog), "exit: code 0"), 1);

  kvl::test::WriteSmallGame(home_ / "game");
  gameWindow_ = true;
  r = Run({"--game", (home_ / "game").string(), "--user", (home_ / "user").string(), "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Count(ReadFile(home_ / "user" / "logs" / "launcher.log"), "exit: code 0"), 1);
}

// The fallback folder is this user's alone: named with the user id, or in the runtime folder.
TEST_F(ProgramRun, UnusableDataFolderLogsInAPrivateTemporaryFolder) {
  std::ofstream(home_ / "plainfile") << "not a folder";
  std::filesystem::create_directories(home_ / "runtime");
  chmod((home_ / "runtime").c_str(), 0700);
  const std::string uid = std::to_string(geteuid());
  const struct {
    std::string runtimeDir;
    std::filesystem::path folder;
  } cases[] = {
      {"", home_ / "tmp" / ("VLA-KVL Launcher-" + uid)},
      {(home_ / "runtime").string(), home_ / "runtime" / "VLA-KVL Launcher"},
  };
  for (const auto& c : cases) {
    // A file cannot be a data folder: the run ends with 1 after saying so, in the fallback log.
    const ChildResult r = Run({"--data", (home_ / "plainfile").string()}, {{"XDG_RUNTIME_DIR", c.runtimeDir}});
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = ReadFile(c.folder / "logs" / "launcher.log");
    EXPECT_NE(log.find("launcher: the log file is in the temporary folder: the data folder's logs/ cannot be used ("),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("launcher: the data folder (launcher.ini in \""), std::string::npos) << log;
    EXPECT_EQ(Count(log, "exit: code 1"), 1);
    for (const auto& folder : {c.folder, c.folder / "logs"}) {
      struct stat st {};
      ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
  }
}

}  // namespace

namespace {

class PlayRoad : public ProgramRun {
 protected:
  void SetUp() override {
    kvl::test::WriteSmallGame(game_);
    std::filesystem::create_directories(user_);
    gameWindow_ = true;
  }
  std::string Log() const { return ReadFile(user_ / "logs" / "launcher.log"); }
  std::filesystem::path game_ = home_ / "game";
  std::filesystem::path user_ = home_ / "user";
};

TEST_F(PlayRoad, MissingGameFolderGivesOne) {
  const ChildResult r = Run({"--game", (home_ / "nogame").string(), "--user", user_.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("launcher: no game found in \"" + (home_ / "nogame").string() +
                       "\" (it must hold the game's \"data\" folder)\n"),
            std::string::npos)
      << r.err;
}

TEST_F(PlayRoad, RunsTheReplayThenTheGameAndReportsPlaceholders) {
  const ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t first = log.find("platform: library initialiser 0x1002971c __sinit_QdMaths_cpp\n");
  const size_t last = log.find("platform: static initialiser 0x1023331c __sinit_KVGlobals_cpp\n");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_LT(first, last);
  EXPECT_EQ(Count(log, "platform: library initialiser "), 2);
  EXPECT_EQ(Count(log, "platform: static initialiser "), 80);
  EXPECT_LT(log.find("game size: 4096x3072 (preset 10)"), first) << log;  // the dummy display is 4:3
  EXPECT_GT(log.find("stopping after 2 passes (the launcher's limit)"), last);
  EXPECT_NE(log.find("launcher: "), std::string::npos) << log;
  EXPECT_NE(log.find(" stand-ins were reached ("), std::string::npos) << log;
  EXPECT_EQ(Count(log, "exit: code 0"), 1);
}

TEST_F(PlayRoad, LockHeldElsewhereWaitsAboutASecondThenPlays) {
  const int fd = open((user_ / "game-running.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const auto started = std::chrono::steady_clock::now();
  const ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--frames", "2"});
  const auto waited = std::chrono::steady_clock::now() - started;
  close(fd);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  const std::string log = Log();
  EXPECT_NE(log.find("settings: another game or launcher has " + user_.string() + "; playing anyway"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("__sinit_KVGlobals_cpp"), std::string::npos);
}

TEST_F(PlayRoad, GroundPadAndDrainSettingsFromTheEnvironment) {
  const struct {
    const char* pad;
    const char* drain;
    std::vector<std::string> lines;  // each expected once
    std::vector<std::string> absent;
  } cases[] = {
      {"65", "", {"ground_pad_nearer: KVL_GROUND_PAD_NEARER=65 is not 0 to 64; off"}, {}},
      {"0", "0", {}, {"ground_pad_nearer:", "gl_error_drain:"}},
      {"12",
       "1",
       {"ground_pad_nearer: the bases of rides and shops are drawn 12 depth steps nearer than the ground "
        "(KVL_GROUND_PAD_NEARER)",
        "gl_error_drain: OpenGL errors pending before a texture bind are taken first and the first 8 logged "
        "(KVL_GL_ERROR_DRAIN)"},
       {}},
      {"", "yes", {"gl_error_drain: KVL_GL_ERROR_DRAIN=yes is not 0 or 1; off"}, {"ground_pad_nearer:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pad);
    std::filesystem::remove(user_ / "logs" / "launcher.log");
    const ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--frames", "2"},
                              {{"KVL_GROUND_PAD_NEARER", c.pad}, {"KVL_GL_ERROR_DRAIN", c.drain}});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = Log();
    for (const std::string& line : c.lines) EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
    for (const std::string& text : c.absent) EXPECT_EQ(Count(log, text), 0) << text;
  }
}

TEST_F(PlayRoad, LargestSizeStepsDownAndAnUnknownLanguageGivesOne) {
  ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--aspect", "16:9", "--frames", "2"},
                      {{"KVL_LARGEST_GAME_SIZE", "2048"}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(Log().find("resolution: 3840x2160 is larger than this machine's 2048-pixel framebuffers; 1820x1024 "
                       "(preset 5) instead"),
            std::string::npos)
      << Log();

  r = Run({"--game", game_.string(), "--user", user_.string(), "--language", "german"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("launcher: --language German: no folder lang/German in the language root"), std::string::npos)
      << r.err;
}

}  // namespace

namespace {

// The headless roads of the data folder: --play with an incomplete edition, --verify and --import.
TEST_F(ProgramRun, DataFolderRoadsWithoutAWindow) {
  const std::string data = (home_ / "data").string();
  ChildResult r = Run({"--data", data, "--play", "eur"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("launcher: --play eur: 0 of "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("launcher: open the launcher without --game and --play, and drop your discs on its window"),
            std::string::npos);
  EXPECT_NE(r.err.find("startup check: no record yet"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("last_choice"), std::string::npos);
  EXPECT_EQ(ReadFile(home_ / "data" / "launcher.ini").find("last_choice=eur"), std::string::npos);

  r = Run({"--data", data, "--verify"});
  EXPECT_EQ(r.exitCode, 1);
  for (const char* line : {"verify: the data folder ", "verify: us: 0 files no longer matched and were removed",
                           "verify: us: absent, 0 of ", "verify: eur-pc: absent"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;

  std::filesystem::create_directories(home_ / "empty");
  r = Run({"--data", data, "--import", (home_ / "empty").string()});
  EXPECT_EQ(r.exitCode, 1);
  for (const char* line : {"import: into the data folder ", "import: finished in ", " files seen in ",
                           "import: saffron: absent"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

}  // namespace
