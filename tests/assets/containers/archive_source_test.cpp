/*
 * Opens 7-Zip and RAR archives with OpenArchive and checks the Source it returns: its kind, paths,
 * member bytes and error texts. The archives are packed on the spot by the 7zz tool, taken from
 * the fixture folder, or made from a fixture by renaming its member. Volumes turns file paths into
 * the blobs OpenArchive takes, and the archive is unpacked below options.folder. Counting the
 * entries of that folder shows when unpacked files appear and when they are gone again.
 */
#include "assets/containers/archive_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <filesystem>

#include "assets/containers/source.h"
#include "tests/assets/containers/container_tools.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

using test::Find;
using test::Paths;
using test::ReadMember;

// The build has to define KVL_FIXTURES as a string. The names appended to it begin with "/", so it
// needs no slash at its end.
const std::string kFixtures = KVL_FIXTURES;

// Keeps the order of the paths, which is the order of the volumes. A file that does not open is
// recorded as a failure and leaves a null in its place.
std::vector<std::shared_ptr<Blob>> Volumes(const std::vector<std::string>& paths) {
  std::vector<std::shared_ptr<Blob>> out;
  for (const std::string& p : paths) {
    std::string error;
    out.push_back(OpenFileBlob(p, error));
    EXPECT_TRUE(out.back()) << error;
  }
  return out;
}

