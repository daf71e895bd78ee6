// The avatars of a visited online park: the chat client makes, moves and removes the other players'
// avatars as the server reports them, and moves the player's own avatar and tells the server. The
// server's positions are in 1/256 of a map cell (cell x 256 + fraction), so a MapPos converts
// exactly both ways.
#include "base/log.h"
#include "game/online/online_system.h"
#include "game/sprites/sprite_script.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "game/visits/online_shims.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/arena.h"

namespace {

// The kind of a move, sent as the last argument of ChatMovePlayer and read back from field 4 of a
// record in MoveAvatarFromRecord. Both directions share these numbers, so changing one changes
// what is sent as well as what is understood.
enum : int32_t { kMoveWalk = 0, kMoveStand = 1, kMoveHidden = 2, kMoveShown = 3 };
// 128 cells of 256 steps each. The highest position accepted is 32767, which is cell 127 with
// fraction 255.
constexpr uint32_t kChatPositionLimit = 32768;
constexpr int32_t kShownScriptSpeed = 8;
constexpr float kShownScriptSpeedValue = 1.5f;

int32_t ChatPosition(MapPos p) { return p.Word(); }
// Position 1408 gives cell 5 and fraction 128. The casts keep only the low byte, so the caller
// must check the range first: 65536 would come out as cell 0.
MapPos MapPosOf(uint32_t position) {
  return MapPos{static_cast<uint8_t>(position / 256), static_cast<uint8_t>(position % 256)};
}
// Here index counts from 0, unlike cell numbers, which count from 1. Fraction 128 is half of the
// cell's 256 steps.
MapPos CellCentre(uint32_t index) { return MapPos{static_cast<uint8_t>(index), 128}; }

// Every avatar in the thing table's order.
template <typename Visit>
COnlinePerson* FirstAvatar(Visit matches) {
  // Without a world there are no things to walk, and the answer is the same null as for no match.
  // A predicate that returns false for each avatar turns the search into a visit of the whole
  // list, as OtherAvatarCount does.
  if (!gWorld) return nullptr;
  for (ThingId id = gWorld->GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    // The next id is read from the thing itself, so the walk can't go on past an id that has no
    // thing.
    if (!thing) break;
    if (COnlinePerson* avatar = ONLINE_PersonOf(id); avatar && matches(*avatar)) return avatar;
    id = gWorld->GetNextUsedThing(thing);
  }
  return nullptr;
}

// Undoes HideMySprite by drawing the stand script again. The speed is set after the draw, on the
// script the avatar holds by then.
void ShowAgain(COnlinePerson& avatar) {
  avatar.DrawMySpriteAt(0, 0, 0, 0, COnlinePerson::kStandScript);
  SCR_SetFloatVariable(avatar.mSpriteScript.mSpriteScript, kShownScriptSpeed, kShownScriptSpeedValue);
}

}  // namespace

// ---- The own avatar ----

COnlinePerson* COnlineControl::OwnAvatar() const {
  if (mOwnAvatar == 0) return nullptr;
  // The handle outlives the thing when the world is emptied: only a live avatar at that place counts.
  const auto* thing = kvl::ArenaPtr<CThing>::At(mOwnAvatar);
  // The arena check comes before mId is read, as the stored offset may no longer lead to a thing.
  if (!kvl::InArena(thing)) return nullptr;
  // The place may by now hold another thing. Looking its id up again and comparing addresses
  // accepts it only if the thing found there is a registered avatar at that very address.
  COnlinePerson* avatar = ONLINE_PersonOf(thing->mId);
  return avatar == static_cast<const void*>(thing) ? avatar : nullptr;
}

void COnlineControl::CreateOwnAvatar(uint16_t cell) {
  // Avatar id 0 is used when the online system doesn't exist.
  const int32_t avatarId = CFSOnlineSystem::Exists() ? CFSOnlineSystem::Instance()->GetAvatarID() : 0;
  COnlinePerson* avatar = MakeThing<COnlinePerson>(static_cast<MapId>(cell), static_cast<uint32_t>(avatarId),
                                                   mOwnName.c_str(), true);
  // Kept as an arena offset, not a pointer; 0 stands for no avatar, which OwnAvatar tests first.
  mOwnAvatar = avatar ? kvl::ArenaOffset(avatar) : 0;
}

