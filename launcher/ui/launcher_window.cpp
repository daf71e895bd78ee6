/*
 * Runs the launcher's window from opening to the moment a game takes over. RunLauncherWindow sets
 * up SDL, the screens and the updater, then loops: scripted and real events go to LauncherUi, a
 * frame is drawn, state changes are logged, and the frame is dumped and presented. After Play the
 * window, renderer and screens move into gKept, which DrawStartingWindow redraws with a progress
 * figure until CloseStartingWindow destroys them. The log function gLog is shared too: ScriptWaits
 * puts itself in front of it, so that a scripted run can hold its frames until an awaited line is
 * logged.
 */
#include "launcher/ui/launcher_window.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/ui/launcher_ui.h"
#include "launcher/updater.h"
#include "platform/library_messages.h"

namespace kvl::ui {

// Null except between a run that ended in Play and CloseStartingWindow; the functions for the
// Starting screen do nothing while it is null.
KeptWindow* gKept = nullptr;
// Null sends the lines to stderr. RunLauncherWindow sets it anew at its start.
void (*gLog)(const char* line) = nullptr;

namespace {

constexpr int32_t kDefaultWidth = 925, kDefaultHeight = 685;
// Used twice: LauncherWindowSize never goes below these, and SDL is given them as the limit for
// resizing by hand.
constexpr int32_t kMinWidth = 880, kMinHeight = 520;
// Goes to the updater as the running version. The window title in RunLauncherWindow spells the
// number out itself, so the two have to change together.
constexpr char kVersion[] = "0.6.5";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A result longer than 1023 characters is cut off there, since vsnprintf never writes past the
// buffer.
std::string Format(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// The window an input or window event belongs to; 0 for none.
SDL_WindowID EventWindow(const SDL_Event& e) {
  if (e.type >= SDL_EVENT_WINDOW_FIRST && e.type <= SDL_EVENT_WINDOW_LAST) return e.window.windowID;
  switch (e.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP: return e.key.windowID;
    case SDL_EVENT_TEXT_INPUT: return e.text.windowID;
    case SDL_EVENT_MOUSE_MOTION: return e.motion.windowID;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: return e.button.windowID;
    case SDL_EVENT_MOUSE_WHEEL: return e.wheel.windowID;
    case SDL_EVENT_DROP_FILE:
    case SDL_EVENT_DROP_TEXT:
    case SDL_EVENT_DROP_BEGIN:
    case SDL_EVENT_DROP_COMPLETE:
    case SDL_EVENT_DROP_POSITION: return e.drop.windowID;
    default: return 0;
  }
}

// Lists the same types as the switch in EventWindow, and the two must stay in step: a type named
// only here would get owner 0, and DrainLauncherEvents would drop it even when it was meant for
// another window.
bool IsInputEvent(uint32_t type) {
  switch (type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
    case SDL_EVENT_DROP_FILE:
    case SDL_EVENT_DROP_TEXT:
    case SDL_EVENT_DROP_BEGIN:
    case SDL_EVENT_DROP_COMPLETE:
    case SDL_EVENT_DROP_POSITION: return true;
    default: return false;
  }
}

// Width and height are in window points, not pixels; density is the number of pixels to a point. A
// window of 925 points at density 2 is 1850 pixels wide.
void WindowMetrics(SDL_Window* window, float& w, float& h, float& density) {
  int iw = 0, ih = 0;
  SDL_GetWindowSize(window, &iw, &ih);
  w = static_cast<float>(iw);
  h = static_cast<float>(ih);
  // SDL reports 0 on failure; the negated test turns that, and a NaN, into 1.
  density = SDL_GetWindowPixelDensity(window);
  if (!(density > 0)) density = 1;
}

// A scripted run's waits (--window-wait): the lines the window and its update check log are
// looked through for the texts awaited, each noted once seen, from the window's opening on. Its own
// reports of the waits are not looked through, so that they cannot answer a later wait.
struct LineWatch {
  // Guards texts, seen and reporting, because lines may be logged from a thread other than the one
  // that runs the window loop.
  std::mutex lock;
  std::vector<std::string> texts;
  // Runs parallel to texts: seen[i] belongs to texts[i], so two waits for the same text are each
  // marked.
  std::vector<bool> seen;
  // The log function that was in place before the watch; null means stderr.
  void (*forward)(const char* line) = nullptr;
  bool reporting = false;
};
LineWatch gWatch;

// Takes gLog's place while a script has waits: it marks each awaited text the line contains, then
// passes the line on.
void WatchedLog(const char* line) {
  {
    // Held for the search only. The line is forwarded after the lock is released, so a log
    // function that itself logs does not block on it.
    std::lock_guard<std::mutex> hold(gWatch.lock);
    for (size_t i = 0; i < gWatch.texts.size() && !gWatch.reporting; ++i)
      if (!gWatch.seen[i] && strstr(line, gWatch.texts[i].c_str()) != nullptr) gWatch.seen[i] = true;
  }
  if (gWatch.forward != nullptr) {
    gWatch.forward(line);
  } else {
    fprintf(stderr, "%s\n", line);
  }
}

// The script's frames stop at a wait's frame until its line has come, for at most this long: the
// run then goes on, and the test that waited fails on what it missed, with the log that says why.
constexpr auto kLongestWait = std::chrono::seconds(120);

// Lives as long as the window loop. With no waits it leaves gLog alone in both the constructor and
// the destructor.
class ScriptWaits {
 public:
  explicit ScriptWaits(const std::vector<WindowPlacement::Wait>& waits) : waits_(waits) {
    if (waits_.empty()) return;
    std::lock_guard<std::mutex> hold(gWatch.lock);
    gWatch.texts.clear();
    for (const WindowPlacement::Wait& wait : waits_) gWatch.texts.push_back(wait.text);
    gWatch.seen.assign(waits_.size(), false);
    // The old function is stored before gLog is replaced; in the other order WatchedLog would
    // forward to itself without end.
    gWatch.forward = gLog;
    gLog = WatchedLog;
    started_.assign(waits_.size(), {});
    done_.assign(waits_.size(), false);
  }
  ~ScriptWaits() {
    if (waits_.empty()) return;
    std::lock_guard<std::mutex> hold(gWatch.lock);
    // Puts the old log function back, so that the Starting screen, which outlives this object,
    // logs directly.
    gLog = gWatch.forward;
    gWatch.texts.clear();
    gWatch.seen.clear();
  }
  ScriptWaits(const ScriptWaits&) = delete;
  ScriptWaits& operator=(const ScriptWaits&) = delete;

  // Whether the frame is held: a wait of this frame whose line has not come yet, within its bound.
  bool Holds(int32_t frame) {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < waits_.size(); ++i) {
      if (waits_[i].frame != frame || done_[i]) continue;
      bool seen;
      {
        std::lock_guard<std::mutex> hold(gWatch.lock);
        seen = gWatch.seen[i];
      }
      // A default time point means the wait has not begun; its clock starts when its frame is
      // first reached, not when the window opens. A line logged earlier already counts as seen,
      // and the wait then ends at once with 0.0 s.
      if (started_[i] == std::chrono::steady_clock::time_point{}) started_[i] = now;
      const double waited = std::chrono::duration<double>(now - started_[i]).count();
      if (seen) {
        done_[i] = true;
        Tell(Format("launcher: scripted wait at frame %d: its line came after %.1f s", frame, waited));
      } else if (now - started_[i] >= kLongestWait) {
        // Marked done although nothing came, or the frame would be held again on the next turn.
        done_[i] = true;
        Tell(Format("launcher: scripted wait at frame %d: no line held \"%s\" within %.0f s; the script goes on", frame,
                    waits_[i].text.c_str(), waited));
      } else {
        return true;
      }
    }
    return false;
  }

 private:
  // The flag is set and cleared under the lock, but the report is made outside it: Report leads to
  // WatchedLog, which takes the same mutex, and that mutex cannot be locked twice by one thread.
  static void Tell(const std::string& line) {
    {
      std::lock_guard<std::mutex> hold(gWatch.lock);
      gWatch.reporting = true;
    }
    Report("%s", line.c_str());
    std::lock_guard<std::mutex> hold(gWatch.lock);
    gWatch.reporting = false;
  }

  std::vector<WindowPlacement::Wait> waits_;
  std::vector<std::chrono::steady_clock::time_point> started_;
  std::vector<bool> done_;
};

// The order matters: the screens draw through the renderer, the texture belongs to it, and the
// renderer belongs to the window. SDL_DestroyRenderer frees the textures it still has, so
// destroying lastFrame after it would free it twice.
void DestroyKept(KeptWindow* kept) {
  if (kept == nullptr) return;
  kept->screens.reset();
  if (kept->lastFrame != nullptr) SDL_DestroyTexture(kept->lastFrame);
  if (kept->renderer != nullptr) SDL_DestroyRenderer(kept->renderer);
  if (kept->window != nullptr) SDL_DestroyWindow(kept->window);
  delete kept;
}

}  // namespace

// Text that comes from outside has to be passed as an argument to "%s", as the callers do, because
// a percent sign in a path would otherwise be read as a format. Lines are cut at 1023 characters.
void Report(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (gLog != nullptr) {
    gLog(line);
  } else {
    fprintf(stderr, "%s\n", line);
  }
}

// A size of 0 or less asks for the default, which is then fitted to the display; a size given by
// the caller is only raised to the minimum. With 0 × 0 on a usable area of 1280 × 720, the width
// stays 925 (the limit is 1248) and the height drops from 685 to 672.
WindowSize LauncherWindowSize(int32_t width, int32_t height, const SDL_Rect* usable) {
  WindowSize size{width <= 0 ? kDefaultWidth : std::max(kMinWidth, width),
                  height <= 0 ? kDefaultHeight : std::max(kMinHeight, height)};
  if (usable != nullptr && usable->w > 0 && usable->h > 0) {
    // The minimum is applied last, so it wins over a small display: a usable width of 900 gives
    // 868, raised to 880.
    if (width <= 0) size.width = std::max(kMinWidth, std::min(size.width, usable->w - 32));
    if (height <= 0) size.height = std::max(kMinHeight, std::min(size.height, usable->h - 48));
  }
  return size;
}

// Builds the input that the script plays at this frame without queueing it; the caller pushes the
// events and logs the reports. A held frame must not come here, or its clicks would be played
// again on each turn.
std::vector<SDL_Event> ScriptedEvents(const WindowPlacement& placement, int32_t frame,
                                      SDL_WindowID id, std::vector<std::string>& reports) {
  std::vector<SDL_Event> events;
  auto motion = [&](float x, float y) {
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    events.push_back(e);
  };
  auto button = [&](bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = down;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    events.push_back(e);
    reports.push_back(Format("launcher: scripted click %s at %.0f,%.0f (frame %d)",
                             down ? "down" : "up", x, y, frame));
  };
  for (const WindowPlacement::Click& click : placement.clicks) {
    if (click.frame == frame) {
      motion(click.x, click.y);
      button(true, click.x, click.y);
    }
    // The release comes one frame after the press, so the screens are drawn once with the button
    // down: a click at frame 10 goes up at frame 11.
    if (click.frame == frame - 1) button(false, click.x, click.y);
  }
  for (const WindowPlacement::Wheel& wheel : placement.wheels) {
    if (wheel.frame != frame) continue;
    // Moves the pointer there first, so that the screens know what lies under it when the wheel
    // turns.
    motion(wheel.x, wheel.y);
    SDL_Event e{};
    e.type = SDL_EVENT_MOUSE_WHEEL;
    e.wheel.windowID = id;
    e.wheel.x = 0;
    e.wheel.y = wheel.notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouse_x = wheel.x;
    e.wheel.mouse_y = wheel.y;
    events.push_back(e);
    reports.push_back(Format("launcher: scripted wheel %.0f at %.0f,%.0f (frame %d)",
                             wheel.notches, wheel.x, wheel.y, frame));
  }
  for (const WindowPlacement::Drop& drop : placement.drops) {
    SDL_Event e{};
    e.drop.windowID = id;
    if (drop.frame == frame) {
      e.type = SDL_EVENT_DROP_BEGIN;
      events.push_back(e);
      reports.push_back(
          Format("launcher: scripted drag of %s (frame %d)", drop.path.c_str(), frame));
    }
    // The drag hovers for 15 frames before the file is let go: one that begins at frame 20 drops
    // at frame 35, which leaves the drop overlay time to show.
    if (drop.frame + 15 == frame) {
      e.type = SDL_EVENT_DROP_FILE;
      e.drop.data = drop.path.c_str();  // the placement outlives the loop
      events.push_back(e);
      e.type = SDL_EVENT_DROP_COMPLETE;
      e.drop.data = nullptr;
      events.push_back(e);
      reports.push_back(
          Format("launcher: scripted drop of %s (frame %d)", drop.path.c_str(), frame));
    }
  }
  return events;
}

// Saves the renderer's current picture when it differs from the one before. It has to run before
// SDL_RenderPresent, after which the back buffer's contents are no longer defined.
void FrameDumper::Dump(SDL_Renderer* renderer) {
  if (folder.empty() || dumped >= limit) return;
  SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
  if (read == nullptr) return;
  SDL_Surface* rgb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGB24);
  SDL_DestroySurface(read);
  if (rgb == nullptr) return;
  const size_t row = static_cast<size_t>(rgb->w) * 3;
  std::vector<uint8_t> pixels(row * static_cast<size_t>(rgb->h));
  for (int y = 0; y < rgb->h; ++y) {
    // Copied row by row because the surface's pitch may be larger than the three bytes per pixel;
    // padding bytes would otherwise take part in the comparison.
    memcpy(pixels.data() + row * static_cast<size_t>(y),
           static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * rgb->pitch, row);
  }
  if (pixels != last) {
    // Counts changed pictures, not frames: with every = 3 the 1st, 4th and 7th distinct pictures
    // are saved. The file number rises even if saving fails, so the attempts count towards the
    // limit.
    if (distinct++ % every == 0) {
      char name[64];
      snprintf(name, sizeof name, "launcher-frame-%04d.bmp", dumped++);
      std::error_code ignored;
      std::filesystem::create_directories(folder, ignored);
      const std::string path = folder + "/" + name;
      if (SDL_SaveBMP(rgb, path.c_str())) {
        Report("launcher: dumped %s (frame %d)", name, frame);
      } else {
        Report("launcher: could not save %s: %s", name, SDL_GetError());
      }
    }
  }
  last = std::move(pixels);
  SDL_DestroySurface(rgb);
}

