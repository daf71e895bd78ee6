// The mouse tools of the editing system: what a pointer move, a left press and a left release do in
// each edit mode. A move previews and judges, a release does the work and is recorded first, so a
// replay of the recording lays the same cells.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "base/log.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/object.h"
#include "game/interface/UIInterface.h"
#include "game/people/staff.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/world/cell_tools.h"
#include "game/world/cell_tools_internal.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/map.h"
#include "game/world/park_fence.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_cell.h"
#include "game/world/track_walks.h"
#include "game/world/world.h"


namespace {

// Where a track ride's track starts and ends, read from its origin cell and rotation: the first
// block, the start's direction and the end block, which the track tools work from.
void TakeTrackEnds(int x, int y, int rotation) {
  int fx = x, fy = y, ex = x, ey = y;
  gLLCCTrackStartDir = LLCR_OffsetStartOfTrack(&fx, &fy, rotation);
  LLCR_OffsetEndOfTrack(&ex, &ey, rotation);
  gLLCCFirstBlockX = fx, gLLCCFirstBlockY = fy;
  gLLCCE034 = ex, gLLCCE038 = ey;
}

struct ToolState {
  int32_t hoverX = 0, hoverY = 0;
  uint8_t buttonHeld = 0;
  uint8_t pointerOnAnchor = 0;
  int32_t illegal = 0;
  int32_t placeX = 0, placeY = 0;
  ThingId currentObject = 0;
  int32_t originX = -1, originY = -1, objectRotation = -1;
  uint16_t previousAnchorCell = 0;
  int32_t queueStartX = -1, queueStartY = -1;
  bool queueStartWaiting = false;
  uint16_t trackStartCell = 0;
  uint16_t firstPick = 0, secondPick = 0;
  int16_t firstSegment = -1, secondSegment = -1;
  ThingId selectedPerson = 0;
  int32_t lineClicks = 0;
};
ToolState gTool;

bool Replaying() { return gActionRecorder.IsReplaying(); }

// The visitor or staff member the interface has selected, by thing id (0 for none).
ThingId SelectedPersonId() {
  const CThing* person = gUIInterface.GetSelectedPeep();
  return person ? person->GetThingId() : 0;
}

CMap* Map() { return MAP_World(); }

CMapCell* CellAt(int x, int y) {
  CMap* map = Map();
  return map ? map->GetMapCell(x, y) : nullptr;
}

bool HasAnchor() {
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  return ax != -1 || ay != -1;
}

void Snap(int* x, int* y) {
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  if (std::abs(*x - ax) < std::abs(*y - ay)) *x = ax;
  else *y = ay;
}

void Line(int32_t step, int ax, int ay, int x, int y) { LLCC_DrawLine(step, ax, ay, &x, &y); }
bool LineOk(int32_t step, int ax, int ay, int x, int y) { return LLCC_DrawLine(step, ax, ay, &x, &y); }

void ClearPreview() {
  LLCM_SetIllegalPlacement(0);
  LLCC_ClearPreviewFlags();
  DC_ResetSquareFaceListPtr();
  gLLCCDE0B8 = gLLCCDE0B4 = 0;
}

// The outline of a rectangle between the anchor and a point, in cell lines of a mode, or for the
// land purchase in track lines along the fence's 2-cell grid.
void PreviewOutline(int32_t mode, int x, int y) {
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  const int x0 = std::min(ax, x), x1 = std::max(ax, x), y0 = std::min(ay, y), y1 = std::max(ay, y);
  const int32_t step = mode | OP_PREVIEW;
  const bool fence = mode == EDIT_BUY_LAND;
  const int s = fence ? 2 : 1;
  auto edge = [&](int fx, int fy, int tx, int ty) {
    if (fence) LLCC_DrawTrackLine(step, fx, fy, &tx, &ty);
    else Line(step, fx, fy, tx, ty);
  };
  if (x1 == x0) {
    edge(x1, y0, x1, y0);
    edge(x1, y1, x1, y1);
  } else {
    edge(x0 + s, y0, x1 - s, y0);
    edge(x0 + s, y1, x1 - s, y1);
  }
  edge(x1, y0, x1, y1);
  edge(x0, y1, x0, y0);
}

int32_t RidePrice(const RideInfo* info, ObjectId type) {
  if (!info) return 0;
  const CRideBalance& b = info->mBalance;
  return b.Int("UsageInfo", "GoldenTicketCost") == 0 || GoldenTicketControl().HasBeenBought(type)
             ? b.Int("Upgrades", "CostOfUpgrade", 0)
             : 0;
}

CBankAccount* Bank() {
  CThing* t = gWorld ? gWorld->GetBankAccount() : nullptr;
  return t && t->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(t) : nullptr;
}

CTrackCell* TrackBlockAt(int x, int y);

// An upgrade is put onto the edited ride's station: the point goes onto the track's 2-cell grid,
// the upgrade turns as the pointed block runs, and it is shifted by its type's adjustment for that
// turn and by the ride's own turn.
void UpgradeOntoStation(const RideInfo& info) {
  int gx, gy;
  LLCM_TrackCellBoundary(gTool.originX, gTool.originY, &gTool.placeX, &gTool.placeY, &gx, &gy);
  if (const CTrackCell* block = TrackBlockAt(gTool.placeX, gTool.placeY); block && block->IsTrack()) {
    const uint8_t d = block->GetDirection();
    const int rotation = d == 1 ? 0 : d == 4 ? 270 : d == 16 ? 180 : d == 64 ? 90 : -1;
    if (rotation >= 0) LLCC_SetRideRotation(rotation, false);
  }
  // The type's own shift of the upgrade's place, by the rotation it is placed at.
  static constexpr struct {
    int rotation;
    const char* x;
    const char* y;
  } kAdjust[] = {{0, "NorthXAdjust", "NorthYAdjust"},
                 {90, "WestXAdjust", "WestYAdjust"},
                 {180, "SouthXAdjust", "SouthYAdjust"},
                 {270, "EastXAdjust", "EastYAdjust"}};
  for (const auto& a : kAdjust)
    if (a.rotation == LLCC_GetRideRotation())
      gTool.placeX += info.mBalance.Int("Bumper", a.x), gTool.placeY += info.mBalance.Int("Bumper", a.y);
  if (gTool.objectRotation == 180) gTool.placeX -= 1, gTool.placeY += 1;
  else if (gTool.objectRotation == 270) gTool.placeY += 1;
  else if (gTool.objectRotation == 90) gTool.placeX -= 1;
}

void RidePreview(int x, int y, bool move) {
  gTrackCostFree = 1;
  const ObjectId type = LLCC_SystemGetRide();
  const RideInfo* info = gRideDatabase.GetRideInfo(type);
  LLCC_SystemSetSessionCost(RidePrice(info, type));
  if (!move && !Replaying()) {
    CBankAccount* bank = Bank();
    if (bank && bank->GetBalance() < LLCC_SystemGetSessionCost()) {
      LLCM_SetIllegalPlacement(1);
      gLLCCC210 = 1;
      gLLCCC204 = 1;
    }
  }
  gLLCRRideBlocked = 0;
  gTool.placeX = x;
  gTool.placeY = y;
  if (info) gLLCCDE0B8 = info->mBalance.Int("Info", "OverwritePriority");
  if (info && !move && LLCC_SystemGetUpgradeTrackKind() && CMap::IsXYValid(x, y)) UpgradeOntoStation(*info);
  gTool.hoverX = gTool.placeX;
  gTool.hoverY = gTool.placeY;
  const int rotation = LLCC_GetRideRotation();
  if (!LLCR_PlaceRide(gTool.placeX, gTool.placeY, 4, rotation, 0, 1)) gLLCRRideBlocked = 1;
  LLCR_PlaceRide(gTool.placeX, gTool.placeY, 4, rotation, 0, 0);
  if (gLLCRRideBlocked) LLCM_SetIllegalPlacement(1);
  gTrackCostFree = 0;
}

void EndLine() {
  LLCC_SystemSetAnchor(-1, -1);
  gLLCCE288 = gLLCCE28C = 128;
  LLCC_SystemSetMode(0, false);
}

void LineTool(int mode, int x, int y) {
  if (!Replaying()) TOOL_SoundEvent(101, x * 10, y * 10);
  gLLCCDE0B8 = mode == EDIT_PATH ? 2 : 3;
  if (!HasAnchor()) {
    CMapCell* start = CellAt(x, y);
    if (!start || start->ConnectionType(mode, 0) == 1) return;
    LLCC_SystemSetAnchor(x, y);
    LLCC_SystemResetClickStack();
    LLCC_SystemAddToClickStack(x, y);
    if (mode == EDIT_PATH) CAdvisor_QueueRequest(184);
    gTool.lineClicks = 0;
    return;
  }
  if (++gTool.lineClicks == 3) CAdvisor_QueueRequest(214);
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  Snap(&x, &y);
  const bool onAnchor = x == ax && y == ay;
  bool failed = false;
  if (!onAnchor || LLCC_SystemGetClickStackEntries() == 1) {
    LLCC_SystemAddToClickStack(x, y);
    for (int32_t step : std::initializer_list<int32_t>{OP_CLEAR, mode, OP_LINK, OP_DIRECTION}) Line(step, ax, ay, x, y);
    gTool.queueStartWaiting = false;
    for (int32_t step : {OP_BRIDGE, OP_FIX_BRIDGES, OP_PARENT}) Line(step, ax, ay, x, y);
    failed = !LineOk(OP_TILE, ax, ay, x, y);
  }
  const bool joined = gLLCCC208 != 0;
  if (mode == EDIT_QUEUE) {
    if (CObject* object = LLCM_GetCurrentObject()) object->RecalculateBackOfQueue();
    if (!Replaying() && joined) TOOL_SoundEvent(139, x * 10, y * 10);
  }
  if (onAnchor || failed) {
    EndLine();
    if (mode == EDIT_QUEUE && !Replaying() && !joined) CAdvisor_QueueRequest(337);
  } else {
    LLCC_SystemSetAnchor(x, y);
  }
}

// Lays the start cell of a queue and ends the tool when it lies on a path.
void StartQueueAt(int qx, int qy, bool keepWaiting) {
  LLCC_SystemAddToClickStack(qx, qy);
  if (!keepWaiting) gTool.queueStartWaiting = false;
  for (int32_t step : {OP_BRIDGE, OP_FIX_BRIDGES, OP_PARENT, OP_TILE}) Line(step, qx, qy, qx, qy);
  if (CObject* object = LLCM_GetCurrentObject()) object->RecalculateBackOfQueue();
  gLLCCE288 = gLLCCE28C = 128;
  const CMapCell* c = CellAt(qx, qy);
  if (c && c->IsPath()) LLCC_SystemSetMode(0, false);
}

// One track block laid where it stands (a line from the block to itself), step by step.
void TrackBlockSteps(int x, int y, std::initializer_list<int32_t> steps) {
  for (int32_t step : steps) {
    int ex = x, ey = y;
    LLCC_DrawTrackLine(step, x, y, &ex, &ey);
  }
}

// The direction a track ride's track leaves its start block, by the ride's rotation.
uint8_t StartBlockDirection(int rotation) {
  switch (rotation) {
    case 90: return 1;
    case 180: return 64;
    case 270: return 16;
    default: return 4;
  }
}

// A placed track ride's two track ends: the first piece after the start blocks, which the player's
// track leaves from, and the end block before them, which it comes back to. The end block is linked
// to the start blocks, so a track laid round to it closes.
void LayTrackEnds(const LLCR_PRR& placed, int kind, bool move) {
  const int32_t mode = kind == 1 ? EDIT_KART : EDIT_WATER;
  LLCR_PRR copy = placed;
  int tx = -1, ty = -1;
  if (LLCR_StartTrack(&copy, &tx, &ty, kind)) LLCC_SystemSetAnchor(tx, ty);
  LLCC_SystemResetClickStack();
  LLCC_SystemSetModeNR(mode, false);
  const int rotation = LLCC_GetRideRotation();
  if (tx != -1) {
    TrackBlockSteps(tx, ty, {OP_CLEAR, mode, OP_LINK});
    if (move) {
      TrackBlockSteps(tx, ty, {OP_DIRECTION});
    } else if (CTrackCell* start = Map() ? Map()->GetTrackCell(tx, ty) : nullptr) {
      start->ModifyDirection(StartBlockDirection(rotation));
    }
    TrackBlockSteps(tx, ty, {OP_PARENT, OP_BRIDGE, OP_FIX_BRIDGES, OP_TILE});
    LLCC_SystemAddToClickStack(tx, ty);
  }
  const CObject* object = LLCM_GetCurrentObject();
  const int ox = object ? object->CellX() : placed.mTopLeftX, oy = object ? object->CellY() : placed.mTopLeftY;
  TakeTrackEnds(ox, oy, rotation);
  const int fx = gLLCCFirstBlockX, fy = gLLCCFirstBlockY, ex = gLLCCE034, ey = gLLCCE038;
  CTrackCell* end = Map() ? Map()->GetTrackCell(ex, ey) : nullptr;
  if (!end) return;
  TrackBlockSteps(ex, ey, {OP_CLEAR, mode, OP_LINK});
  const uint8_t towards = fx < ex ? DIR_MINUS_X : fx > ex ? DIR_PLUS_X : fy < ey ? DIR_MINUS_Y : DIR_PLUS_Y;
  end->ModifyNeighbours(towards);
  if (CTrackCell* next = end->GetNeighbouringCell(towards, 2)) next->ModifyNeighbours(OPPOSITE(towards));
  if (move) TrackBlockSteps(ex, ey, {OP_DIRECTION});
  TrackBlockSteps(ex, ey, {OP_PARENT, OP_BRIDGE, OP_FIX_BRIDGES, OP_TILE});
}

void RidePlacementClick(int x, int y, uint16_t modifiers, bool move) {
  LLCR_PRR* record = LLCR_PlaceRideBlock(x, y, 4, LLCC_GetRideRotation(), 1, 0);
  if (!record) return;  // nothing was placed
  const LLCR_PRR placed = *record;
  if (!LLCC_SystemGetRideQueue()) {
    if (modifiers != 12) {
      LLCC_SystemSetModeNR(0, false);
      LLCC_SetRideRotation(0, false);
    }
    return;
  }
  const int kind = LLCC_SystemGetRideTrack();
  if (kind) {
    LLCR_PRR copy = placed;
    int qx = -1, qy = -1;
    if (LLCR_StartQueue(&copy, &qx, &qy)) {
      gTool.queueStartWaiting = true;
      gTool.queueStartX = qx;
      gTool.queueStartY = qy;
    }
    if (kind == 1 || kind == 2) LayTrackEnds(placed, kind, move);
    CObject* object = LLCM_GetCurrentObject();
    if (object && !LLCC_SystemGetUpgradeTrackKind()) {
      object->mIsTrackRideValid = 0;
      gTool.objectRotation = object->mAngle;
      gTool.originX = object->CellX();
      gTool.originY = object->CellY();
      gLLCCDB68 = object->GetMapId();
      if (kind != 3) {
        TakeTrackEnds(object->CellX(), object->CellY(), object->mAngle);
      } else {
        gLLCCFirstBlockX = gLLCCE034 = object->CellX();
        gLLCCFirstBlockY = gLLCCE038 = object->CellY();
      }
    }
  }
  LLCR_PRR copy = placed;
  int qx = -1, qy = -1;
  CMapCell* queueStart = LLCR_StartQueue(&copy, &qx, &qy);
  LLCC_SystemSetAnchor(qx, qy);
  gTool.queueStartWaiting = queueStart != nullptr;
  gTool.queueStartX = qx;
  gTool.queueStartY = qy;
  LLCC_SystemResetClickStack();
  LLCC_SystemSetModeNR(EDIT_QUEUE, false);
  if (queueStart && !(qx == x && qy == y)) StartQueueAt(qx, qy, move);
  if (modifiers != 12) LLCC_SetRideRotation(0, false);
}

void ClearLand(int x, int y) {
  if (!HasAnchor()) {
    LLCC_SystemSetAnchor(x, y);
    return;
  }
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  LLCC_Kill_Them_KILL_THEM_ALL(ax, ay, x, y);
  LLCC_SystemSetAnchor(-1, -1);
  LLCC_SystemSetMode(0, false);
}

void PatrolArea(int x, int y) {
  if (!HasAnchor()) {
    LLCC_SystemSetAnchor(x, y);
    gTool.selectedPerson = SelectedPersonId();
    return;
  }
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  if (gTool.selectedPerson)
    CStaff_SetPatrolArea(gTool.selectedPerson, CMap::IdOf(std::min(ax, x), std::min(ay, y)),
                         CMap::IdOf(std::max(ax, x), std::max(ay, y)));
  LLCC_SystemSetAnchor(-1, -1);
  LLCC_SystemSetMode(0, false);
}

bool TrackLineOk(int32_t step, int ax, int ay, int* x, int* y) { return LLCC_DrawTrackLine(step, ax, ay, x, y); }

void RepairBridges(bool first) {
  if (CObject* object = LLCM_GetCurrentObject()) {
    LLCR_FixBridges(object, first, false, false);
    LLCR_FixBridgesReverse(object, !first, false, false);
  }
}

// A finished track hands over to its waiting queue, or ends the tool.
void QueueAfterTrack(int x, int y, uint16_t modifiers) {
  if (!gTool.queueStartWaiting) {
    if (modifiers != 12) LLCC_SystemSetMode(0, false);
    return;
  }
  LLCM_ClearTrackEdit();
  LLCC_SystemClearUpgradeTrackKind();
  gLLCRRideBlocked = 0;
  LLCC_SystemResetClickStack();
  LLCC_SystemSetModeNR(EDIT_QUEUE, false);
  const int qx = gTool.queueStartX, qy = gTool.queueStartY;
  LLCC_SystemSetAnchor(qx, qy);
  if (x == qx && y == qy) return;
  LLCC_SystemAddToClickStack(qx, qy);
  gTool.queueStartWaiting = false;
  for (int32_t step : {OP_BRIDGE, OP_FIX_BRIDGES, OP_PARENT, OP_TILE}) Line(step, qx, qy, qx, qy);
  const CMapCell* c = CellAt(qx, qy);
  if (c && c->IsPath()) LLCC_SystemSetMode(0, false);
}

void TrackLineTool(int mode, int x, int y, uint16_t modifiers) {
  if (!Replaying()) TOOL_SoundEvent(206, x * 10, y * 10);
  if (!HasAnchor()) {
    LLCC_SystemSetAnchor(x, y);
    LLCC_SystemResetClickStack();
    LLCC_SystemAddToClickStack(x, y);
    CAdvisor_QueueRequest(204);
    return;
  }
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  Snap(&x, &y);
  const bool moved = x != ax || y != ay;
  const bool closing = x == gLLCCFirstBlockX && y == gLLCCFirstBlockY;
  if (moved || closing) {
    int tx = x, ty = y;
    const std::initializer_list<int32_t> steps = {OP_CLEAR,  mode,      OP_LINK,       OP_DIRECTION,
                                                  OP_PARENT, OP_BRIDGE, OP_FIX_BRIDGES};
    for (int32_t step : steps) {
      tx = x, ty = y;
      TrackLineOk(step, ax, ay, &tx, &ty);
    }
    tx = x, ty = y;
    const bool ok = TrackLineOk(OP_TILE, ax, ay, &tx, &ty);
    LLCC_SystemAddToClickStack(tx, ty);
    if (moved && ok) {
      LLCC_SystemSetAnchor(tx, ty);
      RepairBridges(false);
      return;
    }
  }
  CObject* object = LLCM_GetCurrentObject();
  const int complete = LLCC_BuildTrackDB(false);
  if (object) {
    object->mIsTrackRideValid = complete;
    if (complete && object->IsOpenable()) object->Reopen();
    // The walk from the start flashes the open end the player left: a closed track has none to flash.
    LLCR_FixBridges(object, true, false, false);
    LLCR_FixBridgesReverse(object, false, false, false);
    LLCC_SetTrackAnim(object, false);
    if (!complete) LLCC_SetTrackAnimReverse(object, false);
  }
  LLCC_SystemSetAnchor(-1, -1);
  gLLCCE288 = gLLCCE28C = 128;
  QueueAfterTrack(x, y, modifiers);
}

void FenceLineTool(int x, int y) {
  if (!HasAnchor()) {
    LLCC_SystemSetAnchor(x, y);
    LLCC_SystemResetClickStack();
    LLCC_SystemAddToClickStack(x, y);
    return;
  }
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  Snap(&x, &y);
  const bool moved = x != ax || y != ay;
  if (moved || (x == gHoardingRight && y == gHoardingBottom)) {
    const std::initializer_list<int32_t> steps = {CELL_HOARDING, OP_LINK,        OP_DIRECTION,
                                                  OP_BRIDGE,     OP_FIX_BRIDGES, OP_TILE};
    for (int32_t step : steps) {
      int tx = x, ty = y;
      TrackLineOk(step, ax, ay, &tx, &ty);
    }
    LLCC_SystemAddToClickStack(x, y);
  }
  if (!moved) {
    LLCC_SystemSetAnchor(-1, -1);
    gLLCCE288 = gLLCCE28C = 128;
    LLCC_SystemSetMode(0, false);
  } else {
    LLCC_SystemSetAnchor(x, y);
  }
}

void PylonTool(int x, int y) {
  if (!Replaying()) TOOL_SoundEvent(101, x * 10, y * 10);
  CoasterAcceptLeftMouseClick(0);
  CAdvisor_QueueRequest(205);
  LLCC_SystemAddToClickStack(x, y);
  for (int32_t step : std::initializer_list<int32_t>{OP_CLEAR, CELL_PYLON, OP_PARENT, OP_PYLON}) Line(step, x, y, x, y);
  if (LineOk(OP_TILE, x, y, x, y)) {
    CTrackCell* twin = Map() ? Map()->GetTrackCell(x, y) : nullptr;
    PlacePylon(x, y, 0, twin ? &twin->mMeshInstance : nullptr);
    return;
  }
  EndTrack(0);
  QueueAfterTrack(x, y, 0);
}

// The buy-land pointer: kept off the map's rim, then onto the fence's 2-cell grid.
void ClampToFenceGrid(int* x, int* y) {
  *x = std::clamp(*x, 1, gLLCCWidth - 2);
  *y = std::clamp(*y, 1, gLLCCHeight - 3);
  int ox, oy;
  LLCM_TrackCellBoundary(gHoardingRight, gHoardingBottom, x, y, &ox, &oy);
}

// A purchase, made or refused, ends the tool.
void EndBuyLand() {
  LLCC_SystemSetAnchor(-1, -1);
  LLCC_SystemSetMode(0, false);
  gUIInterface.SetGameWindowCursor(0);
}

void BuyLand(int x, int y) {
  ClampToFenceGrid(&x, &y);
  if (!HasAnchor()) {
    LLCC_SystemSetAnchor(x, y);
    LLCC_CreateCurrentHoardingImage();
    KellsUtilities::UDebug("land purchase: first corner at (%d,%d)\n", x, y);
    return;
  }
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  if (LLCC_IsHoardingEditLegal(ax, ay, x, y, true)) {
    LLCC_ReviseHoarding(ax, ay, x, y);
    const int32_t price = LLCC_SystemGetSessionCost();
    if (CBankAccount* bank = Bank()) bank->MakeWithdrawal(static_cast<uint32_t>(price));
    KellsUtilities::UDebug("land purchase: (%d,%d) to (%d,%d) bought for %d\n", ax, ay, x, y, static_cast<int>(price));
  } else {
    KellsUtilities::UDebug("land purchase: (%d,%d) to (%d,%d) refused\n", ax, ay, x, y);
  }
  EndBuyLand();
}

// An upgrade put onto a track ride's station: the ride on that track becomes the edited one, its
// track ride is made afresh round the upgrade, and the station's bridges and the track database are
// rebuilt under it.
void UpgradePlacement(int x, int y, uint16_t modifiers) {
  gTrackCostFree = 1;
  gTool.queueStartWaiting = false;
  gTool.trackStartCell = 0;
  LLCM_SetCurrentObject(false);
  const CTrackCell* block = TrackBlockAt(x, y);
  if (block && block->IsTrack()) {
    uint16_t id = 0;
    if (const CMapCell* root = block->mParentID ? CCellBase::MapCellOf(block->mParentID) : nullptr)
      LLCR_OverRide(&id, root->X(), root->Y());
    CThing* thing = GetThing(id);
    if (thing && thing->mModel == CThing::MODEL_OBJECT) {
      auto* ride = static_cast<CObject*>(thing);
      gTool.currentObject = ride->GetThingId();
      BMP_FreeTrack(ride->mTrackRideHandle);
      LLCR_PlaceRide(x, y, 4, LLCC_GetRideRotation(), 1, 0);
      LLCM_RebuildUpgradeBridges(x, y);
      gTool.originX = ride->CellX();
      gTool.originY = ride->CellY();
      gTool.objectRotation = ride->mAngle;
      // The upgrade was turned as the pointed block runs; the track's walk starts from the ride's
      // own start block, which lies as the ride stands.
      LLCC_SetRideRotation(ride->mAngle, false);
      TakeTrackEnds(gTool.originX, gTool.originY, ride->mAngle);
      ride->mIsTrackRideValid = LLCC_BuildTrackDB(false);
      if (ride->mIsTrackRideValid) {
        LLCC_SetTrackAnim(ride, true);
        if (ride->IsOpenable()) ride->Reopen();
      } else {
        LLCC_SetTrackAnim(ride, false);
        LLCC_SetTrackAnimReverse(ride, false);
      }
    }
  }
  if (modifiers != 12) {
    LLCC_SystemSetModeNR(0, false);
    LLCC_SystemClearUpgradeTrackKind();
  }
  LLCC_SetRideRotation(0, false);
  gTrackCostFree = 0;
}

// A click on a track ride in a track-edit mode: an unfinished track is laid on from its open end.
// On a finished track the first click picks a piece and the second, on a later piece of the same
// track, cuts the stretch between them out (each piece refunded as it goes); the track, now open, is
// then laid on from its open end.
void TrackSectionPick(int mode, int x, int y) {
  CObject* object = LLCM_GetCurrentObject();
  if (!object) return;
  const int laying = mode == EDIT_KART_EDIT ? EDIT_KART : EDIT_WATER;
  auto layOn = [&] {
    LLCC_SystemConstructTrackClickStack(object);
    LLCC_SystemSetModeNR(laying, false);
  };
  if (!object->mIsTrackRideValid) {
    layOn();
    return;
  }
  // The track's walks count from its start block, which lies as the ride stands.
  LLCC_SetRideRotation(object->mAngle, false);
  CTrackCell* picked = TrackBlockAt(x, y);
  const bool piece = picked && picked->IsTrack() && !picked->IsTrackStartBlock();
  if (!gTool.firstPick) {
    if (piece && picked->ConnectionType(mode, 0, 0) != 1) {
      gTool.firstPick = picked->GetId();
      gTool.firstSegment = picked->GetSegmentNumber();
    }
    object->mIsTrackRideValid = LLCC_BuildTrackDB(true);
    if (!object->mIsTrackRideValid) layOn();
    else if (object->IsOpenable()) object->Reopen();
    gTool.buttonHeld = 0;
    return;
  }
  CTrackCell* first = Map() ? Map()->GetTrackCell(gTool.firstPick) : nullptr;
  if (first && piece && picked->ConnectionType(mode, 0, 0) == 9) {
    const bool pickedLater = picked->GetSegmentNumber() >= gTool.firstSegment;
    LLCC_TraceTrack(pickedLater ? first : picked, pickedLater ? picked : first, 1);
    LLCC_FixFirstBlock(false);
    if (!LLCR_FixBridges(object, true, false, false)) LLCR_FixBridgesReverse(object, false, false, false);
    LLCM_ClearTrackEdit();
    LLCC_SystemSetAnchor(picked->X(), picked->Y());
    object->mIsTrackRideValid = LLCC_BuildTrackDB(false);
    if (object->mIsTrackRideValid) {
      LLCC_SetTrackAnim(object, true);
      if (object->IsOpenable()) object->Reopen();
      LLCC_SystemSetModeNR(0, false);
    } else {
      LLCC_SetTrackAnim(object, false);
      LLCC_SetTrackAnimReverse(object, false);
      layOn();
    }
  } else {
    LLCC_SystemSetMode(0, false);
  }
  RepairBridges(false);
}

// The block of a track under the pointer, or the block it belongs to.
CTrackCell* TrackBlockAt(int x, int y) {
  CTrackCell* c = Map() ? Map()->GetTrackCell(x, y) : nullptr;
  if (c && c->IsTrackX()) c = const_cast<CTrackCell*>(c->Origin());
  return c;
}

// The track-edit pointer: the tool follows the edited ride's kind of track. An unfinished track is
// laid on from its open end; on a finished one the pointed block is shown until a first pick, then
// the stretch from the pick to the pointed block, which the second pick would cut.
void StartTrackEditMode(int x, int y) {
  CObject* object = LLCM_GetCurrentObject();
  if (!object) return;
  if (const RideInfo* info = gRideDatabase.GetRideInfo(object->mId)) {
    LLCC_SystemSetRideQueue(info->mBalance.Int("Info", "HasQueue") ? 1 : 0);
    const int kind = info->mBalance.Int("Bumper", "WhichTrackType");
    LLCC_SystemSetRideTrack(kind);
    const int mode = kind == 1 ? EDIT_KART_EDIT : kind == 2 ? EDIT_WATER_EDIT : kind == 4 ? EDIT_FENCE_EDIT : 0;
    if (mode && LLCC_SystemGetMode() != mode) LLCC_SystemSetModeNR(mode, true);
  }
  if (!gLLCCDB68) return;
  const int mode = LLCC_SystemGetMode();
  LLCC_SetRideRotation(object->mAngle, false);
  int ex = object->CellX(), ey = object->CellY();
  LLCR_OffsetEndOfTrack(&ex, &ey, object->mAngle);
  gLLCCE034 = ex, gLLCCE038 = ey;
  int sx = object->CellX(), sy = object->CellY();
  gLLCCTrackStartDir = LLCR_OffsetStartOfTrack(&sx, &sy, object->mAngle);
  int gx, gy;
  LLCM_TrackCellBoundary(sx, sy, &x, &y, &gx, &gy);
  gTool.hoverX = x;
  gTool.hoverY = y;
  if (!gTool.firstPick) {
    int px = x, py = y;
    LLCM_CoverUpgrade(&px, &py);
    int tx = px, ty = py;
    LLCC_DrawTrackLine(mode | OP_PREVIEW, px, py, &tx, &ty);
  }
  if (!object->mIsTrackRideValid) {
    LLCC_SystemConstructTrackClickStack(object);
    // The blueprint starts at the open end rather than gliding in from elsewhere.
    int ax, ay;
    LLCC_SystemGetAnchor(&ax, &ay);
    gDynamicCellF9BC4 = static_cast<float>(ax * 10);
    gDynamicCellF9BC0 = static_cast<float>(ay * 10);
    return;
  }
  if (!gTool.firstPick) return;
  CTrackCell* first = Map() ? Map()->GetTrackCell(gTool.firstPick) : nullptr;
  CTrackCell* hovered = TrackBlockAt(x, y);
  int cx = x, cy = y;
  LLCM_CoverUpgrade(&cx, &cy);
  CTrackCell* covered = TrackBlockAt(cx, cy);
  CTrackCell* second = hovered;
  if (covered && (!second || covered->GetSegmentNumber() > second->GetSegmentNumber())) second = covered;
  if (!second || !second->IsTrack() || second->ConnectionType(mode, 0, 0) != 9) {
    second = first;
    LLCM_SetIllegalPlacement(0);
    gLLCCC210 = gLLCCC214 = 0;
  }
  if (!first || !second) return;
  gTool.secondPick = second->GetId();
  gTool.secondSegment = second->GetSegmentNumber();
  const bool secondLater = gTool.secondSegment >= gTool.firstSegment;
  LLCC_TraceTrack(secondLater ? first : second, secondLater ? second : first, 0);
}

}  // namespace

