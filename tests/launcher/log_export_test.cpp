/*
 * Checks how the launcher's log is turned into a text file in the Downloads folder: how its runs
 * are split, labelled and listed, what gives way at the size limit, and how the file is named. The
 * fixture writes an invented log to a temporary folder, exports it and reads the saved file back,
 * while finer checks call RunsOfLog, Intro and ExportText directly on text. Two tests touch state
 * of the whole process, the HOME variable and the open log file, and each puts it back before a
 * fatal assertion could end the test.
 */
#include "launcher/log_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/log.h"
#include "launcher/log_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::ReadFile;

// The version must equal the one given to ExportedLogName in the last test, or the names it fills
// up would not be those the export tries.
const kvl::ExportProgram kProgram{"0.6.5", "VLA/KVL Launcher v0.6.5"};

// `n` is also the day of the month, so it must stay from 1 to 9 to give a real date, and a higher
// run is a newer one. `args` is joined straight to "prog" and needs its own leading space; `body`
// must end with a newline for the next header to start a line.
std::string RunText(int n, const std::string& args, const std::string& body) {
  return "==== run " + std::to_string(n) + " | 2024-01-0" + std::to_string(n) +
         " 10:00:00 +00:00 | v | the launcher ====\ndate: 2024-01-0" + std::to_string(n) +
         "T10:00:00+00:00\nos: x\nhardware: x\nargs: prog" + args + "\nlog: /l\n" + body;
}

class LogExport : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(downloads_); }
  // `now` is fixed, so repeated exports fall in the same minute and compete for the same file
  // name. Each call replaces the log's earlier text.
  kvl::LogExportResult Export(const std::string& text, time_t now = 1700000000) {
    std::ofstream(log_, std::ios::binary) << text;
    return kvl::ExportLogs(log_, downloads_, now, kProgram, nullptr);
  }

  kvl::test::TempDir dir_;
  fs::path log_ = dir_ / "launcher.log";
  fs::path downloads_ = dir_ / "Downloads";
};

TEST_F(LogExport, FailuresSayWhy) {
  EXPECT_EQ(kvl::ExportLogs(dir_ / "none.log", downloads_, 0, kProgram, nullptr).message,
            "There is no launcher log to export.");
  EXPECT_EQ(Export("").message, "There is no launcher log to export.");

  // The log now has text, so the only thing left to fail is the folder.
  std::ofstream(log_) << "x\n";
  const char* home = getenv("HOME");
  // Copied because unsetenv may invalidate the pointer from getenv; afterwards `home` only tells
  // whether there was a value to restore.
  const std::string saved = home ? home : "";
  unsetenv("HOME");
  EXPECT_TRUE(kvl::DownloadsFolder().empty());
  const kvl::LogExportResult r = kvl::ExportLogs(log_, kvl::DownloadsFolder(), 0, kProgram, nullptr);
  if (home) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(kvl::DownloadsFolderFor("/h"), fs::path("/h/Downloads"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.file.empty());
  EXPECT_EQ(r.message, "The Downloads folder was not found.");
}

TEST_F(LogExport, RunsAreListedNewestFirstWithHowTheyEnded) {
  // Run 2's exit line stands after run 3, so it can be matched only by its "[run 2]" tag, not by
  // its place. The stray line ahead of the first header counts as a fourth entry, listed last.
  const std::string text = "stray line\n" + RunText(1, " --play us", "a\nexit: code 0 [run 1]\n") +
                           RunText(2, " --from-launcher /d", "b\n") + RunText(3, "", "c\nexit: code 1 [run 3]\n") +
                           "exit: code 0 [run 2]\n";
  const kvl::LogExportResult r = Export(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "Saved to Downloads: " + r.file.filename().string());
  const std::string out = ReadFile(r.file);
  EXPECT_NE(out.find("This file holds 4 runs of the launcher's log, newest first:\n"
                     "1. run 3: the launcher; started 2024-01-03T10:00:00+00:00; exit: code 1 [run 3]\n"
                     "2. run 2: the game, in its own process; started 2024-01-02T10:00:00+00:00; exit: code 0 [run 2]\n"
                     "3. run 1: the launcher, playing Velloria; started 2024-01-01T10:00:00+00:00; exit: code 0 [run 1]\n"
                     "4. before the first run: lines from before the first run header; no exit line (it was stopped, "
                     "or ended before it could write one)\n\n"),
            std::string::npos)
      << out;

  const auto runs = kvl::RunsOfLog(RunText(1, "", "x\n"), 0, 0);
  ASSERT_EQ(runs.size(), 1u);
  // rfind with position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(kvl::Intro("T", "now", runs, {kvl::RunMark::kWhole}, 100)
                .rfind("T: logs exported now\nFor a bug report. Your name, your computer's name and your home folder "
                       "are replaced (<user>, <computer>, ~).\n",
                       0),
            0u);
  EXPECT_NE(kvl::Intro("T", "now", runs, {kvl::RunMark::kWhole}, 100)
                .find("\nThis file holds 1 run of the launcher's log, newest first:\n"),
            std::string::npos);
}

