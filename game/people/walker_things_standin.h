// Until visitors and staff land, the world's stand-in things also carry walker models; the walkers
// made here are known by thing id, so the thing dispatch and the neighbour queries reach only them.
#pragma once

#include "game/world/thing.h"

class CPeep;

using PeepTurn = void (*)(CPeep* peep);
// A walker kind's own message and clean-up calls (visitors have them; null: the base's).
struct PeepHooks {
  void (*message)(CPeep* peep, CMsg* msg) = nullptr;
  void (*destroy)(CPeep* peep) = nullptr;
};
void PEOPLE_RegisterPeep(CPeep* peep, PeepTurn turn);
void PEOPLE_RegisterPeep(CPeep* peep, PeepTurn turn, const PeepHooks& hooks);
// True when the walker was registered as a visitor (with its hooks).
bool PEOPLE_IsPerson(ThingId id);
void PEOPLE_UnregisterPeep(ThingId id);
// The walker a thing id names, or null when it is none of ours.
CPeep* PEOPLE_PeepOf(ThingId id);

// The thing dispatch's calls: true when the thing is one of ours and was handled.
bool PEOPLE_Process(CThing* thing);
bool PEOPLE_ReceiveMessage(CThing* thing, CMsg* msg);
bool PEOPLE_FinalDestroy(CThing* thing);
// The frame's placement of a walker between turns.
bool PEOPLE_UpdatePositionInEngine(CThing* thing, float fraction);
