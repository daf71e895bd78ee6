// Stand-ins, until their subsystems land, for what the game shell needs back from its neighbours:
// the language registry, and the online park's chat control.
#pragma once

#include <cstdint>

#include "game/save/file_paths.h"



// The online park's chat control: ready at once unless told otherwise.
int OnlineChat_Start();
