// The Settings panel's data folder field where a player types or pastes into it: the launcher window
// on a real display, clicked by script, with the keys and text a keyboard or the clipboard gives.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"
#include "launcher/ui/launcher_window.h"
#include "launcher/ui/text.h"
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
  const float settingsX = [&] {
    SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    float x = 925 - 24;
    {
      LauncherUi measure(renderer, backend);
      x -= measure.ui.ButtonWidth("Licences", 0) + 10 + measure.ui.ButtonWidth("Settings", 0) / 2;
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
    return x;
  }();
  WindowPlacement p;
  p.frameLimit = 24;
  p.width = 925;
  p.height = 685;
  p.log = Said;
  p.clicks = {{2, settingsX, 41}, {8, kFieldX, kFieldY}, {16, kUseX, kUseY}};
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

}  // namespace fields
}  // namespace
}  // namespace kvl::ui
