// Key event delivery: SDL key events to the game's one-key-at-a-time typing handler, keys held
// together, releases that never arrived, Alt+Enter, Command-Q and the game's own auto-repeat.
#pragma once

#include <SDL3/SDL_events.h>

#include <cstdint>
#include <vector>

namespace KellsUtilities {
class UGamework;
}

namespace kvl {

// Empty when character and Mac key code are both 0.
struct KeyState {
  char character = 0;
  char macKey = 0;
  uint32_t modifiers = 0;
  int32_t scancode = 0;
  bool operator==(const KeyState&) const = default;
};

struct AutoKey {
  int32_t scancode = 0;  // 0: none
  bool scriptedClock = false;
  uint64_t next = 0;
  uint32_t interval = 0;
};

// The launcher's keyboard hooks; null (or false) when absent.
extern bool (*gPortKeyTogether)(uint8_t macKey);
extern void (*gPortStrayKeyUp)(uint8_t macKey);
extern bool gPortReleaseKeyA;

// The character the game gets for a key with these SDL modifiers.
char KeyCharacter(int scancode, uint16_t sdlMods);

// An SDL key-down or key-up event of the main loop.
void DeliverKeyEvent(KellsUtilities::UGamework& game, const SDL_KeyboardEvent& key);
void KeyDown(KellsUtilities::UGamework& game, int scancode, uint16_t sdlMods, bool repeat);
void KeyUp(KellsUtilities::UGamework& game, int scancode);
// A scripted key press: no Alt+Enter, no frame between releasing the old key and the new one, and
// the auto-repeat on the scripted clock.
void ScriptedKeyPress(KellsUtilities::UGamework& game, int scancode, uint16_t sdlMods);
// Once a pass: held keys that are up now are released, then the auto-repeat runs.
void HeldKeySweep(KellsUtilities::UGamework& game);
void KeyAutoRepeat(KellsUtilities::UGamework& game);

// The delivery's state, for tests and diagnostics.
const KeyState& CurrentKey();
const std::vector<KeyState>& HeldKeys();
const AutoKey& AutoRepeatKey();
void ResetKeyDelivery();

}  // namespace kvl