void LLCM_Reset() {
  gTool = ToolState{};
  gLLCCDE0B8 = gLLCCDE0B4 = 0;
}
void LLCM_ClearTrackEdit() {
  gTool.firstPick = gTool.secondPick = 0;
  gTool.firstSegment = gTool.secondSegment = -1;
}

void LLCM_SetIllegalPlacement(int refused) { gTool.illegal = refused; }
int LLCM_GetIllegalPlacement() { return gTool.illegal; }
void LLCM_GetHover(int* x, int* y) {
  *x = gTool.hoverX;
  *y = gTool.hoverY;
}
int32_t LLCM_GetLinePriority() { return gLLCCDE0B8; }
void LLCM_SetLinePriority(int32_t priority) { gLLCCDE0B8 = priority; }
int32_t LLCM_GetPointedRidePriority() { return gLLCCDE0B4; }
void LLCM_GetQueueStart(int* x, int* y) {
  *x = gTool.queueStartWaiting ? gTool.queueStartX : -1;
  *y = gTool.queueStartWaiting ? gTool.queueStartY : -1;
}

void LLCM_TrackCellBoundary(int originX, int originY, int* x, int* y, int* outX, int* outY) {
  auto floorDiv2 = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
  *x = originX + 2 * floorDiv2(*x - originX);
  *y = originY + 2 * floorDiv2(*y - originY);
  *outX = *x;
  *outY = *y;
}

