// The launcher's screens over a real data folder, read back through the game's start-up: what a
// switch shows is what the game then gets.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "base/config.h"
#include "base/game_switches.h"
#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "content/ride_badges.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "host/bkw_content.h"
#include "launcher/data_folder_road.h"
#include "launcher/hooks.h"
#include "launcher/launcher_settings.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::test::TempDir;
using kvl::ui::LauncherUi;

constexpr float kScreenW = 925, kScreenH = 685;

// A launcher's screens drawn by a software renderer, driven by pointer clicks.
struct Screens {
  explicit Screens(kvl::ui::ImportBackend& backend)
      : surface(SDL_CreateSurface(static_cast<int>(kScreenW), static_cast<int>(kScreenH), SDL_PIXELFORMAT_RGBA32)),
        renderer(SDL_CreateSoftwareRenderer(surface)),
        ui(std::make_unique<LauncherUi>(renderer, backend)) {}
  ~Screens() {
    ui.reset();
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
  }
  // A whole second a frame: every knob has reached its place when the frame ends.
  void Frame() { ui->Frame(1.0f, kScreenW, kScreenH, 1); }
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
    Click(kScreenW - 24 - licences - 10 - settings / 2, 41);
  }
  // The switch's state as the last frame showed it: where its knob stands.
  bool Shown(const std::string& key) {
    const auto it = ui->ui.springs.find("settings/" + key);
    EXPECT_NE(it, ui->ui.springs.end()) << key;
    return it != ui->ui.springs.end() && it->second.value > 0.5f;
  }

  kvl::ui::Rgba Pixel(int x, int y) {
    SDL_FlushRenderer(renderer);
    kvl::ui::Rgba c;
    SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  std::string Notice() const { return ui->CurrentNotice(); }

  SDL_Surface* surface;
  SDL_Renderer* renderer;
  std::unique_ptr<LauncherUi> ui;
};

template <typename Backend = kvl::ui::ImporterBackend>
struct Folder {
  TempDir dir;
  std::unique_ptr<Backend> backend;
  Folder() {
    backend = std::make_unique<Backend>((dir / "data").string());
    std::string error;
    EXPECT_TRUE(backend->Open(error)) << error;
  }
  // Imports a disc holding the US edition and, when asked, the bonus rides.
  void ImportUs(bool saffron) {
    fs::create_directories(dir / "disc" / "data");
    std::ofstream(dir / "disc" / "data" / "a.txt") << "content of data/a.txt";
    if (saffron) {
      fs::create_directories(dir / "disc" / "saffron");
      std::ofstream(dir / "disc" / "saffron" / "s.txt") << "content of saffron/s.txt";
    }
    std::string error;
    ASSERT_TRUE(backend->Start({(dir / "disc").string()}, error)) << error;
    backend->Wait();
    ASSERT_TRUE(backend->Status(kvl::assets::Edition::Us).unlocked);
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
  Folder<> folder;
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
    if (applied.count(key)) {
      EXPECT_EQ(applied[key], !before) << key << " after a click";
    }
  }
}

