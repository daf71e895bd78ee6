// Stand-ins, until their subsystems land, for what the game shell needs back from its neighbours:
// player settings, key tables, the front-end lobby, the language registry, the online park's chat
// control and the downloaded park's load.
#pragma once

#include <cstdint>
#include <vector>

#include "game/save/file_paths.h"

struct CPlayerSettings {
  int32_t savedResolution = -1;  // a size code of the options panel
  int32_t mResolution = 1;  // 0 512 x 384, 1 640 x 480, 2 800 x 600, 3 1024 x 768
  int32_t mGraphicsDetail = 1;
  int32_t mSoundQuality = 100;
  int32_t mRendererType = 1;  // 1 hardware, 0 software
  int32_t mVideoCard = 0;
  int32_t mStartupUse = 0;  // 1: start-up takes the dialog's option words
  uint8_t RMBScrollOn = 0;  // a right-button drag scrolls the park camera
  uint8_t IsometricOn = 1;  // the park camera turns in steps of 90 degrees
  void Init() {}
  // 1 when the global settings file was read.
  int LoadGlobal(const char16_t*) { return 0; }
};
extern CPlayerSettings gPlayerSettings;
extern int32_t gNoSavedSettings;

// A key table; the stand-in remembers what was released.
class CKeyTable {
 public:
  void KeyDown(uint16_t key, int flag);
  void KeyUp(uint16_t key, int flag);
  // The held flag of the entry with that id (the camera table's rows).
  int GetState(int16_t id) const;
  std::vector<uint16_t> pressed;
  std::vector<uint16_t> released;
  uint8_t held[25] = {};
};
extern CKeyTable gKeyTable;
extern CKeyTable gKeyTableCamera;


// The front-end lobby: it closes at once, choosing to play (2).
struct CLBLobby {
  int32_t running = 0;
  void Init() {}
  void Tick() {}
  void Render() {}
  int Close() { return 2; }
};

// The online park's chat control: ready at once unless told otherwise.
int OnlineChat_Start();
// The downloaded park's load (1 when it loaded) and whether rides it needs are missing.
extern int32_t gDownloadLoadResult;
extern int32_t gDownloadMissingRides;
