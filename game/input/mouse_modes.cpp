// What each mouse mode does with the pointed cell.
#include <new>

#include "game/coasters/coaster_edit.h"
#include "game/economy/advisor.h"
#include "game/economy/object.h"
#include "game/economy/staff_hq.h"
#include "game/input/mouse.h"
#include "game/interface/Intrface.h"
#include "game/interface/UIInterface.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/rides/ride_db.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/visits/online_control.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/map.h"
#include "game/world/ride_footprints.h"

namespace {

// The pointed cell's coordinates in unsigned arithmetic: no cell (0) lands far off the map.
void PointedXY(int32_t* x, int32_t* y) {
  // Ids count from 1 along rows of 128 cells, so id = y * 128 + x + 1: id 300 gives 299, hence x =
  // 43 and y = 2. For id 0 the subtraction wraps to 0xFFFFFFFF, giving x = 127 and y = 33554431.
  const uint32_t id = gIntrface.mPointedCell;
  *x = static_cast<int32_t>((id - 1u) & 127u);
  *y = static_cast<int32_t>((id - 1u) >> 7);
}

constexpr uint32_t kCarriedStaffProgram = 343;

// The mapping is no fixed offset (4 and 6 trade places), so a new model needs its own case. -1
// makes CMMPlaceStaff show no sprite and create no staff member.
int32_t StaffSpriteGroup(int model) {
  switch (model) {
    case 4: return 6;
    case 5: return 5;
    case 6: return 4;
    case 7: return 7;
    case 8: return 8;
    default: return -1;
  }
}

}  // namespace

// ---- Default, online, coaster ----

// The modes' debug traces ("Assigning CMMDefault" and the like) go to a hook that does nothing.
void CMMDefault::OnAssign() { gUIInterface.CheckMouseContext(1); }

// The cursor changes on construction, not in OnAssign, so a CMMOnline built as the argument of
// AssignMouseMode sets it before the old mode's OnRelease runs.
CMMOnline::CMMOnline() { gUIInterface.SetGameWindowCursor(0); }
void CMMOnline::OnAssign() {}
void CMMOnline::OnLeftClick(int32_t, int32_t) { OnlineControl()->SetAvatarDestination(gIntrface.mPointedCell); }
void CMMOnline::OnDoubleClick(int32_t, int32_t) { OnlineControl()->TeleportAvatar(gIntrface.mPointedCell); }

// Press and release share one coaster entry point, told apart by the argument: 1 for down, 0 for
// up.
void CMMCoaster::OnLeftClick(int32_t, int32_t) { CoasterAcceptLeftMouseClick(1); }
void CMMCoaster::OnLeftRelease(int32_t, int32_t) { CoasterAcceptLeftMouseClick(0); }

// ---- Path drawing ----

void CMMPathDraw::OnAssign() {
  // Stays null without a ride or when the lookup finds none; each later read tests it and falls
  // back to 0.
  const RideInfo* info = mHasRide ? gRideDatabase.GetRideInfo(mRide) : nullptr;
  const int32_t track = info ? info->mBalance.Int("Bumper", "WhichTrackType") : 0;
  int32_t x, y;
  PointedXY(&x, &y);
  LLCM_MouseMoved(x, y, 0);
  LLCC_SystemSetMode(mCellMode, true);
  if (mHasRide) {
    // The track type goes along only for a ride whose UpgradeType is 1; with WhichTrackType 2 and
    // UpgradeType 0 the call gets 0, though SetRideTrack below still gets 2.
    LLCC_SystemSetRide(mRide, info && info->mBalance.Int("AddOn", "UpgradeType") == 1 ? track : 0);
    if (mCellMode == static_cast<int32_t>(EDIT_RIDE) || mCellMode == static_cast<int32_t>(EDIT_MOVE_RIDE)) {
      LLCC_SystemSetRideQueue(info && info->mBalance.Int("Info", "HasQueue") ? 1 : 0);
      LLCC_SystemSetRideTrack(track);
    }
  }
}

