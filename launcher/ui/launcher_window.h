// The launcher's own window: its size and placement, the event loop that drives the screens, the
// scripted input and frame dumps of scripted runs, and the Starting window left open after Play.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launch_choice.h"
#include "launcher/ui/window_placement.h"

namespace kvl::ui {

class LauncherUi;

// Saves changed frames as "launcher-frame-%04d.bmp", every Nth change, up to a limit.
struct FrameDumper {
  std::string folder;
  int32_t every = 1;
  int32_t limit = 0;
  int32_t dumped = 0;
  int32_t distinct = 0;
  int32_t frame = 0;  // for messages; the owner counts it
  std::vector<uint8_t> last;  // packed 24-bit RGB rows of the frame before

  void Dump(SDL_Renderer* renderer);
};

struct KeptWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* lastFrame = nullptr;
  std::unique_ptr<LauncherUi> screens;
  std::unique_ptr<FrameDumper> dumper;
  uint64_t lastTicks = 0;
};

extern KeptWindow* gKept;
extern void (*gLog)(const char* line);

// 0 Play (the choice filled, the window kept as the Starting window), 1 closed, 2 failed.
int RunLauncherWindow(ImportBackend& backend, LaunchChoice& choice, std::string& error,
                      const WindowPlacement& placement);
// One frame of the Starting window; false once the user closed it or asked to quit.
bool DrawStartingWindow(float progress);
void CloseStartingWindow();

void Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Takes the launcher window's pending events, leaving other windows' in the queue in their order;
// true when a quit or the window's close request was among them.
bool DrainLauncherEvents(SDL_WindowID id);

// The window's size in points: the request, or the default capped to the usable area when known.
struct WindowSize {
  int32_t width = 0, height = 0;
};
WindowSize LauncherWindowSize(int32_t width, int32_t height, const SDL_Rect* usable);

// The scripted events of frame F, with their report lines.
std::vector<SDL_Event> ScriptedEvents(const WindowPlacement& placement, int32_t frame,
                                      SDL_WindowID id, std::vector<std::string>& reports);

}  // namespace kvl::ui
