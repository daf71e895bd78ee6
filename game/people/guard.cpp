// Guards: patrol, make the cell they stand on secure, chase visitors who misbehave there, carry
// them to a ticket booth and put them out of the park, then walk back.
#include "base/log.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/save/save_vars.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/map.h"
#include "game/world/world.h"

namespace {

// A chase lives in mPerp, the visitor, and mProsecutionTimestamp, the turns left. ProsecutePerp
// starts it and ProcessProsecuting advances it each turn until the visitor is caught or LoseChase
// ends it. After a catch, ModelState leads the guard through WalkingToEntrance, where the visitor
// is put down, and ReturningToPatrol back to Patrolling, one change as each walk ends. PeepWalks
// steers all of this: 1 means still walking, and the chase treats 2 as a failed walk. UpdateTurn
// keeps the guard's regional effector on its current cell.
constexpr int kDeath = 27;
constexpr int32_t kStandScript = 3, kCatchScript = 22, kPutDownScript = 24;
constexpr int32_t kGuardSprites = 7;

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }
int32_t GradeOf(const CStaff& s) { return s.mCurrentPayGrade >= 0 && s.mCurrentPayGrade <= 4 ? s.mCurrentPayGrade : 0; }

}  // namespace

CGuard::CGuard(MapId cell) : CStaff(cell, MODEL_GUARD) {
  if (mId) Init();
}

CGuard::CGuard(MapId cell, int grade, int spriteVariant, int nameIndex) : CStaff(cell, MODEL_GUARD, grade, spriteVariant) {
  if (!mId) return;
  NameFromTable(nameIndex);
  Init();
}

// The chase fields are cleared before ChooseNextAction, which may already set a state.
void CGuard::Init() {
  mNext = 0;
  if (gWorld) gWorld->Register(CWorld::LIST_GUARD, this);
  mESPSprite = kGuardSprites;
  mSpriteID = static_cast<uint32_t>(ESP_GetRandomSpritesFrom(kGuardSprites));
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, static_cast<int>(mSpriteID));
  if (gWorldMap) gWorldMap->AddRegionalEffector(REGION_GUARD, GetMapId());
  mProsecutionTimestamp = 0;
  mPerp = 0;
  // Death messages let ReceiveMessage forget a chased visitor who dies.
  CMessageCentre::Get()->Subscribe(mId, kDeath);
  ChooseNextAction();
}

void CGuard::UpdateTurn() {
  // Compared before the base turn, while the last visited cell is still that of the previous turn.
  const MapId last = LastCellVisited();
  if (last != GetMapId() && gWorldMap) {
    gWorldMap->RemoveRegionalEffector(REGION_GUARD, last);
    gWorldMap->AddRegionalEffector(REGION_GUARD, GetMapId());
  }
  CStaff::UpdateTurn();
}

void CGuard::ChooseNextAction() {
  if (DoGeneralStaffThing()) return;
  // On one turn in four a guard that chooses stays idle.
  if ((Tick() & 3) != 0 && SetRandomDestination()) {
    mPurposeSpeed = 0;
    SetState(Patrolling);
  } else {
    mPerp = 0;
    SetState(Idle);
  }
}

// The three chase states are written to mState here and do not pass through CStaff::SetState. The
// other states do, after the walking speed is reset.
void CGuard::SetState(int32_t state) {
  switch (state) {
    case Idle:
      mPerp = 0;
      CStaff::SetState(state);
      return;
    case Prosecuting:
      mPurposeSpeed = 25;
      // Holds a countdown in turns, not a tick: ProcessProsecuting takes one off each turn.
      mProsecutionTimestamp = static_cast<uint32_t>(StaffValue("GuardConstsPerGrade", "WorkDuration", GradeOf(*this)));
      break;
    case WalkingToEntrance:
    case ReturningToPatrol: mPurposeSpeed = 0; break;
    default:
      mPurposeSpeed = 0;
      CStaff::SetState(state);
      return;
  }
  mState = state;
}

// A tired guard refuses with 0 before the sound is played or mPerp is touched. The state changes
// only if the visitor still exists and a route to them is found.
int CGuard::ProsecutePerp(ThingId visitor) {
  if (TooTiredToWork()) return 0;
  PlaySound(136, 0);
  mPerp = visitor;
  const CPerson* person = PERSON_Of(visitor);
  if (person && SetDest(person->GetMapId())) {
    SetState(Prosecuting);
    KellsUtilities::UDebug("guard %u chases visitor %u from turn %u\n", static_cast<unsigned>(mId),
                           static_cast<unsigned>(visitor), Tick());
  }
  return 1;
}

void CGuard::LoseChase() {
  // Logged before mPerp is cleared, since the message names the visitor.
  KellsUtilities::UDebug("guard %u lost visitor %u on turn %u\n", static_cast<unsigned>(mId), static_cast<unsigned>(mPerp),
                         Tick());
  if (CParkAnalyser* a = ParkAnalyser()) a->IveMisbehaved(0);
  mPurposeSpeed = 0;
  mPerp = 0;
  SetState(Idle);
}