CObject* LLCM_GetCurrentObject() {
  CThing* t = GetThing(gTool.currentObject);
  return t && t->mModel == CThing::MODEL_OBJECT && !t->IsDead() ? static_cast<CObject*>(t) : nullptr;
}

uint16_t LLCM_CurrentObjectQueueEntrance() {
  const CObject* object = LLCM_GetCurrentObject();
  return object ? object->mEntryPos : 0;
}

void LLCM_SetCurrentObject(bool record) {
  gTool.previousAnchorCell = gLLCCDB68;
  gLLCCDB68 = 0;
  gTool.originX = gTool.originY = gTool.objectRotation = -1;
  CObject* object = gUIInterface.GetSelectedObject();
  gTool.currentObject = object ? object->GetThingId() : 0;
  // Track pieces laid from now on belong to this ride (the map's parent pass reads it).
  gLLCCDB48 = object ? 1 : 0;
  if (object) {
    if (object->mUpgradeParent) {
      CThing* parent = GetThing(object->mUpgradeParent);
      if (parent && parent->mModel == CThing::MODEL_OBJECT) {
        object = static_cast<CObject*>(parent);
        gTool.currentObject = object->GetThingId();
        gUIInterface.SetSelectedObject(object);
      }
    }
    gTool.originX = object->CellX();
    gTool.originY = object->CellY();
    gTool.objectRotation = object->mAngle;
    gLLCCDB68 = object->GetMapId();
    gTool.trackStartCell = gLLCCDB68;
    TakeTrackEnds(gTool.originX, gTool.originY, object->mAngle);
  }
  if (record && gLLCCDB68 != gTool.previousAnchorCell) TOOL_Record(ACTION_SET_SELECTED_OBJ, gLLCCDB68);
}

