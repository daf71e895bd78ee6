#include "launcher/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/log_keeper.h"
#include "base/run_header.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::ReadFile;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void WriteLog(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A log of `size` bytes made of runs 1 to 20 with 100-byte lines.
std::string BigLog(size_t size) {
  std::string text;
  for (int run = 1; text.size() < size; ++run) {
    text += "==== run " + std::to_string(run) + " | old ====\n";
    for (int i = 0; i < 3000 && text.size() < size; ++i) text += std::string(99, 'a' + run % 26) + "\n";
  }
  return text;
}

// A second process that holds a shared lock on a file until it is let go.
class SharedLockHolder {
 public:
  explicit SharedLockHolder(const fs::path& path) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      const int fd = open(path.c_str(), O_RDONLY);
      char byte = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
      (void)!write(ready_[1], &byte, 1);
      (void)!read(done_[0], &byte, 1);
      _exit(0);
    }
    char byte = 0;
    held_ = child_ > 0 && read(ready_[0], &byte, 1) == 1 && byte == 'y';
  }
  ~SharedLockHolder() {
    Release();
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]})
      if (fd >= 0) close(fd);
  }
  SharedLockHolder(const SharedLockHolder&) = delete;
  SharedLockHolder& operator=(const SharedLockHolder&) = delete;
  bool held() const { return held_; }
  void Release() {
    if (child_ <= 0) return;
    (void)!write(done_[1], "x", 1);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
  }

 private:
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};

