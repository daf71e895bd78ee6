/*
 * Plays the input listed in the configuration by comparing the current pass number with the pass
 * stored in each entry. Longer actions work out their stage from the passes gone by since their
 * start, so the three public steps must run once in each pass: a skipped pass can lose a button
 * release. Mouse, key and typing entries call the game's handlers or the port's hooks directly,
 * while the gamepad and close requests go through SDL. Clicks, moves and drags share one pointer
 * record, which the query functions answer from until a real motion switches it off.
 */
#include "platform/scripted_input.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>

#include "base/config.h"
#include "base/log.h"
#include "platform/gamework.h"
#include "platform/key_repeat.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace kvl {

namespace {

using KellsUtilities::UEvent;
using KellsUtilities::UGamework;

struct KeyName {
  const char* name;
  int scancode;
};

// The command line's own short names; other names go to SDL.
constexpr KeyName kKeyNames[] = {
    {"esc", 41},  {"escape", 41},  {"tab", 43},    {"return", 40},  {"space", 44}, {"cmd", 227},
    {"command", 227}, {"alt", 226}, {"option", 226}, {"ctrl", 224}, {"control", 224}, {"shift", 225},
};

// Position in game pixels, before the window origin is added. Switching active off leaves the
// button flags as they were, so readers must test active first.
struct ScriptedPointerState {
  bool active = false;
  float x = 0, y = 0;
  bool left = false;
  bool right = false;
};
ScriptedPointerState gScripted;

// Null, with an id of 0, while no virtual pad is open; Pads tests the pointer before it sets an
// axis or button.
SDL_Joystick* gVirtualPad = nullptr;
SDL_JoystickID gVirtualPadId = 0;
// Whether the camera took the running camera drag. Set on the button-down pass and read on later
// ones to decide who gets the rest of the drag.
bool gCamTaken = false;

// Scancodes 224 to 231 are SDL's left and right Ctrl, Shift, Alt and GUI keys.
bool IsModifierKey(int scancode) { return scancode == SDL_SCANCODE_CAPSLOCK || (scancode >= 224 && scancode <= 231); }

// Joins the keyboard's real modifiers with the scripted ones, so a click made while the script
// holds Shift arrives as a Shift-click.
uint16_t EventModifiers() { return MacModifiersFromSDL(static_cast<uint16_t>(SDL_GetModState() | ScriptedSDLModifiers())); }

// Cuts the game position to whole pixels and adds the window origin: (20.7, 30) with an origin of
// (100, 50) becomes h 120, v 80.
UEvent EventAtGame(float x, float y) {
  int ox = 0, oy = 0;
  WindowOrigin(ox, oy);
  UEvent event;
  event.mPosition.h = static_cast<int32_t>(x) + ox;
  event.mPosition.v = static_cast<int32_t>(y) + oy;
  event.mModifiers = EventModifiers();
  return event;
}

// The scripted pointer when it is on, else the real one in game pixels.
UEvent EventAtPointer() {
  if (gScripted.active) return EventAtGame(gScripted.x, gScripted.y);
  float mx = 0, my = 0;
  SDL_GetMouseState(&mx, &my);
  double gx = 0, gy = 0;
  MouseToGame(mx, my, gx, gy);
  return EventAtGame(static_cast<float>(static_cast<int32_t>(gx)), static_cast<float>(static_cast<int32_t>(gy)));
}

// Changes the record alone; callers send HandleMouseMoved themselves.
void PointTo(int x, int y) {
  gScripted.active = true;
  gScripted.x = static_cast<float>(x);
  gScripted.y = static_cast<float>(y);
}

// A click lasts two passes: one with pass 10 goes down in pass 10 and up in pass 11, at the same
// position.
void Clicks(UGamework& game, const std::vector<Config::ScriptedClick>& clicks, bool right, int p) {
  const KellsUtilities::MouseButton button = right ? KellsUtilities::kMouseRight : KellsUtilities::kMouseLeft;
  const char* what = right ? "right click" : "click";
  for (const Config::ScriptedClick& click : clicks) {
    if (click.pass == p) {
      // The record is updated before the handlers run, so code that asks ScriptedPointer from
      // inside them gets the new position and button.
      PointTo(click.x, click.y);
      (right ? gScripted.right : gScripted.left) = true;
      Log("scripted %s: pointer to (%d, %d), button down (pass %d)", what, click.x, click.y, p);
      const UEvent event = EventAtGame(static_cast<float>(click.x), static_cast<float>(click.y));
      game.HandleMouseMoved(event);
      game.HandleMouseDown(event, button);
    } else if (click.pass == p - 1) {
      (right ? gScripted.right : gScripted.left) = false;
      Log("scripted %s: button up (pass %d)", what, p);
      game.HandleMouseUp(EventAtGame(static_cast<float>(click.x), static_cast<float>(click.y)), button);
    }
  }
}

// Stages by r: 0 puts the pointer at the start, 1 rests, 2 presses, 3 to steps + 2 move, steps + 3
// holds at the end and steps + 4 releases. A drag from x 100 to 200 in 4 steps at pass 10 presses
// in pass 12, reaches 125 in pass 13 and 200 in pass 16, and releases in pass 18.
void Drags(UGamework& game, int p) {
  for (const Config::ScriptedDrag& drag : config().drags) {
    const int r = p - drag.pass;
    // A drag of no steps is refused by the command line; one made otherwise does nothing.
    if (drag.steps < 1 || r < 0 || r == 1 || r > drag.steps + 4) continue;
    int x = drag.x0, y = drag.y0;
    if (r > 2) {
      const int k = std::min(r - 2, drag.steps);
      // Multiplying before dividing keeps the steps even and the end exact: 10 pixels in 4 steps
      // gives 2, 5, 7, 10, where a divided step of 2 would stop at 8.
      x = drag.x0 + (drag.x1 - drag.x0) * k / drag.steps;
      y = drag.y0 + (drag.y1 - drag.y0) * k / drag.steps;
    }
    PointTo(x, y);
    const UEvent event = EventAtGame(static_cast<float>(x), static_cast<float>(y));
    game.HandleMouseMoved(event);
    const char* suffix = "";
    if (r == 2) {
      gScripted.left = true;
      game.HandleMouseDown(event, KellsUtilities::kMouseLeft);
      suffix = ", button down";
    } else if (r == drag.steps + 4) {
      gScripted.left = false;
      game.HandleMouseUp(event, KellsUtilities::kMouseLeft);
      suffix = ", button up";
    }
    Log("scripted drag: pointer at (%d, %d)%s (pass %d)", x, y, suffix, p);
  }
}

void Wheels(UGamework& game, int p) {
  for (const Config::ScriptedWheel& wheel : config().wheels) {
    if (wheel.pass != p) continue;
    Log("scripted wheel: %.3f, %.3f (pass %d)", wheel.dx, wheel.dy, p);
    const UEvent event = EventAtPointer();
    if (gPortWheel) {
      // A fraction in either direction marks the turn as precise: 0.5 does, 2.0 does not.
      const bool precise = wheel.dx != static_cast<float>(static_cast<int>(wheel.dx)) ||
                           wheel.dy != static_cast<float>(static_cast<int>(wheel.dy));
      // When the port's hook answers true the turn is used up and the game does not see it.
      if (gPortWheel(wheel.dx, wheel.dy, precise, event.mModifiers, ScriptedMs(p))) continue;
    }
    // The game takes whole vertical notches, cut toward zero: -1.5 becomes -1, and 0.75 becomes 0
    // and is not sent.
    const int notches = static_cast<int>(wheel.dy);
    if (notches != 0) game.HandleMouseWheel(event, notches);
  }
}

// Attaching while a pad is already open just logs again and keeps the existing one.
void AttachPad(int p) {
  if (!OpenGamepadSubsystem()) return;
  const char* suffix = "";
  if (!gVirtualPad) {
    SDL_VirtualJoystickDesc desc;
    // Clears the description and fills in its version field, which SDL checks before it accepts
    // the structure.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 26;
    desc.name = "Scripted gamepad";
    gVirtualPadId = SDL_AttachVirtualJoystick(&desc);
    if (gVirtualPadId != 0) gVirtualPad = SDL_OpenJoystick(gVirtualPadId);
    if (!gVirtualPad) {
      // A device that attached but would not open is removed again, so a later attach entry starts
      // afresh.
      if (gVirtualPadId != 0) SDL_DetachVirtualJoystick(gVirtualPadId);
      gVirtualPadId = 0;
      suffix = ", but it did not open";
    }
  }
  Log("scripted gamepad: attached%s (pass %d)", suffix, p);
}

void Pads(int p) {
  for (const Config::ScriptedPad& pad : config().pads) {
    if (pad.pass != p) continue;
    if (pad.kind == 0) {
      AttachPad(p);
      continue;
    }
    if (!gVirtualPad) {
      Log("scripted gamepad: none attached (pass %d)", p);
      continue;
    }
    if (pad.kind == 1) {
      // The handle is closed before its device is detached, then cleared, so later axis and button
      // entries report that no pad is attached instead of using a closed handle.
      SDL_CloseJoystick(gVirtualPad);
      SDL_DetachVirtualJoystick(gVirtualPadId);
      gVirtualPad = nullptr;
      gVirtualPadId = 0;
      Log("scripted gamepad: detached (pass %d)", p);
    } else if (pad.kind == 2) {
      SDL_SetJoystickVirtualAxis(gVirtualPad, pad.index, ScriptedAxisValue(pad.index, pad.value));
      Log("scripted gamepad: axis %d to %d (pass %d)", pad.index, pad.value, p);
    } else {
      SDL_SetJoystickVirtualButton(gVirtualPad, pad.index, pad.value != 0);
      Log("scripted gamepad: button %d %s (pass %d)", pad.index, pad.value != 0 ? "down" : "up", p);
    }
  }
}

// The button goes down at r = 0, the movement is spread evenly over the next steps passes, and the
// button goes up one pass later. With dx 90 and 3 steps, the camera gets three moves of 30 in
// passes 1 to 3 after the start and the release falls in pass 4.
void CamDrags(UGamework& game, int p) {
  for (const Config::ScriptedCamDrag& drag : config().camDrags) {
    const int r = p - drag.pass;
    if (drag.steps < 1 || r < 0 || r > drag.steps + 1) continue;
    const auto button = static_cast<KellsUtilities::MouseButton>(drag.button == 0 ? 0 : drag.button == 1 ? 1 : 2);
    const UEvent event = EventAtPointer();
    if (r == 0) {
      // The camera is asked first; if it declines, or no hook is set, the game gets the press and
      // later the release, with no moves between.
      gCamTaken = gPortDragStart && gPortDragStart(button, event.mModifiers) != 0;
      Log("scripted camera drag: button %d down, %s (pass %d)", static_cast<int>(button),
          gCamTaken ? "the camera's" : "the game's", p);
      if (!gCamTaken) game.HandleMouseDown(event, button);
    } else if (r == drag.steps + 1) {
      Log("scripted camera drag: button %d up (pass %d)", static_cast<int>(button), p);
      if (!gCamTaken) {
        game.HandleMouseUp(event, button);
      } else {
        if (gPortDragEnd) gPortDragEnd();
        gCamTaken = false;
      }
    } else if (gCamTaken) {
      // The camera may end a drag by itself. The flag is then cleared so that no further moves are
      // sent to it.
      if (gPortDragGoing && !gPortDragGoing()) {
        Log("scripted camera drag: stopped by the camera (pass %d)", p);
        if (gPortDragEnd) gPortDragEnd();
        gCamTaken = false;
      }
      if (gCamTaken && gPortDragMove)
        gPortDragMove(drag.dx / static_cast<float>(drag.steps), drag.dy / static_cast<float>(drag.steps));
    }
  }
}

// Each character takes two passes, down then up: "ab" from pass 20 presses a in 20, releases it in
// 21, presses b in 22 and releases it in 23.
void Typing(UGamework& game, int p) {
  for (const Config::ScriptedTyping& typing : config().typing) {
    // Entries still to come are skipped here, which keeps i from going negative before it is used
    // as an index.
    if (typing.pass > p) continue;
    const int i = p - typing.pass;
    if (static_cast<size_t>(i / 2) >= typing.text.size()) continue;
    const char c = typing.text[i / 2];
    const bool down = i % 2 == 0;
    // Windows key codes for letters are their capitals, so 'b' gives 98 - 97 + 65 = 66. Other
    // characters than letters, digits, space and return stay at 0.
    int vk = 0;
    if (c == '\r') vk = 13;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      vk = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    else if (c == ' ') vk = 32;
    const uint8_t macKey = MacKeyCodeFromScancode(ScancodeFromWindowsKey(vk));
    // What is typed may be a password: only its length and its passes are logged.
    if (i == 0)
      Log("scripted typing: %zu characters, one every two passes from pass %d", typing.text.size(), p);
    game.HandleTyping(c, static_cast<char>(macKey), (c >= 'A' && c <= 'Z') ? kMacShift : 0, down);
  }
}

}  // namespace

