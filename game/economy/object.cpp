/*
 * Builds an attraction from its ride database record, runs its state from turn to turn, saves and
 * loads it, and takes it down again. The constructor sets up cells, flags, payment, engine
 * instance and ride script in that order, and FinalDestroy gives back what was registered. The
 * ride script's numbered variables are the shared channel: UpdateTurn and ModelState read them to
 * notice events, while closing, reopening and breakdown requests write them. SetState is the way
 * into the three out-of-order states, and Reopen leads back to FUNCTIONING. A loaded attraction
 * gets its fields from Serialise, and CheckLinksAfterLoad then clears links that do not fit.
 */
#include "game/economy/object.h"

#include <cstdio>
#include <string>

#include "base/log.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_save.h"
#include "game/economy/bank_account.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_time.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/panels/ui_all_kids.h"
#include "game/people/person.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/save_vars.h"
#include "game/shell/game_type.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/bkw_extras.h"
#include "game/world/map_directions.h"
#include "game/world/ride_hoardings.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

namespace {

RideKey kInitCostOfGoods{"UsageInfo", "InitCostOfGoods"};
RideKey kInitChanceOfLoosing{"UsageInfo", "InitChanceOfLoosing"};
RideKey kInitPricePerUse{"UsageInfo", "InitPricePerUse"};
RideKey kGoldenTicketCost{"UsageInfo", "GoldenTicketCost"};
RideKey kCostOfUpgrade{"Upgrades", "CostOfUpgrade"};
RideKey kInitSpeed{"Upgrades", "InitSpeed"};
RideKey kInitCapacity{"Upgrades", "InitCapacity"};
RideKey kInitDuration{"Upgrades", "InitDuration"};
RideKey kUpgradesId{"AddOn", "UpgradesId"};
RideKey kDontApplyOffset{"Info", "DontApplyOffset"};
RideKey kEngineMapOffsetOverrideX{"Info", "EngineMapOffsetOverrideX"};
RideKey kEngineMapOffsetOverrideY{"Info", "EngineMapOffsetOverrideY"};
RideKey kEngineFootprintWidthOverride{"Info", "EngineFootprintWidthOverride"};
RideKey kEngineFootprintHeightOverride{"Info", "EngineFootprintHeightOverride"};
RideKey kFirstPersonSprites{"Info", "FirstPersonSprites"};
RideKey kConstrainCamera{"UsageInfo", "ConstrainCamera"};
RideKey kWhichTrackType{"Bumper", "WhichTrackType"};

// A type with no database record reads as 0 for every key, so callers need no null check of their
// own.
int32_t Value(const RideInfo* info, RideKey& key, int row = 0) { return info ? info->Int(key, row) : 0; }

// The map is 128 cells wide, so a row down adds 128: cell 300 with dx 2 and dy 1 gives 430.
MapId AddDelta(MapId cell, const MapDelta& d) { return static_cast<MapId>(cell + d.dx + 128 * d.dy); }

bool ConvertedWorld() { return gModBkwWorlds && kvl::gBkwThemeIsMod; }

// Changed in the constructor, Serialise and FinalDestroy, always by way of CountsAsFireworks, so
// that an attraction is taken off only if it was counted.
int gFireworksInTable = 0;

CBankAccount* Bank() {
  return gWorld ? static_cast<CBankAccount*>(gWorld->GetBankAccount()) : nullptr;
}

// A whole-number percentage kept as a byte: NaN and huge negatives 0, huge values 255.
uint8_t PercentByte(float value) {
  unsigned char out = 0;
  history_detail::Convert(static_cast<double>(value), out);
  return out;
}

// Wear levels as saved and loaded: the value itself while it lies in the 0 to 100 they are kept in,
// so a loaded attraction wears on exactly as the saved one; anything else as its whole-number byte.
float SavedPercent(float value) {
  return value >= 0.0f && value <= 100.0f ? value : static_cast<float>(PercentByte(value));
}

// Copies at most 32 units and fills the rest with zeros, so the array is always ended and no part
// of an older, longer name stays behind to be saved. A null source clears the name.
void CopyName(char16_t* dst, const char16_t* src) {
  int i = 0;
  for (; src && i < CObject::kNameUnits - 1 && src[i]; ++i) dst[i] = src[i];
  for (; i < CObject::kNameUnits; ++i) dst[i] = 0;
}

// The bound matters for an array without an end mark: the count stops at kNameUnits instead of
// reading past it.
uint32_t NameLength(const char16_t* s) {
  uint32_t n = 0;
  while (n < CObject::kNameUnits && s[n]) ++n;
  return n;
}

// Cuts the text to size - 1 units so that the end mark fits; a null buffer or a size of 0 is left
// alone.
void CopyOut(char16_t* out, uint32_t size, const std::u16string& text) {
  if (!out || size == 0) return;
  uint32_t n = 0;
  for (; n + 1 < size && n < text.size(); ++n) out[n] = text[n];
  out[n] = 0;
}

}  // namespace

