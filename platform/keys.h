// Key codes: SDL scancodes, Mac key codes and modifiers, Windows virtual keys, and the key-repeat timing.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace kvl {

struct ScancodeKey {
  int32_t scancode;
  uint8_t macKey;
};

// Searched in order, the first match winning both ways; the right-hand modifiers share the left-hand
// codes and Insert shares Help's.
extern const ScancodeKey kScancodeKeys[105];
// Windows virtual key to Mac key code, 0 for none.
extern const std::array<uint8_t, 256> kWindowsToMacKey;
// Mac key code to Windows virtual key in the low byte, flags in the high byte (0x01 extended key).
extern const std::array<uint16_t, 256> kMacToWindowsKey;

constexpr uint8_t kNoMacKey = 255;

// Mac modifier bits.
constexpr uint16_t kMacCommand = 0x0100;
constexpr uint16_t kMacShift = 0x0200;
constexpr uint16_t kMacCapsLock = 0x0400;
constexpr uint16_t kMacOption = 0x0800;
constexpr uint16_t kMacControl = 0x1000;

uint8_t MacKeyCodeFromScancode(int scancode);
// The scancode of the first pair with this Mac key code, 0 for none.
int ScancodeFromMacKey(uint8_t macKey);
uint16_t MacModifiersFromSDL(uint16_t sdlMods);
int ScancodeFromWindowsKey(int vk);
// The unshifted character of a key position on the user's layout, upper case; 0 for none or with AltGr.
char PlainKeyCharacter(uint8_t macKey);

// (delay ms, interval ms).
std::pair<uint32_t, uint32_t> SystemKeyRepeat();
std::pair<uint32_t, uint32_t> WindowsKeyRepeat(uint32_t delaySetting, uint32_t speedSetting);

}  // namespace kvl

namespace NS_Tessel {

uint8_t MacToWindowsVirtualKey(uint8_t macKey, uint16_t& flags);

}  // namespace NS_Tessel
