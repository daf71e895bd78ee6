// Stand-in until the game's code pages are built: every game language is a single-byte one.
#include "host/game_text_standin.h"

namespace kvl {

int32_t GameCodePage() { return 0; }

bool IsGameLeadByte(uint8_t) { return false; }

std::string NarrowGameText(const char16_t* units, size_t count, char replacement, bool& lossy) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (units[i] < 256) {
      out += static_cast<char>(units[i]);
    } else {
      out += replacement;
      lossy = true;
    }
  }
  return out;
}

std::u16string WidenGameText(const char* bytes, size_t count) {
  std::u16string out;
  for (size_t i = 0; i < count; ++i) out += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
  return out;
}

}  // namespace kvl
