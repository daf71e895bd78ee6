// Stand-in for the console characters' runtime in the game, until it lands: the least the start-up road
// asks of it.
#pragma once

#include <string>

// The mod catalogue and its game flags, and the converted sibling-game worlds, are real now; the
// start-up's callers keep reaching them through this header.
#include "content/bkw_content.h"
#include "content/mods.h"

extern std::string gPs2CharactersRoot;
void Ps2InstallRuntime();
