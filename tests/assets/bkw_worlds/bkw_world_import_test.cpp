// The player's road for the sibling game: a whole kit copy dropped on the importer, with the player's
// own game editions in the data folder, becomes three converted worlds with their sprites, lobby
// islands, report and stamp; a second drop replaces them, and the bonus disk dropped later adds its
// rides to them.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "assets/bkw_worlds/bkw_convert.h"
#include "assets/formats/sam_check.h"
#include "assets/import/importer.h"
#include "launcher/startup.h"
#include "tests/kit/bkw_copy.h"
#include "tests/kit/bkw_donors.h"
#include "tests/kit/bkw_islands.h"
#include "tests/kit/bkw_world_copy.h"
#include "tests/support/cancel_points.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

const std::string kGolden = KVL_GOLDEN;

class BkwWorldImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSamTables();
    kit::WriteBkwDonorEditions(data);
  }

  ImportReport Drop(const fs::path& path) {
    ImporterConfig config;
    config.dataFolder = data.string();
    Importer importer(std::move(config));
    std::string error;
    EXPECT_TRUE(importer.Open(error)) << error;
    EXPECT_TRUE(importer.Start({path.string()}, error)) << error;
    return importer.Wait();
  }

  // The report with the places and the time of this run put back to what the golden file holds.
  std::string Report() const {
    std::string text = ReadFile(bkw / "converted.txt");
    const std::string root = dir.path().string();
    for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<dir>");
    return std::regex_replace(text, std::regex(R"(, [0-9]+ s\n)"), ", <seconds> s\n");
  }

  // The real program on the data folder, in a home of the test's own.
  test::ChildResult Launcher(const std::vector<std::string>& args) const {
    for (const char* folder : {"home", "tmp"}) fs::create_directories(dir / folder);
    std::vector<std::string> all = {"--data", data.string()};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunChild(KVL_LAUNCHER_EXE, all,
                          kvl::test::LauncherRunEnvironment(dir.path()),
                          120);
  }

  // A start of the launcher that converts stale content and then stops: --play of an edition the data
  // folder does not hold ends right after the start-up's work.
  test::ChildResult StartUp() const { return Launcher({"--play", "eur-pc"}); }

  // Every file of the converted worlds, by path below assets/bkw/data.
  std::set<std::string> Published() const {
    std::set<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(bkw / "data")) {
      if (item.is_regular_file()) files.insert(item.path().lexically_relative(bkw / "data").string());
    }
    return files;
  }

  std::string Ini(const std::string& key) const {
    const std::string text = ReadFile(data / "launcher.ini");
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "<none>";
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
  }

  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path bkw = data / "assets" / "bkw";
};

