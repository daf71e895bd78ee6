// Attractions wearing with use, asking their scripts for breakdowns, and being repaired, held for
// maintenance, upgraded and assigned to the staff who work on them.
#include <string>

#include "base/log.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/map.h"
#include "game/world/ride_hoardings.h"
#include "game/world/world.h"

extern int32_t gGameType;

namespace {

constexpr int kWornWarning = 66;

float Clamp100(float v) { return v < 0.0f ? 0.0f : v > 100.0f ? 100.0f : v; }

// The whole part of a float that fits an int, else 0.
int32_t Whole(float v) { return v >= -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0; }

// The "Upgrades" keys are looked up together with mUpgradeLevel, so one type can wear differently
// at each level. The two "UsageInfo" keys are read without a level and hold for the type as a
// whole.
RideKey kMaxCapacity{"UsageInfo", "MaxCapacity"};
RideKey kMaxSpeed{"UsageInfo", "MaxSpeed"};
RideKey kRedLineSpeed{"Upgrades", "RedLineSpeed"};
RideKey kRedLineCapacity{"Upgrades", "RedLineCapacity"};
RideKey kWearRate{"Upgrades", "WearRate"};

// Reads as 0 when there is no world, so callers can compare and store ticks without checking
// gWorld themselves.
uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }

}  // namespace

// The wear rate times the mean of a speed factor and a load factor. Below its red line a factor is
// 0.9 of the used share plus 0.1; at or above it, it is averaged with 1.1 instead, so half speed
// gives 0.55 normally but 0.775 past the red line. With WearRate 4 and both factors at 0.55 the
// result is 4 * 1.1 * 0.5 = 2.2. Without database info it is 0.
float CObject::GetProspectiveDamagePerTurn(float speed, float capacity, float, bool useCapacity) const {
  const RideInfo* info = GetDBInfo();
  if (!info) return 0.0f;
  const int32_t maxCapacity = info->Int(kMaxCapacity);
  const int32_t maxSpeed = info->Int(kMaxSpeed);
  // Script variable 5 is held between 0 and the type's capacity before use, so an odd script value
  // can't inflate the load.
  int32_t riders = RSSE_Getvar(Script(), 5);
  if (riders < 0) riders = 0;
  if (riders > maxCapacity) riders = maxCapacity < 0 ? 0 : maxCapacity;
  // A type without a top speed or capacity wears nothing through that factor.
  float speedFactor = maxSpeed ? speed / static_cast<float>(maxSpeed) * 0.9f : 0.0f;
  if (speed >= static_cast<float>(info->Int(kRedLineSpeed, mUpgradeLevel)))
    speedFactor = (speedFactor + 1.1f) * 0.5f;
  else
    speedFactor += 0.1f;
  const float load = useCapacity ? capacity : static_cast<float>(riders);
  float loadFactor = maxCapacity ? load / static_cast<float>(maxCapacity) * 0.9f : 0.0f;
  // Whole tens of riders are compared with the red line: 39 riders count as 3.
  if (riders / 10 >= info->Int(kRedLineCapacity, mUpgradeLevel))
    loadFactor = (loadFactor + 1.1f) * 0.5f;
  else
    loadFactor += 0.1f;
  return static_cast<float>(info->Int(kWearRate, mUpgradeLevel)) * (loadFactor + speedFactor) * 0.5f;
}

// Turns predicted damage into a score, using the given capacity rather than the current riders.
// Damage of 2.2 gives 19.8, cut to 19, so 81. The score has no lower limit: damage of 12 gives -8.
int32_t CObject::GetProspectiveReliability(float speed, float capacity, float duration) const {
  return 100 - Whole(9.0f * GetProspectiveDamagePerTurn(speed, capacity, duration, true));
}

