/*
 * Turns real and scripted key presses and releases into HandleTyping calls. The functions share
 * three pieces of state: gKey is the key delivered last, gHeldKeys the older keys kept down beside
 * it, and gAutoKey the key that repeats. A press first settles what is down, by releasing it or
 * moving it to the held list, then delivers the new key and arms the repeat. HeldKeySweep and
 * KeyAutoRepeat compare that state with the keyboards, which ends keys whose key-up never came.
 * Nothing here is locked, so the calls belong on one thread.
 */
#include "platform/key_repeat.h"

#include <SDL3/SDL.h>

#include <algorithm>

#include "platform/gamework.h"
#include "platform/keys.h"
#include "platform/scripted_input.h"
#include "platform/window.h"

namespace kvl {

bool (*gPortKeyTogether)(uint8_t) = nullptr;
void (*gPortStrayKeyUp)(uint8_t) = nullptr;
bool gPortReleaseKeyA = false;

namespace {

using KellsUtilities::UGamework;

KeyState gKey;
std::vector<KeyState> gHeldKeys;
AutoKey gAutoKey;

struct FixedCharacter {
  int scancode;
  char character;
};

// Keys whose character does not come from the layout.
constexpr FixedCharacter kFixedCharacters[] = {
    {40, 13}, {41, 27}, {42, 8},   {43, 9},  {73, 5},  {74, 1},  {75, 11}, {76, 127},
    {77, 4},  {78, 12}, {79, 29},  {80, 28}, {81, 31}, {82, 30}, {88, 3},
};

enum class Delivery { Delivered, Unknown, Quit };

bool Empty(const KeyState& key) { return key.character == 0 && key.macKey == 0; }

// Scancode 4 has Mac key code 0, so macKey alone cannot tell that key from no key; with
// gPortReleaseKeyA set, a nonzero character counts as well.
bool CountsAsDown(const KeyState& key) { return key.macKey != 0 || (gPortReleaseKeyA && key.character != 0); }

bool IsModifierKey(int scancode) { return scancode == SDL_SCANCODE_CAPSLOCK || (scancode >= 224 && scancode <= 231); }

// Sends the character and modifiers saved at the press, so the release matches it even if Shift
// was let go first.
void Release(UGamework& game, const KeyState& key) { game.HandleTyping(key.character, key.macKey, key.modifiers, false); }

void ReleaseCurrent(UGamework& game) {
  const KeyState key = gKey;
  // Emptied before the handler runs, so code reached from HandleTyping finds no current key.
  gKey = {};
  Release(game, key);
}

bool SdlKeyDown(int scancode) {
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  return state && scancode >= 0 && scancode < count && state[scancode];
}

// Without the scripted half, the sweep would release a scripted key that is not down on the real
// keyboard.
bool KeyHeld(int scancode) { return SdlKeyDown(scancode) || ScriptedKeyDown(scancode); }

Delivery Deliver(UGamework& game, int scancode, uint16_t sdlMods) {
  const uint8_t macKey = MacKeyCodeFromScancode(scancode);
  if (macKey == kNoMacKey) return Delivery::Unknown;
  const uint16_t mods = MacModifiersFromSDL(sdlMods);
  if ((mods & kMacCommand) && scancode == SDL_SCANCODE_Q) {
    game.HandleCommand(KellsUtilities::kCommandQuit, mods);  // the game asks; the base handler ends the loop
    return Delivery::Quit;
  }
  const char character = KeyCharacter(scancode, sdlMods);
  gKey = {character, static_cast<char>(macKey), mods, scancode};
  game.HandleTyping(character, static_cast<char>(macKey), mods, true);
  return Delivery::Delivered;
}

bool HookTogether(int scancode) {
  const uint8_t macKey = MacKeyCodeFromScancode(scancode);
  return gPortKeyTogether && macKey != kNoMacKey && gPortKeyTogether(macKey);
}

// Both keys must pass the hook to stay down together. With no current key the new one's answer is
// enough, and without a hook the result is false.
bool KeysTogether(int scancode) {
  if (!HookTogether(scancode)) return false;
  if (gKey.macKey == 0 && (!gPortReleaseKeyA || gKey.character == 0)) return true;
  return HookTogether(gKey.scancode);
}

void Arm(int scancode, bool scripted) {
  if (scripted) {
    gAutoKey = {scancode, true, ScriptedMs(CurrentPass()) + 500, 33};
  } else {
    const auto [delay, interval] = SystemKeyRepeat();
    gAutoKey = {scancode, false, SDL_GetTicks() + delay, interval};
  }
}

void Press(UGamework& game, int scancode, uint16_t sdlMods, bool scripted) {
  gAutoKey = {};
  if (!KeysTogether(scancode)) {
    // The list is taken over before the releases, so the loop does not depend on what the handler
    // does to gHeldKeys.
    const std::vector<KeyState> held = std::move(gHeldKeys);
    gHeldKeys.clear();
    for (const KeyState& key : held) Release(game, key);
    if (CountsAsDown(gKey)) {
      ReleaseCurrent(game);
      // The game sees the release in a frame of its own before the next press.
      if (!scripted && !game.Process()) {
        game.mRunning = false;
        return;
      }
    }
  } else if (gKey.scancode == scancode && !Empty(gKey)) {
    // The current key is pressed again without a key-up in between, so its old press is closed
    // first.
    ReleaseCurrent(game);
  } else {
    auto it = std::find_if(gHeldKeys.begin(), gHeldKeys.end(), [&](const KeyState& k) { return k.scancode == scancode; });
    if (it != gHeldKeys.end()) {
      const KeyState key = *it;
      gHeldKeys.erase(it);
      Release(game, key);
    }
    // The current key stays down for the game and moves to the held list, since gKey has room for
    // one key.
    if (!Empty(gKey)) gHeldKeys.push_back(gKey);
  }
  // Deliver leaves gKey alone for an unknown key or Command-Q, so the old key must not linger
  // here.
  gKey = {};
  if (Deliver(game, scancode, sdlMods) == Delivery::Delivered) Arm(scancode, scripted);
}

void Stray(int scancode) {
  const uint8_t macKey = MacKeyCodeFromScancode(scancode);
  if (gPortStrayKeyUp && macKey != kNoMacKey) gPortStrayKeyUp(macKey);
}

}  // namespace

char KeyCharacter(int scancode, uint16_t sdlMods) {
  for (const FixedCharacter& fixed : kFixedCharacters)
    if (fixed.scancode == scancode) return fixed.character;
  const SDL_Keycode k = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode), sdlMods, false);
  if (k >= 32 && k <= 126) return static_cast<char>(k);
  // The upper Latin-1 characters are refused while Alt is down; such a key falls through to 0.
  if (k >= 160 && k <= 255 && !(sdlMods & SDL_KMOD_ALT)) return static_cast<char>(k);
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 16;
  return 0;
}

