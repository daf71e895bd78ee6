// The launcher's Settings panel and the screens' buttons where a player meets them: the real program
// over a kit data folder, its window opened under Xvfb and clicked by script.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "tests/kit/game_data.h"
#include "tests/kit/save_files.h"
#include "tests/launcher/ui/settings_button.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::assets::Edition;

// The last frame the launcher window dumped into the folder; 0 x 0 when there is none.
kvl::test::FrameShot LastLauncherFrame(const fs::path& frames) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(frames, ec))
    if (e.path().filename().string().starts_with("launcher-frame-")) files.push_back(e.path());
  if (files.empty()) return {};
  std::sort(files.begin(), files.end());
  return kvl::test::LoadFrameShot(files.back());
}

// The rows top to bottom (not included) of the last frame dumped into the folder; empty when there is
// no such frame.
std::vector<uint8_t> RowsOf(const fs::path& frames, int top, int bottom) {
  const kvl::test::FrameShot shot = LastLauncherFrame(frames);
  if (shot.h < bottom) return {};
  return {shot.rgb.begin() + static_cast<ptrdiff_t>(top) * shot.w * 3,
          shot.rgb.begin() + static_cast<ptrdiff_t>(bottom) * shot.w * 3};
}

// How a button of the given window rectangle (x, y, w, h) is drawn in a frame: its fill below the
// gloss, left of the label, and whether its label holds ink-coloured pixels (the border, ink too,
// is left out).
struct ButtonLook {
  int fill[3] = {0, 0, 0};
  bool inkLabel = false;
};
ButtonLook LookOf(const kvl::test::FrameShot& shot, int x, int y, int w, int h) {
  ButtonLook look;
  if (shot.w < x + w || shot.h < y + h) return look;
  const uint8_t* fill = shot.At(x + 24, y + h * 7 / 10);
  for (int k = 0; k < 3; ++k) look.fill[k] = fill[k];
  for (int py = y + 8; py < y + h - 8 && !look.inkLabel; ++py)
    for (int px = x + 30; px < x + w - 30 && !look.inkLabel; ++px) {
      const uint8_t* p = shot.At(px, py);
      look.inkLabel = std::abs(p[0] - 42) < 24 && std::abs(p[1] - 30) < 24 && std::abs(p[2] - 62) < 24;
    }
  return look;
}

// The columns from the first to the last ink-coloured pixel in the rows of a label's band, columns
// left to right (not included); 0 when there is none. Only the solid strokes count, not their edges,
// so a label reads the same over any fill.
int InkWidth(const kvl::test::FrameShot& shot, int left, int right, int top, int bottom) {
  int first = right, last = left - 1;
  for (int y = top; y < bottom && y < shot.h; ++y)
    for (int x = left; x < right && x < shot.w; ++x) {
      const uint8_t* p = shot.At(x, y);
      if (std::abs(p[0] - 42) < 24 && std::abs(p[1] - 30) < 24 && std::abs(p[2] - 62) < 24) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
  return last >= first ? last - first + 1 : 0;
}

// The same for a label the launcher's own text layer draws alone on white.
int InkWidthAlone(kvl::ui::ImportBackend& backend, kvl::ui::Style style, const char* label) {
  SDL_Surface* surface = SDL_CreateSurface(300, 80, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  int width = 0;
  {
    kvl::ui::LauncherUi alone(renderer, backend);
    alone.canvas.Begin(1);
    alone.canvas.Clear(kvl::ui::colour::kWhite);
    alone.text.Draw(style, 10, 10, label, kvl::ui::colour::kInk);
    SDL_FlushRenderer(renderer);
    kvl::test::FrameShot shot;
    shot.w = surface->w;
    shot.h = surface->h;
    shot.rgb.resize(static_cast<size_t>(shot.w) * shot.h * 3);
    for (int y = 0; y < shot.h; ++y)
      for (int x = 0; x < shot.w; ++x) {
        uint8_t a = 0;
        uint8_t* to = &shot.rgb[(static_cast<size_t>(y) * shot.w + x) * 3];
        SDL_ReadSurfacePixel(surface, x, y, &to[0], &to[1], &to[2], &a);
      }
    width = InkWidth(shot, 0, shot.w, 0, shot.h);
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
  return width;
}

// A neutral button's fill lies between white and cream (255,250,238); a further action's is amber.
bool PlainFill(const ButtonLook& look) { return look.fill[0] >= 252 && look.fill[1] >= 247 && look.fill[2] >= 235; }

class SettingsRoad : public testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "home"); }
  kvl::test::ChildResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data", data_.string()};
    all.insert(all.end(), args.begin(), args.end());
    const std::map<std::string, std::string> env = {{"KVL_FIXED_CLOCK", "31000"},
                                                    {"SDL_AUDIO_DRIVER", "dummy"},
                                                    {"HOME", (dir_ / "home").string()},
                                                    {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                    {"TMPDIR", dir_.path().string()},
                                                    {"KVL_NET_CURL", (dir_ / "no-curl").string()},
                                                    {"KVL_GAME_DIR", ""}};
    kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, all, env, 180);
    log_ = kvl::test::ReadFile(data_ / "logs" / "launcher.log");
    return r;
  }
  // The window's Settings button as --window-click wants it, on the given frame.
  std::string SettingsClick(int frame) {
    kvl::ui::ImporterBackend closed((dir_ / "measure").string());
    char click[64];
    snprintf(click, sizeof click, "%.1f,41@%d", kvl::test::SettingsButtonX(closed), frame);
    return click;
  }

  kvl::test::TempDir dir_;
  fs::path data_ = dir_ / "data";
  std::string log_;
};

