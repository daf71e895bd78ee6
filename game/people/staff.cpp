/*
 * Runs what the five kinds of park staff have in common: hiring, the state machine of each turn,
 * tiredness and rest, strikes, wages and training, patrol areas, pick-up and drop, and saving. A
 * member is registered with the walker registry when made or loaded, and the registry's hooks
 * switch on the model and cast to the concrete class. Shared code that needs a kind's own version
 * goes back out through STAFF_SetState and STAFF_ChooseNextAction. Tunable numbers are looked up
 * in the balance tables at each use. Callers elsewhere pass an id or a thing, which STAFF_Of turns
 * into a live member of staff or null.
 */
#include "game/people/staff.h"

#include <cmath>

#include "game/economy/bank_account.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/staff_hq.h"
#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/interface/MessageCentre.h"
#include "game/people/walker_registry.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "studio/XnITable.h"

// Shared tallies of staff work; here TrainMe adds one for each training payment above zero.
StaffWorkDone gStaffWorkDone;

namespace {

// These two are message types, compared with GetType in ReceiveMessage; the month's end is also
// what each member subscribes to.
constexpr int kEndOfMonth = 12;
constexpr int kRideDeleted = 10;
constexpr int32_t kRestScript = 1, kStandScript = 3, kWalkScript = 9, kStrikeScript = 19;
constexpr int kThoughtHappy = 18, kThoughtUnhappy = 19, kThoughtTired = 20, kThoughtStriking = 21,
              kThoughtNoPatrolDest = 22;
constexpr int kSackEffect = 19;
// The first of the five name tables among the language's text tables, in StaffType order.
constexpr int kFirstNameTable = 9;

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }
int32_t Draw() { return gWorld ? gWorld->GetRand() : 0; }

// The negated test is deliberate: every comparison with NaN is false, so a NaN level also ends up
// as 0.
void Clamp(float& v) {
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 100.0f) v = 100.0f;
}

// A float's whole part, saved as a byte-like whole number (255 for a value of 2^31 or more).
int32_t WholeSaved(float v) {
  // The range is tested first because casting a float that does not fit an int32_t is undefined.
  if (std::isnan(v) || v < -2147483648.0f) return 0;
  if (v >= 2147483648.0f) return 255;
  return static_cast<int32_t>(v);
}

// Happiness and energy as saved: the value while it lies in the 0 to 100 they are kept in, so a
// loaded member of staff goes on exactly as the saved one; anything else by its whole part.
float SavedLevel(float v) { return v >= 0.0f && v <= 100.0f ? v : static_cast<float>(WholeSaved(v)); }

// Cuts towards zero, so an energy of 99.9 counts as 99. NaN and values outside the int range give
// 0 instead of an undefined cast.
int32_t Whole(float v) {
  if (std::isnan(v) || v <= -2147483649.0f || v >= 2147483648.0f) return 0;
  return static_cast<int32_t>(v);
}

// A row below 0 asks for a field that is not indexed by row: the lookup is told so and gets row 0.
// The entry number is used only after the lookup succeeds; a failed lookup or balance data that is
// not loaded gives null.
const BalanceValueRef* Locate(const char* group, const char* field, int row) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row))
    return nullptr;
  return &gMainBalance.Refs()[entry];
}

// Stored ids can outlive their object, so ids of rest rooms go through here and come back null
// once the object is dead or the id names another kind of thing.
CObject* ObjectOf(ThingId id) {
  CThing* t = GetThing(id);
  return t && !t->mDead && t->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}

// The grade as a table row: anything outside 0 to 4 reads row 0, so it can index the balance
// tables.
int32_t Grade(const CStaff& s) { return s.mCurrentPayGrade >= 0 && s.mCurrentPayGrade <= 4 ? s.mCurrentPayGrade : 0; }

// The walker registry's calls for staff, by model.
void StaffTurn(CPeep* peep) {
  switch (peep->mModel) {
    case CThing::MODEL_HANDYMAN: {
      auto* h = static_cast<CHandyman*>(peep);
      h->UpdateTurn();
      // UpdateTurn may end the member's life, so the state step is skipped for one that has just
      // died. The same holds for each kind below.
      if (!h->mDead) h->ModelState();
      break;
    }
    case CThing::MODEL_MECHANIC: {
      auto* m = static_cast<CMechanic*>(peep);
      m->UpdateTurn();
      if (!m->mDead) m->ModelState();
      break;
    }
    case CThing::MODEL_ENTERTAINER: {
      auto* e = static_cast<CEntertainer*>(peep);
      e->UpdateTurn();
      if (!e->mDead) e->ModelState();
      break;
    }
    case CThing::MODEL_GUARD: {
      auto* g = static_cast<CGuard*>(peep);
      g->UpdateTurn();
      if (!g->mDead) g->ModelState();
      break;
    }
    case CThing::MODEL_RESEARCHER: {
      auto* r = static_cast<CResearcher*>(peep);
      r->UpdateTurn();
      if (!r->mDead) r->ModelState();
      break;
    }
    default: break;
  }
}

void StaffMessage(CPeep* peep, CMsg* msg) {
  if (!msg) return;
  switch (peep->mModel) {
    case CThing::MODEL_HANDYMAN: static_cast<CHandyman*>(peep)->ReceiveMessage(msg); break;
    case CThing::MODEL_MECHANIC: static_cast<CMechanic*>(peep)->ReceiveMessage(msg); break;
    case CThing::MODEL_ENTERTAINER: static_cast<CEntertainer*>(peep)->ReceiveMessage(msg); break;
    case CThing::MODEL_GUARD: static_cast<CGuard*>(peep)->ReceiveMessage(msg); break;
    case CThing::MODEL_RESEARCHER: static_cast<CResearcher*>(peep)->ReceiveMessage(msg); break;
    default: break;
  }
}

