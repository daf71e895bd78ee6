// The import run end to end over real dropped paths, with the manifest of import_test.tsv.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/files/file_lock.h"
#include "assets/formats/sam_check.h"
#include "assets/import/import_walk.h"
#include "assets/import/importer.h"
#include "assets/import/translation_records.h"
#include "tests/assets/containers/container_tools.h"
#include "tests/assets/containers/iso_image.h"
#include "tests/support/cancel_points.h"
#include "tests/support/child_process.h"
#include "tests/support/process_reads.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kvl::test::BytesReadByProcess;
using namespace std::chrono_literals;

constexpr uint64_t kBigSize = 2u << 20;
constexpr uint64_t kHugeSize = 128u << 20;

std::string Content(const std::string& destination) { return "content of " + destination; }

// The 2 MiB content of data/big1.dat, data/big2.dat and data/big3.dat.
std::string Big() {
  std::string bytes(kBigSize, '\0');
  for (uint64_t i = 0; i < kBigSize; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 11)) & 0xFF);
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A RAR (older format) archive of one stored member that states the given unpacked size.
std::string RarOfOneStoredMember(const std::string& name, const std::string& data, uint32_t statedSize) {
  auto le = [](std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  auto block = [&](std::string body) {  // body from the type byte on; the header's CRC goes first
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    std::string out;
    le(out, crc & 0xFFFF, 2);
    return out + body;
  };
  std::string main("\x73", 1);
  le(main, 0, 2);
  le(main, 13, 2);
  le(main, 0, 6);
  std::string file("\x74", 1);
  le(file, 0x8000, 2);
  le(file, 32 + name.size(), 2);
  le(file, data.size(), 4);
  le(file, statedSize, 4);
  le(file, 0, 1);  // written on MS-DOS
  le(file, crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())), 4);
  le(file, 0x21, 4);  // a time
  le(file, 20, 1);
  le(file, 0x30, 1);  // stored
  le(file, name.size(), 2);
  le(file, 0x20, 4);
  file += name;
  std::string end("\x7B", 1);
  le(end, 0x4000, 2);
  le(end, 7, 2);
  return std::string("Rar!\x1A\x07\x00", 7) + block(main) + block(file) + data + block(end);
}

// A sparse file of the size of data/huge.bin, whose content matches nothing: it takes a while to read.
void WriteHuge(const fs::path& path) {
  Write(path, "");
  fs::resize_file(path, kHugeSize);
}

// Notes files made, moved in or changed in the folders it watches.
class FolderWatch {
 public:
  FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWatch() { close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  void Add(const fs::path& folder) {
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB), 0) << folder;
  }
  int Events() {
    alignas(inotify_event) char buffer[4096];
    int count = 0;
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        ++count;
    }
    return count;
  }

 private:
  int fd_;
};

struct stat Stat(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

class ImportRunTest : public ::testing::Test {
 protected:
  std::unique_ptr<Importer> Opened() {
    ImporterConfig config;
    config.dataFolder = data.string();
    auto importer = std::make_unique<Importer>(std::move(config));
    std::string error;
    EXPECT_TRUE(importer->Open(error)) << error;
    return importer;
  }

  fs::path Installed(const std::string& edition, const std::string& destination) {
    return data / "assets" / edition / "Korvo Data" / destination;
  }

  bool StagingEmpty() { return fs::is_empty(data / "assets" / ".staging"); }

  std::string Verified() { return kvl::test::ReadFile(data / "assets" / "verified.tsv"); }

  std::vector<ImportProgress> Records(Importer& importer, ProgressKind kind) {
    std::vector<ImportProgress> out;
    for (ImportProgress& record : importer.Progress().Drain()) {
      if (record.kind == kind) out.push_back(std::move(record));
    }
    return out;
  }

  kvl::test::TempDir dir;
  fs::path data = dir / "data";
  fs::path in = dir / "in";
};

TEST_F(ImportRunTest, OneLargeFileFillsEveryPlaceFromOneReadAndOneStagedCopy) {
  Write(in / "big.dat", Big());
  Write(in / "copy.dat", Big());
  auto importer = Opened();
  ImportReport report = importer->Import({(in / "big.dat").string(), (in / "copy.dat").string()});
  EXPECT_EQ(report.written, 6u);
  EXPECT_EQ(report.alreadyInPlace, 0u);
  EXPECT_EQ(report.filesRead, 2u);
  EXPECT_EQ(report.filesMatched, 2u);
  EXPECT_EQ(report.bytesRead, 2 * kBigSize);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(Records(*importer, ProgressKind::Written).size(), 6u);

  // Three destinations in two editions: one inode, linked six times.
  const struct stat first = Stat(Installed("us", "data/big1.dat"));
  for (const char* edition : {"us", "eur"}) {
    for (const char* destination : {"data/big1.dat", "data/big2.dat", "data/big3.dat"}) {
      const struct stat st = Stat(Installed(edition, destination));
      EXPECT_EQ(st.st_ino, first.st_ino) << edition << "/" << destination;
      EXPECT_EQ(st.st_nlink, 6u);
    }
  }
  EXPECT_TRUE(StagingEmpty());
  EXPECT_NE(Verified().find("eur\tdata/big3.dat\t2097152\t"), std::string::npos);
  EXPECT_EQ(report.Summary(), "6 files written, 0 already in place.");

  // The same drop again reads the file and writes nothing: no file is staged, no byte lands in the
  // edition folders.
  FolderWatch watch;
  watch.Add(data / "assets" / ".staging");
  for (const char* edition : {"us", "eur"}) watch.Add(Installed(edition, "data"));
  report = importer->Import({(in / "big.dat").string()});
  EXPECT_EQ(watch.Events(), 0);
  EXPECT_EQ(report.written, 0u);
  EXPECT_EQ(report.alreadyInPlace, 6u);
  EXPECT_EQ(report.filesRead, 1u);
  EXPECT_EQ(Stat(Installed("eur", "data/big2.dat")).st_ino, first.st_ino);
  EXPECT_EQ(Stat(Installed("eur", "data/big2.dat")).st_nlink, 6u);
  EXPECT_TRUE(StagingEmpty());
  EXPECT_EQ(report.Summary(), "Nothing new: 6 files were already in place.");
}

// Large files of one size but different content each fill their own place, and are read side by
// side: the second one's staging copy is begun before the first is moved into place. A copy of one
// of them dropped as well fills nothing more.
TEST_F(ImportRunTest, LargeFilesOfEqualSizeAndDifferentContentInstallSideBySide) {
  constexpr uint64_t kTwinSize = 16u << 20;
  // Sparse, so reading them costs hashing rather than the disk.
  for (const char* name : {"twin1.bin", "twin2.bin", "again.bin"}) {
    Write(in / name, "");
    fs::resize_file(in / name, kTwinSize);
  }
  {
    std::fstream last(in / "twin2.bin", std::ios::in | std::ios::out | std::ios::binary);
    last.seekp(static_cast<std::streamoff>(kTwinSize - 1));
    last.put('\1');
  }
  ImporterConfig config;
  config.dataFolder = data.string();
  config.readers = 2;
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;

  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (data / "assets" / ".staging").c_str(), IN_CREATE | IN_MOVED_FROM), 0);
  const ImportReport report =
      importer.Import({(in / "twin1.bin").string(), (in / "twin2.bin").string(), (in / "again.bin").string()});
  std::vector<uint32_t> events;  // IN_CREATE or IN_MOVED_FROM, in order
  alignas(inotify_event) char buffer[4096];
  for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
      events.push_back(reinterpret_cast<inotify_event*>(at)->mask & (IN_CREATE | IN_MOVED_FROM));
  }
  close(watch);

  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.written, 2u);
  EXPECT_EQ(report.filesRead, 3u);
  EXPECT_EQ(report.filesMatched, 3u);
  const auto firstMove = std::find(events.begin(), events.end(), uint32_t{IN_MOVED_FROM});
  EXPECT_EQ(std::count(events.begin(), firstMove, uint32_t{IN_CREATE}), 2) << "staged one after the other";
  EXPECT_EQ(std::count(events.begin(), events.end(), uint32_t{IN_CREATE}), 2) << "the copy was staged";
  EXPECT_EQ(std::count(events.begin(), events.end(), uint32_t{IN_MOVED_FROM}), 2);
  EXPECT_TRUE(StagingEmpty());
  for (const auto& [name, lastByte] : {std::pair{"data/twin1.bin", '\0'}, std::pair{"data/twin2.bin", '\1'}}) {
    const fs::path installed = Installed("us", name);
    ASSERT_EQ(fs::file_size(installed), kTwinSize) << name;
    std::ifstream file(installed, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(kTwinSize - 1));
    EXPECT_EQ(file.get(), lastByte) << name;
  }
  EXPECT_NE(Stat(Installed("us", "data/twin1.bin")).st_ino, Stat(Installed("us", "data/twin2.bin")).st_ino);
}