CObject::CObject(MapId cell, ObjectId type, int32_t angle, int32_t trackRideHandle) : CThing(cell, MODEL_OBJECT) {
  mTrackRideHandle = trackRideHandle;
  mId = type;
  mAngle = angle;
  mIsTrackRideValid = 1;
  mNext = 0;
  mState = FUNCTIONING;
  // Leaving here comes before the attraction is listed, paid for, counted or given a script, so
  // there is nothing of that kind to undo.
  if (GetThingId() == 0) return;  // the maker frees it

  if (gWorld) gWorld->Register(CWorld::LIST_OBJECT, this);
  // Message 11 is the one on which ReceiveMessage stores the day's figures.
  CMessageCentre::Get()->Subscribe(GetThingId(), 11);
  PostRide(6);

  const RideInfo* info = GetDBInfo();
  if (info) {
    // The foot offset is turned half a turn further than the attraction: at angle 270 it turns by
    // 90. Entrance and exit turn by the plain angle and are measured from the resulting top-left
    // cell, so that cell must be worked out first.
    MapDelta foot{info->mMapOffsetX, info->mMapOffsetY, 0};
    mTopLeft = AddDelta(cell, foot.Rotate((angle + 180) % 360));  // a half turn more, kept within one turn
    mEntryPos = AddDelta(mTopLeft, MapDelta{info->mEntranceX, info->mEntranceY, 0}.Rotate(angle));
    mExitPos = AddDelta(mTopLeft, MapDelta{info->mExitX, info->mExitY, 0}.Rotate(angle));
  } else {
    mTopLeft = mEntryPos = mExitPos = cell;
  }

  mCondition = mRemainingLife = mSpareLevel = 100;
  mRequestedService = 0;
  mUpgradeLevel = 0;
  mUpgradeBalloonSprite = 0;
  mCostOfGoods = Value(info, kInitCostOfGoods);
  mQualityOfGoods = 50;
  // The database holds the chance of losing, so a value of 70 gives a chance of winning of 30, and
  // a missing record gives 100.
  mChanceOfWinning = 100 - Value(info, kInitChanceOfLoosing);
  mPricePerUse = Value(info, kInitPricePerUse);
  mAmountOfSpecialIngredient = 50;
  mCanLoad = 1;
  mPersonBeingLoaded = 0;

  // Each row ties a database key to a flag. An effect of -1 means none; any other is put on the
  // attraction's own cell, and FinalDestroy has to remove it again, so a new effect here needs its
  // counterpart there.
  struct FlagKey {
    RideKey key;
    uint16_t flag;
    int effect;
  };
  static FlagKey kFlags[] = {
      {{"UsageInfo", "ProvidesRelief"}, FLAG_RELIEF, REGION_CLEAN_TOILET},
      {{"UsageInfo", "ChillsYouOut"}, FLAG_CHILLS, -1},
      {{"Info", "IsChoosable"}, FLAG_CHOOSABLE, -1},
      {{"Info", "HasQueue"}, FLAG_QUEUE, -1},
      {{"UsageInfo", "ProvidesSecurity"}, FLAG_SECURITY, REGION_CAMERA},
      {{"UsageInfo", "RideHandlesSprite"}, FLAG_HANDLES_SPRITE, -1},
      {{"UsageInfo", "HoldsLitter"}, FLAG_LITTER, -1},
      {{"UsageInfo", "IsFireworks"}, FLAG_FIREWORKS, REGION_FIREWORKS},
      {{"Info", "RunsContinuously"}, FLAG_CONTINUOUS, -1},
  };
  for (FlagKey& f : kFlags) {
    if (!Value(info, f.key)) continue;
    mFlags |= f.flag;
    if (f.effect >= 0 && gWorldMap) gWorldMap->AddRegionalEffector(static_cast<RegionEffector>(f.effect), OwnCell());
  }
  // Must follow the flag loop, because the test reads FLAG_FIREWORKS.
  if (CountsAsFireworks()) ++gFireworksInTable;

  // Bought with golden tickets the first time, with money once the type has been bought.
  if (Value(info, kGoldenTicketCost) < 1 || GoldenTicketControl().HasBeenBought(mId)) {
    // The purchase price comes from the same CostOfUpgrade key that FinalDestroy works out its
    // refund from.
    if (CBankAccount* bank = Bank()) bank->MakeWithdrawal(static_cast<uint32_t>(Value(info, kCostOfUpgrade)));
  } else {
    GoldenTicketControl().SpendTicketOn(mId);
  }

  // An attraction visitors cannot choose starts IDLE, a state in which ModelState does nothing and
  // UpdateTurn stops before the wear step.
  mState = (mFlags & FLAG_CHOOSABLE) ? FUNCTIONING : IDLE;
  // The instance is made while the script handle is still 0; CreateRideScript then ties the two
  // together, which it can do only if MeshInstanceID is already set.
  UpdateEngine(false);
  CreateRideScript();
  // A database value of 0 leaves the setting as it was rather than setting it to 0.
  if (Value(info, kInitSpeed) > 0) SetOperatingSpeed(static_cast<uint32_t>(Value(info, kInitSpeed)));
  if (Value(info, kInitCapacity) > 0) SetOperatingCapacity(static_cast<uint8_t>(Value(info, kInitCapacity)));
  if (Value(info, kInitDuration) > 0) SetOperatingDuration(static_cast<uint8_t>(Value(info, kInitDuration)));

  if (gWorld) mBuildTime = gWorld->mMacroAI.mParkTime.GetFunnyTime();
  if (gWorld) {
    if (ObjectControl* control = gWorld->mControls.GetObjectControl(mId, 1)) {
      // A tick of 0 stands for never built, so later attractions of the same type leave the first
      // tick alone.
      if (control->mFirstBuiltTick == 0) control->mFirstBuiltTick = static_cast<int32_t>(gWorld->mGameTick);
      ++control->mNumberInPark;
    }
  }
  char16_t sign[kNameUnits] = {};
  gRideDatabase.GetSignNameA(mId, sign, kNameUnits);
  CopyName(mNameA, sign);
  // Empties the buffer so that name A cannot turn up as name B if the second lookup writes
  // nothing.
  sign[0] = 0;
  gRideDatabase.GetSignNameB(mId, sign, kNameUnits);
  CopyName(mNameB, sign);
  // Attractions with a queue start closed and wait for Reopen. This needs the script and the
  // instance made above, since closing writes a script variable and puts up hoardings.
  if (mFlags & FLAG_QUEUE) CloseObject();
  if (CParkAnalyser* a = ParkAnalyser()) a->BuiltSomething();
}

