// Flying meshes: small animated models that wander over an island, each flying towards a random
// point of a box and choosing another when it gets close; a group releases them a few at a time,
// up to the lobby-objects setting's share of its count.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_pace.h"
#include "studio/XnDynamicStringTemplate.h"

class CLBMeshInstance;
class CLBFlyingMeshGroup;

class CLBFlyingMeshInstance {
 public:
  CLBFlyingMeshInstance(CLBFlyingMeshGroup* group, const char* file, const char* mesh, const s3DPoint& centre,
                        const s3DPoint& size, float speed, float arrival2);
  virtual ~CLBFlyingMeshInstance();
  CLBFlyingMeshInstance(const CLBFlyingMeshInstance&) = delete;
  CLBFlyingMeshInstance& operator=(const CLBFlyingMeshInstance&) = delete;
  void Tick();

  CLBFlyingMeshGroup* mGroup;
  CLBMeshInstance* mMesh = nullptr;  // the lobby meshes' own
  int32_t mShown = 0;
  s3DPoint mCentre, mSize;
  float mSpeed, mArrival2;
  s3DPoint mPosition{}, mTarget{}, mHeading{1, 0, 0}, mWanted{1, 0, 0};
};

class CLBFlyingMeshGroup {
 public:
  CLBFlyingMeshGroup(int count, const char* file, const char* mesh, const s3DPoint& centre, const s3DPoint& size,
                     float speed, float arrival2);
  virtual ~CLBFlyingMeshGroup();
  CLBFlyingMeshGroup(const CLBFlyingMeshGroup&) = delete;
  CLBFlyingMeshGroup& operator=(const CLBFlyingMeshGroup&) = delete;
  virtual void Register(CLBFlyingMeshInstance* flyer);
  virtual void UnRegister(CLBFlyingMeshInstance* flyer);
  void Show();
  void Tick();
  void DeleteFlyingMeshInstanceListEntries();

  int32_t mShown = 0;
  int32_t mMaximum = 0;
  int32_t mMade = 0;
  XnDynamicStringTemplate<char> mFileName, mMeshName;
  s3DPoint mCentre, mSize;
  float mSpeed, mArrival2;
  XnPtrList<CLBFlyingMeshInstance>* mFlyers;
  PortFramePace mPace;
};

class CLBFlyingMeshSystem : public CLBLobbySystem {
 public:
  CLBFlyingMeshSystem();
  ~CLBFlyingMeshSystem() override;
  void Init() override {}
  void Tick() override;
  void Render() override {}
  void Close() override {}
  void WindowMessagesFn(int, int, int) override {}
  virtual void Register(CLBFlyingMeshGroup* group);
  virtual void UnRegister(CLBFlyingMeshGroup* group);
  void DeleteFlyingMeshGroupListEntries();

  XnPtrList<CLBFlyingMeshGroup>* mGroups;
};

// How many flying meshes a group of count makes with the lobby-objects setting (a percentage).
int32_t LobbyFlyingMaximum(int32_t count, int32_t percent);
// One step of the lobby's seed as a fraction in [0, 1).
float LobbyRandomFraction();
