// The process runner over small /bin/sh children.
#include "launcher/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

kvl::proc::Options Shell(const std::string& script, int32_t seconds = 10) {
  kvl::proc::Options options;
  options.args = {"/bin/sh", "-c", script};
  options.seconds = seconds;
  return options;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process has ended: it is gone, or only its exit status waits for its new parent to collect it.
bool Ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The id a script wrote into a file, once it is there.
pid_t WrittenId(const std::filesystem::path& file) {
  for (int i = 0; i < 1500; ++i) {  // up to 30 s
    std::ifstream in(file);
    long id = 0;
    if (in >> id && id > 0) return static_cast<pid_t>(id);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

TEST(ProcessRun, LinesAndOutput) {
  kvl::proc::Options options = Shell("printf 'a\\r\\nb\\n\\nc'; exit 3");
  std::vector<std::string> lines;
  options.onLine = [&](const std::string& line) { lines.push_back(line); };
  const kvl::proc::Result r = kvl::proc::Run(options);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.output, std::string("a\r\nb\n\nc"));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_FALSE(r.timedOut || r.stopped || r.overflow);
}

// A long line is cut out once, not searched again for its end with every piece read: 48 MiB in one
// line is handed over well inside the limit (searched whole each time, it takes minutes).
TEST(ProcessRun, ALongLineIsReadInLinearTime) {
  kvl::proc::Options options = Shell("head -c 50331648 /dev/zero | tr '\\0' x; printf '\\ny'");
  options.seconds = 12;
  std::vector<std::string> lines;
  options.onLine = [&](const std::string& line) { lines.push_back(line); };
  const kvl::proc::Result r = kvl::proc::Run(options);
  EXPECT_FALSE(r.timedOut);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(50331648, 'x'));
  EXPECT_EQ(lines[1], "y");
}

TEST(ProcessRun, StandardErrorIsMergedOrThrownAway) {
  kvl::proc::Options options = Shell("echo out; echo err >&2");
  EXPECT_EQ(kvl::proc::Run(options).output, "out\n");
  options.mergeStderr = true;
  EXPECT_EQ(kvl::proc::Run(options).output, "out\nerr\n");
}

TEST(ProcessRun, OutputLimitKeepsTheLastWholePiece) {
  kvl::proc::Options options = Shell("printf 12345678; sleep 0.3; printf abcdefgh; exec sleep 60");
  options.maxBytes = 10;
  std::vector<std::string> lines;
  options.onLine = [&](const std::string& line) { lines.push_back(line); };
  const auto start = Clock::now();
  const kvl::proc::Result r = kvl::proc::Run(options);
  EXPECT_TRUE(r.overflow);
  EXPECT_FALSE(r.timedOut || r.stopped);
  EXPECT_EQ(r.output, "12345678");
  EXPECT_TRUE(lines.empty()) << "no last partial line after an overflow";
  // Loose, as the others (a loaded machine starts and ends processes late), and far below the sleep.
  EXPECT_LT(SecondsSince(start), 20.0) << "the overflow ends the program rather than its 60 s sleep";
}

// The polite end and the forced one run side by side: together they take about four seconds. The upper
// bounds are loose (a loaded machine starts and ends processes late); each is still far below the 60 s the
// programs would run.
TEST(ProcessRun, TimeLimitEndsPolitelyThenByForce) {
  auto run = [](const std::string& script) {
    return std::async(std::launch::async, [script] {
      const auto start = Clock::now();
      const kvl::proc::Result r = kvl::proc::Run(Shell(script, 1));
      return std::make_pair(r, SecondsSince(start));
    });
  };
  auto polite = run("exec sleep 60");
  auto stubborn = run("trap '' TERM; exec sleep 60");
  const auto [ended, endedAfter] = polite.get();
  EXPECT_TRUE(ended.timedOut);
  EXPECT_FALSE(ended.stopped || ended.overflow);
  EXPECT_EQ(ended.exitCode, -15);
  EXPECT_GT(endedAfter, 0.9);
  EXPECT_LT(endedAfter, 20.0);
  const auto [forced, forcedAfter] = stubborn.get();
  EXPECT_TRUE(forced.timedOut);
  EXPECT_EQ(forced.exitCode, -9);
  EXPECT_GT(forcedAfter, 3.9);
  EXPECT_LT(forcedAfter, 25.0);
}

TEST(ProcessRun, ClosedOutputStillEndsAtTheLimitOrTheStopFlag) {
  const auto start = Clock::now();
  const kvl::proc::Result timed = kvl::proc::Run(Shell("echo gone; exec >&-; exec sleep 60", 1));
  EXPECT_TRUE(timed.timedOut);
  EXPECT_EQ(timed.output, "gone\n");
  EXPECT_LT(SecondsSince(start), 20.0);

  // The flag is raised once the program has closed its output (it writes its id after that).
  kvl::test::TempDir dir;
  std::atomic<bool> stop{false};
  kvl::proc::Options options = Shell("exec >&-; echo $$ > id.part && mv id.part id; exec sleep 60", 0);
  options.folder = dir.path().string();
  options.stop = &stop;
  std::thread setter([&] {
    WrittenId(dir / "id");
    stop = true;
  });
  const kvl::proc::Result stopped = kvl::proc::Run(options);
  setter.join();
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.timedOut);
}

