// The lobby's online globes: a turning globe with a flag for each city of the online world. The
// download globe leads to a city's best parks (the online islands); the publish globe chooses the
// city the player's park is published into. The player turns the globe with the pointer (at the
// screen's edges, or by holding a button and pointing away from the centre), the arrow keys or
// the world controller, zooms with the second button and points at a flag to read its city.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/maths.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_lists.h"
#include "studio/XnTList.h"

class CLBMeshInstance;
class CLBScreenComponentOnlineGlobe;

class CLBGlobe {
 public:
  CLBGlobe(CLBScreenComponentOnlineGlobe* owner, CLBMeshInstance* mesh);
  virtual ~CLBGlobe();
  CLBGlobe(const CLBGlobe&) = delete;
  CLBGlobe& operator=(const CLBGlobe&) = delete;
  // Shown by the lobby's meshes, which delete it with the rest of their instances.
  CLBMeshInstance* mMesh;
  CLBScreenComponentOnlineGlobe* mOwner;
};

class CLBGlobeCityFlag {
 public:
  CLBGlobeCityFlag(CLBScreenComponentOnlineGlobe* owner, const CFSOnlineCity& city);
  virtual ~CLBGlobeCityFlag();
  CLBGlobeCityFlag(const CLBGlobeCityFlag&) = delete;
  CLBGlobeCityFlag& operator=(const CLBGlobeCityFlag&) = delete;
  CLBMeshInstance* mMesh = nullptr;
  CLBScreenComponentOnlineGlobe* mOwner;
  // The city as the list gave it: flags outlive a refill of the city list.
  CFSOnlineCity mCity;
  s3DPoint mPosition{};
  float mSize = 0;
};

class CLBScreenComponentOnlineGlobe : public CLBScreenComponent {
 public:
  CLBScreenComponentOnlineGlobe();
  ~CLBScreenComponentOnlineGlobe() override;
  void Init() override;
  void Tick() override;
  void Render() override {}
  void Close() override {}
  void WindowMessagesFn(int message, int a, int b) override;
  int ProcessCancel() override { return 0; }
  void Show() override;
  void Hide() override;

  virtual void CreateCities(const std::vector<CFSOnlineCity*>& cities);
  virtual void HandleOnlineBacktrack() {}
  virtual void RegisterGlobe(CLBGlobe* globe);
  virtual int IsCityWanted(const CFSOnlineCity*) { return 0; }
  virtual void UnRegisterGlobe(CLBGlobe* globe);
  virtual void ShowPanels() {}
  virtual void HidePanels() {}

  void GlobeLeft() { mYawSpeed -= mGains[1]; }
  void GlobeRight() { mYawSpeed += mGains[1]; }
  void GlobeUp() { mPitchSpeed += mGains[1]; }
  void GlobeDown() { mPitchSpeed -= mGains[1]; }
  void GlobeZoomIn();
  void GlobeZoomOut();
  void SortOutZoomConstants();
  void Register(CLBGlobeCityFlag* flag);
  void UnRegister(CLBGlobeCityFlag* flag);
  void DeleteGlobeListEntries();
  void DeleteCityListEntries();
  int IsCityValid(const CFSOnlineCity* city) { return IsCityWanted(city); }

  int32_t FlagCount() const { return mCityFlags ? static_cast<int32_t>(mCityFlags->GetCount()) : 0; }
  CLBGlobeCityFlag* FlagAt(int32_t index) const;

  XnPtrList<CLBGlobe>* mGlobes;
  float mGains[3] = {};  // push gain, key step, damping base
  float mNormalGains[3] = {0.4f, 0.15f, 0.5f};
  float mZoomedGains[3] = {0.2f, 0.075f, 0.25f};
  float mLightDistance = 300.0f;
  float mLightDistanceOut = 300.0f, mLightDistanceIn = 150.0f;
  float mPitchLimit = 1.5f;
  float mYaw = 0, mYawSpeed = 0, mPitch = 0, mPitchSpeed = 0;
  float mCameraDistance = 0;
  int32_t mZoomed = 0;
  s3DPoint mPointerHit{};
  int32_t mCitiesCreated = 0;
  XnPtrList<CLBGlobeCityFlag>* mCityFlags;
  CLBGlobeCityFlag* mHoveredFlag = nullptr;
  uint32_t mAmbientSounds[2] = {};
  CLBGlobe* mGlobe = nullptr;