// A cabinet folder is decoded once whatever order its members' names sort in: the install queues
// them in the order they lie in the folder. Members of a manifest size (read) lie between larger ones
// of no manifest size (passed over), so a member read out of folder order costs a fresh decode of
// everything before it.
TEST_F(ImportRunTest, ACabinetFolderIsDecodedOnceWhateverOrderItsNamesSortIn) {
  constexpr int kMembers = 300;
  std::vector<std::string> names;
  for (int i = 0; i < kMembers; ++i) {
    char name[32];
    snprintf(name, sizeof name, "m%03d.txt", i);
    names.push_back(name);
    const std::string text = i == 7 ? Content("data/a.txt") : test::Noise(21, 100 + i);
    test::WriteFile(in / "members" / name, text);
    snprintf(name, sizeof name, "f%03d.dat", i);
    test::WriteFile(in / "members" / name, test::Noise(4096, 500 + i));
  }
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  std::vector<std::string> shuffled = names;
  for (size_t i = shuffled.size() - 1; i > 0; --i) std::swap(shuffled[i], shuffled[(i * 7919 + 13) % (i + 1)]);
  for (const auto& [label, order] : {std::pair{"reversed", &reversed}, std::pair{"shuffled", &shuffled}}) {
    SCOPED_TRACE(label);
    // The folder's data order is the order the members are given to gcab, each with a filler behind it.
    std::vector<std::string> args = {"-c", "-z", std::string("../") + label + ".cab"};
    for (const std::string& name : *order) {
      args.push_back(name);
      args.push_back("f" + name.substr(1, 3) + ".dat");
    }
    test::RunTool("/usr/bin/gcab", in / "members", args);
    const fs::path cab = in / (std::string(label) + ".cab");
    const uint64_t cabSize = fs::file_size(cab);
    fs::remove_all(data);
    auto importer = Opened();
    const uint64_t before = BytesReadByProcess();
    const ImportReport report = importer->Import({cab.string()});
    const uint64_t read = BytesReadByProcess() - before;
    EXPECT_EQ(report.filesRead, static_cast<uint64_t>(kMembers));
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(kvl::test::ReadFile(Installed("us", "data/a.txt")), Content("data/a.txt"));
    // One pass over the cabinet, with the data folder's own small files: members queued by name read
    // it 4.6 (reversed) and 7.1 (shuffled) times over.
    EXPECT_LT(read, cabSize + cabSize / 2) << read << " bytes read for a cabinet of " << cabSize;
  }
}

TEST_F(ImportRunTest, ASyntheticDiscImportsFromItsFolderAndFromItsImage) {
  const fs::path disc = in / "DISC";
  Write(disc / "Korvo Data" / "data" / "a.txt", Content("data/a.txt"));
  Write(disc / "Korvo Data" / "data" / "b.txt", Content("data/b.txt"));
  Write(disc / "Korvo Data" / "data" / "sub" / "c.txt", Content("data/sub/c.txt"));
  Write(disc / "Korvo Data" / "data" / "e.txt", Content("data/e.txt"));
  Write(disc / "Korvo Data" / "data" / "big1.dat", Big());
  Write(disc / "Korvo Data" / "data" / "a-old.txt", "an older a.txt of the same size?");
  Write(disc / "Korvo Data" / "data" / "b.txt.bak", "not a file of the game at all");
  test::RunTool("/usr/bin/genisoimage", in, {"-quiet", "-R", "-J", "-V", "DISC", "-o", "disc.iso", "DISC"});

  auto check = [&](const ImportReport& report) {
    EXPECT_EQ(report.written, 10u);  // a, b, c and e, and big in six places
    EXPECT_EQ(report.filesMatched, 5u);
    EXPECT_EQ(report.ignoredFiles, 2u);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(report.editions[EditionIndex(Edition::Eur)].StateWord(), std::string("unlocked"));
    EXPECT_EQ(report.editions[EditionIndex(Edition::Us)].StateWord(), std::string("partial"));  // no settings file
    EXPECT_EQ(kvl::test::ReadFile(Installed("us", "data/sub/c.txt")), Content("data/sub/c.txt"));
    EXPECT_EQ(kvl::test::ReadFile(Installed("eur", "data/big3.dat")), Big());
    EXPECT_TRUE(StagingEmpty());
    const std::string ini = kvl::test::ReadFile(data / "launcher.ini");
    EXPECT_NE(ini.find("edition.eur=unlocked\n"), std::string::npos) << ini;
    EXPECT_NE(Verified().find("us\tdata/sub/c.txt\t25\t"), std::string::npos);
  };

  {
    auto importer = Opened();
    ImportReport report = importer->Import({disc.string()});
    check(report);
    EXPECT_EQ(report.containersOpened, 0u);
  }
  fs::remove_all(data);
  {
    auto importer = Opened();
    ImportReport report = importer->Import({(in / "disc.iso").string()});
    check(report);
    EXPECT_EQ(report.containersOpened, 1u);
    // The image again: everything is in place, nothing is written.
    report = importer->Import({(in / "disc.iso").string()});
    EXPECT_EQ(report.written, 0u);
    EXPECT_EQ(report.alreadyInPlace, 10u);
  }
}

// verified.tsv lies in the player's data folder, where anything can stand: one far larger than its
// lines for every file of every edition is not read, and the files are checked as without it.
TEST_F(ImportRunTest, AnOversizedVerifiedListIsNotReadWhole) {
  Write(in / "a.txt", Content("data/a.txt"));
  Opened()->Import({(in / "a.txt").string()});
  ASSERT_NE(Verified().find("us\tdata/a.txt\t21\t"), std::string::npos);
  const fs::path list = data / "assets" / "verified.tsv";
  std::ofstream(list, std::ios::app) << "\n";
  fs::resize_file(list, 256u << 20);
  const uint64_t before = BytesReadByProcess();
  auto importer = Opened();
  EXPECT_LT(BytesReadByProcess() - before, 16u << 20);
  const ImportReport report = importer->Import({(in / "a.txt").string()});
  EXPECT_EQ(report.alreadyInPlace, 1u);
  EXPECT_NE(Verified().find("us\tdata/a.txt\t21\t"), std::string::npos);
  EXPECT_LT(fs::file_size(list), 1u << 20);
}

TEST_F(ImportRunTest, CancelInsideALargeFileLeavesNoStagingFileAndStillWritesTheStateFiles) {
  Write(in / "a.txt", Content("data/a.txt"));
  WriteHuge(in / "huge.bin");
  auto importer = Opened();
  fs::remove(data / "launcher.ini");
  std::string error;
  // Stopped at the large file's cancel point after its first read (the only file read in pieces), once
  // the small file before it is installed and the large one's turn has come: the held read keeps the
  // progress at that record.
  int points = 0;
  uint64_t readBefore = 0;
  bool turnCame = false;
  kvl::test::AtCancelPoints hold([&] {
    if (++points != 2) return;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!turnCame && std::chrono::steady_clock::now() < deadline) {
      const ImportProgress latest = importer->Progress().Latest();
      turnCame = latest.kind == ProgressKind::Reading && latest.index == 2 && latest.bytesDone > 0;
      if (!turnCame) std::this_thread::sleep_for(1ms);
    }
    readBefore = BytesReadByProcess();
    importer->Cancel();
  });
  ASSERT_TRUE(importer->Start({(in / "a.txt").string(), (in / "huge.bin").string()}, error)) << error;
  const ImportReport report = importer->Wait();
  EXPECT_TRUE(turnCame) << "the large file's turn did not come";
  EXPECT_EQ(points, 2) << "the read went on past its cancel";
  // The loop stops at once: what was read since is the small state files, not the rest of the 128 MiB.
  EXPECT_LT(BytesReadByProcess() - readBefore, 2u << 20);
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(report.stoppedByError);
  EXPECT_TRUE(report.errors.empty());
  EXPECT_EQ(report.written, 1u);
  EXPECT_EQ(report.Summary().rfind("Stopped. 1 files written", 0), 0u) << report.Summary();
  EXPECT_TRUE(StagingEmpty());
  EXPECT_NE(Verified().find("us\tdata/a.txt\t21\t"), std::string::npos);
  EXPECT_TRUE(fs::exists(data / "launcher.ini"));
  const ImportProgress last = importer->Progress().Latest();
  EXPECT_EQ(last.kind, ProgressKind::Done);
  EXPECT_EQ(last.text, report.Summary());
}

