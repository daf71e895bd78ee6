// The editing state: mode, ride, rotation, queue and track kind, cell prices, session cost, anchor,
// and the click stack with its undo and its rebuilding from the map.
#include "game/world/cell_tools.h"

#include <algorithm>
#include <bit>
#include <initializer_list>
#include <iterator>

#include "game/coasters/coaster_edit.h"
#include "game/economy/advisor.h"
#include "game/economy/object.h"
#include "game/input/mouse.h"
#include "game/interface/UIInterface.h"
#include "game/media/sound_layer.h"
#include "game/save/action_recorder.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/cell_tools_internal.h"
#include "game/world/map.h"
#include "game/world/park_fence.h"
#include "game/world/park_sounds.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_walks.h"
#include "game/world/world.h"

// Holds the state of the cell-editing tools and turns lines already on the map back into a list of
// clicks. The setters store the mode, ride, rotation and prices in one shared record, and many of
// them also log the change for the action recorder. A line being laid is kept as a stack of its
// corner points plus an anchor where the next piece starts. Undo pops the last point, runs a
// deleting mode over that piece through the ordinary mouse-release path, then restores the mode
// and the anchor. The construct functions refill the stack by walking the links between cells, so
// an existing queue, track or fence can be continued or undone.
int32_t gLLCC4858 = 0;
int32_t gTrackNbrOn485C = 0;
int32_t gLLCCE288 = 128;
int32_t gLLCCE28C = 128;
uint16_t gLLCCDB68 = 0;
int32_t gTrackCostFree = 0;
int32_t gHoardingLeft = 0;
int32_t gHoardingRight = 0;
int32_t gHoardingTop = 0;
int32_t gHoardingBottom = 0;
CCellBase::CELL_IndexType gLLCC4840 = {};
CCellBase::CELL_IndexType gLLCC4824 = {};

ClickPoint gLLCCClickStack[kClickStackSize];
int32_t gLLCCClickStackCount = 0;
ClickPoint gLLCCClickStackCopy[kClickStackSize];
int32_t gLLCCClickStackCopyCount = 0;
int32_t gLLCCClickStackCopyRead = 0;
ClickPoint gLLCCBacktrackClick = {-1, -1};
int32_t gLLCCFirstBlockX = -1, gLLCCFirstBlockY = -1, gLLCCE034 = -1, gLLCCE038 = -1;
uint8_t gLLCCTrackStartDir = 0;
int32_t gLLCCWidth = 128, gLLCCHeight = 128;
int32_t gLLCCC214 = 0, gLLCCC210 = 0, gLLCCC208 = 0, gLLCCC204 = 0, gLLCCC200 = 0, gLLCCC20C = 0;
int32_t gLLCCDE0B4 = 0, gLLCCDE0B8 = 0;
int32_t gLLCCQueueDeletion = 0;
int32_t gLLCCRecordHold = 0;
int32_t gLLCCE0DC = 0, gLLCCDB60 = 0, gLLCCDB40 = 0;
const uint16_t* gLLCCDB4C = nullptr;
int32_t gLLCCDB48 = 0, gLLCC47E4 = 0, gLLCC47E0 = 0, gLLCC47C8 = 0, gLLCC4854 = 0;
int32_t gLLCC4800 = 0, gLLCC4804 = 0;
int32_t gModifyPylonIndex = 0;