int OBJECT_FireworksInTable() { return gFireworksInTable; }

void OBJECT_ForgetFireworks() { gFireworksInTable = 0; }

// The table must lead back to this very object: one without an entry, or whose entry holds
// something else, stays out of the tally.
bool CObject::CountsAsFireworks() const {
  return (mFlags & FLAG_FIREWORKS) && GetThingId() != 0 && GetThing(GetThingId()) == this;
}

RideInfo* CObject::GetDBInfo() const { return gRideDatabase.GetRideInfo(mId); }

void CObject::GetFileName(char16_t* out, uint32_t size) const {
  const char16_t* name = gRideDatabase.GetFileName(mId);
  CopyOut(out, size, name ? std::u16string(name) : std::u16string());
}

ObjectControl* CObject::GetControl() const { return gWorld ? gWorld->mControls.GetObjectControl(mId, 1) : nullptr; }

ObjectId CObject::UpgradesWhat() const {
  return static_cast<ObjectId>(Value(GetDBInfo(), kUpgradesId));
}

// The script is recognised by its 16 variables, numbered 0 to 15. That count also guarantees that
// the bin variables used elsewhere, up to 15, exist.
bool CObject::IsConvertedWorldBin() const {
  const RSSE_SCRIPT* script = Script();
  return ConvertedWorld() && (mFlags & FLAG_LITTER) && script && script->variableCount == 16;
}

// Only asks the script. The state changes later, when ModelState finds script variable 7 set.
void CObject::RequestBreakdown() {
  // A converted-world bin's variable 4 is its fill level.
  if (!IsConvertedWorldBin()) RSSE_Setvar(Script(), 4, 1);
}

// There are two ways to place an instance: mode 865 takes position and footprint from the
// database, and mode 815 works out the position from the top-left cell and leaves the footprint at
// 0. Without a database record nothing is made and MeshInstanceID stays as it is.
void CObject::UpdateEngine(bool restoring) {
  const RideInfo* info = GetDBInfo();
  if (!info) return;
  int mode, x, y, width = 0, height = 0;
  if (info->Int(kDontApplyOffset)) {
    mode = 865;
    x = info->Int(kEngineMapOffsetOverrideX);
    y = info->Int(kEngineMapOffsetOverrideY);
    // An override of 0 means not given, so the shared origin from the balance values is used; an
    // item therefore cannot ask for coordinate 0 itself.
    if (x == 0) x = EconomyBalanceValue("MapInfo", "FixedItemOriginX", -1);
    if (y == 0) y = EconomyBalanceValue("MapInfo", "FixedItemOriginY", -1);
    width = info->Int(kEngineFootprintWidthOverride);
    height = info->Int(kEngineFootprintHeightOverride);
  } else {
    mode = 815;
    // Cell ids start at 1, hence the subtraction: cell 300 becomes 299, which is column 43 of row
    // 2.
    x = (mTopLeft - 1) % 128;
    y = (mTopLeft - 1) / 128;
  }
  const sFixedRideParams place{x, y, mAngle, RideTypeShape(mId)};
  const uint32_t type = RideTypeIndexOfTypeId(mId);
  const uint32_t flags = static_cast<uint32_t>(mode);
  if (!restoring) {
    MeshInstanceID = InstanceRide(type, flags, &place, 0, static_cast<uint32_t>(mRideScriptHandle), this, width, height,
                                  -1, 0);
    return;
  }
  // The saved game remade the instance; one that is not there is made anew.
  uint32_t claimed = RestoreRideInstance(MeshInstanceID, type, flags, &place, 0, this, width, height, 0);
  if (!claimed)
    claimed = InstanceRide(type, flags, &place, 0, static_cast<uint32_t>(mRideScriptHandle), this, width, height, -1, 1);
  // The handle may differ from the saved one when the instance had to be made anew, so it is
  // stored before the calls below use it.
  MeshInstanceID = claimed;
  // The restore call is not given the script handle, so the link to the script is made again here
  // for map-placed attractions.
  if (mode == 815) {
    SetRideScriptID(MeshInstanceID, static_cast<uint32_t>(mRideScriptHandle));
    HACKRestoreCoasterQueues(MeshInstanceID);
  }
}

