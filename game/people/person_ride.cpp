// The visitor at an attraction: the walk to the back of the queue and the look there, standing and
// moving up in the queue, boarding with the price check, riding, the exit, and what a use does to
// the visitor's needs, money, looks and balloon.
#include <cmath>
#include <limits>
#include <string>

#include "game/coasters/coaster_instances.h"
#include "game/economy/challenges.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/people/bkw_visitors.h"
#include "game/people/person.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/world.h"

namespace {

// Carries a visitor through one use of an attraction, state by state. The walk ends in a row of
// checks at the back of the queue; a visitor who passes them joins, moves up as places free, walks
// to the stand point, judges the price there and waits to be admitted. The exit then takes the
// money and applies the effects of the use. The attraction keeps the queue order, while mQueuePos
// holds the visitor's place before admission and the win result after it. Paths out of the queue
// remove the visitor from it before DismissFromQueue clears mMajorDest.
constexpr int32_t kWalk = 1;
constexpr int32_t kStand = 3;
constexpr int32_t kParticle = 19;

uint32_t Draw() { return gWorld ? static_cast<uint32_t>(gWorld->GetRand()) : 0u; }
uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }

// The negated test also turns a NaN into 0, which a plain v < 0 would let through, so the value
// ends within 0 to 100.
void Clamp(float& v) {
  if (!(v >= 0.0f)) v = 0.0f;
  if (v > 100.0f) v = 100.0f;
}

RideKey kAppearanceEffect{"UsageInfo", "AppearanceEffect"};
RideKey kFatigueEffect{"UsageInfo", "FatigueEffect"};
RideKey kHappinessEffect{"UsageInfo", "HappinessEffect"};
RideKey kHungerEffect{"UsageInfo", "HungerEffect"};
RideKey kInitCostOfGoods{"UsageInfo", "InitCostOfGoods"};
RideKey kLitterEffect{"UsageInfo", "LitterEffect"};
RideKey kRideHandlesSprite{"UsageInfo", "RideHandlesSprite"};
RideKey kRipOffOK{"UsageInfo", "RipOffOK"};
RideKey kSpecialIngredient{"UsageInfo", "SpecialIngredient"};
RideKey kThirstEffect{"UsageInfo", "ThirstEffect"};
RideKey kVomitEffect{"UsageInfo", "VomitEffect"};
RideKey kWhichTrackType{"Bumper", "WhichTrackType"};

// An attraction without a database entry reads as 0 for every key, so its effects add nothing.
int32_t Usage(const CObject* a, RideKey& key) {
  const RideInfo* info = a->GetDBInfo();
  return info ? info->Int(key) : 0;
}