void StaffDestroy(CPeep* peep) {
  switch (peep->mModel) {
    case CThing::MODEL_HANDYMAN: static_cast<CHandyman*>(peep)->FinalDestroy(); break;
    case CThing::MODEL_MECHANIC: static_cast<CMechanic*>(peep)->FinalDestroy(); break;
    case CThing::MODEL_ENTERTAINER: static_cast<CEntertainer*>(peep)->FinalDestroy(); break;
    case CThing::MODEL_GUARD: static_cast<CGuard*>(peep)->FinalDestroy(); break;
    case CThing::MODEL_RESEARCHER: static_cast<CResearcher*>(peep)->FinalDestroy(); break;
    // An unlisted model still gets the base teardown, where the other two hooks do nothing.
    default: static_cast<CStaff*>(peep)->FinalDestroy(); break;
  }
}

// Both the constructors and a load come through here, so a new and a loaded member get the same
// hooks.
void RegisterStaff(CStaff* staff) { PEOPLE_RegisterPeep(staff, StaffTurn, PeepHooks{StaffMessage, StaffDestroy}, WalkerKind::Staff); }

CBankAccount* Bank() { return gWorld ? static_cast<CBankAccount*>(gWorld->GetBankAccount()) : nullptr; }

// The bank and the park analyser are each optional and a missing one skips only its own half. The
// flag picks which monthly total the amount is added to.
void BookWages(uint32_t amount, bool training) {
  if (CBankAccount* bank = Bank()) bank->MakeWithdrawal(amount);
  if (CParkAnalyser* a = ParkAnalyser()) (training ? a->mMonthlyTraining : a->mMonthlyWages).mTemp += static_cast<int>(amount);
}

}  // namespace

// Values of one field lie stride entries apart: with a stride of 5, row 2 reads value[10]. A
// negative row reads the first value. A missing field gives 0, so callers that divide by the
// result have to test it first.
int32_t StaffValue(const char* group, const char* field, int row) {
  const BalanceValueRef* ref = Locate(group, field, row);
  return ref && ref->value ? ref->value[(row < 0 ? 0 : row) * ref->stride].i : 0;
}

// Same lookup as StaffValue, but it reads the float side of the value; the caller has to know
// which type the field holds.
float StaffFloat(const char* group, const char* field, int row) {
  const BalanceValueRef* ref = Locate(group, field, row);
  return ref && ref->value ? ref->value[(row < 0 ? 0 : row) * ref->stride].f : 0.0f;
}

// The type is the index, so the order of the names must follow the StaffType numbering. A type out
// of range gets the first group.
const char* StaffGradeGroup(int32_t type) {
  static const char* const kGroups[5] = {"HandymanConstsPerGrade", "MechanicConstsPerGrade",
                                         "EntertainerConstsPerGrade", "GuardConstsPerGrade",
                                         "ResearcherConstsPerGrade"};
  return type >= 0 && type < 5 ? kGroups[type] : kGroups[0];
}

// ---- Construction and life ----

CStaff::CStaff(MapId cell, uint8_t model) : CPeep(cell, model) {
  // The grade has to be set before Init, which picks the base speed from it.
  mCurrentPayGrade = 0;
  if (mId == 0) return;  // made while the table was full: its maker frees it
  RegisterStaff(this);
  Init();
}

CStaff::CStaff(MapId cell, uint8_t model, int grade, int) : CPeep(cell, model) {
  // Held within 0 to 4, so a request for grade 7 makes a grade 4.
  mCurrentPayGrade = grade < 0 ? 0 : grade > 4 ? 4 : grade;
  if (mId == 0) return;
  RegisterStaff(this);
  Init();
}

void CStaff::Init() {
  mPercentageThroughGrade = 0;
  if (gWorld) mTimeHired = gWorld->mMacroAI.mParkTime.GetFunnyTime();
  mTimeStartedIdling = 0;
  mJobsDone = 0;
  mRestArea = 0;
  mPurposeSpeed = 0;
  mHappiness = mEnergy = 100.0f;
  mPatrolRegionBL = kWholeParkBL;
  mPatrolRegionTR = kWholeParkTR;
  mBaseSpeed = mCurrentPayGrade <= 2 ? 60 : 100;
  // Wages depend on this subscription: the month's end message is what makes ReceiveMessage pay
  // them. It goes by id, which is why the constructors leave before Init when the id is 0.
  CMessageCentre::Get()->Subscribe(mId, kEndOfMonth);
  if (CParkAnalyser* a = ParkAnalyser()) a->HiredSomeone();
}

void CStaff::FinalDestroy() { CPeep::FinalDestroy(); }

StaffType CStaff::TypeOfModel(uint8_t model) {
  switch (model) {
    case MODEL_MECHANIC: return STAFF_MECHANIC;
    case MODEL_HANDYMAN: return STAFF_HANDYMAN;
    case MODEL_ENTERTAINER: return STAFF_ENTERTAINER;
    case MODEL_GUARD: return STAFF_GUARD;
    case MODEL_RESEARCHER: return STAFF_RESEARCHER;
    default: return STAFF_NONE;
  }
}

// Folds the detailed states into a few general ones: walking to rest and resting are both 3,
// walking to a strike and striking both 4. States that belong to one kind, such as Repairing, come
// out as 2.
int32_t CStaff::GetGeneralStaffState() const {
  switch (mState) {
    case Idle: return 0;
    case Patrolling: return 1;
    case WalkingToRestArea:
    case Resting: return 3;
    case WalkingToStrike:
    case Striking: return 4;
    case 6: return 2;
    case PickedUp: return 5;
    default: return 2;
  }
}

// Strikes are held by the staff headquarters for a whole staff type, not for each member; with no
// headquarters nobody strikes.
bool CStaff::IsStriking() const {
  const CStaffHQ* hq = StaffHQ();
  return hq && hq->IsStriking(GetStaffType());
}

// ---- The turn ----

void CStaff::UpdateTurn() {
  CPeep::UpdateTurn();
  // Each member handles its bubbles on one tick in four, and the id spreads them out: id 5 takes
  // the ticks whose low two bits are 01.
  if (((mId ^ Tick()) & 3u) == 0) thoughts.ProcessThoughtBubbles();
}

