// Asset packs in a packs folder made by the test: which files count as packs, what of each pack is
// kept and where, the log lines, and a pack folder's life from one start to the next.
#include "content/asset_packs.h"

#include <gtest/gtest.h>

#include <chrono>

#include "host/game_paths.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::KitZipMember;
using kvl::kit::WriteZip;
using kvl::test::ReadFile;

class AssetPacks : public kvl::test::RootsTest {
 protected:
  fs::path packs() const { return top() / "packs"; }
  fs::path unpacked() const { return packs() / ".unpacked"; }

  // The "asset pack: " lines of one call, without the log's prefix.
  std::vector<std::string> Use(const fs::path& folder, uint64_t limit = kvl::launcher::kPackLimit) {
    testing::internal::CaptureStderr();
    kvl::launcher::UsePacks(folder.string(), limit);
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < log.size(); start = end + 1) {
      end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      const std::string line = log.substr(start, end - start);
      const size_t at = line.find("asset pack: ");
      if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
  }
  std::vector<std::string> Use(uint64_t limit = kvl::launcher::kPackLimit) { return Use(packs(), limit); }

  // Every regular file under a folder, relative to it, sorted.
  static std::vector<std::string> Files(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).generic_string());
    std::sort(files.begin(), files.end());
    return files;
  }

  static void Touch(const fs::path& file, int seconds) {
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(seconds));
  }
};