 protected:
  // The city under the pointer becomes the online park selection; false when none is.
  bool ChooseHoveredCity();
};

class CLBScreenComponentDownloadGlobe : public CLBScreenComponentOnlineGlobe {
 public:
  void Show() override;
  void Hide() override;
  void WindowMessagesFn(int message, int a, int b) override;
  int ProcessCancel() override;
  void CreateCities(const std::vector<CFSOnlineCity*>& cities) override;
  void HandleOnlineBacktrack() override;
  int IsCityWanted(const CFSOnlineCity* city) override { return city && city->parks > 0; }
  void ShowPanels() override;
  void HidePanels() override;
};

class CLBScreenComponentPublishGlobe : public CLBScreenComponentOnlineGlobe {
 public:
  void Show() override;
  void Hide() override;
  void WindowMessagesFn(int message, int a, int b) override;
  void HandleOnlineBacktrack() override;
  int IsCityWanted(const CFSOnlineCity* city) override {
    return city && !city->special && city->parks < city->capacity;
  }
  void ShowPanels() override;
  void HidePanels() override;
};

// The city chosen on a globe: the park list panel, the publish panel and the online islands read
// its number. A copy, so a refilled city list leaves it whole.
extern CFSOnlineCity gOnlineParkSelection;
void SetOnlineParkSelection(const CFSOnlineCity& city);

// The city list's completion: status 0 makes the flags, anything else steps the globe back.
void PostGetCityListCallbackFunction(int32_t status, const void* globe, void* records);

// ---- The globe's arithmetic ----
inline constexpr float kGlobeRadiusSquared = 13456.0f;  // 116 squared
inline constexpr float kGlobeHoverSquared = 100.0f;
// The distance along the unit ray from camera to where it meets the globe at the origin, or -1
// when it misses (or meets it only within 0.001 of the camera).
float GlobeHitDistance(const s3DPoint& camera, const s3DPoint& direction);
// The index of the position nearest the hit within a squared distance of 100 (the earlier one on
// ties), -1 when none is.
int GlobeNearestFlag(const std::vector<s3DPoint>& positions, const s3DPoint& hit);
// The pointer's push on the globe for a pointer at (x, y) on a W x H screen of units, with
// drag-scrolling on (then only while button 1 is held) or off (the screen's edges).
void GlobePush(float x, float y, float width, float height, bool dragMode, bool button1, float gain, float* pushX,
               float* pushY);
// The damping steps since the last globe tick: 1 on the first tick, after the clock went back or
// after more than 0.25 s; otherwise the elapsed microseconds / 31000, a fraction.
struct GlobeSpinPace {
  uint64_t last = 0;
  bool started = false;
  double Steps(uint64_t now);
};
extern GlobeSpinPace gGlobeSpinPace;
// k = b^n and the push gain e for a damping base b over n steps.
void GlobeDamping(float base, double steps, float* k, float* e);
// A flag's size for a city's park count: 0.02 + 0.0005 x parks held within [0.05, 0.1].
float GlobeFlagSize(int32_t parks);
// "wendmoor" for the city named "North Pole" (letter case ignored), else "hpin".
const char* GlobeFlagMesh(const char16_t* cityName);
// A pitch beyond the limit is held there and its speed stopped.
void GlobeHoldPitch(float limit, float* pitch, float* speed);

inline constexpr int kGlobeKeyPressed = 65546, kGlobeClick = 65542, kGlobePress = 65541;
inline constexpr uint32_t kDisplayGlobe = 1u << 25;
inline constexpr int32_t kAdvisorDownloadGlobe = 598;
