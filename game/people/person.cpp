/*
 * Creates a park visitor, runs the upkeep half of its turn, and saves and restores its record. The
 * constructor draws the visitor's traits and registers it with the walker registry, whose hooks
 * lead back into the class: a turn runs UpdateTurn, then ModelState. Upkeep moves the needs, and
 * DoSomeThinking turns them into thought bubbles. Random traits come from the world's shared
 * generator, so the number and order of draws matter. A loaded visitor is registered by Serialise
 * instead, and CheckLinksAfterLoad must follow once the other things exist.
 */
#include "game/people/person.h"

#include <cmath>
#include <cstring>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/people/bkw_visitors.h"
#include "game/people/walker_registry.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/world.h"

namespace {

constexpr int kRideDeleted = 10;
constexpr int32_t kWalkScript = 1;
constexpr int32_t kStandScript = 3;
constexpr int32_t kArrivalEffect = 19;
// The balloon sprites' popping sequence (their second custom animation).
constexpr uint32_t kBalloonPopTarget = 1;

uint32_t Draw() { return gWorld ? static_cast<uint32_t>(gWorld->GetRand()) : 0u; }
uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }

void Clamp(float& v) {
  // Written as a negated test so that NaN also ends up as 0.
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 100.0f) v = 100.0f;
}

const BalanceValueRef* Locate(const char* group, const char* field, int row) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row))
    return nullptr;
  return &gMainBalance.Refs()[entry];
}

void PersonTurn(CPeep* peep) {
  auto* person = static_cast<CPerson*>(peep);
  person->UpdateTurn();
  person->ModelState();
}
void PersonMessage(CPeep* peep, CMsg* msg) {
  if (msg) static_cast<CPerson*>(peep)->ReceiveMessage(*msg);
}
void PersonDestroy(CPeep* peep) { static_cast<CPerson*>(peep)->FinalDestroy(); }

void RegisterPerson(CPerson* person) {
  PEOPLE_RegisterPeep(person, PersonTurn, PeepHooks{PersonMessage, PersonDestroy}, WalkerKind::Person);
}

}  // namespace

int32_t PeepInfoValue(const char* field) {
  const BalanceValueRef* ref = Locate("PeepInfo", field, -1);
  return ref && ref->value ? ref->value[0].i : 0;
}

float PeepInfoFloat(const char* field) {
  const BalanceValueRef* ref = Locate("PeepInfo", field, -1);
  return ref && ref->value ? ref->value[0].f : 0.0f;
}

int32_t PeepTypeValue(int row, const char* field) {
  const BalanceValueRef* ref = Locate("PeepTypes", field, row < 0 ? 0 : row);
  // Rows lie stride values apart in one flat array: with a stride of 4, row 3 reads value[12]. A
  // negative row reads row 0.
  return ref && ref->value ? ref->value[(row < 0 ? 0 : row) * ref->stride].i : 0;
}

int PeepTypeRows() {
  const BalanceValueRef* ref = Locate("PeepTypes", "StartingCash", 0);
  return ref && ref->rowCount ? ref->rowCount->i : 0;
}

int32_t CPerson::Whole(float v) {
  // Casting NaN or an out-of-range float to an integer is undefined, so those give 0. Other values
  // lose their fraction: 99.9 reads as 99, which matters where a need is tested against 100.
  if (std::isnan(v) || v <= -2147483649.0f || v >= 2147483648.0f) return 0;
  return static_cast<int32_t>(v);
}

CPerson* PERSON_Of(ThingId id) {
  CThing* thing = GetThing(id);
  // Dead things and other models are turned away before the registry is asked, so a stale id gives
  // null.
  if (!thing || thing->mDead || thing->mModel != CThing::MODEL_PERSON) return nullptr;
  return static_cast<CPerson*>(PEOPLE_PeepOfKind(id, WalkerKind::Person));
}

int PERSON_CountInPark() {
  if (!gWorld) return 0;
  int count = 0;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (CPerson* p = e->thing ? PERSON_Of(e->thing->mId) : nullptr)
      if (p->IsInsidePark()) ++count;
  return count;
}