// A disc image whose root lists 64 folders of 1 MiB each: a cancel while its folders are read is
// heeded before the next folder, not once all 64 MiB of them have been read.
TEST_F(ImportRunTest, ACancelStopsTheReadingOfADiscImagesFolders) {
  constexpr uint32_t kFolders = 64;
  constexpr uint32_t kFolderSectors = 512;
  kvl::test::IsoImage disc(32 + kFolders * kFolderSectors);
  disc.Primary(16, 20);
  disc.Terminator(17);
  std::vector<std::string> folders;
  for (uint32_t i = 0; i < kFolders; ++i) {
    folders.push_back(kvl::test::IsoImage::Record("F" + std::to_string(i), 32 + i * kFolderSectors,
                                                  kFolderSectors * kvl::test::kIsoSector, 2));
  }
  disc.Folder(20, 20, folders);
  Write(in / "disc.iso", std::string(disc.bytes().begin(), disc.bytes().end()));
  auto importer = Opened();
  int points = 0;
  kvl::test::AtCancelPoints hold([&] {
    if (++points == 2) importer->Cancel();
  });
  std::string error;
  const uint64_t readBefore = BytesReadByProcess();
  ASSERT_TRUE(importer->Start({(in / "disc.iso").string()}, error)) << error;
  const ImportReport report = importer->Wait();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(points, 2);
  EXPECT_LT(BytesReadByProcess() - readBefore, 8u << 20);
}

// A file of the game behind 48 MiB of other data in one cabinet folder: reaching it means reading
// and decoding all of that first, in its first read. A cancel meanwhile is heeded within a MiB.
TEST_F(ImportRunTest, ACancelStopsTheDecodingOfACabinetFolderBeforeAFile) {
  test::WriteFile(in / "members" / "filler.dat", test::Noise(48u << 20, 9));
  test::WriteFile(in / "members" / "a.txt", Content("data/a.txt"));
  test::RunTool("/usr/bin/gcab", in / "members", {"-c", "../late.cab", "filler.dat", "a.txt"});
  auto importer = Opened();
  const uint64_t readBefore = BytesReadByProcess();
  // Cancelled at the first look at the flag once a MiB has been read since the run began.
  bool cancelled = false;
  kvl::test::AtCancelPoints hold([&] {
    if (!cancelled && BytesReadByProcess() - readBefore >= (1u << 20)) {
      cancelled = true;
      importer->Cancel();
    }
  });
  std::string error;
  ASSERT_TRUE(importer->Start({(in / "late.cab").string()}, error)) << error;
  const ImportReport report = importer->Wait();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.written, 0u);
  EXPECT_LT(BytesReadByProcess() - readBefore, 8u << 20);
}

// A dropped program of 32 MiB is searched for a cabinet inside it, a MiB at a time: a cancel during the
// search is heeded within a MiB, not once the whole program has been read.
TEST_F(ImportRunTest, ACancelStopsTheSearchOfAProgramForACabinet) {
  std::string program = test::Noise(32u << 20, 7);
  program.replace(0, 2, "MZ");
  Write(in / "setup.exe", program);
  auto importer = Opened();
  const uint64_t readBefore = BytesReadByProcess();
  bool cancelled = false;
  kvl::test::AtCancelPoints hold([&] {
    if (!cancelled && BytesReadByProcess() - readBefore >= (1u << 20)) {
      cancelled = true;
      importer->Cancel();
    }
  });
  std::string error;
  ASSERT_TRUE(importer->Start({(in / "setup.exe").string()}, error)) << error;
  const ImportReport report = importer->Wait();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_LT(BytesReadByProcess() - readBefore, 8u << 20);
}

// A dropped folder of 5,000 files: a cancel while it is listed is heeded within a thousand of them,
// not once the whole tree has been listed and its files looked at.
TEST_F(ImportRunTest, ACancelStopsTheListingOfADroppedFolder) {
  for (int i = 0; i < 5000; ++i) Write(in / "tree" / std::to_string(i % 50) / (std::to_string(i) + ".txt"), "x");
  auto importer = Opened();
  int points = 0;
  kvl::test::AtCancelPoints hold([&] {
    if (++points == 2) importer->Cancel();
  });
  std::string error;
  ASSERT_TRUE(importer->Start({(in / "tree").string()}, error)) << error;
  const ImportReport report = importer->Wait();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.filesLookedAt, 0u);
  EXPECT_EQ(points, 2);
}

// A 48 MiB zip inside a zip is copied to the staging folder before it is opened: a cancel during the
// copy is heeded within a MiB, and the copy is removed.
TEST_F(ImportRunTest, ACancelStopsTheCopyOfALargeNestedArchive) {
  test::WriteFile(in / "inner" / "filler.dat", test::Noise(48u << 20, 5));
  fs::create_directories(in / "outer");
  test::RunTool("/usr/bin/zip", in / "inner", {"-q", "-0", "../outer/inner.zip", "filler.dat"});
  test::RunTool("/usr/bin/zip", in / "outer", {"-q", "-0", "../outer.zip", "inner.zip"});
  ImporterConfig config;
  config.dataFolder = data.string();
  config.spillAbove = 1u << 20;
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const uint64_t readBefore = BytesReadByProcess();
  bool cancelled = false;
  kvl::test::AtCancelPoints hold([&] {
    if (!cancelled && BytesReadByProcess() - readBefore >= (1u << 20)) {
      cancelled = true;
      importer.Cancel();
    }
  });
  ASSERT_TRUE(importer.Start({(in / "outer.zip").string()}, error)) << error;
  const ImportReport report = importer.Wait();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.containersOpened, 1u);
  EXPECT_LT(BytesReadByProcess() - readBefore, 8u << 20);
  EXPECT_TRUE(StagingEmpty());
}

// An archive member is unpacked no further than the size it states: the library hands over whatever a
// damaged or crafted member holds (here 21 bytes of a member stating 5), and the free space was only
// checked for the stated size. The member is stored, so that it can be made by hand.
TEST_F(ImportRunTest, AnArchiveMemberThatUnpacksToMoreThanItStatesIsRefused) {
  const std::string bytes = Content("data/a.txt");
  Write(in / "fits.rar", RarOfOneStoredMember("a.txt", bytes, static_cast<uint32_t>(bytes.size())));
  Write(in / "odd.rar", RarOfOneStoredMember("a.txt", bytes, 5));
  auto importer = Opened();
  ImportReport report = importer->Import({(in / "odd.rar").string()});
  EXPECT_EQ(report.written, 0u);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0],
            "odd.rar: this archive is damaged or incomplete (a.txt unpacks to more than the 5 bytes it states). "
            "Download it again, or unpack it and drop the files instead.");
  EXPECT_TRUE(StagingEmpty());
  report = importer->Import({(in / "fits.rar").string()});
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.written, 1u);
}

