/*
 * Runs a game object from initialisation to shutdown, turning SDL events into calls on its virtual
 * handlers. UGamework::Run builds a Loop, which notes the overridden handlers, initialises the
 * game and repeats Pass: SDL events first, then termination signals, scripted and held input, the
 * host pump and one Process call. A step ends the loop by clearing mRunning, which Pass tests
 * between stages. Drag, pointer, wheel and gamepad state sits in file-level variables, so Run
 * clears drag and pointer leftovers before it starts. The gPort hooks see some input first and may
 * keep it from the game.
 */
#include "platform/gamework.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/config.h"
#include "base/log.h"
#include "host/host_hooks.h"
#include "host/kells_core.h"
#include "platform/key_repeat.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "platform/window.h"

namespace kvl {

void (*gPortPointerLeft)() = nullptr;
int (*gPortDragStart)(int, uint16_t) = nullptr;
void (*gPortDragMove)(float, float) = nullptr;
bool (*gPortDragGoing)() = nullptr;
void (*gPortDragEnd)() = nullptr;
bool (*gPortWheel)(float, float, bool, uint16_t, uint64_t) = nullptr;
void (*gPortPinch)(float) = nullptr;
void (*gPortPadAxis)(int, int16_t) = nullptr;
void (*gPortPadButton)(int, bool) = nullptr;
void (*gPortPadGone)() = nullptr;

// Both limits are inclusive. The travel is the summed length of the moves, not the distance from
// the start: 4 right and 4 back make 8, which is no click although the pointer is back where it
// began.
bool FreeDragIsClick(bool clickAllowed, float travelled, uint64_t elapsedMs) {
  return clickAllowed && travelled <= 6.0f && elapsedMs <= 250;
}

int GameButton(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return KellsUtilities::kMouseLeft;
    case SDL_BUTTON_RIGHT:
      return KellsUtilities::kMouseRight;
    case SDL_BUTTON_MIDDLE:
      return KellsUtilities::kMouseMiddle;
    default:
      return -1;
  }
}

}  // namespace kvl

namespace kvl_probe {
// LogProbe reads indices 0 to 40 by number, so a counter moved or added here has to be changed
// there too.
uint32_t gCounters[41] = {};
}