// Casting a double outside the int32 range is undefined in C++, so the ends are pinned first.
// WinningMods can reach them: a free sideshow with a prize divides by 0 and the logarithm becomes
// infinite.
int32_t SaturateToInt(double v) {
  if (std::isnan(v) || v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

}  // namespace

uint32_t gDirtyQueuesLeft = 0;

// Makes the same handover as the WaitingForScriptToAdmitMe turn in ModelState, but on demand. The
// result is 0 whether or not the visitor boarded.
int CPerson::ForceRideAdmittance() {
  CObject* a = Major();
  if (a && a->FinishedAdmitting()) {
    a->RemovePersonFromQueue(mId);
    SetState(OnRide);
  }
  return 0;
}

// Clears only the visitor's own side of the queue. The event must be recorded before mMajorDest is
// zeroed, or it would lose the attraction it refers to.
void CPerson::DismissFromQueue() {
  thoughts.RecordEvent(6, mMajorDest);
  if (mId % 8 == 0) PlaySound(128, 0);
  LowerHappiness(Medium);
  mQNext = mQPrev = 0;
  mBeenAdmitted = 0;
  mMajorDest = 0;
  mQueuePos = 0;
  SetState(Idle);
}

void CPerson::LeaveQueue() {
  // Major() looks the attraction up through mMajorDest, so this has to run before DismissFromQueue
  // zeroes it.
  if (CObject* a = Major()) a->RemovePersonFromQueue(mId);
  DismissFromQueue();
  SetState(Idle);
}

// Asks the attraction for the visitor's current place, turns that into a map position and starts
// the walk there. It returns 0 if the attraction, the place, the cell or the route is lacking;
// callers then take the visitor out of the queue.
int CPerson::FindQueueDestination() {
  CObject* a = Major();
  if (!a) return 0;
  const int place = a->GetPositionInQueue(mId);
  if (place < 0) return 0;
  mQueuePos = static_cast<uint8_t>(place);
  MapId cell = 0;
  uint8_t fx = 128, fy = 128;
  if (!a->ConvertQPositionToMapPos(place, &cell, &fx, &fy) || !cell) return 0;
  if (!SetDest(MapPos{static_cast<uint8_t>(CMap::XOf(cell)), fx}, MapPos{static_cast<uint8_t>(CMap::YOf(cell)), fy}))
    return 0;
  SetState(MovingUpQueue);
  return 1;
}

void CPerson::EvaluateQueueEdit() {
  CObject* a = Major();
  if (!a) return;
  const int place = a->GetPositionInQueue(mId);
  // Each queue cell holds four places: with 3 cells, places 0 to 11 stay and place 12 has to go. A
  // visitor not in the queue has a negative place and is left alone, as is one whose admission is
  // already under way.
  if (place < static_cast<int>(4 * a->mQueueSizeInCells) || mState == WaitingForScriptToAdmitMe) return;
  if (mId % 3 == 0) thoughts.ShowThoughtBubble(13, 0);
  a->RemovePersonFromQueue(mId);
  DismissFromQueue();
}

void CPerson::ProcessWalksToMajor() {
  CObject* a = Major();
  const int walked = PeepWalks();
  // PeepWalks gives 1 while the walk goes on and 2 when it has failed; anything else counts as
  // arrival.
  if (walked == 1) {
    if (gWorld->IsParkClosed()) {
      LowerHappiness(Big);
      mMajorDest = 0;
      SetState(Idle);
      return;
    }
    // A look for something minor on the way happens on every twelfth walking turn, when the count
    // reaches 12 and starts again.
    if (++mCount > 11) {
      mCount = 0;
      LookForMinorDest();
    }
    return;
  }
  if (walked == 2) {
    thoughts.RecordEvent(3, mMajorDest);
    LowerHappiness(Big);
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  if (!a) {
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  const MapId back = a->GetBackOfQueue();
  // The back of the queue may have moved during the walk. Arrival counts only at its present cell;
  // otherwise the visitor sets off again and stays in WalksToMajor.
  if (GetMapId() != back) {
    if (!(back && SetDest(back))) {
      thoughts.RecordEvent(22, mMajorDest);
      SetState(Idle);
    }
    return;
  }
  if (kvl::BkwRefusesToilet(*this, a)) {
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  // A full queue ends the trip like every other refusal here: the visitor no longer heads for it.
  if (!a->HasFreeQueueSpace()) {
    thoughts.RecordEvent(21, 0);
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  const int32_t s = ScoreOnCloserInspection(a);
  // A strong score either way ends the trip, and only -44 to 44 passes. A score of 50 gives event
  // 4 and bubble 15, while -50 gives event 5 and bubble 12. Attractions with an excitement level
  // of 0 skip this test.
  if ((s > 44 || s < -44) && a->GetExcitementLevel(true) != 0) {
    thoughts.RecordEvent(s >= 0 ? 4 : 5, mMajorDest);
    thoughts.ShowThoughtBubble(s >= 0 ? 15 : 12, 0);
    AddRideToRecentTemporaryHistory(mMajorDest);
    // A start time of 0 makes the 30-tick idle wait in ProcessStateIdle count as over, so a new
    // choice need not wait for it.
    mTimeStartedIdling = 0;
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  if (a->QueueTooLong()) {
    thoughts.RecordEvent(21, mMajorDest);
    AddRideToRecentTemporaryHistory(mMajorDest);
    thoughts.ShowThoughtBubble(16, 0);
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  // Taken before the wait begins, so UseObject can later measure what the queue and the use
  // together did to the mood.
  mHappinessOnJoiningQueue = mHappiness;
  // Joining comes first because FindQueueDestination asks the attraction for the visitor's place;
  // if no spot can be reached, the joining is undone.
  a->AddPersonToQueue(mId);
  if (!FindQueueDestination()) {
    a->RemovePersonFromQueue(mId);
    DismissFromQueue();
  }
}

void CPerson::ProcessStandingInQueue() {
  CObject* a = Major();
  if (!a) {
    DismissFromQueue();
    return;
  }
  if (mQueuePos == 0 && mBeenAdmitted) {
    if (!a->ReadyToAdmit(mId)) return;
    // Cleared before the walk, so a visitor whom AdmitPerson later turns back to the queue does
    // not count as called forward again.
    mBeenAdmitted = 0;
    MapPos x, y;
    a->GetStandPoint(false, &x, &y);
    if (SetDest(x, y)) {
      SetState(BeingLoaded);
    } else {
      a->PersonLeftDuringAdmittance(mId);
      LeaveQueue();
    }
    return;
  }
  if (a->IsDirty()) {
    ++gDirtyQueuesLeft;
    thoughts.ShowThoughtBubble(14, 0);
    LeaveQueue();
    return;
  }
  const int p = a->GetPositionInQueue(mId);
  if (p == -1) {
    LeaveQueue();
    return;
  }
  if (p == mQueuePos) {
    if (a->GetIdealQueueLength() < mQueuePos) {
      thoughts.ShowThoughtBubble(16, 0);
      thoughts.RecordEvent(21, mMajorDest);
      LeaveQueue();
      return;
    }
    const RideInfo* info = a->GetDBInfo();
    const bool badCoaster = a->IsCoaster() && !IsCoasterUseable(a);
    const bool badTrack = info && info->Int(kWhichTrackType) == 1 && !a->mIsTrackRideValid;
    if (badCoaster || badTrack) {
      thoughts.ShowThoughtBubble(13, 0);
      LeaveQueue();
      return;
    }
  } else {
    // A gap of up to two places waits out the delay; a larger one is closed at once. Standing at 5
    // with place 3 now free, the visitor waits; with place 2, the gap is 3 and they move. Nobody
    // steps up while the attraction is broken down.
    if (mQueueMoveDelay != 0 && static_cast<int>(mQueuePos) - p <= 2) {
      --mQueueMoveDelay;
    } else if (!a->IsBrokenDown()) {
      if (!FindQueueDestination()) {
        LeaveQueue();
        return;
      }
    }
  }
  const uint32_t t = Tick() - mTimeOfLastSpotAnim;
  if (t <= 30) {
    if (Draw() % 10u == 0) {
      // A second draw is needed: the first is a multiple of 10 here, and reusing it would allow
      // only turns in steps of 10. The turn is -400 to 399 out of a 2048 circle, so 100 - 400 =
      // -300 wraps to 1748.
      const uint32_t d = Draw();
      int32_t facing = static_cast<int32_t>(mSpriteAngle) + static_cast<int32_t>(d % 800u) - 400;
      if (facing < 0) facing += 2048;
      if (facing >= 2048) facing -= 2048;
      mSpriteAngle = static_cast<uint32_t>(facing);
    }
    return;
  }
  const int32_t h = Whole(mHappiness);
  if (h > 80) {
    SetSpotAnim(5);
  } else if (h >= 20) {
    if (Whole(mToilet) > 80) {
      thoughts.ShowThoughtBubble(4, 0);
      // A visitor with a pressing toilet need stays only if this attraction itself relieves it.
      if (!(a->mFlags & CObject::FLAG_RELIEF)) LeaveQueue();
    }
  } else if (h >= 10) {
    SetSpotAnim(4);
  } else {
    thoughts.ShowThoughtBubble(11, 0);
    LeaveQueue();
  }
}

// The price is judged only now, after the wait. Refusing it lowers happiness twice, here and in
// DismissFromQueue. If AdmitPerson says no, the visitor goes back to their place in the queue.
void CPerson::ProcessBeingLoaded() {
  if (PeepWalks() == 1) return;
  CObject* a = Major();
  if (!a) {
    DismissFromQueue();
    return;
  }
  if (TooPricey(a)) {
    thoughts.ShowThoughtBubble(6, 0);
    thoughts.RecordEvent(10, mMajorDest);
    LowerHappiness(Medium);
    a->WalkedAway();
    a->PersonLeftDuringAdmittance(mId);
    a->RemovePersonFromQueue(mId);
    DismissFromQueue();
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  if (a->AdmitPerson(mId)) {
    SetState(WaitingForScriptToAdmitMe);
    return;
  }
  if (!FindQueueDestination()) {
    a->RemovePersonFromQueue(mId);
    DismissFromQueue();
    SetState(Idle);
  }
}

void CPerson::EnterOnRide() {
  CObject* a = Major();
  const bool typeHandles = a && Usage(a, kRideHandlesSprite) != 0;
  if (typeHandles) SpawnParticleEffect(kParticle);
  if (a && (a->mFlags & CObject::FLAG_HANDLES_SPRITE)) {
    // The ride moves the visitor's own sprite: it stands while carried.
    mSpriteUnderRideCtrl = 1;
    mSpriteScript.SetSpriteScript(kStand);
  } else {
    mSpriteScript.KillSpriteScript();
  }
  thoughts.RemoveThoughtBubble();
  // Only the balloon's script ends here. mRemainingBalloonLife is kept, and EnterBeingUnloaded
  // uses it to bring the balloon back.
  if (mBalloonScript) SCR_KillScript(mBalloonScript);
  mBalloonScript = 0;
  thoughts.RecordEvent(20, 0);
  if (a)
    for (int counter : {17, 20, 22}) CChallengeHQ_AddToCounter(counter, 1, a->mId, mId);
}

void CPerson::EnterBeingUnloaded() {
  CObject* a = Major();
  // A ride that moved the sprite itself left its script running, so only the animation changes;
  // otherwise EnterOnRide ended the script and a new one must be spawned.
  if (mSpriteScript.mSpriteScript)
    mSpriteScript.SetSpriteScript(kWalk);
  else
    mSpriteScript.SpawnSpriteScript(kWalk, mESPSprite, kvl::BkwSpawnSprite(*this));
  mSpriteUnderRideCtrl = 0;
  if (a && Usage(a, kRideHandlesSprite) != 0) {
    UpdatePositionInEngine(1.0f);
    SpawnParticleEffect(kParticle);
  }
  if (kvl::BkwUmbrellaOnUnload(*this)) return;
  // With an appearance effect of 1 no balloon is restored, because WinningMods hands out a new
  // one, and ExitRide runs that before this state is entered.
  if (mRemainingBalloonLife != 0 && !(a && Usage(a, kAppearanceEffect) == 1)) {
    const uint32_t life = mRemainingBalloonLife;
    if (gWorld) gWorld->SeedRand(mId);
    const int32_t sprite = ESP_GetRandomSpritesFrom(ESP_BALLOONS);
    const int32_t action = ESP_GetRandomActionFrom(ESP_BALLOONS, sprite);
    mBalloonScript = ESP_SpawnScript(0, ESP_BALLOONS, sprite, action, mLastPosX, 0.0f, mLastPosY);
    mRemainingBalloonLife = life;
  }
}

int CPerson::ExitRide() {
  CObject* a = Major();
  if (!a) return 0;
  MapPos x, y;
  a->GetStandPoint(true, &x, &y);
  Teleport(x, y);
  CMapCell* exit = gWorldMap ? gWorldMap->GetMapCell(a->mExitPos) : nullptr;
  uint8_t direction = exit ? exit->GetDirection() : 0;
  // Where entrance and exit share one cell, the way out is opposite to the cell's direction.
  if (a->mExitPos == a->mEntryPos) direction = OPPOSITE(direction);
  CMapCell* out = exit ? exit->GetNeighbouringCell(direction) : nullptr;
  if (out && !out->IsQueue() && SetDest(out->GetId())) {
    // Must run before SetState: UseObject may change mESPSprite, which EnterBeingUnloaded uses
    // when it spawns the sprite. With a blocked exit nothing is charged and the state is
    // unchanged.
    UseObject(a);
    SetState(BeingUnloaded);
    return 1;
  }
  a->NotifyExitBlocked();
  return 0;
}

void CPerson::ProcessBeingUnloaded() {
  const int walked = PeepWalks();
  if (walked == 1) return;
  if (walked == 2) {
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  if (mSavedMajorDest == 0) {
    SetState(Idle);
    return;
  }
  mMajorDest = mSavedMajorDest;
  mSavedMajorDest = 0;
  CObject* a = Major();
  if (!a) {
    mMajorDest = 0;
    SetState(Idle);
    return;
  }
  const MapId back = a->GetBackOfQueue();
  if (back && SetDest(back))
    SetState(WalksToMajor);
  else
    SetState(Idle);
}

// Builds the most the visitor would pay from cost of goods, needs and mood. With goods at 100,
// happiness 50, a happiness effect of 20 and nothing else, base is 115, percent 110, v 126 and
// most 150 * 126 / 100 = 189. A price of 190 is refused, as is one above the visitor's cash.
bool CPerson::TooPricey(CObject* a) const {
  const int32_t price = a->GetPricePerUse();
  if (price == 0) return false;
  const int32_t h = Whole(mHappiness);
  const int32_t base = Usage(a, kInitCostOfGoods) * 115 / 100;
  const int32_t percent = 100 + (100 - h) * Usage(a, kHappinessEffect) / 100 - Whole(mVomit) * Usage(a, kVomitEffect) / 100 +
                          Whole(mThirst) * Usage(a, kThirstEffect) / 100 + Whole(mHunger) * Usage(a, kHungerEffect) / 100;
  uint32_t v = static_cast<uint32_t>(base * percent) / 100u;
  const int32_t kind = a->Kind();
  if (kind == 2) v += static_cast<uint32_t>(a->GetPrizeValue() * a->GetChanceOfWinning() / 100);
  const ObjectControl* control = a->GetControl();
  const int32_t ripOff = kind == 1 ? Usage(a, kRipOffOK) : control ? control->mRipOffOK : 0;
  v = v * static_cast<uint32_t>(ripOff + 100) / 100u;
  const int64_t most = static_cast<int64_t>(h + 100) * v / 100;
  // A price equal to the limit scores 50, and each unit below or above it moves the score by 10:
  // against 189, a price of 184 gives 100 and 194 gives 0.
  int64_t opinion = (most - price) * 10 + 50;
  opinion = opinion < 0 ? 0 : opinion > 100 ? 100 : opinion;
  int subject = -1;
  if (kind == 2) {
    subject = 9;
  } else if (kind == 1) {
    const int32_t ingredient = Usage(a, kSpecialIngredient), appearance = Usage(a, kAppearanceEffect);
    if (ingredient >= 1 && ingredient <= 4)
      subject = ingredient;
    else if (appearance == 1 || appearance == 2)
      subject = appearance + 5;
  }
  if (subject >= 0 && ParkAnalyser()) ParkAnalyser()->OfferOpinionOn(subject, static_cast<uint8_t>(opinion));
  return most < price || mCash < static_cast<uint32_t>(price);
}

void CPerson::PayPricePerUseForObject(CObject* a) {
  const int32_t price = a->GetPricePerUse();
  if (price == 0) return;
  a->RecordNewTakings(static_cast<uint32_t>(price));
  PlaySound(208, 0);
  // The price may have risen since boarding: the cash stops at 0.
  const uint32_t p = static_cast<uint32_t>(price);
  mCash = mCash > p ? mCash - p : 0u;
}

void CPerson::EveryTimeMods(CObject* a) {
  switch (a->Kind()) {
    case 0: ++mNumRides; break;
    case 1: ++mNumShops; break;
    case 2: ++mNumSideshows; break;
    default: break;
  }
  PayPricePerUseForObject(a);
  a->HadCustomer();
  mTiredness -= static_cast<float>(Usage(a, kFatigueEffect));
  Clamp(mTiredness);
}

// mQueuePos is no longer a place here: SetState stored the answer of WillIWin in it on entering
// WaitingForScriptToAdmitMe. Nonzero means a win. Payment and fatigue apply either way.
void CPerson::UseObject(CObject* a) {
  AddRideToRecentHistory(a->GetThingId());
  EveryTimeMods(a);
  const int32_t kind = a->Kind();
  if (mQueuePos) {
    WinningMods(a);
    // Read after WinningMods, so the use's own effects count. Joining at 50 and ending at 60 gives
    // 30, and an opinion of 80. Each subject number below is the matching one in TooPricey plus 9.
    const int32_t s = 3 * (Whole(mHappiness) - Whole(mHappinessOnJoiningQueue));
    a->ExpressSatisfaction(s);
    const uint8_t opinion = static_cast<uint8_t>(s + 50);
    int subject = -1;
    if (kind == 2) {
      subject = 18;
    } else if (kind == 1) {
      const int32_t ingredient = Usage(a, kSpecialIngredient), appearance = Usage(a, kAppearanceEffect);
      if (ingredient >= 1 && ingredient <= 4)
        subject = 9 + ingredient;
      else if (appearance == 1 || appearance == 2)
        subject = 14 + appearance;
    }
    if (subject >= 0 && ParkAnalyser()) ParkAnalyser()->OfferOpinionOn(subject, opinion);
    a->HadAWinner();
    if (kind == 2) {
      thoughts.ShowThoughtBubble(5, 0);
      thoughts.RecordEvent(24, a->GetThingId());
    }
  } else {
    LosingMods(a);
    if (kind == 2) {
      thoughts.ShowThoughtBubble(6, 0);
      thoughts.RecordEvent(25, a->GetThingId());
    }
  }
}

void CPerson::WinningMods(CObject* a) {
  const ThingId id = a->GetThingId();
  const int32_t kind = a->Kind();
  thoughts.RecordEvent(8, id);
  if (kind == 2) {
    a->RecordACost(static_cast<uint32_t>(a->GetPrizeValue()));
    mCash += static_cast<uint32_t>(a->GetPrizeValue());
  } else if (kind == 1) {
    a->RecordACost(static_cast<uint32_t>(a->GetCostOfGoods()));
  }
  // Runs before the hunger effect is applied, so sickness depends on how hungry the visitor was on
  // arrival.
  ExtraExcitementEffects(a);
  const int32_t thirstEffect = Usage(a, kThirstEffect), hungerEffect = Usage(a, kHungerEffect);
  const int32_t happinessEffect = Usage(a, kHappinessEffect);
  mThirst -= static_cast<float>(thirstEffect), Clamp(mThirst);
  mHunger -= static_cast<float>(hungerEffect), Clamp(mHunger);
  if (hungerEffect < thirstEffect)
    PlaySound(131, 0);
  else if (thirstEffect < hungerEffect)
    PlaySound(132, 0);
  mVomit += static_cast<float>(Usage(a, kVomitEffect)), Clamp(mVomit);
  mHappiness += static_cast<float>(happinessEffect), Clamp(mHappiness);
  mLitter += static_cast<float>(Usage(a, kLitterEffect)), Clamp(mLitter);
  const int32_t q = a->GetAmountOfSpecialIngredient();
  // A weak portion disappoints: an effect of 20 with 5 of the ingredient makes 25, so draws of 0
  // to 4 out of 0 to 7 lower happiness. From 30 up it cannot happen.
  if (hungerEffect != 0 && hungerEffect + q + static_cast<int32_t>(Draw() % 8u) <= 29) LowerHappiness(Small);
  if (thirstEffect != 0 && thirstEffect + q + static_cast<int32_t>(Draw() % 8u) <= 29) LowerHappiness(Small);
  mHappiness += static_cast<float>(q * happinessEffect / 100), Clamp(mHappiness);
  switch (Usage(a, kSpecialIngredient)) {
    case 1: mToilet += static_cast<float>(q), Clamp(mToilet); break;
    case 2: mThirst += static_cast<float>(q), Clamp(mThirst); break;
    // Gives back part of the thirst just quenched: with q at 50 and a thirst effect of 20, thirst
    // rises by 10 again.
    case 3: mThirst += static_cast<float>(q * thirstEffect / 100), Clamp(mThirst); break;
    case 4: mAdjustorSpeed = static_cast<uint16_t>(mAdjustorSpeed + 6 * q / 100); break;
    default: break;
  }
  switch (Usage(a, kAppearanceEffect)) {
    case 1:
      GiveBalloon(a->GetProductQuality());
      thoughts.RecordEvent(12, id);
      break;
    case 2:
      // A visitor already in costume changes back to the kids' sprites, so a second use undoes the
      // first.
      if (mESPSprite == ESP_COSTUMES) {
        if (gWorld) gWorld->SeedRand(mId);
        mESPSprite = ESP_KIDS;
        mSpriteID = static_cast<uint32_t>(ESP_GetRandomSpritesFrom(ESP_KIDS));
      } else {
        mESPSprite = ESP_COSTUMES;
        mSpriteID = static_cast<uint32_t>(ESP_GetRandomSpritesFrom(ESP_COSTUMES));
        thoughts.RecordEvent(11, id);
      }
      break;
    case 0:
      kvl::BkwOfferUmbrella(*this, a);
      break;
    default:
      break;
  }
  if (a->mFlags & CObject::FLAG_RELIEF) {
    a->PersonUsedToilet(static_cast<uint32_t>(Whole(mToilet)));
    mToilet = 0;
    thoughts.RecordEvent(17, id);
    if (mVomit > 90.0f) {
      thoughts.RecordEvent(18, 0);
      mVomit = 0;
    }
    mPurposeSpeed = 25;
  }
  if (kind == 2) {
    ++mNumSideshowsWon;
    // Every doubling of prize over price adds one Medium step: a prize of 200 at a price of 50
    // adds two, an equal prize adds none and a smaller one takes happiness away.
    const double ratio = static_cast<double>(a->GetPrizeValue()) / static_cast<double>(a->GetPricePerUse());
    const double k = std::log(ratio) / std::log(2.0) * static_cast<double>(GetHappinessAmount(Medium));
    mHappiness += static_cast<float>(SaturateToInt(k));
    Clamp(mHappiness);
    Draw();
  }
}

void CPerson::ExtraExcitementEffects(CObject* a) {
  const int32_t l = a->GetExcitementLevel(false);
  if (l == 0) return;
  int32_t d = GetPreferredExcitement() - l;
  if (d < 0) d = -d;
  int32_t gain = 0;
  if (d <= 4)
    gain = PeepInfoValue("PerfectRide");
  else if (d <= 14)
    gain = PeepInfoValue("GoodRide");
  else if (d <= 39)
    gain = PeepInfoValue("OKRide");
  mHappiness += static_cast<float>(gain), Clamp(mHappiness);
  const int32_t divisor = PeepInfoValue("RideVomitDivisor");
  // Integer division makes steps: level 60, divisor 10 and hunger 30 give 6 * 3 = 18. Above hunger
  // 80 the second factor is 0, so a very hungry visitor does not get sick this way.
  const int32_t sick = divisor ? l / divisor * ((100 - Whole(mHunger)) / 20) : 0;
  mVomit += static_cast<float>(sick), Clamp(mVomit);
}