TEST_F(ImportRunTest, AWriteFailureStopsTheRunAndKeepsWhatWasInstalled) {
  for (const char* destination : {"data/a.txt", "data/b.txt", "data/sub/c.txt", "data/e.txt"}) {
    Write(in / fs::path(destination).filename(), Content(destination));
  }
  auto importer = Opened();
  // A file where the folder of data/sub/c.txt has to go.
  Write(Installed("us", "data/sub"), "in the way");
  ImportReport report = importer->Import(
      {(in / "a.txt").string(), (in / "b.txt").string(), (in / "c.txt").string(), (in / "e.txt").string()});
  EXPECT_TRUE(report.stoppedByError);
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(report.written, 2u);
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].rfind("cannot write " + Installed("us", "data/sub/c.txt").string() + ": ", 0), 0u)
      << report.errors[0];
  EXPECT_EQ(report.Summary().rfind("Stopped by an error. 2 files written", 0), 0u) << report.Summary();
  EXPECT_FALSE(fs::exists(Installed("eur", "data/e.txt")));  // not reached
  EXPECT_TRUE(StagingEmpty());
  const std::string verified = Verified();
  EXPECT_NE(verified.find("us\tdata/a.txt\t"), std::string::npos);
  EXPECT_NE(verified.find("us\tdata/b.txt\t"), std::string::npos);
  EXPECT_NE(kvl::test::ReadFile(data / "launcher.ini").find("edition.us=partial"), std::string::npos);
}

// `kvl_launcher --import` of the first of 3,000 cue sheets, each naming the next: the walk followed
// every one, a call deeper each time, until the import thread's stack ran out (signal 11 from about
// 3,000 on). Sheets named by sheets are followed 8 deep; the next is refused and the import ends.
TEST_F(ImportRunTest, AChainOfCueSheetsEndsEightDeep) {
  fs::create_directories(in);
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  auto sheet = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "c%04d.cue", i);
    return std::string(name);
  };
  for (int i = 0; i < 3000; ++i) Write(in / sheet(i), "FILE \"" + sheet(i + 1) + "\" BINARY\n");
  const kvl::test::ChildResult r =
      kvl::test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", (in / sheet(0)).string()},
                          kvl::test::LauncherRunEnvironment(dir.path()));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("import: error: c0009.cue: cue sheets name one another more than 8 deep; it was not read\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("import: finished in "), std::string::npos) << r.err;
}

// `kvl_launcher --import` of a file of 400 MacBinary headers, each wrapping the next (51 KB): every
// level was opened, each read passing through all the levels around it, so the run grew with the
// square of the depth (a 388 KB file of 3,000 levels ran for over five minutes). A MacBinary file is
// opened one level past the limit for other containers and refused beyond it.
TEST_F(ImportRunTest, MacBinaryFilesWrappingOneAnotherEndOneLevelPastTheLimit) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  std::string bytes = test::Noise(4096, 3);
  bytes[0] = 1;  // no MacBinary header of its own
  for (int level = 0; level < 400; ++level) {
    std::string header(128, '\0');
    header[1] = 5;
    header.replace(2, 5, "a.bin");
    const auto length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) header[83 + i] = static_cast<char>(length >> (24 - 8 * i));
    bytes = header + bytes + std::string((128 - bytes.size() % 128) % 128, '\0');
  }
  Write(in / "chain.bin", bytes);
  const kvl::test::ChildResult r =
      kvl::test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", (in / "chain.bin").string()},
                          kvl::test::LauncherRunEnvironment(dir.path()));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  std::string chain = "chain.bin";
  for (int level = 1; level <= 7; ++level) chain += "/a.bin";
  EXPECT_NE(r.err.find("import: error: " + chain + ": containers are nested too deeply\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" in 7 containers, "), std::string::npos) << r.err;
}

// A cancel while a cue sheet's files are walked is heeded before the next file it names, as before
// each dropped path: nothing more is looked for.
TEST_F(ImportRunTest, ACancelStopsTheWalkOfACueSheetsFiles) {
  Write(in / "disc.cue", "FILE one.bin BINARY\nFILE two.bin BINARY\n");
  auto importer = Opened();
  int points = 0;
  kvl::test::AtCancelPoints hold([&] {
    if (++points == 1) importer->Cancel();
  });
  std::string error;
  ASSERT_TRUE(importer->Start({(in / "disc.cue").string()}, error)) << error;
  const ImportReport report = importer->Wait();
  EXPECT_EQ(points, 1);
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
}

TEST_F(ImportRunTest, CueSheetsFollowOnlyPlainNamesBesideThem) {
  Write(in / "Track 01.bin", Content("data/a.txt"));
  Write(in / "track02.bin", Content("data/b.txt"));
  Write(dir / "outside.bin", Content("data/sub/c.txt"));
  fs::create_directories(in / "afolder");
  Write(in / "disc.cue",
        "REM a sheet\r\n"
        "FILE \"Track 01.bin\" BINARY\r\n"
        "  TRACK 01 MODE1/2352\n"
        "\tFILE track02.bin BINARY\n"
        "file track02.bin BINARY\n"
        "FILE \"../outside.bin\" BINARY\n"
        "FILE /etc/hostname BINARY\n"
        "FILE \"sub\\x.bin\" BINARY\n"
        "FILE afolder BINARY\n"
        "FILE missing.bin BINARY\n");
  Write(in / "empty.cue", "REM nothing here\n");
  auto importer = Opened();
  const ImportReport report = importer->Import({(in / "disc.cue").string(), (in / "empty.cue").string()});
  EXPECT_EQ(report.written, 2u);
  EXPECT_FALSE(fs::exists(Installed("us", "data/sub/c.txt")));
  EXPECT_EQ(report.ignoredFiles, 1u);  // the sheet without FILE lines
  EXPECT_EQ(report.ignoredBytes, 17u);
  ASSERT_EQ(report.errors.size(), 5u);
  const std::string refused = "\", which is not a plain file name beside it; it was not read";
  EXPECT_EQ(report.errors[0], "disc.cue: the cue sheet names \"../outside.bin" + refused);
  EXPECT_EQ(report.errors[1], "disc.cue: the cue sheet names \"/etc/hostname" + refused);
  EXPECT_EQ(report.errors[2], "disc.cue: the cue sheet names \"sub\\x.bin" + refused);
  EXPECT_EQ(report.errors[3], "disc.cue: the cue sheet names afolder, which is not a file; it was not read");
  EXPECT_EQ(report.errors[4], "cannot find " + fs::weakly_canonical(in).string() + "/missing.bin");

  EXPECT_EQ(CueLineName("  FILE \"Track 01.bin\" BINARY"), "Track 01.bin");
  EXPECT_EQ(CueLineName("FILE \"open.bin BINARY"), "\"open.bin");
  EXPECT_EQ(CueLineName("FILE"), "");
  EXPECT_EQ(CueLineName("file a.bin BINARY"), "");
  EXPECT_FALSE(PlainCueName(".."));
  EXPECT_FALSE(PlainCueName("a/b"));
  EXPECT_TRUE(PlainCueName("Track 01.bin"));
}

TEST_F(ImportRunTest, TheWalkRefusesWhatItCannotOrMustNotRead) {
  Write(in / "game.part2.rar", "not even an archive");
  Write(in / "Game.CHD", std::string(4096, 'x'));
  Write(in / "a.txt", Content("data/a.txt"));
  auto importer = Opened();
  ImportReport report = importer->Import({(in / "game.part2.rar").string(), (in / "Game.CHD").string(),
                                          (in / "nothing").string(), (in / "a.txt").string(),
                                          (in / "." / "a.txt").string()});
  ASSERT_EQ(report.errors.size(), 3u);
  EXPECT_EQ(report.errors[0],
            "game.part2.rar: this is a part of an archive in several parts, and its first part (game.part1.rar) is "
            "not beside it. Drop all the parts together, from one folder.");
  EXPECT_EQ(report.errors[1].rfind(".chd disc images cannot be read.", 0), 0u) << report.errors[1];
  EXPECT_EQ(report.errors[2], "cannot find " + (in / "nothing").string());
  EXPECT_EQ(report.written, 1u);
  EXPECT_EQ(report.filesLookedAt, 1u);  // the second path is the same file

  // Inside the assets folder: refused. The data folder itself: walked, its assets folder passed over.
  Write(data / "readme.txt", "the player's own notes, not part of the game");
  report = importer->Import({(data / "assets" / "us").string(), data.string()});
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0],
            (data / "assets" / "us").string() + " is inside the launcher's data folder; nothing was read from it");
  EXPECT_EQ(report.alreadyInPlace, 0u);
  EXPECT_EQ(report.filesLookedAt, 3u);  // readme.txt, launcher.ini and launcher.ini.lock
}

