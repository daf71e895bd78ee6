// Key tables, modifier bits, Windows virtual keys, key-repeat timing and the keyboard queries.
#include "platform/keys.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "base/config.h"
#include "platform/keyboard.h"

namespace {

TEST(KeyTables, ScancodesToMacCodesFirstMatchWins) {
  struct Case {
    int scancode;
    uint8_t mac;
  } cases[] = {
      {4, 0},     {70, 255},  // the A key; Print Screen has none
      {229, 56},  {230, 58}, {228, 59}, {231, 55},  // right-hand modifiers share the left-hand codes
      {73, 114},  {117, 114},                      // Insert shares Help's code
      {75, 116},  {78, 121},                       // Page Up, Page Down
  };
  for (const Case& c : cases) EXPECT_EQ(kvl::MacKeyCodeFromScancode(c.scancode), c.mac) << c.scancode;
  // Back from a shared code the first pair wins: the left-hand key, Insert.
  EXPECT_EQ(kvl::ScancodeFromMacKey(56), 225);
  EXPECT_EQ(kvl::ScancodeFromMacKey(114), 73);
  EXPECT_EQ(kvl::ScancodeFromMacKey(10), 0);
}

TEST(KeyTables, ModifierBits) {
  struct Case {
    uint16_t sdl, mac;
  } cases[] = {
      {0x0201, 0x0A00}, {0x0000, 0x0000}, {0x0800, 0x0100}, {0x0002, 0x0200},
      {0x2000, 0x0400}, {0x0080, 0x1000}, {0x4000, 0x0000}, {0x2FC3, 0x1F00},
  };
  for (const Case& c : cases) EXPECT_EQ(kvl::MacModifiersFromSDL(c.sdl), c.mac) << std::hex << c.sdl;
}

TEST(KeyTables, WindowsVirtualKeys) {
  struct Case {
    int vk, scancode;
  } cases[] = {
      {'A', 4},   {'Z', 29},  {'1', 30},  {'9', 38},  {'0', 39},   {0x21, 78},  // Page Up reaches SDL's Page Down
      {0x22, 75}, {0x0D, 40}, {0x10, 225}, {0x11, 224}, {0x12, 226}, {0x2F, 73},  // Help: Insert's scancode
      {0x5B, 0},  {0x100, 0}, {-1, 0},     {0x70, 58},
  };
  for (const Case& c : cases) EXPECT_EQ(kvl::ScancodeFromWindowsKey(c.vk), c.scancode) << std::hex << c.vk;

  uint16_t flags = 0xFFFF;
  EXPECT_EQ(NS_Tessel::MacToWindowsVirtualKey(116, flags), 0x22);
  EXPECT_EQ(flags, 0x0100);
  EXPECT_EQ(NS_Tessel::MacToWindowsVirtualKey(121, flags), 0x21);
  EXPECT_EQ(NS_Tessel::MacToWindowsVirtualKey(36, flags), 0x0D);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(NS_Tessel::MacToWindowsVirtualKey(0, flags), 0);
  EXPECT_EQ(NS_Tessel::MacToWindowsVirtualKey(255, flags), 0);
}

TEST(KeyTables, RepeatTiming) {
  EXPECT_EQ(kvl::SystemKeyRepeat(), std::make_pair(500u, 33u));
  struct Case {
    uint32_t delay, speed, ms, interval;
  } cases[] = {{1, 31, 500, 33}, {0, 0, 250, 400}, {3, 31, 1000, 33}, {9, 99, 1000, 33}, {2, 15, 750, 63}};
  for (const Case& c : cases)
    EXPECT_EQ(kvl::WindowsKeyRepeat(c.delay, c.speed), std::make_pair(c.ms, c.interval)) << c.delay << " " << c.speed;
}

TEST(KeyTables, PlainCharacterOnTheDefaultLayout) {
  EXPECT_EQ(kvl::PlainKeyCharacter(0), 'A');
  EXPECT_EQ(kvl::PlainKeyCharacter(18), '1');
  EXPECT_EQ(kvl::PlainKeyCharacter(53), 0);   // Escape has no printable character
  EXPECT_EQ(kvl::PlainKeyCharacter(10), 0);   // no key has code 10
}

TEST(Keyboard, NothingHeldReadsUpAndScriptedKeysReadDown) {
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  kvl::config().keys.clear();
  for (int vk : {0x01, 0x02, 0x04, 0x10, 0x11, 0x41, 0x5B}) EXPECT_EQ(NS_Tessel::GetAsyncKeyState(vk), 0) << vk;
  // A held shift reads down through either virtual key and as the Mac Shift modifier.
  kvl::config().keys.push_back({225, 1, 1000000});
  EXPECT_EQ(static_cast<uint16_t>(NS_Tessel::GetKeyState(0x10)), 0x8000);
  KellsUtilities::UKeyboard keyboard;
  EXPECT_EQ(keyboard.GetModifiers(), 0x0200);
  EXPECT_FALSE(keyboard.IsCommandDown());
  kvl::config().keys.push_back({227, 1, 1000000});
  kvl::config().keys.push_back({226, 1, 1000000});
  EXPECT_TRUE(keyboard.IsCommandDown());
  EXPECT_TRUE(keyboard.IsOptionDown());
  EXPECT_EQ(keyboard.GetModifiers(), 0x0B00);
  kvl::config().keys.clear();
  SDL_Quit();
}

}  // namespace