// A start time of 0 marks an idle spell with no wait of its own: the test then passes as soon as
// the game clock itself exceeds IdleDuration. The subtraction is unsigned, so it also holds across
// a wrap of the tick counter.
bool CStaff::IdleWaitOver() const {
  return Tick() - mTimeStartedIdling > static_cast<uint32_t>(StaffValue("PerGradeStaffConsts", "IdleDuration", Grade(*this)));
}

// Returns 1 once it has sent the member off to strike or to rest, and 0 otherwise. Strikes come
// before tiredness, and a strike walk that finds no route falls through to the energy check.
int CStaff::DoGeneralStaffThing() {
  if (IsStriking() && gWorld && gWorld->ParkGates_GetStatus() == 1) {
    pilot.nav_mode = 1;
    // The four draws are taken in a fixed order, before any table is read. r1 and r3 choose the
    // cell, r2 and r4 the spot within it. With a start of 10, a size of 4 and r1 = 7 the x cell is
    // 10 + 3 = 13; a size of 0 skips the remainder, which would divide by zero.
    const uint32_t r1 = static_cast<uint32_t>(Draw()), r2 = static_cast<uint32_t>(Draw()),
                   r3 = static_cast<uint32_t>(Draw()), r4 = static_cast<uint32_t>(Draw());
    const uint32_t sx = static_cast<uint32_t>(StaffValue("FixedItemInfo", "StrikeAreaSizeX"));
    const uint32_t sy = static_cast<uint32_t>(StaffValue("FixedItemInfo", "StrikeAreaSizeY"));
    const uint8_t cx = static_cast<uint8_t>(static_cast<uint32_t>(StaffValue("FixedItemInfo", "StrikeAreaStartX")) +
                                            (sx ? r1 % sx : r1));
    const uint8_t cy = static_cast<uint8_t>(static_cast<uint32_t>(StaffValue("FixedItemInfo", "StrikeAreaStartY")) +
                                            (sy ? r3 % sy : r3));
    if (SetDest(MapPos{cx, static_cast<uint8_t>(r2)}, MapPos{cy, static_cast<uint8_t>(r4)})) {
      STAFF_SetState(this, WalkingToStrike);
      return 1;
    }
  }
  const int32_t e = Whole(mEnergy);
  if (e <= StaffValue("AllStaffConstants", "RestLevel")) {
    thoughts.ShowThoughtBubble(kThoughtTired, 0);
    const ThingId s = FindNearestRestingPlace();
    CObject* room = ObjectOf(s);
    if (room && SetDest(room->mEntryPos)) {
      // The room is noted only after a route to it was found, so a failed attempt leaves the
      // earlier mRestArea alone.
      mRestArea = s;
      STAFF_SetState(this, WalkingToRestArea);
      return 1;
    }
    // With no room or no route, one call in sixteen on average costs happiness, and 0 is returned
    // although the member is tired.
    if ((Draw() & 15) == 0) {
      mHappiness -= static_cast<float>(StaffValue("AllStaffConstants", "HappyHitCosNoRestArea"));
      Clamp(mHappiness);
    }
    return 0;
  }
  // Speed follows energy in steps of 20: 73 reads entry 3 of the table, and a full 100 has its own
  // speed of 140. This replaces the base speed set by Init.
  mBaseSpeed = e >= 100 ? 140 : CPeep::kSpeedTable[e / 20 < 0 ? 0 : e / 20 > 4 ? 4 : e / 20];
  const int32_t h = Whole(mHappiness);
  if (h <= 10)
    thoughts.ShowThoughtBubble(kThoughtUnhappy, 0);
  else if (h >= 98 && (Draw() & 15) == 0)
    thoughts.ShowThoughtBubble(kThoughtHappy, 0);
  return 0;
}

void CStaff::BecomeIdle() {
  // Reads the old state, so it must run before mState changes. Only a member coming off patrol
  // waits from now; from any other state the start time is 0.
  mTimeStartedIdling = mState == Patrolling ? Tick() : 0;
  mPurposeSpeed = 0;
  SetStandScript();
  mState = Idle;
}

void CStaff::SetState(int32_t state) {
  switch (state) {
    // Idle and PickedUp return early because BecomeIdle and PickMeUp set mState themselves;
    // BecomeIdle also still needs the old state.
    case Idle: BecomeIdle(); return;
    case Patrolling: mSpriteScript.SetSpriteScript(kWalkScript); break;
    case WalkingToRestArea: mSpriteScript.SetSpriteScript(kRestScript); break;
    case Resting:
      thoughts.RemoveThoughtBubble();
      // A resting member has no sprite script at all; StopResting spawns a new one.
      mSpriteScript.KillSpriteScript();
      break;
    case WalkingToStrike:
      mPurposeSpeed = 25;
      mSpriteScript.SetSpriteScript(kWalkScript);
      break;
    case Striking:
      mSpriteAngle = 0;
      mPurposeSpeed = 0;
      mSpriteScript.SetSpriteScript(kStrikeScript);
      break;
    case PickedUp:
      PickMeUp();
      return;
    default: break;
  }
  mState = state;
}

void CStaff::ModelState() {
  switch (mState) {
    case WalkingToStrike:
      thoughts.ShowThoughtBubble(kThoughtStriking, 0);
      // A result of 1 means the walk goes on. Any other, arrival or failure alike, starts the
      // strike on the spot and resets the navigation mode that DoGeneralStaffThing had set to 1.
      if (PeepWalks() != 1) {
        mSpriteAngle = 0;
        pilot.nav_mode = 0;
        mPurposeSpeed = 0;
        mSpriteScript.SetSpriteScript(kStrikeScript);
        mState = Striking;
      }
      break;
    case Striking: ProcessStriking(); break;
    default: break;
  }
}