// The short names match in exact case and are tried before SDL's own names.
int ScancodeFromKeyName(const char* name) {
  if (!name) return 0;
  for (const KeyName& key : kKeyNames)
    if (strcmp(key.name, name) == 0) return key.scancode;
  return static_cast<int>(SDL_GetScancodeFromName(name));
}

bool ScriptedPointer(float& x, float& y, bool& leftDown) {
  if (!gScripted.active) return false;
  x = gScripted.x;
  y = gScripted.y;
  leftDown = gScripted.left;
  return true;
}

bool ScriptedRightButton() { return gScripted.active && gScripted.right; }
bool ScriptedPointerOn() { return gScripted.active; }
void StopScriptedPointer() { gScripted.active = false; }

// Held from downPass up to, but not including, upPass: 5 and 8 hold in passes 5, 6 and 7. Nothing
// is stored, so the answer follows from the pass number.
bool ScriptedKeyDown(int scancode) {
  const int p = CurrentPass();
  for (const Config::ScriptedKey& key : config().keys)
    if (key.scancode == scancode && key.downPass <= p && p < key.upPass) return true;
  return false;
}

uint16_t ScriptedSDLModifiers() {
  uint16_t mods = 0;
  if (ScriptedKeyDown(SDL_SCANCODE_LGUI)) mods |= SDL_KMOD_LGUI;
  if (ScriptedKeyDown(SDL_SCANCODE_LCTRL)) mods |= SDL_KMOD_LCTRL;
  if (ScriptedKeyDown(SDL_SCANCODE_LSHIFT)) mods |= SDL_KMOD_LSHIFT;
  if (ScriptedKeyDown(SDL_SCANCODE_LALT)) mods |= SDL_KMOD_LALT;
  return mods;
}