// Wear is applied on ticks divisible by 64, and then if script variable 9 is positive or the
// object is flagged continuous. Game type 1 and types with a zero wear rate don't wear.
void CObject::AddWearAndTear() {
  if (gGameType == 1) return;
  const RideInfo* info = GetDBInfo();
  if (!info || info->Int(kWearRate, mUpgradeLevel) == 0) return;
  RSSE_SCRIPT* script = Script();
  if (RSSE_Getvar(script, 9) <= 0 && !(mFlags & FLAG_CONTINUOUS)) return;
  if (Tick() % 64 != 0) return;
  float damage = 0.0f;
  // With variable 5 at 0 the damage stays 0, but the checks below still run, so an object already
  // under 20 has its worn variable raised again.
  if (RSSE_Getvar(script, 5) != 0)
    damage = GetProspectiveDamagePerTurn(static_cast<float>(RSSE_GetRideSpeed(script)),
                                         static_cast<float>(RSSE_Getvar(script, 2)),
                                         static_cast<float>(RSSE_Getvar(script, 3)), false);
  mCondition = Clamp100(mCondition - damage);
  // Life falls at a fiftieth of the damage: 10 points of condition cost 0.2 of life.
  mRemainingLife = Clamp100(mRemainingLife - 0.02f * damage);
  if (Whole(mCondition) >= 20) return;
  RSSE_Setvar(script, 8, 1);
  // Adding the damage back recovers the earlier condition, so the advisor is called on the step
  // that crosses 10. Going from 11 to 9 warns; going on from 9 to 7 doesn't.
  if (Whole(mCondition) < 10 && mCondition + damage >= 10.0f) {
    CAdvisor_QueueRequest(CAdvisorRequest(kWornWarning, GetThingId(), mId));
  }
}

// Wear comes first, so an object worn down to nothing in this call can break down in the same
// call.
void CObject::WearAndBreakdownStep() {
  AddWearAndTear();
  if (mFlags & FLAG_RELIEF) return;  // a toilet's condition is its cleanliness
  RSSE_SCRIPT* script = Script();
  // Whole parts are tested, so a condition of 0.9 already counts as used up. A nonzero variable 4
  // means a breakdown is already under way and must not cost life again.
  if ((Whole(mRemainingLife) != 0 && Whole(mCondition) != 0) || RSSE_Getvar(script, 4) != 0) return;
  if (mRemainingLife > 0.0f) mRemainingLife = Clamp100(mRemainingLife - 5.0f);
  if (!IsConvertedWorldBin()) RSSE_Setvar(script, 4, 1);
}

// Raises the same script variable that AddWearAndTear sets below 20; RepairFully clears it.
void CObject::SetWornFlag() { RSSE_Setvar(Script(), 8, 1); }
void CObject::StartFixing() { RSSE_Setvar(Script(), 4, 0); }
bool CObject::IsPlayingFixAnim() const { return RSSE_Getvar(Script(), 7) > 0; }

void CObject::StartUpgradeBalloon() {
  float x = 0.0f, z = 0.0f;
  // The cell in front of the entrance: its first link of north, south, west, east.
  static const uint8_t kOrder[4] = {DIR_MINUS_Y, DIR_PLUS_Y, DIR_MINUS_X, DIR_PLUS_X};
  // The steps run parallel to kOrder, so both tables must be reordered together.
  static const int kDx[4] = {0, 0, -1, 1}, kDy[4] = {-1, 1, 0, 0};
  const CMapCell* entrance = gWorldMap ? gWorldMap->GetMapCell(mEntryPos) : nullptr;
  int fx = CMap::XOf(mEntryPos), fy = CMap::YOf(mEntryPos);
  for (int i = 0; entrance && i < 4; ++i)
    if (entrance->GetNeighbours() & kOrder[i]) {
      fx += kDx[i], fy += kDy[i];
      break;
    }
  // Cells are 10 units wide and the half centres the balloon: cell 5 gives 55. With an angle that
  // isn't a right angle, x and z stay 0.
  if (mAngle == 0 || mAngle == 90 || mAngle == 180 || mAngle == 270) {
    x = (static_cast<float>(fx) + 0.5f) * 10.0f;
    z = (static_cast<float>(fy) + 0.5f) * 10.0f;
  }
  // The handle is kept so that the next upgrade can remove this balloon before starting another.
  mUpgradeBalloonSprite = ESP_SpawnScript(0, ESP_SPECIALFX, 0, 0, x, 0.0f, z);
}