// Picks the camera mesh in order: the track ride's, then the one of the tour the script has
// started, then the attraction's own instance. ConstrainCamera is passed on only in the last case.
bool CObject::GoFirstPerson(int32_t mode) {
  const RideInfo* info = GetDBInfo();
  const int32_t sprites = Value(info, kFirstPersonSprites);
  if (mTrackRideHandle && IsTrackRide())
    return ToggleRideRideIn1stPerson(BMP_GetCameraMesh(mTrackRideHandle), sprites, mode, nullptr, 1, 0);
  if (uint32_t base = RSSE_GetTourBaseID(Script()))
    return ToggleRideRideIn1stPerson(FLY_GetCameraMesh(static_cast<int32_t>(base)), sprites, mode, nullptr, 1, 0);
  return ToggleRideRideIn1stPerson(MeshInstanceID, sprites, mode, nullptr, 1,
                                   Value(info, kConstrainCamera));
}

bool CObject::IsCoaster() const {
  return Value(GetDBInfo(), kWhichTrackType) == 3;
}

// Track types 1 to 3 count, and 3 is the coaster, so each coaster is a track ride too. A missing
// record reads as 0 and is neither.
bool CObject::IsTrackRide() const {
  const int32_t kind = Value(GetDBInfo(), kWhichTrackType);
  return kind >= 1 && kind <= 3;
}

RSSE_SCRIPT* CObject::Script() const { return RSSE_GetScriptPointer(static_cast<uint32_t>(mRideScriptHandle)); }

bool CObject::IsRunning() const { return RSSE_Getvar(Script(), 9) > 0; }

// Starts the script named after the ride's file, or the test script when that file is not found,
// so an attraction with missing data still gets a script request. The converted-world settings
// come last because they write into the new script's variables.
void CObject::CreateRideScript() {
  const RideInfo* info = GetDBInfo();
  char path[1028] = "";
  bool named = false;  // the ride's own script path, whole
  if (info) {
    std::string name;
    // The path is made of plain chars, so units of 128 and above turn into question marks.
    for (const char16_t* c = info->mFileName; *c; ++c) name += static_cast<char>(*c < 128 ? *c : '?');
    const int written = std::snprintf(path, sizeof path, "%s:%s%s", info->mFolder, name.c_str(), ".rse");
    // The formatting call returns the length it needed, not the length written. A result of 1028
    // or more means the path was cut, and a cut path must not be looked up.
    named = written >= 0 && size_t(written) < sizeof path;
  }
  if (!named || !FS_FindFilePath(path, nullptr, 0)) std::snprintf(path, sizeof path, "%s", "Data:TestScript:test.rse");
  // The thing id goes into the upper 16 bits: id 5 is passed as 327680, leaving the lower half 0.
  mRideScriptHandle = static_cast<int32_t>(
      RSSE_InitScript(path, static_cast<uint32_t>(GetThingId()) * 65536u, gActionRecorder.IsReplaying() ? 1 : 0));
  if (MeshInstanceID) SetRideScriptID(MeshInstanceID, static_cast<uint32_t>(mRideScriptHandle));
  if (!ConvertedWorld()) return;
  RSSE_SCRIPT* script = Script();
  // Variable 10 exists only in scripts with at least 11 variables, hence the count test.
  if (script && script->variableCount > 10 && RideAnimSetWantsScriptFlag(MeshInstanceID)) RSSE_Setvar(script, 10, 1);
  // Variable 11 is the fill level at which UpdateTurn marks the bin's cell as dirty.
  if (IsConvertedWorldBin()) {
    RSSE_Setvar(script, 3, kvl::gBkwBins.capacity);
    RSSE_Setvar(script, 11, kvl::gBkwBins.dirty);
    RSSE_Setvar(script, 12, kvl::gBkwBins.fireRisk);
  }
}

void CObject::PostRide(int type) {
  CMsgRide msg(type, GetThingId());
  CMessageCentre::Get()->PostMessage(&msg);
}

bool CObject::InQueueingState(ThingId person) const {
  CPerson* p = PERSON_Of(person);
  return p && p->InQueueingState();
}

// Slot 0 means no instance. The upper bound keeps a handle from a save from reading beyond the
// table.
tag_sRideAnimSet* CObject::RideSet() const {
  return MeshInstanceID > 0 && MeshInstanceID < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[MeshInstanceID]
                                                                                   : nullptr;
}