namespace {

// State private to these functions, reached from elsewhere through the getters and setters. The
// previous ride and rotation are the values held just before the latest set call.
struct EditState {
  int32_t mode = 0;
  int32_t lastMode = 0;
  int32_t anchorX = -1, anchorY = -1;
  int32_t rotation = 0, previousRotation = 0;
  ObjectId ride = 0, previousRide = 0;
  int32_t upgradeTrackKind = 0;
  int32_t rideQueue = 1;
  int32_t rideTrack = 0;
  int32_t pathCost = 0, queueCost = 0, kartCost = 0, waterCost = 0;
  int32_t sessionCost = 0;
};
EditState gEdit;

// Walks over the map are bounded by its cell count, so a ring in a crafted save cannot hang them.
constexpr int kWalkLimit = 128 * 128;

// Prepares the tool for a newly chosen mode and reports through result whether it had anything to
// prepare: 1 for path, queue and the two pylon modes, 0 for the others.
void Arm(int mode, int* result) {
  *result = 0;
  if (mode == EDIT_PATH) {
    gUIInterface.SetGameWindowCursor(3);
    *result = 1;
  } else if (mode == EDIT_QUEUE) {
    CAdvisor_QueueRequest(203);
    gUIInterface.SetGameWindowCursor(4);
    *result = 1;
  } else if (mode == EDIT_PYLON || mode == EDIT_PYLON_MOVE) {
    SetCoasterEdit(LLCM_GetCurrentObject(), true);
    *result = 1;
  }
}

// Leaves the current mouse mode in place when the mode just left was a pylon one. Since choosing
// the same mode again makes lastMode equal to it, a second switch to mode 0 does install the
// default mouse.
void DefaultMouse() {
  if (gEdit.lastMode == EDIT_PYLON || gEdit.lastMode == EDIT_PYLON_MOVE) return;
  CMouse::Get()->AssignMouseMode(new CMMDefault());
}

bool IsTrackBlockLine(int mode) {
  return mode == EDIT_KART || mode == EDIT_WATER || mode == EDIT_FENCE || mode == EDIT_DELETE_TRACK_LINE;
}

// Switches straight into a deleting mode for the undo.
void SwitchForUndo(int mode) {
  // Unlike LLCC_SystemSetMode this skips Arm, so the cursor stays as it was during the undo. The
  // anchor is cleared so that the first replayed release does not continue the line being undone.
  TOOL_Record(ACTION_SET_MODE, mode);
  if (mode != gEdit.mode) LLCC_CancelBuildAdvice();
  gEdit.lastMode = gEdit.mode;
  gEdit.mode = mode;
  gEdit.anchorX = gEdit.anchorY = -1;
  if (mode == EDIT_DELETE_TRACK_LINE) gLLCCE288 = gLLCCE28C = 128;
}

void FixAfterUndo(int mode, bool fixBridges) {
  // Kart, water and track-deleting modes need the repair; a fence line is left out although its
  // undo also runs through the track-deleting mode, because the caller passes the mode from before
  // the switch.
  if (mode != EDIT_KART && mode != EDIT_WATER && mode != EDIT_DELETE_TRACK_LINE) return;
  LLCC_FixFirstBlock(false);
  CObject* object = LLCM_GetCurrentObject();
  // The reverse pass over the bridges runs only when the forward pass returns false.
  if (fixBridges && object && !LLCR_FixBridges(object, false, false, false))
    LLCR_FixBridgesReverse(object, false, false, false);
}

}  // namespace

void LLCC_ClearPreviewFlags() { gLLCCC214 = gLLCCC210 = gLLCCC208 = gLLCCC204 = gLLCCC200 = gLLCCC20C = 0; }

void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z) {
  // The height is fixed at 0, so the sound is placed by x and z alone.
  SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[3]), static_cast<uint32_t>(event), x, 0, z);
}

void TOOL_Record(RecordedAction code, int32_t a, int32_t b, int32_t c) {
  if (gLLCCRecordHold > 0) return;
  // The casts choose the RecordAction overload as well as the range, so each code must keep its
  // own argument types. A byte keeps the low 8 bits: 127 fits, while 300 would be stored as 44.
  const auto byte = [](int32_t v) { return static_cast<unsigned char>(v); };
  const auto word = [](int32_t v) { return static_cast<unsigned short>(v); };
  switch (code) {
    case ACTION_LMB_DOWN:
    case ACTION_LMB_UP:
      gActionRecorder.RecordAction(code, byte(a), byte(b));
      break;
    case ACTION_LMB_DOWN_MODIFIED:
    case ACTION_LMB_UP_MODIFIED:
      gActionRecorder.RecordAction(code, byte(a), byte(b), word(c));
      break;
    case ACTION_SET_RIDE:
      gActionRecorder.RecordAction(code, word(a), byte(b));
      break;
    default:
      // Codes without a case of their own store a single 16-bit value; b and c are dropped, so an
      // action that needs them must get its own case.
      gActionRecorder.RecordAction(code, word(a));
      break;
  }
}

bool LLCC_IsEditMode(int32_t mode) {
  // These are the values of the EDIT_ enum in the header. A new mode has to be added here too, or
  // this test returns false for it; the gaps, such as 2 or 55, are refused.
  static const int32_t kModes[] = {0, 1, 3, 4, 11, 14, 16, 19, 20, 21, 22, 25, 26, 50, 51, 52, 53, 54, 57, 58, 59};
  return std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes);
}

void LLCC_CancelBuildAdvice() {
  for (int32_t message : {184, 203, 214, 205, 201, 206, 193, 345, 346, 337}) CAdvisor_CancelMessage(message);
}

// ---- Life cycle ----