void CStaff::ProcessStriking() {
  const int32_t r = Draw();
  if ((r & 7) == 0) {
    // One draw in eight turns the member. A draw that is not negative moves the angle by -128 to
    // 127, and a result outside 0 to 2047 becomes 2047: 50 turned by -128 gives -78, and so 2047.
    int64_t angle = static_cast<int64_t>(mSpriteAngle) + (r % 256) - 128;
    mSpriteAngle = angle < 0 || angle > 2047 ? 2047u : static_cast<uint32_t>(angle);
  }
  CStaffHQ* hq = StaffHQ();
  // Once the park is closed and holds no visitors, the strike is stopped for the whole staff type,
  // not just for this member. Without an analyser the park counts as empty.
  if (gWorld && gWorld->IsParkClosed() && (!ParkAnalyser() || ParkAnalyser()->NumberOfVisitorsInPark() == 0) && hq)
    hq->StopStrikeInProgress(GetStaffType());
  if (IsStriking()) return;
  // After the strike the member walks to the entrance as a patroller, and the end of that walk
  // lets it choose its next action. Without a route it goes idle where it stands.
  const MapId entrance = CMap::IdOf(StaffValue("FixedItemInfo", "EntranceAPosX"), StaffValue("FixedItemInfo", "EntranceAPosY"));
  if (SetDest(entrance)) {
    mSpriteScript.SetSpriteScript(kWalkScript);
    mState = Patrolling;
  } else {
    STAFF_SetState(this, Idle);
  }
}

// ---- Resting ----

ThingId CStaff::FindNearestRestingPlace() const {
  if (!gWorld) return 0;
  ThingId best = 0;
  int64_t bestD = -1;
  int steps = 0;
  // The walk ends at the first id that is not a live object, and the step limit keeps a list that
  // loops from hanging the game.
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps) {
    if (!(o->mFlags & CObject::FLAG_CHILLS)) continue;
    // Distance is squared and in a straight line, not along paths: 3 cells across and 4 down give
    // 25. On a tie the room met first wins.
    const int64_t dx = o->CellX() - CellX(), dy = o->CellY() - CellY();
    const int64_t d = dx * dx + dy * dy;
    if (bestD < 0 || d < bestD) bestD = d, best = o->GetThingId();
  }
  return best;
}

// Sets only the route and the room; the state is left to the caller. On failure it returns 0 and
// mRestArea keeps its value.
ThingId CStaff::GoToRestArea() {
  const ThingId s = FindNearestRestingPlace();
  CObject* room = ObjectOf(s);
  if (!room || !SetDest(room->mEntryPos)) return 0;
  mRestArea = s;
  return s;
}

// Handles the four states that the kinds share and returns false for the rest, so a kind can go on
// to its own. The patrol sound is idleSound - 1, so the two sound ids must be neighbours.
bool CStaff::SharedState(int32_t idleSound, void (*choose)(CStaff&)) {
  switch (mState) {
    case Idle:
      if ((Draw() & 15) == 0) PlaySound(idleSound, 0);
      if (IdleWaitOver()) choose(*this);
      return true;
    case Patrolling:
      if ((Draw() & 15) == 0) PlaySound(idleSound - 1, 0);
      // The member tires only while the walk is still going; an arrival or a failed walk leads to
      // a new choice.
      if (PeepWalks() == 1)
        GetTiredPatrolling();
      else
        choose(*this);
      return true;
    case WalkingToRestArea: ProcessWalkingToRestArea(); return true;
    case Resting: ProcessResting(); return true;
    default: return false;
  }
}

void CStaff::ProcessWalkingToRestArea() {
  const int walk = PeepWalks();
  if (walk == 0) {
    CObject* room = ObjectOf(mRestArea);
    // Variable 0 of the room's script counts the staff inside. This adds one and StopResting takes
    // one off, so the two must stay paired. If the room is gone the count is skipped, but the
    // member still rests.
    if (room) RSSE_Setvar(room->Script(), 0, RSSE_Getvar(room->Script(), 0) + 1);
    thoughts.RemoveThoughtBubble();
    mSpriteScript.KillSpriteScript();
    mState = Resting;
    CMsgStaffRoomEvent entered(mId, 1);
    CMessageCentre::Get()->PostMessage(&entered);
  } else if (walk == 2) {
    mHappiness -= static_cast<float>(StaffValue("AllStaffConstants", "HappyHitCosNoRestArea"));
    Clamp(mHappiness);
    STAFF_SetState(this, Idle);
  }
}

void CStaff::ProcessResting() {
  const int g = Grade(*this);
  mEnergy += StaffFloat("PerGradeStaffConsts", "RecuperationRate", g);
  Clamp(mEnergy);
  mHappiness += StaffFloat("PerGradeStaffConsts", "HappinessRecuperationRate", g);
  Clamp(mHappiness);
  // Clamp stops energy at 100 exactly, so the equality is reached; 99.9 still counts as 99 and the
  // rest goes on.
  if (Whole(mEnergy) == 100) {
    StopResting();
    STAFF_ChooseNextAction(this);
  }
}

void CStaff::StopResting() {
  CMsgStaffRoomEvent left(mId, 0);
  CMessageCentre::Get()->PostMessage(&left);
  // The room's count has to drop before mRestArea is cleared, since the id is the only way back to
  // the room.
  if (CObject* room = ObjectOf(mRestArea)) RSSE_Setvar(room->Script(), 0, RSSE_Getvar(room->Script(), 0) - 1);
  mRestArea = 0;
  // Resting had killed the sprite script, so a new one is spawned before the change to Idle sets
  // the standing script.
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, static_cast<int>(mSpriteID));
  STAFF_SetState(this, Idle);
}

// Strictly below the rest level, while DoGeneralStaffThing already sends staff to rest at the
// level itself. With a level of 30, an energy of 30.5 leads to rest there but is not too tired to
// work here.
bool CStaff::TooTiredToWork() const { return Whole(mEnergy) < StaffValue("AllStaffConstants", "RestLevel"); }