void DeliverKeyEvent(UGamework& game, const SDL_KeyboardEvent& key) {
  if (key.type == SDL_EVENT_KEY_DOWN)
    KeyDown(game, key.scancode, static_cast<uint16_t>(key.mod | ScriptedSDLModifiers()), key.repeat);
  else if (key.type == SDL_EVENT_KEY_UP)
    KeyUp(game, key.scancode);
}

void KeyDown(UGamework& game, int scancode, uint16_t sdlMods, bool repeat) {
  const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
  // A modifier bit within 0x0CC3 makes this an ordinary key press. Repeats of the chord fail this
  // test and are dropped below, so holding it toggles once.
  if (enter && (sdlMods & SDL_KMOD_ALT) && !(sdlMods & 0x0CC3) && !repeat) {
    ToggleFullScreen();
    return;
  }
  if (repeat || IsModifierKey(scancode)) return;
  Press(game, scancode, sdlMods, false);
}

void ScriptedKeyPress(UGamework& game, int scancode, uint16_t sdlMods) {
  if (IsModifierKey(scancode)) return;
  Press(game, scancode, sdlMods, true);
}

void KeyUp(UGamework& game, int scancode) {
  if (IsModifierKey(scancode)) return;
  // Only the repeating key's own release stops the repeat; letting go of an older held key does
  // not.
  if (scancode == gAutoKey.scancode) gAutoKey = {};
  const bool current = scancode == gKey.scancode && !Empty(gKey);
  auto held = std::find_if(gHeldKeys.begin(), gHeldKeys.end(), [&](const KeyState& k) { return k.scancode == scancode; });
  if (!HookTogether(scancode)) {
    if (held != gHeldKeys.end()) {
      if (current) {
        ReleaseCurrent(game);
      } else {
        const KeyState key = *held;
        gHeldKeys.erase(held);
        Release(game, key);
      }
    } else if (scancode == gKey.scancode) {
      // The scancode can match while the key counts as empty: scancode 4 has Mac code 0, and its
      // character is 0 on a layout that gives none in range.
      if (current)
        ReleaseCurrent(game);
      else
        Stray(scancode);
    } else {
      // For a key the hook does not accept, an untracked key-up also ends the current key. In the
      // branch below, a key the hook accepts leaves the current one down.
      Stray(scancode);
      if (!Empty(gKey)) ReleaseCurrent(game);
    }
    return;
  }
  if (current) {
    ReleaseCurrent(game);
  } else if (held != gHeldKeys.end()) {
    const KeyState key = *held;
    gHeldKeys.erase(held);
    Release(game, key);
  } else {
    Stray(scancode);
  }
}