void LLCC_SystemInit(int width, int height) {
  gLLCC4818 = 0;
  gLLCCWidth = width;
  gLLCCHeight = height;
  gEdit.sessionCost = 0;
  gEdit.rotation = gEdit.previousRotation = 0;
  gEdit.mode = gEdit.lastMode = 0;
  gEdit.anchorX = gEdit.anchorY = -1;
  gEdit.previousRide = 0;
  // The cells are cleared before the first fence is drawn further down, and the four mesh sets are
  // loaded in between, because fence cells take their instances from the loaded set.
  LLCC_ResetMap(width, height);
  LLCM_SetIllegalPlacement(0);
  LLCC_ClearPreviewFlags();
  gEdit.rideQueue = 1;
  gEdit.rideTrack = 0;
  LLCM_LoadQMeshes();
  LLCM_LoadKTrackMeshes();
  LLCM_LoadWTrackMeshes();
  LLCM_LoadHoardingMeshes();
  gLLCCClickStackCount = 0;
  LLCM_Reset();
  LLCC_DrawInitialHoarding();
  gLLCRRideBlocked = 0;
}

void LLCC_SystemDeInit() {
  LLCM_DestroyQMeshes();
  LLCM_DestroyKTrackMeshes();
  LLCM_DestroyWTrackMeshes();
  LLCM_DestroyHoardingMeshes();
}

void LLCC_ResetMap(int width, int height) {
  CMap* map = MAP_World();
  // Without a world map, or with a width of 0 or less, nothing is reset. The loops also stop at
  // 128 in each direction, whatever size is passed in.
  if (!map || width <= 0) return;
  for (int y = 0; y < height && y < 128; ++y)
    for (int x = 0; x < width && x < 128; ++x) {
      // The map cell and the track cell at the same position are separate layers, so both have to
      // be reset.
      map->GetMapCell(x, y)->Reset(true);
      map->GetTrackCell(x, y)->Reset();
    }
}

// ---- Mode ----

int LLCC_SystemSetMode(int mode, bool record) {
  // Recording comes first and happens even when the mode does not change; a caller that must not
  // add to the recording passes false.
  if (record) TOOL_Record(ACTION_SET_MODE, mode);
  if (mode != gEdit.mode) {
    LLCC_CancelBuildAdvice();
    gEdit.lastMode = gEdit.mode;
  } else {
    // Choosing the mode that is already active makes lastMode equal to it, so the earlier mode is
    // forgotten and the running advice is not cancelled.
    gEdit.lastMode = mode;
  }
  gEdit.mode = mode;
  gEdit.anchorX = gEdit.anchorY = -1;
  // A tool mode ends here with the result of Arm. Only mode 0 goes on to the clean-up below, which
  // drops the track edit, the rotation, a pylon move and the illegal-placement mark.
  if (mode != 0) {
    int result = 0;
    Arm(mode, &result);
    if (mode == EDIT_DELETE_TRACK_LINE) gLLCCE288 = gLLCCE28C = 128;
    return result;
  }
  LLCM_ClearTrackEdit();
  gLLCRRideBlocked = 0;
  gLLCCE288 = gLLCCE28C = 128;
  if (gEdit.previousRotation != 0) TOOL_Record(ACTION_SET_RIDE_ROTATION, 0);
  gEdit.previousRotation = gEdit.rotation;
  gEdit.rotation = 0;
  DefaultMouse();
  AbortMovePylon();
  LLCM_SetIllegalPlacement(0);
  return 0;
}

// The lighter switch: it keeps the anchor and the ride rotation and, for mode 0, only puts the
// default mouse back. Backtrack relies on this to return to the player's mode after an undo.
void LLCC_SystemSetModeNR(int mode, bool record) {
  if (record) TOOL_Record(ACTION_SET_MODE_NR, mode);
  if (mode == gEdit.mode) {
    gEdit.lastMode = mode;
  } else {
    LLCC_CancelBuildAdvice();
    gEdit.lastMode = gEdit.mode;
    gEdit.mode = mode;
  }
  if (mode != 0) {
    int result = 0;
    Arm(mode, &result);
  } else {
    DefaultMouse();
  }
}

int LLCC_SystemGetMode() { return gEdit.mode; }
int LLCC_SystemGetLastMode() { return gEdit.lastMode; }
int LLCC_SystemIsMode(int mode) { return gEdit.mode == mode ? 1 : 0; }

