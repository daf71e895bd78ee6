// The start-up dialog's option bits as the game options read them: the options set and the number
// of visitor sprite sets.
#pragma once

#include <cstdint>

// 8192, 4096, 2048 or 16384 by the first of bits 0x2000, 0x1000, 0x800, 0x4000; else 4096.
int32_t GetOptionsSetting();
// 8, 16 or 32 by the first of bits 0x8, 0x10, 0x20; else 8.
int32_t GetNumKidSprites();
