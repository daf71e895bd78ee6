// Until the avatars, the online visitor thing and the chat panel land: the chat client's calls
// into them, doing nothing that a park without avatars or a closed chat panel would not.
#include "online/online_control.h"

void COnlineControl::TeleportAvatar(uint16_t) {}
void COnlineControl::SetAvatarDestination(uint16_t) { ClearAway(); }
void COnlineControl::UpdateAvatarPos(MapPos, MapPos) {}
void COnlineControl::EnteringFirstPerson(MapPos, MapPos) {}
void COnlineControl::LeavingFirstPerson(MapPos, MapPos) {}
void COnlineControl::UpdateFirstPersonPos(MapPos, MapPos) {}
void COnlineControl::HideAvatar() {}
void COnlineControl::UnHideAvatar(MapPos, MapPos) {}
void COnlineControl::CreateOwnAvatar(uint16_t) {}
void COnlineControl::CreateVisitor(const char16_t*, int32_t, int32_t, int32_t, int32_t) {}
void COnlineControl::DestroyVisitor(const char16_t*) {}
COnlinePerson* COnlineControl::GetPerson(const char16_t*) { return nullptr; }
uint16_t COnlineControl::GetPersonCell(const char16_t*) { return 0; }
COnlinePerson* COnlineControl::OwnAvatar() const { return nullptr; }
bool COnlineControl::SetDestination(uint16_t, uint16_t) { return false; }
bool COnlineControl::SetDestination(uint16_t, MapPos, MapPos) { return false; }
void COnlineControl::Teleport(uint16_t, uint16_t) {}
void COnlineControl::Teleport(uint16_t, MapPos, MapPos) {}
void COnlineControl::MoveAvatarFromRecord(const ChatRecord&) {}
void OnlineControlTeleportOwnAvatar(COnlineControl*, MapPos, MapPos) {}

void EarmuffsButtonDown(bool) {}
void DisableVoteButton(bool) {}
void LockChatPanelOff() {}