void LLCC_SystemSetCursor() {
  // Joining an existing queue end (cursor 5) wins over joining a line of the same kind (18), and
  // the mode's own cursor shows when neither flag is set.
  auto line = [&](int plain) { gUIInterface.SetGameWindowCursor(gLLCCC208 ? 5 : gLLCCC200 ? 18 : plain); };
  switch (gEdit.mode) {
    case EDIT_PATH: line(3); break;
    case EDIT_QUEUE: line(4); break;
    case EDIT_KART:
    case EDIT_WATER: line(6); break;
    case EDIT_RIDE:
    case EDIT_MOVE_RIDE: gUIInterface.SetGameWindowCursor(7); break;
    case EDIT_PYLON: gUIInterface.SetGameWindowCursor(gLLCCC200 ? 18 : 11); break;
    case EDIT_PYLON_MOVE: gUIInterface.SetGameWindowCursor(gLLCCC200 ? 18 : 17); break;
    case EDIT_BUY_LAND: gUIInterface.SetGameWindowCursor(3); break;
    default: break;
  }
  // These two tests run last so that they override the mode's cursor. With an illegal placement
  // that also cannot be afforded, cursor 8 is set first and 20 replaces it.
  if (LLCM_GetIllegalPlacement()) gUIInterface.SetGameWindowCursor(8);
  if (gLLCCC204) gUIInterface.SetGameWindowCursor(20);
}

// ---- Ride being placed ----

void LLCC_SystemSetRide(ObjectId type, int upgradeTrackKind) {
  TOOL_Record(ACTION_SET_RIDE, type, upgradeTrackKind & 0xFF);
  CWorld::FlagItemAsSelected(type);
  gEdit.previousRide = gEdit.ride;
  gEdit.ride = type;
  gEdit.upgradeTrackKind = upgradeTrackKind;
  // The cells' placement test reads the same kind: an upgrade may stand over its ride's track.
  gLLCCE0DC = upgradeTrackKind;
}
ObjectId LLCC_SystemGetRide() { return gEdit.ride; }
int LLCC_SystemGetUpgradeTrackKind() { return gEdit.upgradeTrackKind; }
void LLCC_SystemClearUpgradeTrackKind() { gEdit.upgradeTrackKind = gLLCCE0DC = 0; }

void LLCC_SetRideRotation(int degrees, bool force) {
  if (degrees != gEdit.previousRotation || force) TOOL_Record(ACTION_SET_RIDE_ROTATION, degrees);
  gEdit.previousRotation = gEdit.rotation;
  gEdit.rotation = degrees;
}
int LLCC_GetRideRotation() { return gEdit.rotation; }

void LLCC_SystemSetRideQueue(int flag) {
  TOOL_Record(ACTION_SET_RIDE_QUEUE, flag);
  gEdit.rideQueue = flag;
}
// While an upgrade is being placed the answer is 0, but the stored flag stays and applies again
// once the upgrade kind is cleared. The ride track getter below works the same way.
int LLCC_SystemGetRideQueue() { return gEdit.upgradeTrackKind ? 0 : gEdit.rideQueue; }
void LLCC_SystemSetRideTrack(int kind) {
  TOOL_Record(ACTION_SET_RIDE_TRACK, kind);
  gEdit.rideTrack = kind;
}
int LLCC_SystemGetRideTrack() { return gEdit.upgradeTrackKind ? 0 : gEdit.rideTrack; }

// ---- Costs ----

void LLCC_SystemSetPathCost(int cost) { gEdit.pathCost = cost; }
int LLCC_SystemGetPathCost() { return gEdit.pathCost; }
void LLCC_SystemSetQueueCost(int cost) { gEdit.queueCost = cost; }
int LLCC_SystemGetQueueCost() { return gEdit.queueCost; }
void LLCC_SystemSetKartTrackCost(int cost) { gEdit.kartCost = cost; }
int LLCC_SystemGetKartTrackCost() { return gEdit.kartCost; }
void LLCC_SystemSetWaterTrackCost(int cost) { gEdit.waterCost = cost; }
int LLCC_SystemGetWaterTrackCost() { return gEdit.waterCost; }
void LLCC_SystemSetSessionCost(int cost) { gEdit.sessionCost = cost; }
void LLCC_SystemAddToSessionCost(int cost) { gEdit.sessionCost += cost; }
int LLCC_SystemGetSessionCost() { return gEdit.sessionCost; }

void LLCC_SystemLoadCosts() {
  auto cost = [](const char* field) {
    int entry = -1;
    // A row that cannot be found gives a price of 0. Otherwise the lookup fills in entry, which
    // indexes the balance references, and the value is read as an integer.
    if (!gMainBalance.LocateBalanceTableRow("Costs", field, &entry, 0, 0)) return 0;
    return gMainBalance.Refs()[entry].value->i;
  };
  LLCC_SystemSetQueueCost(cost("QueueCell"));
  LLCC_SystemSetPathCost(cost("PathCell"));
  LLCC_SystemSetKartTrackCost(cost("KartTrackCell"));
  LLCC_SystemSetWaterTrackCost(cost("WaterTrackCell"));
}

