// The pausable game clock: a variable-rate clock (sprite scripts, rides, the engine) and a fixed-rate
// one (the camera, the advisor) that pause together and are saved with a game.
#pragma once

#include <cstdint>

#include "game/shell/clocks.h"

class CClock : public CSaveableTime {
 public:
  uint32_t Read() { return ReadSaveableTime(); }
  uint32_t ReadFixed() { return mFixedRate.ReadSaveableFixedTime(); }
  void Pause();
  void UnPause();
  void TogglePause();
  int32_t GetPauseFlag() const { return CSaveableTime::GetPauseFlag(); }
  // The variable clock, then the fixed one: false when either fails.
  bool Save(void* file);
  bool Load(void* file);
  // Before a save each clock captures its reading; after a load each goes on from the loaded one.
  void PreSave();
  void PostLoad();

  CSaveableFixedTime mFixedRate;
};
extern CClock gClock;