CPerson::CPerson(MapId cell) : CPeep(cell, MODEL_PERSON) {
  mHappiness = 50.0f;
  mState = mSavedState = Idle;
  mArrivalDate = Tick();
  const int32_t exitLevel = PeepInfoValue("ExitLevel"), exitVar = PeepInfoValue("ExitLevelVar");
  const uint32_t r = Draw();
  // A zero range adds nothing rather than dividing by zero.
  const uint32_t range = 2u * static_cast<uint32_t>(exitVar);
  // Spreads the level around ExitLevel. With a level of 100 and a variation of 20, r % 40 gives 0
  // to 39, so the result runs from 80 to 119.
  mExitLevel = range ? exitLevel + static_cast<int32_t>(r % range) - exitVar : exitLevel;
  const int rows = PeepTypeRows();
  const uint32_t t = Draw();
  mPersonType = rows > 0 ? static_cast<uint8_t>(t % static_cast<uint32_t>(rows)) : 0;
  const uint32_t w = Draw();
  const int32_t v = PeepInfoValue("StartingCashVarPc");
  // The variation is a percentage either way. With a type's cash of 200 and a variation of 10, w %
  // 21 gives 0 to 20, so the factor is 90 to 110 percent and the cash 180 to 220.
  const int32_t cash = PeepTypeValue(mPersonType, "StartingCash") *
                       (100 + static_cast<int32_t>(w % static_cast<uint32_t>(2 * v + 1)) - v) / 100;
  mCash = cash < 0 ? 0u : static_cast<uint32_t>(cash);
  mThirst = static_cast<float>(Draw() % 50u);
  mHunger = static_cast<float>(Draw() % 50u);
  mToilet = static_cast<float>(Draw() % 30u);
  // The value is dropped, but the draw still moves the generator on; without it the prankery draw
  // below would get a different number.
  Draw();
  // The likelihood is a percentage: at 5, draws of 0 to 4 pass. The id then picks index 100, 101
  // or 102.
  if (Draw() % 100u < static_cast<uint32_t>(PeepInfoValue("PrankeryLikelihood")))
    mPrankeryIndex = static_cast<uint8_t>(100 + mId % 3);
  if (mId == 0) return;  // made while the table was full: its maker frees it
  RegisterPerson(this);
  // Seeding with the id ties the look to the visitor, so the same id picks the same sprite. The
  // traits above are drawn before this and do not depend on the id's seed.
  if (gWorld) gWorld->SeedRand(mId);
  mESPSprite = ESP_KIDS;
  mSpriteID = static_cast<uint32_t>(ESP_GetRandomSpritesFrom(ESP_KIDS));
  // A converted world's type sets the cash from the same draw, once the look is known.
  uint32_t typedCash = 0;
  if (kvl::BkwStartingCash(*this, w, &typedCash)) mCash = typedCash;
  mSpriteScript.SpawnSpriteScript(kWalkScript, mESPSprite, kvl::BkwSpawnSprite(*this));
  mPurposeSpeed = 25;

  PersonState first = Idle;
  // A visitor made inside the park skips the arrival and starts Idle. One made outside heads for
  // the crossing, and also stays Idle if there is no crossing or SetDest refuses it.
  if (IsInsidePark()) {
    if (gWorld) mArrivalIndex = gWorld->GetNewPersonIndex();
  } else if (gWorld) {
    const MapId crossing = gWorld->mMap.GetCrossingBSSidePos(static_cast<int>(Draw() & 1));
    const uint8_t fineX = static_cast<uint8_t>(Draw());
    // A converted world's road runs along the row after its bus stop.
    const int targetY = kvl::BkwConvertedWorld() ? CMap::YOf(gWorld->mMap.GetBusStopPos(1)) + 1 : CMap::YOf(crossing);
    if (crossing && SetDest(MapPos{static_cast<uint8_t>(CMap::XOf(crossing)), fineX},
                            MapPos{static_cast<uint8_t>(targetY), 200}))
      first = GettingOffBus;
    UpdatePositionInEngine(1.0f);
    SpawnParticleEffect(kArrivalEffect);
  }
  SetState(first);
  mPaidAdmission = 0;
  std::memset(mPreviousRides, 0, sizeof mPreviousRides);
  std::memset(mPreviousTemporaryRides, 0, sizeof mPreviousTemporaryRides);
  // Announced last, so that whoever looks the id up finds a registered visitor already in its
  // first state.
  CMsgPeepArrived arrived(mId);
  CMessageCentre::Get()->PostMessage(&arrived);
}

