// The visitor's life cycle: entering each state, each state's turn on the road in, idling in the
// park and on the road out, the admission-fee judgement, spot animations and a guard's carrying.
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/people/bkw_visitors.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/sprites/sprite_script.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "studio/QdMaths.h"

// Runs a visitor's life as a state machine. SetState performs what happens once on entering a
// state, and ModelState gives the current state its turn, passing idling to ProcessStateIdle and
// the queue and ride states to their own handlers. The road in leads over the crossing to a booth,
// where the fee is judged, and through the gates; the road out leads back over the crossing to a
// stop and the vehicle. Callers mostly choose a destination before entering a walking state, since
// entry as a rule sets only the animation. An mExitLevel of 0 keeps a leaving visitor from turning
// back.
uint32_t gLitterPutInBins = 0;

namespace {

constexpr int32_t kWalk = 1;
constexpr int32_t kStand = 3;
constexpr uint32_t kLitterKinds = 6;  // litter kinds 1 to 5 are dropped

uint32_t Draw() { return gWorld ? static_cast<uint32_t>(gWorld->GetRand()) : 0u; }
uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }
// Unlike Draw and Tick, this needs an existing world; ModelState returns early without one.
CMap& Map() { return gWorld->mMap; }

// A fraction of 128 out of 256 is the middle of the cell.
MapPos Cell(int c) { return MapPos{static_cast<uint8_t>(c), 128}; }

}  // namespace

bool CPerson::InQueueingState() const {
  // A spot animation covers the real state, so the saved one is tested. The range test relies on
  // the queueing states standing together in the enum, as IsCatchable relies on the order of its
  // own.
  const PersonState s = mState == DoingSpotAnim ? mSavedState : mState;
  return s >= StandingInQueue && s <= WaitingForScriptToAdmitMe;
}

bool CPerson::IsCatchable() const { return mState >= Idle && mState <= WalksToMajor; }