// Empties the whole SDL queue and returns whether this window or the program was asked to close.
// Of what it took, only window and input events owned by another window go back.
bool DrainLauncherEvents(SDL_WindowID id) {
  SDL_PumpEvents();
  bool quit = false;
  std::vector<SDL_Event> kept;
  SDL_Event batch[64];
  for (;;) {
    const int n = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST);
    if (n <= 0) break;
    for (int i = 0; i < n; ++i) {
      const SDL_Event& e = batch[i];
      const bool windowEvent = e.type >= SDL_EVENT_WINDOW_FIRST && e.type <= SDL_EVENT_WINDOW_LAST;
      if (windowEvent || IsInputEvent(e.type)) {
        const SDL_WindowID owner = EventWindow(e);
        if (owner != 0 && owner != id) {
          kept.push_back(e);
        } else if (e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && owner == id) {
          quit = true;
        }
      } else if (e.type == SDL_EVENT_QUIT) {
        quit = true;
      }
    }
  }
  // Put back after the loop has ended; inside it they would be fetched again and the queue would
  // never run empty.
  if (!kept.empty()) {
    SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_EVENT_FIRST,
                   SDL_EVENT_LAST);
  }
  return quit;
}

// Returns 0 when Play was pressed, with choice filled in and the window kept; 1 when the window
// was closed or the frame limit reached; 2 on failure, with error set.
int RunLauncherWindow(ImportBackend& backend, LaunchChoice& choice, std::string& error,
                      const WindowPlacement& placement) {
  gLog = placement.log;
  if (placement.background) {
    // Set before the window is shown, since SDL reads these hints at that moment.
    SDL_SetHint("SDL_WINDOW_ACTIVATE_WHEN_SHOWN", "0");
    SDL_SetHint("SDL_WINDOW_ACTIVATE_WHEN_RAISED", "0");
  }
  // Video may already be running, for instance from an earlier call; then neither the start nor
  // the videoStarted hook is repeated.
  if ((SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO) == 0) {
    SendWindowLibraryMessagesToTheLog();
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) {
      error = std::string("cannot start SDL video: ") + SDL_GetError();
      return 2;
    }
    if (placement.videoStarted != nullptr) placement.videoStarted();
  }

  const SDL_DisplayID display =
      placement.display != 0 ? placement.display : SDL_GetPrimaryDisplay();
  SDL_Rect usable{};
  const bool known = display != 0 && SDL_GetDisplayUsableBounds(display, &usable);
  const WindowSize size =
      LauncherWindowSize(placement.width, placement.height, known ? &usable : nullptr);
  // Created hidden so that its minimum size, dressing and position are settled before it appears.
  SDL_Window* window = SDL_CreateWindow(
      "VLA/KVL Launcher v0.6.5", size.width, size.height,
      SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
  if (window == nullptr) {
    error = std::string("cannot open the launcher window: ") + SDL_GetError();
    return 2;
  }
  SDL_SetWindowMinimumSize(window, kMinWidth, kMinHeight);
  if (placement.dressWindow != nullptr) {
    placement.dressWindow(window, backend.DataFolder().c_str(), false);
  }
  if (placement.display != 0) {
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(placement.display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(placement.display));
  }
  SDL_ShowWindow(window);
  if (!placement.background) SDL_RaiseWindow(window);
  if (placement.windowShown != nullptr) placement.windowShown();

  SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
  if (renderer == nullptr) {
    error = std::string("cannot draw in the launcher window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return 2;
  }
  SDL_SetRenderVSync(renderer, 1);
  uint64_t previous = SDL_GetTicksNS();

  auto screens = std::make_unique<LauncherUi>(renderer, backend);
  screens->window = window;
  screens->readDisplay = true;
  screens->logPath = placement.logPath;
  screens->showLogs = placement.showLogs;
  screens->exportLogs = placement.exportLogs;
  if (placement.modsGiven) {
    if (placement.modsReader) {
      screens->SetModsReader(placement.modsReader);
    } else {
      screens->SetMods(placement.mods);
    }
  }
  if (placement.settingsGiven) screens->SetGameSettings(placement.settings);

  std::string programFolder = placement.programFolder;
  if (programFolder.empty()) {
    const char* base = SDL_GetBasePath();
    programFolder = base != nullptr ? base : "";
  }
  // Must stand before the updater, which is handed gLog's value as it is now: created later, the
  // waits would miss the lines of the update check. As a local it is also destroyed after the
  // updater.
  ScriptWaits waits(placement.waits);
  auto updater = std::make_unique<Updater>(backend, update::DescribeCurrent(kVersion, programFolder), gLog,
                                           UpdaterHooks{});
  screens->SetUpdater(updater.get());
  updater->StartupCheck(static_cast<int64_t>(time(nullptr)));

  int result = 1;
  if (!screens->text.error.empty()) {
    error = screens->text.error;
    // A text layer that failed to load skips the loop, whose condition tests for 2, but still goes
    // through the common clean-up below.
    result = 2;
  }
  auto dumper = std::make_unique<FrameDumper>();
  dumper->folder = placement.dumpFolder;
  // At least 1, because Dump divides by it; a limit of 0 switches dumping off.
  dumper->every = std::max(1, placement.dumpEvery);
  dumper->limit = std::max(0, placement.dumpLimit);

  const SDL_WindowID id = SDL_GetWindowID(window);
  bool wasRunning = backend.Running();
  bool wasBusy = backend.FolderBusy();
  if (wasBusy) Report("launcher: the data folder is busy (%s); the window waits for it", assets::kFolderBusy);
  int32_t wasScreen = screens->screen;
  size_t resultLinesTold = 0;  // the Result screen's lines reported so far
  std::string folder = backend.DataFolder();
  SDL_Texture* lastFrame = nullptr;

  // A held frame is drawn again and again, its script not played and not counted, until its wait ends.
  bool held = false;
  for (int32_t frame = 1; result != 2; frame += held ? 0 : 1) {
    held = waits.Holds(frame);
    std::vector<std::string> reports;
    if (!held) {
      for (SDL_Event& e : ScriptedEvents(placement, frame, id, reports)) SDL_PushEvent(&e);
    }
    for (const std::string& line : reports) Report("%s", line.c_str());

    bool quit = false;
    SDL_Event e;
    // Polls while something moves, as vertical sync then sets the pace. At rest it sleeps until an
    // event or for 250 ms, so the end of an import is still noticed without input; scripted or
    // held runs wait 16 ms at most to keep their frames coming.
    bool have = screens->Animating() && !held
                    ? SDL_PollEvent(&e)
                    : SDL_WaitEventTimeout(&e, placement.frameLimit > 0 || held ? 16 : 250);
    while (have) {
      screens->HandleEvent(e);
      if (e.type == SDL_EVENT_QUIT ||
          (e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && e.window.windowID == id)) {
        quit = true;
      }
      have = SDL_PollEvent(&e);
    }
    if (quit) break;

    const uint64_t now = SDL_GetTicksNS();
    // Capped at a tenth of a second, so an animation does not jump after a long sleep: a 250 ms
    // wait counts as 0.1 s.
    const float dt = std::min(static_cast<float>(now - previous) / 1e9f, 0.1f);
    previous = now;
    float w, h, density;
    WindowMetrics(window, w, h, density);
    screens->Frame(dt, w, h, density);

    const bool running = backend.Running();
    const std::string nowFolder = backend.DataFolder();
    // The window is dressed again when the data folder changes or an import or check ends, as
    // either may change what the folder holds.
    if (nowFolder != folder || (wasRunning && !running)) {
      if (placement.dressWindow != nullptr) placement.dressWindow(window, nowFolder.c_str(), true);
      folder = nowFolder;
    }
    wasRunning = running;
    if (wasBusy && !backend.FolderBusy()) {
      Report("launcher: the data folder is free again and open");
      if (placement.dressWindow != nullptr) placement.dressWindow(window, nowFolder.c_str(), true);
    }
    wasBusy = backend.FolderBusy();
    // On arrival at Result everything is logged and the count kept; while it stays open only the
    // additions are. With 3 lines told and 4 present, just index 3 is logged.
    if (wasScreen != kResult && screens->screen == kResult) {
      Report("launcher: drop result: %s", screens->resultHeadline.c_str());
      for (const std::string& line : screens->resultLines) {
        Report("launcher: drop result line: %s", line.c_str());
      }
      resultLinesTold = screens->resultLines.size();
    } else if (screens->screen == kResult && screens->resultLines.size() > resultLinesTold) {
      // What the Result screen's own actions (naming a translation) add to it.
      for (size_t i = resultLinesTold; i < screens->resultLines.size(); ++i)
        Report("launcher: drop result line: %s", screens->resultLines[i].c_str());
      resultLinesTold = screens->resultLines.size();
    }
    wasScreen = screens->screen;

    if (!held) {
      dumper->frame = frame;
      dumper->Dump(renderer);
    }
    if (screens->TakePlay(choice)) {
      // Read before presenting, like the dump. If reading fails, lastFrame stays null and the
      // Starting screen is begun without a picture.
      if (SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr)) {
        lastFrame = SDL_CreateTextureFromSurface(renderer, read);
        SDL_DestroySurface(read);
      }
      SDL_RenderPresent(renderer);
      result = 0;
      break;
    }
    SDL_RenderPresent(renderer);
    if (screens->TakeQuit() || (!held && placement.frameLimit > 0 && frame >= placement.frameLimit)) break;
  }

  // The import thread has to be finished before the window goes away or the game starts; Cancel
  // only asks, Wait blocks until it has ended.
  if (backend.Running()) {
    backend.Cancel();
    backend.Wait();
  }
  // The screens hold a plain pointer to the updater, so it is cleared before the updater is
  // destroyed on either path.
  screens->SetUpdater(nullptr);
  if (result == 0) {
    updater.reset();
    screens->BeginStarting(choice.edition, lastFrame);
    dumper->every = 1;
    // Without vertical sync, each DrawStartingWindow call returns without waiting for the display
    // and holds up the loading less.
    SDL_SetRenderVSync(renderer, 0);
    DestroyKept(gKept);
    // Ownership of all of these passes to gKept, so nothing is destroyed here. The screens keep
    // their reference to the backend, which must therefore outlive the kept window.
    gKept = new KeptWindow{window, renderer, lastFrame, std::move(screens), std::move(dumper),
                           previous};
    Report("launcher: Play; the window stays open on the Starting screen (renderer %s)",
           SDL_GetRendererName(renderer));
    return 0;
  }
  dumper.reset();
  updater.reset();
  screens.reset();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  return result;
}

