#include "game/world/cell_tools_standin.h"

#include <algorithm>
#include <cstdlib>

#include "game/economy/bank_account.h"
#include "game/economy/economy_standin.h"
#include "game/economy/object.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/ride_footprints.h"
#include "game/world/rides_standin.h"
#include "game/world/world.h"

std::vector<AdviceCall> gToolAdvice;
std::vector<ToolSound> gToolSounds;
int32_t gGameWindowCursor = 0;
uint16_t gShiftKeyState = 0;
ThingId gSelectedPerson = 0;
int32_t gMouseContextChecks = 0;
std::vector<PatrolCall> gPatrolCalls;
int32_t gTrackRidesLive = 0;
int32_t gCoasterClicks[2] = {0, 0};
std::vector<PreviewFace> gPreviewFaces;
std::vector<MarkerFace> gMarkerFaces;

void CAdvisor_QueueRequest(int32_t message) { gToolAdvice.push_back({false, message}); }
void CAdvisor_CancelMessage(int32_t message) { gToolAdvice.push_back({true, message}); }
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z) { gToolSounds.push_back({event, x, z}); }

void UI_SetGameWindowCursor(int32_t cursor) { gGameWindowCursor = cursor; }
uint16_t UIInterface_GetShiftKeyState() { return gShiftKeyState; }
void UIInterface_CheckMouseContext(int32_t) { ++gMouseContextChecks; }
CObject* UIInterface_GetSelectedObject() {
  CThing* t = GetThing(gSelectedObject);
  return t && t->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}
void UIInterface_SetSelectedObject(CObject* object) { gSelectedObject = object ? object->GetThingId() : 0; }

void CStaff_SetPatrolArea(ThingId person, uint16_t from, uint16_t to) { gPatrolCalls.push_back({person, from, to}); }

namespace {
int32_t gNextTrackRide = 0;
}
int32_t BMP_CreateRide(int32_t, int32_t, int32_t, int32_t, int32_t, ObjectId) {
  ++gTrackRidesLive;
  return ++gNextTrackRide;
}
void BMP_DestroyRide(int32_t handle) {
  if (handle) --gTrackRidesLive;
}
void BMP_FreeTrack(int32_t) {}

int LLCR_FixBridges(CObject*, bool, bool, bool) { return 1; }
int LLCR_FixBridgesReverse(CObject*, bool, bool, bool) { return 1; }
int LLCC_BuildTrackDB(bool) { return 0; }
void LLCC_SetTrackAnim(CObject*, bool) {}
void LLCC_SetTrackAnimReverse(CObject*, bool) {}

void AbortMovePylon() {}
void SetCoasterEdit(CObject*, bool) {}
void CoasterAcceptLeftMouseClick(int down) { ++gCoasterClicks[down ? 1 : 0]; }

int32_t gPylonsPlaced = 0;
int32_t gCoasterEnds = 0;
void PlacePylon(int, int, int, uint32_t) { ++gPylonsPlaced; }
void EndTrack(int) { ++gCoasterEnds; }

int32_t gHoardingRevisions = 0;
int32_t gLandPrice = 0;
void LLCC_DrawInitialHoarding() {}
void LLCC_CreateCurrentHoardingImage() {}
bool LLCC_IsHoardingEditLegal(int ax, int ay, int x, int y, bool setCost) {
  const bool legal = ax != x && ay != y;
  if (setCost) LLCC_SystemSetSessionCost(legal ? gLandPrice : 0);
  return legal;
}
void LLCC_ReviseHoarding(int, int, int, int) { ++gHoardingRevisions; }

void DC_ResetSquareFaceListPtr() {
  gPreviewFaces.clear();
  gMarkerFaces.clear();
}
void DC_AddSquareFaceToList(float x, float, float z, int, int, int, float) { gMarkerFaces.push_back({x, z}); }

// ---- Cell operations ----

