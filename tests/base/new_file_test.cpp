// Files made new for writing: whatever had the name is removed, never written through.
#include "base/new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(NewFile, WhatHadTheNameIsRemovedAndNeverWrittenThrough) {
  kvl::test::TempDir dir;
  enum class Planted { Nothing, Leftover, Symlink, DanglingSymlink, HardLink };
  for (const Planted planted :
       {Planted::Nothing, Planted::Leftover, Planted::Symlink, Planted::DanglingSymlink, Planted::HardLink}) {
    SCOPED_TRACE(static_cast<int>(planted));
    const fs::path mine = dir / "mine.txt", part = dir / "file.part";
    std::ofstream(mine) << "mine";
    fs::remove(part);
    if (planted == Planted::Leftover) std::ofstream(part) << "a half-written leftover";
    if (planted == Planted::Symlink) fs::create_symlink(mine, part);
    if (planted == Planted::DanglingSymlink) fs::create_symlink(dir / "nowhere", part);
    if (planted == Planted::HardLink) fs::create_hard_link(mine, part);

    const bool stream = planted == Planted::Symlink;  // both forms, the stream on one case of many
    if (stream) {
      std::FILE* file = kvl::OpenNewStream(part.string(), "w+b");
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(std::fputs("new", file), 1);
      EXPECT_EQ(std::fclose(file), 0);
    } else {
      const int fd = kvl::OpenNewFile(part.string(), O_WRONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::write(fd, "new", 3), 3);
      EXPECT_EQ(::close(fd), 0);
    }
    EXPECT_FALSE(fs::is_symlink(part));
    EXPECT_EQ(kvl::test::ReadFile(part), "new");
    EXPECT_EQ(kvl::test::ReadFile(mine), "mine");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
  // A name in a folder that is not there cannot be made; nor can a read-only stream.
  EXPECT_LT(kvl::OpenNewFile((dir / "no-folder" / "file.part").string(), O_WRONLY), 0);
  EXPECT_EQ(kvl::OpenNewStream((dir / "file.part").string(), "rb"), nullptr);
}

// A file written under its final name: a symbolic link there stays and is refused; a hard link to
// another file, or the file itself, is replaced, and the other file keeps its bytes.
TEST(NewFile, AFinalNameRefusesASymbolicLinkAndReplacesAHardOne) {
  kvl::test::TempDir dir;
  const fs::path mine = dir / "mine.txt", name = dir / "converted.bin";
  for (const char* planted : {"nothing", "the file", "a hard link", "a symbolic link"}) {
    SCOPED_TRACE(planted);
    std::ofstream(mine) << "mine";
    fs::remove(name);
    const std::string what = planted;
    if (what == "the file") std::ofstream(name) << "older and longer";
    if (what == "a hard link") fs::create_hard_link(mine, name);
    if (what == "a symbolic link") fs::create_symlink(mine, name);
    const int fd = kvl::OpenReplacedFile(name.string(), O_WRONLY);
    if (what == "a symbolic link") {
      EXPECT_LT(fd, 0);
      EXPECT_EQ(errno, ELOOP);
      EXPECT_TRUE(fs::is_symlink(name));
    } else {
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::write(fd, "new", 3), 3);
      EXPECT_EQ(::close(fd), 0);
      EXPECT_EQ(kvl::test::ReadFile(name), "new");
    }
    EXPECT_EQ(kvl::test::ReadFile(mine), "mine");
  }
}

// Every byte reaches the file, across writes the pipe takes in parts; a device that takes nothing
// is a failure with the system's reason.
TEST(NewFile, WriteAllWritesEveryByteOrSaysWhyNot) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string bytes(1 << 20, 'x');  // more than a pipe holds, so the reader drains it in parts
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  });
  EXPECT_TRUE(kvl::WriteAll(ends[1], bytes.data(), bytes.size()));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(got, bytes);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  errno = 0;
  EXPECT_FALSE(kvl::WriteAll(full, "x", 1));
  EXPECT_EQ(errno, ENOSPC);
  ::close(full);
}

}  // namespace