namespace {

// The cells around the track's end where the next pylon may stand, each shown with its own mark; the
// cells the map keeps for paths, rides and fences are left out.
void MarkPylonArea() {
  constexpr int32_t kPylonAreaMark = 31;  // the map answers it with its own face kind, never a refusal
  uint32_t x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  GetPotentialPylonPositionArea(&x0, &y0, &x1, &y1);
  for (uint32_t y = y0; y <= y1; ++y)
    for (uint32_t x = x0; x <= x1; ++x) {
      const CMapCell* c = CellAt(static_cast<int>(x), static_cast<int>(y));
      if (!c || c->IsFlag(MAPFLAG_OUTSIDE) || c->IsHoarding() || c->IsTrack() || c->IsEntrance() || c->IsExit() ||
          c->IsQueue() || c->IsRide() || c->IsFreeform() || (c->IsPath() && c->IsFlag(MAPFLAG_NO_MODIFY)))
        continue;
      if (IsValidPylonPosition(x, y, nullptr, 0, 0, 0, 0))
        Line(kPylonAreaMark | OP_PREVIEW, static_cast<int>(x), static_cast<int>(y), static_cast<int>(x), static_cast<int>(y));
    }
}

}  // namespace

bool LLCM_MouseMoved(int x, int y, uint16_t) {
  gTool.hoverX = x;
  gTool.hoverY = y;
  ClearPreview();
  const int mode = LLCC_SystemGetMode();
  if (mode == 0) return false;
  switch (mode) {
    case EDIT_PATH:
    case EDIT_QUEUE:
      gLLCCDE0B8 = mode == EDIT_PATH ? 2 : 3;
      LLCC_SystemSetSessionCost(0);
      if (!HasAnchor()) {
        Line(mode | OP_PREVIEW, x, y, x, y);
      } else {
        Snap(&x, &y);
        gTool.hoverX = x;
        gTool.hoverY = y;
        int ax, ay;
        LLCC_SystemGetAnchor(&ax, &ay);
        Line(mode | OP_PREVIEW, ax, ay, x, y);
      }
      break;
    case EDIT_RIDE:
    case EDIT_MOVE_RIDE:
      RidePreview(x, y, mode == EDIT_MOVE_RIDE);
      break;
    case EDIT_KART:
    case EDIT_WATER:
    case EDIT_FENCE: {
      gLLCCDE0B8 = 3;
      // The preview prices the line afresh on every move; a running total would soon pass the
      // bank balance and show every line refused.
      LLCC_SystemSetSessionCost(0);
      int ax = x, ay = y;
      if (HasAnchor()) {
        Snap(&x, &y);
        gTool.hoverX = x;
        gTool.hoverY = y;
        LLCC_SystemGetAnchor(&ax, &ay);
      }
      int ex = x, ey = y;
      LLCC_DrawTrackLine(mode | OP_PREVIEW, ax, ay, &ex, &ey);
      break;
    }
    case EDIT_BUY_LAND:
      ClampToFenceGrid(&x, &y);
      gTool.hoverX = x;
      gTool.hoverY = y;
      if (!HasAnchor()) {
        int ex = x, ey = y;
        LLCC_DrawTrackLine(EDIT_BUY_LAND | OP_PREVIEW, x, y, &ex, &ey);
      } else {
        int ax, ay;
        LLCC_SystemGetAnchor(&ax, &ay);
        // Shown as refused: the outline's blocks read the blocked flag, the cursor the refused one.
        // A release there ends the tool as any purchase does, buying nothing.
        if (!LLCC_IsHoardingEditLegal(ax, ay, x, y, true)) {
          gLLCCC210 = gLLCCC214 = 1;
          LLCM_SetIllegalPlacement(1);
        }
        PreviewOutline(EDIT_BUY_LAND, x, y);
      }
      break;
    case EDIT_KART_EDIT:
    case EDIT_WATER_EDIT:
      if (x != 0 || y != 0) StartTrackEditMode(x, y);
      break;
    case EDIT_PYLON:
    case EDIT_PYLON_MOVE:
    {
      gLLCCDE0B8 = 3;
      const bool placing = mode == EDIT_PYLON || LLCC_PylonMoveInProgress();
      if (placing) MarkPylonArea();
      Line(mode | OP_PREVIEW, x, y, x, y);
      // Refused last: the previews above only ever clear the flag.
      if (placing && !IsValidPylonPosition(static_cast<uint32_t>(x), static_cast<uint32_t>(y), nullptr, 0, 0, 0, 0))
        LLCM_SetIllegalPlacement(1);
      break;
    }
    case EDIT_CLEAR_LAND:
    case EDIT_PATROL:
      LLCC_SystemSetSessionCost(-9999);
      if (!HasAnchor()) {
        Line(mode | OP_PREVIEW, x, y, x, y);
      } else {
        // A patrol area must take in some of the park: the release of one that does not is refused
        // and gives the person none.
        int ax, ay;
        LLCC_SystemGetAnchor(&ax, &ay);
        const int x0 = std::min(ax, x), y0 = std::min(ay, y), x1 = std::max(ax, x), y1 = std::max(ay, y);
        const bool legal =
            mode == EDIT_PATROL ? LLCC_IsPatrolAreaLegal(x0, y0, x1, y1) : LLCC_IsClearLandLegal(x0, y0, x1, y1);
        if (!legal) LLCM_SetIllegalPlacement(1);
        PreviewOutline(mode, x, y);
      }
      break;
    default:
      break;
  }
  if (CMapCell* c = CellAt(gTool.hoverX, gTool.hoverY); c && c->IsRide()) {
    uint16_t id = 0;
    LLCR_OverRide(&id, gTool.hoverX, gTool.hoverY);
    CThing* t = GetThing(id);
    if (t && t->mModel == CThing::MODEL_OBJECT)
      if (const RideInfo* info = gRideDatabase.GetRideInfo(static_cast<CObject*>(t)->mId))
        gLLCCDE0B4 = info->mBalance.Int("Info", "OverwritePriority");
  }
  LLCC_SystemSetCursor();
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  gTool.pointerOnAnchor = gTool.hoverX == ax && gTool.hoverY == ay;
  return gTool.pointerOnAnchor;
}

