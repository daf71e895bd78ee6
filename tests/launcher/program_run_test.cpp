// Runs the real program as a child with its own HOME and data folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assets/files/file_lock.h"
#include "launcher/program.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/updater.h"
#include "tests/game/small_game.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// The editions' lines of an import's or a check's report, "us: partial, N of M required files; still
// missing: a from one disc, b from another": the files still missing are those of the M not among the N.
void ExpectCountsAgree(const std::string& err, const std::string& label) {
  const std::regex edition(label + R"(: (us|eur|saffron|us-pc|eur-pc): \w+, (\d+) of (\d+) required files(; still missing: (.*))?$)");
  const std::regex count(R"((\d+) from )");
  std::istringstream in(err);
  std::string line;
  int editions = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, edition)) continue;
    ++editions;
    const long present = std::stol(m[2]), required = std::stol(m[3]);
    long missing = 0;
    const std::string list = m[5];
    for (std::sregex_iterator it(list.begin(), list.end(), count), end; it != end; ++it) missing += std::stol((*it)[1]);
    EXPECT_EQ(required - present, missing) << line;
  }
  EXPECT_EQ(editions, 5) << err;
}

using kvl::test::ChildResult;
using kvl::test::ReadFile;
using kvl::test::RunChild;
using kvl::test::TempDir;