class LogOpen : public testing::Test {
 protected:
  void TearDown() override { kvl::CloseLogFile(); }
  bool Open(std::vector<const char*> args = {"prog"},
            kvl::LogFolderKind kind = kvl::LogFolderKind::kProgramFolder) {
    std::string error;
    const bool ok = kvl::OpenLogFile(logs_, "v9", static_cast<int>(args.size()), const_cast<char**>(args.data()),
                                     error, kind);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  std::string Log() const { return ReadFile(logs_ / "launcher.log"); }

  kvl::test::TempDir dir_;
  fs::path logs_ = dir_ / "data" / "logs";
};

TEST_F(LogOpen, FirstRunMakesTheFileAndNumbersOnFromTheHighest) {
  ASSERT_TRUE(Open());
  EXPECT_EQ(kvl::LogRunNumber(), 1);
  EXPECT_EQ(kvl::LogRunTag(), " [run 1]");
  EXPECT_EQ(kvl::LogFilePath(), (logs_ / "launcher.log").string());
  struct stat st {};
  ASSERT_EQ(stat(kvl::LogFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  kvl::LogToFile("", "hello");
  kvl::CloseLogFile();
  std::string log = Log();
  EXPECT_EQ(log.rfind("==== run 1 | ", 0), 0u);
  EXPECT_NE(log.find(" | v9 | "), std::string::npos);
  EXPECT_NE(log.find("\nlog: "), std::string::npos);
  EXPECT_EQ(Count(log, "\nlog: "), 1) << "no notes expected";

  // A text without a final newline gets one before the next run header.
  std::ofstream(logs_ / "launcher.log", std::ios::app) << "==== run 41 | x ====\nno newline";
  ASSERT_TRUE(Open());
  EXPECT_EQ(kvl::LogRunNumber(), 42);
  log = Log();
  EXPECT_NE(log.find("no newline\n==== run 42 | "), std::string::npos);
}

// Outside text cannot start a line of its own, and so cannot forge a run header.
TEST_F(LogOpen, LoggedTextCannotForgeARunHeader) {
  ASSERT_TRUE(Open());
  testing::internal::CaptureStderr();
  kvl::LogLine("import: ", "file \"a\n==== run 999 | forged ====\".zip\r");
  kvl::Log("bell \x07");
  testing::internal::GetCapturedStderr();
  kvl::CloseLogFile();
  const std::string log = Log();
  EXPECT_EQ(kvl::HighestRunNumber(log), 1);
  EXPECT_NE(log.find("import: file \"a\\n==== run 999 | forged ====\".zip\\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("platform: bell \\x07\n"), std::string::npos) << log;
}

// Also when this process opens the file a second time: its own first descriptor does not count.
TEST_F(LogOpen, CutsToTheNewestRunsUnderTheLimit) {
  ASSERT_TRUE(Open());
  std::ofstream(logs_ / "launcher.log", std::ios::app) << BigLog(6000000);
  ASSERT_TRUE(Open());
  kvl::CloseLogFile();
  const std::string log = Log();
  EXPECT_LE(log.size(), kvl::kLogFileLimit + 2000);
  EXPECT_GT(kvl::RunNumberOf(log.substr(0, log.find('\n'))), 0);
  EXPECT_NE(log.find("\nlog: cut "), std::string::npos);
  EXPECT_FALSE(fs::exists(logs_ / "launcher.log.part"));
}

// The numbers of the lines "<who> line NNNNNN" in the log, in the order they stand.
std::vector<int> LineNumbers(const std::string& log, const std::string& who) {
  std::vector<int> numbers;
  const std::string mark = who + " line ";
  for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    if (at == 0 || log[at - 1] == '\n') numbers.push_back(std::stoi(log.substr(at + mark.size(), 6)));
  return numbers;
}

// While it runs the log keeps within its limit: the launcher and the game's own process write
// distinct lines at once, more than twice the limit between them; the file ends under it with the
// newest lines of both, none lost between the kept ones, and its run header on top.
TEST_F(LogOpen, KeepsItsLimitWhileItRuns) {
  ASSERT_TRUE(Open());
  constexpr int kLines = 60000;
  const std::string filler(90, '.');
  constexpr int kTail = 100;  // the game's lines after the launcher's last
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(go[1]);
    close(done[1]);
    const std::string folder = dir_.path().string();
    const char* args[] = {"prog", "--from-launcher", folder.c_str()};
    std::string error;
    if (!kvl::OpenLogFile(logs_, "v9", 3, const_cast<char**>(args), error)) _exit(2);
    char byte = 0;
    (void)!read(go[0], &byte, 1);
    for (int i = 0; i < kLines; ++i) kvl::LogFileF("game line %06d %s", i, filler.c_str());
    (void)!read(done[0], &byte, 1);
    for (int i = kLines; i < kLines + kTail; ++i) kvl::LogFileF("game line %06d %s", i, filler.c_str());
    kvl::CloseLogFile();
    _exit(0);
  }
  close(go[0]);
  close(done[0]);
  (void)!write(go[1], "x", 1);
  for (int i = 0; i < kLines; ++i) kvl::LogFileF("launcher line %06d %s", i, filler.c_str());
  (void)!write(done[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(go[1]);
  close(done[1]);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  kvl::LogToFile("", "the last line");
  kvl::CloseLogFile();

  const std::string log = Log();
  EXPECT_LE(log.size(), kvl::kLogFileLimit);
  EXPECT_GT(kvl::RunNumberOf(log.substr(0, log.find('\n'))), 0) << log.substr(0, 200);
  EXPECT_NE(log.find("the last line\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(logs_ / "launcher.log.part"));
  for (const auto& [who, last] : {std::pair<const char*, int>{"game", kLines + kTail - 1}, {"launcher", kLines - 1}}) {
    SCOPED_TRACE(who);
    const std::vector<int> numbers = LineNumbers(log, who);
    ASSERT_FALSE(numbers.empty());
    EXPECT_GT(numbers.front(), 0) << "not cut while it ran";  // by either process
    EXPECT_EQ(numbers.back(), last);
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "a line was lost";
  }
}

// Another process that holds the cut's lock and never lets go (here a shared lock on
// "launcher.log.lock", as a process stopped in the middle of a message holds it) neither stops the
// cut nor holds the writer: the file keeps near its limit while lines go on at about 1 MB a second,
// no line waits long, and none is lost.
TEST_F(LogOpen, AProcessHoldingTheLockNeitherStopsTheCutNorHoldsTheWriter) {
  ASSERT_TRUE(Open());
  SharedLockHolder holder(logs_ / "launcher.log.lock");
  ASSERT_TRUE(holder.held());

  using Clock = std::chrono::steady_clock;
  const uint64_t cutsBefore = kvl::LogCutsWhileRunning();
  const std::string filler(990, '.');
  const auto stop = Clock::now() + std::chrono::seconds(90);
  Clock::duration longest{};
  int slow = 0, lines = 0;
  uintmax_t largest = 0;
  while (kvl::LogCutsWhileRunning() - cutsBefore < 2 && Clock::now() < stop) {
    for (int i = 0; i < 20; ++i, ++lines) {
      const auto before = Clock::now();
      kvl::LogFileF("test line %06d %s", lines, filler.c_str());
      const auto took = Clock::now() - before;
      longest = std::max(longest, took);
      if (took > std::chrono::milliseconds(25)) ++slow;
    }
    std::error_code ec;
    largest = std::max(largest, fs::file_size(logs_ / "launcher.log", ec));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the pace of the lines, not a wait
  }
  const uint64_t cuts = kvl::LogCutsWhileRunning() - cutsBefore;
  kvl::LogFileF("test line %06d %s", lines++, filler.c_str());
  kvl::CloseLogFile();
  holder.Release();

  EXPECT_GE(cuts, 2u) << lines << " lines, the file reached " << largest;
  EXPECT_LE(largest, kvl::kLogFileLimit + 3000000);
  EXPECT_LE(slow, lines / 50) << "of " << lines << " lines";
  EXPECT_LT(longest, std::chrono::seconds(1));
  const std::string log = Log();
  EXPECT_LE(log.size(), kvl::kLogFileLimit);
  const std::vector<int> numbers = LineNumbers(log, "test");
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.back(), lines - 1);
  for (size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "a line was lost";
  std::vector<std::string> leftovers;
  for (const auto& entry : fs::directory_iterator(logs_))
    if (entry.path().filename().string().find(".part") != std::string::npos) leftovers.push_back(entry.path());
  EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

// Old log files of this program become runs of their own, oldest first, and are removed; files
// that are not the program's own logs are left alone.
TEST_F(LogOpen, FoldsOldLogFilesInModificationTimeOrder) {
  fs::create_directories(logs_);
  WriteLog(logs_ / "launcher.log", "==== run 4 | x ====\nold line\n");
  const std::string header = "VLA/KVL Launcher v0.5\ndate: 2020-01-02T03:04:05+01:00\nos: Linux\n";
  WriteLog(logs_ / "launcher-20200101-000000.log", header + "newest\n");
  WriteLog(logs_ / "launcher-20200101-000000-2.log", header + "oldest\n");
  WriteLog(dir_ / "data" / "game.log", "date: 2019\nmiddle");
  WriteLog(logs_ / "launcher-20200101-000001.log", "not ours\n");
  WriteLog(logs_ / "notes.log", "date: 2019\n");
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(logs_ / "launcher-20200101-000000-2.log", now - std::chrono::hours(3));
  fs::last_write_time(dir_ / "data" / "game.log", now - std::chrono::hours(2));
  fs::last_write_time(logs_ / "launcher-20200101-000000.log", now - std::chrono::hours(1));

  ASSERT_TRUE(Open());
  EXPECT_EQ(kvl::LogRunNumber(), 8);
  kvl::CloseLogFile();
  const std::string log = Log();
  const size_t oldest = log.find(
      "==== run 5 | 2020-01-02T03:04:05+01:00 | VLA/KVL Launcher v0.5 | from the old file "
      "launcher-20200101-000000-2.log ====\n");
  const size_t middle = log.find("| what the game's own process printed on Windows | from the old file game.log ====\n");
  const size_t newest = log.find("==== run 7 | 2020-01-02T03:04:05+01:00 | VLA/KVL Launcher v0.5 | from the old file "
                                 "launcher-20200101-000000.log ====\n");
  ASSERT_NE(oldest, std::string::npos) << log;
  ASSERT_NE(middle, std::string::npos) << log;
  ASSERT_NE(newest, std::string::npos) << log;
  EXPECT_LT(oldest, middle);
  EXPECT_LT(middle, newest);
  EXPECT_EQ(log.rfind("\n==== run 6 | last written ", middle), log.rfind('\n', middle));
  EXPECT_NE(log.find("date: 2019\nmiddle\n==== run 7"), std::string::npos);
  EXPECT_NE(log.find("log: the old log files were put in this one, oldest first, and removed: "
                     "launcher-20200101-000000-2.log, game.log, launcher-20200101-000000.log\n"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(logs_ / "launcher-20200101-000000.log"));
  EXPECT_FALSE(fs::exists(dir_ / "data" / "game.log"));
  EXPECT_TRUE(fs::exists(logs_ / "launcher-20200101-000001.log"));
  EXPECT_TRUE(fs::exists(logs_ / "notes.log"));
}

// An old file's own run headers stay in it as text that no search takes for a run, so the log
// holds each run number once.
TEST_F(LogOpen, FoldedFilesOwnRunHeadersAreNoRuns) {
  fs::create_directories(logs_);
  WriteLog(logs_ / "launcher.log", "==== run 1 | a ====\n==== run 2 | b ====\n==== run 3 | c ====\n");
  WriteLog(logs_ / "launcher-20200101-000000.log",
           "==== run 2 | 2020 | v0.5 ====\ndate: 2020-01-02T03:04:05+01:00\nline\n==== run 3 | again\n");
  ASSERT_TRUE(Open());
  EXPECT_EQ(kvl::LogRunNumber(), 5);
  kvl::CloseLogFile();
  const std::string log = Log();
  for (int run = 1; run <= 5; ++run) EXPECT_EQ(Count(log, "==== run " + std::to_string(run) + " "), 1) << run << log;
  EXPECT_NE(log.find("\n==== run 4 | 2020-01-02T03:04:05+01:00 | ---- old run 2 | 2020 | v0.5 ---- | from the old file "
                     "launcher-20200101-000000.log ====\n---- old run 2 | 2020 | v0.5 ----\ndate: "
                     "2020-01-02T03:04:05+01:00\nline\n---- old run 3 | again\n==== run 5 | "),
            std::string::npos)
      << log;
}

// The game's own process and a folder the user named never fold or remove old files.
TEST_F(LogOpen, OldFilesStayForTheGameProcessAndInOtherFolders) {
  const struct {
    std::vector<const char*> args;
    kvl::LogFolderKind kind;
    const char* process;
  } cases[] = {
      {{"prog", "--from-launcher", "/x"}, kvl::LogFolderKind::kProgramFolder,
       " | the game's own process (from the launcher's Play) | "},
      {{"prog", "--from-launcher", ""}, kvl::LogFolderKind::kOtherFolder, " | the launcher | "},
  };
  fs::create_directories(logs_);
  WriteLog(logs_ / "launcher-20200101-000000.log", "x\ndate: 2020\n");
  for (const auto& c : cases) {
    ASSERT_TRUE(Open(c.args, c.kind));
    kvl::CloseLogFile();
    EXPECT_NE(Log().find(c.process), std::string::npos) << c.process;
    EXPECT_TRUE(fs::exists(logs_ / "launcher-20200101-000000.log"));
  }
  EXPECT_EQ(Log().find("from the old file"), std::string::npos);
}

TEST_F(LogOpen, SecondProcessHoldingTheFileStopsTheCut) {
  fs::create_directories(logs_);
  const std::string big = BigLog(6000000);
  WriteLog(logs_ / "launcher.log", big);
  SharedLockHolder holder(logs_ / "launcher.log");
  ASSERT_TRUE(holder.held());
  const bool opened = Open();
  holder.Release();
  ASSERT_TRUE(opened);
  EXPECT_EQ(kvl::LogRunNumber(), kvl::HighestRunNumber(big) + 1);
  kvl::CloseLogFile();
  const std::string log = Log();
  EXPECT_EQ(log.compare(0, big.size(), big), 0) << "the file was changed";
  EXPECT_NE(log.find("log: not cut this launch: another launcher or the game's own process has the file open (the "
                     "next launch cuts it)\n"),
            std::string::npos);
}

// Six launchers started at once get six different run numbers, each one above the file's highest.
TEST_F(LogOpen, RunsStartedTogetherGetDistinctNumbers) {
  fs::create_directories(logs_);
  WriteLog(logs_ / "launcher.log", "==== run 60 | old ====\nan old line\n");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(go[1]);
      char byte = 0;
      (void)!read(go[0], &byte, 1);  // all six go when the parent closes the pipe
      const char* args[] = {"prog"};
      std::string error;
      _exit(kvl::OpenLogFile(logs_, "v9", 1, const_cast<char**>(args), error) ? 0 : 1);
    }
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::multiset<int> numbers;
  const std::string log = Log();
  for (size_t start = 0; start < log.size();) {
    const size_t end = log.find('\n', start);
    const int number = kvl::RunNumberOf(log.substr(start, end - start));
    if (number > 0) numbers.insert(number);
    start = end == std::string::npos ? log.size() : end + 1;
  }
  EXPECT_EQ(numbers, (std::multiset<int>{60, 61, 62, 63, 64, 65, 66})) << log;
}

// A launcher killed while it writes the cut log leaves the old log whole; the next one cuts it.
TEST_F(LogOpen, KilledRewriteLeavesTheLogReadable) {
  fs::create_directories(logs_);
  const std::string big = BigLog(6000000);
  WriteLog(logs_ / "launcher.log", big);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit small{1000000, 1000000};  // the rewrite dies on SIGXFSZ part-way
    setrlimit(RLIMIT_FSIZE, &small);
    const char* args[] = {"prog"};
    std::string error;
    kvl::OpenLogFile(logs_, "v9", 1, const_cast<char**>(args), error);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(Log(), big);

  ASSERT_TRUE(Open());
  kvl::CloseLogFile();
  const std::string log = Log();
  EXPECT_LE(log.size(), kvl::kLogFileLimit + 2000);
  EXPECT_NE(log.find("\nlog: cut "), std::string::npos);
  EXPECT_FALSE(fs::exists(logs_ / "launcher.log.part"));
}

TEST_F(LogOpen, RefusesALinkOrAFolderInPlaceOfTheLog) {
  fs::create_directories(logs_);
  WriteLog(dir_ / "elsewhere", "keep\n");
  fs::create_symlink(dir_ / "elsewhere", logs_ / "launcher.log");
  const char* args[] = {"prog"};
  std::string error;
  EXPECT_FALSE(kvl::OpenLogFile(logs_, "v9", 1, const_cast<char**>(args), error));
  EXPECT_EQ(error.rfind("cannot open \"" + (logs_ / "launcher.log").string() + "\": ", 0), 0u) << error;
  EXPECT_EQ(ReadFile(dir_ / "elsewhere"), "keep\n");
  EXPECT_EQ(kvl::gLogFileFd.load(), -1);

  WriteLog(dir_ / "plain", "x");
  EXPECT_FALSE(kvl::OpenLogFile(dir_ / "plain" / "logs", "v9", 1, const_cast<char**>(args), error));
  EXPECT_EQ(error.rfind("cannot make the folder \"", 0), 0u) << error;
}

}  // namespace
