#include "game/neighbours_standin.h"

#include <cstdio>
#include <cstring>

#include "host/dir_listing.h"
#include "studio/QdFile.h"

CPlayerSettings gPlayerSettings;
int32_t gNoSavedSettings = 0;
CKeyTable gKeyTable;
CKeyTable gKeyTableCamera;
PortFreeKeys gPortFree;
uint16_t gPortWasdHeld[4] = {};

void CKeyTable::KeyDown(uint16_t key, int) { pressed.push_back(key); }
void CKeyTable::KeyUp(uint16_t key, int) { released.push_back(key); }

int32_t gDownloadLoadResult = 0;
int32_t gDownloadMissingRides = 0;
int OnlineChat_Start() { return 1; }