TEST_F(ImportRunTest, PipesDevicesOversizedCueSheetsAndLinkedCueFilesAreSkipped) {
  fs::create_directories(in);
  ASSERT_EQ(mkfifo((in / "pipe").c_str(), 0600), 0) << strerror(errno);
  ASSERT_EQ(mkfifo((in / "x.cue").c_str(), 0600), 0);
  Write(in / "big.cue", std::string(1u << 20, 'F'));  // 1 MiB without a line feed
  Write(dir / "elsewhere" / "track.bin", Content("data/b.txt"));
  fs::create_symlink(dir / "elsewhere" / "track.bin", in / "track.bin");
  Write(in / "linked.cue", "FILE \"track.bin\" BINARY\n");
  Write(in / "a.txt", Content("data/a.txt"));
  auto importer = Opened();
  std::string error;
  ASSERT_TRUE(importer->Start({(in / "pipe").string(), (in / "x.cue").string(), "/dev/null",
                               (in / "big.cue").string(), (in / "linked.cue").string(), (in / "a.txt").string()},
                              error))
      << error;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (importer->Running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  if (importer->Running()) {
    ADD_FAILURE() << "the import hangs on a pipe";
    for (const char* pipe : {"pipe", "x.cue"}) close(open((in / pipe).c_str(), O_WRONLY | O_NONBLOCK));
  }
  const ImportReport report = importer->Wait();
  const std::string folder = fs::weakly_canonical(in).string();
  const std::vector<std::string> expected = {
      (in / "pipe").string() + " is a named pipe, not a file or a folder; it was skipped",
      (in / "x.cue").string() + " is a named pipe, not a file or a folder; it was skipped",
      "/dev/null is a device, not a file or a folder; it was skipped",
      "big.cue: this cue sheet is larger than 64 KB, which no disc's cue sheet is; it was not read",
      "linked.cue: the cue sheet names track.bin, which is a link; it was not read",
  };
  EXPECT_EQ(report.errors, expected);
  EXPECT_EQ(report.written, 1u);  // a.txt; the linked track is not read
  EXPECT_FALSE(fs::exists(Installed("us", "data/b.txt")));
}

// Inside a dropped folder, pipes, sockets and devices are named in the report like any other entry
// the reader passed over, and counted as seen.
TEST_F(ImportRunTest, PipesSocketsAndLinksInsideADroppedFolderAreReported) {
  fs::create_directories(in / "sub");
  ASSERT_EQ(mkfifo((in / "sub" / "pipe").c_str(), 0600), 0) << strerror(errno);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (in / "talk.sock").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << strerror(errno);
  Write(in / "a.txt", Content("data/a.txt"));
  Write(dir / "elsewhere" / "b.txt", Content("data/b.txt"));
  fs::create_symlink(dir / "elsewhere" / "b.txt", in / "sub" / "b.txt");
  auto importer = Opened();
  const ImportReport report = importer->Import({in.string()});
  close(listener);
  const std::vector<std::string> expected = {
      "in/sub/pipe: refused: a named pipe, not a file or a folder",
      "in/talk.sock: refused: a socket, not a file or a folder",
      "in/sub/b.txt: refused: a link, which is not followed",
  };
  EXPECT_EQ(report.errors, expected);
  EXPECT_EQ(report.filesLookedAt, 4u);
  EXPECT_EQ(report.written, 1u);
}

TEST_F(ImportRunTest, EntriesAreScreenedBySizeAndNestingDepth) {
  // Seven zips, each inside the one before: the seventh lies six containers deep.
  const std::string filler = test::Noise(3000, 7);
  for (int level = 0; level <= 7; ++level) fs::create_directories(in / ("z" + std::to_string(level)));
  Write(in / "z7" / "fill.bin", filler);
  Write(in / "z7" / "b.txt", Content("data/b.txt"));
  test::RunTool("/usr/bin/zip", in / "z7", {"-q", "-0", "../z6/z7.zip", "fill.bin", "b.txt"});
  for (int level = 6; level >= 1; --level) {
    const fs::path folder = in / ("z" + std::to_string(level));
    Write(folder / "fill.bin", filler);
    test::RunTool("/usr/bin/zip", folder,
                  {"-q", "-0", "../z" + std::to_string(level - 1) + "/z" + std::to_string(level) + ".zip", "fill.bin",
                   "z" + std::to_string(level + 1) + ".zip"});
  }
  Write(in / "z0" / "a.txt", Content("data/a.txt"));
  // Size screening: 87 bytes of nothing known, a manifest-sized .zip that is matched as a file, an
  // unknown name of a known destination.
  Write(in / "z0" / "small.bin", std::string(87, 's'));
  Write(in / "z0" / "c.zip", "content of data/sub/x.txt");  // 25 bytes, the size of data/sub/c.txt
  Write(in / "z0" / "data" / "b.txt", "another b of 21 bytes");
  auto importer = Opened();
  const ImportReport report = importer->Import({(in / "z0").string()});
  std::string chain = "z0/z1.zip";
  for (int level = 2; level <= 7; ++level) chain += "/z" + std::to_string(level) + ".zip";
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0], chain + ": containers are nested too deeply");
  EXPECT_EQ(report.containersOpened, 6u);
  EXPECT_EQ(report.written, 1u);  // a.txt; b.txt sits past the nesting limit
  EXPECT_EQ(report.differentVersions, std::vector<std::string>{"data/b.txt"});
  // small.bin, c.zip (matched as a file, matching nothing), six fillers and z7.zip itself
  EXPECT_EQ(report.ignoredFiles, 9u);
}

// Members of a zip whose names would leave the folder, and folders of a disc image named twice, are
// counted and named in the report, and nothing lands outside.
TEST_F(ImportRunTest, WhatTheReadersPassOverIsReported) {
  Write(in / "pack" / "data" / "a.txt", Content("data/a.txt"));
  for (const char* placeholder : {"PPPPPPPPPPPPP", "QQQQQQQQ", "RRRRRR"}) {
    Write(in / "pack" / placeholder, Content("data/b.txt"));
  }
  test::RunTool("/usr/bin/zip", in / "pack", {"-q", "-r", "../plain.zip", "data", "PPPPPPPPPPPPP", "QQQQQQQQ", "RRRRRR"});
  std::string zip = kvl::test::ReadFile(in / "plain.zip");
  const std::pair<std::string, std::string> renames[] = {
      {"PPPPPPPPPPPPP", "a/../../b.txt"}, {"QQQQQQQQ", "../b.txt"}, {"RRRRRR", "/b.txt"}};
  for (const auto& [from, to] : renames) {
    for (size_t at; (at = zip.find(from)) != std::string::npos;) zip.replace(at, from.size(), to);
  }
  Write(in / "drop" / "pack.zip", zip);

  kvl::test::IsoImage disc(40);
  disc.Primary(16, 20);
  disc.Terminator(17);
  disc.Folder(20, 20, {kvl::test::IsoImage::FolderRecord("SUB", 21)});
  disc.Folder(21, 20, {kvl::test::IsoImage::Record("A.TXT;1", 30, 21), kvl::test::IsoImage::FolderRecord("UP", 20)});
  const std::string a = Content("data/a.txt");
  disc.Put(30, a);
  Write(in / "drop" / "disc.iso", std::string(disc.bytes().begin(), disc.bytes().end()));

  auto importer = Opened();
  const ImportReport report =
      importer->Import({(in / "drop" / "pack.zip").string(), (in / "drop" / "disc.iso").string()});
  EXPECT_EQ(report.containersOpened, 2u);
  EXPECT_EQ(report.written, 1u);
  EXPECT_EQ(report.errors, (std::vector<std::string>{
                               "pack.zip/a/../../b.txt: refused: a name that leaves its folder",
                               "pack.zip/../b.txt: refused: a name that leaves its folder",
                               "pack.zip//b.txt: refused: a name that leaves its folder",
                               "disc.iso/SUB/UP: iso: a folder refers to a folder listed before",
                           }));
  EXPECT_EQ(report.filesLookedAt, 5u);  // a.txt twice and the three refused members
  EXPECT_FALSE(fs::exists(Installed("us", "data/b.txt")));
  for (const fs::path& outside : {dir / "b.txt", data / "b.txt", data / "assets" / "b.txt", in / "b.txt"}) {
    EXPECT_FALSE(fs::exists(outside)) << outside;
  }
}

