// Stand-in declarations until the game's code pages are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvl {

// 0 for the single-byte game languages.
int32_t GameCodePage();
bool IsGameLeadByte(uint8_t byte);
std::string NarrowGameText(const char16_t* units, size_t count, char replacement, bool& lossy);
std::u16string WidenGameText(const char* bytes, size_t count);

}  // namespace kvl
