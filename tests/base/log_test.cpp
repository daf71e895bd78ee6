#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/log_keeper.h"
#include "base/scrub.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the log at a fresh file for one test and gives back what reached it.
class LogFileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "launcher.log";
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd_, 0);
    kvl::FlushLogRepeats();  // no earlier test's line counts as repeated here
    kvl::gLogFileFd = fd_;
  }
  void TearDown() override {
    kvl::FlushLogRepeats();
    kvl::gLogFileFd = -1;
    close(fd_);
  }
  std::string File() const { return kvl::test::ReadFile(path_); }

  kvl::test::TempDir dir_;
  std::filesystem::path path_;
  int fd_ = -1;
};

TEST_F(LogFileTest, PrefixedLinesAreCutAt1023Bytes) {
  const std::string text(1500, 'x');
  testing::internal::CaptureStderr();
  kvl::Log("launcher: %s", text.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "platform: launcher: " + std::string(1023 - 10, 'x') + "\n";
  EXPECT_EQ(File(), line);
  EXPECT_EQ(err, line);
}

TEST_F(LogFileTest, LongFileLinesAreWrittenWhole) {
  for (size_t total : {2047u, 2048u, 5000u}) {
    const std::string text(total - 4, 'y');
    kvl::LogToFile("abc:", text.c_str());
  }
  EXPECT_EQ(File(), "abc:" + std::string(2043, 'y') + "\nabc:" + std::string(2044, 'y') + "\nabc:" +
                        std::string(4996, 'y') + "\n");
}

TEST_F(LogFileTest, RawLinesDropOneTrailingNewline) {
  testing::internal::CaptureStderr();
  kvl::LogRawF("one\n");
  kvl::LogRawF("two\n\n");
  kvl::LogRawF("%s", "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(File(), "one\ntwo\n\n\n");
  EXPECT_EQ(err, "one\ntwo\n\n\n");
}

TEST_F(LogFileTest, FileOnlyLinesStayOffStandardError) {
  testing::internal::CaptureStderr();
  kvl::LogFileF("exit: code %d%s", 3, "");
  kvl::LogToFile("", "settings saved");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(File(), "exit: code 3\nsettings saved\n");
}

TEST_F(LogFileTest, ContextAndDebuggerLines) {
  testing::internal::CaptureStderr();
  KellsUtilities::ULogManager manager;
  manager.SetContext(nullptr, nullptr, 12, 0);
  manager.Log("hello %d", 1);
  manager.SetContext("engine", "xn_ddraw", 7, 3);
  manager.Log("bye");
  const unsigned char empty[] = {0};
  const unsigned char cut[] = {5, 'a', 'b', 0, 'c', 'd'};
  DebugStr(empty);
  DebugStr(cut);
  KellsUtilities::UDebug("n=%d", 4);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(File(), "[ :12] hello 1\n[engine xn_ddraw:7] bye\nDebugStr: \nDebugStr: ab\ndebug: n=4\n");
}

// The program's own line breaks make lines of their own; a line break that came with outside text
// stays escaped on its line, so it cannot start a line such as a run header.
TEST_F(LogFileTest, OwnLineBreaksMakeLinesAndOutsideOnesStayEscaped) {
  testing::internal::CaptureStderr();
  kvl::LogRawF("launcher: first half,\nlauncher: second half: %s\n", "x\n==== run 9 | y");
  kvl::Log("two %s\nlines", "a\rb");
  kvl::LogFileF("%s", "\n==== run 8 ====");
  kvl::LogToFile("", "end\x01\n");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(File(),
            "launcher: first half,\nlauncher: second half: x\\n==== run 9 | y\n"
            "platform: two a\\rb\nlines\n"
            "\\n==== run 8 ====\n"
            "end\\x01\n\n");
}

// Outside text is scrubbed before its control bytes are escaped: a control byte right before a
// home folder, a user key or the computer's name bounds it as a blank would.
TEST_F(LogFileTest, ControlBytesBeforePersonalDataAreScrubbedFirst) {
  kvl::ScrubInputs in;
  in.homes = {"/home/alice"};
  in.names = {"alice"};
  in.hosts = {"Workstation7"};
  const kvl::ScrubIdentity identity = kvl::MakeScrubIdentity(in);
  const kvl::ScrubIdentity* before = kvl::gScrubIdentity.exchange(&identity);
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"\n/home/alice/park.sav", "\\n~/park.sav"},
      {"\t/home/alice/park.sav", "\t~/park.sav"},
      {"\x01/home/bob/park.sav", "\\x01~/park.sav"},
      {"\nuser: alice", "\\nuser: <user>"},
      {"\tuser: alice", "\tuser: <user>"},
      {"\x01user: alice", "\\x01user: <user>"},
      {"\nworkstation7 up", "\\n<computer> up"},
      {"\tWorkstation7 up", "\t<computer> up"},
      {"\x01Workstation7 up", "\\x01<computer> up"},
  };
  std::string want;
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    kvl::Log("%s", c.text);
    want += "platform: " + std::string(c.line) + "\n";
  }
  testing::internal::GetCapturedStderr();
  kvl::gScrubIdentity.exchange(before);
  EXPECT_EQ(File(), want);
}