int CountOf(const std::string& text, const std::string& what) {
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

  // The usage text asked for goes to standard output, where a pager or a pipe reads it.
  r = Run({"--data", "/nowhere", "--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  // Why --import ends with 1, and what a real disc's import says.
  EXPECT_NE(r.out.find("then exit: 0 when the import ran to its\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Nothing new: no file of the game was found.\""), std::string::npos) << r.out;

  r = Run({"--write-icon", (home_ / "icon.png").string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, (home_ / "icon.png").string() + ": the launcher's stand-in (no icon.png in the data folder yet)\n");
  EXPECT_TRUE(std::filesystem::exists(home_ / "icon.png"));

  r = Run({"--write-icon", (home_ / "nowhere" / "icon.ico").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "launcher: --write-icon: cannot write " + (home_ / "nowhere" / "icon.ico").string() +
                       ".part: No such file or directory\n");

  EXPECT_FALSE(std::filesystem::exists(DefaultLog()));
}

TEST_F(ProgramRun, GameFolderNamedHelpIsNoHelp) {
  const ChildResult r = Run({"--game", "--help"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find("usage: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("launcher: no game found in \"--help\""), std::string::npos) << r.err;
  EXPECT_EQ(CountOf(ReadFile(DefaultLog()), "exit: code 1"), 1);
}

// A command line the program refuses ends with 2 and makes nothing: no per-user folder, no log. Its
// first line names what was refused, before the long usage text where one is printed.
TEST_F(ProgramRun, RefusedOptionsEndWithTwoAndMakeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
    bool usage;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "launcher: unknown option: --frobnicate", true},
      {{"--mute", "stray"}, "launcher: unknown option: stray", true},
      {{"--resolution", "3x3"}, "launcher: unsupported resolution: 3x3", true},
      {{"--play", "xx"}, "launcher: --play wants us, eur, us-pc or eur-pc: xx", false},
      {{"--mute", "--game"}, "launcher: --game wants a value", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const ChildResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << r.err;
    EXPECT_EQ(r.err.find("usage: ") != std::string::npos, c.usage) << r.err;
    EXPECT_FALSE(std::filesystem::exists(home_ / "xdg")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(home_ / "home" / ".local")) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(home_ / "tmp")) << r.err;
  }
}

// A forbidden combination is seen once the log is open: it ends with 2 and one exit line.
TEST_F(ProgramRun, AForbiddenCombinationEndsWithTwoAndOneExitLine) {
  const ChildResult r = Run({"--game", "/g", "--play", "us"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("launcher: --data and --play start from the launcher's data folder"), std::string::npos) << r.err;
  const std::string log = ReadFile(DefaultLog());
  EXPECT_EQ(CountOf(log, "exit: "), 1) << log;
  EXPECT_EQ(CountOf(log, "exit: code 2"), 1) << log;
}

TEST_F(ProgramRun, LogFolderFollowsDataOrUserFolder) {
  // The launcher window closes by itself after two frames: the run ends as if closed without Play.
  ChildResult r = Run({"--data", (home_ / "data").string(), "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::filesystem::path dataLog = home_ / "data" / "logs" / "launcher.log";
  EXPECT_NE(r.err.find("log: " + dataLog.string()), std::string::npos) << r.err;
  EXPECT_EQ(CountOf(ReadFile(dataLog), "exit: code 0"), 1);

  kvl::test::WriteSmallGame(home_ / "game");
  gameWindow_ = true;
  r = Run({"--game", (home_ / "game").string(), "--user", (home_ / "user").string(), "--resolution", "640x480",
           "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(CountOf(ReadFile(home_ / "user" / "logs" / "launcher.log"), "exit: code 0"), 1);
}

// launcher.ini lies in the data folder, where anything can stand: one far larger than its few keys (a
// sparse 256 MiB) is not read whole; the data folder is refused as for any launcher.ini it cannot read.
TEST_F(ProgramRun, AnOversizedLauncherIniIsNotReadWhole) {
  const std::filesystem::path data = home_ / "data";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(home_ / "drop");
  std::ofstream(data / "launcher.ini") << "# kept\n";
  std::filesystem::resize_file(data / "launcher.ini", 256u << 20);
  // A child's peak counts the pages it shared with this process when it was forked, which a run of
  // many tests in one process makes large: the bound stands above what a child that does nothing
  // peaks at, and stays well below the file's 256 MiB read whole.
  const long idle = RunChild("/bin/true", {}).maxRssKiB;
  const ChildResult r = Run({"--data", data.string(), "--import", (home_ / "drop").string()});
  EXPECT_NE(r.err.find("cannot read " + (data / "launcher.ini").string() + ": File too large"), std::string::npos)
      << r.err;
  EXPECT_LT(r.maxRssKiB, std::max(idle, 64L * 1024) + 64 * 1024) << r.err << "a child doing nothing peaked at " << idle;
  EXPECT_EQ(std::filesystem::file_size(data / "launcher.ini"), 256u << 20);
}

// Another process imports into the data folder or checks it: the launcher window opens all the same
// and says the folder is busy, rather than one line on stderr and exit code 1.
TEST_F(ProgramRun, TheWindowOpensOnADataFolderAnotherProcessHolds) {
  std::filesystem::create_directories(home_ / "data" / "assets");
  kvl::assets::FileLock held;
  ASSERT_EQ(held.Take((home_ / "data" / "assets" / "launcher.lock").string(), false),
            kvl::assets::FileLock::Outcome::Taken);
  const ChildResult r = Run({"--data", (home_ / "data").string(), "--frames", "3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = ReadFile(home_ / "data" / "logs" / "launcher.log");
  EXPECT_EQ(CountOf(log, "launcher: the data folder is busy (another launcher is using this data folder); the window "
                         "waits for it"),
            1)
      << log;
  EXPECT_EQ(CountOf(log, "exit: code 0"), 1) << log;
}

// A link at the data folder's lock file, even one that leads nowhere, would turn the lock off if the
// folder were used without it: the program refuses the folder, says why and ends with 1, on the
// command line's roads and on the window's, and leaves the link as it was.
TEST_F(ProgramRun, ADataFolderWhoseLockCannotBeTakenIsRefused) {
  const std::filesystem::path data = home_ / "data", lock = data / "assets" / "launcher.lock";
  std::filesystem::create_directories(data / "assets");
  std::filesystem::create_directories(home_ / "drop");
  std::ofstream(home_ / "drop" / "readme.txt") << "a file";
  std::filesystem::create_symlink(home_ / "nowhere" / "lock", lock);
  const std::vector<std::vector<std::string>> roads = {
      {"--data", data.string(), "--import", (home_ / "drop").string()},
      {"--data", data.string(), "--verify"},
      {"--data", data.string(), "--frames", "3"},
  };
  for (const std::vector<std::string>& road : roads) {
    SCOPED_TRACE(road[2]);
    const ChildResult r = Run(road);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot lock the data folder: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("launcher.lock: Too many levels of symbolic links"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(lock));
    EXPECT_FALSE(std::filesystem::exists(home_ / "nowhere"));
  }
}

// A data folder this user may not write: the lock file cannot be made in it, and the message says
// so in plain words rather than to remove something at the lock's name. Run as root, the child is
// started from a thread whose bounding set lacks the capabilities that override mode bits, so that
// root meets the folder's mode bits as any user does.
TEST_F(ProgramRun, AFolderThatMayNotBeWrittenIsRefusedInPlainWords) {
  const std::filesystem::path data = home_ / "data", lock = data / "assets" / "launcher.lock";
  std::filesystem::create_directories(data / "assets");
  std::filesystem::create_directories(home_ / "drop");
  std::ofstream(home_ / "drop" / "readme.txt") << "a file";
  chmod((data / "assets").c_str(), 0555);
  chmod(data.c_str(), 0555);
  const std::vector<std::vector<std::string>> roads = {
      {"--data", data.string(), "--import", (home_ / "drop").string()},
      {"--data", data.string(), "--verify"},
      {"--data", data.string(), "--frames", "3"},
  };
  std::vector<ChildResult> results;
  const std::string notDropped = kvl::test::WithoutOverridingModes([&] {
    for (const std::vector<std::string>& road : roads) results.push_back(Run(road));
  });
  chmod(data.c_str(), 0755);
  chmod((data / "assets").c_str(), 0755);
  ASSERT_EQ(notDropped, "");
  ASSERT_EQ(results.size(), roads.size());
  for (size_t i = 0; i < roads.size(); ++i) {
    SCOPED_TRACE(roads[i][2]);
    const ChildResult& r = results[i];
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot lock the data folder: " + lock.string() +
                         ": Permission denied (this user may not write in the data folder: choose one it may "
                         "write in)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("remove whatever has that name"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(lock));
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
    EXPECT_EQ(CountOf(log, "exit: code 1"), 1);
    for (const auto& folder : {c.folder, c.folder / "logs"}) {
      struct stat st {};
      ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
  }
}

// A log of exactly `size` bytes: runs of 100-byte lines, as a long-played data folder has.
std::string LogOfSize(size_t size) {
  std::string text;
  for (int run = 1; text.size() < size; ++run) {
    text += "==== run " + std::to_string(run) + " | old ====\n";
    for (int i = 0; i < 3000 && text.size() + 100 <= size; ++i) text += std::string(99, 'a' + run % 26) + "\n";
  }
  text.resize(size - 1);
  return text + "\n";
}

// A log that reached its limit is cut while the program runs, and the program still ends: its end
// once waited for ever on the cutting thread. RunChild's ceiling (minutes) is the bound of the wait.
TEST_F(ProgramRun, EndsOnceItsLogWasCutWhileItRan) {
  const std::filesystem::path logs = home_ / "data" / "logs";
  std::filesystem::create_directories(logs);
  // Its header alone takes it past the limit, so the run's first message asks for a cut.
  std::ofstream(logs / "launcher.log", std::ios::binary) << LogOfSize(4999900);
  const auto started = std::chrono::steady_clock::now();
  const ChildResult r = Run({"--data", (home_ / "data").string(), "--frames", "2"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(r.exitCode, 0) << seconds << " s\n" << r.err;
  const std::string log = ReadFile(logs / "launcher.log");
  EXPECT_LE(log.size(), 4100000u);  // cut to its newest 4 MB while it ran
  EXPECT_EQ(CountOf(log, "exit: code 0"), 1) << log.substr(log.size() - std::min<size_t>(log.size(), 2000));
  std::vector<std::string> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(logs))
    if (entry.path().filename().string().find(".part") != std::string::npos) leftovers.push_back(entry.path());
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

// Another process that holds one of the log's locks from before the start (a stray `flock` in a
// shell, a stopped process) delays the start by a bounded wait, and the log says so; before, the
// program printed nothing and waited for ever.
TEST_F(ProgramRun, ALogLockHeldElsewhereDelaysTheStartOnly) {
  const std::filesystem::path logs = home_ / "data" / "logs";
  const struct {
    const char* file;
    int lock;
    const char* note;
  } cases[] = {
      {"launcher.log.lock", LOCK_SH,
       "log: another process held the run-number lock (\"launcher.log.lock\") for a second, so this run was numbered "
       "without it"},
      {"launcher.log", LOCK_EX,
       "log: another process held the log's lock for 10 seconds, so this run goes on without it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(logs);
    std::filesystem::create_directories(logs);
    const int fd = open((logs / c.file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, c.lock), 0);
    const ChildResult r = Run({"--data", (home_ / "data").string(), "--frames", "2"});
    close(fd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("log: " + (logs / "launcher.log").string()), std::string::npos) << r.err;
    const std::string log = ReadFile(logs / "launcher.log");
    EXPECT_EQ(CountOf(log, c.note), 1) << log;
    EXPECT_EQ(CountOf(log, "exit: code 0"), 1) << log;
  }
}

// Links planted in the data folder's logs/ never lead the log elsewhere: a hard link at the log's
// name is taken away from the file it shares (which stays as it was) and the log starts anew; a
// link at logs/ itself or at the lock file (even one that leads nowhere, which once turned the
// running cut off) is refused, said on standard error, and the run logs in its private fallback.
TEST_F(ProgramRun, LinksInTheLogsFolderLeadNowhereElse) {
  const std::filesystem::path data = home_ / "data", logs = data / "logs", outside = home_ / "outside";
  const std::string fallback =
      (home_ / "tmp" / ("VLA-KVL Launcher-" + std::to_string(geteuid())) / "logs" / "launcher.log").string();
  const std::string kept = "a file outside the data folder\n";
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string reason;  // on standard error, empty when the data folder's log is used
  } cases[] = {
      {"a hard link at launcher.log",
       [&] {
         std::filesystem::create_directories(logs);
         std::ofstream(outside / "file") << kept;
         std::filesystem::create_hard_link(outside / "file", logs / "launcher.log");
       },
       ""},
      {"a symbolic link at logs/",
       [&] {
         std::filesystem::create_directories(data);
         std::filesystem::create_directory_symlink(outside, logs);
       },
       "cannot use the folder \"" + logs.string() + "\": it is a symbolic link"},
      {"a dangling link at launcher.log.lock",
       [&] {
         std::filesystem::create_directories(logs);
         std::filesystem::create_symlink(outside / "nowhere", logs / "launcher.log.lock");
       },
       "cannot make the lock file \"" + (logs / "launcher.log.lock").string() +
           "\": Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(outside);
    std::filesystem::remove_all(home_ / "tmp");
    std::filesystem::create_directories(outside);
    c.plant();
    const ChildResult r = Run({"--data", data.string(), "--frames", "2"}, {{"XDG_RUNTIME_DIR", ""}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> outsideFiles;
    for (const auto& entry : std::filesystem::directory_iterator(outside))
      outsideFiles.push_back(entry.path().filename().string());
    if (c.reason.empty()) {
      EXPECT_EQ(ReadFile(outside / "file"), kept);
      EXPECT_EQ(outsideFiles, std::vector<std::string>{"file"});
      const std::string log = ReadFile(logs / "launcher.log");
      EXPECT_EQ(log.rfind("==== run 1 ", 0), 0u) << log;
      EXPECT_EQ(CountOf(log, "log: \"launcher.log\" was also the name of another file (a hard link)"), 1) << log;
      EXPECT_EQ(CountOf(log, "exit: code 0"), 1) << log;
      continue;
    }
    EXPECT_TRUE(outsideFiles.empty()) << outsideFiles.front();
    EXPECT_NE(r.err.find("log: " + fallback), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    const std::string log = ReadFile(fallback);
    EXPECT_NE(log.find("launcher: the log file is in the temporary folder: the data folder's logs/ cannot be used (" +
                       c.reason + ")"),
              std::string::npos)
        << log;
    EXPECT_EQ(CountOf(log, "exit: code 0"), 1) << log;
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

// No call of the program is a stand-in any more, so the placeholder report, which would say "0 of 0",
// is left out.
TEST_F(PlayRoad, RunsTheReplayThenTheGameWithoutAnEmptyPlaceholderReport) {
  const ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  const size_t first = log.find("platform: library initialiser 0x1002971c __sinit_QdMaths_cpp\n");
  const size_t last = log.find("platform: static initialiser 0x1023331c __sinit_KVGlobals_cpp\n");
  ASSERT_NE(first, std::string::npos) << log;
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_LT(first, last);
  EXPECT_EQ(CountOf(log, "platform: library initialiser "), 2);
  EXPECT_EQ(CountOf(log, "platform: static initialiser "), 80);
  EXPECT_LT(log.find("game size: 4096x3072 (preset 10)"), first) << log;  // the dummy display is 4:3
  EXPECT_GT(log.find("stopping after 2 passes (the launcher's limit)"), last);
  EXPECT_EQ(log.find(" stand-ins were reached ("), std::string::npos) << log;
  EXPECT_EQ(CountOf(log, "exit: code 0"), 1);
}

// What scripted typing types may be a password: no log line and no message holds it, whether the
// option is taken or refused. A refused one ends the run before the log opens: its message is on
// standard error alone.
TEST_F(PlayRoad, TypedTextIsNeverLogged) {
  const std::string secret = "Hunter2xq";
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string line;  // expected in the log, or on standard error for a refusal
  } cases[] = {
      // The log writes the program's path from "~" when it lies under the home folder: only the
      // options after the paths are compared.
      {{"--game", game_.string(), "--user", user_.string(), "--resolution", "640x480", "--frames", "6", "--type",
        secret + "@2"},
       0,
       " --frames 6 --type <typed text: 9 bytes>@2\n"},
      {{"--game", game_.string(), "--user", user_.string(), "--resolution", "640x480", "--frames", "6", "--type-env",
        "KVL_TEST_TYPED@3"},
       0,
       "--type-env KVL_TEST_TYPED@3\n"},
      {{"--game", game_.string(), "--user", user_.string(), "--type", secret}, 2,
       "launcher: --type wants TEXT@N (the text and the pass number from 1): 9 bytes and no \"@\""},
      {{"--game", game_.string(), "--user", user_.string(), "--type", secret + "@x" + secret}, 2,
       "launcher: --type wants TEXT@N (the text and the pass number from 1): 9 bytes of text, pass 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove(user_ / "logs" / "launcher.log");
    const ChildResult r = Run(c.args, {{"KVL_TEST_TYPED", secret}});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string log = Log();
    if (c.exitCode == 0) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
      EXPECT_NE(log.find("args: "), std::string::npos) << log;
    } else {
      EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
      EXPECT_EQ(log, "");
    }
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(r.err.find(secret), std::string::npos) << r.err;
  }
}

TEST_F(PlayRoad, LockHeldElsewhereWaitsAboutASecondThenPlays) {
  const int fd = open((user_ / "game-running.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  const auto started = std::chrono::steady_clock::now();
  const ChildResult r =
      Run({"--game", game_.string(), "--user", user_.string(), "--resolution", "640x480", "--frames", "2"});
  const auto waited = std::chrono::steady_clock::now() - started;
  close(fd);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  // Waiting costs the player's machine no core: neither the wait for the lock (about a second) nor
  // the splash, which holds its first picture 3 s of the real clock, spins, so the program spends
  // most of those 4 s off the processor. Measured as time off it rather than time on it, which a
  // loaded machine stretches.
  const double seconds = std::chrono::duration<double>(waited).count();
  EXPECT_GE(seconds, 3.0);
  EXPECT_GT(seconds - r.cpuSeconds, 2.5) << r.cpuSeconds << " s of processor time in " << seconds << " s";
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
      // The value counts, however many digits write it.
      {"0012",
       "",
       {"ground_pad_nearer: the bases of rides and shops are drawn 12 depth steps nearer than the ground "
        "(KVL_GROUND_PAD_NEARER)"},
       {"is not 0 to 64"}},
      {"00000000000000000000065",
       "",
       {"ground_pad_nearer: KVL_GROUND_PAD_NEARER=00000000000000000000065 is not 0 to 64; off"},
       {}},
      {"99999999999999999999",
       "",
       {"ground_pad_nearer: KVL_GROUND_PAD_NEARER=99999999999999999999 is not 0 to 64; off"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pad);
    std::filesystem::remove(user_ / "logs" / "launcher.log");
    const ChildResult r =
        Run({"--game", game_.string(), "--user", user_.string(), "--resolution", "640x480", "--frames", "2"},
            {{"KVL_GROUND_PAD_NEARER", c.pad}, {"KVL_GL_ERROR_DRAIN", c.drain}});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = Log();
    for (const std::string& line : c.lines) EXPECT_EQ(CountOf(log, line), 1) << line << "\n" << log;
    for (const std::string& text : c.absent) EXPECT_EQ(CountOf(log, text), 0) << text;
  }
}

// The game gets one online server: a refused --online-server is logged and passed over. The bundle
// note the environment carries is taken and logged once.
TEST_F(PlayRoad, ChoosesTheOnlineServerAndLogsTheBundleNote) {
  const ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--resolution", "640x480", "--frames",
                             "2", "--online-server", "evil.test:25"},
                            {{"KVL_APP_BUNDLE_NOTE", "started from a bundle in a test"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "online: --online-server \"evil.test:25\" is not a host (a port (the ports are the "
                         "game's own)); not used"),
            1)
      << log;
  EXPECT_EQ(CountOf(log, "online: the online server is online.kvl-port.net, from the built-in address"), 1) << log;
  EXPECT_EQ(CountOf(log, "app bundle: started from a bundle in a test"), 1) << log;
}

// A screen shape far wider than any screen is refused: it would leave the game a picture 3840 pixels
// wide and none high. Shapes up to 4:1 play, with a picture of a real height.
TEST_F(PlayRoad, AShapeWiderThanFourToOneIsRefused) {
  ChildResult r = Run({"--game", game_.string(), "--user", user_.string(), "--aspect", "100000:1", "--frames", "2"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("launcher: --aspect wants W:H no wider than 4:1: 100000:1\n"), std::string::npos) << r.err;
  EXPECT_EQ(Log().find("game size: "), std::string::npos) << Log();
  std::filesystem::remove(user_ / "logs" / "launcher.log");
  r = Run({"--game", game_.string(), "--user", user_.string(), "--aspect", "4:1", "--frames", "2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Log().find("game size: 3840x960 (preset 10), aspect 4:1, "), std::string::npos) << Log();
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
// --check-updates asks curl for the newest release and for the pointer file; a pointer outside the
// project's domain is not followed.
TEST_F(ProgramRun, CheckUpdatesAsksThroughCurl) {
  const std::filesystem::path curl = home_ / "curl";
  std::ofstream(curl) << "#!/bin/sh\n"
                         "case \"$*\" in\n"
                         "  */releases/latest*) printf '302 https://github.com/kvl-port/kvl-port/releases/tag/v9.8.7' ;;\n"
                         "  *online.txt*) printf 'server=collector.test\\n' ;;\n"
                         "  *) exit 3 ;;\n"
                         "esac\n";
  std::filesystem::permissions(curl, std::filesystem::perms::owner_all);
  const ChildResult r = Run({"--check-updates"}, {{"KVL_NET_CURL", curl.string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("answer: 9.8.7 is out"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("online server: online.txt names collector.test, outside kvl-port.net; not used; built-in "
                       "online.kvl-port.net"),
            std::string::npos)
      << r.out;

  const ChildResult missing = Run({"--check-updates"}, {{"KVL_NET_CURL", (home_ / "no-curl").string()}});
  EXPECT_NE(missing.out.find("answer: none (curl could not be started (" + (home_ / "no-curl").string() + "))"),
            std::string::npos)
      << missing.out;
}

// The release answer is outside text: --check-updates shows its control bytes escaped, as the log does,
// so an answer cannot recolour the terminal or forge a line. An answer past the size limit ends curl
// and what curl started.
TEST_F(ProgramRun, CheckUpdatesShowsTheAnswerEscapedAndEndsWhatCurlStarted) {
  const std::filesystem::path curl = home_ / "curl", step = home_ / "step";
  std::ofstream(curl) << "#!/bin/sh\nprintf '200 \\033[2J\\033]0;owned\\007\\rforged\\nline'\n";
  std::filesystem::permissions(curl, std::filesystem::perms::owner_all);
  ChildResult r = Run({"--check-updates"}, {{"KVL_NET_CURL", curl.string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("answer: none (not a redirect: \"200 \\x1B[2J\\x1B]0;owned\\x07\\rforged\\nline\")"),
            std::string::npos)
      << r.out;
  for (const char raw : {'\x1B', '\x07', '\r'}) EXPECT_EQ(r.out.find(raw), std::string::npos) << int{raw};
  EXPECT_EQ(r.out.find("forged\nline"), std::string::npos) << r.out;

  std::ofstream(curl) << "#!/bin/sh\nsleep 60 &\necho $! > " << step.string() << ".part && mv " << step.string()
                      << ".part " << step.string() << "\nhead -c 70000 /dev/zero\nwait\n";
  const auto start = std::chrono::steady_clock::now();
  r = Run({"--check-updates"}, {{"KVL_NET_CURL", curl.string()}});
  // Well short of the sleep's minute, however slowly a loaded machine runs the launcher and curl.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 40.0) << "the launcher waited for what curl started\n" << r.out << r.err;
  EXPECT_NE(r.out.find("answer: none (the answer was too long)"), std::string::npos) << r.out;
  long id = 0;
  std::ifstream(step) >> id;
  ASSERT_GT(id, 0);
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  const bool gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
  EXPECT_TRUE(gone) << "curl's sleep " << id << " still runs: " << line;
  if (!gone) kill(static_cast<pid_t>(id), SIGKILL);
}

// The middle of the update banner's right-most button (Update, Restart or OK) in the launcher's
// window as it opens.
std::string BannerClick(const char* label, int frame, const std::filesystem::path& scratch) {
  float buttonW = 0;
  {
    kvl::ui::ImporterBackend closed(scratch.string());
    SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
      kvl::ui::LauncherUi measure(renderer, closed);
      buttonW = measure.ui.ButtonWidth(label, 0);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  const kvl::ui::Rect banner = kvl::ui::UpdateBannerRect(925, 685);
  char click[64];
  snprintf(click, sizeof click, "%.1f,%.1f@%d", banner.x + banner.w - 14 - buttonW / 2, banner.y + banner.h / 2,
           frame);
  return click;
}

// The line that ends the window's own check for a release, which the fake curl answers with 9.8.7:
// before it, Update is not taken.
constexpr char kCheckAnswered[] = "update check: found version 9.8.7";

// A launcher run as the build of an installation in home_/k whose script is `script`, offered 9.8.7
// by a fake curl, with this window script (its clicks and its waits for the updater's lines), to its
// last frame; its log.
std::string RunInstalled(const std::filesystem::path& home, const std::string& script, int frames,
                         const std::vector<std::string>& window) {
  namespace fs = std::filesystem;
  const fs::path root = home / "k", data = home / "data";
  fs::create_directories(root / "build");
  fs::create_directories(root / "source");
  fs::create_directories(data);
  fs::create_directories(home / "home");
  // The program folder decides the installation: the launcher runs as the installation's own build.
  fs::copy_file(KVL_LAUNCHER_EXE, root / "build" / "kvl_launcher");
  std::ofstream(root / "channel.txt") << "stable\n";
  std::ofstream(root / "source" / "install.sh") << script;
  chmod((root / "source" / "install.sh").c_str(), 0755);
  std::ofstream(data / "launcher.ini") << "update_found=9.8.7\n";
  const fs::path curl = home / "curl";
  std::ofstream(curl) << "#!/bin/sh\n"
                         "case \"$*\" in\n"
                         "  */releases/latest*) printf '302 https://github.com/kvl-port/kvl-port/releases/tag/v9.8.7' ;;\n"
                         "  *) exit 22 ;;\n"
                         "esac\n";
  fs::permissions(curl, fs::perms::owner_all);
  std::vector<std::string> args = {"--data", data.string(), "--frames", std::to_string(frames)};
  args.insert(args.end(), window.begin(), window.end());
  const ChildResult r = RunChild((root / "build" / "kvl_launcher").string(), args,
                                 {{"HOME", (home / "home").string()},
                                  {"XDG_DATA_HOME", (home / "xdg").string()},
                                  {"TMPDIR", home.string()},
                                  {"KVL_GAME_DIR", ""},
                                  {"KVL_NET_CURL", curl.string()}},
                                 300);  // past the window's waits, two minutes each at most
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return ReadFile(data / "logs" / "launcher.log");
}

// Update on the banner of a launcher run from an installation: the installation's script whose output
// runs away is ended at the output bound, with what it started, and the failure is logged and shown.
// The window's script waits for the updater's lines, however long a loaded machine takes the script.
TEST_F(ProgramRun, AnUpdateScriptWhoseOutputRunsAwayIsStopped) {
  const std::filesystem::path root = home_ / "k", step = root / "step";
  const std::string failed =
      std::string("update: did not finish: ") + kvl::ui::kScriptOutputFailure + " (nothing was changed)";
  const std::string log = RunInstalled(home_.path(),
                                       "#!/bin/sh\n"
                                       "sleep 60 &\n"
                                       "echo $! > step.part && mv step.part step\n"
                                       "head -c 70000000 /dev/zero\n"
                                       "wait\n",
                                       32,
                                       {"--window-wait", std::string(kCheckAnswered) + "@30", "--window-click",
                                        BannerClick("Update", 30, home_ / "measure"), "--window-wait",
                                        "update: did not finish: @32"});
  EXPECT_NE(log.find("update: Update pressed: asking GitHub again, then " + (root / "source" / "install.sh").string()),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(failed), std::string::npos) << log;
  long id = 0;
  std::ifstream(step) >> id;
  ASSERT_GT(id, 0) << "the script did not run";
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  const bool gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
  EXPECT_TRUE(gone) << "the script's sleep " << id << " still runs: " << line;
  if (!gone) kill(static_cast<pid_t>(id), SIGKILL);
}

// Restart runs the installation's script on the terms the stage run did: a stage that leaves the
// script writable by others gets no switch, and the banner says why.
TEST_F(ProgramRun, RestartRefusesAScriptOthersCanChange) {
  const std::filesystem::path root = home_ / "k", script = root / "source" / "install.sh";
  const std::string log = RunInstalled(home_.path(),
                                       "#!/bin/sh\n"
                                       "case \"$*\" in\n"
                                       "  *--stage*) mkdir -p build-next && printf '#!/bin/sh\\n' > build-next/kvl_launcher\n"
                                       "    chmod 755 build-next/kvl_launcher && chmod 777 source/install.sh\n"
                                       "    echo 'RESULT ok 9.8.7' ;;\n"
                                       "  *--swap-and-launch*) touch switched ;;\n"
                                       "esac\n",
                                       40,
                                       {"--window-wait", std::string(kCheckAnswered) + "@30", "--window-click",
                                        BannerClick("Update", 30, home_ / "measure"), "--window-wait",
                                        "update: version 9.8.7 is built and waits in build-next@32",
                                        "--window-click", BannerClick("Restart", 32, home_ / "measure")});
  EXPECT_NE(log.find("update: version 9.8.7 is built and waits in build-next"), std::string::npos) << log;
  EXPECT_NE(log.find("update: Could not start the switch to the new version: " + script.string() +
                     " is writable by others"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("update: the switch to version"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(root / "switched"));
}

// The installation's channel file is read by its head only: one that never ends (here /dev/zero) is
// no installation, and --check-updates answers within a bounded memory.
TEST_F(ProgramRun, AChannelFileWithoutEndIsNoInstallation) {
  namespace fs = std::filesystem;
  const fs::path root = home_ / "k";
  fs::create_directories(root / "build");
  fs::create_directories(root / "source");
  fs::copy_file(KVL_LAUNCHER_EXE, root / "build" / "kvl_launcher");
  fs::create_symlink("/dev/zero", root / "channel.txt");
  std::ofstream(root / "source" / "install.sh") << "#!/bin/sh\n";
  const fs::path curl = home_ / "curl";
  std::ofstream(curl) << "#!/bin/sh\nprintf '302 https://github.com/kvl-port/kvl-port/releases'\n";
  fs::permissions(curl, fs::perms::owner_all);
  fs::create_directories(home_ / "home");
  // The launcher's peak memory, as seen while it runs (the address-space limit keeps a launcher that
  // reads on from taking the machine's memory).
  long peakKiB = 0;
  const auto watch = [&peakKiB](int pid, const std::string&, const std::string&) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKiB = std::max(peakKiB, std::stol(line.substr(6)));
  };
  const ChildResult r = RunChild("/bin/sh",
                                 {"-c", "ulimit -v 2000000; exec \"$0\" --check-updates",
                                  (root / "build" / "kvl_launcher").string()},
                                 {{"HOME", (home_ / "home").string()},
                                  {"XDG_DATA_HOME", (home_ / "xdg").string()},
                                  {"KVL_NET_CURL", curl.string()}},
                                 60, watch);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_LT(peakKiB, 256 * 1024) << "the launcher took the channel file in whole";
  EXPECT_NE(r.out.find("answer: up to date"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.out.find("installed by the install script"), std::string::npos) << r.out;
}

TEST_F(ProgramRun, DataFolderRoadsWithoutAWindow) {
  const std::string data = (home_ / "data").string();
  ChildResult r = Run({"--data", data, "--play", "eur"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("launcher: --play eur: 0 of "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("launcher: open the launcher without --game and --play, and drop your discs on its window"),
            std::string::npos);
  const std::string log = ReadFile(home_ / "data" / "logs" / "launcher.log");
  EXPECT_NE(log.find("startup check: no record yet"), std::string::npos) << log;
  EXPECT_EQ(r.err.find("last_choice"), std::string::npos);
  EXPECT_EQ(ReadFile(home_ / "data" / "launcher.ini").find("last_choice=eur"), std::string::npos);

  r = Run({"--data", data, "--verify"});
  EXPECT_EQ(r.exitCode, 1);
  for (const char* line : {"verify: the data folder ", "verify: us: 0 files no longer matched and were removed",
                           "verify: us: absent, 0 of ", "verify: eur-pc: absent"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  ExpectCountsAgree(r.err, "verify");

  std::filesystem::create_directories(home_ / "empty");
  r = Run({"--data", data, "--import", (home_ / "empty").string()});
  EXPECT_EQ(r.exitCode, 1);
  for (const char* line : {"import: into the data folder ", "import: finished in ", " files seen in ",
                           "import: saffron: absent"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  // The required files and the missing ones beside them are counted from the same records.
  ExpectCountsAgree(r.err, "import");
}

// Ctrl-C during --import stops it as the window's Cancel does: a stopped run's exit, the state files
// written whole, nothing left in the staging folder.
TEST_F(ProgramRun, AnInterruptStopsACommandLineImport) {
  namespace fs = std::filesystem;
  const fs::path data = home_ / "data";
  const fs::path staging = data / "assets" / ".staging";
  const std::string header =
      "# verified files: edition, destination, size, modification time in ns (the launcher's startup check)\n";
  fs::create_directories(data / "assets");
  std::ofstream(data / "assets" / "verified.tsv") << header;
  fs::create_directories(home_ / "home");
  // An archive that unpacks to 256 MiB of zeros is long enough to be stopped half-way. On a loaded
  // machine this test may be held back until the import has all but ended, so that the program
  // notices the interrupt only after its last file: then the import ran whole, and it runs again
  // on an archive four times the size.
  int status = 0;
  std::string log;
  for (const uintmax_t mib : {256u, 1024u}) {
    SCOPED_TRACE(mib);
    fs::remove_all(data / "logs");
    fs::create_directories(home_ / "drop");
    std::ofstream(home_ / "drop" / "zeros.img").close();
    fs::resize_file(home_ / "drop" / "zeros.img", mib << 20);
    fs::remove(home_ / "zeros.7z");
    const ChildResult packed = RunChild("/usr/bin/7zz", {"a", "-bd", "-m0=Deflate", "-mx=1",
                                                        (home_ / "zeros.7z").string(),
                                                        (home_ / "drop" / "zeros.img").string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    fs::remove_all(home_ / "drop");

    std::vector<std::string> args = {KVL_LAUNCHER_EXE, "--data", data.string(), "--import",
                                     (home_ / "zeros.7z").string()};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) dup2(devNull, fd);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      setenv("HOME", (home_ / "home").c_str(), 1);
      setenv("XDG_DATA_HOME", (home_ / "xdg").c_str(), 1);
      unsetenv("KVL_GAME_DIR");
      execv(argv[0], argv.data());
      _exit(127);
    }
    // Interrupted once the archive is being unpacked into the staging folder.
    bool interrupted = false, exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!exited && std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      if (!interrupted && fs::exists(staging, ec) && !fs::is_empty(staging, ec)) {
        interrupted = true;
        kill(child, SIGINT);
      }
      exited = waitpid(child, &status, WNOHANG) == child;
      if (!exited) usleep(2000);
    }
    if (!exited) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    log = ReadFile(data / "logs" / "launcher.log");
    ASSERT_TRUE(exited) << "the import did not stop\n" << log;
    ASSERT_TRUE(interrupted) << log;
    if (log.find("import: interrupted; stopping the import") != std::string::npos) break;
  }
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << log;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  for (const char* line : {"import: interrupted; stopping the import", "import: finished in ", ": Stopped.",
                           "import: stopped before the end\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_TRUE(fs::is_empty(staging));
  EXPECT_EQ(ReadFile(data / "assets" / "verified.tsv"), header);
  for (const auto& entry : fs::recursive_directory_iterator(data))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace

namespace {

std::vector<std::string> OwnCommandLine() {
  const std::string raw = ReadFile("/proc/self/cmdline");
  std::vector<std::string> args;
  for (size_t at = 0; at < raw.size();) {
    const size_t end = raw.find('\0', at);
    args.push_back(raw.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return args;
}

// The started side of the test below: it writes its folder and arguments where it is told.
TEST(Relaunch, Child) {
  const std::vector<std::string> args = OwnCommandLine();
  const auto mark = std::find(args.begin(), args.end(), "--relaunch-mark");
  if (mark == args.end() || mark + 1 == args.end()) GTEST_SKIP() << "only started by the test below";
  std::string text = std::filesystem::current_path().string() + "\n";
  for (const std::string& arg : args) text += arg + "\n";
  const std::string part = *(mark + 1) + ".part";
  std::ofstream(part) << text;
  std::filesystem::rename(part, *(mark + 1));
}

// The program started by a path relative to its first folder, then moved to another by
// --from-launcher, still starts itself again after the game.
TEST(Relaunch, FromARelativeProgramPathAfterMovingToAnotherFolder) {
  TempDir dir;
  const std::filesystem::path first = dir / "first", other = dir / "other" / "deeper";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(other);
  struct BackWhenDone {
    std::filesystem::path was = std::filesystem::current_path();
    ~BackWhenDone() { std::filesystem::current_path(was); }
  } back;
  std::filesystem::current_path(first);
  const std::string relative =
      std::filesystem::relative(std::filesystem::read_symlink("/proc/self/exe"), first).string();
  ASSERT_EQ(relative.rfind("../", 0), 0u) << relative;
  const std::string self = kvl::launcher::ProgramPathAtStart(relative.c_str());
  std::filesystem::current_path(other);  // what --from-launcher does

  const std::string mark = (dir / "started").string();
  const std::vector<std::string> given = {relative, "--gtest_filter=Relaunch.Child", "--relaunch-mark", mark,
                                          "--play",  "us",  "--from-launcher", other.string()};
  std::vector<char*> argv;
  for (const std::string& arg : given) argv.push_back(const_cast<char*>(arg.c_str()));
  const std::vector<std::string> kept = kvl::launcher::ReopenArguments(static_cast<int>(argv.size()), argv.data());
  std::string error, relativeError;
  const bool started = kvl::launcher::StartProgram(self, kept, error);
  const bool startedByRelative = kvl::launcher::StartProgram(relative, kept, relativeError);
  std::filesystem::current_path(back.was);
  EXPECT_FALSE(startedByRelative) << "the relative path leads nowhere from the other folder";
  ASSERT_TRUE(started) << error;

  for (int i = 0; i < 1500 && !std::filesystem::exists(mark); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string seen = ReadFile(mark);
  EXPECT_EQ(seen.rfind(other.string() + "\n" + self + "\n--gtest_filter=Relaunch.Child\n--relaunch-mark\n", 0), 0u)
      << seen;
  EXPECT_EQ(seen.find("--play"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("--from-launcher"), std::string::npos) << seen;
}

}  // namespace
