// The checks a park file passes before it is written into the player's folder: it must be a saved
// park exactly as this game writes one, in one of its languages, with the game's own notice and key,
// and a compressed module block that inflates to exactly its stated size. Pure functions over bytes
// in memory; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvl::online::loom::ftp {

// The game's seven save-file notices, indexed by the language number a park file carries.
using LegalTexts = std::array<std::u16string, 7>;

inline constexpr size_t kLargestPark = 4194304;

// Null when the park is accepted, else the reason it is refused.
const char* CheckPark(const unsigned char* bytes, size_t size, const LegalTexts& legal);

// A published park's 36-character name: hexadecimal digits with '-' at 8, 13, 18 and 23.
bool IsParkName(const std::string& name);

}  // namespace kvl::online::loom::ftp