int32_t CPerson::GetHappinessAmount(Amount amount) {
  static const char* const kKeys[3] = {"SmallHappinessChange", "MediumHappinessChange", "BigHappinessChange"};
  const int a = amount >= Small && amount <= Big ? amount : Small;
  // Just the low byte counts: a balance value of 300 would act as 44.
  return PeepInfoValue(kKeys[a]) & 0xFF;
}

void CPerson::RaiseHappiness(Amount amount) {
  mHappiness += static_cast<float>(GetHappinessAmount(amount));
  Clamp(mHappiness);
}

void CPerson::LowerHappiness(Amount amount) {
  mHappiness -= static_cast<float>(GetHappinessAmount(amount));
  Clamp(mHappiness);
}

// Counted in units of four ticks, the same pace as the upkeep in UpdateTurn: 400 ticks after
// arrival this gives 100.
uint32_t CPerson::GetTimeInPark() const { return (Tick() - mArrivalDate) / 4u; }

void CPerson::AddRideToRecentHistory(ThingId id) {
  // Slot 0 is the newest and the oldest of the four falls off. The ranges overlap, so this has to
  // be memmove.
  std::memmove(mPreviousRides + 1, mPreviousRides, 3 * sizeof(ThingId));
  mPreviousRides[0] = id;
}

void CPerson::AddRideToRecentTemporaryHistory(ThingId id) {
  std::memmove(mPreviousTemporaryRides + 1, mPreviousTemporaryRides, 3 * sizeof(ThingId));
  mPreviousTemporaryRides[0] = id;
}

void CPerson::UpdateTemporaryHistory() {
  // Pushing in a 0 ages the list: four such pushes move a ride out, which takes at most 80 ticks
  // for a visitor that has a turn on each of them.
  if (Tick() % 20u == 0) AddRideToRecentTemporaryHistory(0);
}

void CPerson::UpdateTurn() {
  CPeep::UpdateTurn();
  // Upkeep runs on one tick in four, and the id's low two bits choose which: id 5 runs on ticks 1,
  // 5, 9 and so on. This spreads the work of a full park over the ticks.
  if (((mId ^ Tick()) & 3u) == 0) {
    --mExitLevel;
    if (gWorldMap) {
      if (const CRegionEffectCell* effect = gWorldMap->GetRegionalEffectCell(GetMapId())) {
        mHappiness += effect->mpEffect[CRegionEffectCell::HAPPINESS];
        mVomit += effect->mpEffect[CRegionEffectCell::ILLNESS];
        mHunger += effect->mpEffect[CRegionEffectCell::HUNGER];
        Clamp(mHappiness), Clamp(mVomit), Clamp(mHunger);
      }
    }
    if (Tick() % 16u == 0) {
      mToilet += 1, mHunger += 2, mThirst += 2;
      Clamp(mToilet), Clamp(mHunger), Clamp(mThirst);
    }
    // The needs are clamped to 100, so this means a need that is completely full. Full needs add
    // up: with the toilet need below, up to four points of happiness go in one upkeep.
    for (float need : {mVomit, mHunger, mThirst})
      if (Whole(need) == 100) mHappiness -= 1, Clamp(mHappiness);
    if (Whole(mToilet) == 100) {
      mHappiness -= 1, Clamp(mHappiness);
      mPurposeSpeed = 25;
    } else {
      // Above 80 the visitor hurries before the need is full; otherwise this clears the 25 set by
      // the constructor.
      mPurposeSpeed = mToilet > 80.0f ? 25 : 0;
    }
    if (mState != OnRide && mState != BeingEjected && IsInsidePark()) {
      if (Draw() % 10u == 0) DoSomeThinking();
      // Life runs down by one per upkeep, and not while on a ride, being ejected or outside the
      // park. A life of 25 therefore lasts at least 100 ticks. An umbrella carries the one value
      // that is skipped here, so it never pops from age.
      if (mRemainingBalloonLife != 0 && mRemainingBalloonLife != kUmbrellaLife) {
        if (--mRemainingBalloonLife == 0) MakeBalloonPop();
      }
    }
    thoughts.ProcessThoughtBubbles();
  }
  if (!InQueueingState()) mQNext = mQPrev = 0;
  UpdateTemporaryHistory();
}

