// The little of an interface font that windows need before the fonts themselves exist:
// its index in the current font set, which windows pass to their draw objects.
#pragma once

#include <cstdint>

class InterfaceFont {
 public:
  virtual ~InterfaceFont() = default;
  uint8_t mSetIndex = 0;
};
