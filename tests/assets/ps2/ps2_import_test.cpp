// The road a player takes with a PlayStation 2 disc: dropped on the importer as a folder or an ISO image,
// recognised, its characters converted into model packs the game reads, and the content reported ready.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "assets/import/importer.h"
#include "assets/ps2/ps2_convert.h"
#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "host/bkw_content.h"
#include "launcher/launcher_settings.h"
#include "launcher/ui/import_backend.h"
#include "tests/kit/game_data.h"
#include "tests/kit/ps2_disc.h"
#include "tests/support/cancel_points.h"
#include "tests/support/child_process.h"
#include "tests/support/process_reads.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kvl::test::BytesReadByProcess;

class Ps2Import : public ::testing::Test {
 protected:
  void SetUp() override { kit::SetPs2KitRegions(); }
  void TearDown() override { Ps2Regions().clear(); }

  ImportReport Import(const std::string& data, const std::string& path) {
    ImporterConfig config;
    config.dataFolder = data;
    Importer importer(std::move(config));
    std::string error;
    EXPECT_TRUE(importer.Open(error)) << error;
    return importer.Import({path});
  }
  bool Ready(const std::string& data) {
    ui::ImporterBackend backend(data);
    std::string error;
    EXPECT_TRUE(backend.Open(error)) << error;
    mods::Mod mod;
    mod.key = "ps2-characters";
    mod.content = "ps2";
    return launcher::ModContentReady(backend, mod);
  }

  test::TempDir dir;
};

TEST_F(Ps2Import, TheKitDiscAsAFolderAndAsAnImageBecomesTheCharacterPacks) {
  const fs::path disc = dir / "PS2DISC";
  kit::WritePs2KitDisc(disc, kit::Ps2KitDiscFiles());
  ASSERT_TRUE(kit::Ps2KitIso(disc, dir / "ps2.iso"));

  for (const fs::path& dropped : {disc, dir / "ps2.iso"}) {
    const std::string data = (dir / ("data-" + dropped.filename().string())).string();
    EXPECT_FALSE(Ready(data));
    const ImportReport report = Import(data, dropped.string());
    EXPECT_TRUE(report.errors.empty()) << dropped << ": " << report.errors.front();
    EXPECT_EQ(report.ps2Lines, (std::vector<std::string>{
                                   "PS2 Guest Models: 24 characters converted from the US PlayStation 2 disc (" +
                                   std::string(kit::kPs2KitUsBoot) + ")."}))
        << dropped;
    EXPECT_TRUE(report.ps2Converted);

    const fs::path content = fs::path(data) / "assets" / "ps2";
    EXPECT_EQ(test::ReadFile(content / "converter.txt"), "1\n");
    EXPECT_EQ(ReadPs2ConverterStamp(data), kPs2ConverterVersion);
    EXPECT_TRUE(Ready(data)) << dropped;
    // The launcher takes only the converter's own version as ready: a stamp of another number is not.
    std::ofstream(content / "converter.txt", std::ios::trunc) << kPs2ConverterVersion + 1 << "\n";
    EXPECT_FALSE(Ready(data)) << dropped;
    std::ofstream(content / "converter.txt", std::ios::trunc) << kPs2ConverterVersion << "\n";
    size_t packs = 0, textures = 0;
    for (const auto& entry : fs::directory_iterator(content)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_directory()) {
        EXPECT_EQ(name, "tex");
        continue;
      }
      if (name == "converter.txt") continue;
      EXPECT_EQ(entry.path().extension(), ".p2m") << name;
      for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
      // Every pack passes the game's own checks, and its textures lie in "tex".
      const std::string bytes = test::ReadFile(entry.path());
      Ps2Pack pack;
      std::string error;
      EXPECT_TRUE(ReadPs2Pack(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pack, error))
          << name << ": " << error;
      for (const std::string& texture : pack.textures)
        EXPECT_TRUE(fs::is_regular_file(content / "tex" / (texture + ".tga"))) << texture;
      ++packs;
    }
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(content / "tex")) ++textures;
    EXPECT_EQ(packs, 24u) << dropped;
    EXPECT_EQ(textures, 25u) << dropped;
    EXPECT_FALSE(fs::exists(fs::path(data) / "assets" / "ps2.converting"));
  }
}

TEST_F(Ps2Import, ARefusedDiscIsReportedOnOneLine) {
  const fs::path disc = dir / "PS2DISC";
  std::map<std::string, std::vector<uint8_t>> files = kit::Ps2KitDiscFiles();
  files.erase(kit::kPs2KitUsBoot);
  kit::WritePs2KitDisc(disc, files);
  const ImportReport report = Import((dir / "data").string(), disc.string());
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("PlayStation 2 disc refused: " + std::string(kit::kPs2KitUsBoot) + " is missing"),
            std::string::npos)
      << report.errors[0];
  EXPECT_TRUE(report.ps2Lines.empty());
  EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "ps2"));
}