namespace {

using KellsUtilities::MouseButton;
using KellsUtilities::UEvent;
using KellsUtilities::UGamework;

int gFrames = 0;

// One record for all gamepads. The event counts add up over every pad and go on across
// reconnections; they are only used in the disconnection message.
struct Pads {
  bool open = false;
  std::vector<SDL_Gamepad*> opened;
  uint32_t axisEvents = 0;
  uint32_t buttonEvents = 0;
};
Pads gPads;

// State of a drag that a hook has taken over from the game. A drag can end before its button comes
// up, so active says the drag is going on while held says the release is still awaited. The
// position is where the button went down, in window coordinates.
struct FreeDrag {
  bool active = false;
  bool held = false;
  uint8_t sdlButton = 0;
  MouseButton button = KellsUtilities::kMouseLeft;
  SDL_Window* window = nullptr;
  float x = 0, y = 0;
  uint64_t start = 0;
  float travelled = 0;
  bool clickAllowed = false;
};
FreeDrag gFreeDrag;

// Termination requests (SIGTERM, SIGINT) counted by the handler the loop installs while it runs.
volatile sig_atomic_t gStopRequests = 0;
// A signal handler may do very little, so it only counts; Stops does the logging and calls the
// game from the loop's own thread of control.
void OnStopRequest(int) { gStopRequests = gStopRequests + 1; }

// Holds the signal handlers for the length of one Run. The destructor puts the earlier handlers
// back on every way out, including the early return after a failed Initialise.
class StopRequests {
 public:
  StopRequests() {
    // Cleared before the handlers go in, so that a signal arriving right after installation is not
    // lost.
    gStopRequests = 0;
    struct sigaction action {};
    action.sa_handler = OnStopRequest;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~StopRequests() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

bool gCloseAsked = false;  // a close request came in the events of this pass
// Set by the leave event and cleared by a motion inside the window. While it is set, Pass repeats
// the pointer-left hook on every pass.
bool gPointerOutside = false;
bool gLastMoveKnown = false;
float gLastMoveX = 0, gLastMoveY = 0;
float gWheelNotches = 0;  // fractions of a notch not handed on yet

// Which handlers the game's class provides: the loop never calls a base body.
struct Provided {
  bool initialise, shutdown, process, command, moved, up, down, wheel, activate;
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
// Uses GCC's conversion of a bound member pointer to a plain address, which looks the virtual
// function up in the object's table. Two different addresses mean that the game's class overrides
// the handler.
template <typename Pmf>
bool Replaces(UGamework& game, UGamework& base, Pmf pmf) {
  return reinterpret_cast<void*>(game.*pmf) != reinterpret_cast<void*>(base.*pmf);
}
#pragma GCC diagnostic pop
#else
template <typename Pmf>
bool Replaces(UGamework&, UGamework&, Pmf) {
  return true;  // the base bodies have the effects the loop expects of a missing handler
}
#endif

Provided ProvidedBy(UGamework& game) {
  // A plain base object to compare with, built on the first call and kept for later ones.
  static UGamework base(0);
  return {Replaces(game, base, &UGamework::Initialise),       Replaces(game, base, &UGamework::Shutdown),
          Replaces(game, base, &UGamework::Process),          Replaces(game, base, &UGamework::HandleCommand),
          Replaces(game, base, &UGamework::HandleMouseMoved), Replaces(game, base, &UGamework::HandleMouseUp),
          Replaces(game, base, &UGamework::HandleMouseDown),  Replaces(game, base, &UGamework::HandleMouseWheel),
          Replaces(game, base, &UGamework::HandleActivateWindow)};
}

uint16_t Modifiers() { return kvl::MacModifiersFromSDL(static_cast<SDL_Keymod>(SDL_GetModState() | kvl::ScriptedSDLModifiers())); }

// Builds the event from a window position: scaled to game coordinates, cut to whole numbers, then
// moved by the window's origin. A game position of 10.7 with an origin of 100 gives 110.
UEvent EventAt(float x, float y) {
  double gx = 0, gy = 0;
  kvl::MouseToGame(x, y, gx, gy);
  int ox = 0, oy = 0;
  kvl::WindowOrigin(ox, oy);
  UEvent event;
  event.mPosition.h = static_cast<int32_t>(gx) + ox;
  event.mPosition.v = static_cast<int32_t>(gy) + oy;
  event.mModifiers = Modifiers();
  return event;
}

class Loop {
 public:
  Loop(UGamework& game) : game_(game), has_(ProvidedBy(game)) {}

  void Run();

 private:
  bool Pass();
  void Stops();
  void Handle(const SDL_Event& e);
  void EndFreeDrag();
  void Moved(float x, float y) {
    if (has_.moved) game_.HandleMouseMoved(EventAt(x, y));
  }
  void Down(float x, float y, MouseButton b) {
    if (has_.down) game_.HandleMouseDown(EventAt(x, y), b);
  }
  void Up(float x, float y, MouseButton b) {
    if (has_.up) game_.HandleMouseUp(EventAt(x, y), b);
  }
  void Activate(bool active) {
    if (has_.activate) game_.HandleActivateWindow(kvl::MainWindow(), active);
  }
  void Shutdown() {
    if (has_.shutdown) game_.Shutdown();
  }
  void OpenPads();
  void LogProbe();

  UGamework& game_;
  Provided has_;
  // How many termination requests Stops has already acted on; a higher signal count means there is
  // a new one.
  int handledStops_ = 0;
};

// Without an axis hook the subsystem is not opened from here, and gamepads added later are then
// ignored by Handle.
void Loop::OpenPads() {
  if (kvl::gPortPadAxis) kvl::OpenGamepadSubsystem();
}

// Leaves held, the window and the start position as they are: the button-up case still needs them
// to swallow the release or to replay a click. Relative mode goes off before the warp, so that the
// visible pointer reappears where the drag began.
void Loop::EndFreeDrag() {
  gFreeDrag.active = false;
  if (gFreeDrag.window) {
    SDL_SetWindowRelativeMouseMode(gFreeDrag.window, false);
    SDL_WarpMouseInWindow(gFreeDrag.window, gFreeDrag.x, gFreeDrag.y);
  }
  if (kvl::gPortDragEnd) kvl::gPortDragEnd();
}

void Loop::LogProbe() {
  const uint32_t* c = kvl_probe::gCounters;
  // Entries 18 to 25 hold signed values in unsigned slots; the cast makes 0xFFFFFFFF print as -1.
  auto s = [c](int i) { return static_cast<int>(c[i]); };
  const int pass = kvl::CurrentPass();
  kvl::Log("probe pass %d: hfield %u skipped %u pages %u cells %u noprim %u | queued %u texexec %u pack %u upload %u | "
           "unrendered %u listed %u extern %u gldraw %u verts %u",
           pass, c[0], c[1], c[9], c[10], c[11], c[12], c[13], c[7], c[8], c[2], c[3], c[4], c[5], c[6]);
  kvl::Log("probe pass %d: prepare cells %u hidden %u notexture %u | dac earlyout %u box x %d..%d z %d..%d map %dx%d "
           "rows %d..%d",
           pass, c[14], c[15], c[16], c[17], s(18), s(19), s(20), s(21), s(22), s(23), s(24), s(25));
  kvl::Log("probe pass %d: mesh prepare %u calcentry %u | loadridetype %u instanceride %u failed %u | linkadd %u nonode "
           "%u dup %u listlinks %u list6 %u | texprepare %u null %u ignored %u held %u meshtexnull %u",
           pass, c[26], c[27], c[28], c[29], c[30], c[31], c[32], c[33], c[34], c[35], c[36], c[37], c[38], c[39],
           c[40]);
  // Cleared after logging, so each report covers the counts since the previous one.
  memset(kvl_probe::gCounters, 0, sizeof kvl_probe::gCounters);
}

void Loop::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      // Closing the last window brings SDL's quit too: one request, one question.
      if (e.type == SDL_EVENT_QUIT && gCloseAsked) break;
      if (e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) gCloseAsked = true;
      // A game with its own command handler decides whether to quit, and the loop goes on until
      // mRunning is cleared. Without one the request ends the loop directly.
      if (has_.command)
        game_.HandleCommand(KellsUtilities::kCommandQuit, kvl::MacModifiersFromSDL(SDL_GetModState()));
      else
        game_.mRunning = false;
      break;
    case SDL_EVENT_WINDOW_MOUSE_LEAVE:
      gPointerOutside = true;
      if (!kvl::ScriptedPointerOn() && kvl::gPortPointerLeft) kvl::gPortPointerLeft();
      break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
      Activate(true);
      // Replays the last known position, so the game can update what lies under the pointer
      // without waiting for a real motion. Left out when no position is known, the pointer is
      // outside or a script drives it.
      if (gLastMoveKnown && !gPointerOutside && !kvl::ScriptedPointerOn()) Moved(gLastMoveX, gLastMoveY);
      break;
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      // The drag ends first, giving the pointer back before the game hears that its window is
      // inactive. The gamepad hook is told the pad is gone although it may still be connected,
      // since its input should not carry on without the focus.
      if (gFreeDrag.active) EndFreeDrag();
      if (kvl::gPortPadGone) kvl::gPortPadGone();
      Activate(false);
      break;
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN: {
      // The pointer is held only on entering full screen and only when the background setting is
      // off. Leaving full screen always asks for it to be let go.
      const bool keep = e.type == SDL_EVENT_WINDOW_ENTER_FULLSCREEN && !kvl::config().background;
      SDL_Window* w = SDL_GetWindowFromID(e.window.windowID);
      if (w && SDL_SetWindowMouseGrab(w, keep))
        kvl::Log("fullscreen: the pointer is %s", keep ? "kept in the full-screen window" : "free to leave the window");
      else
        kvl::Log("fullscreen: the pointer could not be %s (%s)", keep ? "kept in the window" : "let go", SDL_GetError());
      break;
    }
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
      kvl::DeliverKeyEvent(game_, e.key);
      break;
    case SDL_EVENT_MOUSE_MOTION: {
      if (gFreeDrag.active) {
        // During a drag the relative motion goes to the hook and the game sees no move. The summed
        // travel later decides between drag and click.
        gFreeDrag.travelled += std::fabs(e.motion.xrel) + std::fabs(e.motion.yrel);
        if (kvl::gPortDragMove) kvl::gPortDragMove(e.motion.xrel, e.motion.yrel);
        break;
      }
      // A real motion takes the pointer over from the script.
      kvl::StopScriptedPointer();
      Moved(e.motion.x, e.motion.y);
      int w = 0, h = 0;
      SDL_Window* window = SDL_GetWindowFromID(e.motion.windowID);
      const bool sized = window && SDL_GetWindowSize(window, &w, &h);
      // Motion can be reported beyond the edges, for instance while a button is held. The width
      // and height are exclusive: in a window 800 wide, 799.5 is inside and 800 outside. If the
      // size cannot be read, the position counts as inside.
      const bool outside = sized && (e.motion.x < 0 || e.motion.y < 0 || e.motion.x >= w || e.motion.y >= h);
      if (!outside) gPointerOutside = false;
      gLastMoveKnown = true;
      gLastMoveX = e.motion.x;
      gLastMoveY = e.motion.y;
      break;
    }
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
      const int button = kvl::GameButton(e.button.button);
      if (button < 0) break;
      if (kvl::gPortDragStart && !gFreeDrag.active) {
        // The hook is asked first. On 0 the press goes on to the game as usual; on any other
        // answer the game hears nothing of it for now.
        const int answer = kvl::gPortDragStart(button, Modifiers());
        if (answer != 0) {
          gFreeDrag = FreeDrag{true, true, e.button.button, static_cast<MouseButton>(button),
                               SDL_GetWindowFromID(e.button.windowID), e.button.x, e.button.y, SDL_GetTicks(), 0.0f,
                               answer == 2};
          if (gFreeDrag.window) SDL_SetWindowRelativeMouseMode(gFreeDrag.window, true);
          break;
        }
      }
      Down(e.button.x, e.button.y, static_cast<MouseButton>(button));
      break;
    }
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      // Only the button that began the drag is caught here. Another button released meanwhile goes
      // on to the game.
      if (gFreeDrag.held && e.button.button == gFreeDrag.sdlButton) {
        const bool wasActive = gFreeDrag.active;
        if (wasActive) EndFreeDrag();
        gFreeDrag.held = false;
        // A drag that already ended swallows its release.
        if (wasActive && kvl::FreeDragIsClick(gFreeDrag.clickAllowed, gFreeDrag.travelled, SDL_GetTicks() - gFreeDrag.start)) {
          // The game never got the press, so a short drag is played back as a whole click at the
          // starting point, with the move first so that the game's pointer is there when the press
          // arrives.
          Moved(gFreeDrag.x, gFreeDrag.y);
          Down(gFreeDrag.x, gFreeDrag.y, gFreeDrag.button);
          Up(gFreeDrag.x, gFreeDrag.y, gFreeDrag.button);
        }
        break;
      }
      const int button = kvl::GameButton(e.button.button);
      if (button >= 0) Up(e.button.x, e.button.y, static_cast<MouseButton>(button));
      break;
    }
    case SDL_EVENT_MOUSE_WHEEL: {
      const float x = e.wheel.x, y = e.wheel.y;
      if (kvl::gPortWheel) {
        // A fractional amount marks a device that scrolls finely, such as a touchpad; whole steps
        // look like a notched wheel.
        const bool precise = x != std::trunc(x) || y != std::trunc(y);
        if (kvl::gPortWheel(x, y, precise, Modifiers(), SDL_GetTicks())) break;
      }
#if SDL_VERSION_ATLEAST(3, 4, 0)
      const int notches = e.wheel.integer_y;
#else
      // Small turns are saved until they make a whole notch: three turns of 0.4 give 1.2, so one
      // notch is sent and 0.2 kept. The cut is towards zero, so turning back works the same way
      // with negative amounts.
      gWheelNotches += y;
      const int notches = static_cast<int>(gWheelNotches);
      gWheelNotches -= static_cast<float>(notches);
#endif
      if (notches != 0 && has_.wheel) {
        float mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        game_.HandleMouseWheel(EventAt(mx, my), notches);
      }
      break;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
      gPads.axisEvents++;
      if (kvl::gPortPadAxis) kvl::gPortPadAxis(e.gaxis.axis, e.gaxis.value);
      break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP:
      gPads.buttonEvents++;
      if (kvl::gPortPadButton) kvl::gPortPadButton(e.gbutton.button, e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN);
      break;
    case SDL_EVENT_GAMEPAD_ADDED: {
      // SDL finds a gamepad by its ID only once it is open, so this keeps a repeated announcement
      // from opening and listing the same pad twice.
      if (!gPads.open || SDL_GetGamepadFromID(e.gdevice.which)) break;
      if (SDL_Gamepad* pad = SDL_OpenGamepad(e.gdevice.which)) {
        gPads.opened.push_back(pad);
        const char* name = SDL_GetGamepadName(pad);
        kvl::Log("gamepad: %s connected", name ? name : "a gamepad");
      } else {
        kvl::Log("gamepad: %d did not open (%s)", static_cast<int>(e.gdevice.which), SDL_GetError());
      }
      break;
    }
    case SDL_EVENT_GAMEPAD_REMOVED: {
      // A removed device that was never opened here is not in the list and is ignored.
      auto it = std::find_if(gPads.opened.begin(), gPads.opened.end(),
                             [&](SDL_Gamepad* p) { return SDL_GetGamepadID(p) == e.gdevice.which; });
      if (it == gPads.opened.end()) break;
      kvl::Log("gamepad: disconnected (%d axis and %d button events)", static_cast<int>(gPads.axisEvents),
               static_cast<int>(gPads.buttonEvents));
      // The pointer is copied out first, because erasing makes the iterator invalid.
      SDL_Gamepad* pad = *it;
      gPads.opened.erase(it);
      SDL_CloseGamepad(pad);
      if (kvl::gPortPadGone) kvl::gPortPadGone();
      break;
    }
#if SDL_VERSION_ATLEAST(3, 4, 0)
    case SDL_EVENT_PINCH_UPDATE:
      if (kvl::gPortPinch) kvl::gPortPinch(e.pinch.scale);
      break;
#endif
    default:
      break;
  }
}

// A termination request ends the game as a confirmed quit does; a second one ends the loop at once.
void Loop::Stops() {
  // Read once into a local, since another signal may raise the count while this runs.
  const int requests = gStopRequests;
  if (requests <= handledStops_) return;
  handledStops_ = requests;
  // Two signals that arrive between two checks are seen as a count of 2 and stop the loop at once,
  // without the command being sent.
  if (requests == 1 && has_.command) {
    kvl::Log("the system asked the program to end; ending as a quit does");
    game_.HandleCommand(KellsUtilities::kCommandStop, 0);
  } else {
    kvl::Log("the system asked the program to end again; stopping now");
    game_.mRunning = false;
  }
}

// On the fixed clock (a scripted run) the window system's own pointer, button, wheel, enter, leave
// and focus news are left out: they reach the program at whatever pass the machine's speed gives
// (the pointer's arrival over a new window, the focus it gets, a slow display server's backlog), so
// a loaded machine would play the same script into another game. The script's input, the program's
// own pushed moves and the keyboard go on; the first of each kind left out is logged.
bool LeftOutOnTheFixedClock(const SDL_Event& e) {
  if (!kvl::FixedClock()) return false;
  static const struct {
    uint32_t type;
    const char* name;
  } kNews[] = {{SDL_EVENT_MOUSE_MOTION, "pointer motion"},         {SDL_EVENT_MOUSE_BUTTON_DOWN, "button press"},
               {SDL_EVENT_MOUSE_BUTTON_UP, "button release"},      {SDL_EVENT_MOUSE_WHEEL, "wheel turn"},
               {SDL_EVENT_WINDOW_MOUSE_ENTER, "pointer entry"},    {SDL_EVENT_WINDOW_MOUSE_LEAVE, "pointer exit"},
               {SDL_EVENT_WINDOW_FOCUS_GAINED, "focus gain"},      {SDL_EVENT_WINDOW_FOCUS_LOST, "focus loss"}};
  // Runs parallel to kNews, one flag per entry, and lasts for the whole process.
  static bool logged[std::size(kNews)] = {};
  // Has to come before the table, which lists motion too; otherwise the program's own moves would
  // be dropped with the window system's.
  if (e.type == SDL_EVENT_MOUSE_MOTION && e.motion.which == kvl::kProgramPointerId) return false;
  for (size_t i = 0; i < std::size(kNews); ++i) {
    if (kNews[i].type != e.type) continue;
    if (!logged[i])
      kvl::Log("fixed clock: the window system's %s at pass %d left out, as every later one (a scripted run plays "
               "its script alone)",
               kNews[i].name, kvl::CurrentPass());
    logged[i] = true;
    return true;
  }
  return false;
}

// One pass; false when the loop has ended (the rest of the pass skipped).
bool Loop::Pass() {
  if (gPointerOutside && !kvl::ScriptedPointerOn() && kvl::gPortPointerLeft) kvl::gPortPointerLeft();
  // A drag with no hook to say that it is still going counts as over, so it lasts until the next
  // pass at most.
  if (gFreeDrag.active && (!kvl::gPortDragGoing || !kvl::gPortDragGoing())) EndFreeDrag();
  SDL_Event e;
  gCloseAsked = false;
  while (SDL_PollEvent(&e)) {
    if (LeftOutOnTheFixedClock(e)) continue;
    Handle(e);
    // Tested after each event, so no later event reaches a game that has already ended.
    if (!game_.mRunning) return false;
  }
  Stops();
  if (!game_.mRunning) return false;
  kvl::ScriptedPointerInput(game_);
  kvl::ScriptedKeys(game_);
  kvl::HeldKeySweep(game_);
  if (!game_.mRunning) return false;
  // Each of these steps can call into the game, hence the repeated tests of mRunning between them.
  kvl::KeyAutoRepeat(game_);
  if (!game_.mRunning) return false;
  kvl::ScriptedOtherInput(game_);
  kvl::host_hooks::PassPump();
  if (has_.process && !game_.Process()) game_.mRunning = false;
  // Logged before gFrames goes up, so the report carries the number of the pass it describes.
  if (kvl::config().probe) LogProbe();
  const int limit = kvl::config().frames;
  if (limit != 0) {
    ++gFrames;
    // With a limit of 3 the third pass runs in full, raises gFrames to 3 and ends the loop.
    if (gFrames >= limit) {
      kvl::Log("stopping after %d passes (the launcher's limit)", gFrames);
      game_.mRunning = false;
    }
  }
  return game_.mRunning;
}

void Loop::Run() {
  // A run starts at pass 1 with no drag or pointer news left over from an earlier one.
  gFrames = 0;
  // The host layer's fixed clock steps with the passes.
  kvl::host_hooks::gCurrentPass = kvl::CurrentPass;
  gFreeDrag = FreeDrag{};
  gPointerOutside = false;
  gLastMoveKnown = false;
  gWheelNotches = 0;
  StopRequests stops;
  handledStops_ = 0;
  // A game that fails to initialise gets no Shutdown call, so Initialise has to undo its own
  // partial work.
  if (has_.initialise && !game_.Initialise()) return;
  OpenPads();
  // mRunning is tested before the first pass too, as Initialise may already have cleared it.
  while (game_.mRunning && Pass()) {
  }
  Shutdown();
}

}  // namespace

