// launcher.ini's settings and mods as the game gets them, over a data folder made by the test.
#include "launcher/launcher_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/game_switches.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "launcher/crash_report.h"
#include "launcher/hooks.h"
#include "launcher/ui/import_backend.h"
#include "platform/gamework.h"
#include "platform/gfx.h"
#include "platform/handoff.h"
#include "platform/key_repeat.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::TempDir;

// The ini stream is a temporary, so the text is flushed and the file closed before the backend is
// made on the folder. `dir` is declared first and so destroyed last: the backend goes before the
// folder it was opened on.
struct SettingsFolder {
  TempDir dir;
  std::unique_ptr<kvl::ui::ImporterBackend> backend;
  explicit SettingsFolder(const std::string& ini) {
    std::ofstream(dir / "launcher.ini") << ini;
    backend = std::make_unique<kvl::ui::ImporterBackend>(dir.path().string());
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns from its function, which GoogleTest
    // does not support in a constructor.
    EXPECT_TRUE(backend->Open(error)) << error;
  }
};

// Gives back what was printed to stderr and changes `settings` in place. The backend is destroyed
// on return, so callers can judge a setting only by the text, by `settings` and by the global
// variables it left behind.
std::string Apply(const std::string& ini, kvl::Config& settings) {
  SettingsFolder folder(ini);
  // Capturing starts once the folder is open, so nothing printed by Open can pass for a line about
  // a setting.
  testing::internal::CaptureStderr();
  kvl::launcher::ApplyGameSettings(*folder.backend, settings, false);
  return testing::internal::GetCapturedStderr();
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// Some defaults are logged and some are silent: draw distance and sound picks have a line even
// with nothing in the ini, while interface size and graphics must have none.
TEST(LauncherSettings, EmptyIniGivesTheDefaults) {
  kvl::Config settings;
  const std::string log = Apply("", settings);
  EXPECT_EQ(settings.debugOptions[1], 0xFF);
  EXPECT_TRUE(Has(log, "draw distance: farther (the launcher's Settings)")) << log;
  EXPECT_EQ(gPortDrawDistance, 1);
  EXPECT_EQ(gUIScale, 1.0f);
  EXPECT_FALSE(Has(log, "interface size"));
  EXPECT_TRUE(Has(log, "sound picks: varied, as on the PC (the launcher's Settings)"));
  EXPECT_EQ(gPortFreeCamera, 0);
  EXPECT_FALSE(Has(log, "graphics:"));
  EXPECT_EQ(kvl::gfx::gFrameLimit, 0);
  EXPECT_TRUE(kvl::gPortReleaseKeyA);
  // The key hooks are process-wide and stay set once a setting has turned them on. These two
  // checks hold because GoogleTest runs a suite's tests in the order they are defined, with the
  // rows that set the hooks coming later.
  EXPECT_EQ(kvl::gPortKeyTogether, nullptr);
  EXPECT_EQ(kvl::gPortStrayKeyUp, nullptr);
}

TEST(LauncherSettings, ValuesAndTheirLines) {
  struct Row {
    std::string ini;
    std::string line;  // a line that must be logged; empty: none checked
    // A nullptr here makes an empty function, which the loop skips; such rows are judged by their
    // log line alone.
    std::function<bool(const kvl::Config&)> check;
  };
  // Order matters where rows share a global. The several_keys row wants gPortStrayKeyUp still
  // null, so it must stand above the wasd_camera row that sets it. The frame limit of 20 comes
  // after the 60, so it also shows that a refused value goes back to 0 instead of keeping the last
  // one. In the long free camera row, 2.6 is brought to the nearest quarter, 2.50, the unknown
  // "moves" falls back to zoom, and the fly speed, not given, is 1.00.
  const Row rows[] = {
      {"fullscreen=0\n", "full screen off (the launcher's Settings): the game plays in a window",
       [](const kvl::Config& c) { return c.debugOptions[1] == 0; }},
      {"draw_distance=near\n", "draw distance: farther", [](const kvl::Config&) { return gPortDrawDistance == 1; }},
      {"draw_distance=original\n", "draw distance: original", [](const kvl::Config&) { return gPortDrawDistance == 0; }},
      {"interface_size=85\n", "interface size: 85%", [](const kvl::Config&) { return gUIScale == 0.85f; }},
      {"interface_size=100\n", "", [](const kvl::Config&) { return gUIScale == 1.0f; }},
      {"pc_sound_picks=0\n", "sound picks: the Mac's", [](const kvl::Config&) { return gPortPcSoundPicks == 0; }},
      {"renderer=metal\n", "renderer: launcher.ini's renderer=metal is neither vulkan nor opengl; the default is kept",
       nullptr},
      {"visitor_limit=9\n", "park rules: launcher.ini's visitor_limit=9 is ignored", nullptr},
      {"several_keys=1\n", "several keys at once",
       [](const kvl::Config&) { return kvl::gPortKeyTogether == PortKeyTogetherHook && !kvl::gPortStrayKeyUp; }},
      {"wasd_camera=1\n", "W A S D move the camera",
       [](const kvl::Config&) { return kvl::gPortStrayKeyUp == PortWasdStrayKeyUpHook; }},
      {"frame_rate_limit=60\n", "frame rate limit: at most 60 frames a second",
       [](const kvl::Config&) { return kvl::gfx::gFrameLimit == 60; }},
      {"frame_rate_limit=20\n", "frame rate limit: launcher.ini's frame_rate_limit=20 is not a limit of 30 or more",
       [](const kvl::Config&) { return kvl::gfx::gFrameLimit == 0; }},
      {"sam_sky_quality=2\n", "graphics: Sky High (the launcher's Settings)",
       [](const kvl::Config&) { return gPortSamOptions[6] == 2; }},  // the options balance's SKYQUALITY
      {"sam_lighting=9\n", "graphics: launcher.ini's sam_lighting=9 is not one of its choices", nullptr},
      {"free_camera=1\nfree_camera_look_sensitivity=2.6\nfree_camera_swipe=moves\nfree_camera_gamepad=0\n",
       "free camera (the launcher's Settings): swipe zooms, invert 0, sensitivity 2.50, fly speed 1.00",
       [](const kvl::Config&) { return gPortFreeCamera && kvl::gPortPadAxis == nullptr; }},
      {"free_camera=1\nfree_camera_swipe=move\n", "swipe moves", nullptr},
      {"online_server=park.example\nground_pad_nearer=3\n", "", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ini);
    // A new Config for each row, so that a value set by one row cannot satisfy the check of the
    // next.
    kvl::Config settings;
    // Settings set the game's hooks once a run and never clear them: each row starts as a run does,
    // whatever an earlier test set.
    kvl::gPortPadAxis = nullptr;
    const std::string log = Apply(row.ini, settings);
    if (!row.line.empty()) {
      EXPECT_TRUE(Has(log, row.line)) << log;
    }
    if (row.check) {
      EXPECT_TRUE(row.check(settings));
    }
  }
}

// The free camera's factors are plain decimal numbers from 0.25 to 4, in quarters, halves rounded up;
// anything else is 1 (4 quarters). Values a hair beyond a bound or a half stay on their side of it.
TEST(LauncherSettings, FreeQuarters) {
  // Worked in quarters: 2.6 is 10.4 and gives 10, 0.375 is 1.5 and gives 2, 3.9 is 15.6 and gives
  // 16. The last three rows rule out a plain conversion to double: 1.37499999999999999999 would
  // become exactly 1.375, or 5.5 quarters, and round up to 6 instead of 5, while the other two
  // would land on the bounds and be accepted.
  const std::pair<const char*, int> rows[] = {
      {"", 4},          {"2.6", 10},     {"5", 4},        {"0.1", 4},       {"x", 4},
      {"0.25", 1},      {"4", 16},       {"1.5x", 4},     {"0x2", 4},       {"2e0", 4},
      {"inf", 4},       {"nan", 4},      {" 2", 4},       {"2 ", 4},        {"1,5", 4},
      {"1.5.0", 4},     {".", 4},        {"+", 4},        {"-2", 4},        {"+2", 8},
      {".5", 2},        {"2.", 8},       {"002.50", 10},  {"0.375", 2},     {"1.375", 6},
      {"3.9", 16},      {"4.000", 16},   {"4.0001", 4},   {"0.2499", 4},    {"10", 4},
      {"1.37499999999999999999", 5},     {"0.24999999999999999999", 4},     {"4.00000000000000000001", 4},
  };
  for (const auto& [text, quarters] : rows) EXPECT_EQ(kvl::ui::FreeQuarters(text), quarters) << text;
}

// `editions` is a set of bits. The one worth 2 stands for the European edition: below, mods with 3
// may load for it and the mod with 1 | 4 may not. `content` names the folder under assets that the
// mod needs; empty means it needs none.
kvl::mods::Mod MakeMod(const std::string& key, uint8_t editions, std::vector<std::string> conflicts = {},
                       std::string content = "") {
  kvl::mods::Mod mod;
  mod.key = key;
  mod.version = "1.0";
  mod.editions = editions;
  mod.conflicts = std::move(conflicts);
  mod.content = std::move(content);
  return mod;
}

// Each mod that is on meets a different outcome: loaded, wrong edition, conflict, or content not
// there. A mod is weighed against those already accepted, so strikes and loud stay on while calm
// and never, further down the catalogue, give way.
TEST(LauncherSettings, ModsAreJudgedInCatalogueOrder) {
  kvl::mods::SetCatalogForTests({MakeMod("strikes", 3), MakeMod("us-only", 1 | 4), MakeMod("calm", 3, {"strikes"}),
                                 MakeMod("loud", 3), MakeMod("quiet", 3, {}, ""), MakeMod("rides", 3, {}, "ps1"),
                                 MakeMod("never", 3, {"loud"})});
  SettingsFolder folder(
      "mod.strikes=1\nmod.us-only=1\nmod.calm=1\nmod.loud=1\nmod.rides=1\nmod.never=1\nmod.quiet=0\n");
  kvl::ui::LaunchChoice choice;
  choice.edition = kvl::assets::Edition::Eur;
  testing::internal::CaptureStderr();
  kvl::launcher::SetUpRidesAndMods(*folder.backend, choice, "/g");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Has(log, "mods: strikes 1.0 on")) << log;
  EXPECT_TRUE(Has(log, "mods: us-only 1.0 is on but not for this edition; left off"));
  EXPECT_TRUE(Has(log, "mods: calm 1.0 is on but conflicts with strikes; left off"));  // named by the later mod
  EXPECT_TRUE(Has(log, "mods: loud 1.0 on"));
  EXPECT_TRUE(Has(log, "mods: rides 1.0 is on but locked (no content in assets/ps1); left off"));
  EXPECT_TRUE(Has(log, "mods: never 1.0 is on but conflicts with loud; left off"));  // named by the earlier mod
  // A mod that is off gets no line at all, not even one saying so.
  EXPECT_FALSE(Has(log, "quiet"));
  EXPECT_TRUE(Has(log, "Saffron rides: no data"));
  EXPECT_TRUE(Has(log, "ride badges: on, 0 Saffron rides, 0 PlayStation rides (the launcher's Settings)"));
  // Only the accepted mods are in this line, in catalogue order and with their versions.
  EXPECT_STREQ(gModsOnLine, "launcher: mods on: strikes 1.0, loud 1.0\n");

  // The rows of the Mods panel: locked until the content is there, then ready with its rides.
  std::vector<kvl::ui::ModRow> rows = kvl::launcher::ReadModRows(*folder.backend);
  // Fatal, because the rows are indexed below. They follow the catalogue, one for each mod, so
  // rows[1] is us-only and rows[5] is rides.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_FALSE(rows[5].locked.empty());
  const fs::path rides = fs::path(folder.backend->DataFolder()) / "assets" / "ps1" / "data" / "levels" / "space" / "rides";
  fs::create_directories(rides / "coaster");
  // This ride has a number but no info.name, so its folder name has to serve as its title; the
  // next one has both.
  std::ofstream(rides / "coaster" / "coaster.sam") << "Info.DownloadedRideNumber 201\n";
  fs::create_directories(rides / "Wheel");
  std::ofstream(rides / "Wheel" / "wheel.sam") << "Info.DownloadedRideNumber 202\ninfo.name \"Big Wheel\"\n";
  // The rows are a snapshot, so they must be read again to see the new folders.
  rows = kvl::launcher::ReadModRows(*folder.backend);
  EXPECT_TRUE(rows[5].locked.empty());
  // The order is checked too: coaster comes first although "Wheel" sorts before it byte by byte.
  EXPECT_EQ(rows[5].contents, (std::vector<std::string>{"coaster", "Big Wheel"}));  // the ride's name, else its folder
  EXPECT_TRUE(rows[5].stale);  // no converter stamp yet
  EXPECT_TRUE(rows[1].forUs && !rows[1].forEur && rows[1].forSaffron);
  // The catalogue is shared by the whole process, so these seven mods are taken out again for the
  // tests that follow.
  kvl::mods::SetCatalogForTests({});
}

}  // namespace
