/*
 * Drives the Win32-style file calls of NS_Tessel against a game folder and a user folder, then
 * checks both the returned values and what lies on the disc. Names are looked up in both folders,
 * but creating, writing, copying, moving and deleting take effect in the user folder, so the
 * game's own files stay as they were. File and mapping handles are not interchangeable, and a
 * closed handle is refused. An open file also has a reference number, through which
 * ReadFileReference reads at a given offset. The last test needs no files and compares FILETIME
 * values.
 */
#include "host/file_handles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "host/tessel_system.h"
#include "tests/host/roots_fixture.h"

namespace fs = std::filesystem;
using namespace NS_Tessel;

namespace {

using FileHandles = kvl::test::RootsTest;

HANDLE Open(const char* name, DWORD access, DWORD disposition) {
  return CreateFile(name, access, 0, nullptr, disposition, 0, nullptr);
}

// Needs an open handle, since the buffer is sized from GetFileSize before anything is read.
// Rewinding first makes the result independent of where the caller left the position; afterwards
// the position is at the end.
std::string ReadAll(HANDLE h) {
  std::string text(GetFileSize(h, nullptr), '\0');
  DWORD done = 0;
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  return text;
}

// Each row plants at most one file, opens it and compares the content read back. The rows use
// different names, so a user copy made by one row cannot answer for the next.
TEST_F(FileHandles, DispositionTable) {
  struct Row {
    const char* where;  // "game", "user", "folder" or "" for nowhere
    DWORD access;
    DWORD disposition;
    bool opens;
    const char* content;  // what a read then gives
  };
  const Row rows[] = {
      {"game", GENERIC_READ, OPEN_EXISTING, true, "game"},
      {"game", GENERIC_READ, OPEN_ALWAYS, true, "game"},
      {"game", GENERIC_READ, TRUNCATE_EXISTING, true, "game"},  // opened unchanged
      {"game", GENERIC_READ, CREATE_NEW, false, ""},
      {"game", GENERIC_READ, CREATE_ALWAYS, true, ""},
      {"user", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, true, "user"},
      {"user", GENERIC_READ, CREATE_ALWAYS, true, ""},
      {"", GENERIC_READ, OPEN_EXISTING, false, ""},
      {"", GENERIC_WRITE, OPEN_ALWAYS, false, ""},
      {"", GENERIC_WRITE, TRUNCATE_EXISTING, false, ""},
      {"", GENERIC_WRITE, CREATE_NEW, true, ""},
      {"", GENERIC_WRITE, CREATE_ALWAYS, true, ""},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string name = "data:f" + std::to_string(n++) + ".bin";
    // The counter has already moved on, hence n - 1: the first row opens data:f0.bin and plants
    // data/f0.bin.
    const std::string host = "data/f" + std::to_string(n - 1) + ".bin";
    if (std::string(r.where) == "game") Put(game(), host, "game");
    if (std::string(r.where) == "user") Put(user(), host, "user");
    HANDLE h = Open(name.c_str(), r.access, r.disposition);
    ASSERT_EQ(h != INVALID_HANDLE_VALUE, r.opens) << name;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(ReadAll(h), r.content) << name;
      EXPECT_EQ(CloseHandle(h), 1);
    }
    // Holds for CREATE_ALWAYS too: that row reads back an empty file while the game's file still
    // says "game".
    if (std::string(r.where) == "game") {
      EXPECT_EQ(kvl::test::ReadFile(game() / host), "game");
    }
  }
  fs::create_directories(game() / "data/dir");
  // A folder opens under none of the five dispositions, not even those that would create a missing
  // file.
  for (DWORD d : {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING})
    EXPECT_EQ(Open("data:dir", GENERIC_READ | GENERIC_WRITE, d), INVALID_HANDLE_VALUE) << d;
  // A path that climbs out with ".." is refused even where the disposition would create the file.
  EXPECT_EQ(Open("..:x", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(nullptr, GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

TEST_F(FileHandles, WritingCopiesIntoTheUserFolderOnce) {
  Put(game(), "Data/Save.dat", "original");
  HANDLE h = Open("data:save.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_EQ(WriteFile(h, "NEW", 3, &done, nullptr), 1);
  EXPECT_EQ(done, 3u);
  // One byte more than is read, zero-filled, so the text ends in a terminator. Three bytes were
  // written over "original", so the read starts at offset 3 and gives the remaining five.
  char rest[6] = {};
  EXPECT_EQ(ReadFile(h, rest, 5, &done, nullptr), 1);  // a read straight after a write
  EXPECT_EQ(std::string(rest), "ginal");
  CloseHandle(h);
  const fs::path copy = user() / "data/save.dat";  // named as the game path names it
  EXPECT_EQ(kvl::test::ReadFile(copy), "NEWginal");
  EXPECT_EQ(kvl::test::ReadFile(game() / "Data/Save.dat"), "original");
  h = Open("data:save.dat", GENERIC_WRITE, OPEN_EXISTING);  // the copy is reused, not made again
  // The handle was asked for writing alone, yet it can be read as well.
  EXPECT_EQ(ReadAll(h), "NEWginal");
  CloseHandle(h);
  for (const auto& e : fs::directory_iterator(user() / "data"))
    EXPECT_EQ(e.path().filename(), "save.dat");  // no temporary copy left behind
}

TEST_F(FileHandles, FailedCopyFailsTheOpenAndLeavesNothing) {
  Put(game(), "big.dat", std::string(100000, 'b'));
  // Writes past 4 KiB fail, so the copy into the user folder breaks off half way.
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error, which is the case wanted here.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  HANDLE h = Open("big.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  // The limit covers the whole process, so it is lifted before the checks, whose own output could
  // otherwise be cut off.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  // Neither a shortened big.dat nor a temporary file may remain. A 4096-byte big.dat would be
  // found ahead of the game's 100000-byte one on the next open.
  EXPECT_TRUE(fs::is_empty(user()));
  // Later the copy succeeds: nothing cut short was left to hide the original.
  h = Open("big.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(h, nullptr), 100000u);
  CloseHandle(h);
}

TEST_F(FileHandles, ReadsSeeksAndSizes) {
  Put(game(), "f", "0123456789");
  HANDLE h = Open("f", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Starts non-zero to show that the call writes the upper half even when it is 0.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[10];
  DWORD done = 99;
  // Ten bytes are asked for at offset 6 of a 10-byte file. The call returns 0 but still delivers
  // the four that exist, so callers must look at the count as well as the result.
  EXPECT_EQ(ReadFile(h, buffer, 10, &done, nullptr), 0);  // short read
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(SetFilePointer(h, 10, nullptr, FILE_BEGIN), 10u);
  // The end itself, 10, is a valid position but 11 is not: a seek cannot go beyond the file.
  EXPECT_EQ(SetFilePointer(h, 11, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // left at the end
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_BEGIN), 3u);
  // 3 - 4 would be -1, before the start. This refusal keeps the old position.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 3u);  // unchanged
  EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
  EXPECT_EQ(FlushFileBuffers(h), 1);
  EXPECT_EQ(CloseHandle(h), 1);
  // A closed, foreign or null handle is refused everywhere.
  for (HANDLE bad : {h, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    EXPECT_EQ(ReadFile(bad, buffer, 1, &done, nullptr), 0);
    EXPECT_EQ(WriteFile(bad, buffer, 1, &done, nullptr), 0);
    EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(FlushFileBuffers(bad), 0);
    EXPECT_EQ(GetMacFileReference(bad), 0);
    EXPECT_EQ(CloseHandle(bad), 0);
  }
}

// After GetFileSize has been called once, later writes must still move the size, and with it the
// furthest position a seek accepts.
TEST_F(FileHandles, TheSizeFollowsWritesOnceMeasured) {
  HANDLE h = Open("grow.dat", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_EQ(WriteFile(h, "0123456789", 10, &done, nullptr), 1);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);
  struct Step {
    LONG at;  // from the start
    const char* bytes;
    DWORD size;  // afterwards
  };
  // Past the end grows the file, inside it does not.
  for (const Step& step : {Step{8, "abcde", 13}, Step{0, "xyz", 13}, Step{13, "!", 14}}) {
    // The steps work out as 8 + 5 = 13, then 0 + 3 inside the 13, then 13 + 1 = 14.
    ASSERT_EQ(SetFilePointer(h, step.at, nullptr, FILE_BEGIN), static_cast<DWORD>(step.at));
    ASSERT_EQ(WriteFile(h, step.bytes, static_cast<DWORD>(strlen(step.bytes)), &done, nullptr), 1);
    EXPECT_EQ(GetFileSize(h, nullptr), step.size);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), step.size);
    // One past the new size is refused, so the seek limit follows the same size that GetFileSize
    // reports.
    EXPECT_EQ(SetFilePointer(h, step.size + 1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  }
  char text[14];
  ASSERT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  // The buffer is exactly the final 14 bytes, so this is a full read and returns 1.
  ASSERT_EQ(ReadFile(h, text, sizeof text, &done, nullptr), 1);
  EXPECT_EQ(std::string(text, sizeof text), "xyz34567abcde!");
  EXPECT_EQ(CloseHandle(h), 1);
}

TEST_F(FileHandles, Mappings) {
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  Put(game(), "m.bin", content);
  Put(game(), "empty.bin", "");
  HANDLE f = Open("m.bin", GENERIC_READ, OPEN_EXISTING);
  SetFilePointer(f, 5, nullptr, FILE_BEGIN);
  HANDLE m = CreateFileMapping(f, nullptr, 0, 0, 0, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_CURRENT), 5u);  // position kept
  const char* view = static_cast<const char*>(MapViewOfFileEx(m, 0, 0, 65536, 0, nullptr));
  ASSERT_NE(view, nullptr);
  // A length of 0 maps from the offset to the end: 100000 - 65536 = 34464 bytes.
  EXPECT_EQ(std::string(view, 34464), content.substr(65536));
  // An offset equal to the size still gives a view, one past it does not. The limit also covers
  // offset plus length: 99990 + 11 = 100001 is one byte too many.
  EXPECT_NE(MapViewOfFileEx(m, 0, 0, 100000, 0, nullptr), nullptr);
  EXPECT_EQ(MapViewOfFileEx(m, 0, 0, 100001, 0, nullptr), nullptr);
  EXPECT_EQ(MapViewOfFileEx(m, 0, 0, 99990, 11, nullptr), nullptr);
  char byte;
  DWORD done;
  // A mapping handle is no file and a file handle is no mapping, so each is refused where the
  // other is expected.
  EXPECT_EQ(ReadFile(m, &byte, 1, &done, nullptr), 0);
  EXPECT_EQ(CreateFileMapping(m, nullptr, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetMacFileReference(m), 0);
  EXPECT_EQ(MapViewOfFileEx(f, 0, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CloseHandle(f), 1);
  EXPECT_EQ(view[1], content[1]);  // the mapping outlives its file
  EXPECT_EQ(UnmapViewOfFile(view), 1);
  EXPECT_EQ(CloseHandle(m), 1);

  HANDLE e = Open("empty.bin", GENERIC_READ, OPEN_EXISTING);
  HANDLE em = CreateFileMapping(e, nullptr, 0, 0, 0, nullptr);
  ASSERT_NE(em, nullptr);
  // An empty file can have a mapping, but no view of it, not even at offset 0.
  EXPECT_EQ(MapViewOfFileEx(em, 0, 0, 0, 0, nullptr), nullptr);
  CloseHandle(em);
  CloseHandle(e);

  SYSTEM_INFO info;
  // Filled with junk first, so that the processor count of 0 below must have been written by the
  // call.
  std::memset(&info, 0xAB, sizeof info);
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, 4096u);
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
  EXPECT_EQ(info.dwNumberOfProcessors, 0u);
}

TEST_F(FileHandles, ReferenceNumbersReadByPosition) {
  Put(game(), "r", "abcdef");
  // No file is open yet, so number 1 finds nothing. 0xFFFFFFFF is the failure answer, distinct
  // from the 0 of a read of no bytes.
  EXPECT_EQ(kvl::ReadFileReference(1, 0, nullptr, 1), 0xFFFFFFFFu);
  HANDLE h = Open("r", GENERIC_READ, OPEN_EXISTING);
  const int32_t ref = GetMacFileReference(h);
  EXPECT_GT(ref, 0);
  char buffer[4] = {};
  // Reads by absolute offset but also moves the handle's position: 2 + 3 = 5, where the ReadFile
  // below finds 'f'.
  EXPECT_EQ(kvl::ReadFileReference(ref, 2, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "cde");
  DWORD done;
  ReadFile(h, buffer, 1, &done, nullptr);
  EXPECT_EQ(buffer[0], 'f');  // a following read continues after them
  EXPECT_EQ(kvl::ReadFileReference(ref, 2, buffer, 0), 0u);
  EXPECT_EQ(kvl::ReadFileReference(ref + 1000, 0, buffer, 1), 0xFFFFFFFFu);
  CloseHandle(h);

  // A number kept in 16 bits still finds its handle.
  std::vector<HANDLE> opened;
  HANDLE wanted = nullptr;
  for (;;) {
    HANDLE x = Open("r", GENERIC_READ, OPEN_EXISTING);
    // Looks for a number above 65536 whose lower 16 bits are 1, such as 65537. The loop relies on
    // numbers rising from one open to the next, even though each handle is closed again.
    if (GetMacFileReference(x) % 65536 == 1 && GetMacFileReference(x) > 65536) {
      wanted = x;
      break;
    }
    CloseHandle(x);
  }
  // 1 is what 16 bits keep of the wanted number. It failed at the start of the test and now
  // reaches this handle; the full number works as well.
  EXPECT_EQ(kvl::ReadFileReference(1, 0, buffer, 1), 1u);
  EXPECT_EQ(kvl::ReadFileReference(GetMacFileReference(wanted), 1, buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 'b');
  CloseHandle(wanted);
}

TEST_F(FileHandles, HandlesFromManyThreads) {
  Put(game(), "t", "0123456789");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        HANDLE h = Open("t", GENERIC_READ, OPEN_EXISTING);
        char c;
        DWORD done;
        // The conditions run in order, so the handle is closed only after both reads. '0' shows
        // that a new handle starts at offset 0 although other threads have the same file open.
        if (h == INVALID_HANDLE_VALUE || !ReadFile(h, &c, 1, &done, nullptr) || c != '0' ||
            kvl::ReadFileReference(GetMacFileReference(h), 9, &c, 1) != 1 || c != '9' || !CloseHandle(h))
          ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(FileHandles, DanglingLinksInTheUserFolderLeadNoWriteOut) {
  // Links planted in the user folder towards names outside it that do not exist yet.
  fs::create_directories(top() / "outside");
  // A link's relative target is resolved from the folder holding the link, so ".." here leads from
  // the user folder to top().
  fs::create_symlink("../outside/planted.txt", user() / "x.sav");
  fs::create_symlink("../outside/made", user() / "dir");
  Put(game(), "g.txt", "game");
  struct Row {
    const char* name;
    DWORD disposition;
  };
  const Row rows[] = {{"save:..:x.sav", CREATE_ALWAYS}, {"x.sav", CREATE_ALWAYS}, {"X.SAV", CREATE_NEW},
                      {"x.sav", OPEN_ALWAYS},           {"dir:f.txt", CREATE_ALWAYS}};
  for (const Row& r : rows) {
    // Whether the open succeeds is left open. If it does, bytes are written, and the check at the
    // end shows where they went.
    HANDLE h = Open(r.name, GENERIC_READ | GENERIC_WRITE, r.disposition);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD done = 0;
      WriteFile(h, "planted", 7, &done, nullptr);
      CloseHandle(h);
    }
  }
  for (const char* mode : {"w", "a", "w+b", "r+"}) {
    FILE* f = kvl::OpenWithoutFollowing((user() / "x.sav").string(), mode);
    EXPECT_EQ(f, nullptr) << mode;
    if (f) fclose(f);
  }
  // Copies and moves replace the link itself, inside the user folder.
  EXPECT_EQ(CopyFile("g.txt", "x.sav", 0), 1);
  EXPECT_EQ(kvl::test::ReadFile(user() / "x.sav"), "game");
  // symlink_status looks at the name itself; a plain status would follow a link and report on its
  // target.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(user() / "x.sav")));

  EXPECT_TRUE(fs::is_empty(top() / "outside")) << "nothing was written outside the user folder";
}

TEST_F(FileHandles, CloseRacingReadsOnOneHandle) {
  // Run under the sanitizers: a handle closed while other threads read it must outlive the reads.
  Put(game(), "race.bin", std::string(4096, 'r'));
  for (int round = 0; round < 20; ++round) {
    HANDLE h = Open("race.bin", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Taken while the handle is open, because a closed handle has no reference number to give.
    const int32_t ref = GetMacFileReference(h);
    std::atomic<bool> closed{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
      readers.emplace_back([&, t] {
        char buffer[64];
        DWORD done;
        for (int i = 0; i < 20000; ++i) {
          // Sampled before the call. A call that fails while the flag was still unset may merely
          // have overlapped the close, so the reader tries again and stops only on a failure that
          // began after it.
          const bool wasClosed = closed.load();
          bool live;
          if (t == 0) {
            // At the end of the file the read gives nothing, and the seek to 0 both proves the
            // handle live and lets reading go on. The position is shared with the reader that
            // seeks forward by 10.
            live = ReadFile(h, buffer, sizeof buffer, &done, nullptr) || done > 0 ||
                   SetFilePointer(h, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
          } else if (t == 1) {
            live = GetFileSize(h, nullptr) == 4096 && SetFilePointer(h, 10, nullptr, FILE_CURRENT) != 0;
          } else {
            live = kvl::ReadFileReference(ref, 100, buffer, 8) == 8;
          }
          if (!live && wasClosed) break;
        }
      });
    // Waits of 0, 200, 400, 600 and 800 microseconds in turn let the close fall at different
    // points of the reads.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    EXPECT_EQ(CloseHandle(h), 1);
    closed = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(CloseHandle(h), 0);
    char c;
    DWORD done;
    EXPECT_EQ(ReadFile(h, &c, 1, &done, nullptr), 0);
  }
}

TEST_F(FileHandles, NameCallsTouchTheUserFolderOnly) {
  Put(game(), "g.txt", "game");
  EXPECT_EQ(DeleteFile("g.txt"), 0);
  EXPECT_TRUE(fs::exists(game() / "g.txt"));
  Put(user(), "u.txt", "user");
  EXPECT_EQ(MoveFile("u.txt", "g.txt"), 0);  // the target exists in the game folder
  EXPECT_EQ(MoveFile("nothing", "n2"), 0);
  EXPECT_EQ(MoveFile("u.txt", "Sub:moved.txt"), 1);
  EXPECT_EQ(kvl::test::ReadFile(user() / "Sub/moved.txt"), "user");
  // With a last argument of 1 an existing target makes the copy fail, as the repeat below does;
  // with 0 it does not matter.
  EXPECT_EQ(CopyFile("g.txt", "copy.txt", 1), 1);
  EXPECT_EQ(kvl::test::ReadFile(user() / "copy.txt"), "game");
  EXPECT_EQ(CopyFile("g.txt", "copy.txt", 1), 0);
  EXPECT_EQ(CopyFile("g.txt", "g.txt", 0), 1);  // a user copy of a game file
  EXPECT_EQ(kvl::test::ReadFile(user() / "g.txt"), "game");
  EXPECT_EQ(CopyFile("missing", "x", 0), 0);
  EXPECT_EQ(DeleteFile("copy.txt"), 1);
  EXPECT_FALSE(fs::exists(user() / "copy.txt"));

  // 0x80 is the Win32 value for a normal file and 0x10 the one for a directory.
  EXPECT_EQ(GetFileAttributes("g.txt"), 0x80u);
  EXPECT_EQ(GetFileAttributes("sub"), 0x10u);
  EXPECT_EQ(GetFileAttributes("none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(SetFileAttributes("g.txt", 1), 1);
  EXPECT_EQ(SetFileAttributes("none", 1), 0);
  // Fails because the move above made "Sub", and letter case does not tell the two apart.
  EXPECT_EQ(CreateDirectory("sub", nullptr), 0);
  // One call makes both levels, New and Deep.
  EXPECT_EQ(CreateDirectory("New:Deep", nullptr), 1);
  EXPECT_TRUE(fs::is_directory(user() / "New/Deep"));
  EXPECT_EQ(RemoveDirectory("new"), 0);  // not empty
  EXPECT_EQ(RemoveDirectory("new:deep"), 1);
  EXPECT_EQ(RemoveDirectory("g.txt"), 0);
}

// Full host paths are accepted as the source of a copy or move when they lie in the temporary
// folder.
TEST_F(FileHandles, TemporaryFolderNames) {
  char temp[1024];
  ASSERT_LT(GetTempPath(sizeof temp, temp), sizeof temp);
  const fs::path mine = top() / "post.jpg";  // the test's folder lies in the temporary folder
  ASSERT_EQ(mine.string().compare(0, std::strlen(temp), temp), 0);
  Put(top(), "post.jpg", "jpeg");
  EXPECT_EQ(CopyFile(mine.c_str(), "Outbox:a.jpg", 0), 1);
  EXPECT_EQ(MoveFile(mine.c_str(), "Outbox:b.jpg"), 1);
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_EQ(kvl::test::ReadFile(user() / "Outbox/b.jpg"), "jpeg");
  // A name that only begins like the temporary folder but leads out of it is no temporary name.
  Put(top().parent_path().parent_path(), "kvl-outside-" + top().filename().string(), "outside");
  // The text begins with the temporary folder, but the two ".." lead above it. A file really
  // exists there, so the copy fails because of the place and not for want of a source.
  const std::string escaping = top().string() + "/../../kvl-outside-" + top().filename().string();
  EXPECT_EQ(CopyFile(escaping.c_str(), "stolen", 0), 0);
  EXPECT_FALSE(fs::exists(user() / "stolen"));
  // Lies outside the test's own folder, so it is removed here by name.
  fs::remove(top().parent_path().parent_path() / ("kvl-outside-" + top().filename().string()));
}

TEST_F(FileHandles, OutboxUnlinkRemovesOnlyOutboxFiles) {
  Put(user(), "save/users/1Ann/outbox/0000001a.dat");
  Put(user(), "save/users/1Ann/gms.dat");
  Put(game(), "save/users/1Ann/outbox/0000001b.dat");
  // The link sits in the outbox but points at gms.dat, which the names below try to reach
  // directly, through this link and through "..".
  fs::create_symlink(user() / "save/users/1Ann/gms.dat", user() / "save/users/1Ann/outbox/link.dat");
  outboxdel_callee::Unlink("save:users:1Ann:outbox:0000001a.dat");
  EXPECT_FALSE(fs::exists(user() / "save/users/1Ann/outbox/0000001a.dat"));
  for (const char* name : {"save:users:1Ann:gms.dat", "save:users:1Ann:outbox:0000001b.dat",
                           "save:users:1Ann:outbox:link.dat", "save:users:1Ann:outbox:..:gms.dat", "missing"})
    outboxdel_callee::Unlink(name);
  EXPECT_TRUE(fs::exists(user() / "save/users/1Ann/gms.dat"));
  EXPECT_TRUE(fs::exists(game() / "save/users/1Ann/outbox/0000001b.dat"));
  // A link is not removed either, although it lies in the outbox itself.
  EXPECT_TRUE(fs::is_symlink(user() / "save/users/1Ann/outbox/link.dat"));
}

// FILETIME counts units of 100 nanoseconds, so 10000000 make a second. The start has 0
// milliseconds; adding 5000000 stays within the same second and compares equal.
TEST(CompareFileTime, WholeSeconds) {
  SYSTEMTIME when = {2004, 5, 0, 17, 13, 45, 10, 0};
  FILETIME a;
  EXPECT_EQ(SystemTimeToFileTime(&when, &a), 1);
  auto plus = [](FILETIME t, uint64_t units) {
    // Both halves are joined before adding, so that a carry out of the lower 32 bits reaches the
    // upper ones.
    const uint64_t v = ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) + units;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
  };
  const FILETIME half = plus(a, 5000000);
  const FILETIME second = plus(a, 10000000);
  EXPECT_EQ(CompareFileTime(&a, &half), 0);
  EXPECT_EQ(CompareFileTime(&a, &second), -1);
  EXPECT_EQ(CompareFileTime(&second, &a), 1);
}

}  // namespace
