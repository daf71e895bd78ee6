// Icon sources dropped on the real program. Crafted ones, a resource fork whose type entries all name
// one long list of references and a drop of many icon files whose entries all name one large image,
// keep the import's icon work bounded in time and memory, and a termination request ends it promptly;
// icon files of unreadable images or of endless entries do not spend the budget a real icon after them
// needs, and those whose icon was not taken are logged. A link planted at the icon's temporary name is
// never written through.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/formats/icon.h"
#include "tests/kit/icon_sources.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An icon file of 2,048 entries all at one 1-bit 1024 x 1024 image, entry i claiming i bytes more of
// it, so that no two entries are the same: 166 KB, each entry 4 MB of pixels to decode.
std::vector<uint8_t> IcoOfOneLargeImage() {
  constexpr uint32_t kEntries = 2048, kEdge = 1024;
  const uint32_t imageAt = 6 + 16 * kEntries;
  const uint32_t header = 40 + 8, rows = kEdge / 8 * kEdge;
  std::vector<uint8_t> ico(imageAt + header + rows + kEntries, 0);
  PutLe(ico, 2, 1, 2);
  PutLe(ico, 4, kEntries, 2);
  for (uint32_t i = 0; i < kEntries; ++i) {
    PutLe(ico, 6 + 16 * i + 8, header + rows + i, 4);
    PutLe(ico, 6 + 16 * i + 12, imageAt, 4);
  }
  PutLe(ico, imageAt, 40, 4);
  PutLe(ico, imageAt + 4, kEdge, 4);
  PutLe(ico, imageAt + 8, 2 * kEdge, 4);
  PutLe(ico, imageAt + 12, 1, 2);
  PutLe(ico, imageAt + 14, 1, 2);
  PutLe(ico, imageAt + 44, 0xFFFFFF, 4);  // colour 1 white; colour 0 black
  for (uint32_t i = 0; i < rows; ++i) ico[imageAt + header + i] = static_cast<uint8_t>(i * 7);
  return ico;
}

// An icon file of 2,048 entries all at one 160,000-byte image that no reader takes (its header says
// it is 12 bytes long), entry i claiming i bytes less of it, so that no two entries are the same:
// 193 KB, 2,048 images of 160 KB each.
std::vector<uint8_t> IcoOfUnreadableImages() {
  constexpr uint32_t kEntries = 2048, kImage = 160000;
  const uint32_t imageAt = 6 + 16 * kEntries;
  std::vector<uint8_t> ico(imageAt + kImage, 0);
  PutLe(ico, 2, 1, 2);
  PutLe(ico, 4, kEntries, 2);
  for (uint32_t i = 0; i < kEntries; ++i) {
    PutLe(ico, 6 + 16 * i + 8, kImage - i, 4);
    PutLe(ico, 6 + 16 * i + 12, imageAt, 4);
  }
  PutLe(ico, imageAt, 12, 4);
  return ico;
}

// An icon file of 65,535 entries that name no image (each offset lies past the end): 1 MB of entries
// to look at and nothing to decode.
std::vector<uint8_t> IcoOfEntriesOnly() {
  constexpr uint32_t kEntries = 65535;
  std::vector<uint8_t> ico(6 + 16 * kEntries, 0);
  PutLe(ico, 2, 1, 2);
  PutLe(ico, 4, kEntries, 2);
  for (uint32_t i = 0; i < kEntries; ++i) {
    PutLe(ico, 6 + 16 * i + 8, 40, 4);
    PutLe(ico, 6 + 16 * i + 12, 0xFFFFFFF0u, 4);
  }
  return ico;
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

class IconImport : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "drop");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "tmp");
  }

  // `kvl_launcher --data DATA --import drop`; watch may signal the child.
  test::ChildResult Import(const test::ChildWatch& watch = {}) {
    return test::RunChild(KVL_LAUNCHER_EXE, {"--data", (dir / "data").string(), "--import", (dir / "drop").string()},
                          kvl::test::LauncherRunEnvironment(dir.path()),
                          120, watch);
  }

  test::TempDir dir;
};