// The arguments are pixels and stay unused; the path code works in cells, taken from the pointed
// cell.
void CMMPathDraw::OnLeftClick(int32_t, int32_t) {
  int32_t x, y;
  PointedXY(&x, &y);
  LLCM_LeftMouseButtonDown(x, y, gUIInterface.GetShiftKeyState(), true);
}

void CMMPathDraw::OnLeftRelease(int32_t, int32_t) {
  int32_t x, y;
  PointedXY(&x, &y);
  LLCM_LeftMouseButtonUp(x, y, gUIInterface.GetShiftKeyState(), true);
}

void CMMPathDraw::OnMouseMove(int32_t, int32_t, int32_t, int32_t) {
  int32_t x, y;
  PointedXY(&x, &y);
  LLCM_MouseMoved(x, y, 0);
}

// ---- Staff ----

bool CSpritePlaceMode::Refused(uint16_t cellId) {
  // Grass, path and queue cells are accepted, unless they are also track, outside or hoarding. A
  // missing map, cell 0 or a failed lookup counts as refused.
  CMap* map = MAP_World();
  CMapCell* c = map && cellId ? map->GetMapCell(cellId) : nullptr;
  if (!c) return true;
  return c->IsTrack() || c->IsFlag(MAPFLAG_OUTSIDE) || c->IsHoarding() || !(c->IsGrass() || c->IsPath() || c->IsQueue());
}

// The sprite follows the pickup point, not the pixel arguments. With the pickup at (100, 2, 60) it
// is put at (100, 7, 60), and over a refused cell a blueprint square is added at (95, 1, 55).
// Without a sprite neither happens.
void CSpritePlaceMode::OnMouseMove(int32_t, int32_t, int32_t, int32_t) {
  if (mSpriteScript == 0) return;
  const s3DPoint* pickup = GetPickupWorldPosn();
  const float px = pickup->x, py = pickup->y, pz = pickup->z;
  SCR_SetScriptPosition(mSpriteScript, px, py + 5.0f, pz, 4);
  if (Refused(gIntrface.mPointedCell)) DC_AddSquareFaceToList(px - 5.0f, 1.0f, pz - 5.0f, 0, 1, 0, 1.0f, 0, 0, 0, DYN_BLUEPRINT);
}

// Zero means no sprite, so clearing the handle keeps a second call from killing the same script
// again.
void CSpritePlaceMode::OnRelease() {
  if (mSpriteScript) SCR_KillScript(mSpriteScript);
  mSpriteScript = 0;
}

void CSpritePlaceMode::StartSprite(int32_t spriteGroup, uint8_t index) {
  const int32_t slot = ESP_SpawnScript(kCarriedStaffProgram, spriteGroup, index, 0, 0.0f, 0.0f, 0.0f);
  if (mSpriteScript) SCR_KillScript(mSpriteScript);
  mSpriteScript = slot;
}

void CMMPlaceStaff::OnAssign() {
  gUIInterface.SetGameWindowCursor(9);
  const int32_t group = StaffSpriteGroup(mStaffModel);
  if (group < 0) return;  // "CMMPlaceStaff: placing unknown staff type"
  StartSprite(group, mSpriteIndex);
}

void CMMPlaceStaff::OnLeftClick(int32_t, int32_t) {
  const uint16_t cell = gIntrface.mPointedCell;
  if (Refused(cell)) return;  // "Cannot place staff member here - the cell is of type %d"
  if (StaffSpriteGroup(mStaffModel) >= 0) STAFF_Make(mStaffModel, cell, mPayGrade, mSpriteIndex, mNameIndex);
  // Must be set before the mode switch: AssignMouseMode runs this mode's OnRelease, which reads
  // mPlaced, and then deletes the object.
  mPlaced = 1;
  CMouse::AssignDefaultMode();  // this mode is gone after this line
}