TEST(ProcessRun, StopFlagEndsARunningProgram) {
  std::atomic<bool> stop{false}, ticked{false};
  kvl::proc::Options options = Shell("while :; do echo tick; sleep 0.05; done", 60);
  options.stop = &stop;
  options.onLine = [&](const std::string& line) { ticked = ticked || line == "tick"; };
  // The flag goes up once the program has printed, however late a loaded machine lets it.
  Clock::time_point raised{};
  std::thread setter([&] {
    for (int i = 0; i < 3000 && !ticked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    raised = Clock::now();
    stop = true;
  });
  const kvl::proc::Result r = kvl::proc::Run(options);
  setter.join();
  EXPECT_TRUE(ticked);
  EXPECT_TRUE(r.stopped);
  EXPECT_FALSE(r.timedOut);
  EXPECT_NE(r.output.find("tick\n"), std::string::npos);
  EXPECT_LT(SecondsSince(raised), 20.0) << "the flag ends the program rather than its time limit";
}

// A program that started others (a script's build step, a fake curl's sleep) takes them with it when a
// limit or the stop flag ends it, also one that shrugs off the polite end.
TEST(ProcessRun, AnEndByALimitOrTheFlagEndsWhatTheProgramStarted) {
  const struct {
    const char* what;
    std::string script;
    int32_t seconds;
    uint64_t maxBytes;
    bool stop;
    double within;
  } cases[] = {
      {"time limit", "sleep 60 & echo $! > id.part && mv id.part id; wait", 1, 0, false, 20.0},
      {"stop flag", "sleep 60 & echo $! > id.part && mv id.part id; wait", 30, 0, true, 20.0},
      {"output limit", "sleep 60 & echo $! > id.part && mv id.part id; sleep 0.3; head -c 100 /dev/zero; wait", 30,
       10, false, 20.0},
      {"a step that ignores the polite end",
       "(trap '' TERM; exec sleep 60) & echo $! > id.part && mv id.part id; wait", 1, 0, false, 25.0},
  };
  // The cases run side by side: the one that waits out the polite end takes about four seconds.
  struct Seen {
    bool ended = false;
    pid_t step = 0;
    bool stepEnded = false;
    double took = 0;
  };
  std::vector<std::future<Seen>> runs;
  for (const auto& c : cases) {
    runs.push_back(std::async(std::launch::async, [&c] {
      kvl::test::TempDir dir;
      std::atomic<bool> stop{false};
      kvl::proc::Options options = Shell(c.script, c.seconds);
      options.folder = dir.path().string();
      options.maxBytes = c.maxBytes;
      options.stop = &stop;
      std::thread setter([&] {
        if (!c.stop) return;
        WrittenId(dir / "id");
        stop = true;
      });
      const auto start = Clock::now();
      const kvl::proc::Result r = kvl::proc::Run(options);
      Seen seen;
      seen.took = SecondsSince(start);
      setter.join();
      seen.ended = r.timedOut || r.stopped || r.overflow;
      seen.step = WrittenId(dir / "id");
      seen.stepEnded = seen.step > 0 && Ended(seen.step);
      if (seen.step > 0 && !seen.stepEnded) kill(seen.step, SIGKILL);
      return seen;
    }));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Seen seen = runs[i].get();
    EXPECT_TRUE(seen.ended) << cases[i].what;
    EXPECT_GT(seen.step, 0) << cases[i].what;
    EXPECT_TRUE(seen.stepEnded) << cases[i].what << ": the program's own child " << seen.step << " still runs";
    EXPECT_LT(seen.took, cases[i].within) << cases[i].what;
  }
}

TEST(ProcessRun, NoLimitAtZeroOrBelow) {
  for (const int32_t seconds : {0, -1}) {
    const kvl::proc::Result r = kvl::proc::Run(Shell("sleep 0.2; echo done", seconds));
    EXPECT_FALSE(r.timedOut) << seconds;
    EXPECT_EQ(r.output, "done\n");
    EXPECT_EQ(r.exitCode, 0);
  }
}

TEST(ProcessRun, WorkingFolderIsTheChildsOwn) {
  kvl::test::TempDir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  // Two at once: neither moves the launcher's folder nor sees the other's.
  auto inFolder = [](std::string folder) {
    return std::async(std::launch::async, [folder] {
      kvl::proc::Options options = Shell("pwd");
      options.folder = folder;
      return kvl::proc::Run(options).output;
    });
  };
  std::filesystem::create_directories(dir / "a b");
  auto first = inFolder((dir / "a b").string());
  auto second = inFolder("/");
  EXPECT_EQ(first.get(), (dir / "a b").string() + "\n");
  EXPECT_EQ(second.get(), "/\n");
  EXPECT_EQ(std::filesystem::current_path(), before);

  kvl::proc::Options missing = Shell("pwd");
  missing.folder = (dir / "nope").string();
  const kvl::proc::Result r = kvl::proc::Run(missing);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.exitCode, -1);

  std::string error;
  EXPECT_FALSE(kvl::proc::Spawn({"/bin/sh", "-c", "true"}, error, missing.folder));
  EXPECT_EQ(error, "cannot work in " + missing.folder + ": No such file or directory");
}