// Looks the attraction up anew on each call and gives null once it is dead or the id belongs to
// something else, so callers must expect it to vanish between turns.
CObject* CPerson::Major() const {
  CThing* thing = GetThing(mMajorDest);
  return thing && !thing->mDead && thing->mModel == MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

// The state is stored before its entry work runs. Entering the same state again repeats that work,
// including timers and random draws.
void CPerson::SetState(PersonState state) {
  mState = state;
  switch (state) {
    case GettingOffBus:
    case WalkingToTicketBooths:
    case EnteringPark:
    case WalksToLitterBin:
    case WalksToMajor:
    case BeingLoaded:
    case WalkingToBusStop:
      mSpriteScript.SetSpriteScript(kWalk);
      break;
    case WaitingToCrossRoadIntoPark:
    case Idle:
    case WaitingToCrossRoadOutOfPark:
      mSpriteScript.SetSpriteScript(kStand);
      break;
    case WaitingForParkToOpen:
      mSpriteScript.SetSpriteScript(kStand);
      // Gives 200 to 349 turns of patience. PayingAtBooth uses the same counter for its pause.
      mParkOpeningWaitingTime = 200 + Draw() % 150u;
      break;
    case PayingAtBooth:
      if (GetMapId() == Map().GetTicketBoothPos(0))
        mSpriteAngle = 512;
      else if (GetMapId() == Map().GetTicketBoothPos(1))
        mSpriteAngle = 1536;
      mSpriteScript.SetSpriteScript(kStand);
      break;
    case Wandering:
      // Sets the stored destination again, so a wander can be resumed through SetState alone.
      if (mSetDestSuccessfully) SetDest(MapPos::FromWord(mAccurateDestX), MapPos::FromWord(mAccurateDestY));
      mSpriteScript.SetSpriteScript(kWalk);
      break;
    case DoingSpotAnim:
      mTimeOfLastSpotAnim = Tick();
      break;
    case StandingInQueue:
      mSpriteScript.SetSpriteScript(kStand);
      mTimeStartedIdling = Tick();
      // Visitors further back react later: place 10 waits 12 turns and place 0 none, so a queue
      // moves up as a ripple.
      mQueueMoveDelay = static_cast<uint32_t>(static_cast<float>(mQueuePos) * 1.2f);
      break;
    case MovingUpQueue:
      mPurposeSpeed = 0;
      mSpriteScript.SetSpriteScript(kWalk);
      break;
    case WaitingForScriptToAdmitMe:
      mSpriteScript.SetSpriteScript(kStand);
      // From here on the field holds the win result rather than a place, and UseObject reads it at
      // the exit.
      if (CObject* a = Major()) mQueuePos = static_cast<uint8_t>(a->WillIWin(mId));
      break;
    case BeingUnloaded:
      EnterBeingUnloaded();
      break;
    case OnRide:
      EnterOnRide();
      break;
    case BeingEjected:
      thoughts.RecordEvent(16, 0);
      thoughts.RemoveThoughtBubble();
      mMajorDest = 0;
      MakeBalloonPop();
      mSpriteScript.KillSpriteScript();
      break;
    case LeavingPark:
      thoughts.RecordEvent(19, 0);
      mMajorDest = 0;
      mSpriteScript.SetSpriteScript(kWalk);
      break;
    case WaitingForBusOuttaHere:
      if (mPaidAdmission && ParkAnalyser()) ParkAnalyser()->PersonLeftPark(static_cast<int>(GetTimeInPark() * 4u));
      mSpriteScript.SetSpriteScript(kStand);
      break;
    default:
      break;
  }
}

// Must not be called during a spot animation: mSavedState would then become DoingSpotAnim, and
// EndSpotAnim could not lead back to the real state.
void CPerson::SetSpotAnim(CDelayedScript::ScriptIdx index) {
  if (index == 4 && mId % 16 == 0) PlaySound(126, 0);
  mSpriteScript.SetSpriteScript(index);
  mTimeOfLastSpotAnim = Tick();
  mSavedState = mState;
  SetState(DoingSpotAnim);
}

// Goes through SetState, so the entry work of the resumed state runs again; a queueing visitor,
// for instance, gets a fresh move delay.
void CPerson::EndSpotAnim() { SetState(mSavedState); }

void CPerson::GetBagged() {
  if (mBalloonScript) SCR_KillScript(mBalloonScript);
  mBalloonScript = 0;
  mSpriteScript.KillSpriteScript();
  SetState(BeingEjected);
}

// The lowest bit of the draw picks one of the two crossing cells. False means that the cell is 0
// or no route to it could be set.
bool CPerson::HeadForCrossing(bool parkSide, int32_t draw) {
  const MapId cell = parkSide ? Map().GetCrossingParkSidePos(draw & 1) : Map().GetCrossingBSSidePos(draw & 1);
  return cell && SetDest(cell);
}

void CPerson::GetDebagged(MapId cell) {
  Teleport(Cell(CMap::XOf(cell)), Cell(CMap::YOf(cell)));
  // GetBagged ended the visitor's sprite script, so walking again takes a new one.
  mSpriteScript.SpawnSpriteScript(kWalk, mESPSprite, kvl::BkwSpawnSprite(*this));
  PlaySound(128, 0);
  pilot.nav_mode = 1;
  if (!HeadForCrossing(true, static_cast<int32_t>(Draw()))) {
    // With no route out the visitor is removed altogether, and the return keeps SetState from
    // running on them afterwards.
    KillMe();
    return;
  }
  SetState(LeavingPark);
}

// Indexes 0 and 1 are the land cells, 2 and 3 the seagoing ones. With the stop at 1000, index 2 is
// 744, or 1128 in a converted world. The mask keeps the index within the tables.
MapId CPerson::StopCell(int index) const {
  const int b = gWorld ? gWorld->mMap.GetBusStopPos(0) : 0;
  static const int kOffsets[4] = {0, 1, -256, -255};
  // A converted world's stop has its seagoing cells on the row after it.
  static const int kConvertedOffsets[4] = {0, 1, 128, 129};
  return static_cast<MapId>(b + (kvl::BkwConvertedWorld() ? kConvertedOffsets : kOffsets)[index & 3]);
}

void CPerson::HeadForStopCell(int index) {
  const MapId cell = StopCell(index);
  const uint8_t fx = static_cast<uint8_t>(Draw()), fy = static_cast<uint8_t>(Draw());
  SetDest(MapPos{static_cast<uint8_t>(CMap::XOf(cell)), fx}, MapPos{static_cast<uint8_t>(CMap::YOf(cell)), fy});
}

// Answers 0 for far too high, 1 for too high, 2 for cheap and 3 for about right. The ideal fee is
// attraction points over a randomly raised divisor, plus the minimum: 3000 points, a draw giving
// 100 and a minimum of 10 make 40. With multipliers of 1.2 and 1.5, a fee of 50 then answers 1 and
// 61 answers 0.
int CPerson::FeelingAboutEntryFee() {
  const int32_t points = ParkAnalyser() ? ParkAnalyser()->GetTotalParkAttractionPoints() : 0;
  const uint32_t divisor = static_cast<uint32_t>(PeepInfoValue("ExcitementToCostDivisor"));
  // Raises the divisor by up to half, so visitors differ in their judgement. The added 1 prevents
  // a modulo by 0 for a divisor of 0 or 1.
  const uint32_t d = divisor + Draw() % (divisor / 2u + 1u);
  const int32_t minimum = PeepInfoValue("MinimumEntryFee");
  const uint32_t ideal = (d ? static_cast<uint32_t>(points) / d : static_cast<uint32_t>(points)) +
                         static_cast<uint32_t>(minimum);
  CBankAccount* bank = gWorld ? static_cast<CBankAccount*>(gWorld->GetBankAccount()) : nullptr;
  const uint32_t fee = bank ? bank->mAdmissionFee : 0u;
  // When neither the fee nor the ideal exceeds the minimum, the fee is accepted and no opinion is
  // recorded.
  if (static_cast<uint32_t>(minimum) >= (fee > ideal ? fee : ideal)) return 3;
  const float f = static_cast<float>(fee), i = static_cast<float>(ideal);
  int answer;
  if (f >= i * PeepInfoFloat("AveragePriceMultiplier"))
    answer = f >= i * PeepInfoFloat("ExpensivePriceMultiplier") ? 0 : 1;
  else
    answer = i * PeepInfoFloat("CheapPriceMultiplier") >= f ? 2 : 3;
  static const char* const kOpinions[4] = {"OpinionForMuchTooHigh", "OpinionForTooHigh", "OpinionForTooLow",
                                           "OpinionForAboutRight"};
  if (ParkAnalyser()) ParkAnalyser()->OfferOpinionOn(0, static_cast<uint8_t>(PeepInfoValue(kOpinions[answer])));
  return answer;
}

void CPerson::ModelState() {
  if (!gWorld) return;
  CWorld& w = *gWorld;
  switch (mState) {
    case GettingOffBus:
      if (PeepWalks() == 0) {
        mSpriteAngle = 1024;
        SetState(WaitingToCrossRoadIntoPark);
      }
      break;
    case WaitingToCrossRoadIntoPark:
      if (w.ArrivalVehicle_CrossingIsClear()) {
        const MapId booth = Map().GetTicketBoothPos(static_cast<int>(Draw() & 1));
        const uint8_t fx = static_cast<uint8_t>(Draw()), fy = static_cast<uint8_t>(Draw());
        SetDest(MapPos{static_cast<uint8_t>(CMap::XOf(booth)), fx}, MapPos{static_cast<uint8_t>(CMap::YOf(booth)), fy});
        SetState(WalkingToTicketBooths);
      }
      break;
    case WalkingToTicketBooths:
      // Visitors hurry to the booths while a land vehicle has status 3; at other times one in
      // four, chosen by id, walks faster than the rest.
      if (!w.ArrivalVehicle_IsSeagoing() && w.ArrivalVehicle_GetStatus() == 3)
        mPurposeSpeed = 50;
      else
        mPurposeSpeed = mId % 4 == 0 ? 25 : 0;
      if (PeepWalks() == 0) SetState(w.IsParkClosed() ? WaitingForParkToOpen : PayingAtBooth);
      break;
    case WaitingForParkToOpen:
      if (w.IsParkClosed() || w.ParkGates_GetStatus() != 1) {
        if (mParkOpeningWaitingTime != 0) {
          --mParkOpeningWaitingTime;
        } else {
          pilot.nav_mode = 1;
          HeadForCrossing(true, static_cast<int32_t>(Draw()));
          SetState(LeavingPark);
          mExitLevel = 0;
        }
      } else if (mPaidAdmission) {
        const CMapCell* cell = Map().GetMapCell(GetMapId());
        // Only the visitor listed first in the cell may go, so those sharing it pass in one after
        // another.
        if (cell && cell->GetWho() == mId) {
          SetDest(Map().GetParkEntrancePos(static_cast<int>(Draw() & 1)));
          SetState(EnteringPark);
        }
      } else {
        int booth;
        if (GetMapId() == Map().GetTicketBoothPos(0))
          booth = 0;
        else if (GetMapId() == Map().GetTicketBoothPos(1))
          booth = 1;
        else
          booth = static_cast<int>(Draw() & 1);
        SetDest(Map().GetTicketBoothPos(booth));
        // PayingAtBooth counts the same field down before judging the fee, so leftover patience
        // would hold the visitor up there.
        mParkOpeningWaitingTime = 0;
        SetState(WalkingToTicketBooths);
      }
      break;
    case PayingAtBooth:
      // Runs out the pause set after a fee was found too high; then the fee is judged again with a
      // new draw.
      if (mParkOpeningWaitingTime != 0) {
        --mParkOpeningWaitingTime;
        break;
      }
      switch (FeelingAboutEntryFee()) {
        // A cheap fee cheers the visitor up and then falls through to payment.
        case 2:
          RaiseHappiness(Medium);
          [[fallthrough]];
        case 3:
          if (CBankAccount* bank = static_cast<CBankAccount*>(w.GetBankAccount())) bank->PayAdmission();
          mPaidAdmission = 1;
          SetState(WaitingForParkToOpen);
          break;
        case 1:
          // Waits 50 to 99 turns before the next judgement. Each such verdict lowers happiness,
          // and below 1 the visitor gives up and leaves.
          mParkOpeningWaitingTime = 50 + Draw() % 50u;
          thoughts.ShowThoughtBubble(6, 0);
          LowerHappiness(Medium);
          if (Whole(mHappiness) < 1) {
            SetState(LeavingPark);
            mExitLevel = 0;
          }
          break;
        default:
          pilot.nav_mode = 1;
          HeadForCrossing(true, static_cast<int32_t>(Draw()));
          thoughts.ShowThoughtBubble(6, 0);
          SetState(LeavingPark);
          mExitLevel = 0;
          break;
      }
      break;
    case EnteringPark:
      // If the park or its gates close during the walk in, the visitor turns back to a booth.
      if (w.IsParkClosed() || w.ParkGates_GetStatus() != 1) {
        SetDest(Map().GetTicketBoothPos(static_cast<int>(Draw() & 1)));
        SetState(WalkingToTicketBooths);
      } else if (PeepWalks() == 0) {
        mArrivalIndex = w.GetNewPersonIndex();
        SetState(Idle);
      }
      break;
    case Idle:
      ProcessStateIdle();
      break;
    case Wandering:
      if (PeepWalks() != 1) {
        if ((Draw() & 3u) == 0 && SetRandomDestination())
          SetState(Wandering);
        else
          SetState(Idle);
      }
      break;
    case DoingSpotAnim:
      if (mTimeOfLastSpotAnim + 10 < Tick()) EndSpotAnim();
      break;
    case WalksToLitterBin: {
      const int walked = PeepWalks();
      if (walked == 1) break;
      CObject* bin = Major();
      // The litter goes into the bin only if the walk succeeded and the bin still exists;
      // otherwise it lands on the ground as kind 1 to 5. The visitor's load is cleared either way.
      if (walked == 0 && bin) {
        RSSE_Setvar(bin->Script(), 0, 1);
        ++gLitterPutInBins;
      } else if (CMapCell* cell = Map().GetMapCell(GetMapId())) {
        cell->PlaceLitter(static_cast<CMapCell::LitterType>(1 + Draw() % (kLitterKinds - 1)));
      }
      mLitter = 0;
      SetState(Idle);
      break;
    }
    case WalksToMajor:
      ProcessWalksToMajor();
      break;
    case StandingInQueue:
      ProcessStandingInQueue();
      break;
    case MovingUpQueue:
      // A failed walk also ends in StandingInQueue, whose turn compares the places again and can
      // start another attempt.
      if (PeepWalks() != 1) SetState(StandingInQueue);
      break;
    case BeingLoaded:
      ProcessBeingLoaded();
      break;
    case WaitingForScriptToAdmitMe:
      if (CObject* a = Major()) {
        if (a->FinishedAdmitting()) {
          a->RemovePersonFromQueue(mId);
          SetState(OnRide);
        }
      }
      break;
    case BeingUnloaded:
      ProcessBeingUnloaded();
      break;
    case OnRide:
      break;
    case BeingEjected: {
      bool carried = false;
      int steps = 0;
      // Searches the guards for one carrying this visitor. The step limit ends the search even if
      // the list loops. A visitor whom no guard carries is removed.
      for (ThingId g = w.mFirstGuard; g && steps < kThingArraySize && !carried; ++steps) {
        CThing* thing = GetThing(g);
        if (!thing || thing->mModel != MODEL_GUARD) break;
        auto* guard = static_cast<CPeep*>(thing);
        carried = CGuard_CarriedPerson(*guard) == mId && CGuard_IsCarrying(*guard);
        g = WORLD_NextInList(thing);
      }
      if (!carried) KillMe();
      break;
    }
    case LeavingPark:
      // A leaving visitor still inside an open park changes their mind if mExitLevel is above 0
      // and some happiness is left.
      if (mExitLevel > 0 && Whole(mHappiness) >= 1 && !w.IsParkClosed() && IsInsidePark()) {
        pilot.nav_mode = 0;
        SetState(Idle);
        break;
      }
      switch (PeepWalks()) {
        case 0: SetState(WaitingToCrossRoadOutOfPark); break;
        case 2:
          pilot.nav_mode = 0;
          SetState(Idle);
          break;
        default: break;
      }
      break;
    case WaitingToCrossRoadOutOfPark:
      if (w.ArrivalVehicle_CrossingIsClear()) {
        HeadForStopCell(static_cast<int>(Draw() & 3));
        SetState(WalkingToBusStop);
      }
      break;
    case WalkingToBusStop:
      switch (PeepWalks()) {
        case 0:
          mSpriteAngle = w.ArrivalVehicle_IsSeagoing() ? 2047 : 1024;
          SetState(WaitingForBusOuttaHere);
          break;
        case 2:
          // Going back to the crossing state leads to a newly drawn stop cell on a later turn.
          if (kvl::BkwConvertedWorld()) SetState(WaitingToCrossRoadOutOfPark);
          break;
        default: break;
      }
      break;
    case WaitingForBusOuttaHere: {
      const int32_t status = w.ArrivalVehicle_GetStatus();
      if (status == 4) {
        const CMapCell* cell = Map().GetMapCell(GetMapId());
        // As at the gates, only the visitor listed first in the cell boards, so a shared cell
        // empties one by one.
        if (cell && cell->GetWho() == mId) {
          SpawnParticleEffect(19);
          KillMe();
        }
      } else if (status >= 1 && status <= 3) {
        const bool sea = w.ArrivalVehicle_IsSeagoing() != 0;
        const MapId here = GetMapId();
        const bool onSea = here == StopCell(2) || here == StopCell(3);
        const bool onLand = here == StopCell(0) || here == StopCell(1);
        // A visitor already on a cell that suits the vehicle stays; otherwise they walk to one of
        // the two that do.
        if ((sea && onSea) || (!sea && onLand)) break;
        HeadForStopCell(sea ? 2 + static_cast<int>(Draw() & 1) : static_cast<int>(Draw() & 1));
        SetState(WalkingToBusStop);
      }
      break;
    }
    default:
      break;
  }
}

// Works down a list of urges, most of which end the turn: joy, sickness, litter, going home,
// fireworks, an entertainer, then pranks and a new plan. The single draw r serves several of these
// tests, so their outcomes are linked.
void CPerson::ProcessStateIdle() {
  CWorld& w = *gWorld;
  const uint32_t r = Draw();
  CMapCell* cell = Map().GetMapCell(GetMapId());
  if (Tick() - mTimeOfLastSpotAnim > 100 && Whole(mHappiness) > 80) {
    SetSpotAnim(5);
    return;
  }
  if (Whole(mVomit) == 100 && r % 3 == 0) {
    SetSpotAnim(7);
    if (cell) cell->PlaceLitter(CMapCell::LITTER_VOMIT);
    thoughts.RecordEvent(18, 0);
    PlaySound(204, 0);
    mVomit = 0;
    return;
  }
  if (Whole(mLitter) > 89) {
    if (ThingId bin = FindNearestReachableLitterBin(3)) {
      mMajorDest = bin;
      SetState(WalksToLitterBin);
      return;
    }
    // With no bin in reach the litter is dropped on the spot, and the turn goes on.
    if (cell) cell->PlaceLitter(static_cast<CMapCell::LitterType>(1 + Draw() % 5u));
    mLitter = 0;
  }
  if (Whole(mHappiness) == 0 || mExitLevel == 0 || w.IsParkClosed()) {
    LowerHappiness(Big);
    const MapId a = Map().GetCrossingParkSidePos(0), b = Map().GetCrossingParkSidePos(1);
    const MapId order[2] = {r & 1 ? b : a, r & 1 ? a : b};
    // Tries both crossing cells, in an order set by the lowest bit of r, first in the current
    // navigation mode and then in mode 1. If all four attempts fail, the mode returns to 0 and the
    // idle turn continues.
    for (int mode = 0; mode < 2; ++mode) {
      if (mode == 1) pilot.nav_mode = 1;
      for (MapId target : order)
        if (target && SetDest(target)) {
          SetState(LeavingPark);
          return;
        }
    }
    pilot.nav_mode = 0;
  }
  if (ThingId fireworks = FindNearestFireworks()) {
    CThing* f = GetThing(fireworks);
    if ((f->CellX() - CellX()) + (f->CellY() - CellY()) != 0) {
      mSpriteAngle = static_cast<uint32_t>(wml::maths::QdMaths_ArcTan(CellX() - f->CellX(), f->CellY() - CellY()));
      return;
    }
  }
  if (ParkAnalyser() && ParkAnalyser()->IsNearbyThingOfType(MODEL_ENTERTAINER, GetMapId(), 1)) {
    if (const CStaff* e = STAFF_Of(FindNearestEntertainer())) {
      // Only an entertainer in the middle of an act draws the eye.
      const bool performing = e->mState == CStaff::Entertaining;
      if (performing && (e->CellX() - CellX()) + (e->CellY() - CellY()) != 0) {
        thoughts.RecordEvent(14, e->GetThingId());
        mSpriteAngle = static_cast<uint32_t>(wml::maths::QdMaths_ArcTan(CellX() - e->CellX(), e->CellY() - CellY()));
        return;
      }
    }
  }
  if (Whole(mHappiness) <= 14) {
    // m is 100 when r % 101 is 100 and 99 otherwise. So an index up to 99 never plays a prank
    // here, 100 does so unless m is 100, and 101 or 102 always passes this test.
    const uint32_t m = r % 101u > 99u ? r % 101u : 99u;
    if (m < mPrankeryIndex) {
      bool played = false;
      switch (mPrankeryIndex) {
        case 101:
          if (cell) cell->PlaceLitter(static_cast<CMapCell::LitterType>(1 + r % 5u));
          played = true;
          break;
        case 100:
          if (r % 100u < static_cast<uint32_t>(PeepInfoValue("StinkbombLikelihood"))) {
            if (cell) cell->PlaceLitter(CMapCell::LITTER_STINKBOMB);
            PlaySound(207, 0);
            played = true;
          }
          break;
        case 102:
          for (ThingId at = cell ? cell->GetWho() : 0, steps = 0; at && steps < kThingArraySize; ++steps) {
            CThing* t = GetThing(at);
            if (!t) break;
            CPerson* other = at != mId ? PERSON_Of(at) : nullptr;
            // An umbrella uses the balloon's script field too; the special life value tells them
            // apart, so that only balloons are popped.
            if (other && other->mBalloonScript && other->mRemainingBalloonLife != kUmbrellaLife) {
              other->MakeBalloonPop();
              played = true;
              break;
            }
            at = t->mMapChild;
          }
          break;
        default:
          break;
      }
      if (played) {
        thoughts.RecordEvent(15, 0);
        CMsgPersonIdle idle(mId, mId % 3);
        CMessageCentre::Get()->PostMessage(&idle);
        mHappiness += 1;
        if (mHappiness > 100.0f) mHappiness = 100.0f;
      }
    }
  }
  // One third of the draws try a wander, one third look for an attraction once more than 30 ticks
  // of idling have passed, and the rest do nothing.
  switch (r % 3u) {
    case 1:
      if (SetRandomDestination())
        SetState(Wandering);
      else
        mTimeStartedIdling = Tick();
      break;
    case 0:
      if (mTimeStartedIdling + 30 < Tick()) {
        MakeMajorDecision();
        if (mMajorDest) {
          thoughts.RecordEvent(2, mMajorDest);
          SetState(WalksToMajor);
        } else {
          thoughts.RecordEvent(1, 0);
          SetSpotAnim(4);
          LowerHappiness(Small);
          // Restarting the idle time after a fruitless search holds off the next one for more than
          // 30 ticks.
          mTimeStartedIdling = Tick();
        }
      }
      break;
    default:
      break;
  }
}
