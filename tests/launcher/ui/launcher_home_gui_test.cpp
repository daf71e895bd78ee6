// What the launcher window shows on a real display, read through the lines of text it draws: the
// tiles of Home, the Licences panel and the Mods panel, with clicks as a player makes them.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/launcher_settings.h"
#include "launcher/net.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/text.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {

constexpr float kWidth = 925, kHeight = 685;

std::vector<std::string> gDrawn;
void Heard(std::string_view line) { gDrawn.emplace_back(line); }

// The back end the window runs on, counting how often the screens ask for an edition's status and
// for the translations it holds.
struct CountingBackend : ImporterBackend {
  using ImporterBackend::ImporterBackend;
  EditionStatus Status(Edition edition) const override {
    ++asked;
    return ImporterBackend::Status(edition);
  }
  std::vector<LanguageStatus> Languages() const override {
    ++languagesAsked;
    return ImporterBackend::Languages();
  }
  mutable int asked = 0;
  mutable int languagesAsked = 0;
};

// Runs the window for `frames` drawn frames with the clicks given, and hands back every line of
// text it drew.
std::vector<std::string> Shown(ImporterBackend& backend, int frames, std::vector<WindowPlacement::Click> clicks,
                               const WindowPlacement& base = {}) {
  gDrawn.clear();
  gTextDrawn = Heard;
  WindowPlacement p = base;
  p.frameLimit = frames;
  p.width = static_cast<int32_t>(kWidth);
  p.height = static_cast<int32_t>(kHeight);
  p.clicks = std::move(clicks);
  LaunchChoice choice;
  std::string error;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();
  gTextDrawn = nullptr;
  return gDrawn;
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Every drawn line joined by blanks: a wrapped text reads whole again.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) (all += line) += ' ';
  return all;
}

// The middle of a top button in a 925-point-wide window: they stand right-aligned, Licences last,
// then Settings, then Mods.
float TopButtonX(ImporterBackend& backend, const char* label) {
  SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  float x = kWidth - 24;
  {
    LauncherUi measure(renderer, backend);
    for (const char* each : {"Licences", "Settings", "Mods"}) {
      const float w = measure.ui.ButtonWidth(each, 0);
      if (std::string(each) == label) {
        x -= w / 2;
        break;
      }
      x -= w + 10;
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
  return x;
}

// The US editions' tiles name the US game, the European ones the European game; and the tiles do not
// ask the importer for every edition's status at every frame, only when something changed.
TEST(LauncherHome, TilesNameEachEditionsGameAndStatusesAreNotReadEveryFrame) {
  test::TempDir dir;
  CountingBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  backend.asked = 0;

  const std::vector<std::string> drawn = Shown(backend, 60, {});
  const size_t frames = Count(drawn, "VLA/KVL Launcher");
  ASSERT_GE(frames, 50u) << "Home was not drawn";
  // Each frame draws two US tiles and two European ones (and the bonus rides').
  EXPECT_EQ(Count(drawn, "Velloria"), 2 * frames);
  EXPECT_EQ(Count(drawn, "Korvoland"), 2 * frames);
  EXPECT_LE(backend.asked, 6) << "statuses read over " << frames << " frames";
}

// The Play screen offers the languages of the translations held, and asks the importer for them when
// it opens, not at every frame it draws: the importer walks its translation folders to answer.
TEST(LauncherHome, PlayScreenDoesNotReadTheLanguagesEveryFrame) {
  test::TempDir dir;
  for (const char* path : {"data/a.txt", "data/b.txt"}) {
    std::filesystem::create_directories((dir / "us-disc" / path).parent_path());
    std::ofstream(dir / "us-disc" / path, std::ios::binary) << "content of " << path;
  }
  CountingBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.Start({(dir / "us-disc").string()}, error)) << error;
  backend.Wait();
  ASSERT_TRUE(backend.Status(Edition::Us).unlocked);
  backend.languagesAsked = 0;

  const Rect play = HomePlayRect(kWidth, kHeight);
  const std::vector<std::string> drawn = Shown(backend, 60, {{2, play.x + play.w / 2, play.y + play.h / 2}});
  const size_t frames = Count(drawn, "Skip the intro film");
  ASSERT_GE(frames, 40u) << "the Play screen was not drawn";
  EXPECT_LE(backend.languagesAsked, 2) << "languages read over " << frames << " frames of Play";
}

// An edition with some of its files in place is one that needs attention: its tile's band is orange,
// as its warning badge is, not the amber of the buttons above it.
TEST(LauncherHome, AnEditionWithFilesMissingHasAnOrangeBand) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "disc" / "data");
  std::ofstream(dir / "disc" / "data" / "a.txt", std::ios::binary) << "content of data/a.txt";
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.Start({(dir / "disc").string()}, error)) << error;
  backend.Wait();
  ASSERT_EQ(backend.Status(assets::Edition::Us).present, 1u);
  ASSERT_FALSE(backend.Status(assets::Edition::Us).unlocked);

  WindowPlacement p;
  p.dumpFolder = (dir / "frames").string();
  const std::vector<std::string> drawn = Shown(backend, 4, {}, p);
  ASSERT_GE(Count(drawn, "1 of 2 files"), 1u);
  SDL_Surface* frame = SDL_LoadBMP((dir / "frames" / "launcher-frame-0000.bmp").string().c_str());
  ASSERT_NE(frame, nullptr) << SDL_GetError();
  // The band's foot, right of the title: its own colour, below the lighter top of its gradient.
  const Rect tile = HomeTileRect(0, kWidth, kHeight);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  ASSERT_TRUE(SDL_ReadSurfacePixel(frame, static_cast<int>(tile.x + tile.w - 12), static_cast<int>(tile.y + 34), &r,
                                   &g, &b, &a));
  SDL_DestroySurface(frame);
  auto away = [&](Rgba c) { return std::abs(r - c.r) + std::abs(g - c.g) + std::abs(b - c.b); };
  EXPECT_LT(away(colour::kOrange), away(colour::kAmber)) << "band " << int(r) << "," << int(g) << "," << int(b);
}

