/*
 * Translates between SDL scancodes, Mac key codes and Windows virtual keys, with the Mac code as
 * the middle step. One pair list is searched in both directions, and two 256-entry tables, spread
 * from short lists, link Mac and Windows codes. Windows letters and digits skip the tables and are
 * computed. Mac code 0 is a real key, so "none" differs by direction: 255 for a missing Mac code,
 * 0 for a missing scancode.
 */
#include "platform/keys.h"

#include <SDL3/SDL_keyboard.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace kvl {

// Order matters for shared Mac codes: 55 stands for 227 and 231, and the reverse search returns
// 227 because it comes first.
const ScancodeKey kScancodeKeys[105] = {
    {4, 0},     {22, 1},    {7, 2},     {9, 3},     {11, 4},    {10, 5},    {29, 6},    {27, 7},    {6, 8},
    {25, 9},    {5, 11},    {20, 12},   {26, 13},   {8, 14},    {21, 15},   {28, 16},   {23, 17},   {30, 18},
    {31, 19},   {32, 20},   {33, 21},   {35, 22},   {34, 23},   {46, 24},   {38, 25},   {36, 26},   {45, 27},
    {37, 28},   {39, 29},   {48, 30},   {18, 31},   {24, 32},   {47, 33},   {12, 34},   {19, 35},   {40, 36},
    {15, 37},   {13, 38},   {52, 39},   {14, 40},   {51, 41},   {49, 42},   {54, 43},   {56, 44},   {17, 45},
    {16, 46},   {55, 47},   {43, 48},   {44, 49},   {53, 50},   {42, 51},   {41, 53},   {227, 55},  {231, 55},
    {225, 56},  {57, 57},   {226, 58},  {224, 59},  {229, 56},  {230, 58},  {228, 59},  {99, 65},   {85, 67},
    {87, 69},   {83, 71},   {84, 75},   {88, 76},   {86, 78},   {103, 81},  {98, 82},   {89, 83},   {90, 84},
    {91, 85},   {92, 86},   {93, 87},   {94, 88},   {95, 89},   {96, 91},   {97, 92},   {62, 96},   {63, 97},
    {64, 98},   {60, 99},   {65, 100},  {66, 101},  {68, 103},  {104, 105}, {105, 107}, {67, 109},  {69, 111},
    {106, 113}, {73, 114},  {117, 114}, {74, 115},  {75, 116},  {76, 117},  {61, 118},  {77, 119},  {59, 120},
    {78, 121},  {58, 122},  {80, 123},  {79, 124},  {81, 125},  {82, 126},
};

namespace {

// Entries not listed stay 0. An index has to lie within 0 to 255, and a later duplicate would
// replace an earlier one.
template <typename T, size_t N>
constexpr std::array<T, 256> Spread(const std::pair<int, T> (&entries)[N]) {
  std::array<T, 256> table{};
  for (const auto& [index, value] : entries) table[index] = value;
  return table;
}

constexpr std::pair<int, uint8_t> kWindowsToMacEntries[] = {
    {0x08, 51},  {0x09, 48},  {0x0C, 71},  {0x0D, 36},  {0x10, 56},  {0x11, 59},  {0x12, 58},  {0x14, 57},
    {0x1B, 53},  {0x20, 49},  {0x21, 121}, {0x22, 116}, {0x23, 119}, {0x24, 115}, {0x25, 123}, {0x26, 126},
    {0x27, 124}, {0x28, 125}, {0x2E, 117}, {0x2F, 114}, {0x60, 82},  {0x61, 83},  {0x62, 84},  {0x63, 85},
    {0x64, 86},  {0x65, 87},  {0x66, 88},  {0x67, 89},  {0x68, 91},  {0x69, 92},  {0x6A, 67},  {0x6B, 69},
    {0x6D, 78},  {0x6E, 65},  {0x6F, 75},  {0x70, 122}, {0x71, 120}, {0x72, 99},  {0x73, 118}, {0x74, 96},
    {0x75, 97},  {0x76, 98},  {0x77, 100}, {0x78, 101}, {0x79, 109}, {0x7A, 103}, {0x7B, 111}, {0x7C, 105},
    {0x7D, 107}, {0x7E, 113}, {0x90, 71},
};

// Not an exact inverse of the list above: 0x0C and 0x90 both become Mac code 71, which comes back
// as 0x90 with the extended flag.
constexpr std::pair<int, uint16_t> kMacToWindowsEntries[] = {
    {36, 0x000D},  {48, 0x0009},  {49, 0x0020},  {51, 0x0008},  {53, 0x001B},  {56, 0x0010},  {57, 0x0014},
    {58, 0x0012},  {59, 0x0011},  {65, 0x006E},  {67, 0x006A},  {69, 0x006B},  {71, 0x0190},  {75, 0x016F},
    {76, 0x010D},  {78, 0x006D},  {82, 0x0060},  {83, 0x0061},  {84, 0x0062},  {85, 0x0063},  {86, 0x0064},
    {87, 0x0065},  {88, 0x0066},  {89, 0x0067},  {91, 0x0068},  {92, 0x0069},  {96, 0x0074},  {97, 0x0075},
    {98, 0x0076},  {99, 0x0072},  {100, 0x0077}, {101, 0x0078}, {103, 0x007A}, {105, 0x007C}, {107, 0x007D},
    {109, 0x0079}, {111, 0x007B}, {113, 0x007E}, {114, 0x002F}, {115, 0x0124}, {116, 0x0122}, {117, 0x012E},
    {118, 0x0073}, {119, 0x0123}, {120, 0x0071}, {121, 0x0121}, {122, 0x0070}, {123, 0x0125}, {124, 0x0127},
    {125, 0x0128}, {126, 0x0126},
};

}  // namespace