TEST_F(LogExport, TheLiveRunIsStillRunning) {
  const fs::path logs = dir_ / "logs";
  const char* args[] = {"prog"};
  std::string error;
  ASSERT_TRUE(kvl::OpenLogFile(logs, "v", 1, const_cast<char**>(args), error)) << error;
  kvl::LogToFile("", "working");
  // Exported while the log is still open, which is what makes the run "still running" instead of
  // one without an exit line.
  const kvl::LogExportResult r = kvl::ExportLogs(kvl::LogFilePath(), downloads_, 1700000000, kProgram, nullptr);
  kvl::CloseLogFile();
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(ReadFile(r.file).find("; still running (the launcher that exported this file)\n"), std::string::npos);
}

// Each long body is 300 lines of 10 bytes, 3000 in all, so two cannot fit in 4000. The newest run
// stays whole, run 2 loses its beginning, and run 1 keeps just its entry in the list.
TEST_F(LogExport, OverTheLimitOldRunsAreCutThenLeftOut) {
  std::string body;
  for (int i = 0; i < 300; ++i) body += "line " + std::to_string(1000 + i) + "\n";  // 10 bytes each
  const auto runs = kvl::RunsOfLog(RunText(1, "", body) + RunText(2, "", body) + RunText(3, "", "short\n"), 0, 7);
  ASSERT_EQ(runs.size(), 3u);
  const size_t limit = 4000;
  const std::string out = kvl::ExportText("T", "now", runs, limit);
  EXPECT_LE(out.size(), limit);
  EXPECT_NE(out.find("1. run 3: the launcher; started"), std::string::npos);
  EXPECT_NE(out.find("2. run 2: the launcher; started 2024-01-02T10:00:00+00:00; no exit line (it was stopped, or "
                     "ended before it could write one); its beginning is left out (the 4000 bytes limit)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("; left out (the 4000 bytes limit)\n"), std::string::npos);
  EXPECT_EQ(out.find("3 of 3: run 1"), std::string::npos);
  const size_t leftOut = out.find("[... ");
  ASSERT_NE(leftOut, std::string::npos);
  // The number after "[... " is the count of bytes left out. If the first kept line is 1050, the
  // 50 before it make 500, so equality also shows that the cut falls between lines.
  const size_t count = std::stoul(out.substr(leftOut + 5));
  const size_t kept = out.find("line ", leftOut);
  ASSERT_NE(kept, std::string::npos);
  EXPECT_EQ(count, static_cast<size_t>(std::stoul(out.substr(kept + 5)) - 1000) * 10);
  EXPECT_NE(out.find("line 1299\n\n"), std::string::npos);
}

TEST_F(LogExport, SecondFileInAMinuteGetsANumber) {
  const kvl::LogExportResult first = Export(RunText(1, "", "x\n"));
  const kvl::LogExportResult second = Export(RunText(1, "", "x\n"));
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_EQ(second.file.parent_path(), first.file.parent_path());
  const std::string name = first.file.filename().string();
  EXPECT_EQ(name.rfind("VLA-KVL Launcher v0.6.5 logs ", 0), 0u) << name;
  // Dropping 4 characters removes ".txt", so the number goes before the extension.
  EXPECT_EQ(second.file.filename().string(), name.substr(0, name.size() - 4) + " (2).txt");
  // The two exports above hold the first two names; filling 3 to 99 leaves none to try.
  for (int n = 3; n <= 99; ++n) std::ofstream(downloads_ / kvl::ExportedLogName("0.6.5", 1700000000, n)) << "";
  EXPECT_EQ(Export(RunText(1, "", "x\n")).message, "Could not save to the Downloads folder: every file name is taken.");
}

}  // namespace
