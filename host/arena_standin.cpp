// Stand-in until the arena is built: nothing is reserved and the base stays null.
#include "host/arena.h"

namespace kvl {

char* gArenaBase = nullptr;

char* ArenaBase() { return gArenaBase; }

}  // namespace kvl
