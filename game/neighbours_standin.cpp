#include "game/neighbours_standin.h"

#include <cstdio>
#include <cstring>

#include "host/dir_listing.h"
#include "studio/QdFile.h"

PortFreeKeys gPortFree;
uint16_t gPortWasdHeld[4] = {};
uint8_t gPortHeldPark = 0;


int32_t gGameType = 0;
int32_t gDownloadLoadResult = 0;
int32_t gDownloadMissingRides = 0;
int OnlineChat_Start() { return 1; }
void PortTellMissingRides() { gPortHeldPark = 1; }

namespace {
bool gOnline = false;
}
bool OnlineSystemExists() { return gOnline; }
void OnlineSystemCreate() { gOnline = true; }
void OnlineSystemDestroy() { gOnline = false; }
