// The islands of the lobby sea and the screen that owns one showing of them: each island has an
// island and a gate model, a place, a heading, looping music and effects, a sky tint and weather.
// The screen drives the lobby camera: it drifts over the sea while nobody is logged in, circles the
// current island once a player is, turns to face the gate when the island is chosen and flies in
// while the picture fades; it runs the islands' rain, lightning, ambient effects and idle
// animations, and turns to the next or previous island (within its ring when the sibling-worlds
// islands are on).
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "game/lobby/lobby_pace.h"
#include "game/lobby/lobby_screens.h"
#include "studio/XnDynamicStringTemplate.h"
#include "studio/XnTList.h"

class CFSOnlinePark;
class CLBMeshInstance;
class CLBScreenComponentIslands;

inline constexpr float kLobbyTwoPi = 6.2831855f;
inline constexpr float kLobbyPi = 3.1415927f;

class CLBIsland {
 public:
  // Makes both models, places them on the sea (height 0) turned by the heading and registers with
  // the owner; the sky tint is random until the descriptor gives one.
  CLBIsland(CLBScreenComponentIslands* owner, int order, const char* name, const char* file, const char* islandMesh,
            const char* gateMesh, float headingDegrees, const s3DPoint& position, const char16_t* displayName,
            const CFSOnlinePark* park, const char16_t* signA, const char16_t* signB);
  virtual ~CLBIsland();
  CLBIsland(const CLBIsland&) = delete;
  CLBIsland& operator=(const CLBIsland&) = delete;

  void Show();
  // Event 1 of the island's music and event 2 of its effects, looping; nothing when its sound
  // category did not register.
  void StartLoopingSounds();
  void StopLoopingSounds();
  // The island's effects category, or 0 when it has none.
  int32_t EffectsCategory() const;
  int32_t MusicCategory() const;
  const char* Name() const { return mName.m_text ? mName.m_text : ""; }

  CLBMeshInstance* mIslandMesh = nullptr;
  CLBMeshInstance* mGateMesh = nullptr;
  CLBScreenComponentIslands* mOwner;
  int32_t mShown = 0;
  float mHeading;
  int32_t mSoundCategory = -1;
  int32_t mMusicHandle = 0, mEffectsHandle = 0;
  int32_t mOrder;
  XnDynamicStringTemplate<char> mName;
  s3DPoint mPosition;
  XnDynamicStringTemplate<char16_t> mDisplayName;
  int32_t mLightning = 0;
  int32_t mRainy = 0;
  int32_t mSkyColour[3] = {};
  const CFSOnlinePark* mPark;
};

// Whether the island's name is one of the converted worlds of the second ring (ASCII case-blind);
// with the sibling-worlds islands off every island is in the first ring.
int BkwRing(const char* name);
// The rain drops for a mean squared horizontal distance m: 1e17 / m^4, none below 20, at most 400.
int32_t LobbyRainDrops(double meanSquared);
// An angle wrapped into [0, 2 pi) by whole turns.
float LobbyWrapAngle(float angle);

// What one weather step did: the seed it leaves, the bolt (when one struck) and the ambient
// effect event (0 when none).
struct LobbyWeatherStep {
  uint32_t seed = 0;
  bool bolt = false;
  s3DPoint boltFrom{}, boltTo{};
  int32_t ambientEvent = 0;
};
// One 31 ms weather step of an island at (x, z) with its lightning mask, from the lobby's seed.
LobbyWeatherStep LobbyWeather(uint32_t seed, int32_t lightningMask, float x, float z);

// A point that wanders towards a target with a heading that turns by a tenth of a step.
struct LobbyDrifter {
  s3DPoint position{}, target{}, heading{1, 0, 0}, wanted{1, 0, 0};
};

// The ring switch's camera flight: two waypoints still to pass and their count.
struct BkwFlight {
  s3DPoint waypoints[2]{};
  int32_t count = 0;
};
extern BkwFlight gBkwFlight;
extern CLBIsland* gBkwFlightIsland;

class CLBScreenComponentIslands : public CLBScreenComponent {
 public:
  CLBScreenComponentIslands();
  ~CLBScreenComponentIslands() override;
  void Init() override;
  void Render() override {}
  void Close() override;
  void Show() override;
  void Hide() override;
  virtual void EnterCurrentIsland() {}

  void Register(CLBIsland* island);
  void UnRegister(CLBIsland* island);
  void DeleteIslandListEntries();
  void TickIslands();
  void CalcCamera();
  void ResetIslandLoopingSounds();
  // direction 1 next, 0 previous.
  void GotoIsland(int direction);

  // Reads the theme descriptor of that name from the lobby folder and makes its islands and flying
  // mesh groups; index 0 or more replaces the file's island index.
  void ParseThemeDescriptor(const char* name, const CFSOnlinePark* park, int index, const char16_t* signA,
                            const char16_t* signB);

  // The islands in list order (tests and the controllers read them).
  int32_t IslandCount() const { return mIslands ? static_cast<int32_t>(mIslands->GetCount()) : 0; }
  CLBIsland* IslandAt(int32_t index) const;
  CLBIsland* LastIsland() const { return mLastRegistered; }

  XnPtrList<CLBIsland>* mIslands;
  CLBIsland* mCurrentIsland = nullptr;
  CLBIsland* mLastRegistered = nullptr;
  // The island whose circling the log last told (compared, never followed).
  const CLBIsland* mCirclingTold = nullptr;
  int32_t mZoomState = 0;
  float mAngle = 0;
  float mSpinSpeed = 0, mOrbitRadius = 0, mVerticalOffset = 0;
  s3DPoint mCameraPosition{}, mCameraTarget{}, mLookAt{}, mLookAtTarget{};
  s3DPoint mDriftCentre{500, 75, 500};
  s3DPoint mDriftSize{400, 50, 400};
  float mCameraDriftSpeed = 1.0f;
  float mArrival2 = 100.0f;
  LobbyDrifter mCameraDrifter;
  float mLookTopSpeed = 2.0f;
  float mLookSpeed = 2.0f;
  float mLookNear2 = 50.0f;
  LobbyDrifter mLookDrifter;
  int32_t mScreenWords[2] = {};

 private:
  void CirclingCamera(float dt);
  void DriftingCamera(float dt);
  void Weather();
  s3DPoint RandomInDriftBox();
};

inline constexpr int kIslandZoomCircling = 0, kIslandZoomTurning = 1, kIslandZoomFlying = 2;

// The paces of the drifting look and of the weather steps, shared by every islands screen.
extern PortFramePace gIslandWeatherPace;
extern PortFramePace gIslandLookPace;

// Puts the module's globals into their start state before a game starts.
void __sinit_lobby_globe_cpp();