// A line that comes again and again is written a few times, then counted: the count is written
// before the next other line, at every kRepeatReport copies and when the log is flushed, on the
// file and on standard error alike.
TEST_F(LogFileTest, RepeatedLinesAreCounted) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; ++i) kvl::Log("launcher: chat reply type %u", 302u);
  kvl::Log("launcher: another");
  kvl::Log("launcher: another");
  const uint64_t many = kvl::kRepeatReport + 5 + kvl::kRepeatsWritten;
  for (uint64_t i = 0; i < many; ++i) kvl::LogLine("same: ", "line");
  kvl::FlushLogRepeats();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string chat = "platform: launcher: chat reply type 302\n";
  const std::string same = "same: line\n";
  std::string want = chat + chat + chat + "(the line above was repeated 7 more times)\n" +
                     "platform: launcher: another\nplatform: launcher: another\n" + same + same + same +
                     "(the line above was repeated " + std::to_string(kvl::kRepeatReport) + " more times)\n" +
                     "(the line above was repeated 5 more times)\n";
  EXPECT_EQ(File(), want);
  EXPECT_EQ(err, want);
  // After a flush the same line starts afresh.
  kvl::LogToFile("same: ", "line");
  EXPECT_EQ(File(), want + same);
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Standard error is bounded by rate: a flood of lines alike but for their numbers (a server's
// pushes, each with its own status) reaches it kErrLinesOfAKind times, lines of other kinds still
// do, and how many were left out is said; a flood of lines all unlike is held to kErrBytes. The file
// keeps every line.
TEST_F(LogFileTest, StandardErrorTakesSoManyLinesOfAKindAndSoManyBytes) {
  testing::internal::CaptureStderr();
  const uint32_t flood = kvl::kErrLinesOfAKind * 5;
  for (uint32_t i = 0; i < flood; ++i) {
    kvl::LogRawF("online: news reply type 302 status %u to request 0 (0 bytes)", i);
    if (i == flood / 2) kvl::LogRawF("online: the news connection ended");
  }
  kvl::FlushLogRepeats();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountOf(err, "reply type 302"), kvl::kErrLinesOfAKind) << err.substr(0, 2000);
  EXPECT_NE(err.find("online: the news connection ended\n"), std::string::npos);
  EXPECT_NE(err.find("(standard error left out " + std::to_string(flood - kvl::kErrLinesOfAKind) +
                     " lines of kinds that came too often; the log file has every line)\n"),
            std::string::npos)
      << err.substr(err.size() > 2000 ? err.size() - 2000 : 0);
  EXPECT_EQ(CountOf(File(), "reply type 302"), flood);

  // Lines all unlike (no two of a kind), 2 MiB of them.
  testing::internal::CaptureStderr();
  const std::string filler(400, '-');
  size_t written = 0;
  for (uint32_t i = 0; written < 2 * kvl::kErrBytes; ++i) {
    std::string name;
    for (uint32_t n = i; n != 0 || name.empty(); n /= 26) name += static_cast<char>('a' + n % 26);
    kvl::LogLine("", (name + " " + filler).c_str());
    written += name.size() + filler.size() + 2;
  }
  kvl::FlushLogRepeats();
  err = testing::internal::GetCapturedStderr();
  EXPECT_LE(err.size(), kvl::kErrBytes + 200);
  EXPECT_GE(err.size(), kvl::kErrBytes - 1000);
  EXPECT_NE(err.find("(standard error left out "), std::string::npos);
}

// While a file is open, standard error hears only the lines for the player: the game code's
// diagnostics and the host layers' notes go to the file alone, which keeps every line. Without a
// file every line goes to standard error.
TEST_F(LogFileTest, StandardErrorHearsOnlyThePlayersLinesWhileAFileIsOpen) {
  KellsUtilities::ULogManager manager;
  manager.SetContext("engine", "v3e2_load.cpp", 25, 0);
  const unsigned char said[] = {3, 'h', 'a', 'l'};
  const auto all = [&] {
    kvl::Log("launcher: the player's");
    kvl::Log("import: the player's");
    kvl::Log("sound: 8 channels");
    kvl::Log("static initialiser 0x1");
    KellsUtilities::UDebug("level left");
    manager.Log("Error: Could not open V3E2 file");
    DebugStr(said);
    kvl::LogRawF("launcher: --play eur: 0 of 1");
  };
  testing::internal::CaptureStderr();
  all();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "platform: launcher: the player's\nplatform: import: the player's\nlauncher: --play eur: 0 of 1\n");
  const std::string file = File();
  EXPECT_EQ(file,
            "platform: launcher: the player's\nplatform: import: the player's\nplatform: sound: 8 channels\n"
            "platform: static initialiser 0x1\ndebug: level left\n[engine v3e2_load.cpp:25] Error: Could not open V3E2 "
            "file\nDebugStr: hal\nlauncher: --play eur: 0 of 1\n");

  kvl::gLogFileFd = -1;
  testing::internal::CaptureStderr();
  all();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), file);
  kvl::gLogFileFd = fd_;
}

TEST(Log, WithoutAFileOnlyStandardErrorHearsIt) {
  kvl::test::TempDir dir;
  const std::filesystem::path path = dir / "launcher.log";
  kvl::gLogFileFd = -1;
  testing::internal::CaptureStderr();
  kvl::LogFileF("lost %d", 1);
  kvl::Log("early");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "platform: early\n");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  kvl::gLogFileFd = fd;
  kvl::LogToFile("", "late");
  kvl::gLogFileFd = -1;
  close(fd);
  EXPECT_EQ(kvl::test::ReadFile(path), "late\n");
}

}  // namespace