// The product comes first to keep the fraction: pass 7 gives 7000 / 30 = 233 ms. It is made in 64
// bits so large pass numbers do not overflow.
uint64_t ScriptedMs(int pass) { return static_cast<uint64_t>(static_cast<int64_t>(pass) * 1000 / 30); }

int16_t ScriptedAxisValue(int index, int32_t value) {
  // Stretches a trigger's 0 to 32767 over the whole axis range: 0 gives -32768, 16384 gives 0, and
  // 40000 is held at 32767.
  if (index == 4 || index == 5) return static_cast<int16_t>(std::clamp(value * 2 - 32768, -32768, 32767));
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// The order decides where the pointer ends when entries share a pass: a right click's position
// replaces that of a move.
void ScriptedPointerInput(UGamework& game) {
  const int p = CurrentPass();
  Clicks(game, config().clicks, false, p);
  for (const Config::ScriptedMove& move : config().moves) {
    if (move.pass != p) continue;
    PointTo(move.x, move.y);
    Log("scripted move: pointer to (%d, %d) (pass %d)", move.x, move.y, p);
    game.HandleMouseMoved(EventAtGame(static_cast<float>(move.x), static_cast<float>(move.y)));
  }
  Clicks(game, config().rightClicks, true, p);
}

void ScriptedKeys(UGamework& game) {
  const int p = CurrentPass();
  for (const Config::ScriptedKey& key : config().keys) {
    if (key.downPass != p && key.upPass != p) continue;
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key.scancode));
    Log("scripted key: %s %s (pass %d)", name, key.downPass == p ? "down" : "up", p);
    // Modifier keys send no key event of their own; they reach the game through
    // ScriptedSDLModifiers on other events.
    if (IsModifierKey(key.scancode)) continue;
    if (key.downPass == p) ScriptedKeyPress(game, key.scancode, ScriptedSDLModifiers());
    if (key.upPass == p) KeyUp(game, key.scancode);
  }
}

// The close button: the window system's close request, and the quit SDL adds for a last window.
void Closes(int p) {
  for (const int32_t pass : config().closes) {
    if (pass != p) continue;
    GrafPort* port = MainWindow();
    SDL_Event close{};
    close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    // Without a main window the request carries id 0. Both events join SDL's queue here.
    close.window.windowID = port && port->window ? SDL_GetWindowID(port->window) : 0;
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&quit);
    Log("scripted close request");
  }
}

void ScriptedOtherInput(UGamework& game) {
  const int p = CurrentPass();
  Closes(p);
  Drags(game, p);
  Wheels(game, p);
  Pads(p);
  CamDrags(game, p);
  Typing(game, p);
}

}  // namespace kvl