// A model whose first mesh lists 8,192 strip groups of 255 strips each, all naming one table of 255
// empty strips: a 300 KB file listing two million strips (the parse held each of them, and the counts
// allowed billions in one file). Strips are records of the file, so no more are read than it
// holds, and the disc is refused on its line.
TEST_F(Ps2Import, AModelListingMoreStripsThanItsFileHoldsIsRefused) {
  std::vector<kit::Ps2WadMember> members = kit::Ps2KitWadMembers();
  std::vector<uint8_t>& model = members.front().bytes;  // the first character's model
  ASSERT_TRUE(members.front().path.ends_with(".mps")) << members.front().path;
  auto put = [&](uint64_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) model[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  const uint32_t node = model[72] | model[73] << 8 | model[74] << 16 | uint32_t{model[75]} << 24;
  model.resize((model.size() + 3) / 4 * 4, 0);
  const auto strips = static_cast<uint32_t>(model.size());
  model.resize(model.size() + 255 * 16, 0);  // empty strips at offset 0
  constexpr uint32_t kGroups = 8192;
  const auto groups = static_cast<uint32_t>(model.size());
  model.resize(model.size() + kGroups * 32, 0);
  for (uint32_t g = 0; g < kGroups; ++g) {
    put(groups + 32 * g + 4, strips, 4);
    model[groups + 32 * g + 8] = 255;
  }
  put(node + 100, kGroups, 2);
  put(node + 104, groups, 4);
  const fs::path disc = dir / "PS2DISC";
  std::map<std::string, std::vector<uint8_t>> files = kit::Ps2KitDiscFiles();
  files["DATA/DATA.WAD"] = kit::Ps2Wad(members);
  kit::WritePs2KitDisc(disc, files);
  const ImportReport report = Import((dir / "data").string(), disc.string());
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_NE(report.errors[0].find("PlayStation 2 disc refused: Chars/" + std::string(Ps2Characters()[0].name) +
                                  "/: model: the model lists more strips than its file holds"),
            std::string::npos)
      << report.errors[0];
  EXPECT_TRUE(report.ps2Lines.empty());
  EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "ps2"));
}

// An animation set of 7 KB whose 16 clips all name one table of 100 bone tracks, each naming the same
// 255 rotation and 255 position keys: 7 MB of records, held as 15 MB of keys (and the counts allowed
// billions). Shared records are allowed up to 16 bytes listed per byte of the file; this set is
// refused when the characters are converted.
TEST_F(Ps2Import, AnAnimationSetListingFarMoreThanItsFileHoldsIsRefused) {
  constexpr uint32_t kClips = 16;
  constexpr uint32_t kTracks = 100;
  std::vector<uint8_t> set(36, 0);
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) set.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  set[28] = 1;
  set[32] = 36;
  const uint32_t clipTable = 44;
  const uint32_t trackTable = clipTable + 28 * kClips;
  const uint32_t rotations = trackTable + 20 * kTracks;
  const uint32_t positions = rotations + 255 * 10;
  put(kClips, 4);
  put(clipTable, 4);
  for (uint32_t c = 0; c < kClips; ++c) {
    put(0x20, 4), put(10, 4), put(kTracks, 2), put(0, 6), put(trackTable, 4), put(0, 8);
  }
  for (uint32_t t = 0; t < kTracks; ++t) {
    put(0, 8), put(255, 1), put(255, 1), put(0, 2), put(rotations, 4), put(positions, 4);
  }
  for (int k = 0; k < 255; ++k) put(0, 2), put(0, 6), put(32767, 2);
  for (int k = 0; k < 255; ++k) put(0, 8);
  std::vector<kit::Ps2WadMember> members = kit::Ps2KitWadMembers();
  ASSERT_TRUE(members[1].path.ends_with(".aps")) << members[1].path;
  members[1].bytes = set;  // the first character's animation set
  const fs::path disc = dir / "PS2DISC";
  std::map<std::string, std::vector<uint8_t>> files = kit::Ps2KitDiscFiles();
  files["DATA/DATA.WAD"] = kit::Ps2Wad(members);
  kit::WritePs2KitDisc(disc, files);
  const ImportReport report = Import((dir / "data").string(), disc.string());
  ASSERT_EQ(report.ps2Lines.size(), 1u);
  EXPECT_NE(report.ps2Lines[0].find(std::string(Ps2Characters()[0].name) +
                                    ": animation set: the animation set lists more than its file holds"),
            std::string::npos)
      << report.ps2Lines[0];
  EXPECT_FALSE(report.ps2Converted);
  EXPECT_FALSE(fs::exists(dir / "data" / "assets" / "ps2"));
}

