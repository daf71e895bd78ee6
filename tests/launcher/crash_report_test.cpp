// The crash report in forked children: its lines, the scrubbed backtrace and death by the same signal.
#include "launcher/crash_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "base/scrub.h"
#include "launcher/log_file.h"
#include "launcher/startup.h"
#include "launcher/stubs_generated.h"
#include "tests/support/temp_dir.h"

namespace {

using kvl::test::ReadFile;
using kvl::test::TempDir;

std::string ProgramFolder() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::filesystem::path(std::string(path, static_cast<size_t>(n))).parent_path().string() : "";
}

// In the child: a log file, and the test program's own folder taken as the home folder, so that
// every backtrace frame names a path the scrubber must replace.
void StartChild(const std::filesystem::path& logs) {
  kvl::ScrubInputs inputs;
  inputs.homes = {ProgramFolder()};
  kvl::gScrubIdentity.store(new kvl::ScrubIdentity(kvl::MakeScrubIdentity(inputs)));
  char arg0[] = "crash-test";
  char* argv[] = {arg0, nullptr};
  std::string error;
  kvl::OpenLogFile(logs, "crash test", 1, argv, error, kvl::LogFolderKind::kOtherFolder);
  kvl::launcher::InstallCrashHandler();
}

// The pointer and the store are both volatile: a store through a pointer the compiler knows is
// null is undefined, and at -O1 the store was dropped and nothing faulted.
void Fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

void CrashingRoutine() { Fault(); }

TEST(CrashReport, SegfaultReportsLastPlaceholderAndDiesBySameSignal) {
  TempDir dir;
  const std::filesystem::path logs = dir.path() / "logs";
  EXPECT_EXIT(
      {
        StartChild(logs);
        kvl_stub_called("PlaceholderProbe(int)", 0, true);  // what a generated body reaches
        Fault();
      },
      testing::KilledBySignal(SIGSEGV),
      "launcher: fault at address (0x0|\\(nil\\)), instruction 0x[0-9a-f]+ \\(.*\\)\n"
      "launcher: crashed \\(signal 11\\); the last stand-in reached was: PlaceholderProbe\\(int\\)\n");
  const std::string log = ReadFile(logs / "launcher.log");
  EXPECT_NE(log.find("launcher: crashed (signal 11); the last stand-in reached was: PlaceholderProbe(int)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("exit: crashed (signal 11) [run "), std::string::npos) << log;
  EXPECT_EQ(log.find("static initialiser"), std::string::npos) << log;
  EXPECT_NE(log.find(") [0x"), std::string::npos) << log;  // backtrace frames
  EXPECT_EQ(log.find(ProgramFolder()), std::string::npos) << log;
}

TEST(CrashReport, CrashInsideAReplayedInitialiserNamesIt) {
  TempDir dir;
  const std::filesystem::path logs = dir.path() / "logs";
  const StaticInitialiserRow rows[] = {{0x10000000, nullptr, "__sinit_Skipped_cpp"},
                                       {0x10000004, CrashingRoutine, "__sinit_Crashing_cpp"}};
  EXPECT_EXIT(
      {
        StartChild(logs);
        kvl::launcher::RunInitialiserRows(rows, 2, "static");
      },
      testing::KilledBySignal(SIGSEGV), "launcher: inside the static initialiser __sinit_Crashing_cpp\n");
  const std::string log = ReadFile(logs / "launcher.log");
  EXPECT_NE(log.find("platform: static initialiser 0x10000004 __sinit_Crashing_cpp\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("__sinit_Skipped_cpp"), std::string::npos) << log;
  EXPECT_NE(log.find("launcher: inside the static initialiser __sinit_Crashing_cpp\n"), std::string::npos) << log;
}

TEST(CrashReport, AbortEndsWithTheAbortExitLine) {
  TempDir dir;
  const std::filesystem::path logs = dir.path() / "logs";
  EXPECT_EXIT(
      {
        StartChild(logs);
        abort();
      },
      testing::KilledBySignal(SIGABRT), "launcher: crashed \\(signal 6\\)");
  const std::string log = ReadFile(logs / "launcher.log");
  EXPECT_NE(log.find("exit: abort [run "), std::string::npos) << log;
}

}  // namespace