// Clearing mPersonBeingLoaded makes ReadyToAdmit false for everyone, so nobody is let on after the
// closing. Script variable 6 tells the script; Reopen sets it back to 0. mState is not touched, so
// a closed attraction can still be FUNCTIONING.
void CObject::CloseObject() {
  mCanLoad = 0;
  mPersonBeingLoaded = 0;
  RSSE_Setvar(Script(), 6, 1);
  ActivateHoardings(RideSet(), 1);
}

// A front visitor who is waiting for the script, but whom its variable 0 does not name, is forced
// on first, while the attraction still counts as open.
void CObject::Stop() {
  CPerson* first = PERSON_Of(mFirstInQ);
  if (first && RSSE_Getvar(Script(), 0) != mFirstInQ && first->mState == CPerson::WaitingForScriptToAdmitMe)
    first->ForceRideAdmittance();
  CloseObject();
}

// Makes no check of its own and sets FUNCTIONING from any state, so whoever calls it should have
// asked IsOpenable first.
void CObject::Reopen() {
  mCanLoad = 1;
  DeActivateHoardings(RideSet());
  RSSE_Setvar(Script(), 6, 0);
  mState = FUNCTIONING;
}

// IDLE is not refused here. A pending maintenance request is, and so is a queue that is not
// connected; a coaster must also be usable.
bool CObject::IsOpenable() {
  if (mState == BROKEN_DOWN || mState == AWAITING_UPGRADE || mState == CONDEMNED) return false;
  if (mRequestedService) return false;
  if (!IsBOQConnected()) return false;
  return !IsCoaster() || IsCoasterUseable(this);
}

void CObject::NotifyExitBlocked() {
  // An attraction already closed is skipped, so a blocked exit is reported once per closing and
  // not on every call.
  if (!mCanLoad) return;
  PostRide(20);
  CloseObject();
}

// The three out-of-order states close the attraction and post their message before mState changes,
// so code run by those calls still sees the old state. Message 7 is the one the mechanic
// headquarters listens for. Other states are only stored; reopening is left to Reopen.
void CObject::SetState(ObjectState state) {
  switch (state) {
    case BROKEN_DOWN: Stop(), PostRide(7); break;
    case AWAITING_UPGRADE: Stop(), PostRide(9); break;
    case CONDEMNED: Stop(), PostRide(8); break;
    default: break;
  }
  mState = state;
}

void CObject::UpdateTurn() {
  RSSE_SCRIPT* script = Script();
  // Variable 0 at 1 is handled once: the region effect goes and the 2 marks it as gone.
  // FinalDestroy reads the same mark and removes the effect only below 2.
  if ((mFlags & FLAG_FIREWORKS) && RSSE_Getvar(script, 0) == 1) {
    if (gWorldMap) gWorldMap->RemoveRegionalEffector(REGION_FIREWORKS, OwnCell());
    RSSE_Setvar(script, 0, 2);
  }
  // Variable 15 remembers whether the dirty effect is on the map, so it is added and removed once
  // per crossing. With a threshold of 80, a fill of 85 adds it and a later 10 removes it. A
  // threshold below 1 turns the marking off.
  if (IsConvertedWorldBin()) {
    const int32_t fill = RSSE_Getvar(script, 4), threshold = RSSE_Getvar(script, 11);
    const int32_t dirty = RSSE_Getvar(script, 15);
    if (dirty == 0 && threshold >= 1 && fill >= threshold) {
      if (gWorldMap) gWorldMap->AddRegionalEffector(REGION_DIRTY_TOILET, OwnCell());
      RSSE_Setvar(script, 15, 1);
    } else if (dirty == 1 && (threshold < 1 || fill < threshold)) {
      if (gWorldMap) gWorldMap->RemoveRegionalEffector(REGION_DIRTY_TOILET, OwnCell());
      RSSE_Setvar(script, 15, 0);
    }
  }
  // Stands after the fireworks and bin steps so that these also run for IDLE attractions.
  if (mState == IDLE || mState == CONDEMNED) return;
  if ((mState == FUNCTIONING || mState == AWAITING_UPGRADE) && mCanLoad && gWorld && gWorld->mGameTick % 8 == 0)
    WearAndBreakdownStep();
  if ((mFlags & FLAG_RELIEF) && IsDirty()) RSSE_Setvar(script, 8, 1);
  // Drops a front link to a visitor who is gone or no longer queueing, so the front place is not
  // held by someone who will never board.
  if (mFirstInQ && !InQueueingState(mFirstInQ)) mFirstInQ = 0;
}

// Runs the boarding cycle while working and empties the attraction otherwise. Script variable 7 is
// the script's word that it has stopped working.
void CObject::ModelState() {
  switch (mState) {
    case IDLE: return;
    case FUNCTIONING:
      LetPeopleOn();
      if (RSSE_Getvar(Script(), 7) == 0) {
        LetPeopleOff();
      } else {
        // Remaining life decides whether it can be repaired. A life of 30 gives BROKEN_DOWN with
        // hoarding kind 2; a life of 0.4 counts as 0 and gives CONDEMNED with kind 4.
        const bool broken = PercentByte(mRemainingLife) >= 1;
        ActivateHoardings(RideSet(), broken ? 2 : 4);
        SetState(broken ? BROKEN_DOWN : CONDEMNED);
        // A run's log tells when an attraction stopped working, and the repair below when it started again.
        KellsUtilities::UDebug("attraction %u %s on turn %u\n", static_cast<unsigned>(mId),
                               broken ? "broke down" : "was condemned", gWorld ? gWorld->mGameTick : 0u);
      }
      return;
    default:
      // Out of order: the queue gives up its front visitor first, then a rider is let off.
      ShutQueueStep();
      LetPeopleOff();
      return;
  }
}