void CStaff::GetTiredPatrolling() {
  // Higher grades tire more slowly. Per call grade 0 loses 0.072 energy and 0.03 happiness, grade
  // 4 only 0.024 and 0.01.
  const float d = static_cast<float>(6 - mCurrentPayGrade);
  mEnergy -= 0.012f * d;
  Clamp(mEnergy);
  mHappiness -= 0.005f * d;
  Clamp(mHappiness);
}

void CStaff::GetTiredWorking() {
  const float d = static_cast<float>(6 - mCurrentPayGrade);
  // Work drains about twice as much as patrolling: grade 0 loses 0.15 energy and 0.06 happiness
  // per call, grade 4 loses 0.05 and 0.02.
  mEnergy -= 0.025f * d;
  Clamp(mEnergy);
  mHappiness -= 0.01f * d;
  Clamp(mHappiness);
}

// ---- Money and grade ----

int32_t CStaff::GetSalary(int32_t type, int32_t grade) {
  // The wage of the grade times the multiplier of the type, so 50 and 3 give 150. A type or grade
  // outside 0 to 4 earns 0.
  if (type < 0 || type > 4 || grade < 0 || grade > 4) return 0;
  return StaffValue("PerGradeStaffConsts", "BaseWage", grade) * StaffValue("PerTypeStaffConsts", "PayMultiplier", type);
}

int32_t CStaff::GetSalary() const { return GetSalary(GetStaffType(), Grade(*this)); }

void CStaff::UpdateMonthly() { BookWages(static_cast<uint32_t>(GetSalary()), false); }

void CStaff::TrainMe(int32_t amount) {
  // Tested before the money is booked, so a member at the top grade is not charged.
  if (mCurrentPayGrade >= kTopGrade) return;
  if (amount > 0) ++gStaffWorkDone.trainingsPaid;
  BookWages(static_cast<uint32_t>(amount), true);
  const int32_t price = StaffValue(StaffGradeGroup(GetStaffType()), "PoundsPerTrainingPoint", Grade(*this));
  // With a price of 10, an amount of 300 buys 30 points; at 80 percent that makes 110, so the
  // grade rises by one and 10 percent carry over. A price of 0 turns each unit of money into a
  // point. The cap of 100 keeps one payment to a single grade at most, since 99 + 100 leaves 99.
  int32_t points = price ? amount / price : amount;
  if (points > 100) points = 100;
  const int32_t sum = mPercentageThroughGrade + points;
  if (sum < 100) {
    mPercentageThroughGrade = static_cast<uint8_t>(sum < 0 ? 0 : sum);
    return;
  }
  ++mCurrentPayGrade;
  mHappiness = 100.0f;
  mPercentageThroughGrade = static_cast<uint8_t>(sum - 100);
}

void CStaff::SackMe() {
  if (gMouseMode && gMouseMode->GetMode() == 6) CMouse::AssignDefaultMode();
  // The current month is paid in full on leaving. KillMe comes last because the pay and the effect
  // still use the member.
  UpdateMonthly();
  SpawnParticleEffect(kSackEffect);
  KillMe();
}

uint32_t CStaff::GetSkill() const {
  // Each grade is worth 20 and progress fills the gap to the next: grade 2 at 50 percent gives 2.5
  // * 20 = 50.
  return static_cast<uint32_t>((static_cast<float>(mCurrentPayGrade) + static_cast<float>(mPercentageThroughGrade) / 100.0f) * 20.0f);
}

uint32_t CStaff::GetEmploymentDuration() const {
  if (!gWorld) return 0;
  // The divisor is one day in units of 100 nanoseconds: 86400 seconds times 10,000,000. Part days
  // are dropped, and a hiring time in the future counts as 0.
  const int64_t days = (gWorld->mMacroAI.mParkTime.GetFunnyTime() - mTimeHired).m_time / 864000000000LL;
  return days < 0 ? 0u : static_cast<uint32_t>(days);
}

// ---- Identity ----

bool CStaff::IsAllocatedToRide(ThingId object) const {
  // Only mechanics and handymen hold a job on an object, each in a field of its own; the model is
  // checked before the cast that reaches it.
  if (mModel == MODEL_MECHANIC) return static_cast<const CMechanic*>(this)->mObjectToRepair == object;
  if (mModel == MODEL_HANDYMAN) return static_cast<const CHandyman*>(this)->mToiletToClean == object;
  return false;
}

bool CStaff::IsWorkingOnAllocatedObject(ThingId object) const {
  // Being allocated is not enough: a member still on the way to the object is not yet working on
  // it.
  if (mModel == MODEL_MECHANIC) return IsAllocatedToRide(object) && mState == Repairing;
  if (mModel == MODEL_HANDYMAN) return IsAllocatedToRide(object) && mState == CleaningToilet;
  return false;
}

void CStaff::SetName(const char16_t* text) {
  int i = 0;
  // Cuts the text to leave room for the terminator, then fills the rest with zeros so that no part
  // of an older name is left to be saved. A null text gives an empty name.
  for (; text && i < kNameUnits - 1 && text[i]; ++i) mName[i] = text[i];
  for (; i < kNameUnits; ++i) mName[i] = 0;
}

void CStaff::NameFromTable(int row) {
  const StaffType type = GetStaffType();
  // Each staff type has its own table, so type 2 reads table 11. A missing table or a row outside
  // 0 to 34 leaves the name empty.
  XnITable* table = type < STAFF_NONE ? gText.mTables[kFirstNameTable + type] : nullptr;
  char16_t buffer[kNameUnits] = {};
  if (table && row >= 0 && row < 35) table->FormatString(buffer, kNameUnits, static_cast<uint32_t>(row));
  buffer[kNameUnits - 1] = 0;
  SetName(buffer);
}

// ---- Player actions ----

