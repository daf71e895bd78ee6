/*
 * Checks how a run is marked, described and trimmed in the log. Most tests pass plain strings in
 * and compare the text that comes back: header lines are recognised or refused, an oversized log
 * is cut down around them, and arguments are quoted with typed text and personal names taken out.
 * Two tests go through process-wide state instead, the scrub identity and the log file descriptor,
 * and each puts back a value that outlives the test before its own local one is gone.
 */
#include "base/run_header.h"

#include <SDL3/SDL_init.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/scrub.h"
#include "launcher/log_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(RunHeader, RecognisesOnlyWholeRunHeaderLines) {
  // A result of 0 means the line is no run header, which is why run 0 itself is refused. A number
  // has at most nine digits and must be followed by a space or the end of the line, so "12x"
  // fails.
  const struct {
    const char* line;
    int run;
  } cases[] = {
      {"==== run 12", 12},
      {"==== run 12 | anything", 12},
      {"==== run 12x", 0},
      {"==== run 0 | x", 0},
      {"==== run 999999999 | x", 999999999},
      {"==== run 1234567890 | x", 0},
      {"==== run  5", 0},
      {"=== run 5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(kvl::RunNumberOf(c.line), c.run) << c.line;

  // Offset 4 lies inside the first header, so the search moves on. It passes "run 9", which is not
  // at a line start, and "run 0", which is no valid number, and lands on run 5. The highest number
  // is 5 and not 9 for the same reason.
  const std::string text = "==== run 3 | a ====\nx ==== run 9 | b\n==== run 0 | c\n==== run 5 | d ====\n";
  EXPECT_EQ(kvl::HeaderAtOrAfter(text, 0), 0u);
  EXPECT_EQ(kvl::HeaderAtOrAfter(text, 4), text.find("==== run 5"));
  EXPECT_EQ(kvl::HighestRunNumber(text), 5);
  EXPECT_EQ(kvl::HighestRunNumber("==== run 0 | x\n"), 0);
}

// Checks what TrimLog promises: never over the limit, and the text kept is the original's end.
void ExpectTrimmed(const std::string& text, size_t limit, const std::string& kept, size_t removed,
                   const std::string& header, size_t headerEnd) {
  EXPECT_LE(kept.size(), limit);
  ASSERT_EQ(kept.compare(0, header.size(), header), 0) << kept;
  // The header passed in includes its own newline, so the search starts after it and finds the end
  // of the cut line. With an empty header the cut line is the first line.
  const size_t cutLine = kept.find('\n', header.size());
  ASSERT_NE(cutLine, std::string::npos);
  const std::string tail = kept.substr(cutLine + 1);
  EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
  EXPECT_EQ(text[text.size() - tail.size() - 1], '\n');  // cut at a line start
  // The header is kept, so it does not count as removed. The cut line counts only what this run
  // lost after headerEnd, while removed also takes in older runs: 470 bytes more for the two-run
  // text below.
  EXPECT_EQ(removed, text.size() - tail.size() - header.size());
  EXPECT_EQ(kept.substr(header.size(), cutLine + 1 - header.size()),
            kvl::CutLine(text.size() - tail.size() - headerEnd, "this run", limit));
}

TEST(RunHeader, TrimLogKeepsTheNewestRunsWithinTheLimit) {
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += "line " + std::to_string(100 + i) + "\n";  // 9 bytes each
  const std::string first = "==== run 1 | a ====\n";
  const std::string second = "==== run 2 | b ====\n";
  // Starts at a value no check expects, so the 0 below proves that TrimLog sets it even when
  // nothing is cut.
  size_t removed = 99;

  const std::string small = first + "x\n";
  EXPECT_EQ(kvl::TrimLog(small, small.size(), &removed), small);
  EXPECT_EQ(removed, 0u);

  // Dropping the whole older run is enough here: 20 + 450 bytes go, and the 25 bytes of run 2 fit
  // in 100 without a cut line.
  const std::string two = first + lines + second + "tail\n";
  EXPECT_EQ(kvl::TrimLog(two, 100, &removed), second + "tail\n");
  EXPECT_EQ(removed, first.size() + lines.size());

  // The newest run alone is too big: its header, a cut line, then its newest lines.
  const std::string big = first + lines + "==== run 7 | c ====\n" + lines;
  const std::string seventh = "==== run 7 | c ====\n";
  std::string kept = kvl::TrimLog(big, 300, &removed);
  // The last argument is where run 7's header ends in the full text: 20 + 450 + 20 = 490.
  ExpectTrimmed(big, 300, kept, removed, seventh, first.size() + lines.size() + seventh.size());

  // No header at all: the kept text begins with the cut line.
  kept = kvl::TrimLog(lines + lines, 300, &removed);
  ExpectTrimmed(lines + lines, 300, kept, removed, "", 0);
  EXPECT_EQ(kept.rfind("[... ", 0), 0u);

  // A header too long to keep: cut at a line start only.
  const std::string longHeader = "==== run 4 | " + std::string(400, 'h') + "\n";
  kept = kvl::TrimLog(longHeader + lines, 300, &removed);
  // The lines are 9 bytes each, so 33 of them, 297 bytes, are the most that fit in 300. The
  // 414-byte header goes and no cut line is added.
  EXPECT_EQ(kept, lines.substr(lines.size() - 297));
  EXPECT_EQ(removed, longHeader.size() + lines.size() - 297);

  // The largest count has 20 digits, so this fixes the longest cut line for this label and limit.
  EXPECT_EQ(kvl::CutLine(UINT64_MAX, "this run", 5000000).size(), 115u);
  EXPECT_EQ(kvl::LimitWords(5000000), "5 MB");
  EXPECT_EQ(kvl::LimitWords(300), "300 bytes");
}

TEST(RunHeader, LinesAndFields) {
  // Pages times page size, in units of 2^30 bytes: 4194304 * 4096 is exactly 16. One decimal is
  // shown unless it is zero, and an unknown size of 0 gives a question mark. LimitWords, by
  // contrast, counts a million bytes as 1 MB.
  EXPECT_EQ(kvl::MemoryText(4194304, 4096), "16 GB");
  EXPECT_EQ(kvl::MemoryText(4063232, 4096), "15.5 GB");
  EXPECT_EQ(kvl::MemoryText(4097376, 4096), "15.6 GB");
  EXPECT_EQ(kvl::MemoryText(0, 4096), "? GB");

  EXPECT_EQ(kvl::QuotedArgument("plain"), "plain");
  EXPECT_EQ(kvl::QuotedArgument(""), "\"\"");
  EXPECT_EQ(kvl::QuotedArgument("a \"b\\"), "\"a \\\"b\\\\\"");
  // Inside quotes a control byte and a literal backslash-x sequence read differently.
  EXPECT_EQ(kvl::QuotedArgument("a b\x01"), "\"a b\\x01\"");
  EXPECT_EQ(kvl::QuotedArgument("a b\\x01"), "\"a b\\\\x01\"");
  EXPECT_EQ(kvl::QuotedArgument("a b\n"), "\"a b\\n\"");
  EXPECT_EQ(kvl::QuotedArgument("a\x7F"), "a\\x7F");

  // The typed text is replaced by its length, 7 bytes, with the "@5" kept. The newline in the
  // import argument must come out escaped, or "==== run 99" would start a line and be taken for a
  // real header.
  const char* args[] = {"prog", "--play", "eur", "--type", "hunter2@5", "--import", "x\n==== run 99 | y", ""};
  const std::string lines = kvl::LogHeaderLines(8, const_cast<char**>(args), "/tmp/l.log");
  EXPECT_NE(lines.find("\nargs: prog --play eur --type <typed text: 7 bytes>@5 --import \"x\\n==== run 99 | y\" \"\"\n"), std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("hunter2"), std::string::npos);
  EXPECT_EQ(kvl::HighestRunNumber(lines), 0);
  EXPECT_EQ(kvl::EditionText(8, const_cast<char**>(args)), "Korvoland");
  const char* usPc[] = {"prog", "--play", "us-pc"};
  EXPECT_EQ(kvl::EditionText(3, const_cast<char**>(usPc)), "");

  const std::string header = kvl::RunHeaderLine(3, 0, "v1", "", "", "the launcher", 42);
  EXPECT_EQ(header.rfind("==== run 3 | ", 0), 0u);
  // The two empty arguments leave no empty field between the bars.
  const std::string end = " | v1 | the launcher | process 42 ====";
  EXPECT_EQ(header.substr(header.size() - end.size()), end);
}

// Arguments are scrubbed while their control bytes still separate the words, then escaped and quoted.
TEST(RunHeader, ArgumentsAreScrubbedBeforeTheyAreEscaped) {
  kvl::ScrubInputs in;
  in.homes = {"/home/alice"};
  in.hosts = {"Workstation7"};
  const kvl::ScrubIdentity identity = kvl::MakeScrubIdentity(in);
  // The identity is a local object behind a global pointer, so the old pointer must be back before
  // this test returns.
  const kvl::ScrubIdentity* before = kvl::gScrubIdentity.exchange(&identity);
  // Were the newline escaped first, the home path would follow a letter "n" and no longer look
  // like the beginning of a path.
  const char* args[] = {"prog", "--data", "\n/home/alice/data", "--user", "\x01/home/bob/u",
                        "--online-server", "\nWorkstation7", "--game", "C:\\Users\\Carol\\g h"};
  const std::string lines = kvl::LogHeaderLines(9, const_cast<char**>(args), "\n/home/alice/logs/launcher.log");
  kvl::gScrubIdentity.exchange(before);
  EXPECT_NE(lines.find("\nargs: prog --data \\n~/data --user \\x01~/u --online-server \\n<computer> --game "
                       "\"%USERPROFILE%\\\\g h\"\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\nlog: \\n~/logs/launcher.log\n"), std::string::npos) << lines;
}

TEST(RunHeader, OldRunLogNames) {
  // The optional suffix runs from 1 to 99 without a leading zero, the digit groups must be 8 and 6
  // long, and letter case counts.
  const struct {
    const char* name;
    bool old;
  } cases[] = {
      {"launcher-20240101-120000.log", true},  {"launcher-20240101-120000-1.log", true},
      {"launcher-20240101-120000-99.log", true}, {"launcher-20240101-120000-0.log", false},
      {"launcher-20240101-120000-05.log", false}, {"launcher-20240101-120000-100.log", false},
      {"Launcher-20240101-120000.log", false},   {"launcher-2024010-1120000.log", false},
      {"launcher-20240101-120000.LOG", false},   {"launcher.log", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kvl::IsOldRunLogName(c.name), c.old) << c.name;
}

// The display line is written once, and only once video has been started.
TEST(RunHeader, DisplayLineOnceAfterVideoStarts) {
  kvl::test::TempDir dir;
  const int fd = open((dir / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  kvl::gLogFileFd = fd;
  kvl::ForgetDisplayLoggedForTests();
  // Called before video starts, this must write nothing and must not use up the one line that the
  // next call writes.
  kvl::LogDisplayOnce();
  const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO);
  kvl::LogDisplayOnce();
  kvl::LogDisplayOnce();
  // Unset before the close, so that no later log call writes to a closed descriptor.
  kvl::gLogFileFd = -1;
  close(fd);
  if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Checked only after the clean-up, because a failed ASSERT leaves the test at once.
  ASSERT_TRUE(video);
  const std::string log = kvl::test::ReadFile(dir / "log");
  EXPECT_EQ(log.rfind("display: ", 0), 0u) << log;
  EXPECT_EQ(log.find("display: ", 1), std::string::npos) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1);
}

}  // namespace