namespace {

// The pylon picked up by the move tool is put down on the cell.
void PutDownMovedPylon(int x, int y) {
  LLCC_SystemAddToClickStack(x, y);
  for (int32_t step : std::initializer_list<int32_t>{OP_CLEAR, CELL_PYLON, OP_PARENT, OP_TILE}) Line(step, x, y, x, y);
  const uint32_t mesh = DoMovePylon(x, y);
  if (CTrackCell* twin = Map() ? Map()->GetTrackCell(x, y) : nullptr) twin->mMeshInstance = mesh;
  LLCC_ResetPylonMove();
  gModifyPylonIndex = -1;
}

}  // namespace

int LLCM_LeftMouseButtonDown(int x, int y, uint16_t modifiers, bool live) {
  gTool.buttonHeld = 1;
  if (Replaying()) {
    LLCM_SetIllegalPlacement(0);
    if (!LLCC_SystemGetUpgradeTrackKind()) LLCM_MouseMoved(x, y, modifiers);
  }
  if (live) {
    x = gTool.hoverX;
    y = gTool.hoverY;
  }
  if (!gTool.illegal) {
    if (modifiers) TOOL_Record(ACTION_LMB_DOWN_MODIFIED, x, y, modifiers);
    else TOOL_Record(ACTION_LMB_DOWN, x, y);
  }
  if (gTool.illegal || LLCC_SystemGetMode() == 0) return 1;
  if (LLCC_SystemGetMode() == EDIT_PYLON_MOVE) {
    LLCM_SetCurrentObject(false);
    if (!LLCC_PylonMoveInProgress()) CoasterAcceptLeftMouseClick(1);
    else PutDownMovedPylon(x, y);
  }
  return 1;
}

