// The launcher window end to end on a real display: an empty data folder, a disc folder dropped by
// script, the Result screen with its logged headline, and a dumped frame.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/file_lock.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_window.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {

std::vector<std::string> gLines;

void Collect(const char* line) {
  gLines.emplace_back(line);
  // The Result screen is reached: nothing more to wait for.
  if (gLines.back().starts_with("launcher: drop result: ")) {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
  }
}

void WriteDisc(const std::filesystem::path& disc) {
  for (const char* path : {"data/a.txt", "data/b.txt"}) {
    std::filesystem::create_directories((disc / path).parent_path());
    std::ofstream(disc / path, std::ios::binary) << "content of " << path;
  }
}

TEST(LauncherDrop, DroppedDiscFolderReachesTheResultScreen) {
  test::TempDir dir;
  WriteDisc(dir / "disc");
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;

  WindowPlacement p;
  p.frameLimit = 900;  // a safety net; the log callback ends the run
  p.log = Collect;
  p.dumpFolder = (dir / "frames").string();
  p.dumpEvery = 1;
  p.dumpLimit = 400;
  p.drops = {{(dir / "disc").string(), 2}};
  LaunchChoice choice;
  ASSERT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();

  std::string headline;
  std::vector<std::string> lines;
  for (const std::string& line : gLines) {
    if (line.starts_with("launcher: drop result: ")) headline = line.substr(23);
    if (line.starts_with("launcher: drop result line: ")) lines.push_back(line.substr(28));
  }
  ASSERT_FALSE(headline.empty()) << "the Result screen was never reached";

  const std::filesystem::path first = dir / "frames" / "launcher-frame-0000.bmp";
  SDL_Surface* frame = SDL_LoadBMP(first.string().c_str());
  ASSERT_NE(frame, nullptr) << SDL_GetError();
  EXPECT_GE(frame->w, 880);
  EXPECT_GE(frame->h, 520);
  SDL_DestroySurface(frame);

  if (std::find(lines.begin(), lines.end(), "the import run is not built yet") != lines.end()) {
    EXPECT_EQ(headline, "The check could not start");
    GTEST_SKIP() << "needs the import run";
  }
  EXPECT_EQ(headline, "New game files added");
  EXPECT_TRUE(backend.Status(assets::Edition::Us).unlocked);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "US edition: ready to play"), lines.end());
}

// Another process holds the data folder (an import or a check): the window opens anyway, says the
// folder is busy, and opens the folder once it is free.
std::vector<std::string> gBusyLines;
assets::FileLock* gHeld = nullptr;

void WhileBusy(const char* line) {
  gBusyLines.emplace_back(line);
  if (gBusyLines.back().starts_with("launcher: the data folder is busy") && gHeld != nullptr) gHeld->Release();
  if (gBusyLines.back() == "launcher: the data folder is free again and open") {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
  }
}

TEST(LauncherDrop, ABusyDataFolderOpensOnceItIsFree) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "data" / "assets");
  assets::FileLock held;
  ASSERT_EQ(held.Take((dir / "data" / "assets" / "launcher.lock").string(), false), assets::FileLock::Outcome::Taken);
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_FALSE(backend.Open(error));
  EXPECT_EQ(error, assets::kFolderBusy);
  EXPECT_TRUE(backend.FolderBusy());
  EXPECT_FALSE(backend.RetryOpen());

  gHeld = &held;
  WindowPlacement p;
  p.frameLimit = 600;  // a safety net; the log callback ends the run
  p.log = WhileBusy;
  p.dumpFolder = (dir / "frames").string();
  p.dumpEvery = 1;
  p.dumpLimit = 2;
  LaunchChoice choice;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();
  gHeld = nullptr;
  // The window's first line of its own (the updater's check speaks before it) is the wait.
  const auto first = std::find_if(gBusyLines.begin(), gBusyLines.end(),
                                  [](const std::string& line) { return line.starts_with("launcher: "); });
  ASSERT_NE(first, gBusyLines.end());
  EXPECT_EQ(*first, std::string("launcher: the data folder is busy (") + assets::kFolderBusy +
                        "); the window waits for it");
  EXPECT_NE(std::find(gBusyLines.begin(), gBusyLines.end(), "launcher: the data folder is free again and open"),
            gBusyLines.end());
  EXPECT_FALSE(backend.FolderBusy());
  ASSERT_NE(backend.importer, nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir / "frames" / "launcher-frame-0000.bmp"));
}

}  // namespace
}  // namespace kvl::ui
