// The one-line state of an attraction that status panels and lists show, with its colour, and the
// staff picture frames.
#include <cstring>

#include "game/coasters/coaster_instances.h"
#include "game/economy/object.h"
#include "game/economy/staff_hq.h"
#include "game/game_text.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/ui_main.h"
#include "game/people/staff.h"
#include "game/rides/ride_db.h"
#include "game/world/world.h"
#include "studio/XnITable.h"

namespace {

struct StateEntry {
  int32_t row;
  uint8_t red, green, blue;
};
// The state number is the index, so the order of entries must match the numbers
// UIMain_GetObjectState returns. The rows do not run in step with it: state 5 shows row 372 and
// state 8 row 369.
const StateEntry kStates[27] = {
    {0, 255, 255, 255},   {365, 128, 128, 128}, {366, 255, 50, 30},   {367, 255, 50, 30},   {368, 80, 100, 255},
    {372, 80, 100, 255},  {370, 80, 100, 255},  {371, 80, 100, 255},  {369, 80, 100, 255},  {373, 80, 100, 255},
    {374, 80, 100, 255},  {378, 80, 100, 255},  {376, 80, 100, 255},  {377, 80, 100, 255},  {375, 80, 100, 255},
    {379, 80, 100, 255},  {380, 80, 100, 255},  {384, 80, 100, 255},  {382, 80, 100, 255},  {383, 80, 100, 255},
    {381, 80, 100, 255},  {385, 80, 100, 255},  {388, 255, 150, 30},  {389, 255, 150, 30},  {390, 255, 150, 30},
    {386, 255, 150, 30},  {387, 255, 150, 30},
};

// Staff kinds as headquarters numbers them.
constexpr int32_t kHandymen = 0, kMechanics = 1;

bool Striking(int32_t kind) {
  CThing* hq = gWorld ? gWorld->GetStaffHQ() : nullptr;
  // The model is checked before the cast; with no world or no headquarters nobody counts as
  // striking.
  return hq && hq->GetModel() == CThing::MODEL_STAFFHQ && static_cast<CStaffHQ*>(hq)->IsStriking(kind);
}

// Whether the staff member assigned to the attraction has started work on it.
bool AssignedAtWork(const CObject* object) {
  CThing* staff = GetThing(object->mAssignedStaffMember);
  // The stored id may lead to nothing or to something other than staff, and both count as not at
  // work.
  if (!staff || !CThing::IsStaff(staff->GetModel())) return false;
  return static_cast<CStaff*>(staff)->IsWorkingOnAllocatedObject(object->GetThingId());
}

bool Hired(int32_t kind) {
  if (!gWorld) return false;
  // A first id of 0 means that nobody of that kind is employed.
  return (kind == kHandymen ? gWorld->mFirstHandyman : gWorld->mFirstMechanic) != 0;
}

// A staff job on the attraction: the first of the four states (none hired, on strike, none
// assigned, assigned) or the worked-on state.
int32_t StaffJob(CObject* object, int32_t kind, int32_t noneHired, int32_t striking, int32_t unassigned,
                 int32_t assigned, int32_t workedOn) {
  // The order decides which reason is shown: a strike hides the assignment, even when somebody is
  // already assigned. For the handyman job with 11, 13, 12, 14, 15, hired staff on strike give 13,
  // and with no strike and nobody assigned the result is 12.
  if (!Hired(kind)) return noneHired;
  if (Striking(kind)) return striking;
  if (!object->mAssignedStaffMember) return unassigned;
  return AssignedAtWork(object) ? workedOn : assigned;
}

// One row of a language table by its member name, formatted into the shared buffer ("" without
// the table or the row).
char16_t gUIMainText[16384];
const char16_t* TableRow(const char* member, int32_t row) {
  // Names and state texts share this buffer, so a name from UIMain_GetObjectName is lost once a
  // state text is set. Clearing it first leaves an empty text when no table matches.
  gUIMainText[0] = 0;
  for (int i = 0; i < kTextTables; ++i)
    if (std::strcmp(kTextTableSlots[i].member, member) == 0 && gText.mTables[i] && row >= 0)
      gText.mTables[i]->FormatString(gUIMainText, 16384, static_cast<uint32_t>(row), static_cast<XnVTag*>(nullptr));
  return gUIMainText;
}

}  // namespace