void CMMPlaceStaff::OnRelease() {
  CSpritePlaceMode::OnRelease();
  // Passes 0 after a placement and 1 when the mode ends any other way, such as another mode being
  // assigned.
  CStaffDB_FateOfPickedUpStaff(mPlaced == 1 ? 0 : 1);
  CAdvisor_CancelMessage(309);
}

void CMMPickUpStaff::OnAssign() {
  gUIInterface.SetGameWindowCursor(9);
  StartSprite(mSpriteGroup, mSpriteIndex);
}

void CMMPickUpStaff::OnLeftClick(int32_t, int32_t) {
  const uint16_t cell = gIntrface.mPointedCell;
  if (Refused(cell)) return;  // "Can't put staff here"
  // The drop comes before the switch because OnRelease, run by that switch, drops whoever is still
  // reported as carried at their own map cell.
  CStaffHQ_DropStaff(cell);
  CMouse::AssignDefaultMode();
}

void CMMPickUpStaff::OnRelease() {
  CSpritePlaceMode::OnRelease();
  // This covers the mode ending without a drop; a carried id with no thing behind it is dropped
  // with cell 0.
  const ThingId carried = CStaffHQ_CarriedStaff();
  if (carried == 0) return;
  const CThing* staff = GetThing(carried);
  // "Dropping staff where he was before he was picked up"
  CStaffHQ_DropStaff(staff ? staff->GetMapId() : 0);
}

// ---- First-person target ----

bool CMMFirstPersonTarget::Accepts(uint16_t cellId) {
  CMap* map = MAP_World();
  CMapCell* c = map && cellId ? map->GetMapCell(cellId) : nullptr;
  if (!c) return false;
  // An outside cell passes only when it has MAPFLAG_STATUS_10 and is walkable as well.
  if (c->IsFlag(MAPFLAG_OUTSIDE) && !(c->IsFlag(MAPFLAG_STATUS_10) && c->IsWalkable())) return false;
  const CTrackCell* t = c->GetTrackCellEquiv();
  // For such a cell the hoarding test is made on its parent track cell; a cell with no track
  // equivalent passes.
  if (t && t->IsTrackX()) t = map->GetTrackCell(t->mParentID);
  return !(t && t->IsHoarding());
}

void CMMFirstPersonTarget::OnAssign() { gUIInterface.SetGameWindowCursor(19); }

void CMMFirstPersonTarget::OnMouseMove(int32_t, int32_t, int32_t, int32_t) {
  // With no cell pointed at, the cursor keeps its last shape.
  if (!gIntrface.mPointedCell) return;
  int32_t x, y;
  PointedXY(&x, &y);
  LLCM_MouseMoved(x, y, 0);
  gUIInterface.SetGameWindowCursor(Accepts(gIntrface.mPointedCell) ? 19 : 8);
}

void CMMFirstPersonTarget::OnLeftClick(int32_t, int32_t) {
  gUIInterface.SetGameWindowCursor(1);
  if (!gIntrface.mPointedCell) return;
  int32_t x, y;
  PointedXY(&x, &y);
  // A ride under the pointer takes precedence over the cell: if its UI type is 0 it is entered
  // directly. Anything else falls through to the walk-around test.
  uint16_t id = 0;
  LLCR_OverRide(&id, x, y);
  CThing* t = GetThing(id);
  if (t && t->mModel == CThing::MODEL_OBJECT) {
    CObject* ride = static_cast<CObject*>(t);
    const RideInfo* info = gRideDatabase.GetRideInfo(ride->mId);
    if (info && info->mUIType == 0) {
      ride->GoFirstPerson(0);
      // Handing over deletes this mode, so the return must follow without touching members.
      CMouse::HandOverMouse();
      return;
    }
  }
  if (Accepts(gIntrface.mPointedCell)) {
    ToggleFirstPersonWalkAround();
    CMouse::HandOverMouse();
    // Set last, so it overrides a cursor chosen while the new mode was assigned. It uses only
    // globals, as this object is already deleted.
    gUIInterface.SetGameWindowCursor(0);
  } else {
    gUIInterface.SetGameWindowCursor(8);
  }
}
