/*
 * Keeps the cell-editing tools' actions in one shared list and plays them back by calling the tool
 * functions again. An action is a code with three numbers, and what the numbers mean depends on
 * the code. Order matters in playback: the mode, ride type and rotation set by earlier actions are
 * the state in which later presses and releases act. While a replay runs, its raised flag keeps
 * RecordAction from adding to the list.
 */
#include "game/world/action_recorder_standin.h"

#include "game/economy/economy_standin.h"
#include "game/economy/object.h"
#include "game/world/cell_tools.h"
#include "game/world/cell_tools_standin.h"
#include "game/world/map.h"
#include "game/world/ride_footprints.h"
#include "game/world/rides_standin.h"
#include "launcher/log.h"

std::vector<RecordedToolAction>& CActionRecorder::Actions() {
  static std::vector<RecordedToolAction> actions;
  return actions;
}

bool CActionRecorder::IsReplaying() { return gActionRecorderReplaying; }

void CActionRecorder::RecordAction(int32_t code, int32_t a, int32_t b, int32_t c) {
  if (IsReplaying()) return;
  Actions().push_back({code, a, b, c});
}

namespace {

int Skip(const RecordedToolAction& action, const char* why) {
  KellsUtilities::UDebug("recorder: action %d (%d, %d, %d) skipped: %s", action.code, action.a, action.b, action.c,
                         why);
  return 0;
}

bool OnMap(int32_t x, int32_t y) { return CMap::IsXYValid(x, y); }

}  // namespace

int CActionRecorder::ProcessAction(const RecordedToolAction& action) {
  // A loaded or downloaded park's recording is outside input: every value is checked before use.
  switch (action.code) {
    case ACT_SET_MODE:
    case ACT_SET_MODE_NR:
      if (!LLCC_IsEditMode(action.a)) return Skip(action, "not an edit mode");
      if (action.code == ACT_SET_MODE) LLCC_SystemSetMode(action.a, false);
      else LLCC_SystemSetModeNR(action.a, false);
      return 1;
    case ACT_SET_RIDE: {
      const ObjectId type = static_cast<ObjectId>(action.a);
      // Type 0 is not counted as missing. The press and release cases read this mark, so a type
      // the ride database lacks blocks them in the two ride modes.
      gLLCMRideTypeMissing = type != 0 && !gRideDatabase.GetRideInfo(type);
      LLCC_SystemSetRide(type, action.b & 0xFF);
      return 1;
    }
    case ACT_ROTATION:
      if (action.a != 0 && action.a != 90 && action.a != 180 && action.a != 270) return Skip(action, "bad rotation");
      LLCC_SetRideRotation(action.a, false);
      return 1;
    case ACT_RIDE_TRACK:
      LLCC_SystemSetRideTrack(action.a);
      return 1;
    case ACT_RIDE_QUEUE:
      LLCC_SystemSetRideQueue(action.a);
      return 1;
    case ACT_PRESS:
    case ACT_PRESS_MODS:
    case ACT_RELEASE:
    case ACT_RELEASE_MODS: {
      if (!OnMap(action.a, action.b)) return Skip(action, "cell off the map");
      const int mode = LLCC_SystemGetMode();
      if (gLLCMRideTypeMissing && (mode == EDIT_RIDE || mode == EDIT_MOVE_RIDE)) return Skip(action, "ride type missing");
      // The plain codes carry no modifiers, so c is ignored for them.
      const uint16_t mods = action.code == ACT_PRESS_MODS || action.code == ACT_RELEASE_MODS
                                ? static_cast<uint16_t>(action.c)
                                : 0;
      if (action.code == ACT_PRESS || action.code == ACT_PRESS_MODS)
        LLCM_LeftMouseButtonDown(action.a, action.b, mods, false);
      else
        LLCM_LeftMouseButtonUp(action.a, action.b, mods, false);
      return 1;
    }
    case ACT_SELECT_OBJECT: {
      // Cell 0 passes and means no cell: the lookup is skipped and a null object is selected. The
      // highest cell, 128 * 128 = 16384, still fits the 16-bit casts below.
      if (action.a < 0 || action.a > 128 * 128) return Skip(action, "cell off the map");
      CObject* object = nullptr;
      if (action.a > 0) {
        uint16_t id = 0;
        LLCR_OverRide(&id, CMap::XOf(static_cast<uint16_t>(action.a)), CMap::YOf(static_cast<uint16_t>(action.a)));
        CThing* t = GetThing(id);
        // The cast holds only for things of the object model; anything else found leaves the
        // selection null.
        if (t && t->mModel == CThing::MODEL_OBJECT) object = static_cast<CObject*>(t);
      }
      UIInterface_SetSelectedObject(object);
      LLCM_SetCurrentObject(false);
      return 1;
    }
    default:
      return Skip(action, "unknown action");
  }
}

void CActionRecorder::Replay(const std::vector<RecordedToolAction>& actions) {
  const bool was = gActionRecorderReplaying;
  gActionRecorderReplaying = true;
  for (const RecordedToolAction& action : actions) ProcessAction(action);
  // Puts back the earlier value, not false, so a replay started inside another leaves the outer
  // one's flag raised.
  gActionRecorderReplaying = was;
}
