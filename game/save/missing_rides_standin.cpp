/*
 * Builds the message by appending one number per set bit, then the type, then the source; a null
 * bit set simply adds no numbers.
 */
#include "game/save/missing_rides_standin.h"

namespace kvl {

std::string MissingRidesText(const uint8_t* rides, int32_t from, uint32_t type) {
  std::string text = "this park needs rides this game does not have:";
  for (int bit = 0; rides && bit < 256; ++bit)
    if (rides[bit / 8] & (1u << (bit % 8))) text += " " + std::to_string(bit + 1);
  if (type) text += " (ride type " + std::to_string(type) + ")";
  text += from == 1 ? " (online park)" : from == 2 ? " (saved park)" : " (last park)";
  return text;
}

}  // namespace kvl
