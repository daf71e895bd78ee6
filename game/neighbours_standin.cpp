#include "game/neighbours_standin.h"

#include <cstdio>
#include <cstring>

#include "host/dir_listing.h"
#include "studio/QdFile.h"

CPlayerSettings gPlayerSettings;
int32_t gNoSavedSettings = 0;
CKeyTable gKeyTable;
CKeyTable gKeyTableCamera;

namespace {
// The camera table's held keys by id (unmodified rows only).
constexpr uint16_t kCameraKeys[25] = {0x2600, 0x2800, 0,    0,    0,      0,    0x2500, 0x2700, 0,
                                      0,      0,      0,    0,    0x68,   0x62, 0x64,   0x66,   0,
                                      0x69,   0x67,   0x65, 0x61, 0x63,   0,    0x2400};
void Hold(uint8_t* held, uint16_t key, int modifiers, uint8_t value) {
  if (modifiers != 0) return;
  for (int id = 0; id < 25; ++id)
    if (kCameraKeys[id] == key) held[id] = value;
}
}  // namespace

void CKeyTable::KeyDown(uint16_t key, int flag) {
  pressed.push_back(key);
  Hold(held, key, flag, 1);
}
void CKeyTable::KeyUp(uint16_t key, int flag) {
  released.push_back(key);
  Hold(held, key, flag, 0);
}
int CKeyTable::GetState(int16_t id) const { return id >= 0 && id < 25 ? held[id] : 0; }

int32_t gDownloadLoadResult = 0;
int32_t gDownloadMissingRides = 0;
int OnlineChat_Start() { return 1; }