void LLCM_LeftMouseButtonUp(int x, int y, uint16_t modifiers, bool live) {
  if (Replaying() && !gLLCC4818) {
    LLCM_SetIllegalPlacement(0);
    if (!LLCC_SystemGetUpgradeTrackKind()) LLCM_MouseMoved(x, y, modifiers);
  }
  gTrackCostFree = 0;
  if (live) {
    x = gTool.hoverX;
    y = gTool.hoverY;
  }
  const int mode = LLCC_SystemGetMode();
  // A purchase's release is recorded refused or not: either way it ends the tool, and a replay must
  // end it there too.
  if ((!gTool.illegal && !gLLCC4818) || mode == EDIT_PYLON_MOVE || (mode == EDIT_BUY_LAND && !gLLCC4818)) {
    if (modifiers) TOOL_Record(ACTION_LMB_UP_MODIFIED, x, y, modifiers);
    else TOOL_Record(ACTION_LMB_UP, x, y);
  }
  if (mode == 0) gTool.selectedPerson = SelectedPersonId();
  if (gTool.illegal) {
    if (!Replaying() && gTool.buttonHeld) TOOL_SoundEvent(175, x * 10, y * 10);
    switch (mode) {
      case EDIT_PATH:
      case EDIT_QUEUE:
      case EDIT_KART:
      case EDIT_KART_EDIT:
      case EDIT_WATER:
      case EDIT_WATER_EDIT:
      case EDIT_PATROL:
        LLCC_SystemSetMode(0, false);
        break;
      case EDIT_PYLON_MOVE:
        AbortMovePylon();
        LLCM_SetIllegalPlacement(0);
        break;
      case EDIT_BUY_LAND:
        if (HasAnchor()) {
          int ax, ay;
          LLCC_SystemGetAnchor(&ax, &ay);
          KellsUtilities::UDebug("land purchase: (%d,%d) to (%d,%d) refused\n", ax, ay, x, y);
          EndBuyLand();
        }
        break;
      default:
        break;
    }
    gTool.buttonHeld = 0;
    return;
  }
  LLCM_SetCurrentObject(false);
  switch (mode) {
    case 0:
      break;
    case EDIT_PATH:
    case EDIT_QUEUE:
      LineTool(mode, x, y);
      break;
    case EDIT_RIDE:
    case EDIT_MOVE_RIDE:
      if (mode == EDIT_RIDE && LLCC_SystemGetUpgradeTrackKind()) {
        UpgradePlacement(x, y, modifiers);
        break;
      }
      gTrackCostFree = 1;
      gTool.queueStartWaiting = false;
      gTool.trackStartCell = 0;
      RidePlacementClick(x, y, modifiers, mode == EDIT_MOVE_RIDE);
      gTrackCostFree = 0;
      break;
    case EDIT_CLEAR_LAND:
      ClearLand(x, y);
      break;
    case EDIT_DELETE_RIDE:
      gTool.queueStartWaiting = false;
      gTool.trackStartCell = 0;
      LLCC_SetRideRotation(0, false);
      LLCR_DeleteRide(x, y, 0);
      break;
    case EDIT_DELETE_CELL:
      if (CMapCell* c = CellAt(x, y); c && !c->IsRide()) {
        c->Modify(OP_DELETE, 0, 0);
        c->Modify(OP_FIX_BRIDGES, 0, 0);
      }
      break;
    case EDIT_DELETE_PATH_LINE:
      if (HasAnchor()) {
        int ax, ay;
        LLCC_SystemGetAnchor(&ax, &ay);
        Line(OP_DELETE, ax, ay, x, y);
        Line(OP_FIX_BRIDGES, ax, ay, x, y);
      }
      LLCC_SystemSetAnchor(x, y);
      break;
    case EDIT_DELETE_TRACK_LINE:
      if (HasAnchor()) {
        int ax, ay, tx = x, ty = y;
        LLCC_SystemGetAnchor(&ax, &ay);
        LLCC_DrawTrackLine(OP_DELETE, ax, ay, &tx, &ty);
      }
      LLCC_SystemSetAnchor(x, y);
      break;
    case EDIT_PATROL:
      PatrolArea(x, y);
      break;
    case EDIT_KART:
    case EDIT_WATER:
      TrackLineTool(mode, x, y, modifiers);
      break;
    case EDIT_FENCE:
      FenceLineTool(x, y);
      break;
    case EDIT_BUY_LAND:
      BuyLand(x, y);
      break;
    case EDIT_PYLON:
      PylonTool(x, y);
      break;
    case EDIT_PYLON_MOVE:
      // A drag from the picked pylon puts it down where the button comes up, as a second press would.
      if (LLCC_PylonMoveInProgress()) PutDownMovedPylon(x, y);
      else CoasterAcceptLeftMouseClick(0);
      break;
    case EDIT_KART_EDIT:
    case EDIT_WATER_EDIT:
      TrackSectionPick(mode, x, y);
      break;
    case EDIT_QUEUE_EDIT:
      if (CObject* object = LLCM_GetCurrentObject()) {
        LLCC_SystemConstructQueueClickStack(object);
        object->RecalculateBackOfQueue();
        LLCC_SystemSetModeNR(EDIT_QUEUE, false);
      }
      break;
    default:
      // No pointer action or control puts the tool into the fence-section mode (the park fence moves
      // with land bought), and a fence piece never answers the pick test with a joinable block, so a
      // release there has nothing to cut.
      break;
  }
  gTool.buttonHeld = 0;
}