// Message 11 closes the day for all six histories. Message 27 reports a death: if it was the
// assigned worker, the claim is dropped, otherwise GetNewJob would go on passing this attraction
// over for other mechanics.
void CObject::ReceiveMessage(CMsg* msg) {
  if (!msg) return;
  if (msg->GetType() == 11) {
    // Each ring keeps one day's figures a place: the running values start again from 0 once stored,
    // or every later day would count the same customers again.
    mCustomersHistory.SetFromTemp();
    mCustomersHistory.mTemp = 0;
    mWalkAwaysHistory.SetFromTemp();
    mWalkAwaysHistory.mTemp = 0;
    mWinnersHistory.SetFromTemp();
    mWinnersHistory.mTemp = 0;
    mTakingsHistory.SetFromTemp();
    mTakingsHistory.mTemp = 0;
    mCostsHistory.SetFromTemp();
    mCostsHistory.mTemp = 0;
    mSatisfactionHistory.SetFromTemp();
    mSatisfactionHistory.mTemp = 0;
  } else if (msg->GetType() == 27 && static_cast<CMsgDeath*>(msg)->mThingId == mAssignedStaffMember) {
    mAssignedStaffMember = 0;
    mTimeMarkedForMaintenance = 0;
  }
}

// A trailing hyphen on the first part joins the two without a space: "Roller-" and "coaster" give
// "Rollercoaster", while "Big" and "Wheel" give "Big Wheel". Only one hyphen is taken off, so a
// double one leaves a visible hyphen.
void CObject::GetUIName(char16_t* out, uint32_t size) const {
  std::u16string a(mNameA, NameLength(mNameA)), b(mNameB, NameLength(mNameB));
  std::u16string name;
  if (a.empty())
    name = b;
  else if (a.back() == u'-')
    name = a.substr(0, a.size() - 1) + b;
  else if (!b.empty())
    name = a + u" " + b;
  else
    name = a;
  CopyOut(out, size, name);
}

// A double hyphen at the end is shown as one, so "Roller--" reads "Roller-"; the stored name keeps
// both.
void CObject::GetSignNameA(char16_t* out, uint32_t size) const {
  std::u16string a(mNameA, NameLength(mNameA));
  if (a.size() >= 2 && a[a.size() - 1] == u'-' && a[a.size() - 2] == u'-') a.pop_back();
  CopyOut(out, size, a);
}

void CObject::GetSignNameB(char16_t* out, uint32_t size) const {
  CopyOut(out, size, std::u16string(mNameB, NameLength(mNameB)));
}

// The park gates' name is also kept in the master save, except in game type 1, and is recorded
// under a fixed place instead of a map cell. Both uses take the stored name, already cut to 32
// units, and not the caller's text.
void CObject::SetSignNameA(const char16_t* text) {
  CopyName(mNameA, text);
  bool gates = gWorld && gWorld->mParkGates == GetThingId();
  if (gates && gGameType != 1) MasterSave()->SetSignNameA(std::u16string(mNameA, NameLength(mNameA)).c_str());
  gActionRecorder.RecordAction(ACTION_SET_RIDE_NAME_A_WITH_MAPID, gates ? kRecordedGatesPlace : OwnCell(),
                               static_cast<unsigned char>(NameLength(mNameA)), mNameA);
}

void CObject::SetSignNameB(const char16_t* text) {
  CopyName(mNameB, text);
  bool gates = gWorld && gWorld->mParkGates == GetThingId();
  if (gates && gGameType != 1) MasterSave()->SetSignNameB(std::u16string(mNameB, NameLength(mNameB)).c_str());
  gActionRecorder.RecordAction(ACTION_SET_RIDE_NAME_B_WITH_MAPID, gates ? kRecordedGatesPlace : OwnCell(),
                               static_cast<unsigned char>(NameLength(mNameB)), mNameB);
}

