#include "game/mouse_standin.h"

#include "game/economy/object.h"
#include "game/world/things_standin.h"

StaffMouseCalls gStaffMouseCalls;
ThingId gCarriedStaff = 0;

CThing* STAFF_Make(int model, uint16_t cell, uint8_t, uint8_t, int) {
  CThing* t = MakeThing<CStandinThing>(static_cast<MapId>(cell), static_cast<uint8_t>(model));
  if (t) gStaffMouseCalls.made.push_back(t->GetThingId());
  return t;
}
void CStaffDB_FateOfPickedUpStaff(int fate) { gStaffMouseCalls.fates.push_back(fate); }
void CStaffHQ_DropStaff(uint16_t cell) {
  gStaffMouseCalls.drops.push_back(cell);
  gCarriedStaff = 0;
}
void CAdvisor_CancelStaffMessage(int message) {
  if (message == 309) ++gStaffMouseCalls.advisorCancels309;
}
void COnlineControl_SetAvatarDestination(uint16_t cell) { gStaffMouseCalls.avatarWalks.push_back(cell); }
void COnlineControl_TeleportAvatar(uint16_t cell) { gStaffMouseCalls.teleports.push_back(cell); }