TEST(ProcessRun, NothingToRunOrAMissingProgram) {
  EXPECT_FALSE(kvl::proc::Run({}).started);
  kvl::proc::Options options;
  options.args = {"/nowhere/program"};
  EXPECT_FALSE(kvl::proc::Run(options).started);

  std::string error;
  EXPECT_FALSE(kvl::proc::Spawn({}, error));
  EXPECT_EQ(error, "nothing to start");
  EXPECT_FALSE(kvl::proc::Spawn({"/nowhere/program"}, error));
  EXPECT_NE(error.find("/nowhere/program"), std::string::npos) << error;
}

TEST(ProcessRun, SpawnLeavesTheProgramRunningInItsFolder) {
  kvl::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(kvl::proc::Spawn({"/bin/sh", "-c", "sleep 0.2; pwd > seen.part && mv seen.part seen"}, error,
                               dir.path().string()))
      << error;
  const std::filesystem::path seen = dir / "seen";
  for (int i = 0; i < 1500 && !std::filesystem::exists(seen); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(kvl::test::ReadFile(seen), dir.path().string() + "\n");
  EXPECT_EQ(kvl::proc::CurrentId(), static_cast<int64_t>(getpid()));

  // It runs in a session of its own, so it outlives the launcher and the launcher's terminal.
  ASSERT_TRUE(kvl::proc::Spawn({"/bin/sh", "-c", "cut -d' ' -f6 /proc/$$/stat > sid.part && mv sid.part sid"}, error,
                               dir.path().string()))
      << error;
  const pid_t session = WrittenId(dir / "sid");
  EXPECT_GT(session, 0);
  EXPECT_NE(session, getsid(0));
}

}  // namespace
