// The head of a language's code-page-to-UTF-16 map ("MBToUni.dat"): the bytes "WMMU", at byte 4 the
// count of lead-byte values (the single-byte count S is 255 minus it), and at bytes 6 and 7 the lead
// and trail byte of the first code past the table, which gives the table's length. The game's map
// loader and the import's checks of a translation pack's map read it here, so a map that one of them
// takes the other takes too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvl {

inline constexpr size_t kCodePageMapHead = 8;  // the table of 16-bit characters follows

struct CodePageMapHead {
  uint8_t singleByteCount = 255;  // S: a byte b from 1 to S is a whole character, code index b - 1
  uint16_t tableLength = 0;       // L: the characters of code indexes 0 to L - 1 follow the head

  // How many bytes from 1 up have a character of their own in the table: min(S, L).
  uint32_t SingleByteEntries() const { return singleByteCount < tableLength ? singleByteCount : tableLength; }
};

// False when there are fewer than kCodePageMapHead bytes or they do not start with "WMMU".
bool ReadCodePageMapHead(const uint8_t* bytes, size_t size, CodePageMapHead& head);
// The bytes 6 and 7 of a map whose byte 4 is leadCount and whose table holds length characters;
// false when no lead and trail byte give that length.
bool CodePageMapLengthBytes(uint8_t leadCount, uint16_t length, uint8_t out[2]);

}  // namespace kvl