// Crafted sources, each dropped alone. Without bounds, the fork's 512 x 65,536 references were
// gathered one by one (25 s and 1.2 GB for its 791 KB), and each icon file decoded 4 MB of pixels for
// every one of its 2,048 entries (7.2 s a file, the budget being the file's alone). Bounded, for the
// whole drop as for each file, the import costs little and the icon is still taken.
TEST_F(IconImport, CraftedSourcesCostLittleAndStillGiveTheIcon) {
  const std::vector<uint8_t> fork = kit::ForkOfSharedReferences(512, 65536);
  ASSERT_LT(fork.size(), 800000u);
  const std::vector<uint8_t> ico = IcoOfOneLargeImage();
  ASSERT_LT(ico.size(), 170000u);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> files;
    int width;
  };
  const std::vector<uint8_t> program = {'K', 'V', 'L'};
  std::vector<Case> cases = {
      {"a fork whose types all name one list", {{"Korvoland", &program}, {"Korvoland.rsrc", &fork}}, 32},
      {"a hundred icon files of one large image", {}, 1024},
  };
  for (int i = 0; i < 100; ++i) cases[1].files.emplace_back("korvoland-" + std::to_string(i) + ".ico", &ico);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "drop");
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "drop");
    for (const auto& [name, bytes] : c.files) Write(dir / "drop" / name, *bytes);
    const test::ChildResult r = Import();
    ASSERT_NE(r.exitCode, -1) << r.err;
    EXPECT_LT(r.cpuSeconds, 10.0) << r.err;
    EXPECT_LT(r.maxRssKiB, 400 * 1024) << r.err;
    IconImage kept;
    ASSERT_TRUE(ReadIconPng((dir / "data" / "icon.png").string(), kept)) << r.err;
    EXPECT_EQ(kept.width, c.width);
  }
}

