// The start-up dialog's option bits and the visitor sprite-set count.
#include "game/shell/options_setting.h"

#include <cstddef>

#include "game/view/engine_startup.h"

namespace {
struct BitAnswer {
  uint32_t bit;
  int32_t answer;
};
// Row order sets the priority, not the size of the bit: 0x4000 stands last, so 0x4800 answers
// 2048.
constexpr BitAnswer kOptionsBits[] = {{0x2000, 8192}, {0x1000, 4096}, {0x800, 2048}, {0x4000, 16384}};
constexpr BitAnswer kKidBits[] = {{0x8, 8}, {0x10, 16}, {0x20, 32}};

// The length is taken from the array, so a new row is picked up without further change.
template <std::size_t N>
int32_t FirstBit(const BitAnswer (&table)[N], int32_t fallback) {
  for (const BitAnswer& b : table)
    if (gKVDialogOptions & b.bit) return b.answer;
  return fallback;
}
}  // namespace

int32_t GetOptionsSetting() { return FirstBit(kOptionsBits, 4096); }
int32_t GetNumKidSprites() { return FirstBit(kKidBits, 8); }
