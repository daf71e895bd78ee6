/*
 * Decodes a bank of coded strings into text by way of a character map, and checks whether a
 * decoded bank is the one expected. Both headers are checked before any entry is touched, since
 * the entry decoder trusts the code count and the map size. Each entry then succeeds or fails
 * alone, and its outcome is kept beside its text, so an empty string can be told from a failed
 * one.
 */
#include "assets/bkw_copy/bkw_names.h"

#include <cstring>

namespace kvl::assets {
namespace {

uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | uint32_t(b[at + 1]) << 8; }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Decodes one entry from at; false when it does not decode completely.
bool DecodeEntry(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& map, uint32_t codes, uint64_t at,
                 std::string& text) {
  const uint64_t size = bank.size();
  // An entry is a run of chunks, each with a type byte and a 24-bit length. A skip may carry at
  // past the end; this test then fails and the entry counts as incomplete.
  while (at + 4 <= size) {
    const uint8_t type = bank[at];
    const uint64_t length = bank[at + 1] | uint32_t(bank[at + 2]) << 8 | uint32_t(bank[at + 3]) << 16;
    at += 4;
    switch (type) {
      case 0:
        return true;
      case 1: {
        if (length > size - at) return false;
        for (uint64_t i = 0; i < length; ++i) {
          const uint8_t code = bank[at + i];
          // Codes start at 1, so code 1 reads the map at byte 8, just behind the code count. The
          // upper bound keeps the read inside the map, whose size the caller has checked.
          if (code == 0 || code > codes) return false;
          const uint32_t character = U16(map, 6 + 2 * size_t(code));
          if (character == 0 || character > 127) return false;
          text += static_cast<char>(character);
        }
        // Characters are padded to a multiple of four: a length of 5 moves at by 8.
        at += (length + 3) / 4 * 4;
        break;
      }
      case 3:
        // Here the length counts four-byte units, not bytes as in the character chunk.
        at += length * 4;
        break;
      case 4:
      case 5:
      case 6:
        break;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace

bool DecodeBkwStrings(const std::vector<uint8_t>& bank, const std::vector<uint8_t>& map, BkwStrings& out,
                      std::string& error) {
  out = BkwStrings();
  if (map.size() < 8 || std::memcmp(map.data(), "WMMU", 4) != 0) {
    error = "the character map is not a WMMU file";
    return false;
  }
  const uint32_t codes = U16(map, 6);
  if (map.size() < 8 + 2 * size_t(codes)) {
    error = "the character map is cut short";
    return false;
  }
  if (bank.size() < 12 || std::memcmp(bank.data(), "WMST", 4) != 0) {
    error = "the string bank is not a WMST file";
    return false;
  }
  const uint32_t id = U32(bank, 4);
  const uint32_t count = U32(bank, 8);
  // Dividing the space that remains avoids an overflow in count * 4, and it also limits how much
  // the two lists below can allocate.
  if (count > (bank.size() - 12) / 4) {
    error = "the string bank's offsets run past its end";
    return false;
  }
  out.id = id;
  out.strings.assign(count, std::string());
  out.decoded.assign(count, false);
  for (uint32_t i = 0; i < count; ++i) {
    std::string text;
    // Entry offsets count from byte 12, where the offset table itself starts. The sum is made in
    // 64 bits so that a huge offset fails the size test instead of wrapping. Text from a failed
    // entry is dropped with the local string.
    if (DecodeEntry(bank, map, codes, 12 + uint64_t(U32(bank, 12 + 4 * size_t(i))), text)) {
      out.strings[i] = std::move(text);
      out.decoded[i] = true;
    }
  }
  return true;
}

// The message is written on a mismatch and left as it was on success.
bool IsBkwObjectNames(const BkwStrings& strings, std::string& message) {
  if (strings.id != 1022) {
    message = "its id is " + std::to_string(strings.id) + ", not 1022";
    return false;
  }
  if (strings.strings.size() != 556) {
    message = "it has " + std::to_string(strings.strings.size()) + " strings, not 556";
    return false;
  }
  return true;
}

}  // namespace kvl::assets