TEST_F(BkwWorldImportTest, ACopyBecomesThreeWorldsAndTheBonusDiskAddsItsRidesLater) {
  kit::BkwConvertibleCopy().WriteFolder(dir / "copy");
  ImportReport report = Drop(dir / "copy");
  ASSERT_EQ(report.bkwLines, std::vector<std::string>{"Rollmark AKA Brackwell: 3 worlds converted from the Rollmark copy."});

  const fs::path levels = bkw / "data" / "levels";
  for (const char* world : {"arabian", "water", "science"}) {
    SCOPED_TRACE(world);
    for (const char* name :
         {"features/Gates/Gates.sam", "rides/Twister/Twister.sam", "shops/Kebab/Kebab.sam", "rides/Rides.sam",
          "shops/Shops.sam", "rides/mystery.wad", "features/ground.wad", "features/groundc.wad", "advisor.wad",
          "terrain.wad", "sharetex.wad", "2dmap.tga", "scape.omp", "hoardings.map", "sky/Sky.md2",
          "sky/textures/Clouds.tga", "Music/MusicHD.sdt", "Sound/cat_AmbientSFX.map", "Sound/LobbyMusicHD.sdt",
          "Sound/cat_locallobbymusicBANK.map", "Sound/cat_locallobbymusicSFX.map", "Standard.sam", "BkwPeeps.sam",
          "BkwBins.sam", "BkwOutside.sam", "BkwUmbrellas.sam", "global.sam", "Hoardings.sam", "EndHoardings.sam"}) {
      EXPECT_TRUE(fs::exists(levels / world / name)) << name;
    }
    EXPECT_FALSE(fs::exists(levels / world / "features" / "Bench"));
    EXPECT_FALSE(fs::exists(levels / world / "BkwLake.sam"));
    // The world files the converter filtered are read whole by the game's own tables.
    for (const char* name : {"Standard.sam", "global.sam", "Hoardings.sam", "EndHoardings.sam"}) {
      EXPECT_EQ(SamUnreadableLine(name, ReadFile(levels / world / name)), 0u) << name;
    }
  }
  EXPECT_TRUE(fs::is_directory(bkw / "data" / "esprites"));
  EXPECT_TRUE(fs::is_directory(bkw / "data" / "lobby"));
  EXPECT_EQ(ReadFile(bkw / "converter.txt").substr(0, 3), "34\n");
  const std::string golden = ReadFile(fs::path(kGolden) / "bkw_converted.txt");
  EXPECT_EQ(Report(), golden);

  // A second drop replaces the worlds, the report says the same.
  std::ofstream(levels / "arabian" / "left.txt") << "from the first run";
  report = Drop(dir / "copy");
  ASSERT_EQ(report.bkwLines, std::vector<std::string>{"Rollmark AKA Brackwell: 3 worlds converted from the Rollmark copy."});
  EXPECT_FALSE(fs::exists(levels / "arabian" / "left.txt"));
  EXPECT_EQ(Report(), golden);

  // The bonus disk dropped on its own converts the remembered copy again with its rides.
  kit::BkwCopy::BonusDisk().WriteFolder(dir / "bonus");
  report = Drop(dir / "bonus");
  ASSERT_FALSE(report.addOnLines.empty());
  EXPECT_EQ(report.addOnLines.back().rfind("Rollmark Bonus Disk: added Carpet (Sultan Sands)", 0), 0u)
      << report.addOnLines.back();
  EXPECT_TRUE(fs::exists(levels / "arabian" / "rides" / "Carpet" / "Carpet.sam"));
  EXPECT_TRUE(fs::exists(levels / "water" / "shops" / "Shell" / "Shell.sam"));
  EXPECT_TRUE(fs::exists(levels / "science" / "features" / "Orb" / "Orb.sam"));
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("the add-on kept in assets/bkw/bonus (3 items added"),
            std::string::npos);
}

