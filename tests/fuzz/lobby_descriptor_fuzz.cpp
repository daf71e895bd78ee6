// The lobby descriptor's reader over any bytes: every place it keeps stays finite or not, but the
// reader never reads outside the bytes, and every index it stores is one of the ten places.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/lobby/lobby_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // Own copy without a terminator, so a read past the end is caught by the sanitiser.
  char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(data[i]);
  CLBLobbyGlobals globals;
  const uint32_t seen = globals.ParseLobbyDescriptorText(bytes, size);
  if (seen >> 7) abort();
  std::free(bytes);
  return 0;
}