// Undoes the constructor. The order counts: script variables are read before the script is killed,
// and the thing id and cell are used before the base class lets go of them.
void CObject::FinalDestroy() {
  // Its thing is killed once only: it leaves the tally here, while it still holds its entry.
  if (CountsAsFireworks()) --gFireworksInTable;
  if (gWorld) {
    if (ObjectControl* control = gWorld->mControls.GetObjectControl(mId, 1)) --control->mNumberInPark;
    gWorld->Unregister(CWorld::LIST_OBJECT, this);
  }
  PostRide(10);
  const uint32_t percent = gResidualValuePercentage ? gResidualValuePercentage(this) : 0;
  const uint32_t price = static_cast<uint32_t>(Value(GetDBInfo(), kCostOfUpgrade));
  // Multiplying before dividing keeps the precision, and the result is rounded down: 37 percent of
  // 250 pays back 92.
  if (CBankAccount* bank = Bank()) bank->MakeDeposit(percent * price / 100u);
  if (gWorldMap) {
    if (mFlags & FLAG_SECURITY) gWorldMap->RemoveRegionalEffector(REGION_CAMERA, OwnCell());
    if ((mFlags & FLAG_FIREWORKS) && RSSE_Getvar(Script(), 0) < 2)
      gWorldMap->RemoveRegionalEffector(REGION_FIREWORKS, OwnCell());
    // A toilet has either the dirty or the other effect on its cell, and the condition tells
    // which: 24 removes the dirty one, 25 the other.
    if (mFlags & FLAG_RELIEF)
      gWorldMap->RemoveRegionalEffector(mCondition < 25 ? REGION_DIRTY_TOILET : REGION_CLEAN_TOILET, OwnCell());
  }
  if (IsConvertedWorldBin() && RSSE_Getvar(Script(), 15)) {
    if (gWorldMap) gWorldMap->RemoveRegionalEffector(REGION_DIRTY_TOILET, OwnCell());
    RSSE_Setvar(Script(), 15, 0);
  }
  if (mUpgradeBalloonSprite) {
    SCR_KillScript(mUpgradeBalloonSprite);
    mUpgradeBalloonSprite = 0;
  }
  // World teardown takes precedence over replaying, so a replay that is being torn down uses mode
  // 0 and not 4.
  int mode = gWorld && gWorld->mWorldState == CWorld::WORLD_TEARDOWN ? 0 : gActionRecorder.IsReplaying() ? 4 : 7;
  RSSE_KillScript(static_cast<uint32_t>(mRideScriptHandle), static_cast<uint32_t>(mode));
  // Drops the selection so that the interface does not keep pointing at a destroyed attraction.
  if (gSelectedObject == GetThingId()) gUIInterface.SetSelectedObject(nullptr);
  // The thing head's part for an attraction: its ride instance leaves the engine.
  if (MeshInstanceID) DestroyRideInstance(MeshInstanceID);
  CThing::FinalDestroy();
}

