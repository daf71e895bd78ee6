/*
 * The calls move nothing; they append their cell, in call order, to one global record.
 */
#include "game/mouse_standin.h"

StaffMouseCalls gStaffMouseCalls;

void COnlineControl_SetAvatarDestination(uint16_t cell) { gStaffMouseCalls.avatarWalks.push_back(cell); }
void COnlineControl_TeleportAvatar(uint16_t cell) { gStaffMouseCalls.teleports.push_back(cell); }