void LLCC_SystemGetAnchor(int* x, int* y) {
  *x = gEdit.anchorX;
  *y = gEdit.anchorY;
}
void LLCC_SystemSetAnchor(int x, int y) {
  gEdit.anchorX = x;
  gEdit.anchorY = y;
}

// ---- Click stack ----

void LLCC_SystemResetClickStack() { gLLCCClickStackCount = 0; }
int LLCC_SystemGetClickStackEntries() { return gLLCCClickStackCount; }

bool LLCC_SystemAddToClickStack(int x, int y) {
  // With 1024 points held, the new one is dropped and false is returned; the points already stored
  // do not change.
  if (gLLCCClickStackCount >= kClickStackSize) return false;
  gLLCCClickStack[gLLCCClickStackCount++] = {x, y};
  return true;
}

void LLCC_SystemMakeClickStackCopy() {
  // Only the entries in use are copied; the copy's own count marks where they end, and the read
  // position goes back to its start.
  std::copy(gLLCCClickStack, gLLCCClickStack + gLLCCClickStackCount, gLLCCClickStackCopy);
  gLLCCClickStackCopyCount = gLLCCClickStackCount;
  gLLCCClickStackCopyRead = 0;
}

// Undoes the last piece of the line being laid. It returns 1 when a piece was taken back and 0
// when the mode has no such undo or fewer than two points are left.
int LLCC_SystemBacktrack(CObject* ride, bool fixBridges) {
  const int m = gEdit.mode;
  if (m == EDIT_RIDE || m == EDIT_KART_EDIT || m == EDIT_WATER_EDIT || m == EDIT_PYLON_MOVE || m == EDIT_MOVE_RIDE)
    return 0;
  if (m == EDIT_PYLON) {
    DeleteLastTrackBrace();
    return 0;
  }
  // A piece needs two ends, so with one point or none there is nothing to delete. The links are
  // still repaired and the mode is set again.
  if (gLLCCClickStackCount <= 1) {
    FixAfterUndo(m, fixBridges);
    LLCC_SystemSetModeNR(m, true);
    return 0;
  }
  // With (5,5) and (9,5) on the stack, (9,5) is popped and released first, then (5,5) is released
  // as the other end. (5,5) stays on the stack and becomes the anchor.
  gLLCCBacktrackClick = gLLCCClickStack[--gLLCCClickStackCount];
  LLCM_SetIllegalPlacement(0);
  const bool pathLine = m == EDIT_PATH || m == EDIT_QUEUE || m == EDIT_DELETE_PATH_LINE;
  // The test uses m, the mode from before the switch. SwitchForUndo changes gEdit.mode, so later
  // steps must also use m to know what the player was doing.
  if (IsTrackBlockLine(m)) SwitchForUndo(EDIT_DELETE_TRACK_LINE);
  else if (pathLine) SwitchForUndo(EDIT_DELETE_PATH_LINE);
  LLCM_LeftMouseButtonUp(gLLCCBacktrackClick.x, gLLCCBacktrackClick.y, 0, false);
  if (gLLCCClickStackCount > 0) {
    gLLCCBacktrackClick = gLLCCClickStack[gLLCCClickStackCount - 1];
    const CMapCell* top = MAP_World() ? MAP_World()->GetMapCell(gLLCCBacktrackClick.x, gLLCCBacktrackClick.y) : nullptr;
    // When a queue line began on a path cell, that cell only becomes the anchor and gets no second
    // release in the deleting mode.
    if (m == EDIT_QUEUE && top && top->IsPath())
      LLCC_SystemSetAnchor(gLLCCBacktrackClick.x, gLLCCBacktrackClick.y);
    else
      LLCM_LeftMouseButtonUp(gLLCCBacktrackClick.x, gLLCCBacktrackClick.y, 0, false);
  }
  const int ax = gLLCCBacktrackClick.x, ay = gLLCCBacktrackClick.y;
  LLCC_SystemSetModeNR(m, true);
  // SwitchForUndo cleared the anchor and LLCC_SystemSetModeNR does not set one, so it is put back
  // by hand for the next piece to start at the remaining end.
  gEdit.anchorX = ax;
  gEdit.anchorY = ay;
  if (pathLine) {
    // Only a queue line moves a queue's back. A path line holds no queue cell, and the path cells
    // beside an entrance tell their own ride as they go (CMapCell::Delete); recalculating the
    // current ride after a path line would only reopen one the player closed and forget the staff
    // member sent to it.
    CObject* target = ride ? ride : LLCM_GetCurrentObject();
    if (target && m == EDIT_QUEUE) target->RecalculateBackOfQueue();
  }
  FixAfterUndo(m, fixBridges);
  return 1;
}

