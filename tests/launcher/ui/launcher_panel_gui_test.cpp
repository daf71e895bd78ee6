// The Settings panel where a player scrolls it and types or pastes into its data folder field: the
// launcher window on a real display, clicked and turned by script, with the keys and text a keyboard
// or the clipboard gives.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/text.h"
#include "tests/launcher/ui/settings_button.h"
#include "tests/support/temp_dir.h"

namespace kvl::ui {
namespace {
namespace fields {

// Where the data folder field and its button stand once Settings is scrolled to its end, in the
// default window over a data folder without editions.
constexpr float kFieldX = 370, kFieldY = 511, kUseX = 732, kUseY = 511;

struct Typing {
  int backspaces = 0;      // pressed first
  std::string text;        // then typed as one text event, or
  bool clipboard = false;  // put on the clipboard and pasted with Control and V
};
Typing gTyping;
std::vector<std::string> gSaid, gDrawn;

SDL_WindowID LauncherWindowId() {
  int count = 0;
  SDL_Window** windows = SDL_GetWindows(&count);
  const SDL_WindowID id = windows != nullptr && count > 0 ? SDL_GetWindowID(windows[0]) : 0;
  SDL_free(windows);
  return id;
}

// Once the click on the field is released, the keys and the text arrive.
void Said(const char* line) {
  gSaid.emplace_back(line);
  if (gSaid.back().find("scripted click up at 370,511") == std::string::npos) return;
  const SDL_WindowID id = LauncherWindowId();
  for (int i = 0; i < gTyping.backspaces; ++i) {
    SDL_Event key{};
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.windowID = id;
    key.key.key = SDLK_BACKSPACE;
    key.key.down = true;
    SDL_PushEvent(&key);
  }
  if (gTyping.clipboard) {
    SDL_SetClipboardText(gTyping.text.c_str());
    SDL_Event key{};
    key.type = SDL_EVENT_KEY_DOWN;
    key.key.windowID = id;
    key.key.key = SDLK_V;
    key.key.mod = SDL_KMOD_LCTRL;
    key.key.down = true;
    SDL_PushEvent(&key);
  } else if (!gTyping.text.empty()) {
    SDL_Event text{};
    text.type = SDL_EVENT_TEXT_INPUT;
    text.text.windowID = id;
    text.text.text = gTyping.text.c_str();
    SDL_PushEvent(&text);
  }
}
void HeardDrawn(std::string_view line) { gDrawn.emplace_back(line); }

// Settings, scrolled to its end; the field clicked, typed into, and "Use this folder" pressed.
void TypeAndUse(ImporterBackend& backend, const Typing& typing) {
  gTyping = typing;
  gSaid.clear();
  gDrawn.clear();
  gTextDrawn = HeardDrawn;
  WindowPlacement p;
  p.frameLimit = 24;
  p.width = 925;
  p.height = 685;
  p.log = Said;
  p.clicks = {{2, test::SettingsButtonX(backend), 41}, {8, kFieldX, kFieldY}, {16, kUseX, kUseY}};
  p.wheels = {{460, 400, -100, 5}};
  LaunchChoice choice;
  std::string error;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();
  gTextDrawn = nullptr;
}

bool Drawn(const std::string& line) { return std::find(gDrawn.begin(), gDrawn.end(), line) != gDrawn.end(); }

// Text pasted into the data folder field: a path of plain letters goes in, a copied line's own end
// let go; one holding letters outside ASCII or a line break in its middle is not taken, with a word
// on screen, rather than going in with those left out and naming another folder.
TEST(LauncherFolderField, PastedTextGoesInWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::string pasted;  // after the root folder and a slash
    bool clipboard;
    bool taken;
  };
  const Case cases[] = {
      {"a plain path", "moved", false, true},
      {"a copied line", "moved\n", true, true},
      {"accented letters", "Donn\xC3\xA9" "es", false, false},
      {"accented letters from the clipboard", "Donn\xC3\xA9" "es", true, false},
      {"two lines", "one\n/two", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string root = (dir / "data").string();
    ImporterBackend backend(root);
    std::string error;
    ASSERT_TRUE(backend.Open(error)) << error;
    TypeAndUse(backend, {4096, dir.path().string() + "/" + c.pasted, c.clipboard});
    ASSERT_TRUE(Drawn("Data folder")) << "Settings was not scrolled to the field";
    if (c.taken) {
      EXPECT_EQ(backend.DataFolder(), (dir / "moved").string());
      EXPECT_TRUE(Drawn("The data folder is now " + (dir / "moved").string()));
    } else {
      EXPECT_EQ(backend.DataFolder(), root);
      EXPECT_TRUE(Drawn(kPlainTextOnlyNotice));
      std::error_code ec;
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path(), ec), {}), 1)
          << "a folder was made besides the data folder";
    }
  }
}

// A data folder whose name ends in a letter outside ASCII: Backspace in its field takes that letter
// whole, so the name typed after it is the one used, not one holding half a letter.
TEST(LauncherFolderField, BackspaceTakesALetterOutsideAsciiWhole) {
  test::TempDir dir;
  ImporterBackend backend((dir / "caf\xC3\xA9").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  TypeAndUse(backend, {1, "e"});
  EXPECT_EQ(backend.DataFolder(), (dir / "cafe").string());
  EXPECT_TRUE(Drawn("The data folder is now " + (dir / "cafe").string()));
}

// One notch of the wheel scrolls the panel by 50 points, and its scroll bar runs in a soft yellow
// track: the row that was third comes up under the pointer where the second would have stood.
TEST(LauncherPanelScroll, ANotchScrollsFiftyPointsOverAYellowTrack) {
  test::TempDir dir;
  ImporterBackend backend((dir / "data").string());
  std::string error;
  ASSERT_TRUE(backend.Open(error)) << error;
  ASSERT_EQ(backend.Setting("fullscreen"), "");  // on by default
  gTyping = {};
  WindowPlacement p;
  p.frameLimit = 12;
  p.width = 925;
  p.height = 685;
  p.dumpFolder = (dir / "frames").string();
  // The toggles stand 40 points apart from y 132, each 30 high: scrolled by 50, the third (full
  // screen) spans 162 to 192; scrolled by 40, nothing stands at 166.
  p.clicks = {{2, test::SettingsButtonX(backend), 41}, {8, 120, 166}};
  p.wheels = {{460, 400, -1, 5}};
  LaunchChoice choice;
  EXPECT_EQ(RunLauncherWindow(backend, choice, error, p), 1) << error;
  SDL_Quit();
  EXPECT_EQ(backend.Setting("fullscreen"), "0");

  std::vector<std::filesystem::path> frames;
  for (const auto& e : std::filesystem::directory_iterator(dir / "frames")) frames.push_back(e.path());
  ASSERT_FALSE(frames.empty());
  std::sort(frames.begin(), frames.end());
  SDL_Surface* frame = SDL_LoadBMP(frames.back().string().c_str());
  ASSERT_NE(frame, nullptr) << SDL_GetError();
  uint8_t r = 0, g = 0, b = 0, a = 0;
  // The track's middle near its foot, far below the thumb of a panel scrolled by one notch.
  ASSERT_TRUE(SDL_ReadSurfacePixel(frame, 825, 630, &r, &g, &b, &a));
  SDL_DestroySurface(frame);
  EXPECT_EQ((std::array<int, 3>{r, g, b}),
            (std::array<int, 3>{colour::kYellowSoft.r, colour::kYellowSoft.g, colour::kYellowSoft.b}));
}

}  // namespace fields
}  // namespace
}  // namespace kvl::ui
