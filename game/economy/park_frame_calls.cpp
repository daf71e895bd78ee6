// What the game frame asks of the park every 32nd step: how loud the crowd is overall and near the
// pointer, for the music and chatter levels.
#include "game/economy/park_analyser.h"
#include "game/world/map.h"

int CParkAnalyser_HowBusyIsPark() {
  CParkAnalyser* a = ParkAnalyser();
  return a ? a->HowBusyIsPark() : 0;
}

int CParkAnalyser_CountNeighboursOfType(MapId cell) {
  CParkAnalyser* a = ParkAnalyser();
  // No cell pointed at: no crowd to hear.
  if (!a || cell == 0) return 0;
  return a->CountNeighboursOfType(CThing::MODEL_PERSON, cell, 4, 0);
}
