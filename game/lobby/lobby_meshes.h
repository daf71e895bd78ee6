// The lobby's models shown through the ride machinery: one loaded type per model file and mesh
// name (shared whatever the letter case), the shown copies handed out by InstanceMeshType, and the
// lobby's sea, the height field of the level "lobby".
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/maths.h"
#include "game/lobby/lobby.h"
#include "studio/XnDynamicStringTemplate.h"

struct tag_sRideAnimSet;
struct tag_sMesh;

class CLBMeshType {
 public:
  // Loads the model as a ride type; the unique id counts the types loaded before it.
  CLBMeshType(const char* file, const char* mesh, int flag, uint32_t kind, const char16_t* signA,
              const char16_t* signB, int32_t loadedBefore);
  ~CLBMeshType();
  CLBMeshType(const CLBMeshType&) = delete;
  CLBMeshType& operator=(const CLBMeshType&) = delete;

  uint32_t mRideType = 0;
  XnDynamicStringTemplate<char> mFileName;
  XnDynamicStringTemplate<char> mMeshName;
};

class CLBMeshInstance {
 public:
  explicit CLBMeshInstance(const CLBMeshType& type);
  virtual ~CLBMeshInstance();
  CLBMeshInstance(const CLBMeshInstance&) = delete;
  CLBMeshInstance& operator=(const CLBMeshInstance&) = delete;

  void Show();
  void SetPosition(const s3DPoint& position);
  // The root matrix turned to face d (forward d as given); its translation becomes (0, 0, 0).
  void SetDirection(const s3DPoint& d);
  void RotateY(float radians);
  void Scale(float x, float y, float z);
  void PlayAnim(int animation, int loop);
  int GetAnimTimeRemaining();
  void SetRideSigns(const char16_t* signA, const char16_t* signB);
  // The model's root node matrix, null without one.
  sMatrix* RootMatrix() const;

  uint32_t mAnimSet = 0;
  int32_t mShown = 0;
  XnDynamicStringTemplate<char> mFileName;
  XnDynamicStringTemplate<char> mMeshName;
  // The lines last drawn on the model's signs.
  std::u16string mSignA, mSignB;

 private:
  tag_sRideAnimSet* Set() const;
};

// The identity turned to face d: right (d.z, 0, -d.x) normalised ((1, 0, 0) for a vertical d), up
// d x right normalised, forward d as given, no translation.
void LobbyFaceMatrix(sMatrix* m, const s3DPoint& d);
// Switches a set's mesh into or out of the engine's draw lists (over its extents for a height field).
void LobbyMeshDraw(tag_sRideAnimSet* set, bool on);

class CLBLobbyMeshes : public CLBLobbySystem {
 public:
  CLBLobbyMeshes();
  ~CLBLobbyMeshes() override;
  void Init() override {}
  void Tick() override {}
  void Render() override {}
  void Close() override {}
  void WindowMessagesFn(int, int, int) override {}
  virtual void Register(CLBMeshType* type);
  virtual void UnRegister(CLBMeshType* type);
  virtual void Register(CLBMeshInstance* instance);
  virtual void UnRegister(CLBMeshInstance* instance);

  CLBMeshInstance* InstanceMeshType(const char* file, const char* mesh, int flag, uint32_t kind,
                                    const char16_t* signA, const char16_t* signB);
  void ShowHeightfield();
  void HideHeightfield();
  void DeleteMeshInstanceListEntries();
  void DeleteMeshTypes();

  int32_t mHeightfieldShown = 0;
  XnPtrList<CLBMeshType>* mMeshTypes = nullptr;
  XnPtrList<CLBMeshInstance>* mMeshInstances = nullptr;
};

inline constexpr int32_t kLobbyMeshIdClass = 18000;