// The player's game holds a lobby.wad whose sea has no height grid, or one its header does not mark
// as the model's height field, so the islands get their waves but the sea cannot be widened: the
// import's line and the report say that the lobby's sea was left as it was, and why.
TEST_F(BkwWorldImportTest, ASeaThatCannotBeWidenedIsToldInTheLinesAndTheReport) {
  kit::BkwLobbySpec noGrid, unmarked;
  noGrid.seaHeightGrid = false;
  unmarked.seaGridMarked = false;
  const std::pair<kit::BkwLobbySpec, std::string> kCases[] = {
      {noGrid, "Base.MD2 has no height grid for the lobby's terrain"},
      {unmarked, "Base.MD2's height grid is not marked as a height field (header flag 0x2)"},
  };
  kit::BkwConvertibleCopy().WriteFolder(dir / "copy");
  for (const auto& [lobby, why] : kCases) {
    const std::vector<uint8_t> wad = kit::BkwLobbyWad(lobby);
    kit::WriteFiles(data / "assets" / "eur" / "Korvo Data" / "data",
                    {{"lobby.wad", std::string(wad.begin(), wad.end())}});
    const ImportReport report = Drop(dir / "copy");
    EXPECT_EQ(report.bkwLines, std::vector<std::string>{"Rollmark AKA Brackwell: 3 worlds converted from the Rollmark "
                                                        "copy; the lobby's sea was left as it was (" + why + ")."});
    const std::string text = ReadFile(bkw / "converted.txt");
    EXPECT_NE(text.find("\n    sea: " + why + ", the sea is the original's\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(bkw / "data" / "lobby" / "bkwsea")) << why;
  }
}

// The player's game holds a lobby.wad whose wave band is cut into quads far shorter than the usual
// (a fiftieth of a unit; a hundred-thousandth): ringing an island with them would take more quads than
// a mesh node holds, and the shortest would take gibibytes. The real program's import converts the
// worlds all the same, with islands without waves, and its report says why.
TEST_F(BkwWorldImportTest, AWaveBandOfTinyQuadsLeavesTheIslandsWithoutWaves) {
  kit::BkwConvertibleCopy().WriteFolder(dir / "copy");
  for (const float length : {0.02f, 0.00001f}) {
    kit::BkwLobbySpec lobby;
    lobby.waveLength = length;
    const std::vector<uint8_t> wad = kit::BkwLobbyWad(lobby);
    kit::WriteFiles(data / "assets" / "eur" / "Korvo Data" / "data",
                    {{"lobby.wad", std::string(wad.begin(), wad.end())}});
    const test::ChildResult run = Launcher({"--import", (dir / "copy").string()});
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("3 worlds converted"), std::string::npos) << length << "\n" << said;
    EXPECT_NE(ReadFile(bkw / "converted.txt")
                  .find("\n    waves: the wave band's quads are too small to ring an island, the islands have none\n"),
              std::string::npos)
        << length;
    EXPECT_FALSE(fs::exists(bkw / "data" / "lobby" / "arabian" / "ara_isleM1.md2")) << length;
    EXPECT_LT(run.maxRssKiB, 512 * 1024) << length;
  }
}

// A copy inside nested containers (an image in a zip, an image in a dropped folder) is remembered as
// a copy on its own is: the file on the disk and the way to the copy inside it. The report names both,
// a bonus disk dropped later converts the copy again through them, and so does a converter update.
// The importer's cancel reaches the conversion: set at the first cancel point once a world's files are
// being staged, the import ends there with no world published, no workspace left and the lock free for
// the next drop.
TEST_F(BkwWorldImportTest, ACancelDuringTheConversionLeavesNothingBehind) {
  kit::BkwConvertibleCopy().WriteFolder(dir / "copy");
  ImporterConfig config;
  config.dataFolder = data.string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const fs::path staging = data / "assets" / ".staging";
  bool seen = false;
  int pointsAfterCancel = 0;
  test::AtCancelPoints hold([&] {
    if (seen) {
      ++pointsAfterCancel;
      return;
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
      seen = seen || (it->is_regular_file(ec) && it->path().string().find("/bkw-") != std::string::npos);
    if (seen) importer.Cancel();
  });
  ASSERT_TRUE(importer.Start({(dir / "copy").string()}, error)) << error;
  const ImportReport report = importer.Wait();
  EXPECT_TRUE(seen) << "the import ended before a world was staged";
  EXPECT_EQ(pointsAfterCancel, 0) << "the conversion went on past its cancel";
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(report.bkwConverted);
  EXPECT_EQ(report.bkwLines, (std::vector<std::string>{"Rollmark AKA Brackwell copy recognised (Rollmark); " +
                                                       std::string(kBkwCancelled)}));
  EXPECT_FALSE(fs::exists(bkw / "data"));
  EXPECT_FALSE(fs::exists(bkw / "converted.txt"));
  EXPECT_EQ(ReadBkwConverterStamp(data), 0);
  for (const auto& entry : fs::directory_iterator(staging)) {
    EXPECT_NE(entry.path().filename().string().rfind("bkw-", 0), 0u) << entry.path();
  }

  // The next drop is not held up by the cancelled run's lock.
  ASSERT_EQ(Drop(dir / "copy").bkwLines,
            std::vector<std::string>{"Rollmark AKA Brackwell: 3 worlds converted from the Rollmark copy."});
}

// A wad of entries that all name the same stretch of data: small on the disk, as large as the entries
// times the data once unpacked.
std::string SharedDataWad(uint32_t entries, uint32_t dataBytes) {
  const uint32_t namesAt = 88 + 40 * entries;
  const uint32_t dataAt = namesAt + 8 * entries;
  std::string wad(dataAt + dataBytes, 'x');
  auto put = [&wad](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) wad[at + i] = static_cast<char>(value >> (8 * i));
  };
  wad.replace(0, 88, std::string(88, '\0'));
  wad.replace(0, 4, "DWMW");
  put(72, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    const size_t entry = 88 + 40 * size_t{i};
    wad.replace(entry, 40, std::string(40, '\0'));
    char name[16] = {};  // "m0000.b" and its zero fill the 8 bytes of a name
    std::snprintf(name, sizeof name, "m%04u.b", i % 10000);
    wad.replace(namesAt + 8 * i, 8, std::string(name, 8));
    put(entry + 4, namesAt + 8 * i);
    put(entry + 8, 8);
    put(entry + 12, dataAt);
    put(entry + 16, dataBytes);
  }
  return wad;
}

// An obstacle wad of about a mebibyte whose 1100 entries all name the same mebibyte of data: the real
// program's import refuses it as too much for a wad, before unpacking it, instead of holding more than
// a gibibyte of copies; nothing is published.
TEST_F(BkwWorldImportTest, AWadWhoseEntriesShareTheirDataIsRefusedBeforeItIsUnpacked) {
  kit::BkwCopy copy = kit::BkwConvertibleCopy();
  copy.File("Data/levels/arabian/obstacles/heap.wad", SharedDataWad(1100, 1u << 20));
  copy.WriteFolder(dir / "copy");

  const test::ChildResult run = Launcher({"--import", (dir / "copy").string()});
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find("obstacles/heap.wad: wad: its members hold more than 1073741824 bytes"), std::string::npos)
      << said;
  EXPECT_LT(run.maxRssKiB, 512 * 1024) << said;
  EXPECT_FALSE(fs::exists(bkw / "data"));
  EXPECT_EQ(ReadBkwConverterStamp(data), 0);
}