const std::array<uint8_t, 256> kWindowsToMacKey = Spread(kWindowsToMacEntries);
const std::array<uint16_t, 256> kMacToWindowsKey = Spread(kMacToWindowsEntries);

uint8_t MacKeyCodeFromScancode(int scancode) {
  for (const ScancodeKey& key : kScancodeKeys)
    if (key.scancode == scancode) return key.macKey;
  // 0 cannot mean none here, as it is the Mac code of scancode 4.
  return kNoMacKey;
}

// kNoMacKey is in no pair, so passing it on gives 0 as well.
int ScancodeFromMacKey(uint8_t macKey) {
  for (const ScancodeKey& key : kScancodeKeys)
    if (key.macKey == macKey) return key.scancode;
  return 0;
}

// Each SDL mask covers the left and the right key, so the side is lost; bits without a Mac
// counterpart here, such as Num Lock, are dropped.
uint16_t MacModifiersFromSDL(uint16_t sdlMods) {
  uint16_t mods = 0;
  if (sdlMods & SDL_KMOD_GUI) mods |= kMacCommand;
  if (sdlMods & SDL_KMOD_SHIFT) mods |= kMacShift;
  if (sdlMods & SDL_KMOD_CAPS) mods |= kMacCapsLock;
  if (sdlMods & SDL_KMOD_ALT) mods |= kMacOption;
  if (sdlMods & SDL_KMOD_CTRL) mods |= kMacControl;
  return mods;
}

int ScancodeFromWindowsKey(int vk) {
  // Letters run in the same order in both sets: 'A' is 65 and gives 4, 'Z' is 90 and gives 29.
  if (vk >= 'A' && vk <= 'Z') return vk - 61;
  if (vk >= '1' && vk <= '9') return vk - 19;
  // Scancodes put 0 after 9: '1' gives 30, '9' gives 38 and '0' gives 39.
  if (vk == '0') return 39;
  // Guards the table index below.
  if (vk < 0 || vk > 255) return 0;
  const uint8_t macKey = kWindowsToMacKey[vk];
  // 0 can mean none in this table because the key with Mac code 0 is a letter, handled above. As
  // an example, 0x25 gives Mac code 123 and then scancode 80.
  return macKey == 0 ? 0 : ScancodeFromMacKey(macKey);
}

char PlainKeyCharacter(uint8_t macKey) {
  if (SDL_GetModState() & SDL_KMOD_MODE) return 0;
  const int scancode = ScancodeFromMacKey(macKey);
  if (scancode == 0) return 0;
  // Asked without modifiers, so a held Shift does not change the answer.
  const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode), SDL_KMOD_NONE, true);
  if (key < 32 || key > 126) return 0;
  char c = static_cast<char>(key);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c;
}

std::pair<uint32_t, uint32_t> SystemKeyRepeat() { return {500, 33}; }

// Settings above 3 and 31 are clamped. Delay runs from 250 to 1000 ms in steps of 250. Speed runs
// from 2.5 to 30 repeats a second, so 0 gives 400 ms and 31 gives 33 ms, and the divisor is never
// 0.
std::pair<uint32_t, uint32_t> WindowsKeyRepeat(uint32_t delaySetting, uint32_t speedSetting) {
  const uint32_t delay = (std::min<uint32_t>(delaySetting, 3) + 1) * 250;
  const double perSecond = std::min<uint32_t>(speedSetting, 31) * 27.5 / 31 + 2.5;
  return {delay, static_cast<uint32_t>(std::lround(1000 / perSecond))};
}

}  // namespace kvl

namespace NS_Tessel {

uint8_t MacToWindowsVirtualKey(uint8_t macKey, uint16_t& flags) {
  const uint16_t value = kvl::kMacToWindowsKey[macKey];
  // The flags stay in the high byte: Mac code 123 holds 0x0125, so flags becomes 0x0100 and the
  // result 0x25. A code without an entry gives 0 for both.
  flags = value & 0xFF00;
  return static_cast<uint8_t>(value & 0xFF);
}

}  // namespace NS_Tessel