// `kvl_launcher --import` of a program with a zip behind it (a zip that unpacks itself): like any
// program without a cabinet, it is named as one to unpack first, and nothing inside it is taken. It
// was opened as a zip and its member installed, a kind of container this importer does not read.
// The same holds whatever its name ends in, in a dropped folder or dropped alone: one without ".exe"
// was counted among the other files ignored, without a word of what it is. A file that only begins as
// a program does (a library) and one with a zip behind other bytes are no such program.
TEST_F(ImportRunTest, AZipBehindAProgramIsAProgramToUnpackFirst) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  Write(in / "pack" / "readme.txt", test::Noise(5000, 4));
  test::RunTool("/usr/bin/zip", in / "pack", {"-q", "../plain.zip", "readme.txt"});
  const std::string zip = kvl::test::ReadFile(in / "plain.zip");
  const struct {
    const char* name;
    std::string bytes;
    bool alone;         // dropped alone, else in the folder "drop"
    const char* named;  // the summary's words on it, or nothing
  } cases[] = {
      {"setup.exe", "MZ" + test::Noise(30000, 9) + zip, false,
       " drop/setup.exe is a program: not run, unpack it first."},
      {"setup", "MZ" + test::Noise(30000, 9) + zip, false, " drop/setup is a program: not run, unpack it first."},
      {"setup", "MZ" + test::Noise(30000, 9) + zip, true, " setup is a program: not run, unpack it first."},
      {"setup.bin", "MZ" + test::Noise(30000, 9) + zip, false,
       " drop/setup.bin is a program: not run, unpack it first."},
      {"library.dll", "MZ" + test::Noise(30000, 9), false, ""},
      {"notes", "NZ" + test::Noise(30000, 9) + zip, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.alone ? ", alone" : ""));
    fs::remove_all(in / "drop");
    fs::remove_all(data);
    Write(in / "drop" / c.name, c.bytes);
    const fs::path dropped = c.alone ? in / "drop" / c.name : in / "drop";
    const kvl::test::ChildResult r =
        kvl::test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", dropped.string()},
                            kvl::test::LauncherRunEnvironment(dir.path()));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("Nothing new: no file of the game was found." + std::string(c.named) +
                         " 1 other files ignored.\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("import: 1 files seen in 0 containers, "), std::string::npos) << r.err;
  }
}

// `kvl_launcher --import` of a folder holding a sub-folder this user may not read, and of a folder it
// may not read at all: each is named with the reason and counted as a file seen, as a file it may not
// read is. Both were passed over without a word ("0 files seen ... Nothing new" for the second). Run
// as root, the child meets the modes through a bounding set without the capabilities that override
// them.
TEST_F(ImportRunTest, FoldersThatMayNotBeReadAreNamedAndCounted) {
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "tmp");
  Write(in / "drop" / "readme.txt", "a file");
  Write(in / "drop" / "sub" / "inner.txt", "out of reach");
  Write(in / "locked" / "inner.txt", "out of reach");
  const struct {
    fs::path dropped;
    fs::path shut;
    std::string error;
    std::string seen;
  } cases[] = {
      {in / "drop", in / "drop" / "sub", "import: error: drop/sub: cannot read sub: Permission denied\n",
       "import: 2 files seen in 0 containers, "},
      {in / "locked", in / "locked",
       "import: error: locked: cannot read " + fs::canonical(in / "locked").string() + ": Permission denied\n",
       "import: 1 files seen in 0 containers, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped.filename().string());
    fs::remove_all(data);
    chmod(c.shut.c_str(), 0);
    kvl::test::ChildResult r;
    const std::string notDropped = kvl::test::WithoutOverridingModes([&] {
      r = kvl::test::RunChild(KVL_LAUNCHER_EXE, {"--data", data.string(), "--import", c.dropped.string()},
                              kvl::test::LauncherRunEnvironment(dir.path()));
    });
    chmod(c.shut.c_str(), 0755);
    ASSERT_EQ(notDropped, "");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.seen), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 1 errors.\n"), std::string::npos) << r.err;
  }
}

TEST_F(ImportRunTest, AnArchiveInSeveralPartsIsOpenedOnceThroughWhicheverPartComesFirst) {
  Write(in / "pack" / "data" / "a.txt", Content("data/a.txt"));
  Write(in / "pack" / "noise.bin", test::Noise(6000, 3));
  fs::create_directories(in / "set");
  test::RunTool("/usr/bin/7zz", in / "pack", {"a", "-bd", "-mx=0", "-v4k", "../set/game.7z", "data", "noise.bin"});
  ASSERT_TRUE(fs::exists(in / "set" / "game.7z.002"));
  auto importer = Opened();
  ImportReport report = importer->Import({(in / "set").string()});
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.containersOpened, 1u);
  EXPECT_EQ(report.written, 1u);

  report = importer->Import({(in / "set" / "game.7z.002").string(), (in / "set" / "game.7z.001").string()});
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.containersOpened, 1u);
  EXPECT_EQ(report.alreadyInPlace, 1u);
}

TEST_F(ImportRunTest, AnInstallerThatNamesTheGameIsReported) {
  Write(in / "inst" / "setup.ini", "[Startup]\nAppName=Korvoland\n");
  Write(in / "inst" / "data1.cab", std::string("ISc(") + std::string(100, '\0'));
  Write(in / "other" / "disk1" / "data.tag", "Velloria");
  Write(in / "other" / "disk1" / "data1.hdr", "ISc(....");
  Write(in / "other" / "disk2" / "setup.ini", "[Startup]\nAppName=Korvoland\n");  // no cabinet beside it
  Write(in / "big" / "setup.ini", std::string(70000, ' ') + "korvoland");
  Write(in / "big" / "data1.cab", "ISc(....");
  auto importer = Opened();
  const ImportReport report =
      importer->Import({(in / "inst").string(), (in / "other").string(), (in / "big").string()});
  EXPECT_EQ(report.installers, (std::vector<std::string>{"inst", "other/disk1"}));
  EXPECT_EQ(report.Summary().rfind("Nothing new: the game is inside an installer the launcher cannot open (inst).", 0),
            0u)
      << report.Summary();
}

TEST_F(ImportRunTest, StartRunsOneImportAtATimeOnItsOwnThread) {
  WriteHuge(in / "huge.bin");
  Write(in / "a.txt", Content("data/a.txt"));
  auto importer = Opened();
  std::string error;
  ASSERT_TRUE(importer->Start({(in / "huge.bin").string()}, error)) << error;
  EXPECT_FALSE(importer->Start({(in / "a.txt").string()}, error));
  EXPECT_EQ(error, "an import is already running");
  EXPECT_EQ(importer->Import({(in / "a.txt").string()}).errors, std::vector<std::string>{"an import is already running"});
  importer->Cancel();
  ImportReport report = importer->Wait();
  EXPECT_FALSE(importer->Running());
  EXPECT_EQ(report.written, 0u);

  // Started again without a Wait: the old thread is joined and the new report replaces the old one.
  ASSERT_TRUE(importer->Start({(in / "a.txt").string()}, error)) << error;
  while (importer->Running()) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(importer->Start({(in / "a.txt").string()}, error)) << error;
  report = importer->Wait();
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(report.alreadyInPlace, 1u);
  EXPECT_EQ(importer->Wait().alreadyInPlace, 1u);

  // Destroyed while it runs: cancelled, and nothing is left in the staging folder.
  ASSERT_TRUE(importer->Start({(in / "huge.bin").string()}, error)) << error;
  importer.reset();
  EXPECT_TRUE(StagingEmpty());
}

