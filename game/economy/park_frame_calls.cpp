// What the game frame asks of the park every 32nd step: how loud the crowd is overall and near the
// camera, for the music and chatter levels.
#include "game/economy/park_analyser.h"
#include "game/view/camera.h"
#include "game/world/map.h"

int CParkAnalyser_HowBusyIsPark() {
  CParkAnalyser* a = ParkAnalyser();
  return a ? a->HowBusyIsPark() : 0;
}

int CParkAnalyser_CountNeighboursOfType() {
  CParkAnalyser* a = ParkAnalyser();
  if (!a) return 0;
  // The camera looks at world units of 10 to a map cell.
  const int x = static_cast<int>(gCameraTarget.x / 10.0f), y = static_cast<int>(gCameraTarget.z / 10.0f);
  if (!CMap::IsXYValid(x, y)) return 0;
  return a->CountNeighboursOfType(CThing::MODEL_PERSON, CMap::IdOf(x, y), 4, 0);
}