// Recognising a disc reads its link file whole (up to 256 MiB), and the link file's walk may list a
// million entries: a cancel meanwhile is heeded within a MiB, with no refusal reported.
TEST_F(Ps2Import, ACancelStopsTheReadingOfTheDiscsLinkFile) {
  const fs::path disc = dir / "PS2DISC";
  std::map<std::string, std::vector<uint8_t>> files = kit::Ps2KitDiscFiles();
  files["DATA/DATA.WAD"].assign(48u << 20, 0);
  kit::WritePs2KitDisc(disc, files);
  ImporterConfig config;
  config.dataFolder = (dir / "data").string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const uint64_t readBefore = BytesReadByProcess();
  bool cancelled = false;
  test::AtCancelPoints hold([&] {
    if (!cancelled && BytesReadByProcess() - readBefore >= (1u << 20)) {
      cancelled = true;
      importer.Cancel();
    }
  });
  ASSERT_TRUE(importer.Start({disc.string()}, error)) << error;
  const ImportReport report = importer.Wait();
  EXPECT_TRUE(report.cancelled);
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  EXPECT_TRUE(report.ps2Lines.empty());
  EXPECT_LT(BytesReadByProcess() - readBefore, 8u << 20);
}

// The importer's cancel (the window's Cancel, or SIGINT or SIGTERM to --import) reaches the conversion:
// set at a cancel point while a character's frames are posed, the import ends there with nothing of the
// set published.
TEST_F(Ps2Import, ACancelDuringTheConversionLeavesNothingBehind) {
  const fs::path disc = dir / "PS2DISC";
  std::map<std::string, std::vector<uint8_t>> files = kit::Ps2KitDiscFiles();
  files["DATA/DATA.WAD"] = kit::Ps2Wad(kit::Ps2KitWadMembersWithLargeFirst());
  kit::WritePs2KitDisc(disc, files);
  const fs::path data = dir / "data";
  ImporterConfig config;
  config.dataFolder = data.string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  bool seen = false;
  int pointsAfterCancel = 0;
  test::AtCancelPoints hold([&] {
    if (seen) {
      ++pointsAfterCancel;
      return;
    }
    std::error_code ec;
    for (fs::directory_iterator it(data / "assets" / "ps2.converting", ec), end; !ec && it != end; it.increment(ec))
      seen = seen || it->path().extension() == ".part";
    if (seen) importer.Cancel();
  });
  ASSERT_TRUE(importer.Start({disc.string()}, error)) << error;
  const ImportReport report = importer.Wait();
  EXPECT_TRUE(seen) << "the import ended before a pack was begun";
  EXPECT_EQ(pointsAfterCancel, 0) << "the conversion went on past its cancel";
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(report.ps2Converted);
  EXPECT_EQ(report.ps2Lines, (std::vector<std::string>{"PlayStation 2 disc recognised (US, " +
                                                       std::string(kit::kPs2KitUsBoot) + "); " + kPs2Cancelled}));
  EXPECT_FALSE(fs::exists(data / "assets" / "ps2"));
  EXPECT_FALSE(fs::exists(data / "assets" / "ps2.converting"));
  EXPECT_EQ(ReadPs2ConverterStamp(data.string()), 0);
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".frames")) << entry.path();
  }
}

// The real program started with the PlayStation 2 characters' mod on while a pipe stands where the
// converter's stamp goes: the stamp is not waited on, it counts as none, and the game starts with the
// mod left off as locked.
TEST_F(Ps2Import, APipeInPlaceOfTheStampIsNotWaitedForAtTheStart) {
  const fs::path data = dir / "data";
  kit::Minimal().WriteDataFolder(data, Edition::Eur);
  std::ofstream(data / "launcher.ini", std::ios::app) << "mod.ps2-characters=1\n";
  const fs::path stamp = Ps2ConverterStampPath(data.string());
  fs::create_directories(stamp.parent_path());
  ASSERT_EQ(mkfifo(stamp.c_str(), 0644), 0);
  fs::create_directories(dir / "home");
  const test::ChildResult run =
      test::RunChild(KVL_LAUNCHER_KIT_EXE,
                     {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"},
                     {{"HOME", (dir / "home").string()},
                      {"XDG_DATA_HOME", (dir / "xdg").string()},
                      {"TMPDIR", dir.path().string()},
                      {"KVL_GAME_DIR", ""},
                      {"KVL_PS2_ROOT", ""},
                      {"SDL_VIDEO_DRIVER", "offscreen"}},
                     120);
  ASSERT_NE(run.exitCode, -1) << "the game did not end: still waiting when the hang ceiling was reached";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string log = test::ReadFile(data / "logs" / "launcher.log");
  const size_t at = log.find("mods: ps2-characters ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_TRUE(line.ends_with(" is on but locked (no content in assets/ps2); left off")) << line;
}

}  // namespace
}  // namespace kvl::assets
