// Stand-ins, until their subsystems land, for what the game shell needs back from its neighbours:
// the front-end lobby, the language registry, the online system's
// presence and the film player.
#pragma once

#include <cstdint>

#include "game/save/file_paths.h"

// The free camera's held keys: flag bits and the key-table key each held key stands for.
struct PortFreeKeys {
  uint32_t held = 0;
  uint16_t slots[11] = {};
};
extern PortFreeKeys gPortFree;
extern uint16_t gPortWasdHeld[4];


// The front-end lobby: it closes at once, choosing to play (2).
struct CLBLobby {
  int32_t running = 0;
  void Init() {}
  void Tick() {}
  void Render() {}
  int Close() { return 2; }
};

// The online system: made by the first frame, dropped at exit.
bool OnlineSystemExists();
void OnlineSystemCreate();
void OnlineSystemDestroy();
// Set when the missing-rides message holds a downloaded park back.
extern uint8_t gPortHeldPark;

// The kind of game: normal 0, online 1, easy 2.
extern int32_t gGameType;
// The online park's chat control: ready at once unless told otherwise.
int OnlineChat_Start();
// The downloaded park's load (1 when it loaded) and whether rides it needs are missing.
extern int32_t gDownloadLoadResult;
extern int32_t gDownloadMissingRides;
void PortTellMissingRides();
