// The one game window: an SDL window that shows the fixed-size game picture fitted and letterboxed,
// the mapping of pointer positions into game pixels, and the game's window calls on it.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/kells_core.h"
#include "host/tessel_types.h"

// The record of the game window; the game uses its address as its Mac window and its window handle.
struct GrafPort {
  uint8_t header[16];
  Rect portRect;  // 0, 0, game height, game width
  SDL_Window* window;
  bool visible;
  bool wantsFullScreen;  // the game asked for its borderless full-screen window (kind 2)
};

namespace kvl::fit {

// A rectangle in window pixels, top-left origin: where the game picture is scaled to.
struct PixelBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

// The letterbox in window points.
struct PointBox {
  double x0 = 0, y0 = 0, width = 0, height = 0;
};

// The largest window of the game's shape inside an area, the game size taken at a display scale.
void FitInto(int gameWidth, int gameHeight, double availWidth, double availHeight, double scale, int& width,
             int& height);
PointBox LetterboxInPoints(double windowWidth, double windowHeight, int gameWidth, int gameHeight);
// A window point to a game pixel through a letterbox, clamped to the game picture.
void MapToGame(double x, double y, const PointBox& box, int gameWidth, int gameHeight, double& gx, double& gy);
// The box in window pixels that the picture is scaled into.
PixelBox PresentBox(int windowWidth, int windowHeight, int gameWidth, int gameHeight);
// Whether a new game size has the old one's shape within 1 %.
bool SameShape(int oldWidth, int oldHeight, int width, int height);
// The index of the display the option names (a number or part of a lower-cased name), -1 for none.
int MatchDisplay(const std::string& option, const std::vector<std::string>& names);

}  // namespace kvl::fit

GrafPort* NewCWindow(void* storage, const Rect* bounds, const unsigned char* title, bool visible, short kind,
                     GrafPort* behind, bool goAway, int refCon);
GrafPort* FrontWindow();
// Lets the fixed clock move and SDL take its events.
void SystemTask();

namespace NS_Tessel {
BOOL ShowWindow(GrafPort* window, int command);
BOOL UpdateWindow(GrafPort* window);
BOOL GetClientRect(GrafPort* window, KellsUtilities::URectangle::LongRect* rect);
BOOL GetWindowRect(GrafPort* window, KellsUtilities::URectangle::LongRect* rect);
BOOL MoveWindow(GrafPort* window, int x, int y, int w, int h, int repaint);
BOOL SetWindowPos(GrafPort* window, GrafPort* after, int x, int y, int w, int h, uint32_t flags);
BOOL ScreenToClient(GrafPort* window, tagPOINT* point);
}  // namespace NS_Tessel

namespace kvl {

GrafPort* MainWindow();
std::string WindowTitle(const std::string& edition, const unsigned char* title);
// The game window's position on its display; 0, 0 before the window exists.
void WindowOrigin(int& x, int& y);
void WindowSizes(int& w, int& h, int& pixelW, int& pixelH);
void GameSize(int& w, int& h);
bool FitActive();
void SetGameSize(int w, int h);
void MouseToGame(double x, double y, double& gx, double& gy);
uint32_t ChosenDisplay();
int LargestGameSize();
bool CanToggleFullScreen();
bool IsFullScreen();
bool ToggleFullScreen();
// Fit off for good: the window becomes the game's size and the game draws straight into it.
void DisableFit(const char* reason);
// Whether SDL video has been started for the game.
bool VideoStarted();

}  // namespace kvl
