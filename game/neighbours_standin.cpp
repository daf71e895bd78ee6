#include "game/neighbours_standin.h"

#include <cstdio>
#include <cstring>

#include "host/dir_listing.h"
#include "studio/QdFile.h"


int32_t gDownloadLoadResult = 0;
int32_t gDownloadMissingRides = 0;
int OnlineChat_Start() { return 1; }