// Crafted icon files dropped before a real one, in the drop's order.
// - Two of 2,048 unreadable images: each image was charged as if read whole, 160 KB, so the two spent
//   the import's 512 MB of icon work and the real icon was never read. An image that gives no picture
//   now costs what its reader looked at.
// - Five of 65,535 entries: each could look at 65,536 entries of the import's 262,144, so the five
//   spent them all, and nothing told why. Each now looks at no more than its share, and the log names
//   it with why its icon was not taken.
// - Sixteen and more, of endless entries or of 300 one-pixel pictures: each spent its share, a
//   sixteenth of the import's entries or images, so after sixteen the import had spent them all and
//   the real icon was not read ("icon not taken from 5 more icon sources"; with the pictures, a 1 x 1
//   icon.png). Each source now keeps a floor that what came before cannot take, which the real icon
//   needs far less than.
// Either way there was no icon.png of the real icon; now the real icon is kept.
TEST_F(IconImport, CraftedIconFilesLeaveRoomForTheRealIcon) {
  const std::vector<uint8_t> unreadable = IcoOfUnreadableImages();
  ASSERT_GT(unreadable.size(), 190000u);
  ASSERT_LT(unreadable.size(), 200000u);
  const std::vector<uint8_t> entries = IcoOfEntriesOnly();
  const std::vector<uint8_t> dot = kit::DibOf(kit::IconPicture(1, 1, 9)).Bytes();
  const std::vector<uint8_t> dots = kit::IcoFile(std::vector<std::vector<uint8_t>>(300, dot));
  const char* const tooManyEntries = "it has more entries than one icon source may look at (16383)";
  const struct {
    const char* name;
    const std::vector<uint8_t>* crafted;
    int count;
    const char* logged;  // why each is named in the log; nullptr: not named
  } cases[] = {
      {"unreadable images", &unreadable, 2, nullptr},
      {"endless entries", &entries, 5, tooManyEntries},
      {"twenty of endless entries", &entries, 20, tooManyEntries},
      {"twenty of 300 one-pixel pictures", &dots, 20, nullptr},
  };
  constexpr int kNamed = 15;  // the log names so many sources, then counts the others
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "drop");
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "drop");
    // Named so that the drop's order is the number's: korvoland-00.ico, korvoland-01.ico, ...
    auto crafted = [](int i) { return std::string("korvoland-") + (i < 10 ? "0" : "") + std::to_string(i) + ".ico"; };
    for (int i = 0; i < c.count; ++i) Write(dir / "drop" / crafted(i), *c.crafted);
    const IconImage picture = kit::IconPicture(32, 32, 5);
    Write(dir / "drop" / "kv.ico", kit::IcoFile({kit::DibOf(picture).Bytes()}));
    const test::ChildResult r = Import();
    ASSERT_NE(r.exitCode, -1) << r.err;
    IconImage kept;
    std::string source;
    ASSERT_TRUE(ReadIconPng((dir / "data" / "icon.png").string(), kept, &source)) << r.out << r.err;
    EXPECT_EQ(kept.pixels, picture.pixels);
    EXPECT_NE(source.find("kv.ico"), std::string::npos) << source;
    const std::string log = test::ReadFile(dir / "data" / "logs" / "launcher.log");
    for (int i = 0; i < std::min(c.count, kNamed) && c.logged; ++i) {
      const std::string line = "import: icon not taken from drop/" + crafted(i) + ": " + c.logged + "\n";
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    if (c.logged && c.count > kNamed) {
      const std::string others =
          "import: icon not taken from " + std::to_string(c.count - kNamed) + " more icon sources\n";
      EXPECT_NE(log.find(others), std::string::npos) << others << log;
    }
    if (!c.logged) {
      EXPECT_EQ(log.find("icon not taken"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("icon not taken from drop/kv.ico"), std::string::npos) << log;
  }
}

// A termination request while the fork is read ends the import promptly (it took 13.7 s when the
// reader did not look at the cancel). The request goes once the import has begun.
TEST_F(IconImport, TerminationEndsAnImportOfACraftedForkPromptly) {
  const std::vector<uint8_t> fork = kit::ForkOfSharedReferences(512, 65536);
  for (int i = 0; i < 2; ++i) {
    Write(dir / "drop" / ("Korvoland " + std::to_string(i)), {'K', 'V', 'L'});
    Write(dir / "drop" / ("Korvoland " + std::to_string(i) + ".rsrc"), fork);
  }
  std::optional<std::chrono::steady_clock::time_point> signalled;
  const test::ChildResult r = Import([&](int pid, const std::string&, const std::string& err) {
    if (!signalled && err.find("import: into the data folder") != std::string::npos) {
      kill(pid, SIGTERM);
      signalled = std::chrono::steady_clock::now();
    }
  });
  const double afterSignal =
      signalled ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *signalled).count() : 0;
  ASSERT_NE(r.exitCode, -1) << r.err;
  EXPECT_LT(afterSignal, 5.0) << r.err;
  EXPECT_LT(r.maxRssKiB, 400 * 1024) << r.err;
}

// A symbolic or a hard link planted at DATA/icon.png.part, aimed at a file of the player's: the file
// keeps its bytes and the icon is written whole all the same.
TEST_F(IconImport, ALinkPlantedAtTheIconsTemporaryNameIsNotWrittenThrough) {
  const IconImage picture = kit::IconPicture(32, 32, 3);
  Write(dir / "drop" / "kv.ico", kit::IcoFile({kit::DibOf(picture).Bytes()}));
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    Write(dir / "mine.txt", {'m', 'i', 'n', 'e'});
    if (hard) {
      fs::create_hard_link(dir / "mine.txt", dir / "data" / "icon.png.part");
    } else {
      fs::create_symlink(dir / "mine.txt", dir / "data" / "icon.png.part");
    }
    const test::ChildResult r = Import();
    ASSERT_NE(r.exitCode, -1) << r.err;
    EXPECT_TRUE(test::ReadFile(dir / "mine.txt") == "mine") << "the player's file was written through";
    EXPECT_FALSE(fs::is_symlink(dir / "data" / "icon.png"));
    IconImage kept;
    ASSERT_TRUE(ReadIconPng((dir / "data" / "icon.png").string(), kept)) << r.err;
    EXPECT_EQ(kept.pixels, picture.pixels);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "data" / "icon.png.part")));
  }
}

}  // namespace
}  // namespace kvl::assets