// A settings file the player dropped in place of the edition's own is listed in Settings, and its
// button there puts the kept original back in the game folder.
TEST_F(SettingsRoad, AnEditedFilesOriginalComesBackFromTheWindow) {
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data_, Edition::Eur);
  const fs::path installed = data_ / "assets" / "eur" / "Korvo Data" / "data" / "sound.sam";
  const std::string shipped = kvl::test::ReadFile(installed);
  ASSERT_FALSE(shipped.empty());

  game.Sam("data:sound.sam").Set("DefaultVolume.MUSIC", 0);
  game.WriteGameFolder(dir_ / "drop");
  fs::copy_file(installed.parent_path() / "kit.txt", dir_ / "drop" / "data" / "kit.txt",
                fs::copy_options::overwrite_existing);
  kvl::test::ChildResult r = Run({"--import", (dir_ / "drop").string()});
  const std::string mine = kvl::test::ReadFile(installed);
  ASSERT_NE(mine, shipped) << r.err;

  // Settings, scrolled to its end: the edited file's row stands above the data folder's and the
  // log's rows, its button at the right.
  r = Run({"--frames", "14", "--window-click", SettingsClick(2), "--window-wheel", "460,400,-100@5", "--window-click",
           "682.5,409@8"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("sound.sam: the game reads it to the end; the original is kept"), std::string::npos) << log_;
  // The start-up check's line sends the player to the button that was just clicked.
  EXPECT_NE(log_.find("startup check: kept 1 edited .sam file, which the game reads: eur/data/sound.sam "
                      "(\"Put the original back\" under Settings, Editions restores an original)."),
            std::string::npos)
      << log_;
  EXPECT_EQ(kvl::test::ReadFile(installed), shipped) << r.err;
}

