// The walkers of the park by thing id: each visitor and staff member registers its turn, message and
// clean-up calls when it is made, so the thing dispatch and the neighbour queries reach the walker
// class behind a thing id (several classes share the walker models).
#pragma once

#include "game/world/thing.h"

class CPeep;

using PeepTurn = void (*)(CPeep* peep);
// A walker kind's own message and clean-up calls (visitors have them; null: the base's).
struct PeepHooks {
  void (*message)(CPeep* peep, CMsg* msg) = nullptr;
  void (*destroy)(CPeep* peep) = nullptr;
};
// What class stands behind a registered walker: a visitor (CPerson), a staff member (CStaff) or a
// walker of another kind.
enum class WalkerKind : uint8_t { Other, Person, Staff };
void PEOPLE_RegisterPeep(CPeep* peep, PeepTurn turn);
void PEOPLE_RegisterPeep(CPeep* peep, PeepTurn turn, const PeepHooks& hooks, WalkerKind kind);
// True when the walker was registered as a visitor, or as a staff member.
bool PEOPLE_IsPerson(ThingId id);
bool PEOPLE_IsStaff(ThingId id);
void PEOPLE_UnregisterPeep(ThingId id);
// The walker a thing id names, or null when it is none of ours.
CPeep* PEOPLE_PeepOf(ThingId id);
// The walker a thing id names when it was registered as that kind, or null.
CPeep* PEOPLE_PeepOfKind(ThingId id, WalkerKind kind);

// The thing dispatch's calls: true when the thing is one of ours and was handled.
bool PEOPLE_Process(CThing* thing);
bool PEOPLE_ReceiveMessage(CThing* thing, CMsg* msg);
bool PEOPLE_FinalDestroy(CThing* thing);
// The frame's placement of a walker between turns.
bool PEOPLE_UpdatePositionInEngine(CThing* thing, float fraction);