// The Play screen's bonus-rides switch is kept for the edition it plays, where --play reads it.
TEST(LauncherScreens, BonusRidesSwitchedOffOnPlayStayOffForPlay) {
  Folder<> folder;
  folder.ImportUs(true);
  ASSERT_TRUE(folder.backend->Status(kvl::assets::Edition::Saffron).unlocked);

  {
    Screens screens(*folder.backend);
    screens.Frame();
    const kvl::ui::Rect play = kvl::ui::HomePlayRect(kScreenW, kScreenH);
    screens.Click(play.x + play.w / 2, play.y + play.h / 2);
    ASSERT_EQ(screens.ui->screen, kvl::ui::kPlay);
    screens.Frame();
    EXPECT_GT(screens.ui->ui.springs["play/saffron"].value, 0.5f) << "on until switched off";
    screens.Click(24 + 28, 150 + 16);
    const kvl::ui::Rect go = kvl::ui::PlayScreenGoRect(kScreenW, kScreenH);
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

// A check of an edition that lasts until the screens have asked for its progress a few times,
// as a large edition's check does: were it run on the main thread, nobody would ask.
struct SlowCheck : kvl::ui::ImporterBackend {
  using ImporterBackend::ImporterBackend;
  ~SlowCheck() override {
    if (thread.joinable()) thread.join();
  }
  bool StartVerify(kvl::assets::Edition edition, std::string&) override {
    asked = 0;
    stop = false;
    running = true;
    result = {};
    result.edition = edition;
    thread = std::thread([this] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (asked < 8 && !stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      result.stopped = stop;
      running = false;
    });
    return true;
  }
  bool Running() const override { return running || ImporterBackend::Running(); }
  void Cancel() override { stop = true; }
  std::vector<kvl::ui::ImportProgress> Drain() override { return {}; }
  kvl::ui::ImportProgress Latest() const override {
    ++asked;
    kvl::ui::ImportProgress record;
    record.kind = kvl::assets::ProgressKind::Reading;
    record.index = 2;
    record.count = 8;
    record.bytesDone = 300;
    record.bytesTotal = 1000;
    record.text = "us/data/movie.mov";
    return record;
  }
  kvl::ui::ImportReport Wait() override {
    if (!thread.joinable()) return ImporterBackend::Wait();
    thread.join();
    return {};
  }
  kvl::ui::VerifyResult LastVerify() const override { return result; }

  std::thread thread;
  mutable std::atomic<int> asked{0};
  std::atomic<bool> stop{false}, running{false};
  kvl::ui::VerifyResult result;
};

// "Check again" runs beside the screens: frames keep coming while it runs, the Checking screen shows
// how far it is, Cancel stops it, and a notice over the Settings panel tells how it ended.
TEST(LauncherScreens, CheckAgainShowsItsProgressAndCanBeCancelled) {
  Folder<SlowCheck> folder;
  folder.ImportUs(false);
  Screens screens(*folder.backend);
  const auto checkAgain = [&](bool panelOpen) {
    if (!panelOpen) screens.OpenSettings();
    screens.ui->input.x = 400;
    screens.ui->input.y = 300;
    screens.ui->input.wheel = -1000;  // to the panel's end, where the editions stand above 244 points
    screens.Frame();
    screens.Click(96.5f + 716 - 320 + 80, 639 - 244 + 20);
  };
  const auto lit = [&](float fraction) {  // the progress bar's fill, at a fraction of its length
    const int x = static_cast<int>(24 + 5 + (kScreenW - 48 - 10) * fraction);
    const kvl::ui::Rgba c = screens.Pixel(x, 96 + 11);
    return c.g > 180 && c.b < 120;  // lime, not the white of the empty bar
  };

  checkAgain(false);
  ASSERT_EQ(screens.ui->screen, kvl::ui::kChecking);
  int frames = 0;
  bool filled = false, emptyBeyond = false;
  for (; folder.backend->Running() && frames < 2000; ++frames) {
    screens.Frame();
    filled = filled || lit(0.2f);
    emptyBeyond = emptyBeyond || !lit(0.5f);
  }
  EXPECT_GE(frames, 3) << "frames drawn while the check ran";
  EXPECT_TRUE(filled && emptyBeyond) << "the bar shows 30%";
  screens.Frame();
  EXPECT_EQ(screens.ui->screen, kvl::ui::kHome);
  EXPECT_EQ(screens.Notice(), "US edition: every file is as it was");

  checkAgain(true);  // the panel is open again under the notice
  ASSERT_EQ(screens.ui->screen, kvl::ui::kChecking);
  screens.Click(kScreenW - 24 - 75, kScreenH - 24 - 24);  // Cancel
  for (int i = 0; folder.backend->Running() && i < 2000; ++i) screens.Frame();
  screens.Frame();
  EXPECT_EQ(screens.ui->screen, kvl::ui::kHome);
  EXPECT_EQ(screens.Notice(),
            "US edition: the check was stopped before the end; no file was removed. Check again to check them all");
}

// "Show the log" that cannot show it says why.
TEST(LauncherScreens, ShowTheLogSaysWhyItCannot) {
  Folder<> folder;
  const std::string there = (folder.dir / "launcher.log").string();
  std::ofstream(there) << "==== run 1 ====\n";
  const struct {
    std::string path;
    std::string notice;
  } cases[] = {
      {there, "Cannot show the log file: the launcher cannot open a folder window on this system. It is " + there},
      {there + ".gone", "Cannot show the log file: " + there + ".gone is not there"},
  };
  for (const auto& c : cases) {
    Screens screens(*folder.backend);
    screens.ui->logPath = c.path;
    screens.ui->showLogs = [](const std::string&) { return false; };
    screens.OpenSettings();
    screens.ui->input.x = 400;
    screens.ui->input.y = 300;
    screens.ui->input.wheel = -1000;  // to the panel's end, where the log's buttons stand last
    screens.Frame();
    screens.Click(96.5f + 90, 639 - 56 + 20);
    EXPECT_EQ(screens.Notice(), c.notice);
  }
}

// The real check on the import thread: its progress and the changed file it removes.
TEST(LauncherScreens, CheckAgainOnTheImportThreadRemovesAChangedFile) {
  Folder<> folder;
  folder.ImportUs(false);
  const fs::path installed = folder.backend->importer->DestinationPath(kvl::assets::Edition::Us, 0);
  ASSERT_TRUE(fs::exists(installed)) << installed;
  std::ofstream(installed) << "changed content of data/a";
  std::string error;
  ASSERT_TRUE(folder.backend->StartVerify(kvl::assets::Edition::Us, error)) << error;
  folder.backend->Wait();
  EXPECT_FALSE(folder.backend->Running());
  const kvl::ui::VerifyResult result = folder.backend->LastVerify();
  EXPECT_EQ(result.removed, 1) << result.error;
  EXPECT_FALSE(result.stopped);
  const std::vector<kvl::ui::ImportProgress> records = folder.backend->Drain();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].kind, kvl::assets::ProgressKind::Reading);
  EXPECT_EQ(records[0].index, 1u);
  EXPECT_EQ(records[0].count, 1u);
  EXPECT_EQ(records[0].bytesTotal, 21u);
  EXPECT_EQ(records[1].kind, kvl::assets::ProgressKind::Problem);
  EXPECT_EQ(records[1].detail, "changed, so it was removed");
  EXPECT_FALSE(fs::exists(installed));
  EXPECT_FALSE(folder.backend->Status(kvl::assets::Edition::Us).unlocked);

  // Stopped before its first file: nothing is checked and nothing removed.
  folder.ImportUs(false);
  std::ofstream(installed) << "changed again";
  std::atomic<bool> stop{true};
  kvl::assets::VerifyWatch watch;
  watch.stop = &stop;
  EXPECT_EQ(folder.backend->importer->VerifyEdition(kvl::assets::Edition::Us, error, &watch), 0) << error;
  EXPECT_TRUE(watch.stopped);
  EXPECT_TRUE(fs::exists(installed));
}

}  // namespace

