/*
 * Forwards each pause, save and load step to the variable-rate base first and then to mFixedRate.
 * When the base fails in Save or Load, the fixed clock is not touched.
 */
#include "game/economy/clock.h"

CClock gClock;

void CClock::Pause() {
  CSaveableTime::Pause();
  mFixedRate.Pause();
}

void CClock::UnPause() {
  CSaveableTime::UnPause();
  mFixedRate.UnPause();
}

void CClock::TogglePause() {
  CSaveableTime::TogglePause();
  mFixedRate.TogglePause();
}

bool CClock::Save(void* file) {
  if (!CSaveableTime::Save(file)) return false;
  return mFixedRate.Save(file) != 0;
}

bool CClock::Load(void* file) {
  if (!CSaveableTime::Load(file)) return false;
  return mFixedRate.Load(file) != 0;
}

void CClock::PreSave() {
  CaptureTime();
  mFixedRate.CaptureTime();
}

void CClock::PostLoad() {
  AdjustTime();
  mFixedRate.AdjustTime();
}