// Two obstacle wads of about a mebibyte each, unpacking to 100 MiB and 950 MiB, each within what one
// wad may hold: the real program's import keeps the first and refuses the second before unpacking it,
// as more than one world keeps in memory, rather than holding both; nothing is published.
TEST_F(BkwWorldImportTest, AWorldWhoseWadsTogetherUnpackTooLargeIsRefused) {
  kit::BkwCopy copy = kit::BkwConvertibleCopy();
  copy.File("Data/levels/arabian/obstacles/heap1.wad", SharedDataWad(100, 1u << 20));
  copy.File("Data/levels/arabian/obstacles/heap2.wad", SharedDataWad(950, 1u << 20));
  copy.WriteFolder(dir / "copy");

  const test::ChildResult run = Launcher({"--import", (dir / "copy").string()});
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find("obstacles/heap2.wad: the world's files would hold more than 1073741824 bytes in memory"),
            std::string::npos)
      << said;
  // The first wad, and its converted copy while it is made, are all that is held: never the second.
  EXPECT_LT(run.maxRssKiB, 640 * 1024) << said;
  EXPECT_FALSE(fs::exists(bkw / "data"));
  EXPECT_EQ(ReadBkwConverterStamp(data), 0);
}

// A cancel given while a world's item wads are being read stops the reading at the next wad: of a
// world with 40 further rides, the cancel is given once the first ride wad was opened, and the
// conversion opens no other. The opens are told by the kernel (inotify), looked at on the converting
// thread's own cancel points.
TEST_F(BkwWorldImportTest, ACancelWhileTheItemsAreReadStopsAtTheNextItem) {
  kit::BkwConvertibleCopy({.extraRides = 40}).WriteFolder(dir / "copy");
  const fs::path rides = dir / "copy" / "Data" / "levels" / "arabian" / "rides";
  ASSERT_TRUE(fs::is_directory(rides));
  ImporterConfig config;
  config.dataFolder = data.string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, rides.c_str(), IN_OPEN), 0);
  // Ride wads opened: before the conversion made its workspace (the import's own walk), and after.
  const fs::path staging = data / "assets" / ".staging";
  bool converting = false, cancelled = false;
  int openedWhileConverting = 0;
  auto opens = [watch] {
    int count = 0;
    alignas(inotify_event) char events[8192];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind("Ride", 0) == 0) ++count;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  };
  test::AtCancelPoints hold([&] {
    const int opened = opens();
    if (cancelled) {
      openedWhileConverting += opened;
      return;
    }
    if (!converting) {
      std::error_code ec;
      for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec))
        converting = converting || it->path().filename().string().rfind("bkw-", 0) == 0;
      return;  // what was opened so far is the walk's
    }
    if (opened > 0) {
      openedWhileConverting += opened;
      cancelled = true;
      importer.Cancel();
    }
  });
  ASSERT_TRUE(importer.Start({(dir / "copy").string()}, error)) << error;
  const ImportReport report = importer.Wait();
  openedWhileConverting += cancelled ? opens() : 0;
  close(watch);
  ASSERT_TRUE(cancelled) << "no ride wad was seen opened while converting";
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(openedWhileConverting, 1);
  EXPECT_FALSE(fs::exists(bkw / "data"));
}