namespace {

// A start block of a track with a ride standing on it: the station an upgrade can be placed onto.
const CTrackCell* StationBlock(int x, int y) {
  const CTrackCell* c = CMap::IsXYValid(x, y) ? TrackBlockAt(x, y) : nullptr;
  return c && c->IsTrack() && c->IsTrackStartBlock() && c->IsFlag(TRACKFLAG_UNDER_RIDE) ? c : nullptr;
}

bool SameStation(const CTrackCell* station, int x, int y) {
  const CTrackCell* c = StationBlock(x, y);
  return c && c->mParentID == station->mParentID;
}

}  // namespace

void LLCM_CoverUpgrade(int* x, int* y) {
  const int bx = *x, by = *y;
  const CTrackCell* station = StationBlock(bx, by);
  if (!station) return;
  const struct {
    int dx, dy;
  } towards[] = {{0, -2}, {2, 0}, {0, 2}, {-2, 0}};
  for (const auto& t : towards) {
    if (!SameStation(station, bx + t.dx, by + t.dy)) continue;
    *x += t.dx;
    *y += t.dy;
  }
}

void LLCM_RebuildUpgradeBridges(int x, int y) {
  const CTrackCell* station = StationBlock(x, y);
  if (!station) return;
  int x0 = x, y0 = y, x1 = x, y1 = y;
  if (SameStation(station, x - 2, y)) x0 = x + 2, x1 = x - 4;
  else if (SameStation(station, x + 2, y)) x0 = x - 2, x1 = x + 4;
  else if (SameStation(station, x, y - 2)) y0 = y + 2, y1 = y - 4;
  else if (SameStation(station, x, y + 2)) y0 = y - 2, y1 = y + 4;
  for (int32_t step : {OP_BRIDGE, OP_FIX_BRIDGES, OP_TILE}) {
    int tx = x1, ty = y1;
    LLCC_DrawTrackLine(step, x0, y0, &tx, &ty);
  }
}

void __sinit_LLCellMouse_cpp() {
  gTool = ToolState{};
}
