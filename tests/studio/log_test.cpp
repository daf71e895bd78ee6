/*
 * Checks the log functions by writing entries and comparing the whole file with a pattern. A log
 * must be set up before use, and the file appears only with the first entry, together with its
 * optional header. The tests follow a log through deletion, suspension, prefix changes and
 * closing, and check the -1 that calls on a log that is not set up return.
 */
#include "studio/QdLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/host/roots_fixture.h"

namespace {

// Creates the logs folder up front, because QdLog_Setup refuses a name whose folder is missing.
class StudioLog : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    std::filesystem::create_directories(user() / "logs");
  }
  std::string Content() const { return kvl::test::ReadFile(user() / "logs" / "run.log"); }
};

TEST_F(StudioLog, HeaderOnTheFirstEntryOnlyAndAgainAfterDelete) {
  XnLog log{};
  ASSERT_EQ(QdLog_Setup(&log, "logs:run.log", kQdLogCreate | kQdLogHeader | kQdLogHeaderTime), 0);
  EXPECT_TRUE(QdLog_IsInitialised(&log));
  EXPECT_EQ(std::string(log.fileName), "KVL:Korvo Data:logs:run.log");
  EXPECT_EQ(QdLog(&log, "first %d %s\n", 1, "a"), 0);
  EXPECT_EQ(QdLog(&log, "second\n"), 0);
  const std::regex header(R"(LOG CREATED  @ \d\d:\d\d:\d\d\n\nfirst 1 a\nsecond\n)");
  EXPECT_TRUE(std::regex_match(Content(), header)) << Content();

  EXPECT_EQ(QdLog_Delete(&log), 0);
  EXPECT_FALSE(std::filesystem::exists(user() / "logs" / "run.log"));
  // Deleting removes the file but leaves the log set up, so this entry creates the file again with
  // a fresh header.
  EXPECT_EQ(QdLog(&log, "third\n"), 0);
  EXPECT_TRUE(std::regex_match(Content(), std::regex(R"(LOG CREATED  @ \d\d:\d\d:\d\d\n\nthird\n)"))) << Content();
  EXPECT_EQ(QdLog_Close(&log), 0);
  EXPECT_EQ(QdLog_Close(&log), -1);
  EXPECT_EQ(QdLog(&log, "after close\n"), -1);
}

TEST_F(StudioLog, AppendingHeaderDatesAndPrefix) {
  // Without kQdLogCreate the old text is kept, and the header goes after it as "LOG APPENDED".
  Put(user(), "logs/run.log", "old\n");
  XnLog log{};
  ASSERT_EQ(QdLog_Setup(&log, ":logs:run.log", kQdLogHeader | kQdLogHeaderDate | kQdLogEntryTime), 0);
  EXPECT_EQ(QdLog_SetPrefix(&log, "net: "), 0);
  EXPECT_EQ(QdLog(&log, "up\n"), 0);
  EXPECT_EQ(QdLog_Suspend(&log), 0);
  EXPECT_TRUE(QdLog_IsSuspended(&log));
  // A suspended log still returns 0, so the caller cannot tell that the entry was dropped.
  EXPECT_EQ(QdLog(&log, "hidden\n"), 0);
  EXPECT_EQ(QdLog_Restart(&log), 0);
  EXPECT_EQ(QdLog_SetPrefix(&log, nullptr), 0);
  EXPECT_EQ(QdLog(&log, "down\n"), 0);
  const std::regex text(R"(old\n\nLOG APPENDED   @ \d+-\d\d-\d{4}\n\n\d\d:\d\d:\d\d net: up\n\d\d:\d\d:\d\d down\n)");
  EXPECT_TRUE(std::regex_match(Content(), text)) << Content();

  const std::string exact(31, 'p');
  EXPECT_EQ(QdLog_SetPrefix(&log, exact.c_str()), 0) << "31 characters fit";
  // The 32nd character is one too many: the call returns -1, yet the first 31 are stored.
  EXPECT_EQ(QdLog_SetPrefix(&log, (exact + "q").c_str()), -1);
  EXPECT_EQ(std::string(log.prefix), exact) << "the cut prefix stays";
}

TEST_F(StudioLog, RefusedSetupsAndUninitialisedLogs) {
  XnLog log{};
  EXPECT_EQ(QdLog_Setup(&log, "missing:run.log", 0), -1);
  EXPECT_FALSE(QdLog_IsInitialised(&log));
  EXPECT_EQ(QdLog(&log, "x"), -1);
  EXPECT_EQ(QdLog_SetPrefix(&log, "p"), -1);
  EXPECT_EQ(QdLog_Suspend(&log), -1);
  EXPECT_EQ(QdLog_Restart(&log), -1);
  EXPECT_EQ(QdLog_Delete(&log), -1);

  ASSERT_EQ(QdLog_Setup(&log, "logs:never.log", 0), 0);
  // Setup alone writes no file, so there is nothing to delete before the first entry.
  EXPECT_EQ(QdLog_Delete(&log), -1) << "nothing to delete yet";
}

}  // namespace