// Rebuilds the click stack from a ride's entrance to the back of its queue. The return value is
// the direction in which the walk met a cell that is no queue, or 0 when it ended otherwise. It
// also changes the map: a link to a path at the end is cut, and overlap counters are set.
int LLCC_SystemConstructQueueClickStack(CObject* ride) {
  gLLCCClickStackCount = 0;
  CMap* map = MAP_World();
  if (!ride || !map) return 0;
  CMapCell* s = map->GetMapCell(ride->mEntryPos);
  if (!s) return 0;
  uint8_t d = s->GetNeighbours() & DIR_HV;
  int x = s->X(), y = s->Y();
  int result = 0;
  // Captures result by reference, so a direction found during the walk is what gets returned. The
  // end point becomes both the anchor and the top of the stack.
  auto finish = [&](int ex, int ey) {
    LLCC_SystemSetAnchor(ex, ey);
    LLCC_SystemAddToClickStack(ex, ey);
    return result;
  };
  // An entrance with no links has no queue yet. The ride's angle is turned into a direction and
  // combined with the entrance's own to find the cell in front, where a queue would start; if that
  // is off the map, the entrance itself is used.
  if (d == 0) {
    const uint8_t turn = ride->mAngle == 90 ? DIR_PLUS_X : ride->mAngle == 180 ? DIR_PLUS_Y
                         : ride->mAngle == 270 ? DIR_MINUS_X : DIR_MINUS_Y;
    const uint8_t dir = ADD_DIRECTION(turn, s->GetDirection());
    CMapCell* beyond = s->GetNeighbouringCell(dir);
    return beyond ? finish(beyond->X(), beyond->Y()) : finish(x, y);
  }
  if (std::popcount(d) == 1) {
    if (CMapCell* b = s->GetNeighbouringCell(d)) {
      // The first cell already belongs to another ride's queue, so the walk must not follow it.
      if (b->IsQueue() && b->mParentID != s->mParentID) return finish(b->X(), b->Y());
      // A queue of a single cell ends up with that cell on the stack twice, here and from finish.
      // Those two entries are enough for Backtrack to undo it.
      LLCC_SystemAddToClickStack(b->X(), b->Y());
    }
  }
  CMapCell* c = s;
  for (int steps = 0; steps < kWalkLimit; ++steps) {
    CMapCell* next = c->GetNeighbouringCell(d);
    if (!next) break;
    // Entrance cells are passed straight through in the same direction, without counting as
    // corners or changing their overlap counter.
    if (next->IsEntrance()) {
      c = next;
      continue;
    }
    if (!next->IsQueue()) {
      result = d;
      if (next->IsPath()) {
        // The path's link back to the queue is cut, and then the queue's link to the path, so
        // neither side points at the other. An entrance keeps its link. SetHFieldTile follows each
        // change of links so that the tile matches them.
        next->RemoveNeighbour(OPPOSITE(d));
        next->SetHFieldTile();
        if (!c->IsEntrance()) {
          c->RemoveNeighbour(d);
          c->SetHFieldTile();
        }
      }
      break;
    }
    c = next;
    if (c->IsCorner()) {
      // A corner links to the cell just left and to the next one; removing the way back leaves the
      // way on. Moving +X into a corner with links -X and +Y gives -X ^ (-X | +Y) = +Y.
      d = static_cast<uint8_t>(OPPOSITE(d) ^ (c->GetNeighbours() & DIR_HV));
      LLCC_SystemAddToClickStack(c->X(), c->Y());
      c->SetOverlapCounter(1);
    } else {
      c->SetOverlapCounter(0);
    }
    if (c->NumberOfHVNeighbours() <= 1) break;
    // Links that leave no single direction, as could happen at a damaged corner, end the walk
    // instead of passing a mixed mask to the neighbour lookup.
    if (std::popcount(d) != 1) break;
  }
  return finish(c->X(), c->Y());
}

