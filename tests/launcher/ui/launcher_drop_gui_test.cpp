// The launcher window end to end on a real display: an empty data folder, a disc folder dropped by
// script, the Result screen with its logged headline, and a dumped frame.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/files/file_lock.h"
#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/text.h"
#include "tests/kit/bkw_copy.h"
#include "tests/kit/translation_pack.h"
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

// The Result screen's headline and lines, as the window told them.
struct ResultTold {
  std::string headline;
  std::vector<std::string> lines;
};
ResultTold ResultOf(const std::vector<std::string>& said) {
  ResultTold told;
  for (const std::string& line : said) {
    if (line.starts_with("launcher: drop result: ")) told.headline = line.substr(23);
    if (line.starts_with("launcher: drop result line: ")) told.lines.push_back(line.substr(28));
  }
  return told;
}

// The window over the backend with the folder dropped by script, until the Result screen is reached.
ResultTold DropOnTheWindow(ImporterBackend& backend, const std::filesystem::path& drop) {
  gLines.clear();
  WindowPlacement p;
  p.frameLimit = 900;  // a safety net; the log callback ends the run
  p.log = Collect;
  p.drops = {{drop.string(), 2}};
  LaunchChoice choice;
  std::string error;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();
  return ResultOf(gLines);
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

  const auto [headline, lines] = ResultOf(gLines);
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

// A drop that names something not there, deep in folders with long names: the Result screen's line
// that says so reads whole, the path going on over the rows below it, rather than losing its middle.
std::vector<std::string> gResultDrawn;
TEST(LauncherDrop, ALongLineOfTheResultReadsWhole) {
  test::TempDir dir;
  std::filesystem::path deep = dir.path();
  for (const char* name : {"a folder with a rather long name for the game", "and another level of folders below it",
                           "and a third one to go with them"})
    deep /= name;
  std::filesystem::create_directories(deep);
  const std::filesystem::path gone = deep / "the disc of the game.iso";
  std::filesystem::create_symlink(dir / "nowhere", gone);
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;

  gResultDrawn.clear();
  gTextDrawn = [](std::string_view line) { gResultDrawn.emplace_back(line); };
  const auto [headline, lines] = DropOnTheWindow(backend, gone);
  gTextDrawn = nullptr;
  const std::string told = "cannot find " + gone.string();
  ASSERT_NE(std::find(lines.begin(), lines.end(), told), lines.end()) << headline;
  // The last frame's rows, from its headline on, joined as they wrap: at spaces.
  std::string shown;
  for (const std::string& line : gResultDrawn) {
    if (line.starts_with("Nothing was read")) shown.clear();
    if (!line.empty()) (shown += line) += ' ';  // a row's empty tag is drawn too
  }
  EXPECT_NE(shown.find(told), std::string::npos) << shown;
  size_t cut = 0;
  for (const std::string& line : gResultDrawn)
    cut += line.starts_with("cannot") && line.find("...") != std::string::npos;
  EXPECT_EQ(cut, 0u) << "the line was drawn cut";
}

// A web address or a piece of text dragged from another program comes as text, not as a file: it is
// not taken, and the window says what it takes instead of doing nothing.
std::vector<std::string> gTextDropDrawn;
const std::string gLink = "https://example.org/downloads/the-game.iso";
void DropText(const char* line) {
  if (std::string_view(line).find("scripted click up") == std::string_view::npos) return;
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  const SDL_WindowID id = windows != nullptr && count > 0 ? SDL_GetWindowID(windows[0]) : 0;
  SDL_free(windows);
  for (const SDL_EventType type : {SDL_EVENT_DROP_BEGIN, SDL_EVENT_DROP_TEXT, SDL_EVENT_DROP_COMPLETE}) {
    SDL_Event e{};
    e.type = type;
    e.drop.windowID = id;
    if (type == SDL_EVENT_DROP_TEXT) e.drop.data = gLink.c_str();
    SDL_PushEvent(&e);
  }
}

TEST(LauncherDrop, DroppedTextIsRefusedWithAWord) {
  test::TempDir dir;
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  gTextDropDrawn.clear();
  gTextDrawn = [](std::string_view line) { gTextDropDrawn.emplace_back(line); };
  WindowPlacement p;
  p.frameLimit = 20;
  p.log = DropText;
  p.clicks = {{2, 100, 40}};  // on the title: nothing there to press
  LaunchChoice choice;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();
  gTextDrawn = nullptr;
  EXPECT_NE(std::find(gTextDropDrawn.begin(), gTextDropDrawn.end(), std::string(kDroppedTextNotice)),
            gTextDropDrawn.end());
  EXPECT_EQ(gTextDropDrawn.back(), kDroppedTextNotice) << "the word went before the window closed";
  EXPECT_FALSE(backend.Running());
}

// A folder holding a sibling copy below its top: the Result screen tells the copy once (in its
// summary) and no translation is refused on the copy's text tables.
TEST(LauncherDrop, ACopyBelowTheTopIsToldOnceAndNotTakenForATranslation) {
  test::TempDir dir;
  kit::BkwCopy::Complete("Data/").WriteFolder(dir / "drop" / "Games" / "Rollmark");
  std::ofstream(dir / "drop" / "notes.txt") << "my games";
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;

  const std::vector<std::string> lines = DropOnTheWindow(backend, dir / "drop").lines;
  ASSERT_FALSE(lines.empty()) << "the Result screen was never reached";
  size_t copyTold = 0;
  for (const std::string& line : lines) {
    copyTold += line.find("Rollmark AKA Brackwell copy recognised (Rollmark)") != std::string::npos;
    EXPECT_EQ(line.find("Language pack refused"), std::string::npos) << line;
  }
  EXPECT_EQ(copyTold, 1u) << lines.front();
}

// The data folder's lock cannot be taken (a link planted at its name once the window is open): a drop
// is refused on the Result screen, which says why, and nothing is imported without the lock.
TEST(LauncherDrop, ADropIsRefusedWhenTheFoldersLockCannotBeTaken) {
  test::TempDir dir;
  WriteDisc(dir / "disc");
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  const std::filesystem::path lock = dir / "data" / "assets" / "launcher.lock";
  std::filesystem::remove(lock);
  std::filesystem::create_symlink(dir / "nowhere", lock);

  const auto [headline, lines] = DropOnTheWindow(backend, dir / "disc");
  EXPECT_EQ(headline, "The check could not start");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "cannot lock the data folder: " + lock.string() +
                          ": Too many levels of symbolic links (remove whatever has that name if no launcher is "
                          "using the folder)");
  EXPECT_TRUE(std::filesystem::is_symlink(lock));
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  EXPECT_FALSE(backend.Status(assets::Edition::Us).unlocked);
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

// A drop while another process holds the data folder: the card shown while the files are dragged
// over the window says they will not be taken and why, and the Result screen tells the same reason
// rather than that the folder is not open.
std::vector<std::string> gBusyDropDrawn;
TEST(LauncherDrop, ADropOnABusyFolderIsRefusedWithItsReason) {
  test::TempDir dir;
  WriteDisc(dir / "disc");
  std::filesystem::create_directories(dir / "data" / "assets");
  assets::FileLock held;
  ASSERT_EQ(held.Take((dir / "data" / "assets" / "launcher.lock").string(), false), assets::FileLock::Outcome::Taken);
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_FALSE(backend.Open(error));
  gBusyDropDrawn.clear();
  gTextDrawn = [](std::string_view line) { gBusyDropDrawn.emplace_back(line); };
  const auto [headline, lines] = DropOnTheWindow(backend, dir / "disc");
  gTextDrawn = nullptr;
  EXPECT_EQ(headline, "The check could not start");
  EXPECT_EQ(lines, std::vector<std::string>{kFolderBusyDropLine});
  EXPECT_NE(std::find(gBusyDropDrawn.begin(), gBusyDropDrawn.end(), "The data folder is busy"), gBusyDropDrawn.end());
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "assets" / "us"));
}

