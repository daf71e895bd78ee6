// The avatar of a player in a visited online park: a walker of its own thing model with no needs,
// money or thoughts, which stands, walks where the chat client sends it or is put onto a cell. The
// local player's own avatar reports where its walks end, so the chat server can tell the others.
#pragma once

#include <cstdint>

#include "game/people/peep.h"

class COnlinePerson : public CPeep {
 public:
  enum WalkState : int32_t { kStanding = 0, kWalking = 1, kStuck = 3 };
  static constexpr int kNameUnits = 256;
  // Sprite scripts the avatar runs, and its markers (own and others).
  static constexpr int32_t kStandScript = 3, kWalkScript = 1, kStuckScript = 5;
  static constexpr int32_t kOwnMarkerEffect = 53, kOtherMarkerEffect = 57;
  static constexpr uint16_t kHurryBonus = 25;  // the hurrying visitor's speed bonus

  // On the cell, wearing the requested sprite of the visitors' set (clamped to its last sprite).
  COnlinePerson(MapId cell, uint32_t sprite, const char16_t* name, bool own);

  // The turn: the walker's upkeep and the marker, then the walk.
  void UpdateTurn();
  void ModelState();
  // True when a way was found; the avatar then walks.
  bool SetDest(MapId cell);
  bool SetDest(MapPos x, MapPos y);
  // Straight onto the position, standing.
  void Teleport(MapPos x, MapPos y);
  // Exactly the avatar's name (case counts).
  bool IsThisMyName(const char16_t* name) const;
  void ReceiveMessage(CMsg*) {}
  void ProcessIdle() {}
  bool IsOwn() const { return mOwnAvatar != 0; }
  const char16_t* Name() const { return mAvatarName; }

  char16_t mAvatarName[kNameUnits] = {};
  int32_t mWalkState = kStanding;
  uint8_t mOwnAvatar = 0;
};

// The avatar a thing id names, or null for any other thing.
COnlinePerson* ONLINE_PersonOf(uint32_t thingId);

// Told by the own avatar when one of its walks ends (the chat client sends the place on).
void OnlineControlOwnAvatarArrived(MapPos x, MapPos y);
// Moves the thing to (x, y) when it is an avatar; false for any other thing.
bool OnlineControlTeleportThing(uint16_t thing, MapPos x, MapPos y);