void HeldKeySweep(UGamework& game) {
  // Collected first and released after the erase, so the handler never runs while gHeldKeys is
  // being walked.
  std::vector<KeyState> gone;
  auto up = [&](const KeyState& key) { return !KeyHeld(key.scancode); };
  for (const KeyState& key : gHeldKeys)
    if (up(key)) gone.push_back(key);
  gHeldKeys.erase(std::remove_if(gHeldKeys.begin(), gHeldKeys.end(), up), gHeldKeys.end());
  for (const KeyState& key : gone) Release(game, key);
}

void KeyAutoRepeat(UGamework& game) {
  if (!game.mRunning || gAutoKey.scancode == 0) return;
  const uint64_t now = gAutoKey.scriptedClock ? ScriptedMs(CurrentPass()) : SDL_GetTicks();
  // Tested before the time, so a lost key-up is noticed on the next pass and not at the next
  // repeat.
  if (!KeyHeld(gAutoKey.scancode)) {
    gAutoKey = {};
    if (!Empty(gKey)) ReleaseCurrent(game);
    return;
  }
  if (now < gAutoKey.next) return;
  // Counted from now and not from the missed time, so a slow pass yields one repeat and no burst:
  // due at 1500 but run at 1510, the next is due at 1543.
  gAutoKey.next = now + gAutoKey.interval;
  const uint16_t sdlMods = static_cast<uint16_t>(SDL_GetModState() | ScriptedSDLModifiers());
  const uint16_t mods = MacModifiersFromSDL(sdlMods);
  // A repeat is a release followed by a new press; a key with Mac code 0 is released only when the
  // modifiers have changed.
  if (gKey.macKey != 0 || (gKey.character != 0 && gKey.modifiers != mods)) ReleaseCurrent(game);
  if (!game.mRunning) return;
  if (Deliver(game, gAutoKey.scancode, sdlMods) != Delivery::Delivered) gAutoKey = {};
}

const KeyState& CurrentKey() { return gKey; }
const std::vector<KeyState>& HeldKeys() { return gHeldKeys; }
const AutoKey& AutoRepeatKey() { return gAutoKey; }

void ResetKeyDelivery() {
  gKey = {};
  gHeldKeys.clear();
  gAutoKey = {};
}

}  // namespace kvl