bool CStaff::CanBePickedUp() const {
  // Strikers, a mechanic in the middle of a repair and a member already in hand stay where they
  // are, as does anyone outside the park.
  if (mState == WalkingToStrike || mState == Striking || mState == PickedUp || mState == Repairing ||
      mState == WalkingToEntrance)
    return false;
  return IsInsidePark();
}

void CStaff::PickMeUp() {
  if (gMouseMode && gMouseMode->GetMode() == 6) CMouse::AssignDefaultMode();
  if (CStaffHQ* hq = StaffHQ()) hq->PickUpStaff(mId);
  mSpriteScript.KillSpriteScript();
  thoughts.RemoveThoughtBubble();
  mState = PickedUp;
  // The member's own sprite script is gone by now, so the mouse mode gets the sprite's bank and
  // number. DropMe spawns the script again.
  CMouse::Get()->AssignMouseMode(new CMMPickUpStaff(mESPSprite, static_cast<unsigned char>(mSpriteID)));
}

void CStaff::DropMe(MapId cell) {
  // 128 is half of the 256 steps across a cell, so the member lands in its middle.
  Teleport(MapPos{static_cast<uint8_t>(CMap::XOf(cell)), 128}, MapPos{static_cast<uint8_t>(CMap::YOf(cell)), 128});
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, static_cast<int>(mSpriteID));
  if (mModel == MODEL_MECHANIC) {
    // The headquarters shares out the jobs for the new position first, so the choice of action
    // below can take them into account. The state is set to Idle directly because the mechanic
    // chooses at once.
    if (CMechanicHQ* hq = MechanicHQ()) hq->ReassignJobsAfterDrop(mId, cell);
    mState = Idle;
    static_cast<CMechanic*>(this)->ChooseNextAction();
    return;
  }
  mTimeStartedIdling = 0;
  mPurposeSpeed = 0;
  SetStandScript();
  mState = Idle;
}

void CStaff::BeingPointedAt() {
  if (!CanBePickedUp()) return;
  // The member is put down at its own position and made idle, so it stands still under the pointer
  // instead of walking on.
  Teleport(mX, mY);
  STAFF_SetState(this, Idle);
}

// ---- Patrol area ----

void CStaff::SetPatrolArea(MapId bl, MapId tr) {
  // The corners are stored as given. If bl lies beyond tr on either axis, no cell counts as inside
  // and FindDestInPatrolArea makes no attempt.
  mPatrolRegionBL = bl;
  mPatrolRegionTR = tr;
}

void CStaff::GetPatrolArea(MapId* bl, MapId* tr) const {
  if (bl) *bl = mPatrolRegionBL;
  if (tr) *tr = mPatrolRegionTR;
}

bool CStaff::InsidePatrolArea(MapId cell) const {
  // Cell ids start at 1 and run along rows of 128, so id 130 is x = 1, y = 1. Both corners belong
  // to the area.
  const int x = (cell - 1) % 128, y = (cell - 1) / 128;
  return CMap::XOf(mPatrolRegionBL) <= x && x <= CMap::XOf(mPatrolRegionTR) && CMap::YOf(mPatrolRegionBL) <= y &&
         y <= CMap::YOf(mPatrolRegionTR);
}

int CStaff::FindDestInPatrolArea() {
  const int blx = CMap::XOf(mPatrolRegionBL), bly = CMap::YOf(mPatrolRegionBL);
  // The 1 is added because both corners count: x from 10 to 14 is 5 wide, and a draw of 7 gives 10
  // + 2 = 12.
  const int w = CMap::XOf(mPatrolRegionTR) - blx + 1, h = CMap::YOf(mPatrolRegionTR) - bly + 1;
  // Up to 30 random cells are tried, and each must be a path that can be reached. An area with few
  // paths can therefore fail by chance; the member then shows a thought and 0 is returned.
  for (int attempt = 0; attempt < 30 && w > 0 && h > 0; ++attempt) {
    const int x = blx + Draw() % w;
    const int y = bly + Draw() % h;
    CMapCell* cell = CMap::IsXYValid(x, y) && gWorldMap ? gWorldMap->GetMapCell(x, y) : nullptr;
    if (cell && cell->IsPath() && SetDest(CMap::IdOf(x, y))) return 1;
  }
  thoughts.ShowThoughtBubble(kThoughtNoPatrolDest, 0);
  return 0;
}

// ---- Messages and the record ----

void CStaff::ReceiveMessage(CMsg* msg) {
  if (!msg) return;
  if (msg->GetType() == kEndOfMonth) {
    UpdateMonthly();
    return;
  }
  // The type is tested first because only then may the message be read as a CMsgRide. Beyond that,
  // only the loss of this member's own rest room matters.
  if (msg->GetType() != kRideDeleted || static_cast<CMsgRide*>(msg)->mThingId != mRestArea || !mRestArea) return;
  if (mState == Resting) {
    StopResting();
    // It notes the nearest room left but stays idle until it is tired again.
    if (CObject* room = ObjectOf(FindNearestRestingPlace());
        room && room->GetThingId() != static_cast<CMsgRide*>(msg)->mThingId && SetDest(room->mEntryPos))
      mRestArea = room->GetThingId();
  } else if (mState == WalkingToRestArea) {
    mTimeStartedIdling = 0;
    mRestArea = 0;
    mPurposeSpeed = 0;
    SetStandScript();
    mState = Idle;
  }
}