// A second importer on the folder, in another process, while an import runs: it is refused and
// leaves the running import's staging folder alone; the import finishes.
TEST_F(ImportRunTest, ASecondProcessCannotOpenTheFolderWhileAnImportRuns) {
  Write(in / "big.dat", Big());
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    ImporterConfig config;
    config.dataFolder = data.string();
    Importer second(std::move(config));
    std::string error;
    const bool opened = second.Open(error);
    byte = !opened && error == kFolderBusy ? 'y' : 'n';
    (void)!write(done[1], &byte, 1);
    _exit(0);
  }

  const fs::path live = data / "assets" / ".staging" / "import-live.part";
  char answer = 0;
  bool asked = false;
  ImporterConfig config;
  config.dataFolder = data.string();
  // Called by the import while it holds the folder: a staged file of its own, then the other process.
  config.supplement = [&](const std::shared_ptr<Source>&, const std::atomic<bool>&) {
    if (!asked) {
      asked = true;
      Write(live, "being written");
      (void)!write(go[1], "g", 1);
      (void)!read(done[0], &answer, 1);
    }
    return SupplementResult{};
  };
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const ImportReport report = importer.Import({(in / "big.dat").string()});
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
  EXPECT_EQ(answer, 'y') << "the second process opened the folder";
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_EQ(report.written, 6u);

  // Once the run is over the folder is free again; while another holds it, the edition operations
  // and a new import refuse too.
  fs::remove(live);
  {
    FileLock held;
    ASSERT_EQ(held.Take((data / "assets" / "launcher.lock").string(), false), FileLock::Outcome::Taken);
    EXPECT_FALSE(importer.Start({(in / "big.dat").string()}, error));
    EXPECT_EQ(error, kFolderBusy);
    EXPECT_FALSE(importer.Running());
    EXPECT_EQ(importer.Import({}).errors, std::vector<std::string>{kFolderBusy});
    EXPECT_EQ(importer.VerifyEdition(Edition::Us, error), -1);
    EXPECT_EQ(error, kFolderBusy);
    error.clear();
    EXPECT_FALSE(importer.RemoveEdition(Edition::Us, error));
    EXPECT_EQ(error, kFolderBusy);
    EXPECT_TRUE(fs::exists(Installed("us", "data/big1.dat")));
  }
  auto other = Opened();
  EXPECT_EQ(other->Status(Edition::Us).StateWord(), importer.Status(Edition::Us).StateWord());
}

// Installed files are synced once, at the run's end, before the state files record them. So that a
// power cut before then leaves nothing trusted, verified.tsv exists before the first file is renamed
// into place: the start-up check hashes every file the record does not name.
TEST_F(ImportRunTest, AFreshFolderHasARecordBeforeTheFirstFileIsInstalled) {
  Write(in / "a.txt", Content("data/a.txt"));
  auto importer = Opened();
  ASSERT_FALSE(fs::exists(data / "assets" / "verified.tsv"));
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  const int assetsWatch = inotify_add_watch(fd, (data / "assets").c_str(), IN_MOVED_TO);
  const int stagingWatch = inotify_add_watch(fd, (data / "assets" / ".staging").c_str(), IN_MOVED_FROM);
  ASSERT_GE(assetsWatch, 0);
  ASSERT_GE(stagingWatch, 0);
  const ImportReport report = importer->Import({in.string()});
  EXPECT_EQ(report.written, 1u);
  std::vector<std::string> order;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<inotify_event*>(at);
      const std::string name = event->len ? event->name : "";
      if (event->wd == assetsWatch && name == "verified.tsv") order.push_back("record");
      if (event->wd == stagingWatch && name.ends_with(".part")) order.push_back("install");
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "record");
  EXPECT_NE(std::find(order.begin(), order.end(), "install"), order.end());

  // A file the record does not name, as a power cut before the sync could leave it, is checked.
  Write(Installed("us", "data/b.txt"), std::string(Content("data/b.txt").size(), '\0'));
  auto again = Opened();
  EXPECT_FALSE(fs::exists(Installed("us", "data/b.txt")));
  EXPECT_TRUE(fs::exists(Installed("us", "data/a.txt")));
}

