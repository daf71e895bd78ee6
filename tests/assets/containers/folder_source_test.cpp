/*
 * Checks how a folder on disk becomes a list of entries, and what opening those entries gives.
 * Each test builds a small tree in a temporary folder, opens it with OpenFolder and compares the
 * listing, the bytes read or the error text. List and ReadEntry turn a source into plain values
 * for these comparisons. The tree must be complete before OpenFolder runs, since the listing is
 * taken then, while file contents are read later.
 */
#include "assets/containers/folder_source.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/containers/source.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadEntry(Source& source, const Entry& entry) {
  std::string error;
  auto stream = source.Open(entry, error);
  EXPECT_TRUE(stream) << error;
  if (!stream) return {};
  std::vector<uint8_t> bytes;
  std::string text;
  // The buffer is small so that longer files take several reads; the stream has to keep its
  // position between them.
  char buffer[7];
  for (;;) {
    const int64_t got = stream->Read(buffer, sizeof buffer, error);
    EXPECT_GE(got, 0) << error;
    // Zero is the end and a negative count a failure; both must stop the loop, as EXPECT_GE does
    // not.
    if (got <= 0) break;
    text.append(buffer, size_t(got));
  }
  return text;
}

struct Listed {
  std::string path;
  uint64_t size;
  EntryKind kind;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> List(const Source& source) {
  std::vector<Listed> listed;
  for (const Entry& e : source.Entries()) {
    listed.push_back({e.path, e.size, e.kind});
    // Checked here because Listed does not carry the flag: entries of a plain folder have no
    // Finder info, resource forks included.
    EXPECT_FALSE(e.hasFinderInfo);
  }
  return listed;
}

TEST(FolderSource, EmptyFolderHasNoEntries) {
  TempDir dir;
  std::string error;
  auto source = OpenFolder(dir.path().string(), error);
  ASSERT_TRUE(source) << error;
  EXPECT_STREQ(source->Kind(), "folder");
  EXPECT_TRUE(source->Entries().empty());
}

TEST(FolderSource, ListsFilesInByteOrderWithSideFilesAsResourceForks) {
  TempDir dir;
  Write(dir / "a", "data");
  Write(dir / "a.rsrc", "fork!");
  // There is no file named b beside it, so this stays a data entry under its full name, unlike
  // a.rsrc, which becomes the fork of a.
  Write(dir / "b.rsrc", "lonely");
  Write(dir / "B.TXT", "1");
  Write(dir / "a.txt", "22");
  // Together with dir/x this pins the order to whole paths: '.' (0x2E) sorts before '/' (0x2F), so
  // dir.txt precedes dir/x.
  Write(dir / "dir.txt", "333");
  Write(dir / "dir/x", "4444");
  // Without its suffix the name would be empty, so it is listed as an ordinary file.
  Write(dir / ".rsrc", "55555");
  Write(dir / "._hidden", "");
  std::string error;
  auto source = OpenFolder(dir.path().string(), error);
  ASSERT_TRUE(source) << error;
  const std::vector<Listed> expected = {
      {"._hidden", 0, EntryKind::Data}, {".rsrc", 5, EntryKind::Data},   {"B.TXT", 1, EntryKind::Data},
      {"a", 4, EntryKind::Data},        {"a", 5, EntryKind::ResourceFork}, {"a.txt", 2, EntryKind::Data},
      {"b.rsrc", 6, EntryKind::Data},   {"dir.txt", 3, EntryKind::Data}, {"dir/x", 4, EntryKind::Data},
  };
  EXPECT_EQ(List(*source), expected);

  const Entry& fork = source->Entries()[4];
  std::string untouched = "before";
  // A resource fork gives no blob, and the error text is left as it was; a caller can tell this
  // from a failure and fall back to Open, as the next check does.
  EXPECT_FALSE(source->OpenBlob(fork, untouched));
  EXPECT_EQ(untouched, "before");
  EXPECT_EQ(ReadEntry(*source, fork), "fork!");
  EXPECT_EQ(ReadEntry(*source, source->Entries()[8]), "4444");

  auto blob = source->OpenBlob(source->Entries()[3], error);
  ASSERT_TRUE(blob) << error;
  char bytes[4];
  // Reading 4 bytes from offset 1 of the 4-byte "data" is cut at the end and returns 3.
  EXPECT_EQ(blob->ReadAt(1, bytes, 4, error), 3);
  EXPECT_EQ(std::string(bytes, 3), "ata");

  Entry stranger = fork;
  // Open goes by the index, so one beyond the nine entries is turned down even though the path is
  // real.
  stranger.index = 99;
  EXPECT_FALSE(source->Open(stranger, error));
  EXPECT_EQ(error, "not an entry of this folder");
}

TEST(FolderSource, LinksAreNeitherListedNorFollowedButNamed) {
  TempDir dir;
  Write(dir / "tree/file", "x");
  Write(dir / "outside/secret", "y");
  fs::create_symlink(dir / "tree/file", dir / "tree/file-link");
  fs::create_directory_symlink(dir / "outside", dir / "tree/folder-link");
  // Following this link would lead back into the tree without end.
  fs::create_directory_symlink(dir / "tree", dir / "tree/loop");
  fs::create_symlink(dir / "nowhere", dir / "tree/broken");
  fs::create_directory_symlink(dir / "tree", dir / "tree-link");
  // The root itself may be given with a trailing slash or as a link; links are passed over only
  // below it.
  for (const std::string& path : {(dir / "tree").string(), (dir / "tree").string() + "/", (dir / "tree-link").string()}) {
    std::string error;
    auto source = OpenFolder(path, error);
    ASSERT_TRUE(source) << path << ": " << error;
    EXPECT_EQ(List(*source), (std::vector<Listed>{{"file", 1, EntryKind::Data}})) << path;
    // Each link is named as the other entries passed over are, in path order.
    std::vector<std::string> refused;
    for (const Refusal& r : source->Refused()) {
      EXPECT_EQ(r.reason, "refused: a link, which is not followed") << r.path;
      refused.push_back(r.path);
    }
    EXPECT_EQ(refused, (std::vector<std::string>{"broken", "file-link", "folder-link", "loop"})) << path;
  }
}

TEST(FolderSource, RefusesWhatIsNotAFolder) {
  TempDir dir;
  Write(dir / "plain", "x");
  for (const std::string& path : {(dir / "plain").string(), (dir / "missing").string()}) {
    std::string error;
    EXPECT_FALSE(OpenFolder(path, error));
    EXPECT_EQ(error, "not a folder: " + path);
  }
}

TEST(FolderSource, ReadsFilesAsTheyAreWhenOpened) {
  TempDir dir;
  Write(dir / "gone", "soon");
  Write(dir / "grows", "abc");
  std::string error;
  auto source = OpenFolder(dir.path().string(), error);
  ASSERT_TRUE(source) << error;
  ASSERT_EQ(source->Entries().size(), 2u);
  fs::remove(dir / "gone");
  EXPECT_FALSE(source->Open(source->Entries()[0], error));
  // The listing still holds the removed file, so the failure shows only when it is opened.
  EXPECT_EQ(error, "cannot open gone: No such file or directory");
  Write(dir / "grows", "abcdef");
  EXPECT_EQ(source->Entries()[1].size, 3u);
  auto stream = source->Open(source->Entries()[1], error);
  ASSERT_TRUE(stream);
  // Size repeats the 3 bytes seen at listing time, yet reading goes on to the real end and gives
  // 6. Size is therefore no limit for a reader.
  EXPECT_EQ(stream->Size(), 3u);
  EXPECT_EQ(ReadEntry(*source, source->Entries()[1]), "abcdef");
}

// Gives its answer as a bool so that a forked child can pass it on as an exit status; gtest
// failures recorded in the child do not reach the parent.
bool ListsOnlyOpen(const fs::path& root) {
  std::string error;
  auto source = OpenFolder(root.string(), error);
  return source && List(*source) == std::vector<Listed>{{"open", 1, EntryKind::Data}};
}

TEST(FolderSource, SkipsFoldersItMayNotRead) {
  TempDir dir;
  Write(dir / "locked/inner", "x");
  Write(dir / "open", "y");
  // The child below runs as another user, so others need read and search rights on the root, or
  // the whole scan would fail.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "locked", fs::perms::none);
  bool listed = false;
  if (geteuid() != 0) {
    listed = ListsOnlyOpen(dir.path());
  } else {
    // Root reads every folder: the scan runs in a child that has given up root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once the user id is given up, the process may no longer change its
      // group. Status 2 keeps a failure here from counting as a listing.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      // _exit skips destructors and exit handlers, so the child does not remove the temporary
      // folder that the parent still uses.
      _exit(ListsOnlyOpen(dir.path()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    listed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Restored before the check and before TempDir goes out of scope, so that the folder can be
  // entered again when the tree is removed.
  fs::permissions(dir / "locked", fs::perms::owner_all);
  EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace kvl::assets