void CPerson::DoSomeThinking() {
  const int32_t hunger = Whole(mHunger), thirst = Whole(mThirst);
  int bubble = -1;
  // The order of the tests is the priority, as one bubble at most is shown. Hunger and thirst
  // together count from 91, while either alone must reach 100.
  if (hunger > 90 && thirst > 90) {
    bubble = 3;
  } else if (hunger > 99) {
    bubble = 1;
  } else if (thirst > 99) {
    bubble = 2;
  } else if (Whole(mToilet) > 99) {
    bubble = 4;
    if (mId % 16 == 0) PlaySound(133, 0);
  } else if (Whole(mVomit) > 99) {
    bubble = 14;
  } else {
    CParkAnalyser* analyser = ParkAnalyser();
    CParkAnalyserCell* block = analyser ? analyser->GetAnalyserCell(GetMapId()) : nullptr;
    const float littered = block ? static_cast<float>(block->GetNumLitteredCells(4)) : 0.0f;
    const float walkable = block ? static_cast<float>(block->GetNumWalkableCells(4)) : 0.0f;
    // Three littered cells among 12 walkable ones give 0.25 and show the bubble; two give about
    // 0.17 and do not. Without an analyser cell this is 0 / 0, a NaN that fails the comparison, so
    // happiness decides instead.
    if (littered / walkable > 0.2f)
      bubble = 7;
    else if (Whole(mHappiness) > 99)
      bubble = 9;
    else if (Whole(mHappiness) < 10)
      bubble = 11;
  }
  if (bubble >= 0) thoughts.ShowThoughtBubble(bubble, 0);
}

void CPerson::GiveBalloon(int32_t quality) {
  if (gWorld) gWorld->SeedRand(mId);
  const int32_t sprite = ESP_GetRandomSpritesFrom(ESP_BALLOONS);
  const int32_t action = ESP_GetRandomActionFrom(ESP_BALLOONS, sprite);
  mBalloonScript = ESP_SpawnScript(0, ESP_BALLOONS, sprite, action, mLastPosX, 0.0f, mLastPosY);
  // A quality of 50 gives a life of 127, and a quality of 5 gives 12, raised to the minimum of 25.
  // The maximum of 255 matters too: one more would be kUmbrellaLife, and the balloon would be
  // treated as an umbrella.
  int32_t life = 255 * quality / 100;
  if (life < static_cast<int32_t>(kBalloonLifeMin)) life = kBalloonLifeMin;
  if (life > static_cast<int32_t>(kBalloonLifeMax)) life = kBalloonLifeMax;
  mRemainingBalloonLife = static_cast<uint32_t>(life);
}

void CPerson::DrawBalloon(float x, float y, float z, int32_t n) {
  // The script is placed before the new position is stored, so the balloon trails one call behind
  // in x and z while its height is current. mLastPosY holds z, not height.
  if (mBalloonScript) SCR_SetScriptPosition(mBalloonScript, mLastPosX, y, mLastPosY, n);
  mLastPosX = x;
  mLastPosY = z;
}

void CPerson::MakeBalloonPop() {
  if (!mBalloonScript) return;
  // An umbrella vanishes at once, while a balloon jumps to its popping sequence. Either way the
  // handle is then forgotten, so a second call does nothing.
  if (mRemainingBalloonLife == kUmbrellaLife)
    SCR_KillScript(mBalloonScript);
  else
    ESP_ForceGoto(mBalloonScript, kBalloonPopTarget);
  mBalloonScript = 0;
}