namespace {

// Walks a ride's track block by block from one of its ends; reverse walks start at the track's
// end and stop before the start block.
void TrackWalk(CObject* ride, bool reverse) {
  gLLCCClickStackCount = 0;
  CMap* map = MAP_World();
  if (!ride || !map) return;
  int x = ride->CellX(), y = ride->CellY();
  uint8_t d = reverse ? LLCR_OffsetEndOfTrack(&x, &y, ride->mAngle) : LLCR_OffsetStartOfTrack(&x, &y, ride->mAngle);
  if (!reverse) gLLCCTrackStartDir = d;
  CTrackCell* block = map->GetTrackCell(x, y);
  if (!block) return;
  if (!reverse && block->IsJustTrack()) LLCC_SystemAddToClickStack(x, y);
  for (int steps = 0; steps < kWalkLimit; ++steps) {
    MapDelta step;
    if (!(block->GetNeighbours() & d) || !MAP_DeltaOfDirection(d, &step)) break;
    // Track blocks lie two cells apart, so a step of (1,0) from (10,10) looks at (12,10).
    CTrackCell* next = map->GetTrackCell(x + 2 * step.dx, y + 2 * step.dy);
    if (!next) break;
    // A start block of the same ride that links back means the circuit is closed. The forward walk
    // takes it as its end point, the reverse walk stays on the block before it.
    if (next->IsTrackStartBlock() && next->mParentID == block->mParentID && (next->GetNeighbours() & OPPOSITE(d))) {
      if (!reverse) x += 2 * step.dx, y += 2 * step.dy;
      break;
    }
    x += 2 * step.dx;
    y += 2 * step.dy;
    block = next;
    if (block->IsJustTrack() && block->IsCorner()) {
      LLCC_SystemAddToClickStack(x, y);
      block->SetOverlapCounter(1);
      d = static_cast<uint8_t>(OPPOSITE(d) ^ (block->GetNeighbours() & DIR_HV));
    } else {
      block->SetOverlapCounter(block->IsCrossRoad() ? 1 : 0);
    }
    // The line's first block gets 0 even if it is a corner or a crossroad, overriding the value
    // just set.
    if (reverse && x == gLLCCFirstBlockX && y == gLLCCFirstBlockY) block->SetOverlapCounter(0);
  }
  LLCC_SystemSetAnchor(x, y);
  LLCC_SystemAddToClickStack(x, y);
}

struct PylonMove {
  int32_t x = -1, y = -1;
  uint32_t mesh = 0;
  bool moving = false;
};
PylonMove gPylonMove;

}  // namespace

void LLCC_SystemConstructTrackClickStack(CObject* ride) { TrackWalk(ride, false); }
void LLCC_SystemConstructReverseTrackClickStack(CObject* ride) { TrackWalk(ride, true); }
// Makes the links of the line's first block agree with its surroundings. It adds a missing link to
// a start block of the same ride and drops links that the other side does not return; atCorner
// goes further and can cut sound links.
void LLCC_FixFirstBlock(bool atCorner) {
  CMap* map = MAP_World();
  CTrackCell* first = map ? map->GetTrackCell(gLLCCFirstBlockX, gLLCCFirstBlockY) : nullptr;
  if (!first || !first->IsTrack()) return;
  auto beside = [&](uint8_t d) -> CTrackCell* {
    MapDelta step;
    if (!MAP_DeltaOfDirection(d, &step)) return nullptr;
    return map->GetTrackCell(gLLCCFirstBlockX + 2 * step.dx, gLLCCFirstBlockY + 2 * step.dy);
  };
  auto isStartOfRide = [&](const CTrackCell* n) { return n && n->IsTrackStartBlock() && n->mParentID == first->mParentID; };
  for (uint8_t d : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) {
    CTrackCell* n = beside(d);
    if (first->GetNeighbours() & d) {
      // A start block is accepted as it is; an ordinary track block has to link back as well,
      // otherwise the link points at nothing after an undo.
      const bool keeps = n && (n->IsTrackStartBlock() || (n->IsTrack() && (n->GetNeighbours() & OPPOSITE(d))));
      if (!keeps) {
        first->RemoveNeighbour(d);
        first->SetHFieldTile();
      }
    } else if (isStartOfRide(n)) {
      first->ModifyDirection(OPPOSITE(d));
      first->ModifyNeighbours(d);
      first->SetHFieldTile();
    }
  }
  if (!atCorner || !first->IsCorner()) return;
  // For a corner only the link to the ride's own start block survives. Each other link is removed
  // from both blocks, so no half link remains.
  for (uint8_t d : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) {
    if (!(first->GetNeighbours() & d)) continue;
    CTrackCell* n = beside(d);
    if (isStartOfRide(n)) {
      first->ModifyDirection(OPPOSITE(d));
      continue;
    }
    first->RemoveNeighbour(d);
    if (n) {
      n->RemoveNeighbour(OPPOSITE(d));
      n->SetHFieldTile();
    }
  }
  first->SetHFieldTile();
}

