/*
 * Answers key and mouse button queries from SDL's current state merged with the scripted input, so
 * a script looks like a real user to the caller. Virtual keys go through the tables of keys.cpp to
 * a scancode, while the modifier queries share one merged set of Mac bits.
 */
#include "platform/keyboard.h"

#include <SDL3/SDL.h>

#include "platform/keys.h"
#include "platform/scripted_input.h"

namespace NS_Tessel {

namespace {

constexpr int16_t kDown = static_cast<int16_t>(0x8000);

bool SdlDown(const bool* state, int count, int scancode) { return scancode < count && state[scancode]; }

}  // namespace

int16_t GetAsyncKeyState(int vk) {
  if (vk == 1 || vk == 2 || vk == 4) {
    float x = 0, y = 0;
    bool left = false;
    // While the script owns the pointer the real buttons are ignored, and the middle one reads as
    // up.
    if (kvl::ScriptedPointer(x, y, left)) {
      if (vk == 1) return left ? kDown : 0;
      if (vk == 2) return kvl::ScriptedRightButton() ? kDown : 0;
      return 0;
    }
    const SDL_MouseButtonFlags mask = SDL_GetMouseState(nullptr, nullptr);
    const SDL_MouseButtonFlags bit = vk == 1 ? SDL_BUTTON_LMASK : vk == 2 ? SDL_BUTTON_RMASK : SDL_BUTTON_MMASK;
    return (mask & bit) ? kDown : 0;
  }
  const int scancode = kvl::ScancodeFromWindowsKey(vk);
  if (scancode == 0) return 0;
  int count = 0;
  const bool* state = SDL_GetKeyboardState(&count);
  if (!state || scancode >= count) return 0;
  if (state[scancode] || kvl::ScriptedKeyDown(scancode)) return kDown;
  // Either hand answers for Control, Shift and Alt.
  switch (scancode) {
    // The lookup yields only the left-hand scancode, for example 0x11 to Mac code 59 to 224, so
    // the right-hand key needs a test of its own.
    case SDL_SCANCODE_LCTRL:
      return SdlDown(state, count, SDL_SCANCODE_RCTRL) ? kDown : 0;
    case SDL_SCANCODE_LSHIFT:
      return SdlDown(state, count, SDL_SCANCODE_RSHIFT) ? kDown : 0;
    case SDL_SCANCODE_LALT:
      return SdlDown(state, count, SDL_SCANCODE_RALT) ? kDown : 0;
    default:
      return 0;
  }
}

int16_t GetKeyState(int vk) { return GetAsyncKeyState(vk); }

}  // namespace NS_Tessel

namespace KellsUtilities {

namespace {

uint16_t MacModifiers() {
  return kvl::MacModifiersFromSDL(static_cast<uint16_t>(SDL_GetModState() | kvl::ScriptedSDLModifiers()));
}

}  // namespace

bool UKeyboard::IsOptionDown() { return (MacModifiers() & kvl::kMacOption) != 0; }
bool UKeyboard::IsCommandDown() { return (MacModifiers() & kvl::kMacCommand) != 0; }
// 0x1B00 is 0x0100 + 0x0200 + 0x0800 + 0x1000, which leaves out kMacCapsLock, 0x0400.
uint16_t UKeyboard::GetModifiers() { return MacModifiers() & 0x1B00; }

}  // namespace KellsUtilities