void COnlineControl::TeleportAvatar(uint16_t cell) {
  COnlinePerson* own = OwnAvatar();
  // The local move comes first. If it is refused, nothing is sent and the away state stays as it
  // was.
  if (!own || !online_callee::TeleportCell(this, own->GetThingId(), cell)) return;
  // Cells are numbered from 1, row by row, 128 to a row. Cell 300 has index 299: column 43 and row
  // 2, so x is 43 * 256 + 128 = 11136 and y is 2 * 256 + 128 = 640.
  const int32_t x = (cell - 1) % 128 * 256 + 128, y = (cell - 1) / 128 * 256 + 128;
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, x, y, kMoveStand);
  ClearAway();
}

void COnlineControl::SetAvatarDestination(uint16_t cell) {
  // Done before any check, so the away state is cleared even when the walk is refused.
  ClearAway();
  COnlinePerson* own = OwnAvatar();
  if (!own || !own->SetDest(static_cast<MapId>(cell))) return;
  // The cell's corner, not its centre: the walk ends with the exact place (UpdateAvatarPos).
  const int32_t x = (cell - 1) % 128 * 256, y = (cell - 1) / 128 * 256;
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, x, y, kMoveWalk);
}

// Only reports the place; the avatar itself isn't moved here.
void COnlineControl::UpdateAvatarPos(MapPos x, MapPos y) {
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, ChatPosition(x), ChatPosition(y), kMoveStand);
}

void COnlineControl::EnteringFirstPerson(MapPos x, MapPos y) {
  if (COnlinePerson* own = OwnAvatar()) {
    // The sprite is hidden on this side only. The move sent below is a plain stand, so the other
    // players are not told to hide the avatar.
    own->HideMySprite();
    own->Teleport(x, y);
  }
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, ChatPosition(x), ChatPosition(y), kMoveStand);
}

void COnlineControl::LeavingFirstPerson(MapPos x, MapPos y) {
  COnlinePerson* own = OwnAvatar();
  if (own) ShowAgain(*own);
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, ChatPosition(x), ChatPosition(y), kMoveStand);
  if (own) own->Teleport(x, y);
}

void COnlineControl::UpdateFirstPersonPos(MapPos x, MapPos y) {
  // Sent as a walk, which MoveAvatarFromRecord turns into a destination, so a receiver using it
  // walks the avatar there instead of making it jump.
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, ChatPosition(x), ChatPosition(y), kMoveWalk);
  if (COnlinePerson* own = OwnAvatar()) own->Teleport(x, y);
}

void COnlineControl::HideAvatar() {
  COnlinePerson* own = OwnAvatar();
  // The place sent is the avatar's own, so both the avatar and the chat are needed. The local
  // sprite is left as it is.
  if (!own || !mChat) return;
  OnlineChatLinkInUse().ChatMovePlayer(mChat, ChatPosition(own->mX), ChatPosition(own->mY), kMoveHidden);
}

void COnlineControl::UnHideAvatar(MapPos x, MapPos y) {
  if (mChat) OnlineChatLinkInUse().ChatMovePlayer(mChat, ChatPosition(x), ChatPosition(y), kMoveShown);
  if (COnlinePerson* own = OwnAvatar()) own->Teleport(x, y);
}

void OnlineControlTeleportOwnAvatar(COnlineControl* control, MapPos x, MapPos y) {
  if (COnlinePerson* own = control ? control->OwnAvatar() : nullptr) own->Teleport(x, y);
}

void OnlineControlOwnAvatarArrived(MapPos x, MapPos y) { OnlineControl()->UpdateAvatarPos(x, y); }

// ---- Any avatar ----