// Loading and saving run through the same calls, so their order is the record's format and
// changing it breaks existing saves. Any result other than 0 means failure, and for a kind of 2 or
// more only the base part is handled.
int CStaff::Serialise(void* s, int saving, int kind, int version) {
  if (CPeep::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  // The two levels go through locals: a save writes the filtered value, and a load sets the
  // members only after the whole record was read and checked.
  float happiness = saving ? SavedLevel(mHappiness) : 0.0f;
  float energy = saving ? SavedLevel(mEnergy) : 0.0f;
  if (MOVEVAR(s, mCurrentPayGrade, "mCurrentPayGrade", saving) || MOVEVAR(s, happiness, "pv", saving) ||
      MOVEVAR(s, mJobsDone, "mJobsDone", saving))
    return 1;
  for (int i = 0; i < kNameUnits; ++i)
    if (MOVEVAR(s, mName[i], "mName[i]", saving)) return 1;
  if (MOVEVAR(s, mPatrolRegionBL, "mPatrolRegionBL", saving) || MOVEVAR(s, mPatrolRegionTR, "mPatrolRegionTR", saving) ||
      MOVEVAR(s, mPercentageThroughGrade, "mPercentageThroughGrade", saving) ||
      MOVEVAR(s, mRestArea, "mRestArea", saving) || MOVEVAR(s, mState, "mState", saving) ||
      MOVEVAR(s, mTimeStartedIdling, "mTimeStartedIdling", saving) ||
      MOVEVAR(s, mTimeHired.m_time, "mTimeHired", saving) || MOVEVAR(s, energy, "pv", saving))
    return 1;
  if (saving) return 0;
  // A record from outside must name a grade, a state and a patrol area this game can use.
  if (mCurrentPayGrade < 0 || mCurrentPayGrade > kTopGrade || mState < 0 || mState >= kStateCount) return 1;
  mName[kNameUnits - 1] = 0;
  mHappiness = happiness;
  mEnergy = energy;
  Clamp(mHappiness);
  Clamp(mEnergy);
  // A bad patrol area is merely cancelled, where a bad grade or state above makes the whole load
  // fail.
  if (mPatrolRegionBL < 1 || mPatrolRegionTR > kWholeParkTR || mPatrolRegionBL > kWholeParkTR ||
      CMap::XOf(mPatrolRegionBL) > CMap::XOf(mPatrolRegionTR) || CMap::YOf(mPatrolRegionBL) > CMap::YOf(mPatrolRegionTR))
    CancelPatrolArea();
  // A member made for loading has not been through Init, so its registration and its subscription
  // for wages are done here.
  if (mId) {
    RegisterStaff(this);
    CMessageCentre::Get()->Subscribe(mId, kEndOfMonth);
  }
  return 0;
}

// ---- Kind dispatch ----

CStaff* STAFF_Of(ThingId id) {
  // The thing itself must be alive and of a staff model before the registry is asked, and the
  // registry then looks only among staff.
  CThing* thing = GetThing(id);
  if (!thing || thing->mDead || !CThing::IsStaff(thing->mModel)) return nullptr;
  return static_cast<CStaff*>(PEOPLE_PeepOfKind(id, WalkerKind::Staff));
}

void STAFF_ChooseNextAction(CStaff* staff) {
  if (!staff) return;
  switch (staff->mModel) {
    case CThing::MODEL_HANDYMAN: static_cast<CHandyman*>(staff)->ChooseNextAction(); break;
    case CThing::MODEL_MECHANIC: static_cast<CMechanic*>(staff)->ChooseNextAction(); break;
    case CThing::MODEL_ENTERTAINER: static_cast<CEntertainer*>(staff)->ChooseNextAction(); break;
    case CThing::MODEL_GUARD: static_cast<CGuard*>(staff)->ChooseNextAction(); break;
    case CThing::MODEL_RESEARCHER: static_cast<CResearcher*>(staff)->ChooseNextAction(); break;
    default: break;
  }
}

void STAFF_SetState(CStaff* staff, int32_t state) {
  if (!staff) return;
  switch (staff->mModel) {
    case CThing::MODEL_HANDYMAN: static_cast<CHandyman*>(staff)->SetState(state); break;
    case CThing::MODEL_MECHANIC: static_cast<CMechanic*>(staff)->SetState(state); break;
    case CThing::MODEL_ENTERTAINER: static_cast<CEntertainer*>(staff)->SetState(state); break;
    case CThing::MODEL_GUARD: static_cast<CGuard*>(staff)->SetState(state); break;
    // Researchers and unlisted models use the shared version; naming CStaff calls it directly.
    default: staff->CStaff::SetState(state); break;
  }
}

// The pointer must not be null here, unlike in the two functions above. An unlisted model returns
// 1, which callers read as failure.
int STAFF_Serialise(CStaff* staff, void* stream, int saving, int kind, int version) {
  switch (staff->mModel) {
    case CThing::MODEL_HANDYMAN: return static_cast<CHandyman*>(staff)->Serialise(stream, saving, kind, version);
    case CThing::MODEL_MECHANIC: return static_cast<CMechanic*>(staff)->Serialise(stream, saving, kind, version);
    case CThing::MODEL_ENTERTAINER: return static_cast<CEntertainer*>(staff)->Serialise(stream, saving, kind, version);
    case CThing::MODEL_GUARD: return static_cast<CGuard*>(staff)->Serialise(stream, saving, kind, version);
    case CThing::MODEL_RESEARCHER: return static_cast<CResearcher*>(staff)->Serialise(stream, saving, kind, version);
    default: return 1;
  }
}

CStaff* STAFF_Make(int model, uint16_t cell, uint8_t payGrade, uint8_t spriteIndex, int nameIndex) {
  switch (model) {
    case CThing::MODEL_HANDYMAN: return MakeThing<CHandyman>(MapId{cell}, int{payGrade}, int{spriteIndex}, nameIndex);
    case CThing::MODEL_MECHANIC: return MakeThing<CMechanic>(MapId{cell}, int{payGrade}, int{spriteIndex}, nameIndex);
    case CThing::MODEL_ENTERTAINER:
      return MakeThing<CEntertainer>(MapId{cell}, int{payGrade}, int{spriteIndex}, nameIndex);
    case CThing::MODEL_GUARD: return MakeThing<CGuard>(MapId{cell}, int{payGrade}, int{spriteIndex}, nameIndex);
    case CThing::MODEL_RESEARCHER:
      return MakeThing<CResearcher>(MapId{cell}, int{payGrade}, int{spriteIndex}, nameIndex);
    default: return nullptr;
  }
}

CStaff* STAFF_MakeGeneric(int model, uint16_t cell) {
  switch (model) {
    case CThing::MODEL_HANDYMAN: return MakeThing<CHandyman>(MapId{cell});
    case CThing::MODEL_MECHANIC: return MakeThing<CMechanic>(MapId{cell});
    case CThing::MODEL_ENTERTAINER: return MakeThing<CEntertainer>(MapId{cell});
    case CThing::MODEL_GUARD: return MakeThing<CGuard>(MapId{cell});
    case CThing::MODEL_RESEARCHER: return MakeThing<CResearcher>(MapId{cell});
    default: return nullptr;
  }
}

namespace {
template <typename T>
CStaff* Blank() {
  void* memory = kvl::ArenaAllocZeroed(sizeof(T));
  // The null has a type so that it picks the constructor taking a CSerialise pointer, not one that
  // takes a cell. The fields are then filled by Serialise.
  const CSerialise* none = nullptr;
  return memory ? new (memory) T(none) : nullptr;
}
}  // namespace

CStaff* STAFF_MakeForLoad(uint8_t model) {
  switch (model) {
    case CThing::MODEL_HANDYMAN: return Blank<CHandyman>();
    case CThing::MODEL_MECHANIC: return Blank<CMechanic>();
    case CThing::MODEL_ENTERTAINER: return Blank<CEntertainer>();
    case CThing::MODEL_GUARD: return Blank<CGuard>();
    case CThing::MODEL_RESEARCHER: return Blank<CResearcher>();
    default: return nullptr;
  }
}

// Call this once all things are loaded: an id whose thing is absent, dead or of the wrong model is
// set to 0, so a link to a thing not yet loaded would be lost.
void STAFF_CheckLinksAfterLoad(CStaff* staff) {
  auto check = [](ThingId& id, bool (*ok)(uint8_t)) {
    CThing* thing = GetThing(id);
    if (!thing || thing->mDead || !ok(thing->mModel)) id = 0;
  };
  auto object = [](uint8_t m) { return m == CThing::MODEL_OBJECT; };
  check(staff->mRestArea, object);
  check(staff->mNext, [](uint8_t m) { return CThing::IsStaff(m); });
  if (staff->mModel == CThing::MODEL_MECHANIC) check(static_cast<CMechanic*>(staff)->mObjectToRepair, object);
  if (staff->mModel == CThing::MODEL_HANDYMAN) check(static_cast<CHandyman*>(staff)->mToiletToClean, object);
  if (staff->mModel == CThing::MODEL_GUARD)
    check(static_cast<CGuard*>(staff)->mPerp, [](uint8_t m) { return m == CThing::MODEL_PERSON; });
}

// ---- Queries of other parts ----

bool CStaff_IsAllocatedToRide(ThingId staff, ThingId object) {
  // These queries accept things that are not staff; here the answer is then false.
  const CStaff* s = STAFF_Of(staff);
  return s && s->IsAllocatedToRide(object);
}
bool CStaff_IsWorkingOnAllocatedObject(ThingId staff, ThingId object) {
  const CStaff* s = STAFF_Of(staff);
  return s && s->IsWorkingOnAllocatedObject(object);
}
int32_t CStaff_GetPayGrade(const CThing* staff) {
  const CStaff* s = staff ? STAFF_Of(staff->GetThingId()) : nullptr;
  // 0 stands both for the lowest grade and for something that is not staff.
  return s ? s->mCurrentPayGrade : 0;
}
float CStaff_GetHappiness(const CThing* staff) {
  const CStaff* s = staff ? STAFF_Of(staff->GetThingId()) : nullptr;
  return s ? s->mHappiness : 0.0f;
}
bool CStaff_TooTiredToWork(const CThing* staff) {
  const CStaff* s = staff ? STAFF_Of(staff->GetThingId()) : nullptr;
  return s && s->TooTiredToWork();
}
bool CStaff_HasPatrolArea(const CThing* staff) {
  const CStaff* s = staff ? STAFF_Of(staff->GetThingId()) : nullptr;
  return s && s->HasPatrolArea();
}
void CStaff_GetPatrolArea(const CThing* staff, MapId* from, MapId* to) {
  const CStaff* s = staff ? STAFF_Of(staff->GetThingId()) : nullptr;
  if (s) {
    s->GetPatrolArea(from, to);
    return;
  }
  // Both corners are set to 0 for something that is not staff, so the caller never reads unset
  // values.
  if (from) *from = 0;
  if (to) *to = 0;
}
bool CStaff_InsidePatrolArea(const CPeep& staff, MapId cell) {
  const CStaff* s = STAFF_Of(staff.GetThingId());
  // Something that is not staff counts as inside, so a patrol area never limits it.
  return !s || s->InsidePatrolArea(cell);
}
int CStaff_FindDestInPatrolArea(CPeep& staff) {
  CStaff* s = STAFF_Of(staff.GetThingId());
  return s ? s->FindDestInPatrolArea() : 0;
}
void CStaff_CancelPatrolArea(uint16_t thing) {
  if (CStaff* s = STAFF_Of(thing)) s->CancelPatrolArea();
}
void CStaff_SetPatrolArea(ThingId person, uint16_t from, uint16_t to) {
  if (CStaff* s = STAFF_Of(person)) s->SetPatrolArea(from, to);
}
bool CGuard_IsCarrying(const CPeep& guard) {
  const CStaff* s = STAFF_Of(guard.GetThingId());
  // The model is checked before the cast, because STAFF_Of returns any kind of staff.
  return s && s->mModel == CThing::MODEL_GUARD && static_cast<const CGuard*>(s)->IsCarrying();
}
ThingId CGuard_CarriedPerson(const CPeep& guard) {
  const CStaff* s = STAFF_Of(guard.GetThingId());
  return s && s->mModel == CThing::MODEL_GUARD ? static_cast<const CGuard*>(s)->mPerp : 0;
}

void __sinit_TrainingCentre_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