// The player's game data holds a pipe where its lobby.wad goes: the real program's import does not wait
// on it for ever, it converts the worlds and its report tells the lobby file could not be read.
TEST_F(BkwWorldImportTest, APipeInPlaceOfTheLobbyFileIsNotWaitedFor) {
  const fs::path lobby = data / "assets" / "eur" / "Korvo Data" / "data" / "lobby.wad";
  fs::create_directories(lobby.parent_path());
  ASSERT_EQ(mkfifo(lobby.c_str(), 0644), 0);
  kit::BkwConvertibleCopy().WriteFolder(dir / "copy");
  const test::ChildResult run = Launcher({"--import", (dir / "copy").string()});
  const std::string said = run.out + run.err;
  EXPECT_NE(said.find("3 worlds converted"), std::string::npos) << said;
  EXPECT_NE(ReadFile(bkw / "converted.txt")
                .find("island screen: no Korvoland lobby.wad " + lobby.string() +
                      " (cannot be read: not a file), no waves and the original sea\n"),
            std::string::npos);
}

TEST_F(BkwWorldImportTest, ACopyInsideContainersIsRememberedAndConvertedAgainThroughThem) {
  const kit::BkwCopy copy = kit::BkwConvertibleCopy();
  kit::WriteFiles(dir.path(), {{"image.zip", kit::StoredZip({{"disc/copy.iso", copy.Iso()}})}});
  kit::WriteFiles(dir / "folder", {{"copy.iso", copy.Iso()}});

  // An image in a folder: the image is the file remembered.
  test::ChildResult r = Launcher({"--import", (dir / "folder").string()});
  const std::string image = fs::canonical(dir / "folder" / "copy.iso").string();
  ASSERT_TRUE(fs::exists(bkw / "converted.txt")) << r.err;
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("\nfrom: " + image + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(Ini("bkw_disc_path"), image);
  EXPECT_EQ(Ini("bkw_disc_member"), "");

  // An image in a zip: the zip, and the image's path within it.
  r = Launcher({"--import", (dir / "image.zip").string()});
  const std::string zip = fs::canonical(dir / "image.zip").string();
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("\nfrom: " + zip + " > disc/copy.iso\n"), std::string::npos) << r.err;
  EXPECT_EQ(Ini("bkw_disc_path"), zip);
  EXPECT_EQ(Ini("bkw_disc_member"), "disc/copy.iso");
  EXPECT_EQ(Ini("bkw_disc_sha256").size(), 64u);
  const std::set<std::string> converted = Published();

  // The bonus disk dropped later converts the remembered copy again with its rides.
  kit::BkwCopy::BonusDisk().WriteFolder(dir / "bonus");
  r = Launcher({"--import", (dir / "bonus").string()});
  EXPECT_EQ(r.err.find("no Rollmark AKA Brackwell copy is remembered"), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("the add-on kept in assets/bkw/bonus (3 items added"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(bkw / "data" / "levels" / "arabian" / "rides" / "Carpet" / "Carpet.sam"));

  // A converter update converts it again at the next start.
  std::ofstream(bkw / "converter.txt", std::ios::trunc) << "33\n";
  r = StartUp();
  EXPECT_EQ(ReadFile(bkw / "converter.txt").substr(0, 3), "34\n") << r.err;
  const std::string log = ReadFile(data / "logs" / "launcher.log");
  EXPECT_NE(log.find("Rollmark AKA Brackwell worlds converted again (converter 33 -> 34) from image.zip"),
            std::string::npos)
      << log;
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("\nfrom: " + zip + " > disc/copy.iso\n"), std::string::npos);
  for (const std::string& file : converted) EXPECT_TRUE(fs::exists(bkw / "data" / file)) << file;
}

