// The launcher's screens over a real data folder, read back through the game's start-up: what a
// switch shows is what the game then gets.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "launcher/config.h"
#include "launcher/content_standin.h"
#include "launcher/data_folder_road.h"
#include "launcher/game_standin.h"
#include "launcher/hooks.h"
#include "launcher/launcher_settings.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::TempDir;
using kvl::ui::LauncherUi;

constexpr float kW = 925, kH = 685;

// A launcher's screens drawn by a software renderer, driven by pointer clicks.
struct Screens {
  explicit Screens(kvl::ui::ImportBackend& backend)
      : surface(SDL_CreateSurface(static_cast<int>(kW), static_cast<int>(kH), SDL_PIXELFORMAT_RGBA32)),
        renderer(SDL_CreateSoftwareRenderer(surface)),
        ui(std::make_unique<LauncherUi>(renderer, backend)) {}
  ~Screens() {
    ui.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  // A whole second a frame: every knob has reached its place when the frame ends.
  void Frame() { ui->Frame(1.0f, kW, kH, 1); }
  void Click(float x, float y) {
    ui->input.x = x;
    ui->input.y = y;
    ui->input.down = ui->input.pressed = true;
    Frame();
    ui->input.down = false;
    ui->input.released = true;
    Frame();
  }
  // The top buttons stand right-aligned in the order Mods, Settings, Licences.
  void OpenSettings() {
    const float licences = ui->ui.ButtonWidth("Licences", 0);
    const float settings = ui->ui.ButtonWidth("Settings", 0);
    Frame();
    Click(kW - 24 - licences - 10 - settings / 2, 41);
  }
  // The switch's state as the last frame showed it: where its knob stands.
  bool Shown(const std::string& key) {
    const auto it = ui->ui.springs.find("settings/" + key);
    EXPECT_NE(it, ui->ui.springs.end()) << key;
    return it != ui->ui.springs.end() && it->second.value > 0.5f;
  }

  SDL_Surface* surface;
  SDL_Renderer* renderer;
  std::unique_ptr<LauncherUi> ui;
};

struct Folder {
  TempDir dir;
  std::unique_ptr<kvl::ui::ImporterBackend> backend;
  Folder() {
    backend = std::make_unique<kvl::ui::ImporterBackend>((dir / "data").string());
    std::string error;
    EXPECT_TRUE(backend->Open(error)) << error;
  }
};

// What the game's start-up makes of the launcher's Settings, switch by switch.
std::map<std::string, bool> StartUpApplies(const kvl::ui::ImporterBackend& backend) {
  kvl::Config settings;
  testing::internal::CaptureStderr();
  kvl::launcher::ApplyGameSettings(backend, settings, false);
  kvl::ui::LaunchChoice choice;
  kvl::launcher::SetUpRidesAndMods(backend, choice, "/g");
  testing::internal::GetCapturedStderr();
  return {
      {"fullscreen", settings.debugOptions[1] != 0},
      {"smooth_wheel_zoom", gUISmoothWheelZoom != 0},
      {"far_zoom", gPortFarZoom != 0},
      {"wasd_camera", gPortWasdCamera != 0},
      {"several_keys", gSeveralKeysSetting != 0},
      {"free_camera", gPortFreeCamera != 0},
      {"ride_badges", gPortRideBadges != 0},
      {"pc_sound_picks", gPortPcSoundPicks != 0},
      {"sound_panning", kvl::gPortSoundPan != 0},
      {"hide_lightning_flash", gPortNoLightningFlash != 0},
  };
}

// On a fresh data folder every switch of the Settings panel shows what the game's start-up then
// applies, and one click turns both over.
TEST(LauncherScreens, SettingsSwitchesShowWhatTheGameGets) {
  Folder folder;
  Screens screens(*folder.backend);
  screens.OpenSettings();
  screens.Frame();
  std::map<std::string, bool> applied = StartUpApplies(*folder.backend);
  // The panel's first switches, from the top, 40 points apart.
  const char* order[] = {"skip_intro",  "back_to_launcher", "fullscreen",  "smooth_wheel_zoom", "far_zoom",
                         "wasd_camera", "several_keys",     "free_camera", "ride_badges",       "pc_sound_picks",
                         "sound_panning", "hide_lightning_flash"};
  for (const auto& [key, on] : applied) EXPECT_EQ(screens.Shown(key), on) << key << " on a fresh folder";
  EXPECT_TRUE(applied["fullscreen"] && applied["pc_sound_picks"] && !applied["sound_panning"]);

  for (size_t i = 0; i < std::size(order); ++i) {
    const std::string key = order[i];
    const bool before = screens.Shown(key);
    screens.Click(96.5f + 26, 132 + 40 * static_cast<float>(i) + 15);
    EXPECT_NE(screens.Shown(key), before) << key;
    EXPECT_EQ(folder.backend->Setting(key), before ? "0" : "1") << key;
    applied = StartUpApplies(*folder.backend);
    if (applied.count(key)) EXPECT_EQ(applied[key], !before) << key << " after a click";
  }
}

// The Play screen's bonus-rides switch is kept for the edition it plays, where --play reads it.
TEST(LauncherScreens, BonusRidesSwitchedOffOnPlayStayOffForPlay) {
  Folder folder;
  fs::create_directories(folder.dir / "disc" / "data");
  fs::create_directories(folder.dir / "disc" / "saffron");
  std::ofstream(folder.dir / "disc" / "data" / "a.txt") << "content of data/a.txt";
  std::ofstream(folder.dir / "disc" / "saffron" / "s.txt") << "content of saffron/s.txt";
  std::string error;
  ASSERT_TRUE(folder.backend->Start({(folder.dir / "disc").string()}, error)) << error;
  folder.backend->Wait();
  ASSERT_TRUE(folder.backend->Status(kvl::assets::Edition::Us).unlocked);
  ASSERT_TRUE(folder.backend->Status(kvl::assets::Edition::Saffron).unlocked);

  {
    Screens screens(*folder.backend);
    screens.Frame();
    const kvl::ui::Rect play = kvl::ui::HomePlayRect(kW, kH);
    screens.Click(play.x + play.w / 2, play.y + play.h / 2);
    ASSERT_EQ(screens.ui->screen, kvl::ui::kPlay);
    screens.Frame();
    EXPECT_GT(screens.ui->ui.springs["play/saffron"].value, 0.5f) << "on until switched off";
    screens.Click(24 + 28, 150 + 16);
    const kvl::ui::Rect go = kvl::ui::PlayScreenGoRect(kW, kH);
    screens.Click(go.x + go.w / 2, go.y + go.h / 2);
    kvl::ui::LaunchChoice choice;
    ASSERT_TRUE(screens.ui->TakePlay(choice));
    EXPECT_FALSE(choice.saffronRides);
  }
  EXPECT_EQ(folder.backend->Setting("saffron_us"), "0");
  folder.backend.reset();

  kvl::launcher::StartupOptions options;
  options.dataFolder = (folder.dir / "data").string();
  options.playEdition = "us";
  kvl::Config settings;
  testing::internal::CaptureStderr();
  const int result = kvl::launcher::ChooseFromDataFolder(settings, options);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1) << err;
  EXPECT_NE(err.find("Saffron rides: off (data present, switched off)"), std::string::npos) << err;
}

}  // namespace
