// Until people and the park economy land: one small thing class standing for every model of those
// subsystems. It records its turns, the events it received and a few values it saves, carries the
// next id of the per-kind lists, and for attractions the ride type and the two ride-script
// variables the world drives.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CStandinThing : public CThing {
 public:
  CStandinThing(MapId cell, uint8_t model);
  explicit CStandinThing(const CSerialise* s) : CThing(s) {}
  // An attraction of a ride type, made at a cell (rotation 0).
  static CStandinThing* MakeObject(ObjectId type, MapId cell);

  void UpdateTurn();
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy();
  int Serialise(void* stream, int saving, int recordVersion, int worldVersion);

  uint32_t mTurns = 0;
  uint32_t mEvents = 0;
  int32_t mLastEvent = -1;
  ThingId mNext = 0;         // next member of its per-kind list
  ObjectId mObjectType = 0;  // attractions: the ride type
  int32_t mScriptVar[2] = {0, 0};
  int32_t mState = 0;        // walkers: the life-cycle state (visitors wait to leave in 21)
  uint8_t mInsidePark = 1;   // walkers
  uint8_t mOpen = 1;         // attractions: open to visitors
  uint8_t mBrokenDown = 0;   // attractions: asked to break down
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

// The ride-script variables of an attraction (0 for anything else).
int32_t RSSE_Getvar(ThingId object, int var);
void RSSE_Setvar(ThingId object, int var, int32_t value);

// The park analyser's count of visitors inside the park.
int CParkAnalyser_NumberOfVisitorsInPark();