namespace {

std::vector<uint16_t> gRefusedCells;

CBankAccount* Bank() {
  if (!gWorld) return nullptr;
  CThing* t = gWorld->GetBankAccount();
  return t && t->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(t) : nullptr;
}

int32_t CellPrice(int32_t mode) {
  if (mode == CELL_PATH) return LLCC_SystemGetPathCost();
  if (mode == CELL_QUEUE) return LLCC_SystemGetQueueCost();
  return 0;
}

uint8_t StepDirection(int dx, int dy) {
  if (dx > 0) return DIR_PLUS_X;
  if (dx < 0) return DIR_MINUS_X;
  if (dy > 0) return DIR_PLUS_Y;
  if (dy < 0) return DIR_MINUS_Y;
  return 0;
}

void Link(CMapCell* a, uint8_t dir) {
  CMapCell* b = a->GetNeighbouringCell(dir);
  if (!b) return;
  a->ModifyNeighbours(dir);
  b->ModifyNeighbours(OPPOSITE(dir));
}

bool Occupied(const CMapCell* c) {
  const int32_t m = c->mType;
  return m != CELL_GRASS && m != CELL_PATH && m != CELL_QUEUE;
}

// Lays a mode on a cell the way the map charges for it: 0 when refused.
int ModifyType(CMapCell* c, int32_t mode) {
  if (c->mType == mode) {
    c->SetOverlapCounter(static_cast<int16_t>(c->GetOverlapCounter() + 1));
    return 1;
  }
  if ((mode == CELL_PATH || mode == CELL_QUEUE) && EDIT_ConnectionType(c, mode) == 1) {
    gRefusedCells.push_back(c->GetId());
    return 0;
  }
  const int32_t price = CellPrice(mode);
  if (price > 0 && !gTrackCostFree) {
    CBankAccount* bank = Bank();
    if (bank && !gActionRecorderReplaying && bank->GetBalance() < price) {
      gRefusedCells.push_back(c->GetId());
      return 0;
    }
    if (bank) bank->MakeWithdrawal(static_cast<uint32_t>(price));
  }
  if (mode == CELL_QUEUE && c->IsPath()) EDIT_Delete(c);
  c->mType = static_cast<CELL_MODES>(mode);
  c->SetOverlapCounter(0);
  return 1;
}

}  // namespace

int EDIT_ConnectionType(CMapCell* c, int32_t mode) {
  if (!c) return 1;
  if (mode == EDIT_DELETE_CELL || mode == EDIT_CLEAR_LAND) return 0;
  if (c->IsFlag(MAPFLAG_OUTSIDE)) return 1;
  CTrackCell* twin = c->GetTrackCellEquiv();
  const bool track = twin && (twin->mType != CELL_GRASS || twin->IsFlag(TRACKFLAG_UNDER_RIDE));
  switch (mode) {
    case CELL_PATH:
    case CELL_RIDE_FRONT_PREVIEW:
      if (track || Occupied(c) || c->IsQueue()) return 1;
      return c->IsPath() ? 11 : 0;
    case CELL_QUEUE:
      if (track || Occupied(c)) return 1;
      if (c->IsQueue()) return c->mParentID == gLLCCDB68 || c->NumberOfHVNeighbours() <= 1 ? 8 : 1;
      return 0;
    case CELL_RIDE:
    case CELL_RIDE_ENTRANCE:
    case CELL_RIDE_EXIT:
    case CELL_PYLON:
      return track || Occupied(c) || c->IsQueue() ? 1 : 0;
    case CELL_KART_TRACK:
    case CELL_WATER_TRACK:
      return c->mType == CELL_GRASS && !track ? 0 : 1;
    default:
      return 0;
  }
}

void EDIT_Delete(CMapCell* c) {
  if (!c) return;
  for (uint8_t bit = 1; bit; bit = static_cast<uint8_t>(bit << 1))
    if (c->GetNeighbours() & bit)
      if (CMapCell* n = c->GetNeighbouringCell(bit)) n->RemoveNeighbour(OPPOSITE(bit));
  c->mType = CELL_GRASS;
  c->mNeighbours = 0;
  c->mDirection = 0;
  c->mParentID = c->GetId();
  c->SetOverlapCounter(0);
}

bool EDIT_ValidTypeChange(CMapCell* c, int32_t mode) { return c && EDIT_ConnectionType(c, mode) != 1; }

void EDIT_CalculateNeighbours(CMapCell* c, int32_t mode) {
  if (!c || mode != CELL_PATH) return;
  for (uint8_t dir : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) {
    CMapCell* n = c->GetNeighbouringCell(dir);
    if (n && n->IsPath()) Link(c, dir);
  }
}

void EDIT_ResetRefusals() { gRefusedCells.clear(); }

