// What the mouse modes call in parts not built yet: the online control's avatar. Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"

class CObject;

struct StaffMouseCalls {
  std::vector<uint16_t> avatarWalks;  // SetAvatarDestination cells
  std::vector<uint16_t> teleports;    // TeleportAvatar cells
};
extern StaffMouseCalls gStaffMouseCalls;

void COnlineControl_SetAvatarDestination(uint16_t cell);
void COnlineControl_TeleportAvatar(uint16_t cell);