// A start-up's reconversion and an import of the same folder at the same time, in two processes: the
// reconversion holds the data folder as an import does, the import waits its turn or is refused, and
// the worlds published are whole, never missing a file the conversion wrote.
TEST_F(BkwWorldImportTest, AStartUpReconversionAndAnImportInTwoProcessesPublishWholeWorlds) {
  // A copy with a large land and many rides, so that the conversion lasts while the import starts.
  kit::BkwConvertibleCopy({.terrainSide = 64, .obstacles = 6, .extraRides = 150}).WriteFolder(dir / "copy");
  ASSERT_EQ(Drop(dir / "copy").bkwLines.size(), 1u);
  const std::set<std::string> whole = Published();
  ASSERT_GT(whole.size(), 50u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::ofstream(bkw / "converter.txt", std::ios::trunc) << "33\n";
    // The start-up converts again; once its workspace is made, the import starts beside it. The
    // workspace's making is told by the kernel (inotify), which keeps the event for however late a
    // loaded machine lets this thread look: the folder itself can come and go before a look.
    const fs::path staging = data / "assets" / ".staging";
    fs::create_directories(staging);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, staging.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    test::ChildResult startUp;
    std::thread first([&] { startUp = StartUp(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool converting = false;
    while (!converting && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{watch, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) continue;
      alignas(inotify_event) char events[8192];
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        converting |= event->len > 0 && std::string(event->name).rfind("bkw-", 0) == 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    const test::ChildResult import = Launcher({"--import", (dir / "copy").string()});
    first.join();
    EXPECT_TRUE(converting) << "the start-up's conversion was not seen";
    // The import either converted after the start-up or was told the folder is busy; either way the
    // worlds are whole and the stamp is current.
    const bool refused = import.err.find("another launcher is using this data folder") != std::string::npos;
    const bool converted = import.err.find("3 worlds converted") != std::string::npos ||
                           import.out.find("3 worlds converted") != std::string::npos;
    EXPECT_TRUE(refused || converted) << import.out << import.err;
    EXPECT_EQ(Published(), whole);
    EXPECT_EQ(ReadFile(bkw / "converter.txt").substr(0, 3), "34\n") << startUp.err;
  }
}

}  // namespace
}  // namespace kvl::assets