void LLCC_SystemConstructHoardingClickStack() {
  gLLCCClickStackCount = 0;
  CMap* map = MAP_World();
  if (!map) return;
  // The fence's own neighbour bits are read while the walk runs.
  const uint8_t held = gLLCC4818;
  gLLCC4818 = 1;
  // The walk begins at the right and bottom bounds and sets off in +X. Corners are pushed as they
  // are met, and the last fence block reached is pushed after the loop.
  int x = gHoardingRight, y = gHoardingBottom;
  uint8_t d = DIR_PLUS_X;
  LLCC_SystemAddToClickStack(x, y);
  CTrackCell* block = map->GetTrackCell(x, y);
  for (int steps = 0; block && steps < kWalkLimit; ++steps) {
    MapDelta step;
    if (!MAP_DeltaOfDirection(d, &step)) break;
    CTrackCell* next = map->GetTrackCell(x + 2 * step.dx, y + 2 * step.dy);
    if (!next || !next->IsHoarding()) break;
    x += 2 * step.dx;
    y += 2 * step.dy;
    block = next;
    if (block->NumberOfHVNeighbours() == 1) break;
    if (block->IsCorner()) {
      LLCC_SystemAddToClickStack(x, y);
      d = static_cast<uint8_t>(OPPOSITE(d) ^ (block->GetNeighbours() & DIR_HV));
    }
  }
  // Put back to the value found on entry, not to 0, so a caller that had already set it is not
  // disturbed.
  gLLCC4818 = held;
  gLLCCTrackStartDir = DIR_PLUS_X;
  LLCC_SystemSetAnchor(x, y);
  LLCC_SystemAddToClickStack(x, y);
}

// Lifts the pylon by moving its mesh handle out of the track cell into gPylonMove. The cell's
// handle is zeroed before the map cell may be deleted, so that LLCC_AbortPylonMove can hand the
// same instance back.
void LLCC_StartPylonMove(int x, int y, int keepCell) {
  CMap* map = MAP_World();
  if (!map || !map->GetMapCell(x, y)) return;
  gPylonMove.x = x;
  gPylonMove.y = y;
  CTrackCell* twin = map->GetTrackCell(x, y);
  gPylonMove.mesh = twin->mMeshInstance;
  twin->mMeshInstance = 0;
  if (!keepCell) map->GetMapCell(x, y)->Delete(0, 0);
  gPylonMove.moving = true;
}

void LLCC_AbortPylonMove() {
  if (gPylonMove.x == -1 || !gPylonMove.moving) return;
  for (int32_t step : std::initializer_list<int32_t>{CELL_PYLON, OP_PARENT, OP_TILE}) {
    // LLCC_DrawLine takes the end point by pointer, so each of the three steps starts with a fresh
    // copy; start and end are the same cell.
    int tx = gPylonMove.x, ty = gPylonMove.y;
    LLCC_DrawLine(step, gPylonMove.x, gPylonMove.y, &tx, &ty);
  }
  gPylonMove.moving = false;
  // The saved instance goes back only after the cell has been drawn again, so it is the one the
  // cell ends up holding.
  if (CMap* map = MAP_World())
    if (CTrackCell* twin = map->GetTrackCell(gPylonMove.x, gPylonMove.y)) twin->mMeshInstance = gPylonMove.mesh;
  gPylonMove.x = gPylonMove.y = -1;
}

// Ends the move without restoring anything: with the flag down, a later LLCC_AbortPylonMove
// returns at once, and the old position and mesh stay unused until the next start overwrites them.
void LLCC_ResetPylonMove() { gPylonMove.moving = false; }
bool LLCC_PylonMoveInProgress() { return gPylonMove.moving; }

// Of the private edit state only the session cost is reset here. The mode, anchor, click stack and
// any pylon move keep their values, so a caller that needs those cleared must do it separately.
void MapToolsReset() {
  gLLCC4858 = gTrackNbrOn485C = 0;
  gLLCCE288 = gLLCCE28C = 128;
  gLLCCDB68 = 0;
  gTrackCostFree = 0;
  gHoardingLeft = gHoardingRight = gHoardingTop = gHoardingBottom = 0;
  LLCC_ClearPreviewFlags();
  gLLCCDE0B4 = gLLCCDE0B8 = gLLCCE0DC = gLLCCDB60 = gLLCCDB40 = 0;
  gLLCCDB4C = nullptr;
  gLLCCDB48 = gLLCC47E4 = gLLCC47E0 = gLLCC47C8 = gLLCC4854 = 0;
  gLLCC4800 = gLLCC4804 = 0;
  gLLCCFirstBlockX = gLLCCFirstBlockY = gLLCCE034 = gLLCCE038 = 0;
  gModifyPylonIndex = 0;
  LLCM_SetIllegalPlacement(0);
  LLCC_SystemSetSessionCost(0);
}
