// Play start over a kit data folder: the bonus CD's rides and a switched-on content mod's ride
// open and list as if they lay in the game folder, and the start-up's lines say so.
#include <gtest/gtest.h>

#include <fstream>

#include "base/config.h"
#include "content/ride_badges.h"
#include "host/dir_listing.h"
#include "host/file_handles.h"
#include "host/game_paths.h"
#include "launcher/launcher_settings.h"
#include "launcher/ui/import_backend.h"
#include "tests/kit/content_rides.h"
#include "tests/kit/game_data.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Edition;

bool LogHolds(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// The kit's European edition with the saffron edition ready and its CD's rides in place.
fs::path WriteSaffronDataFolder(const fs::path& data) {
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  kvl::kit::GameData().WriteDataFolder(data, Edition::Saffron);
  const fs::path cd = data / "assets" / "saffron";
  kvl::kit::WriteBonusCd(cd, {{"_snake_1.wad", "data\\levels\\jungle\\rides"}, {"_tower_31.wad", "data:levels:space:features"}});
  return cd;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const kvl::DirEntry& e : kvl::ListGameFolder(folder)) names.push_back(e.name);
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string ReadThroughTheGame(const char* gamePath) {
  using namespace NS_Tessel;
  HANDLE h = CreateFile(gamePath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(not opened)";
  std::string text(GetFileSize(h, nullptr), '\0');
  DWORD done = 0;
  ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(h);
  return text;
}

TEST(PlayStart, BonusAndContentRidesLieInTheGameFolder) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  const fs::path cd = WriteSaffronDataFolder(data);
  const fs::path wheel = kvl::kit::WriteContentRide(
      data / "assets" / "extra", {.ride = "Wheel", .number = 201, .name = "Big Wheel", .files = {{"wheel.rse", "rse"}}});
  std::ofstream(data / "launcher.ini", std::ios::app) << "mod.extra-rides=1\n";

  kvl::mods::Mod mod;
  mod.key = "extra-rides";
  mod.title = "Extra Rides";
  mod.version = "1.0";
  mod.editions = 1 | 2 | 4;
  mod.content = "extra";
  kvl::mods::SetCatalogForTests({mod});

  kvl::ui::ImporterBackend backend(data.string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.Status(Edition::Saffron).unlocked);
  kvl::ui::LaunchChoice choice;
  choice.edition = Edition::Eur;
  choice.saffronRides = true;
  const std::string game = backend.importer->GameFolder(Edition::Eur);
  testing::internal::CaptureStderr();
  kvl::launcher::SetUpRidesAndMods(backend, choice, game);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(LogHolds(log, "Saffron rides: on, 2 rides overlaid from assets/saffron\n")) << log;
  EXPECT_TRUE(LogHolds(log, "mods: 1 content rides overlaid")) << log;
  EXPECT_TRUE(LogHolds(log, "ride badges: on, 2 Saffron rides, 0 PlayStation rides (the launcher's Settings)")) << log;
  EXPECT_EQ(gRideBadgeSaffron,
            (std::vector<std::string>{"data/levels/jungle/rides/_snake_1", "data/levels/space/features/_tower_31"}));

  const kvl::Config saved = kvl::config();
  kvl::config().gameFolder = game;
  kvl::config().userFolder = dir / "user";
  fs::create_directories(dir / "user");

  EXPECT_EQ(kvl::FindHostPath("data:levels:jungle:rides:_snake_1.wad"), (cd / "_snake_1.wad").string());
  EXPECT_EQ(ReadThroughTheGame("Data:Levels:Jungle:Rides:_SNAKE_1.WAD"), kvl::test::ReadFile(cd / "_snake_1.wad"));
  EXPECT_TRUE(Holds(Names("data:levels:jungle:rides"), "_snake_1.wad"));
  EXPECT_TRUE(Holds(Names("data:levels"), "jungle"));  // the kit's own world folder, listed once
  EXPECT_TRUE(Holds(Names("data:levels"), "space"));   // a world folder only the overlays have

  EXPECT_EQ(kvl::FindHostPath("data/levels/space/rides/wheel/wheel.sam"), (wheel / "Wheel.sam").string());
  EXPECT_EQ(ReadThroughTheGame("data:levels:space:rides:wheel:wheel.rse"), "rse");
  EXPECT_EQ(Names("data:levels:space:rides"), std::vector<std::string>{"Wheel"});
  EXPECT_EQ(Names("data:levels:space:rides:Wheel"), (std::vector<std::string>{"wheel.rse", "Wheel.sam"}));

  kvl::config() = saved;
  kvl::UseSaffronRides({}, nullptr);
  kvl::UseContentRides({}, {}, nullptr);
  kvl::UseRideBadges(false, {}, {});
  kvl::mods::SetCatalogForTests({});
}

// The real program's play start over the data folder, three passes without a window; false with
// its error stream when it fails, else its log.
bool PlayStartOf(const fs::path& dir, const fs::path& data, std::string* log) {
  fs::create_directories(dir / "home");
  const kvl::test::ChildResult r = kvl::test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--play", "eur", "--resolution", "640x480", "--frames", "3"},
      {{"SDL_VIDEO_DRIVER", "offscreen"},
       {"KVL_FIXED_CLOCK", "31000"},
       {"HOME", (dir / "home").string()},
       {"XDG_DATA_HOME", (dir / "xdg").string()},
       {"KVL_GAME_DIR", ""}});
  *log = r.exitCode == 0 ? kvl::test::ReadFile(data / "logs" / "launcher.log") : r.err;
  return r.exitCode == 0;
}

// The real program's play start over the same data folder: the bonus rides and the badges are on.
TEST(PlayStart, TheProgramLaysTheBonusRidesOver) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  WriteSaffronDataFolder(data);
  std::string log;
  ASSERT_TRUE(PlayStartOf(dir.path(), data, &log)) << log;
  EXPECT_TRUE(LogHolds(log, "Saffron rides: on, 2 rides overlaid from assets/saffron\n")) << log;
  EXPECT_TRUE(LogHolds(log, "ride badges: on, 2 Saffron rides, 0 PlayStation rides (the launcher's Settings)")) << log;
}

// The real program's play start with the PlayStation rides' mod on and two rides in its content
// folder: one numbered 201, and one whose settings give a number past 32 bits that would come round
// to 210. Only the first is laid over the game; the start-up's log names the other, held at the
// end of the range, as out of it.
TEST(PlayStart, AContentRideNumberPastItsRangeIsLeftOut) {
  kvl::test::TempDir dir;
  const fs::path data = dir / "data";
  kvl::kit::Minimal().WriteDataFolder(data, Edition::Eur);
  const fs::path rides = data / "assets" / "ps1";
  kvl::kit::WriteContentRide(rides, {.ride = "Wheel", .number = 201});
  const fs::path huge = kvl::kit::WriteContentRide(rides, {.ride = "Huge"});
  std::ofstream(huge / "Huge.sam", std::ios::binary | std::ios::trunc) << "Info.DownloadedRideNumber\t4294967506\r\n";
  std::ofstream(data / "launcher.ini", std::ios::app) << "mod.ps1-rides=1\n";
  std::string log;
  ASSERT_TRUE(PlayStartOf(dir.path(), data, &log)) << log;
  EXPECT_TRUE(LogHolds(log, "mods: 1 content rides overlaid\n")) << log;
  EXPECT_TRUE(LogHolds(log, "mods: content ride left out: data/levels/space/rides/huge: Info.DownloadedRideNumber "
                            "2147483647 is not 201 to 256\n"))
      << log;
}

}  // namespace