// Called by the loading code from time to time; false means the user closed the window. With no
// window kept it returns true, so the caller just carries on.
bool DrawStartingWindow(float progress) {
  if (gKept == nullptr) return true;
  // The SDL renderer may make a GL context of its own current. The caller's is noted here and put
  // back on both ways out, or its next GL calls would go to the wrong context.
  SDL_Window* glWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext glContext = SDL_GL_GetCurrentContext();
  auto restore = [&] {
    if (glContext != nullptr) SDL_GL_MakeCurrent(glWindow, glContext);
  };
  if (DrainLauncherEvents(SDL_GetWindowID(gKept->window))) {
    restore();
    return false;
  }
  const uint64_t now = SDL_GetTicksNS();
  const float dt = static_cast<float>(now - gKept->lastTicks) / 1e9f;
  gKept->lastTicks = now;
  float w, h, density;
  WindowMetrics(gKept->window, w, h, density);
  gKept->screens->startingProgress = progress;
  gKept->screens->FrameStarting(std::min(dt, 0.1f), w, h, density);
  ++gKept->dumper->frame;
  gKept->dumper->Dump(gKept->renderer);
  SDL_RenderPresent(gKept->renderer);
  restore();
  return true;
}

void CloseStartingWindow() {
  if (gKept == nullptr) return;
  SDL_Window* glWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext glContext = SDL_GL_GetCurrentContext();
  const SDL_WindowID id = SDL_GetWindowID(gKept->window);
  DrainLauncherEvents(id);
  KeptWindow* kept = gKept;
  // Cleared before the destruction, so the global never points to a window that is already gone.
  gKept = nullptr;
  DestroyKept(kept);
  // Destroying a window queues events of its own; this second pass removes them, so the game's
  // loop does not meet events for a window that no longer exists.
  DrainLauncherEvents(id);
  if (glContext != nullptr) SDL_GL_MakeCurrent(glWindow, glContext);
}

}  // namespace kvl::ui
