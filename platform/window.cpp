// The game window. With fit on the game renders at its own size into an offscreen target and the
// window is sized to the screen at the game's shape; with fit off the window is the game's size.
#include "platform/window.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/config.h"
#include "base/log.h"
#include "base/run_header.h"
#include "host/game_paths.h"
#include "host/host_hooks.h"
#include "platform/handoff.h"
#include "platform/library_messages.h"
#include "platform/renderer_choice.h"

namespace kvl::fit {

// Owns the single game window and converts between the game's resolution, window points and
// display pixels. The functions in kvl::fit are plain geometry without state; the window calls
// share gWindow and gFit, which NewCWindow fills after starting SDL video. With fit on, a size the
// game asks for goes to SetGameSize, which updates gFit and the framebuffer and refits the window
// if the shape changed; with fit off it goes to the SDL window itself. MouseToGame maps pointer
// positions back through the letterbox. DisableFit leads from the first mode to the second, and
// nothing here leads back.
void FitInto(int gameWidth, int gameHeight, double availWidth, double availHeight, double scale, int& width,
             int& height) {
  if (gameWidth <= 0 || gameHeight <= 0) {
    width = height = 0;
    return;
  }
  // scale must be above 0. It cancels out again in the products below: 800x600 at scale 2 is
  // 400x300, and in 1440x870 the factor is 2.9, giving 1160x870 just as scale 1 would.
  const double w = gameWidth / scale, h = gameHeight / scale;
  const double factor = std::min(availHeight / h, availWidth / w);
  // The 1e-9 keeps a product that came out as 869.9999999999 from being floored to 869.
  width = std::max(1, static_cast<int>(std::floor(w * factor + 1e-9)));
  height = std::max(1, static_cast<int>(std::floor(h * factor + 1e-9)));
}

// Takes the smaller of the two ratios, so the whole picture fits and the spare room is split
// evenly: 800x600 in a 1000x600 window gives an 800x600 box at 100, 0.
PointBox LetterboxInPoints(double windowWidth, double windowHeight, int gameWidth, int gameHeight) {
  PointBox box;
  if (windowWidth <= 0 || windowHeight <= 0 || gameWidth <= 0 || gameHeight <= 0) return box;
  const double s = std::min(windowWidth / gameWidth, windowHeight / gameHeight);
  box.width = gameWidth * s;
  box.height = gameHeight * s;
  box.x0 = (windowWidth - box.width) / 2;
  box.y0 = (windowHeight - box.height) / 2;
  return box;
}

// Points on the bars land on the nearest edge of the game. With an 800-wide box at 100 and an
// 800-wide game, x 500 becomes 400, x 50 becomes 0 and x 950 becomes 799.
void MapToGame(double x, double y, const PointBox& box, int gameWidth, int gameHeight, double& gx, double& gy) {
  gx = box.width != 0 ? (x - box.x0) * gameWidth / box.width : 0;
  gy = box.height != 0 ? (y - box.y0) * gameHeight / box.height : 0;
  // The size test also guards clamp, which is undefined when its upper bound is below its lower
  // one.
  gx = gameWidth > 0 ? std::clamp(gx, 0.0, gameWidth - 1.0) : 0;
  gy = gameHeight > 0 ? std::clamp(gy, 0.0, gameHeight - 1.0) : 0;
}

PixelBox PresentBox(int windowWidth, int windowHeight, int gameWidth, int gameHeight) {
  if (gameWidth <= 0 || gameHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
  const double s = std::min(static_cast<double>(windowHeight) / gameHeight, static_cast<double>(windowWidth) / gameWidth);
  const double x0 = (windowWidth - gameWidth * s) * 0.5, y0 = (windowHeight - gameHeight * s) * 0.5;
  // Rounds the four edges, in the order left, top, right, bottom, instead of an origin and a size.
  // 800x600 in 1001x600 has edges at 100.5 and 900.5, which become 101 and 901, so the width stays
  // 800.
  return {static_cast<int32_t>(std::lround(x0)), static_cast<int32_t>(std::lround(y0)),
          static_cast<int32_t>(std::lround(x0 + gameWidth * s)), static_cast<int32_t>(std::lround(y0 + gameHeight * s))};
}

// Compares the ratios by cross-multiplying, with 1% of slack. From 1366x768 to 1280x720 the
// products are 983520 and 983040, which counts as the same shape; from 800x600 to 1280x720 they
// are 576000 and 768000, which does not.
bool SameShape(int oldWidth, int oldHeight, int width, int height) {
  if (oldWidth <= 0 || oldHeight <= 0) return false;
  const double a = static_cast<double>(oldWidth) * height, b = static_cast<double>(width) * oldHeight;
  return std::fabs(a - b) <= 0.01 * b;
}

// Accepts a position in the list or a part of a name, ignoring case, and returns the first display
// that fits or -1.
int MatchDisplay(const std::string& option, const std::vector<std::string>& names) {
  // An empty text would be found in the first name, so it has to be turned away here.
  if (option.empty()) return -1;
  std::string wanted = option;
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII names;
  // hence the cast.
  for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool digits = std::all_of(wanted.begin(), wanted.end(), [](char c) { return c >= '0' && c <= '9'; });
  for (size_t i = 0; i < names.size(); ++i) {
    std::string name = names[i];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // At most nine digits reach stoul, so a long number cannot make it throw.
    if (digits && wanted.size() < 10 && std::stoul(wanted) == i) return static_cast<int>(i);
    if (name.find(wanted) != std::string::npos) return static_cast<int>(i);
    if (wanted == "builtin" && name.find("built-in") != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kvl::fit

namespace {

// width and height are the game's resolution, not the window's size. fullScreen holds what was
// last requested with success; SdlFullScreen tells what SDL reports now.
struct FitState {
  bool on = false;
  int width = 0;
  int height = 0;
  SDL_DisplayID display = 0;
  bool fullScreen = false;
};

// The only port handed out. Callers get its address, and IsGameWindow recognises the window by
// comparing that address.
GrafPort gWindow;
FitState gFit;
bool gWindowMade = false;
bool gVideoStarted = false;

SDL_Window* Sdl() { return gWindowMade ? gWindow.window : nullptr; }

bool IsGameWindow(GrafPort* port) { return gWindowMade && port == &gWindow; }

const char* DisplayName(SDL_DisplayID display) {
  const char* name = display ? SDL_GetDisplayName(display) : nullptr;
  return name ? name : "?";
}

// The larger of the content scale and the mode's pixel density; 1 when neither is above 0.
double DisplayScale(SDL_DisplayID display) {
  double scale = SDL_GetDisplayContentScale(display);
  if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(display)) scale = std::max<double>(scale, mode->pixel_density);
  return scale > 0 ? scale : 1.0;
}

// Can be called repeatedly: after a success it returns at once, and after a failure the next call
// tries again.
bool StartVideo() {
  if (gVideoStarted) return true;
  if (kvl::config().background) {
    // Keeps the window from taking the focus when it is shown or raised, so the hints have to be
    // set before either happens.
    SDL_SetHint("SDL_WINDOW_ACTIVATE_WHEN_SHOWN", "0");
    SDL_SetHint("SDL_WINDOW_ACTIVATE_WHEN_RAISED", "0");
  }
  // Comes before SDL_Init so that messages from the start itself can reach the log.
  kvl::SendWindowLibraryMessagesToTheLog();
  if (!SDL_Init(SDL_INIT_VIDEO)) {
    kvl::Log("SDL_Init failed: %s", SDL_GetError());
    return false;
  }
  gVideoStarted = true;
  kvl::LogDisplayOnce();
  return true;
}

void LogFullScreen() {
  SDL_Window* w = Sdl();
  int pw = 0, ph = 0, ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  kvl::Log("fullscreen: %dx%d points (%dx%d pixels) on \"%s\"", ww, wh, pw, ph, DisplayName(SDL_GetDisplayForWindow(w)));
}

bool SdlFullScreen() { return Sdl() && (SDL_GetWindowFlags(Sdl()) & SDL_WINDOW_FULLSCREEN) != 0; }

// Sizes the window to the largest area of the game's shape that its display can hold, frame
// included, and centres it. Needs an existing window and a filled gFit.
void RefitWindow() {
  SDL_Window* w = Sdl();
  // A full-screen window keeps its size; the letterbox absorbs a new game shape.
  if (gFit.fullScreen && SdlFullScreen()) {
    kvl::Log("fit: game %dx%d letterboxed into the full screen", gFit.width, gFit.height);
    if (gWindow.visible) LogFullScreen();
    return;
  }
  const SDL_DisplayID display = gFit.display ? gFit.display : SDL_GetPrimaryDisplay();
  // The move to the target display is finished before anything is measured, because frame sizes
  // and pixel density can differ between displays.
  SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  SDL_SyncWindow(w);
  SDL_Rect usable{};
  if (!SDL_GetDisplayUsableBounds(display, &usable) || usable.w <= 0 || usable.h <= 0) {
    kvl::Log("fit: no usable bounds for the screen (%s); assuming the game's size", SDL_GetError());
    // The game's size replaces the unknown screen, and the frame is still taken off it: 800x600
    // under a 32-point title bar gives 757x568.
    usable = {0, 0, gFit.width, gFit.height};
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  // A borderless window keeps the zeros. If SDL cannot tell the frame's size, a title bar of 32
  // points is assumed, the same allowance NewCWindow makes.
  if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) && !SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right)) {
    top = 32;
    left = bottom = right = 0;
  }
  const double g = DisplayScale(display);
  const double density = SDL_GetWindowPixelDensity(w);
  const double scale = g > density ? g : (density > 0 ? density : 1.0);
  int width = 0, height = 0;
  kvl::fit::FitInto(gFit.width, gFit.height, std::max(1, usable.w - left - right), std::max(1, usable.h - top - bottom),
                    scale, width, height);
  SDL_SetWindowSize(w, width, height);
  // SDL positions the area inside the frame, so left and top are added back. On a 1440x900 screen
  // with a 32-point title bar, an 800x600 game gets 1157x868 at 142, 32, and the bar takes the
  // rows above.
  SDL_SetWindowPosition(w, static_cast<int>(std::lround((usable.w - width - left) * 0.5 + usable.x + left)),
                        static_cast<int>(std::lround((usable.h - height - top) * 0.5 + usable.y + top)));
  SDL_SyncWindow(w);
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  kvl::Log("fit: game %dx%d in a %dx%d-point window (%dx%d pixels, scale %.2f) on \"%s\"", gFit.width, gFit.height,
           width, height, pw, ph, gFit.width > 0 ? static_cast<double>(pw) / gFit.width : 0.0,
           DisplayName(SDL_GetDisplayForWindow(w)));
}

}  // namespace

// Creates the window hidden, fits or places it, and only then shows it if asked. Returns null for
// a second window, for missing bounds, or when SDL cannot start or create the window.
GrafPort* NewCWindow(void*, const Rect* bounds, const unsigned char* title, bool visible, short kind, GrafPort*, bool,
                     int) {
  if (gWindowMade) {
    kvl::Log("NewCWindow: the game asked for a second window; only one is supported");
    return nullptr;
  }
  if (!bounds || !StartVideo()) return nullptr;
  const kvl::Config& config = kvl::config();
  const int gameWidth = bounds->right - bounds->left, gameHeight = bounds->bottom - bounds->top;
  const std::string edition = config.edition.empty() ? kvl::EditionOf(config.gameFolder) : config.edition;
  const std::string windowTitle = kvl::WindowTitle(edition, title);
  SDL_WindowFlags flags = kvl::gfx::WindowFlags() | SDL_WINDOW_HIDDEN;
  const SDL_DisplayID chosen = kvl::ChosenDisplay();
  gFit = FitState{};
  gFit.on = config.fit != 0;
  int width = gameWidth, height = gameHeight;
  bool titleRoom = true;
  if (kind == 2) {
    // Kind 2 is the one that wants full screen. Without fit it is a bare window of the game's
    // size; with fit it keeps its frame for windowed play, except in background mode, where full
    // screen is not entered and no title bar needs room.
    if (!gFit.on) flags |= SDL_WINDOW_BORDERLESS;
    if (gFit.on && config.background) {
      flags |= SDL_WINDOW_BORDERLESS;
      titleRoom = false;
    }
  }
  if (gFit.on) {
    gFit.width = gameWidth;
    gFit.height = gameHeight;
    gFit.display = chosen ? chosen : SDL_GetPrimaryDisplay();
    SDL_Rect usable{0, 0, gameWidth, gameHeight};
    // Set again after a failure, since the call may have changed the rectangle.
    if (!SDL_GetDisplayUsableBounds(gFit.display, &usable)) usable = {0, 0, gameWidth, gameHeight};
    const double scale = DisplayScale(gFit.display);
    flags |= SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    // This is a first estimate, as the real frame can be measured only once the window exists;
    // RefitWindow corrects it.
    if (gameWidth > 0 && gameHeight > 0)
      kvl::fit::FitInto(gameWidth, gameHeight, usable.w > 0 ? usable.w : 1, std::max(1, usable.h - (titleRoom ? 32 : 0)),
                        scale, width, height);
  }
  SDL_Window* window = SDL_CreateWindow(windowTitle.c_str(), width, height, flags);
  if (!window) {
    kvl::Log("SDL_CreateWindow failed: %s", SDL_GetError());
    gFit = FitState{};
    return nullptr;
  }
  // Wipes the whole port, so it must come before the window pointer and other fields are stored.
  memset(&gWindow, 0, sizeof gWindow);
  gWindow.window = window;
  gWindowMade = true;
  // The host layer's rectangles and points turn global and local against this window.
  kvl::host_hooks::gWindowOrigin = kvl::WindowOrigin;
  kvl::OnGameWindowMade(window);
  gWindow.wantsFullScreen = kind == 2;
  if (gFit.on) {
    // Fitting comes before full screen, so that the window is already on the chosen display and
    // has a sensible size to return to.
    RefitWindow();
    kvl::Log("window on display \"%s\"", DisplayName(SDL_GetDisplayForWindow(window)));
    if (gWindow.wantsFullScreen && !config.background) {
      // A null mode selects full screen at the desktop's own resolution, so the display mode does
      // not change.
      if (SDL_SetWindowFullscreenMode(window, nullptr) && SDL_SetWindowFullscreen(window, true)) {
        gFit.fullScreen = true;
      } else {
        gFit.fullScreen = false;
        kvl::Log("fullscreen: not available (%s); the fitted window stays", SDL_GetError());
      }
    }
  } else {
    if (kind != 2) SDL_SetWindowPosition(window, bounds->left, bounds->top);
    // A chosen display overrides the position taken from bounds.
    if (chosen)
      SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(chosen), SDL_WINDOWPOS_CENTERED_DISPLAY(chosen));
    kvl::Log("window on display \"%s\"", DisplayName(SDL_GetDisplayForWindow(window)));
  }
  // Rect lists top, left, bottom, right, so the height comes before the width.
  gWindow.portRect = Rect{0, 0, static_cast<int16_t>(gameHeight), static_cast<int16_t>(gameWidth)};
  gWindow.visible = false;
  if (visible) NS_Tessel::ShowWindow(&gWindow, 5);
  return &gWindow;
}

GrafPort* FrontWindow() { return gWindowMade && gWindow.visible ? &gWindow : nullptr; }

// Pumping only gathers events into SDL's queue and takes none out. It is left out until video has
// started.
void SystemTask() {
  kvl::FixedClockYield();
  if (gVideoStarted) SDL_PumpEvents();
}

namespace NS_Tessel {

// Command 0 hides and other values show. The result is whether the window was visible before, not
// whether the call worked.
BOOL ShowWindow(GrafPort* window, int command) {
  if (!IsGameWindow(window)) return 0;
  const bool wasVisible = gWindow.visible;
  if (command == 0) {
    SDL_HideWindow(gWindow.window);
    gWindow.visible = false;
    return wasVisible;
  }
  SDL_ShowWindow(gWindow.window);
  kvl::OnGameWindowShown();
  if (!kvl::config().background) SDL_RaiseWindow(gWindow.window);
  gWindow.visible = true;
  // The switch requested while the window was hidden may complete only now, so the first showing
  // waits for it before logging the sizes.
  if (gFit.on && gFit.fullScreen && !wasVisible) {
    if (!SDL_SyncWindow(gWindow.window)) kvl::Log("fullscreen: the move to full screen had not finished in time");
    LogFullScreen();
  }
  return wasVisible;
}

BOOL UpdateWindow(GrafPort* window) { return IsGameWindow(window) ? 1 : 0; }

// Reports the game's resolution, which under fit differs from the real window, so the game can lay
// itself out without knowing of the scaling.
BOOL GetClientRect(GrafPort* window, KellsUtilities::URectangle::LongRect* rect) {
  if (!IsGameWindow(window) || !rect) return 0;
  int w = 0, h = 0;
  kvl::GameSize(w, h);
  *rect = {0, 0, w, h};
  return 1;
}

// Covers the area inside the frame, with its origin relative to the window's display, as
// WindowOrigin gives it.
BOOL GetWindowRect(GrafPort* window, KellsUtilities::URectangle::LongRect* rect) {
  if (!IsGameWindow(window) || !rect) return 0;
  int x = 0, y = 0, w = 0, h = 0;
  kvl::WindowOrigin(x, y);
  kvl::GameSize(w, h);
  *rect = {x, y, x + w, y + h};
  return 1;
}

namespace {
// Window positions of the game are relative to the window's display.
void OnDisplay(int& x, int& y) {
  // Undoes the subtraction in WindowOrigin: on a display that starts at 1920, the game's x of 100
  // becomes 2020. If the bounds cannot be read, the point stays as it is.
  SDL_Rect bounds{};
  const SDL_DisplayID display = SDL_GetDisplayForWindow(gWindow.window);
  if (display && SDL_GetDisplayBounds(display, &bounds)) {
    x += bounds.x;
    y += bounds.y;
  }
}
}  // namespace

BOOL MoveWindow(GrafPort* window, int x, int y, int w, int h, int) {
  if (!IsGameWindow(window)) return 0;
  // A fitted window keeps its own place on the screen, so only the size is used, and as the game's
  // resolution.
  if (gFit.on) {
    kvl::SetGameSize(w, h);
    return 1;
  }
  OnDisplay(x, y);
  SDL_SetWindowSize(gWindow.window, w, h);
  SDL_SetWindowPosition(gWindow.window, x, y);
  SDL_SyncWindow(gWindow.window);
  gWindow.portRect = Rect{0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
  return 1;
}

// Bit 0x0001 leaves the size alone and 0x0002 the position. 0x0080 hides the window, and it,
// 0x0004 or 0x0010 keeps the window from being raised.
BOOL SetWindowPos(GrafPort* window, GrafPort* after, int x, int y, int w, int h, uint32_t flags) {
  if (!IsGameWindow(window)) return 0;
  OnDisplay(x, y);
  if (!(flags & 0x0001)) {
    if (gFit.on) {
      kvl::SetGameSize(w, h);
    } else {
      SDL_SetWindowSize(gWindow.window, w, h);
      gWindow.portRect = Rect{0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
    }
  }
  if (!(flags & 0x0002) && !gFit.on) {
    SDL_SetWindowPosition(gWindow.window, x, y);
    SDL_SyncWindow(gWindow.window);
  }
  if (flags & (0x0004 | 0x0010 | 0x0080)) {
    if (flags & 0x0080) {
      SDL_HideWindow(gWindow.window);
      gWindow.visible = false;
    }
  } else {
    // after is compared as a number because 0, -1 and -2 are markers, not ports; with another
    // value the window is not raised.
    const intptr_t a = reinterpret_cast<intptr_t>(after);
    if ((a == 0 || a == -1 || a == -2) && !kvl::config().background) SDL_RaiseWindow(gWindow.window);
  }
  return 1;
}

// Shifts without scaling: with the window at 100, 50, the point 130, 70 becomes 30, 20.
BOOL ScreenToClient(GrafPort*, tagPOINT* point) {
  if (!point) return 1;
  int x = 0, y = 0;
  kvl::WindowOrigin(x, y);
  point->x -= x;
  point->y -= y;
  return 1;
}

}  // namespace NS_Tessel

namespace kvl {

GrafPort* MainWindow() { return gWindowMade ? &gWindow : nullptr; }

bool VideoStarted() { return gVideoStarted; }

std::string WindowTitle(const std::string& edition, const unsigned char* title) {
  if (edition == "vla") return "Velloria";
  if (!title) return {};
  // The title is a Pascal string: its first byte is the length and the text follows without a
  // terminator.
  return std::string(reinterpret_cast<const char*>(title + 1), title[0]);
}

void WindowOrigin(int& x, int& y) {
  x = y = 0;
  SDL_Window* w = Sdl();
  if (!w) return;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_Rect bounds{};
  const SDL_DisplayID display = SDL_GetDisplayForWindow(w);
  if (display && SDL_GetDisplayBounds(display, &bounds)) {
    x -= bounds.x;
    y -= bounds.y;
  }
}

// Under fit both pairs are the game's resolution, so points and pixels agree; otherwise they are
// SDL's own figures and can differ on dense displays.
void WindowSizes(int& w, int& h, int& pixelW, int& pixelH) {
  w = h = pixelW = pixelH = 0;
  if (!gWindowMade) return;
  if (gFit.on) {
    w = pixelW = gFit.width;
    h = pixelH = gFit.height;
    return;
  }
  SDL_GetWindowSize(gWindow.window, &w, &h);
  SDL_GetWindowSizeInPixels(gWindow.window, &pixelW, &pixelH);
}

void GameSize(int& w, int& h) {
  int pw = 0, ph = 0;
  WindowSizes(w, h, pw, ph);
}

bool FitActive() { return gWindowMade && gFit.on; }

void SetGameSize(int w, int h) {
  if (!gWindowMade || w <= 0 || h <= 0) return;
  if (!gFit.on) {
    SDL_SetWindowSize(gWindow.window, w, h);
    SDL_SyncWindow(gWindow.window);
    if (gfx::Created()) gfx::Fit(false, w, h);
    return;
  }
  if (w == gFit.width && h == gFit.height) return;
  const int oldWidth = gFit.width, oldHeight = gFit.height;
  // Stored before the framebuffer is resized, because DisableFit takes the window's size from gFit
  // if that fails.
  gFit.width = w;
  gFit.height = h;
  gWindow.portRect = Rect{0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
  if (gfx::Created() && !gfx::Resize(w, h)) {
    DisableFit("could not make the framebuffer for the new resolution");
    return;
  }
  // Going from 800x600 to 1024x768 keeps the shape, so a window the player has resized or moved is
  // left alone.
  if (fit::SameShape(oldWidth, oldHeight, w, h))
    Log("fit: game %dx%d, the window stays as it is", w, h);
  else
    RefitWindow();
}

// Works in points, the unit of SDL's window size, so x and y must be window points and not pixels.
void MouseToGame(double x, double y, double& gx, double& gy) {
  if (!gWindowMade || !gFit.on) {
    gx = x;
    gy = y;
    return;
  }
  int ww = 0, wh = 0;
  SDL_GetWindowSize(gWindow.window, &ww, &wh);
  fit::MapToGame(x, y, fit::LetterboxInPoints(ww, wh, gFit.width, gFit.height), gFit.width, gFit.height, gx, gy);
}

// Returns 0 when no display was asked for or none matched, which callers take as leaving the
// choice to SDL.
uint32_t ChosenDisplay() {
  int count = 0;
  SDL_DisplayID* displays = SDL_GetDisplays(&count);
  if (!displays || count <= 0) {
    SDL_free(displays);
    return 0;
  }
  const SDL_DisplayID primary = SDL_GetPrimaryDisplay();
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetDisplayName(displays[i]);
    // A display without a name still gets an entry, so that positions in names and displays agree.
    names.emplace_back(name ? name : "");
    Log("display %d: \"%s\"%s", i, names.back().c_str(), displays[i] == primary ? " (main)" : "");
  }
  const std::string& option = config().display;
  const int match = fit::MatchDisplay(option, names);
  // The ID is copied out before the array is freed.
  const uint32_t result = match >= 0 ? displays[match] : 0;
  SDL_free(displays);
  if (!option.empty() && match < 0) Log("--display \"%s\": no such screen; using SDL's choice", option.c_str());
  return result;
}

// Starts video before probing and works without a window; 0 means that video could not start.
int LargestGameSize() {
  if (!StartVideo()) return 0;
  return gfx::Probe();
}

bool CanToggleFullScreen() { return gWindowMade && gFit.on && !config().background; }

bool IsFullScreen() { return SdlFullScreen(); }

// Returns true only when the switch was accepted. A refused request leaves gFit.fullScreen as it
// was.
bool ToggleFullScreen() {
  const char* why = !gWindowMade ? "no window yet" : !gFit.on ? "the window is not fitted" : config().background ? "--background" : nullptr;
  if (why) {
    Log("fullscreen: the switch does nothing (%s)", why);
    return false;
  }
  SDL_Window* w = gWindow.window;
  if (SdlFullScreen()) {
    if (!SDL_SetWindowFullscreen(w, false)) {
      Log("fullscreen: could not leave full screen (%s)", SDL_GetError());
      return false;
    }
    // Cleared before RefitWindow, which would otherwise skip the sizing while SDL still reports
    // full screen.
    gFit.fullScreen = false;
    if (!SDL_SyncWindow(w)) Log("fullscreen: the move out of full screen had not finished in time");
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) {
      // The frame is restored before RefitWindow measures it.
      SDL_SetWindowBordered(w, true);
      SDL_SyncWindow(w);
      Log("fullscreen: the window is given its frame");
    }
    Log("fullscreen: off (switched while playing); the game plays in a window with a title bar");
    RefitWindow();
    return true;
  }
  if (!SDL_SetWindowFullscreenMode(w, nullptr) || !SDL_SetWindowFullscreen(w, true)) {
    Log("fullscreen: not available (%s); the window stays", SDL_GetError());
    return false;
  }
  gFit.fullScreen = true;
  if (!SDL_SyncWindow(w)) Log("fullscreen: the move to full screen had not finished in time");
  Log("fullscreen: on (switched while playing)");
  LogFullScreen();
  return true;
}

// Falls back to an unscaled window of the game's current size. gFit keeps that size, since the
// calls below still read it after fit is off.
void DisableFit(const char* reason) {
  Log("fit: %s; the window is the game's size", reason);
  if (!gWindowMade) return;
  SDL_Window* w = gWindow.window;
  if (gFit.fullScreen) {
    // Full screen is left first, so that the size set below is meant for a normal window.
    SDL_SetWindowFullscreen(w, false);
    gFit.fullScreen = false;
  }
  gFit.on = false;
  // Gives kind 2 the bare look it has when created without fit.
  if (gWindow.wantsFullScreen) SDL_SetWindowBordered(w, false);
  SDL_SetWindowSize(w, gFit.width, gFit.height);
  SDL_SyncWindow(w);
  if (gfx::Created()) gfx::Fit(false, gFit.width, gFit.height);
}

}  // namespace kvl