// A writer killed between writing its temporary file and renaming it leaves "name.PID-N.tmp"; the next
// start removes those whose process is gone and leaves those of live processes alone.
TEST_F(ImportRunTest, TemporaryFilesOfWritersThatDiedGoAtTheNextStart) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string dead = std::to_string(child);
  const std::string live = std::to_string(getppid());
  const fs::path originals = data / "assets" / "us" / "originals" / "Korvo Data" / "data";
  const std::vector<fs::path> stale = {
      data / ("launcher.ini." + dead + "-0.tmp"),
      data / "assets" / ("verified.tsv." + dead + "-12.tmp"),
      originals / ("options.sam." + dead + "-3.tmp"),
      data / "assets" / "eur" / "repairs" / ("x.sam.sha256." + dead + "-1.tmp"),
      // A repaired settings file is written beside the installed one, in the game folder.
      data / "assets" / "us" / "Korvo Data" / "data" / ("Standard.sam." + dead + "-2.tmp"),
  };
  const std::vector<fs::path> kept = {
      data / ("launcher.ini." + live + "-0.tmp"),
      data / ("launcher.ini." + std::to_string(getpid()) + "-4.tmp"),
      data / ("launcher.ini." + dead + ".tmp"),
      data / ("notes-" + dead + ".tmp"),
      data / "assets" / "us" / "Korvo Data" / ("game.dat." + dead + "-0.tmp"),  // not a state file's place
  };
  for (const fs::path& path : stale) Write(path, "half written");
  for (const fs::path& path : kept) Write(path, "someone's");
  auto importer = Opened();
  for (const fs::path& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

// A launcher window open beside a command-line import: what the window saves afterwards keeps the
// edition the other process imported, in launcher.ini and in verified.tsv.
TEST_F(ImportRunTest, ASaveAfterAnotherProcessImportedKeepsThatEdition) {
  const fs::path disc = in / "DISC" / "Korvo Data" / "data";
  for (const char* destination : {"data/a.txt", "data/b.txt", "data/sub/c.txt", "data/e.txt"})
    Write(disc / fs::path(destination).lexically_relative("data"), Content(destination));
  Write(disc / "big1.dat", Big());
  auto window = Opened();
  ASSERT_EQ(window->Status(Edition::Eur).StateWord(), std::string("absent"));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ImporterConfig config;
    config.dataFolder = data.string();
    Importer command(std::move(config));
    std::string error;
    if (!command.Open(error)) _exit(2);
    const ImportReport report = command.Import({(in / "DISC").string()});
    _exit(report.errors.empty() && report.written == 10 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::string error;
  ASSERT_TRUE(window->SetLastChoice("eur", error)) << error;
  const std::string ini = kvl::test::ReadFile(data / "launcher.ini");
  EXPECT_NE(ini.find("edition.eur=unlocked\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("last_choice=eur\n"), std::string::npos) << ini;
  EXPECT_EQ(window->Status(Edition::Eur).StateWord(), std::string("unlocked"));

  // Removing another edition rewrites verified.tsv from the window's state: the import's files stay.
  ASSERT_TRUE(window->RemoveEdition(Edition::Saffron, error)) << error;
  EXPECT_NE(Verified().find("eur\tdata/big3.dat\t2097152\t"), std::string::npos) << Verified();
  EXPECT_NE(Verified().find("us\tdata/sub/c.txt\t25\t"), std::string::npos);

  // Files another process removed stop counting here too.
  fs::remove_all(data / "assets" / "eur");
  ASSERT_TRUE(window->SetLastChoice("us", error)) << error;
  EXPECT_NE(kvl::test::ReadFile(data / "launcher.ini").find("edition.eur=absent\n"), std::string::npos);
}

TEST_F(ImportRunTest, StagingNamesAreTakenOnlyForPlacesStillEmpty) {
  Write(in / "big.dat", Big());
  Write(in / "copy.dat", Big());
  Write(in / "a.txt", Content("data/a.txt"));
  Write(in / "b.txt", Content("data/b.txt"));
  auto importer = Opened();
  // Each staging file takes the next number; a probe takes one too.
  auto next = [&] {
    const std::string name = fs::path(importer->NewStagingPath()).filename().string();
    return std::stoul(name.substr(std::strlen("import-")));
  };
  const std::vector<std::string> drop = {(in / "big.dat").string(), (in / "a.txt").string(),
                                         (in / "copy.dat").string(), (in / "b.txt").string()};
  struct Round {
    const char* what;
    unsigned long names;  // one staged copy of big.dat and five links; a.txt and b.txt once each
    uint64_t written;
  };
  for (const Round& round : {Round{"first drop", 8, 8}, Round{"second drop", 0, 0}}) {
    SCOPED_TRACE(round.what);
    const unsigned long before = next();
    const ImportReport report = importer->Import(drop);
    EXPECT_EQ(next() - before - 1, round.names);
    EXPECT_EQ(report.written, round.written);
    EXPECT_EQ(report.filesRead, 4u);
    EXPECT_TRUE(StagingEmpty());
  }
}

TEST_F(ImportRunTest, WaitForEndReturnsOnceTheRunHasEnded) {
  WriteHuge(in / "huge.bin");
  Write(in / "a.txt", Content("data/a.txt"));
  auto importer = Opened();
  EXPECT_TRUE(importer->WaitForEnd(0ms));  // nothing runs
  std::string error;
  for (const bool cancelled : {false, true}) {
    ASSERT_TRUE(importer->Start({(in / (cancelled ? "huge.bin" : "a.txt")).string()}, error)) << error;
    if (cancelled) importer->Cancel();
    ASSERT_TRUE(importer->WaitForEnd(60s));
    EXPECT_FALSE(importer->Running());
    const ImportReport report = importer->Wait();
    EXPECT_EQ(report.cancelled, cancelled);
    EXPECT_EQ(report.written, cancelled ? 0u : 1u);
  }
}

TEST_F(ImportRunTest, AnEmptyDropAndAnUnopenedImporter) {
  auto importer = Opened();
  ImportReport report = importer->Import({});
  EXPECT_EQ(report.Summary(), "Nothing new: no file of the game was found.");
  EXPECT_EQ(report.editions[EditionIndex(Edition::Us)].StateWord(), std::string("absent"));

  ImporterConfig config;
  config.dataFolder = (dir / "other").string();
  Importer closed(std::move(config));
  report = closed.Import({(in / "whatever").string()});
  EXPECT_EQ(report.errors, std::vector<std::string>{"the importer was not opened"});
  EXPECT_FALSE(fs::exists(dir / "other"));
  EXPECT_FALSE(report.languages.empty());
}

TEST_F(ImportRunTest, LanguagesNeedAnOwnFileToBeginAndEveryRequiredFileToBeAvailable) {
  Write(in / "t.txt", Content("lang/Danish/data/Language/Danish/t.txt"));
  auto importer = Opened();
  auto state = [&](const std::string& name) {
    for (const LanguageStatus& status : importer->Languages()) {
      if (status.name == name) return std::string(status.StateWord());
    }
    return std::string("not listed");
  };
  EXPECT_EQ(state("Danish"), "absent");
  EXPECT_EQ(state("Hebrew"), "absent");  // no file in this manifest at all
  importer->Import({(in / "t.txt").string()});
  // The text is also French's whole pack: French is available, Danish still has no file of its own.
  EXPECT_EQ(state("French"), "available");
  EXPECT_EQ(state("Danish"), "absent");
  Write(in / "v.wav", Content("lang/Danish/data/global/speech/v.wav"));
  const ImportReport report = importer->Import({(in / "v.wav").string()});
  EXPECT_EQ(state("Danish"), "available");
  EXPECT_TRUE(fs::exists(data / "assets" / "lang" / "Danish" / "data" / "global" / "speech" / "v.wav"));
  EXPECT_FALSE(report.languages.empty());
}

SamRow Row(int32_t kind, const char* name, int32_t minimum = 0, int32_t maximum = 0) {
  SamRow row{};
  row.kind = kind;
  strncpy(row.name, name, sizeof row.name - 1);
  row.minimum = minimum;
  row.maximum = maximum;
  return row;
}

TEST_F(ImportRunTest, DroppedSettingsFilesAreRepairedIntoPlaceAndNeverOverAnEditedOne) {
  const SamRow rows[] = {Row(kSamGroupStart, ""), Row(kSamIntRange, "RESOLUTION", 0, 100), Row(kSamGroup, "Res"),
                         Row(kSamEnd, "")};
  SetSamTable("standard.sam", rows, std::size(rows));
  static const char kDefault[] = "Res.RESOLUTION 5\n";
  const SamDefault defaults[] = {{"us", "data/Standard.sam", kDefault, sizeof kDefault - 1}};
  SetSamDefaults(defaults, std::size(defaults));

  for (const char* destination : {"data/a.txt", "data/b.txt", "data/sub/c.txt"}) {
    Write(in / "disc" / destination, Content(destination));
  }
  Write(in / "disc" / "data" / "big1.dat", Big());
  Write(in / "mine" / "data" / "Standard.sam", "Res.RESOLUTION 7\n");
  Write(in / "again" / "Data" / "standard.sam", "Res.RESOLUTION 9\n");
  auto importer = Opened();
  importer->Import({(in / "disc").string()});

  ImportReport report = importer->Import({(in / "mine").string()});
  const fs::path installed = Installed("us", "data/Standard.sam");
  EXPECT_EQ(kvl::test::ReadFile(installed), "Res.RESOLUTION 7\n");
  EXPECT_EQ(report.filesMatched, 1u);
  EXPECT_TRUE(report.differentVersions.empty());
  std::vector<EditedFile> edited = importer->EditedFiles(Edition::Us);
  ASSERT_EQ(edited.size(), 1u);
  EXPECT_EQ(edited[0].name, "data/Standard.sam");
  EXPECT_FALSE(edited[0].has_copy);
  EXPECT_EQ(Verified().find("data/Standard.sam"), std::string::npos);  // edited files are never listed

  // A second settings file does not replace the player's edited one.
  report = importer->Import({(in / "again").string()});
  EXPECT_EQ(kvl::test::ReadFile(installed), "Res.RESOLUTION 7\n");
  EXPECT_EQ(report.alreadyInPlace, 1u);
  EXPECT_EQ(report.written, 0u);

  std::string error;
  EXPECT_FALSE(importer->RestoreOriginal(Edition::Us, "data/Standard.sam", error));
  EXPECT_EQ(error, "no verified copy of data/Standard.sam is kept; drop the disc again for the original");
  EXPECT_FALSE(importer->RestoreOriginal(Edition::Us, "data/a.txt", error));
  EXPECT_EQ(error, "data/a.txt is not a settings file of this edition");

  // The disc's own file is kept as the copy to put back.
  Write(in / "original" / "data" / "Standard.sam", kDefault);
  importer->Import({(in / "original").string()});
  ASSERT_TRUE(importer->RestoreOriginal(Edition::Us, "data/Standard.sam", error)) << error;
  EXPECT_EQ(kvl::test::ReadFile(installed), kDefault);
  EXPECT_TRUE(importer->EditedFiles(Edition::Us).empty());
  EXPECT_NE(Verified().find("us\tdata/Standard.sam\t17\t"), std::string::npos);
  SetSamDefaults(nullptr, 0);
}

TEST(ImportHelpers, EvidenceAndLanguagePaths) {
  Entry fork;
  fork.path = "Data/Fonts/EGGITAOE.TTF";
  fork.kind = EntryKind::ResourceFork;
  EXPECT_EQ(EvidencePath(fork), "data/fonts/eggitaoe.ttf.rsrc");

  const ManifestRecord french{"lang/french/text/uitext.str", 0, 0, Group::LanguagePack, Bit(Edition::Lang),
                              DiscSource::Lang, kRecordRequired};
  EXPECT_TRUE(LanguageEvidence("stuff/french/text/uitext.str", french));
  EXPECT_FALSE(LanguageEvidence("stuff/uitext.str", french));
  EXPECT_FALSE(LanguageEvidence("french", french));
  const ManifestRecord core{"data/french/uitext.str", 0, 0, Group::Core, Bit(Edition::Us), DiscSource::Mac, 0};
  EXPECT_FALSE(LanguageEvidence("x/french/uitext.str", core));

  using translation::Listed;
  EXPECT_EQ(Listed({}), "");
  EXPECT_EQ(Listed({"a"}), "a");
  EXPECT_EQ(Listed({"a", "b"}), "a and b");
  EXPECT_EQ(Listed({"a", "b", "c"}), "a, b and c");
}

}  // namespace
}  // namespace kvl::assets
