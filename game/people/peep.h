// The walking person shared by visitors and staff: a thing on the park map with a sprite script,
// thoughts and a steering pilot. It keeps the walker's speed, sets destinations, walks one step a
// call, notices when it is stranded and is drawn between turns. No virtual operations: owners call
// these directly.
#pragma once

#include <cstdint>

#include "game/input/object_controls.h"
#include "game/people/thoughts.h"
#include "game/people/vehicle.h"
#include "game/world/thing.h"

class CPeep : public CThing {
 public:
  static constexpr uint16_t kSpeedTable[5] = {60, 80, 100, 120, 140};
  static constexpr int32_t kNoSpeedBonus = 0;  // the first row of the visitors' speed bonuses

  CPeep(MapId cell, uint8_t model);
  explicit CPeep(const CSerialise* s) : CThing(s) {}

  void UpdateTurn();
  // 0 arrived, 1 walking, 2 the destination cannot be reached.
  int PeepWalks();
  int SetDest(MapPos x, MapPos y);
  int SetDest(MapId cell);
  int SetRandomDestination();
  void Teleport(MapPos x, MapPos y);
  MapId LastCellVisited();
  bool IsInsidePark() const;
  void SetStranded(int on);
  bool IsStranded();
  bool IsLocalAreaUnchangedSinceBecomingStranded() const;
  // Stranded and nothing changed near the walker since.
  bool IsStillStranded();
  // Plays `event` of the walker's sound category (the staff's or the visitors') where its sprite
  // stands; the second value is taken for the callers' sake and not used.
  void PlaySound(int32_t event, int32_t param);
  void SpawnParticleEffect(int32_t effect);
  void SetStandScript() { mSpriteScript.SetSpriteScript(3); }
  void ReceiveMessage(CMsg*) {}
  void FinalDestroy();
  void ReportAllEvents() const;
  int Serialise(void* stream, int saving, int kind, int version);
  // Drops the stranded mark and plans the path to the destination again from where the walker stands.
  void PlanAfresh();

  // Drawing between turns.
  void UpdatePositionInEngine(float t);
  void GetInterpolatedPeepPosition(float t, int clampToTurn, float& x, float& y, float& z, uint32_t& angle) const;
  void DrawMySpriteAt(float x, float y, float z, int32_t direction, int32_t scriptIndex);
  void HideMySprite();
  // The sprite direction 0 to 7 of the facing angle.
  int32_t SpriteDirection() const { return static_cast<int32_t>(((mSpriteAngle + 1152) >> 8) & 7); }
  // One world coordinate at parameter s between the turn's start and now.
  static float Interpolate(int32_t p0, int32_t p1, float s);

  CDelayedScript mSpriteScript;
  uint16_t mAccurateDestX = 0;
  uint16_t mAccurateDestY = 0;
  uint32_t mSpriteAngle = 0;
  uint32_t mSpriteID = 0;
  int32_t mESPSprite = 0;
  int32_t mSpriteUnderRideCtrl = 0;
  uint8_t mCount = 0;
  CThoughts thoughts;
  uint16_t mBaseSpeed = 0;
  uint16_t mPurposeSpeed = 0;
  uint16_t mAdjustorSpeed = 0;
  float mPreviousSpeed = 0.0f;
  MapId mLastRecordedMapId = 0;
  int32_t mSetDestSuccessfully = 0;
  Pilot pilot;
  int32_t mPreviousX = 0;
  int32_t mPreviousY = 0;
  uint32_t mStrandedTime = 0;

 private:
  int PlanTo(uint16_t x, uint16_t y);
  int RandomWalk(bool patrolLimit, bool bridges);
  int FallbackSearch();
};

// The shared animation of visitors' balloons.
extern uint32_t gBalloonAnimIndex;
extern float gBalloonAnimTime;

// Puts the module's globals into their start state before a game starts.
void __sinit_Peep_cpp();

// Steps the walkers' random walks took between paths and walkable ground (a converted world's
// bridge steps) since the level started (the level-exit report).
extern uint32_t gBridgeStepsWalked;