// Which files are packs, and what each pack keeps, as the log tells it.
TEST_F(AssetPacks, WhatEachPackKeeps) {
  Put(game(), "data/solid");  // a file of the game's without an extension
  struct Pack {
    std::string file;
    std::vector<KitZipMember> members;
  };
  struct Case {
    const char* what;
    std::vector<Pack> packs;
    std::vector<std::string> lines;
    std::vector<std::string> files;  // under .unpacked
  };
  const std::string tga = "picture";
  const std::vector<Case> cases = {
      {"later name wins, handled in byte order",
       {{"a.zip", {{"data/x.tga", "from a"}}}, {"B.zip", {{"data/x.tga", "from B"}}}},
       {"asset pack: B.zip unpacked (1 file)", "asset pack: B.zip", "asset pack: a.zip unpacked (1 file)",
        "asset pack: a.zip"},
       {"B/.pack", "B/data/x.tga", "a/.pack", "a/data/x.tga"}},
      {"names",
       {{"Pack.ZIP", {{"data/x.tga", tga}}},
        {"Pack.zip.bak", {{"data/x.tga", tga}}},
        {"._Pack.zip", {{"data/x.tga", tga}}},
        {"x.zip/inside", {}}},
       {"asset pack: ._Pack.zip left out, as its name starts with a dot", "asset pack: Pack.ZIP unpacked (1 file)",
        "asset pack: Pack.ZIP"},
       {"Pack/.pack", "Pack/data/x.tga"}},
      {"one wrapping folder is dropped",
       {{"wrap.zip", {{"MyPack/data/x.tga", tga}, {"MyPack/data/init/y.tga", tga}}}},
       {"asset pack: wrap.zip unpacked (2 files)", "asset pack: wrap.zip"},
       {"wrap/.pack", "wrap/data/init/y.tga", "wrap/data/x.tga"}},
      {"a lone Data folder stays",
       {{"d.zip", {{"Data/x.tga", tga}}}},
       {"asset pack: d.zip unpacked (1 file)", "asset pack: d.zip"},
       {"d/.pack", "d/Data/x.tga"}},
      {"two top folders stay",
       {{"two.zip", {{"data/x.tga", tga}, {"music/intro.mov", tga}}}},
       {"asset pack: two.zip unpacked (2 files)", "asset pack: two.zip"},
       {"two/.pack", "two/data/x.tga", "two/music/intro.mov"}},
      {"paths are cleaned and clutter vanishes",
       {{"c.zip",
         {{"./data//init/x.tga", tga},
          {"__MACOSX/data/x.tga", tga},
          {"data/.DS_Store", tga},
          {"data/._x.tga", tga}}}},
       {"asset pack: c.zip unpacked (1 file)", "asset pack: c.zip"},
       {"c/.pack", "c/data/init/x.tga"}},
      {"entries a pack may not hold",
       {{"e.zip",
         {{"data/v1.2/x.tga", tga},
          {"C:x.tga", tga},
          {"data/notes.txt", tga},
          {"data/solid.tga/y.tga", tga},
          {"data/init/x.tga/z.tga", tga},
          {"data/ok.tga", tga}}}},
       {"asset pack: e.zip: \"C:x.tga\" left out, as its name reaches outside the pack",
        "asset pack: e.zip: \"data/init/x.tga/z.tga\" left out, as a folder in its path has a dot in its name",
        "asset pack: e.zip: \"data/notes.txt\" left out, as it is not a picture, sound, font, film or translation "
        "file the game keeps there",
        "asset pack: e.zip: \"data/solid.tga/y.tga\" left out, as a folder in its path has a dot in its name",
        "asset pack: e.zip: \"data/v1.2/x.tga\" left out, as a folder in its path has a dot in its name",
        "asset pack: e.zip unpacked (1 file)", "asset pack: e.zip"},
       {"e/.pack", "e/data/ok.tga"}},
      {"names the zip reader passes over are named too",
       {{"u.zip", {{"../escape.tga", tga}, {"data/../../up.tga", tga}, {"/abs.tga", tga}, {"data/ok.tga", tga}}}},
       {"asset pack: u.zip: \"../escape.tga\" left out, as its name reaches outside the pack",
        "asset pack: u.zip: \"data/../../up.tga\" left out, as its name reaches outside the pack",
        "asset pack: u.zip: \"/abs.tga\" left out, as its name reaches outside the pack",
        "asset pack: u.zip unpacked (1 file)", "asset pack: u.zip"},
       {"u/.pack", "u/data/ok.tga"}},
      {"a folder that is a game file",
       {{"f.zip", {{"data/init/sub/x.tga", tga}, {"DATA/Solid/x.tga", tga}}}},
       {"asset pack: f.zip: \"DATA/Solid/x.tga\" left out, as a folder in its path is a file in the game folder",
        "asset pack: f.zip unpacked (1 file)", "asset pack: f.zip"},
       {"f/.pack", "f/data/init/sub/x.tga"}},
      {"nothing the game can use",
       {{"r.zip", {{"readme.txt", "read me"}}}, {"z.zip", {}}},
       {"asset pack: r.zip: \"readme.txt\" left out, as it is not a picture, sound, font, film or translation file "
        "the game keeps there",
        "asset pack: r.zip unpacked (0 files)", "asset pack: r.zip", "asset pack: z.zip unpacked (0 files)",
        "asset pack: z.zip"},
       {"r/.pack", "z/.pack"}},
      {"no file under data",
       {{"m.zip", {{"music/intro.mov", "film"}}}},
       {"asset pack: m.zip: no file is under a \"data\" folder, so the game finds none of them: a pack's files go at "
        "their places in the game folder (\"data/init/640/Splash_American.tga\")",
        "asset pack: m.zip unpacked (1 file)", "asset pack: m.zip"},
       {"m/.pack", "m/intro.mov"}},  // its one top folder wraps it, so "music" is dropped too
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = top() / ("case" + std::to_string(n++));
    for (const Pack& p : c.packs) {
      if (p.file.find('/') != std::string::npos)
        fs::create_directories(folder / p.file);
      else
        WriteZip(folder / p.file, p.members);
    }
    EXPECT_EQ(Use(folder), c.lines) << c.what;
    EXPECT_EQ(Files(folder / ".unpacked"), c.files) << c.what;
    std::vector<fs::path> dirs;
    for (const std::string& file : c.files)
      if (file.size() > 6 && file.substr(file.size() - 6) == "/.pack")
        dirs.insert(dirs.begin(), folder / ".unpacked" / file.substr(0, file.size() - 6));
    std::sort(dirs.begin(), dirs.end(), [](const fs::path& a, const fs::path& b) { return a > b; });
    EXPECT_EQ(kvl::PackDirs(), dirs) << c.what;
  }
}

TEST_F(AssetPacks, TheLaterPackIsTheOneTheGameOpens) {
  WriteZip(packs() / "a.zip", {{"data/x.tga", "from a"}});
  WriteZip(packs() / "B.zip", {{"data/x.tga", "from B"}, {"data/only_b.tga", "B alone"}});
  fs::create_symlink(packs() / "a.zip", packs() / "c.zip");  // a link to a zip is a pack too
  Put(game(), "data/x.tga", "the game's");
  Use();
  EXPECT_EQ(kvl::PackDirs(), (std::vector<fs::path>{unpacked() / "c", unpacked() / "a", unpacked() / "B"}));
  EXPECT_EQ(ReadFile(kvl::FindHostPath("data:X.TGA")), "from a");
  EXPECT_EQ(ReadFile(kvl::FindHostPath("data/only_b.tga")), "B alone");
}

