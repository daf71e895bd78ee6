// Runs the real program as a child with its own HOME and data folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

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
    std::filesystem::create_directories(home_ / "home");
    std::filesystem::create_directories(home_ / "tmp");
    return RunChild(KVL_LAUNCHER_EXE, args, env);
  }
  std::filesystem::path DefaultLog() const { return home_ / "xdg" / "VLA-KVL Launcher" / "logs" / "launcher.log"; }

  TempDir home_;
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
  ChildResult r = Run({"--data", (home_ / "data").string()});
  EXPECT_EQ(r.exitCode, 0);
  const std::filesystem::path dataLog = home_ / "data" / "logs" / "launcher.log";
  EXPECT_NE(r.err.find("log: " + dataLog.string()), std::string::npos) << r.err;
  EXPECT_EQ(Count(ReadFile(dataLog), "exit: code 0"), 1);

  std::filesystem::create_directories(home_ / "game" / "data");
  r = Run({"--game", (home_ / "game").string(), "--user", (home_ / "user").string()});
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
    const ChildResult r = Run({"--data", (home_ / "plainfile").string()}, {{"XDG_RUNTIME_DIR", c.runtimeDir}});
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = ReadFile(c.folder / "logs" / "launcher.log");
    EXPECT_NE(log.find("launcher: the log file is in the temporary folder: the data folder's logs/ cannot be used ("),
              std::string::npos)
        << log;
    EXPECT_EQ(Count(log, "exit: code 0"), 1);
    for (const auto& folder : {c.folder, c.folder / "logs"}) {
      struct stat st {};
      ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
  }
}

}  // namespace
