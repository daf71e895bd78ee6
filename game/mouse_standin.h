// What the mouse modes call in parts not built yet: the staff pool and headquarters (hiring,
// carrying and dropping staff) and the online control's avatar. Each records what it was told so
// tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"

class CObject;

struct StaffMouseCalls {
  std::vector<int> fates;             // FateOfPickedUpStaff answers, in order
  std::vector<uint16_t> drops;        // DropStaff cells
  std::vector<ThingId> made;          // staff things made by placing
  std::vector<uint16_t> avatarWalks;  // SetAvatarDestination cells
  std::vector<uint16_t> teleports;    // TeleportAvatar cells
  int advisorCancels309 = 0;
};
extern StaffMouseCalls gStaffMouseCalls;
// The staff member the headquarters records as carried (0 none).
extern ThingId gCarriedStaff;

// Makes the staff thing of a model (4 to 8) at a cell; null when it cannot be made.
CThing* STAFF_Make(int model, uint16_t cell, uint8_t payGrade, uint8_t spriteIndex, int nameIndex);
void CStaffDB_FateOfPickedUpStaff(int fate);
void CStaffHQ_DropStaff(uint16_t cell);
void CAdvisor_CancelStaffMessage(int message);
void COnlineControl_SetAvatarDestination(uint16_t cell);
void COnlineControl_TeleportAvatar(uint16_t cell);