// At the smallest window and at the default one, every tile's words read whole: the title, the line
// under it and the state of an edition ready to play, none cut short with "...".
TEST(LauncherHome, EveryTileReadsWholeFromTheSmallestWindowOn) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "disc" / "data");
  for (const char* name : {"a.txt", "b.txt"})
    std::ofstream(dir / "disc" / "data" / name, std::ios::binary) << "content of data/" << name;
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_TRUE(backend.Start({(dir / "disc").string()}, error)) << error;
  backend.Wait();
  ASSERT_TRUE(backend.Status(assets::Edition::Us).unlocked);
  for (const auto& [w, h] : {std::pair{880, 520}, std::pair{925, 685}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    gDrawn.clear();
    gTextDrawn = Heard;
    WindowPlacement p;
    p.frameLimit = 3;
    p.width = w;
    p.height = h;
    LaunchChoice choice;
    EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
    SDL_Quit();
    gTextDrawn = nullptr;
    EXPECT_GE(Count(gDrawn, "Ready to play"), 1u);
    for (const std::string& line : gDrawn) EXPECT_EQ(line.find("..."), std::string::npos) << line;
  }
}

// Licences: the launcher's own row names its version and licence in its heading and, opened, its
// notice with where its source is published; the FFmpeg row names the licence the linked library
// reports of itself.
TEST(LauncherLicences, TheLaunchersRowNamesItsLicenceAndFfmpegsIsWhatTheLibrarySays) {
  test::TempDir dir;
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  // Licences, then the first row's heading, which opens its notice.
  const std::vector<std::string> drawn =
      Shown(backend, 12, {{2, TopButtonX(backend, "Licences"), 41}, {6, 300, 108}});

  // Each row's heading is its name, version and licence on one line.
  EXPECT_GE(Count(drawn, "VLA/KVL Launcher 0.6.5: GNU GPL version 3 or later"), 1u);
  const std::string ffmpeg = "FFmpeg libavutil (the game's films) ", licence = std::string(": ") + avcodec_license();
  EXPECT_NE(std::find_if(drawn.begin(), drawn.end(),
                         [&](const std::string& line) { return line.starts_with(ffmpeg) && line.ends_with(licence); }),
            drawn.end())
      << "the FFmpeg row";
  EXPECT_EQ(Joined(drawn).find("GNU LGPL 2.1 or later"), std::string::npos);
  const std::string all = Joined(drawn);
  EXPECT_NE(all.find("This program is free software: you can redistribute it and/or modify it under the terms of "
                     "the GNU General Public License as published by the Free Software Foundation, either version 3 "
                     "of the License, or (at your option) any later version."),
            std::string::npos);
  EXPECT_NE(all.find(std::string("Its complete source code is published at ") + net::kProjectPage + "."),
            std::string::npos);
  EXPECT_NE(all.find("GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007"), std::string::npos) << "its text";
}

// Mods: the entertainers' second acts name the eight costumes they belong to.
TEST(LauncherMods, TheSecondActsNameTheirEightCostumes) {
  test::TempDir dir;
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  WindowPlacement base;
  base.modsGiven = true;
  base.mods = launcher::ReadModRows(backend);
  const std::vector<std::string> drawn = Shown(backend, 8, {{2, TopButtonX(backend, "Mods"), 41}}, base);
  const std::string all = Joined(drawn);
  ASSERT_NE(all.find("Entertainers' second acts"), std::string::npos) << "the Mods panel was not drawn";
  EXPECT_NE(all.find("the dinosaur, the hunter and the native of the jungle world, the vampire, Frankenstein's "
                     "monster and the hunchback of the hallow world, and the alien and the tentacle monster of the "
                     "space world."),
            std::string::npos);
}

}  // namespace
}  // namespace kvl::ui