uint32_t CPerson::GetHeadSpriteID() {
  // Sprite set 3 holds the heads; without it a head is drawn at random from set 1, the same for
  // every ask of one visitor.
  uint32_t head;
  if (ESP_GetNumberOfSprites(ESP_COSTUMEHEADS) > 0) {
    head = mSpriteID | (mESPSprite == ESP_COSTUMES ? 0x80000000u : 0u);
  } else {
    if (gWorld) gWorld->SeedRand(mId);
    head = static_cast<uint32_t>(ESP_GetRandomSpritesFrom(ESP_KIDSHEADS));
  }
  uint32_t converted = 0;
  return kvl::BkwHeadSprite(*this, &converted) ? converted : head;
}

void CPerson::ReceiveMessage(const CMsg& msg) {
  if (msg.GetType() != kRideDeleted) return;
  const ThingId d = static_cast<const CMsgRide&>(msg).mThingId;
  // Zero stands for no attraction in the fields below, so letting it through would match every
  // visitor without a destination.
  if (d == 0) return;
  if (d == mMajorDest) {
    if (mState == OnRide) {
      // A visitor that still has its sprite script just goes back to walking; otherwise a new
      // standing script is spawned. Control by the ride is then ended, since the ride is gone.
      if (mSpriteScript.mSpriteScript)
        mSpriteScript.SetSpriteScript(kWalkScript);
      else
        mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, kvl::BkwSpawnSprite(*this));
      mSpriteUnderRideCtrl = 0;
      thoughts.RecordEvent(13, d);
      PlaySound(128, 0);
    } else if (InQueueingState()) {
      // Done before mMajorDest is cleared, while the visitor still names the attraction it queues
      // for.
      DismissFromQueue();
    }
    LowerHappiness(Small);
    mMajorDest = 0;
    SetState(Idle);
  }
  if (d == mSavedMajorDest) mSavedMajorDest = 0;
  for (int i = 0; i < 4; ++i)
    if (mPreviousRides[i] == d) mPreviousRides[i] = mPreviousTemporaryRides[i] = 0;
}

void CPerson::FinalDestroy() {
  if (mBalloonScript) SCR_KillScript(mBalloonScript);
  mBalloonScript = 0;
  CPeep::FinalDestroy();
}

namespace {

// A need as saved: its value while it lies in the 0 to 100 a need is kept in, so a loaded visitor goes
// on exactly as the saved one (the float field reads back whole-part saves of older files alike);
// anything else by its whole part, the low byte of the truncated value.
float SavedNeed(float v) {
  if (v >= 0.0f && v <= 100.0f) return v;
  uint8_t b = 0;
  // The range tests keep the integer cast below defined. For example, -1.5 truncates to -1, whose
  // low byte is saved as 255.
  if (std::isnan(v) || v < -2147483648.0f)
    b = 0;
  else if (v >= 2147483648.0f)
    b = 255;
  else
    b = static_cast<uint8_t>(static_cast<int32_t>(v));
  return static_cast<float>(b);
}

}  // namespace