// Counts only what lies directly in the folder, so an unpacked tree counts as one. A folder that
// does not exist throws.
size_t FolderCount(const std::filesystem::path& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// 7-Zip archives of the 7zz tool, single and as a set of .7z.001 volumes; the unpacking folder
// outlives the source until the last blob over it goes.
TEST(ArchiveSourceTest, SevenZipArchivesAndVolumeSets) {
  kvl::test::TempDir dir;
  const std::string noise = test::Noise(50000, 21);
  test::WriteFile(dir / "in/Data/noise.bin", noise);
  test::WriteFile(dir / "in/readme.txt", "read me");
  test::RunTool("/usr/bin/7zz", dir / "in", {"a", "-bd", "-mx=1", "../one.7z", "Data", "readme.txt"});
  // -mx=0 stores the data without packing it, so the 50,007 bytes are sure to fill two volumes of
  // 20 KiB (20,480 bytes each) and spill into a third.
  test::RunTool("/usr/bin/7zz", dir / "in", {"a", "-bd", "-mx=0", "-v20k", "../set.7z", "Data", "readme.txt"});
  std::filesystem::create_directories(dir / "unpack");
  ArchiveOptions options;
  options.folder = (dir / "unpack").string();
  std::vector<std::string> notes;
  // One list gathers the notes of both archives, and it is checked after the loop.
  options.note = [&](const std::string& n) { notes.push_back(n); };
  const std::vector<std::vector<std::string>> sets = {
      {(dir / "one.7z").string()},
      {(dir / "set.7z.001").string(), (dir / "set.7z.002").string(), (dir / "set.7z.003").string()}};
  for (const auto& set : sets) {
    std::string error;
    std::unique_ptr<Source> archive = OpenArchive(Volumes(set), options, error);
    ASSERT_TRUE(archive) << error;
    EXPECT_STREQ(archive->Kind(), "7z");
    ASSERT_EQ(Paths(*archive), (std::vector<std::string>{"Data/noise.bin", "readme.txt"}));
    std::string out;
    ASSERT_TRUE(ReadMember(*archive, *Find(*archive, "Data/noise.bin"), out, error)) << error;
    EXPECT_EQ(out, noise);
    // This blob is kept past its source to show that the unpacked files belong to whoever still
    // reads them.
    std::shared_ptr<Blob> kept = archive->OpenBlob(*Find(*archive, "readme.txt"), error);
    ASSERT_TRUE(kept) << error;
    archive.reset();
    EXPECT_EQ(FolderCount(dir / "unpack"), 1u);
    // Room for exactly the 7 letters and no closing zero, so the string below is built with its
    // length.
    char text[7];
    ASSERT_EQ(kept->ReadAt(0, text, 7, error), 7);
    EXPECT_EQ(std::string(text, 7), "read me");
    // The last user of the unpacked files goes here, and the folder has to be empty straight
    // afterwards. The next set relies on that for its own count.
    kept.reset();
    EXPECT_EQ(FolderCount(dir / "unpack"), 0u);
  }
  EXPECT_NE(std::find(notes.begin(), notes.end(), "unpacking readme.txt"), notes.end());
}

TEST(ArchiveSourceTest, RarAndRar5Archives) {
  kvl::test::TempDir dir;
  ArchiveOptions options;
  options.folder = dir.path().string();
  struct Case {
    std::vector<std::string> parts;
    std::vector<std::string> paths;
    std::string path;
    std::string start;
  };
  const std::string multi = kFixtures + "/test_rar_multivolume_single_file.part";
  // An empty start matches any content, so the hard link case only asks that the member can be
  // read.
  for (const Case& c : std::vector<Case>{
           {{kFixtures + "/test_read_format_rar.rar"}, {"test.txt", "testdir/test.txt"}, "test.txt", "test text "},
           {{kFixtures + "/test_read_format_rar5_stored.rar"}, {"helloworld.txt"}, "helloworld.txt", "hello libarchive"},
           {{kFixtures + "/test_read_format_rar5_hardlink.rar"}, {"file.txt", "hardlink.txt"}, "hardlink.txt", ""},
           {{multi + "1.rar", multi + "2.rar", multi + "3.rar"},
            {"LibarchiveAddingTest.html"},
            "LibarchiveAddingTest.html",
            ""},
       }) {
    SCOPED_TRACE(c.parts[0]);
    std::string error;
    std::unique_ptr<Source> archive = OpenArchive(Volumes(c.parts), options, error);
    ASSERT_TRUE(archive) << error;
    EXPECT_STREQ(archive->Kind(), "rar");
    EXPECT_EQ(Paths(*archive), c.paths);
    std::string out;
    ASSERT_TRUE(ReadMember(*archive, *Find(*archive, c.path), out, error)) << error;
    EXPECT_EQ(out.substr(0, c.start.size()), c.start);
    // Only the volume set has three parts. Its full length and closing tag show that the member
    // was joined across all of them to the end.
    if (c.parts.size() == 3) {
      EXPECT_EQ(out.size(), 20111u);
      EXPECT_EQ(out.substr(out.size() - 7), "</HTML>");
    }
  }
}

// The stored RAR5 fixture with its one member renamed: the file header is rebuilt around the new name
// and its checksum made again (a header shorter than 128 bytes keeps its one-byte size).
std::string RenamedRar5(const std::string& name) {
  const std::string rar = kvl::test::ReadFile(kFixtures + "/test_read_format_rar5_stored.rar");
  const std::string old = "helloworld.txt";
  // The steps below rely on the name standing in the file header with its one-byte length right
  // before it.
  const size_t at = rar.find(old);
  const size_t sizeAt = 0x1B;  // the file header's size, after its 4-byte checksum
  // The size byte counts what follows it, so this is the first byte after the header, where the
  // member's data follows.
  const size_t end = sizeAt + 1 + static_cast<uint8_t>(rar[sizeAt]);
  // Takes the header up to the old length byte, then puts in the new length, the new name and
  // whatever followed the old name. The length is a single byte, which suits short names only.
  std::string header = rar.substr(sizeAt + 1, at - 1 - (sizeAt + 1)) + char(name.size()) + name +
                       rar.substr(at + old.size(), end - at - old.size());
  // The size goes in front before the checksum is made, because the checksum covers it too.
  header.insert(header.begin(), char(header.size()));
  const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
  std::string out = rar.substr(0, sizeAt - 4);
  // The checksum is stored with its lowest byte first.
  for (int i = 0; i < 4; ++i) out += char(crc >> (8 * i));
  return out + header + rar.substr(end);
}

// Names that are not ASCII come out as UTF-8 whatever locale the process runs under.
TEST(ArchiveSourceTest, NonAsciiNamesUnderAnyLocale) {
  kvl::test::TempDir dir;
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, the "e" of "es" would become part of \xA9.
  test::WriteFile(dir / "in/Donn\xC3\xA9" "es/\xC3\xA9t\xC3\xA9.txt", "summer");
  test::WriteFile(dir / "in/Donn\xC3\xA9" "es/\xE6\x97\xA5.bin", test::Noise(3000, 5));
  test::WriteFile(dir / "in/plain.txt", "plain");
  test::RunTool("/usr/bin/7zz", dir / "in", {"a", "-bd", "-mx=1", "../names.7z", "Donn\xC3\xA9" "es", "plain.txt"});
  test::WriteFile(dir / "names.rar", RenamedRar5("Donn\xC3\xA9" "es/h\xC3\xA9llo.txt"));
  std::filesystem::create_directories(dir / "unpack");
  ArchiveOptions options;
  options.folder = (dir / "unpack").string();
  // Copied into a string, because a later setlocale call may overwrite the text it points to.
  const std::string before = setlocale(LC_ALL, nullptr);
  struct Case {
    std::string archive;
    std::vector<std::string> paths;
    std::string path;
    std::string start;
  };
  // The empty name stands for the locale the process already has, which is tested first and left
  // unset.
  for (const char* locale : {"", "C", "POSIX", "C.UTF-8"}) {
    if (*locale) setlocale(LC_ALL, locale);
    // Read back instead of assumed: a locale the system lacks makes setlocale fail and leaves the
    // one before in force.
    const std::string set = setlocale(LC_ALL, nullptr);
    for (const Case& c : std::vector<Case>{
             {"names.7z",
              {"Donn\xC3\xA9" "es/\xC3\xA9t\xC3\xA9.txt", "Donn\xC3\xA9" "es/\xE6\x97\xA5.bin", "plain.txt"},
              "Donn\xC3\xA9" "es/\xC3\xA9t\xC3\xA9.txt",
              "summer"},
             {"names.rar", {"Donn\xC3\xA9" "es/h\xC3\xA9llo.txt"}, "Donn\xC3\xA9" "es/h\xC3\xA9llo.txt", "hello libarchive"},
         }) {
      SCOPED_TRACE(std::string(locale) + " " + c.archive);
      std::string error;
      std::unique_ptr<Source> archive = OpenArchive(Volumes({(dir / c.archive).string()}), options, error);
      ASSERT_TRUE(archive) << error;
      EXPECT_EQ(Paths(*archive), c.paths);
      EXPECT_TRUE(archive->Refused().empty());
      for (const Entry& e : archive->Entries()) {
        std::string out;
        ASSERT_TRUE(ReadMember(*archive, e, out, error)) << error;
        // The size given in the listing has to agree with the bytes that are really read.
        EXPECT_EQ(out.size(), e.size);
        if (e.path == c.path) {
          EXPECT_EQ(out.substr(0, c.start.size()), c.start);
        }
      }
    }
    EXPECT_EQ(setlocale(LC_ALL, nullptr), set);  // the reader leaves the process locale alone
  }
  // The locale belongs to the whole process, so it is put back for the tests that run afterwards.
  setlocale(LC_ALL, before.c_str());
}

TEST(ArchiveSourceTest, PasswordsCancelAndEmptyFolders) {
  kvl::test::TempDir dir;
  test::WriteFile(dir / "in/secret.txt", "secret");
  // The password follows -p without a space. It covers the content only, as hiding the names takes
  // another switch.
  test::RunTool("/usr/bin/7zz", dir / "in", {"a", "-bd", "-pword", "../locked.7z", "secret.txt"});
  std::filesystem::create_directories(dir / "unpack");
  ArchiveOptions options;
  options.folder = (dir / "unpack").string();
  const std::string password =
      "this archive is protected by a password, which this program cannot open. Unpack it with its password and "
      "drop the files instead.";
  // Both formats have to lead to the same advice, whatever their readers report.
  for (const std::string& path : {(dir / "locked.7z").string(), kFixtures + "/test_read_format_rar_encryption_data.rar"}) {
    std::string error;
    EXPECT_FALSE(OpenArchive(Volumes({path}), options, error));
    EXPECT_EQ(error, password) << path;
  }
  // Already set before the call, so opening has to stop by itself without any help from a second
  // thread.
  std::atomic<bool> cancel{true};
  options.cancel = &cancel;
  std::string error;
  EXPECT_FALSE(OpenArchive(Volumes({kFixtures + "/test_read_format_rar.rar"}), options, error));
  EXPECT_EQ(error, "cancelled");
  // None of the three failed openings may leave anything in the unpacking folder.
  EXPECT_EQ(FolderCount(dir / "unpack"), 0u);

  // Taken back so that the calls below fail for their own reasons and not as cancelled.
  options.cancel = nullptr;
  EXPECT_FALSE(OpenArchive(Volumes({kFixtures + "/test_read_format_rar.rar"}), ArchiveOptions{}, error));
  EXPECT_EQ(error, "there is no folder to unpack the archive into");
  EXPECT_FALSE(OpenArchive({}, options, error));
  EXPECT_EQ(error, "no archive");
  // A 7-Zip archive keeps its directory at its end.
  const std::string locked = kvl::test::ReadFile(dir / "locked.7z");
  // Keeping the first half cuts off the directory at the end, so the list of members is lost.
  const std::string damaged = locked.substr(0, locked.size() / 2);
  EXPECT_FALSE(OpenArchive({MakeMemoryBlob(std::vector<uint8_t>(damaged.begin(), damaged.end()))}, options, error));
  // rfind from position 0 tests only the beginning of the text, so what follows may vary.
  EXPECT_EQ(error.rfind("this archive is damaged or incomplete", 0), 0u) << error;
  EXPECT_EQ(FolderCount(dir / "unpack"), 0u);
}

// EntryPath turns backslashes into slashes, drops empty, "." and ".." parts, and puts "_" for a
// control character. A ".." does not remove the part before it: a\b\..\c becomes a/b/c. Explain
// picks its advice by words in the reader's message regardless of case, and an empty message
// counts as damage.
TEST(ArchiveSourceTest, NamesAndMessages) {
  EXPECT_EQ(EntryPath(nullptr), "");
  EXPECT_EQ(EntryPath("a\\b\\..\\c"), "a/b/c");
  EXPECT_EQ(EntryPath("./x//y/"), "x/y");
  EXPECT_EQ(EntryPath("/../.."), "");
  EXPECT_EQ(EntryPath("bell\x07"), "bell_");
  EXPECT_EQ(Explain("Unsupported method", false),
            "this archive uses a compression method this program cannot read (Unsupported method). Unpack it with "
            "7-Zip or WinRAR and drop the files instead.");
  EXPECT_EQ(Explain("Wrong PASSWORD", false).rfind("this archive is protected by a password", 0), 0u);
  EXPECT_EQ(Explain("", false), "this archive is damaged or incomplete. Download it again, or unpack it and drop the "
                                "files instead.");
}

}  // namespace
}  // namespace kvl::assets
