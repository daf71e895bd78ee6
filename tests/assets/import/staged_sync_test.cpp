#include "assets/import/staged_sync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/new_file.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

bool Open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Every file taken is closed once Finish returns, whether its batch went as the bytes grew or only
// at the end; past `most` waiting files the writer keeps its file.
TEST(StagedSync, FilesTakenAreSyncedAndClosedByFinishAndTheRestStayWithTheWriter) {
  struct Case {
    const char* what;
    size_t most;
    uint64_t step;
    size_t files;
    size_t taken;
  };
  const Case cases[] = {
      {"a batch at each file", 8, 1, 6, 6},
      {"one batch at the end", 8, 1u << 30, 6, 6},
      {"too many waiting", 2, 1u << 30, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvl::test::TempDir dir;
    StagedSync sync(c.most, c.step);
    std::vector<int> taken, kept;
    for (size_t i = 0; i < c.files; ++i) {
      const int fd = OpenNewFile((dir / ("f" + std::to_string(i))).string(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, "bytes", 5), 5);
      (sync.Take(fd, 5) ? taken : kept).push_back(fd);
    }
    std::string error;
    EXPECT_TRUE(sync.Finish(error)) << error;
    EXPECT_EQ(taken.size(), c.taken);
    for (const int fd : taken) EXPECT_FALSE(Open(fd));
    for (const int fd : kept) {
      EXPECT_TRUE(Open(fd));
      close(fd);
    }
  }
}

// A file that cannot be synced (here a pipe) makes Finish fail with the reason, and is still closed.
TEST(StagedSync, AFailedSyncIsReportedByFinish) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  StagedSync sync(4, 1);
  ASSERT_TRUE(sync.Take(ends[1], 1));
  std::string error;
  EXPECT_FALSE(sync.Finish(error));
  EXPECT_EQ(error, "Invalid argument");
  EXPECT_FALSE(Open(ends[1]));
  close(ends[0]);
}

}  // namespace
}  // namespace kvl::assets