// Finishes both repairs and upgrades; mState tells them apart, so it must not change until the
// branch below has read it. Condition returns to 100, but mRemainingLife is left as it was.
void CObject::RepairFully(ThingId staff) {
  KellsUtilities::UDebug("attraction %u %s by staff member %u on turn %u\n", static_cast<unsigned>(mId),
                         mState == AWAITING_UPGRADE ? "upgraded" : "repaired", static_cast<unsigned>(staff),
                         gWorld ? gWorld->mGameTick : 0u);
  RSSE_SCRIPT* script = Script();
  mCondition = 100.0f;
  RSSE_Setvar(script, 8, 0);
  mRequestedService = 0;
  mAssignedStaffMember = 0;
  // An object waiting for an upgrade at level 2 takes the repair branch, which keeps the level
  // from passing 2.
  if (mState == AWAITING_UPGRADE && mUpgradeLevel < 2) {
    const int level = ++mUpgradeLevel;
    if (mUpgradeBalloonSprite) SCR_KillScript(mUpgradeBalloonSprite);
    mUpgradeBalloonSprite = 0;
    RSSE_UpgradeRideEffect(static_cast<uint32_t>(mRideScriptHandle));
    StartUpgradeBalloon();
    const RideInfo* info = GetDBInfo();
    // Values are read for the new level, and a missing ride record gives 0. Settings of 0 or less
    // leave the current speed, capacity or duration alone.
    auto value = [&](const char* field) { return info ? info->mBalance.Int("Upgrades", field, level) : 0; };
    if (gWorld)
      if (auto* bank = static_cast<CBankAccount*>(gWorld->GetBankAccount()))
        bank->MakeWithdrawal(static_cast<uint32_t>(value("CostOfUpgrade")));
    if (value("InitSpeed") > 0) SetOperatingSpeed(static_cast<uint32_t>(value("InitSpeed")));
    if (value("InitCapacity") > 0) SetOperatingCapacity(static_cast<uint8_t>(value("InitCapacity")));
    if (value("InitDuration") > 0) SetOperatingDuration(static_cast<uint8_t>(value("InitDuration")));
  } else {
    if (!IsConvertedWorldBin()) RSSE_Setvar(script, 4, 0);
    DeActivateHoardings(RideSet());
  }
  mCanLoad = 1;
  DeActivateHoardings(RideSet());
  RSSE_Setvar(script, 6, 0);
  mState = FUNCTIONING;
  // This has to follow the change to FUNCTIONING, so that a coaster that can't be used ends up
  // closed again.
  if (IsCoaster() && !IsCoasterUseable(this)) CloseObject();
}

// Repeated requests close the object once. Withdrawing clears the request first and then reopens
// if it can; it returns 1 even when the object has to stay shut.
int CObject::RequestMaintenance(bool on) {
  if (on) {
    if (!mRequestedService) {
      mRequestedService = 1;
      CloseObject();
    }
    return 1;
  }
  if (mRequestedService) mRequestedService = 0;
  if (mState == BROKEN_DOWN || mState == AWAITING_UPGRADE || mState == CONDEMNED || !IsBOQConnected()) return 1;
  if (IsCoaster() && !IsCoasterUseable(this)) return 1;
  mCanLoad = 1;
  DeActivateHoardings(RideSet());
  RSSE_Setvar(Script(), 6, 0);
  mState = FUNCTIONING;
  return 1;
}

// This marks the object and puts up hoardings; the level rises and the bank is charged later, in
// RepairFully. A return of 0 means the request was refused.
int CObject::RequestUpgrade(bool on) {
  if (on) {
    // There is no level above 2 to install.
    if (!(mFlags & FLAG_CHOOSABLE) || mUpgradeLevel >= 2) return 0;
    SetState(AWAITING_UPGRADE);
    ActivateHoardings(RideSet(), 8);
    return 1;
  }
  if (mState == AWAITING_UPGRADE) {
    DeActivateHoardings(RideSet());
    Reopen();
  }
  return 1;
}

void CObject::AssignStaffMember(ThingId staff) {
  mAssignedStaffMember = staff;
  mTimeMarkedForMaintenance = Tick();
}

void CObject::UnassignStaffMember() {
  mAssignedStaffMember = 0;
  mTimeMarkedForMaintenance = 0;
}

// For 100 ticks after assignment the member is returned unchecked, which leaves time for the
// allocation to take hold. Assigned at tick 500, the member is first checked at tick 601, and an
// assignment the staff side no longer confirms is dropped here, so this getter can change state.
ThingId CObject::GetAssignedStaffMember() {
  if (!mAssignedStaffMember) return 0;
  if (mTimeMarkedForMaintenance + 100u >= Tick()) return mAssignedStaffMember;
  if (!CStaff_IsAllocatedToRide(mAssignedStaffMember, GetThingId())) {
    UnassignStaffMember();
    return 0;
  }
  return mAssignedStaffMember;
}

bool CObject::IsBeingWorkedUpon() {
  const ThingId staff = GetAssignedStaffMember();
  return staff && CStaff_IsWorkingOnAllocatedObject(staff, GetThingId());
}

uint32_t CObject::GetRemainingLife() const {
  const int32_t life = Whole(mRemainingLife);
  return life < 0 ? 0u : static_cast<uint32_t>(life);
}