// An import that hands the screens a thousand written files at every drain for a while.
struct Flood : kvl::ui::ImporterBackend {
  using ImporterBackend::ImporterBackend;
  bool Start(const std::vector<std::string>&, std::string&) override {
    drains = 0;
    return true;
  }
  bool Running() const override { return drains < 12; }
  std::vector<kvl::ui::ImportProgress> Drain() override {
    std::vector<kvl::ui::ImportProgress> records;
    if (drains >= 12) return records;
    for (int i = 0; i < 1000; ++i) {
      kvl::ui::ImportProgress record;
      record.kind = i % 100 == 0 ? kvl::assets::ProgressKind::Reading : kvl::assets::ProgressKind::Written;
      record.text = "data/file" + std::to_string(drains * 1000 + i);
      records.push_back(record);
    }
    ++drains;
    return records;
  }
  kvl::ui::ImportProgress Latest() const override { return {}; }
  kvl::ui::ImportReport Wait() override { return {}; }
  int drains = 12;
};

// A huge drop keeps only the newest rows of the Checking screen's list, with a first row that says
// how many went, and the next check starts its list afresh.
TEST(LauncherScreens, TheCheckingListKeepsTheNewestRows) {
  Folder<Flood> folder;
  Screens screens(*folder.backend);
  const size_t shown = LauncherUi::kLogRowsShown;
  for (int check = 0; check < 2; ++check) {
    SDL_Event event{};
    event.type = SDL_EVENT_DROP_BEGIN;
    screens.ui->HandleEvent(event);
    event.type = SDL_EVENT_DROP_FILE;
    event.drop.data = "/discs/many";
    screens.ui->HandleEvent(event);
    event.type = SDL_EVENT_DROP_COMPLETE;
    event.drop.data = nullptr;
    screens.ui->HandleEvent(event);
    size_t most = 0;
    for (int i = 0; i < 20; ++i) {
      screens.Frame();
      most = std::max(most, screens.ui->CheckLog().size());
    }
    const std::vector<kvl::ui::LogEntry>& rows = screens.ui->CheckLog();
    EXPECT_LT(most, shown + shown / 4) << check;
    ASSERT_GE(rows.size(), shown) << check;
    // 12 drains of 990 written files each: the newest are listed under the row that counts the rest.
    const size_t listed = rows.size() - 1;
    EXPECT_EQ(rows.front().text, std::to_string(12 * 990 - listed) + " earlier lines not shown") << check;
    std::vector<std::string> written;  // every written file's row, in order
    for (int n = 0; n < 12000; ++n)
      if (n % 100 != 0) written.push_back("data/file" + std::to_string(n));
    for (size_t k = 1; k < rows.size(); ++k) ASSERT_EQ(rows[k].text, written[written.size() - listed - 1 + k]) << k;
  }
}