void CGuard::ProcessProsecuting() {
  GetTiredWorking();
  // mPerp may have been zeroed by a death message since the last turn. The countdown is tested
  // before it is lowered, so a duration of 3 gives three turns of chase and the fourth gives up.
  if (!mPerp || !mProsecutionTimestamp) {
    LoseChase();
    return;
  }
  --mProsecutionTimestamp;
  CPerson* perp = PERSON_Of(mPerp);
  // The step comes before the cell comparison, so a guard who walks onto the visitor's cell can
  // catch them on that same turn.
  const int walk = PeepWalks();
  const bool same = perp && perp->GetMapId() == GetMapId();
  if (!perp || walk == 2) {
    LoseChase();
    return;
  }
  // While walking, the guard keeps to the planned route even if the visitor moves. Only on arrival
  // at an empty goal is a new route planned to the visitor's present cell.
  if (walk == 1 && !same) return;
  if (!same) {
    if (!SetDest(perp->GetMapId())) LoseChase();
    return;
  }
  if (!perp->IsCatchable()) {
    LoseChase();
    return;
  }
  mPurposeSpeed = 0;
  mSpriteScript.SetSpriteScript(kCatchScript);
  if (CParkAnalyser* a = ParkAnalyser()) a->IveMisbehaved(2);
  PlaySound(137, 0);
  perp->GetBagged();
  ++gStaffWorkDone.visitorsCaught;
  KellsUtilities::UDebug("guard %u caught visitor %u on turn %u\n", static_cast<unsigned>(mId),
                         static_cast<unsigned>(mPerp), Tick());
  // The low bit of the tick picks one of two booths; without a world the cell is 0.
  const MapId booth = gWorld ? gWorld->mMap.GetTicketBoothPos(static_cast<int>(Tick() & 1)) : 0;
  if (!SetDest(booth)) {
    // Second try for the same booth in nav mode 1. The mode stays set for the walk and goes back
    // to 0 once the visitor is put down.
    pilot.nav_mode = 1;
    if (!SetDest(booth)) {
      // The visitor has to be released before LoseChase, which clears the id that leads to them.
      perp->GetDebagged(GetMapId());
      LoseChase();
      return;
    }
  }
  SetState(WalkingToEntrance);
  mPurposeSpeed = 0;
}

void CGuard::ModelState() {
  if (SharedState(167, [](CStaff& s) { static_cast<CGuard&>(s).ChooseNextAction(); })) return;
  switch (mState) {
    case Prosecuting: ProcessProsecuting(); break;
    case WalkingToEntrance: {
      // Any end of the walk puts the visitor down, whether the booth was reached or not, so nobody
      // stays carried.
      if (PeepWalks() == 1) break;
      mSpriteScript.SetSpriteScript(kPutDownScript);
      if (CPerson* perp = PERSON_Of(mPerp)) {
        perp->GetDebagged(GetMapId());
        // Put down where the guard stands; a visitor with no way out is gone at once.
        const CPerson* out = PERSON_Of(mPerp);
        // The visitor is looked up again for this message because GetDebagged may have removed
        // them, which would leave the earlier pointer dangling.
        KellsUtilities::UDebug("guard %u put visitor %u down at (%d,%d) %s on turn %u\n", static_cast<unsigned>(mId),
                               static_cast<unsigned>(mPerp), CMap::XOf(GetMapId()), CMap::YOf(GetMapId()),
                               !out ? "and he was gone" : out->IsInsidePark() ? "inside the park" : "outside the park",
                               Tick());
      }
      pilot.nav_mode = 0;
      const MapId entrance = gWorld ? gWorld->mMap.GetParkEntrancePos(static_cast<int>(Tick() & 1)) : 0;
      if (SetDest(entrance)) {
        mPurposeSpeed = 0;
        SetState(ReturningToPatrol);
      } else {
        mPerp = 0;
        SetState(Idle);
      }
      break;
    }
    case ReturningToPatrol: {
      if (PeepWalks() == 1) break;
      const MapId entrance = gWorld ? gWorld->mMap.GetParkEntrancePos(static_cast<int>(Tick() & 1)) : 0;
      if (SetDest(entrance)) {
        mPurposeSpeed = 0;
        SetState(Patrolling);
      } else {
        mPerp = 0;
        SetState(Idle);
      }
      break;
    }
    default: CStaff::ModelState(); break;
  }
}

void CGuard::ReceiveMessage(CMsg* msg) {
  // The type is checked before the cast. Clearing the id is enough, as the next ProcessProsecuting
  // sees 0 and ends the chase.
  if (msg && msg->GetType() == kDeath && mPerp && static_cast<CMsgDeath*>(msg)->mThingId == mPerp) mPerp = 0;
  CStaff::ReceiveMessage(msg);
}

void CGuard::FinalDestroy() {
  if (gWorld) gWorld->Unregister(CWorld::LIST_GUARD, this);
  if (gWorldMap) gWorldMap->RemoveRegionalEffector(REGION_GUARD, mLastRecordedMapId);
  // The state is tested too because mPerp can still name a visitor already put down while the
  // guard walks back. Only a carried one is released.
  if (mState == WalkingToEntrance && mPerp)
    if (CPerson* perp = PERSON_Of(mPerp)) perp->GetDebagged(GetMapId());
  mPerp = 0;
  CStaff::FinalDestroy();
}

// Returns 1 at the first field that fails, else 0. The saved countdown and visitor let a chase go
// on after loading.
int CGuard::Serialise(void* s, int saving, int kind, int version) {
  if (CStaff::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  return MOVEVAR(s, mPerp, "mPerp", saving) || MOVEVAR(s, mProsecutionTimestamp, "mProsecutionTimestamp", saving) ||
                 MOVEVAR(s, mNext, "mNext", saving)
             ? 1
             : 0;
}

void __sinit_guard_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