// A notice that quotes a long path (here the log's, under a data folder some two thousand characters
// deep, which the launcher cannot show in a folder window on this system) is wrapped at every frame
// it stays up: drawing it costs about what any other frame costs, not seconds of processor time.
TEST_F(SettingsRoad, ANoticeQuotingALongPathIsDrawnWithoutStallingTheWindow) {
  fs::path deep = dir_ / "deep";
  for (int i = 0; deep.string().size() < 2400; ++i) deep /= "folder" + std::to_string(i);
  data_ = deep / "data";
  fs::create_directories(data_);
  std::ofstream(data_ / "launcher.ini", std::ios::binary) << "check_updates=0\n";
  const fs::path frames = dir_ / "frames";
  // Settings, scrolled to its end, then "Show the log" under Log; the notice stays up to the last frame.
  const kvl::test::ChildResult r =
      Run({"--frames", "20", "--window-click", SettingsClick(2), "--window-wheel", "460,400,-100@5", "--window-click",
           "186,603@8", "--dump-frames", frames.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const kvl::test::FrameShot last = LastLauncherFrame(frames);
  ASSERT_GE(last.h, 660);
  // The notice's three lines fill the window's width: its soft yellow reaches the left edge's margin.
  const uint8_t* fill = last.At(24, 640);
  EXPECT_TRUE(fill[0] == 255 && fill[1] == 236 && fill[2] == 160)
      << "no notice of three lines: " << int(fill[0]) << "," << int(fill[1]) << "," << int(fill[2]);
  EXPECT_LT(r.cpuSeconds, 12) << "processor time of a run of 20 frames";
}

// "Export the log" under Log: a new file in the home folder's Downloads holds the log's runs newest
// first, the exporting run still running, with the home folder written "~"; the log names the file.
TEST_F(SettingsRoad, ExportTheLogWritesTheRunsToDownloads) {
  const fs::path home = dir_ / "home";
  data_ = home / "data";
  fs::create_directories(data_);
  fs::create_directories(home / "Downloads");
  std::ofstream(data_ / "launcher.ini", std::ios::binary) << "check_updates=0\n";
  ASSERT_EQ(Run({"--frames", "2"}).exitCode, 0) << log_;
  // Settings, scrolled to its end, then "Export the log" beside "Show the log".
  const kvl::test::ChildResult r = Run({"--frames", "12", "--window-click", SettingsClick(2), "--window-wheel",
                                        "460,400,-100@5", "--window-click", "378,603@8"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(home / "Downloads")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u) << log_;
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(name.starts_with("VLA-KVL Launcher v") && name.ends_with(".txt")) << name;
  EXPECT_NE(log_.find("export logs: ~/Downloads/" + name + "\n"), std::string::npos) << log_;
  const std::string extract = kvl::test::ReadFile(files[0]);
  for (const char* part :
       {"This file holds 2 runs of the launcher's log, newest first:\n1. run 2: the launcher; started ",
        "; still running (the launcher that exported this file)\n2. run 1: the launcher; started ",
        "; exit: code 0 [run 1]\n", "\nlog: ~/data/logs/launcher.log\n"})
    EXPECT_NE(extract.find(part), std::string::npos) << part << "\n" << extract;
  EXPECT_EQ(extract.find(home.string()), std::string::npos) << extract;
}

// The online server's box, empty, names the server the game gets without it: the address kept from
// the project's pointer file. Two kept addresses draw two different boxes.
TEST_F(SettingsRoad, TheEmptyOnlineServerBoxNamesTheAutomaticServer) {
  fs::create_directories(data_);
  int runs = 0;
  auto boxWith = [this, &runs](const std::string& found) {
    std::ofstream(data_ / "launcher.ini", std::ios::binary) << "check_updates=0\nonline_server_found=" << found << "\n";
    const fs::path frames = dir_ / ("frames-" + std::to_string(++runs));
    const kvl::test::ChildResult r = Run({"--frames", "30", "--window-click", SettingsClick(2), "--window-wheel",
                                          "460,400,-12@5", "--dump-frames", frames.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return RowsOf(frames, 560, 625);  // where the box stands once the panel is scrolled by 600 points
  };
  const std::vector<uint8_t> first = boxWith("one.kvl-port.net");
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(boxWith("one.kvl-port.net") == first) << "the same settings draw the same box";
  EXPECT_TRUE(boxWith("two.kvl-port.net") != first) << "the box shows no kept address";
}

// A game size picked in Settings is the size the game starts at: the edition slot's shape and then a
// size on its slider, kept in the slot's own settings file, which keeps everything else it held.
TEST_F(SettingsRoad, AGameSizePickedInSettingsIsTheSizeThePlayStartsAt) {
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data_, Edition::Eur);
  const fs::path config = data_ / "saves" / "eur" / "save" / "config.tcf";
  kvl::kit::GlobalSettings file;
  file.renderer = 0, file.resolution = 2, file.detail = 1, file.movieVolume = 40, file.soundQuality = 55;
  // 1280x720 as an explicit size code.
  constexpr int32_t kPicked = 0x40000000 + 1280 * 32768 + 720;
  struct Case {
    const char* what;
    bool fileBefore;
  } const cases[] = {{"a fresh user folder", false}, {"a settings file of the game's", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(config, ec);
    if (c.fileBefore) {
      fs::create_directories(config.parent_path());
      std::ofstream(config, std::ios::binary) << kvl::kit::ConfigFile(file);
    }
    // Settings scrolled to the game size: the European slot's 16:9, then the fourth of its sizes.
    kvl::test::ChildResult r = Run({"--frames", "30", "--window-click", SettingsClick(2), "--window-wheel",
                                    "460,400,-28.8@5", "--window-click", "721,334@10", "--window-click", "469,384@16"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string kept = kvl::test::ReadFile(config);
    if (c.fileBefore) {
      kvl::kit::GlobalSettings expected = file;
      expected.resolution = kPicked;
      EXPECT_EQ(kept, kvl::kit::ConfigFile(expected)) << "the file's other settings stay";
    } else {
      kvl::kit::GlobalSettings expected;
      expected.resolution = kPicked;
      EXPECT_EQ(kept, kvl::kit::ConfigFile(expected).substr(0, 12)) << "the size alone, the rest the game's own";
    }
    EXPECT_FALSE(fs::exists(config.string() + ".new"));

    const size_t before = log_.size();  // the log goes on from run to run
    r = Run({"--play", "eur", "--frames", "5", "--windowed", "--renderer", "opengl"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(log_.find("game size: 1280x720, saved from the options panel", before), std::string::npos) << log_;
  }
}

// The free camera's factors are read as plain decimal numbers: "0x2" and "2e0" are no numbers there,
// so the Settings rows show them as the default 1.00, and the game starts with 1.00 for them.
TEST_F(SettingsRoad, FreeCameraFactorsReadOnlyPlainDecimals) {
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data_, Edition::Eur);
  auto write = [this](const char* sensitivity, const char* speed) {
    std::ofstream(data_ / "launcher.ini", std::ios::binary)
        << "check_updates=0\nfree_camera=1\nfree_camera_look_sensitivity=" << sensitivity
        << "\nfree_camera_fly_speed=" << speed << "\n";
  };
  int runs = 0;
  // The two factor rows, once the panel is scrolled by 400 points.
  auto factorRows = [&](const char* sensitivity, const char* speed) {
    write(sensitivity, speed);
    const fs::path frames = dir_ / ("frames-" + std::to_string(++runs));
    const kvl::test::ChildResult r = Run({"--frames", "30", "--window-click", SettingsClick(2), "--window-wheel",
                                          "460,400,-8@5", "--dump-frames", frames.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return RowsOf(frames, 490, 595);
  };
  const std::vector<uint8_t> ones = factorRows("1", "1");
  ASSERT_FALSE(ones.empty());
  EXPECT_TRUE(factorRows("2", "2") != ones) << "the rows show no factor";
  EXPECT_TRUE(factorRows("0x2", "2e0") == ones) << "a factor that is no plain decimal is not shown as 1.00";

  write("0x2", "2e0");
  const kvl::test::ChildResult r = Run({"--play", "eur", "--frames", "5", "--windowed", "--renderer", "opengl"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("free camera (the launcher's Settings): swipe zooms, invert 0, sensitivity 1.00, fly speed 1.00"),
            std::string::npos)
      << log_;
}

// The neutral buttons, the panel's Close and the Play screen's Back, are drawn white to cream with an
// ink label, not in the amber of a further action.
TEST_F(SettingsRoad, NeutralButtonsAreDrawnWhiteWithInk) {
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data_, Edition::Eur);
  std::ofstream(data_ / "launcher.ini", std::ios::app | std::ios::binary) << "check_updates=0\n";
  struct Case {
    const char* what;
    std::string click;
    int x, y, w, h;  // the button in a 925 x 685 window
  } const cases[] = {
      {"Settings' Close", SettingsClick(2), 719, 40, 110, 40},
      {"Play's Back", "816,378@2", 24, 605, 160, 56},
  };
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path frames = dir_ / ("frames-" + std::to_string(++runs));
    const kvl::test::ChildResult r =
        Run({"--frames", "12", "--window-click", c.click, "--dump-frames", frames.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ButtonLook look = LookOf(LastLauncherFrame(frames), c.x, c.y, c.w, c.h);
    EXPECT_TRUE(PlainFill(look)) << "fill " << look.fill[0] << "," << look.fill[1] << "," << look.fill[2];
    EXPECT_TRUE(look.inkLabel) << "no ink in the label";
  }
}

// Home's large Play button is labelled in the bold face at 24 points, the update banner's buttons in
// the semi-bold face at 17 as every other button.
TEST_F(SettingsRoad, ButtonLabelsAreDrawnInTheirStyles) {
  kvl::kit::GameData game = kvl::kit::Minimal();
  game.WriteDataFolder(data_, Edition::Eur);
  std::ofstream(data_ / "launcher.ini", std::ios::app | std::ios::binary) << "update_found=9.9.9\n";
  const fs::path frames = dir_ / "frames";
  const kvl::test::ChildResult r = Run({"--frames", "12", "--dump-frames", frames.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const kvl::test::FrameShot shot = LastLauncherFrame(frames);

  kvl::ui::ImporterBackend closed((dir_ / "measure").string());
  SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  kvl::ui::Rect news;
  {
    // The banner's buttons stand right-aligned: Update last, What's new before it.
    kvl::ui::LauncherUi measure(renderer, closed);
    const kvl::ui::Rect banner = kvl::ui::UpdateBannerRect(925, 685);
    const float newsW = measure.ui.ButtonWidth("What's new", 0);
    news = {banner.x + banner.w - 14 - measure.ui.ButtonWidth("Update", 0) - 10 - newsW,
            banner.y + (banner.h - 38) / 2, newsW, 38};
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
  const kvl::ui::Rect play = kvl::ui::HomePlayRect(925, 685);
  struct Case {
    const char* label;
    kvl::ui::Rect button;
    kvl::ui::Style style;
  } const cases[] = {
      {"Play", play, {kvl::ui::Face::FredokaBold, 24}},
      {"What's new", news, {kvl::ui::Face::FredokaSemiBold, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const kvl::ui::Rect& b = c.button;
    const int mid = static_cast<int>(b.y + b.h / 2);
    const int drawn = InkWidth(shot, static_cast<int>(b.x) + 10, static_cast<int>(b.x + b.w) - 10, mid - 14, mid + 14);
    const int alone = InkWidthAlone(closed, c.style, c.label);
    ASSERT_GT(alone, 0);
    EXPECT_NEAR(drawn, alone, 2) << "ink columns of the label";
  }
}

// The Lighting row offers the values the game's lighting has, low and high: its last choice keeps
// the higher of the two, which the game reads.
TEST_F(SettingsRoad, LightingOffersTheValuesTheGamesLightingHas) {
  fs::create_directories(data_);
  std::ofstream(data_ / "launcher.ini", std::ios::binary) << "check_updates=0\n";
  // Settings scrolled to the pictures' rows; the Lighting row's last choice at its right end.
  const kvl::test::ChildResult r = Run({"--frames", "20", "--window-click", SettingsClick(2), "--window-wheel",
                                        "460,400,-24@5", "--window-click", "790,330@10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string ini = kvl::test::ReadFile(data_ / "launcher.ini");
  EXPECT_NE(ini.find("sam_lighting=1\n"), std::string::npos) << ini;
}

}  // namespace