int CPerson::Serialise(void* s, int saving, int pass, int flags) {
  if (CPeep::Serialise(s, saving, pass, flags)) return 1;
  if (pass > 1) return 0;
  // Works on a copy, so saving leaves the live need untouched and a failed load does not overwrite
  // it.
  auto need = [&](float& field) {
    float v = saving ? SavedNeed(field) : 0.0f;
    if (MOVEVAR(s, v, "pv", saving)) return 1;
    if (!saving) field = v;
    return 0;
  };
  // The states travel as plain integers, so a loaded value can be checked before it becomes a
  // PersonState.
  int32_t state = mState, savedState = mSavedState;
  // Saving and loading share this chain, so its order is the record's layout: moving, adding or
  // removing a field changes the format. The chain stops at the first field that fails.
  if (MOVEVAR(s, mArrivalDate, "mArrivalDate", saving) || MOVEVAR(s, mArrivalIndex, "mArrivalIndex", saving) ||
      MOVEVAR(s, mBalloonScript, "mBalloonScript", saving) || MOVEVAR(s, mBeenAdmitted, "mBeenAdmitted", saving) ||
      MOVEVAR(s, mCash, "mCash", saving) || MOVEVAR(s, mExitLevel, "mExitLevel", saving) || need(mHappiness) ||
      need(mHunger) || MOVEVAR(s, mLastPosX, "mLastPosX", saving) || MOVEVAR(s, mLastPosY, "mLastPosY", saving) ||
      need(mLitter) || MOVEVAR(s, mMajorDest, "mMajorDest", saving) || MOVEVAR(s, mNumRides, "mNumRides", saving) ||
      MOVEVAR(s, mNumShops, "mNumShops", saving) || MOVEVAR(s, mNumSideshows, "mNumSideshows", saving) ||
      MOVEVAR(s, mNumSideshowsWon, "mNumSideshowsWon", saving) ||
      MOVEVAR(s, mPaidAdmission, "mPaidAdmission", saving) ||
      MOVEVAR(s, mParkOpeningWaitingTime, "mParkOpeningWaitingTime", saving) ||
      MOVEVAR(s, mPersonType, "mPersonType", saving) || MOVEVAR(s, mPrankeryIndex, "mPrankeryIndex", saving))
    return 1;
  for (int i = 0; i < 4; ++i)
    if (MOVEVAR(s, mPreviousRides[i], "mPreviousRides[i]", saving) ||
        MOVEVAR(s, mPreviousTemporaryRides[i], "mPreviousTemporaryRides[i]", saving))
      return 1;
  if (MOVEVAR(s, mQNext, "mQNext", saving) || MOVEVAR(s, mQPrev, "mQPrev", saving) ||
      MOVEVAR(s, mQueueMoveDelay, "mQueueMoveDelay", saving) || MOVEVAR(s, mQueuePos, "mQueuePos", saving) ||
      MOVEVAR(s, mRemainingBalloonLife, "mRemainingBalloonLife", saving) ||
      MOVEVAR(s, mSavedMajorDest, "mSavedMajorDest", saving) || MOVEVAR(s, savedState, "mSavedState", saving) ||
      MOVEVAR(s, state, "mState", saving) || need(mThirst) ||
      MOVEVAR(s, mTimeOfLastSpotAnim, "mTimeOfLastSpotAnim", saving) ||
      MOVEVAR(s, mTimeStartedIdling, "mTimeStartedIdling", saving) || need(mTiredness) || need(mToilet) ||
      need(mVomit))
    return 1;
  if (saving) return 0;
  // States and types index tables: a record from outside must name ones this game has.
  const int rows = PeepTypeRows();
  // With no type rows, type 0 alone is accepted, which is what the constructor gives in that case.
  if (state < 0 || state >= kStateCount || savedState < 0 || savedState >= kStateCount ||
      (rows > 0 && mPersonType >= rows) || (rows == 0 && mPersonType != 0))
    return 1;
  mState = static_cast<PersonState>(state);
  mSavedState = static_cast<PersonState>(savedState);
  // Not part of the record, so it starts again from 0.
  mHappinessOnJoiningQueue = 0;
  // The loading constructor does not register the visitor. Doing it here, after the checks, keeps
  // a refused record out of the registry.
  RegisterPerson(this);
  CMessageCentre::Get()->Subscribe(mId, kRideDeleted);
  return 0;
}

// Run before every thing has loaded, this would clear good links to things still to come. The
// model test also catches an id that now names something of another kind.
void CPerson::CheckLinksAfterLoad() {
  auto check = [](ThingId& id, uint8_t model) {
    CThing* thing = GetThing(id);
    if (!thing || thing->mDead || thing->mModel != model) id = 0;
  };
  check(mMajorDest, MODEL_OBJECT);
  check(mSavedMajorDest, MODEL_OBJECT);
  check(mQNext, MODEL_PERSON);
  check(mQPrev, MODEL_PERSON);
  for (int i = 0; i < 4; ++i) {
    check(mPreviousRides[i], MODEL_OBJECT);
    check(mPreviousTemporaryRides[i], MODEL_OBJECT);
  }
}

void __sinit_Person_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
