/*
 * Builds a player's avatar and runs its turn: the constructor registers Turn, which does the
 * upkeep and marker first and then lets ModelState take one step of the walk. SetDest begins a
 * walk only once a way is found, and ModelState ends it on arrival or when stuck; walk state and
 * sprite script change together throughout. ONLINE_PersonOf is the checked way from a thing id
 * back to an avatar.
 */
#include "game/visits/online_person.h"

#include "game/people/walker_registry.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/world.h"

namespace {

constexpr int32_t kScriptSpeedVariable = 8;
constexpr float kAvatarScriptSpeed = 2.0f;
constexpr uint32_t kNavModeAvatar = 1;

// The cast holds because only the avatar's constructor registers this function.
void Turn(CPeep* peep) {
  auto* avatar = static_cast<COnlinePerson*>(peep);
  avatar->UpdateTurn();
  avatar->ModelState();
}

}  // namespace

COnlinePerson::COnlinePerson(MapId cell, uint32_t sprite, const char16_t* name, bool own)
    : CPeep(cell, MODEL_ONLINE_PERSON) {
  mOwnAvatar = own ? 1 : 0;
  // Made while the thing table was full: its maker frees it at once.
  if (mId == 0) return;
  // As a visitor is dressed: the world's generator restarts from the new id and one sprite is drawn,
  // which the player's chosen sprite then replaces (the draw still moves the generator on).
  if (gWorld) gWorld->SeedRand(mId);
  mESPSprite = ESP_KIDS;
  mSpriteID = static_cast<uint32_t>(ESP_GetRandomSpritesFrom(ESP_KIDS));
  const uint32_t last = static_cast<uint32_t>(ESP_GetNumberOfSprites(ESP_KIDS)) - 1u;
  // A request past the end takes the last sprite: with 10 sprites, 12 becomes 9.
  mSpriteID = sprite < last ? sprite : last;
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, static_cast<int>(mSpriteID));
  SCR_SetFloatVariable(mSpriteScript.mSpriteScript, kScriptSpeedVariable, kAvatarScriptSpeed);
  int n = 0;
  // At most 255 units are copied, which leaves room for the terminator; a null name gives an empty
  // one.
  for (; name && name[n] && n < kNameUnits - 1; ++n) mAvatarName[n] = name[n];
  mAvatarName[n] = 0;
  pilot.nav_mode = kNavModeAvatar;
  // An avatar always walks at a hurrying visitor's pace.
  mPurposeSpeed = kHurryBonus;
  PEOPLE_RegisterPeep(this, Turn, PeepHooks{[](CPeep*, CMsg*) {}, nullptr}, WalkerKind::Other);
}

void COnlinePerson::UpdateTurn() {
  CPeep::UpdateTurn();
  SpawnParticleEffect(mOwnAvatar ? kOwnMarkerEffect : kOtherMarkerEffect);
}

void COnlinePerson::ModelState() {
  // A standing or stuck avatar takes no step until SetDest sets it walking again.
  if (mWalkState != kWalking) return;
  switch (PeepWalks()) {
    case 0:
      mWalkState = kStanding;
      mSpriteScript.SetSpriteScript(kStandScript);
      if (mOwnAvatar) OnlineControlOwnAvatarArrived(mX, mY);
      break;
    case 2:
      mWalkState = kStuck;
      mSpriteScript.SetSpriteScript(kStuckScript);
      break;
    default:
      break;
  }
}

bool COnlinePerson::SetDest(MapId cell) {
  if (!CPeep::SetDest(cell)) return false;
  mWalkState = kWalking;
  mSpriteScript.SetSpriteScript(kWalkScript);
  return true;
}

bool COnlinePerson::SetDest(MapPos x, MapPos y) {
  if (!CPeep::SetDest(x, y)) return false;
  mWalkState = kWalking;
  mSpriteScript.SetSpriteScript(kWalkScript);
  return true;
}

void COnlinePerson::Teleport(MapPos x, MapPos y) {
  mWalkState = kStanding;
  mSpriteScript.SetSpriteScript(kStandScript);
  CPeep::Teleport(x, y);
}

bool COnlinePerson::IsThisMyName(const char16_t* name) const {
  if (!name) return false;
  int i = 0;
  for (; i < kNameUnits && mAvatarName[i] && name[i]; ++i)
    if (mAvatarName[i] != name[i]) return false;
  // Both names must end together: "Ann" against "Anna" stops at 3, where 0 differs from "a".
  return i < kNameUnits && mAvatarName[i] == name[i];
}

COnlinePerson* ONLINE_PersonOf(uint32_t thingId) {
  CThing* thing = GetThing(thingId);
  if (!thing || thing->GetModel() != CThing::MODEL_ONLINE_PERSON) return nullptr;
  CPeep* peep = PEOPLE_PeepOf(static_cast<ThingId>(thingId));
  // The registry must hold this very object before the downcast is made.
  return peep == thing ? static_cast<COnlinePerson*>(peep) : nullptr;
}