namespace kvl {

int CurrentPass() { return gFrames + 1; }

// Can be called repeatedly: once open it returns at once, while a failure leaves the flag clear so
// that a later call tries again. With a pads setting, the hint is set before SDL starts the
// subsystem, so that pads are heard without the window focus.
bool OpenGamepadSubsystem() {
  if (gPads.open) return true;
  if (!kvl::config().pads.empty()) SDL_SetHint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMEPAD)) {
    gPads.open = true;
    kvl::Log("gamepad: SDL's gamepad subsystem open");
  } else {
    kvl::Log("gamepad: SDL's gamepad subsystem did not open (%s); no gamepad", SDL_GetError());
  }
  return gPads.open;
}

}  // namespace kvl

namespace KellsUtilities {

UGamework::UGamework(int) : mRunning(true) { mTimer.SetRate(0, true); }

UGamework::~UGamework() = default;

// The base bodies must act like a missing handler, because without GCC the loop calls them:
// Initialise and Process return true, since false would end the run.
bool UGamework::Initialise() { return true; }
void UGamework::Shutdown() {}
bool UGamework::Process() { return true; }
// The default asks no question, so both commands end the loop. An override has to clear mRunning
// itself or call this one.
void UGamework::HandleCommand(int command, uint32_t) {
  if (command == kCommandQuit || command == kCommandStop) mRunning = false;
}
void UGamework::HandleMouseMoved(const UEvent&) {}
void UGamework::HandleMouseUp(const UEvent&, MouseButton) {}
void UGamework::HandleMouseDown(const UEvent&, MouseButton) {}
void UGamework::HandleMouseWheel(const UEvent&, int) {}
void UGamework::HandleTyping(char, char, uint32_t, bool) {}
void UGamework::HandleUpdateWindow(GrafPort*) {}
void UGamework::HandleActivateWindow(GrafPort*, bool) {}

// Call it on a fully constructed object: the Loop looks up the overrides here, and during a base
// constructor those of the derived class are not yet in place.
void UGamework::Run() {
  Loop loop(*this);
  loop.Run();
}

}  // namespace KellsUtilities
