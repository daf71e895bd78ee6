// Linked into the game's tests: the fixed clock is on before anything reads the time.
#include <cstdlib>

namespace {
const bool gFixedClock = [] {
  setenv("KVL_FIXED_CLOCK", "1000", 1);
  return true;
}();
}  // namespace