// A translation whose language the import cannot tell is named from the Result screen: the language
// its folder's name suggests is chosen already, and "Name it" files it under that language.
std::vector<std::string> gNamingLines;
constexpr float kNamingWidth = 925, kNamingHeight = 685;

void WhileNaming(const char* line) {
  gNamingLines.emplace_back(line);
  const std::string& said = gNamingLines.back();
  if (said.starts_with("launcher: drop result: ")) {
    // The Result screen is up: a click on its "Name it" button, as a player makes it.
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    const SDL_WindowID id = windows != nullptr && count > 0 ? SDL_GetWindowID(windows[0]) : 0;
    SDL_free(windows);
    const Rect name = ResultNameRect(kNamingWidth, kNamingHeight);
    const float x = name.x + name.w / 2, y = name.y + name.h / 2;
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (const bool down : {true, false}) {
      SDL_Event b{};
      b.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
      b.button.windowID = id;
      b.button.button = SDL_BUTTON_LEFT;
      b.button.down = down;
      b.button.clicks = 1;
      b.button.x = x;
      b.button.y = y;
      SDL_PushEvent(&b);
    }
  }
  if (said.starts_with("launcher: drop result line: The translation ")) {
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
  }
}

TEST(LauncherDrop, ATranslationOfUnknownLanguageIsNamedFromTheResultScreen) {
  test::TempDir dir;
  // Only the interface table, its one line of letters no language test can place, and a font.
  const std::filesystem::path pack = dir / "polski-tlumaczenie" / "data" / "Language" / "English";
  std::filesystem::create_directories(pack);
  std::ofstream(pack / "uitext.str", std::ios::binary)
      << kit::GameTextTable("uitext.str", [](uint32_t line) { return line == 1 ? std::string(99, 'a') : ""; });
  std::ofstream(pack / "Arial12.wm4", std::ios::binary) << kit::EditionFont(248);
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;

  gNamingLines.clear();
  WindowPlacement p;
  p.frameLimit = 900;  // a safety net; the log callback ends the run
  p.log = WhileNaming;
  p.width = static_cast<int32_t>(kNamingWidth);
  p.height = static_cast<int32_t>(kNamingHeight);
  p.drops = {{(dir / "polski-tlumaczenie").string(), 2}};
  LaunchChoice choice;
  ASSERT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();

  std::vector<std::string> lines;
  for (const std::string& line : gNamingLines)
    if (line.starts_with("launcher: drop result line: ")) lines.push_back(line.substr(28));
  ASSERT_FALSE(lines.empty()) << "the Result screen was never reached";
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "The translation is named Polish now; it is played as Polish (unofficial translation)"),
            lines.end())
      << lines.back();
  std::vector<std::string> unofficial;
  for (const LanguageStatus& language : backend.Languages())
    if (language.unofficial) unofficial.push_back(language.name + ": " + language.description);
  EXPECT_EQ(unofficial, std::vector<std::string>{"Unofficial-Polish: Named Polish when it was added"});
}

}  // namespace
}  // namespace kvl::ui