void UIMain_SetObjectStateText(InterfaceWindow* window, int32_t state) {
  if (!window) return;
  // An unknown state falls back to entry 0, which is white and shows row 0.
  if (state < 0 || state >= 27) state = 0;
  const StateEntry& e = kStates[state];
  window->SetFontColour(e.red, e.green, e.blue, 255);
  window->SetText(TableRow("mUIText", e.row));
}

void UIMain_SetStaffStateText(InterfaceWindow* window, int32_t row) {
  if (window) window->SetText(TableRow("mUIStaffStates", row));
}

const char16_t* UIMain_GetObjectName(CObject* object) {
  gUIMainText[0] = 0;
  if (object) object->GetUIName(gUIMainText, 16384);
  return gUIMainText;
}

int32_t UIMain_GetObjectState(CObject* object, int32_t mode) {
  if (!object) return 0;
  // The tests run in order of precedence and the first match wins, so a condemned attraction shows
  // 3 whatever else is wrong with it, and an unfinished track hides a breakdown.
  if (object->IsCondemned()) return 3;
  const RideInfo* info = gRideDatabase.GetRideInfo(object->mId);
  const int32_t track = info ? info->mBalance.Int("Bumper", "WhichTrackType") : 0;
  if (track == 3) {
    // Track type 3 is checked in two steps: 25 while the circuit is open, 26 when it is closed but
    // not valid. Types 1 and 2 rely on the stored flag and have just the one state.
    if (!IsTrackClosed(object)) return 25;
    if (!IsTrackValid(object)) return 26;
  } else if ((track == 1 || track == 2) && object->mIsTrackRideValid == 0) {
    return 25;
  }
  // Upgrades are always a mechanic's job; the assigned mechanic at work shows 9.
  if (object->RequiresUpgrade()) {
    if (!Hired(kMechanics)) return 5;
    if (Striking(kMechanics)) return 7;
    if (!object->mAssignedStaffMember) return 6;
    return AssignedAtWork(object) ? 9 : 8;
  }
  if (object->mRequestedService) {
    // The relief flag makes the service a handyman's job; otherwise it is a mechanic's.
    if (object->mFlags & CObject::FLAG_RELIEF) return StaffJob(object, kHandymen, 11, 13, 12, 14, 15);
    return StaffJob(object, kMechanics, 17, 19, 18, 20, 21);
  }
  // A repair under way shares state 21 with a mechanic's service under way.
  if (object->IsBrokenDown()) return AssignedAtWork(object) ? 21 : 2;
  if ((object->mFlags & CObject::FLAG_QUEUE) && !object->IsBOQConnected()) return object->IsClosed() ? 23 : 22;
  const int32_t category = UIMain_TypeCategory(info);
  const int32_t kind = info ? info->mBalance.Int("AddOn", "UpgradeType") : 0;
  // The exit matters just for rides proper: shops, sideshows, features and upgrades skip this
  // test.
  if (category == 0 && object->UpgradesWhat() == 0 && kind != 2 && !object->IsExitCellConnected()) return 24;
  // From here nothing is wrong. Mode 0 gives 1 and mode 1 gives 0 without looking at the
  // attraction; other modes give 1 when it is closed and 0 when it is open.
  if (mode == 0) return 1;
  if (mode == 1) return 0;
  return object->IsClosed() ? 1 : 0;
}

int32_t UIMain_GetObjectStateRow(int32_t state) { return state >= 0 && state < 27 ? kStates[state].row : 0; }

uint32_t UIMain_GetObjectStateTextColour(int32_t state) {
  if (state < 0 || state >= 27) state = 0;
  const StateEntry& e = kStates[state];
  // Red is in the highest byte and alpha in the lowest: state 2 with 255, 50, 30 gives 0xFF321EFF.
  return static_cast<uint32_t>(e.red) << 24 | static_cast<uint32_t>(e.green) << 16 | static_cast<uint32_t>(e.blue) << 8 |
         0xFF;
}

int32_t UIMain_GetStaffStateFrame(int32_t state) {
  // States 0 and 1 share frame 0, so 2 to 4 use the frame one below their number; others get frame
  // 9.
  switch (state) {
    case 0:
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 9;
  }
}