void COnlineControl::CreateVisitor(const char16_t* name, int32_t x, int32_t y, int32_t avatarId, int32_t) {
  MapId cell = 0;
  // A y of -1 means no position was given, and the visitor starts at the park entrance, or at cell
  // 0 when there is no map.
  if (y == -1) {
    cell = gWorldMap ? gWorldMap->GetParkEntrancePos(1) : 0;
  } else {
    // Divisions toward zero, as the server's numbers are signed.
    cell = static_cast<MapId>(y / 256 * 128 + x / 256 + 1);
  }
  MakeThing<COnlinePerson>(cell, static_cast<uint32_t>(avatarId), name, false);
}

void COnlineControl::DestroyVisitor(const char16_t* name) {
  if (COnlinePerson* avatar = GetPerson(name)) avatar->KillMe();
}

COnlinePerson* COnlineControl::GetPerson(const char16_t* name) {
  return FirstAvatar([name](const COnlinePerson& a) { return a.IsThisMyName(name); });
}

// Counts through the predicate, whose constant false keeps FirstAvatar going to the end of the
// list.
size_t COnlineControl::OtherAvatarCount() {
  size_t count = 0;
  FirstAvatar([&count](const COnlinePerson& a) {
    count += a.IsOwn() ? 0 : 1;
    return false;
  });
  return count;
}

// 0 can mean "not found" because cell numbers start at 1. Column 43 and row 2 give 2 * 128 + 43 +
// 1 = 300.
uint16_t COnlineControl::GetPersonCell(const char16_t* name) {
  const COnlinePerson* avatar = GetPerson(name);
  return avatar ? static_cast<uint16_t>(avatar->CellY() * 128 + avatar->CellX() + 1) : 0;
}

bool COnlineControl::SetDestination(uint16_t thing, uint16_t cell) {
  COnlinePerson* avatar = ONLINE_PersonOf(thing);
  return avatar && avatar->SetDest(static_cast<MapId>(cell));
}

bool COnlineControl::SetDestination(uint16_t thing, MapPos x, MapPos y) {
  COnlinePerson* avatar = ONLINE_PersonOf(thing);
  return avatar && avatar->SetDest(x, y);
}

void COnlineControl::Teleport(uint16_t thing, uint16_t cell) {
  if (COnlinePerson* avatar = ONLINE_PersonOf(thing))
    avatar->Teleport(CellCentre((cell - 1u) % 128u), CellCentre((cell - 1u) / 128u));
}

void COnlineControl::Teleport(uint16_t thing, MapPos x, MapPos y) { OnlineControlTeleportThing(thing, x, y); }

bool OnlineControlTeleportThing(uint16_t thing, MapPos x, MapPos y) {
  COnlinePerson* avatar = ONLINE_PersonOf(thing);
  if (!avatar) return false;
  avatar->Teleport(x, y);
  return true;
}

void COnlineControl::MoveAvatarFromRecord(const ChatRecord& record) {
  if (record.size() < 5) return;
  // The unsigned casts let one comparison catch negative numbers too: -1 becomes 4294967295, far
  // above the limit.
  const auto x = static_cast<uint32_t>(record[2].value), y = static_cast<uint32_t>(record[3].value);
  const int32_t z = record[4].value;
  // Hidden carries no place; every other kind needs one on the map.
  if ((z == kMoveWalk || z == kMoveStand || z == kMoveShown) && (x >= kChatPositionLimit || y >= kChatPositionLimit))
    return;
  COnlinePerson* avatar = GetPerson(record[1].wide.c_str());
  // The own avatar is moved on this side before or while the server is told, so reports about it
  // are ignored.
  if (!avatar || avatar->IsOwn()) return;
  // For a hidden avatar these may be meaningless, and that case doesn't use them.
  const MapPos px = MapPosOf(x), py = MapPosOf(y);
  switch (z) {
    case kMoveWalk: avatar->SetDest(px, py); break;
    case kMoveStand: avatar->Teleport(px, py); break;
    case kMoveHidden: avatar->HideMySprite(); break;
    case kMoveShown:
      ShowAgain(*avatar);
      avatar->Teleport(px, py);
      break;
    default: KellsUtilities::UDebug("What is going on here then? Unrecognised Z value in online LOOM_CHAT_MOVE\n"); break;
  }
}
