// Keyboard state by Windows virtual key, and the Mac modifier queries of the utility library.
#pragma once

#include <cstdint>

namespace NS_Tessel {

// 0x8000 (the sign bit) when down, 0 when up; the two answer alike.
int16_t GetAsyncKeyState(int vk);
int16_t GetKeyState(int vk);

}  // namespace NS_Tessel

namespace KellsUtilities {

class UKeyboard {
 public:
  virtual ~UKeyboard() = default;
  virtual bool IsOptionDown();
  virtual bool IsCommandDown();
  // Command, Shift, Option and Control; never Caps Lock.
  virtual uint16_t GetModifiers();
};

}  // namespace KellsUtilities
