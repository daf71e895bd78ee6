// Stand-ins, until their subsystems land, for what the game shell needs back from its neighbours:
// the language registry, the online park's chat control and the downloaded park's load.
#pragma once

#include <cstdint>

#include "game/save/file_paths.h"



// The online park's chat control: ready at once unless told otherwise.
int OnlineChat_Start();
// The downloaded park's load (1 when it loaded) and whether rides it needs are missing.
extern int32_t gDownloadLoadResult;
extern int32_t gDownloadMissingRides;
