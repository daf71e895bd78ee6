// A ride item's UTF-16 text file from outside (asset packs, downloaded parks): the tag reader.
#include <cstddef>
#include <cstdint>

#include "game/rides/ride_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  char16_t* strings[4] = {};
  for (char16_t*& s : strings) s = const_cast<char16_t*>(kMissingString);
  ReadRideStrings(data, static_cast<uint32_t>(size), strings);
  for (char16_t* s : strings)
    if (s != kMissingString) delete[] s;
  return 0;
}
