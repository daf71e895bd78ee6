// Until people and the rest of the park economy land: one small thing class standing for every
// model of those subsystems but attractions and the bank. It records its turns, the events it
// received and a few values it saves, and carries the next id of the per-kind lists.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CStandinThing : public CThing {
 public:
  CStandinThing(MapId cell, uint8_t model);
  explicit CStandinThing(const CSerialise* s) : CThing(s) {}

  void UpdateTurn();
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy();
  int Serialise(void* stream, int saving, int recordVersion, int worldVersion);

  uint32_t mTurns = 0;
  uint32_t mEvents = 0;
  int32_t mLastEvent = -1;
  ThingId mNext = 0;        // next member of its per-kind list
  int32_t mState = 0;       // walkers: the life-cycle state (visitors wait to leave in 21)
  uint8_t mInsidePark = 1;  // walkers
};

// What the interface was told about the end of a game (Congratulations, Bankrupt), for tests.
struct EndSequenceCalls {
  int congratulations = 0;
  ThingId congratulatedWith = 0;
  int bankrupt = 0;
  ThingId bankruptGates = 0;
};
extern EndSequenceCalls gEndSequenceCalls;

// Called at the start of every stand-in's turn when set (tests make things during a turn with it).
extern void (*gStandinTurnHook)(CStandinThing* thing);
// Called with every message a stand-in receives when set (tests follow deliveries with it).
extern void (*gStandinMessageHook)(CStandinThing* thing, CMsg* msg);

// The weather's current rain drops (0 dry), until the weather lands.
extern int32_t gWeatherCurrentDrops;