int EDIT_Modify(CMapCell* c, int32_t op, int a, int b) {
  if (!c) return 0;
  if (op & kModeTest) return EDIT_ConnectionType(c, op & 0xFF) != 1;
  if (op & kModePreview) {
    const int32_t mode = op & 0xFF;
    const int conn = EDIT_ConnectionType(c, mode);
    const bool keep = mode == CELL_RIDE || mode == CELL_RIDE_FRONT_PREVIEW ||
                      ((mode == CELL_KART_TRACK || mode == CELL_WATER_TRACK) && a == 5);
    PreviewFace face{c->GetId(), mode, conn ? conn : (keep ? a : 0), static_cast<uint8_t>(keep ? b : 1)};
    if (conn == 8) gLLCCC208 = 1;
    if (conn == 11) gLLCCC200 = 1;
    if (conn == 1) {
      face.kind = 1;
      gLLCCC210 = 1;
      LLCM_SetIllegalPlacement(1);
    } else if (!gTrackCostFree && c->mType != mode) {
      LLCC_SystemAddToSessionCost(CellPrice(mode));
    }
    CBankAccount* bank = Bank();
    if (bank && bank->GetBalance() < LLCC_SystemGetSessionCost()) gLLCCC204 = 1;
    gPreviewFaces.push_back(face);
    return 1;
  }
  const int x = c->X(), y = c->Y();
  switch (op) {
    case 50:
      EDIT_Delete(c);
      return 1;
    case 128:
      if (c->IsPath()) EDIT_CalculateNeighbours(c, CELL_PATH);
      if (c->IsQueue() && !c->IsEntrance()) {
        // A queue links to the cell before it along the line.
        const uint8_t back = OPPOSITE(StepDirection(a, b));
        CMapCell* prev = back ? c->GetNeighbouringCell(back) : nullptr;
        if (prev && prev->IsQueue() && !prev->IsEntrance()) Link(c, back);
      }
      return 1;
    case 129:
      return std::find(gRefusedCells.begin(), gRefusedCells.end(), c->GetId()) == gRefusedCells.end();
    case 130:
      // Queue cells face back along the line, the way their visitors walk to the entrance.
      if (c->GetDirection() == 0) c->ModifyDirection(c->IsQueue() ? OPPOSITE(StepDirection(a, b)) : StepDirection(a, b));
      return 1;
    case 131:
      c->ModifyParentID(gLLCCDB68);
      return 1;
    case 132:
    case 133:
    case 134:
      return 1;
    case 135:
      if (LLCM_GetPointedRidePriority() < LLCM_GetLinePriority()) {
        const int mode = LLCC_SystemGetMode();
        if (!c->IsPath() || mode == EDIT_PATH || mode == EDIT_QUEUE) {
          if (c->IsRide() || c->IsEntrance() || c->IsExit()) LLCR_DeleteRide(x, y, 0);
        } else {
          EDIT_Delete(c);
        }
      }
      return 1;
    default:
      return ModifyType(c, op);
  }
}

bool EDIT_DrawLine(int32_t step, int x, int y, int* toX, int* toY) {
  CMap* map = MAP_World();
  if (!map) return false;
  const int ddx = *toX - x, ddy = *toY - y;
  int sx = 0, sy = 0, n = 0;
  if (std::abs(ddx) >= std::abs(ddy)) {
    sx = ddx > 0 ? 1 : ddx < 0 ? -1 : 0;
    n = std::abs(ddx);
  } else {
    sy = ddy > 0 ? 1 : -1;
    n = std::abs(ddy);
  }
  for (int i = 0; i <= n; ++i) {
    const int cx = x + i * sx, cy = y + i * sy;
    CMapCell* c = map->GetMapCell(cx, cy);
    if (!c) continue;
    if (!EDIT_Modify(c, step, sx, sy)) return false;
  }
  return true;
}

bool EDIT_DrawTrackLine(int32_t step, int x, int y, int* toX, int* toY) {
  CMap* map = MAP_World();
  if (!map) return false;
  // The far end onto the 2-cell grid of the near one.
  *toX = x + 2 * ((*toX - x) / 2);
  *toY = y + 2 * ((*toY - y) / 2);
  const int ddx = *toX - x, ddy = *toY - y;
  int sx = 0, sy = 0, n = 0;
  if (std::abs(ddx) >= std::abs(ddy)) {
    sx = ddx > 0 ? 1 : ddx < 0 ? -1 : 0;
    n = std::abs(ddx) / 2;
  } else {
    sy = ddy > 0 ? 1 : -1;
    n = std::abs(ddy) / 2;
  }
  for (int i = 0; i <= n; ++i) {
    CTrackCell* t = map->GetTrackCell(x + 2 * i * sx, y + 2 * i * sy);
    if (!t) continue;
    if (step == 50) {
      t->Reset();
      continue;
    }
    if (step == 131) {
      t->ModifyParentID(gLLCCDB68);
      continue;
    }
    if (step >= 128) continue;
    if ((step & kModePreview) || (step & kModeTest)) continue;
    if (!t->ValidTypeChange(step)) return false;
    t->ModifyTypeBody(step);
  }
  return true;
}
