// The arena: game structures live here so that 32-bit offsets can stand for pointers.
#pragma once

namespace kvl {

extern char* gArenaBase;
// Reserves the arena on first use and answers its base.
char* ArenaBase();

}  // namespace kvl