// One sequence serves both directions, so the order and width of the values are the save format:
// moving, adding or retyping one breaks existing saves. Save kinds above 1 hold only the base
// part.
int CObject::Serialise(void* stream, int saving, int saveKind, int version) {
  if (CThing::Serialise(stream, saving, saveKind, version)) return 1;
  if (saveKind > 1) return 0;
  int32_t tv[8] = {};
  if (saving) mBuildTime.GetTime(&tv[0], &tv[1], &tv[2], &tv[3], &tv[4], &tv[5], &tv[6], &tv[7]);
  if (MOVEVAR(stream, mAngle, "mAngle", saving) || MOVEVAR(stream, mId, "mId", saving)) return 1;
  for (int32_t& t : tv)
    if (MOVEVAR(stream, t, "tv[t]", saving)) return 1;
  // Eight values are in the stream but seven go back in: tv[3] is read to keep the position and
  // then left out.
  if (!saving) mBuildTime.SetTime(tv[0], tv[1], tv[2], tv[4], tv[5], tv[6], tv[7]);
  // Loading can replace the flags and so change whether this attraction counts. The tally moves by
  // the difference, for example +1 from false to true, and does so before the failure return so
  // that it matches the flags even then.
  const bool wasFireworks = CountsAsFireworks();
  const bool failed =
      MOVEVAR(stream, MeshInstanceID, "MeshInstanceID", saving) || MOVEVAR(stream, mFlags, "mFlags", saving);
  if (!saving) gFireworksInTable += int{CountsAsFireworks()} - int{wasFireworks};
  if (failed) return 1;
  for (int i = 0; i < kNameUnits; ++i)
    if (MOVEVAR(stream, mNameA[i], "mNameA[i]", saving) || MOVEVAR(stream, mNameB[i], "mNameB[i]", saving)) return 1;
  if (!saving) {
    // At most 32 units, always ended.
    mNameA[kNameUnits - 1] = 0;
    mNameB[kNameUnits - 1] = 0;
  }
  // The state travels as a plain number, so a value outside the enum can be refused below before
  // it is cast.
  uint32_t state = mState;
  if (MOVEVAR(stream, mRideScriptHandle, "mRideScriptHandle", saving) ||
      MOVEVAR(stream, mTrackRideHandle, "mTrackRideHandle", saving) || MOVEVAR(stream, state, "mState", saving) ||
      MOVEVAR(stream, mTopLeft, "mTopLeft", saving) || MOVEVAR(stream, mEntryPos, "mEntryPos", saving) ||
      MOVEVAR(stream, mNext, "mNext", saving) || MOVEVAR(stream, mAssignedStaffMember, "mAssignedStaffMember", saving) ||
      MOVEVAR(stream, mBackOfQueue, "mBackOfQueue", saving) || MOVEVAR(stream, mCanLoad, "mCanLoad", saving) ||
      MOVEVAR(stream, mExitPos, "mExitPos", saving) || MOVEVAR(stream, mFirstInQ, "mFirstInQ", saving) ||
      MOVEVAR(stream, mIsTrackRideValid, "mIsTrackRideValid", saving) ||
      MOVEVAR(stream, mUpgradeParent, "mUpgradeParent", saving) || mCostsHistory.Serialise(stream, saving, saveKind) ||
      mTakingsHistory.Serialise(stream, saving, saveKind) || MOVEVAR(stream, mNumCustomers, "mNumCustomers", saving) ||
      mCustomersHistory.Serialise(stream, saving, saveKind) ||
      MOVEVAR(stream, mNumWalkAways, "mNumWalkAways", saving) ||
      mWalkAwaysHistory.Serialise(stream, saving, saveKind) || mWinnersHistory.Serialise(stream, saving, saveKind) ||
      mSatisfactionHistory.Serialise(stream, saving, saveKind) ||
      MOVEVAR(stream, mOperatingCapacity, "mOperatingCapacity", saving) ||
      MOVEVAR(stream, mOperatingDuration, "mOperatingDuration", saving) ||
      MOVEVAR(stream, mOperatingSpeed, "mOperatingSpeed", saving) ||
      MOVEVAR(stream, mPersonBeingLoaded, "mPersonBeingLoaded", saving) ||
      MOVEVAR(stream, mCostOfGoods, "mCostOfGoods", saving) ||
      MOVEVAR(stream, mQualityOfGoods, "mQualityOfGoods", saving) ||
      MOVEVAR(stream, mChanceOfWinning, "mChanceOfWinning", saving) ||
      MOVEVAR(stream, mPricePerUse, "mPricePerUse", saving) ||
      MOVEVAR(stream, mAmountOfSpecialIngredient, "mAmountOfSpecialIngredient", saving) ||
      MOVEVAR(stream, mQueueSizeInCells, "mQueueSizeInCells", saving))
    return 1;
  // When loading, these start values are overwritten by the stream and pass through SavedPercent
  // again below, which turns a NaN into 0.
  float pv[3] = {SavedPercent(mSpareLevel), SavedPercent(mRemainingLife), SavedPercent(mCondition)};
  for (float& v : pv)
    if (MOVEVAR(stream, v, "pv", saving)) return 1;
  if (MOVEVAR(stream, mRequestedService, "mRequestedService", saving) ||
      MOVEVAR(stream, mTimeMarkedForMaintenance, "mTimeMarkedForMaintenance", saving) ||
      MOVEVAR(stream, mTotalCosts, "mTotalCosts", saving) || MOVEVAR(stream, mTotalTakings, "mTotalTakings", saving) ||
      MOVEVAR(stream, mUpgradeBalloonSprite, "mUpgradeBalloonSprite", saving) ||
      MOVEVAR(stream, mUpgradeLevel, "mUpgradeLevel", saving))
    return 1;
  if (saving) return 0;
  mSpareLevel = SavedPercent(pv[0]);
  mRemainingLife = SavedPercent(pv[1]);
  mCondition = SavedPercent(pv[2]);
  // A price outside 0 to 500 is pulled to the nearer limit, so 900 loads as 500; the values
  // checked next make the load fail instead.
  if (mPricePerUse < 0) mPricePerUse = 0;
  if (mPricePerUse > 500) mPricePerUse = 500;
  // Values used as indexes or states must be ones this game knows.
  if (mUpgradeLevel > 2 || state > CONDEMNED || !GetDBInfo()) {
    KellsUtilities::UDebug("attraction %u: bad saved record (type %u, state %u, upgrade level %u)",
                           static_cast<unsigned>(GetThingId()), static_cast<unsigned>(mId), state,
                           static_cast<unsigned>(mUpgradeLevel));
    return 1;
  }
  mState = static_cast<ObjectState>(state);
  // The loading constructor does not subscribe, so without this a loaded attraction would never
  // store its daily figures. It comes after the checks, so a refused record is not subscribed
  // here.
  CMessageCentre::Get()->Subscribe(GetThingId(), 11);
  return 0;
}

// The model test matters because users of these links cast them to a class without asking again.
// Clearing mNext ends the attraction list at this point.
void CObject::CheckLinksAfterLoad() {
  auto check = [](ThingId& id, bool (*ok)(uint8_t)) {
    CThing* thing = GetThing(id);
    if (!thing || thing->mDead || !ok(thing->mModel)) id = 0;
  };
  check(mNext, [](uint8_t m) { return m == MODEL_OBJECT; });
  check(mFirstInQ, [](uint8_t m) { return m == MODEL_PERSON; });
  check(mPersonBeingLoaded, [](uint8_t m) { return m == MODEL_PERSON; });
  check(mAssignedStaffMember, [](uint8_t m) { return CThing::IsStaff(m); });
}

// The model is tested before the cast, so ids of visitors, staff or nothing at all give null.
RSSE_SCRIPT* ScriptOfAttraction(ThingId id) {
  CThing* thing = GetThing(id);
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing)->Script() : nullptr;
}