// A pack folder from one start to the next: current, touched, taken away, too large, damaged.
TEST_F(AssetPacks, PackFoldersFollowTheirPacks) {
  const fs::path pack = packs() / "A.zip";
  WriteZip(pack, {{"data/x.tga", "one"}});
  EXPECT_EQ(Use(), (std::vector<std::string>{"asset pack: A.zip unpacked (1 file)", "asset pack: A.zip"}));
  EXPECT_EQ(Use(), std::vector<std::string>{"asset pack: A.zip"});  // current: not opened again
  Touch(pack, 10);
  EXPECT_EQ(Use(), (std::vector<std::string>{"asset pack: A.zip unpacked (1 file)", "asset pack: A.zip"}));
  // A half-written folder (no stamp) is unpacked afresh, losing what the pack no longer holds.
  fs::remove(unpacked() / "A" / ".pack");
  Put(unpacked() / "A", "data/left.tga");
  EXPECT_EQ(Use().size(), 2u);
  EXPECT_EQ(Files(unpacked() / "A"), (std::vector<std::string>{".pack", "data/x.tga"}));

  // Declared sizes up to the limit pass; one byte more leaves the pack out before anything is
  // written, and the folder of its earlier version goes.
  WriteZip(pack, {{"data/x.tga", "four"}, {"data/y.tga", "sixsix"}});
  Touch(pack, 20);
  EXPECT_EQ(Use(10), (std::vector<std::string>{"asset pack: A.zip unpacked (2 files)", "asset pack: A.zip"}));
  WriteZip(pack, {{"data/x.tga", "four"}, {"data/y.tga", "sixsix", 7}});
  Touch(pack, 30);
  EXPECT_EQ(Use(10), std::vector<std::string>{"asset pack: A.zip left out: it unpacks to more than 8 GB"});
  EXPECT_FALSE(fs::exists(unpacked() / "A"));
  EXPECT_TRUE(kvl::PackDirs().empty());

  // A damaged entry in a pack whose earlier version was current: left out, old folder removed.
  WriteZip(pack, {{"data/x.tga", "good"}});
  Touch(pack, 40);
  EXPECT_EQ(Use().size(), 2u);
  WriteZip(pack, {{"data/x.tga", "good", -1, 1234}});
  Touch(pack, 50);
  const std::vector<std::string> damaged = Use();
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_EQ(damaged[0].rfind("asset pack: A.zip left out: ", 0), 0u) << damaged[0];
  EXPECT_FALSE(fs::exists(unpacked() / "A"));
  EXPECT_TRUE(kvl::PackDirs().empty());

  // Taken away: its folder goes at the next start; hidden entries stay, and a link goes as a link.
  WriteZip(pack, {{"data/x.tga", "one"}});
  Use();
  Put(unpacked(), ".keep");
  fs::create_directories(unpacked() / ".keepdir");
  const fs::path outside = Put(top() / "outside", "data/kept.tga");
  fs::create_directory_symlink(top() / "outside", unpacked() / "Old");
  fs::remove(pack);
  EXPECT_TRUE(Use().empty());
  EXPECT_FALSE(fs::exists(unpacked() / "A"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(unpacked() / "Old")));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(unpacked() / ".keep"));
  EXPECT_TRUE(fs::is_directory(unpacked() / ".keepdir"));
  EXPECT_TRUE(kvl::PackDirs().empty());
}

// The unpack root is a cache of this code's own: a link there, or a file, is never followed.
TEST_F(AssetPacks, AnUnpackRootThatIsNoFolderOfItsOwnIsLeftAlone) {
  WriteZip(packs() / "A.zip", {{"data/x.tga", "one"}});
  const fs::path victim = Put(top() / "elsewhere", "notes.txt", "mine");
  fs::create_directory_symlink(top() / "elsewhere", unpacked());
  const std::vector<std::string> lines = Use();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("is not a folder of its own"), std::string::npos) << lines[0];
  EXPECT_EQ(Files(top() / "elsewhere"), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(kvl::PackDirs().empty());

  fs::remove(unpacked());
  Put(packs(), ".unpacked", "a file");
  EXPECT_EQ(Use().size(), 1u);
  EXPECT_EQ(ReadFile(unpacked()), "a file");
  EXPECT_TRUE(kvl::PackDirs().empty());
}

// Two packs with one stem would share a folder: the later in name order is left out, and the
// first stays current from one start to the next.
TEST_F(AssetPacks, PacksWithOneStemDoNotShareAFolder) {
  WriteZip(packs() / "Rides.ZIP", {{"data/x.tga", "upper"}});
  WriteZip(packs() / "Rides.zip", {{"data/x.tga", "lower"}});
  EXPECT_EQ(Use(), (std::vector<std::string>{"asset pack: Rides.zip left out, as Rides.ZIP unpacks into the same folder",
                                             "asset pack: Rides.ZIP unpacked (1 file)", "asset pack: Rides.ZIP"}));
  EXPECT_EQ(Use(), (std::vector<std::string>{"asset pack: Rides.zip left out, as Rides.ZIP unpacks into the same folder",
                                             "asset pack: Rides.ZIP"}));
  EXPECT_EQ(ReadFile(unpacked() / "Rides" / "data" / "x.tga"), "upper");
}

}  // namespace
