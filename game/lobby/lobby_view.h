// The lobby view: every lobby frame it sets the projection, builds the external camera from a
// camera position and a look-at point, aims a directional light that follows the camera, eases the
// sky's colour towards the current island's tint and fades the picture; it owns the lobby's lights
// and fog and gives the display its own settings back when the lobby closes.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_pace.h"

class CLight;

class CLBLobbyView : public CLBLobbySystem {
 public:
  ~CLBLobbyView() override;
  void Init() override;
  void Tick() override;
  void Render() override {}
  void Close() override;
  void WindowMessagesFn(int, int, int) override {}

  void MoveView();
  void SetGlobalAmbientLight(int on, uint32_t colour);
  void SetGlobalDirectionalLight(int on, const uint32_t* colour, const s3DPoint* direction, int follow);
  void SetFogOn();
  void SetFogOff();
  void SetFogSettings(uint32_t colour, float start, float end);
  void UpdateSky();
  void UpdatedFade();
  // The colour word the sky was last given.
  uint32_t SkyWord() const { return mSkyWord; }

  float mFov = 0;
  s3DPoint mCamera{};
  s3DPoint mLookAt{};
  CLight* mLight = nullptr;
  int32_t mLightFollows = 0;
  float mLightUpOffset = 0, mLightRightOffset = 0;
  int32_t mLightFlattened = 0;
  uint32_t mSavedFlags = 0;
  uint32_t mSavedFogColour = 0;
  float mSavedFogStart = 0, mSavedFogEnd = 0;
  int32_t mSkyColour[3] = {};
  int32_t mSkyTarget[3] = {};
  int32_t mFadeLevel = 0;
  int32_t mFadeTarget = 0;
  PortFramePace mSkyPace, mFadePace;

 private:
  void DeleteLight();
  uint32_t mSkyWord = 0;
};

inline constexpr uint32_t kDisplayFog = 0x2000, kDisplayFade = 0x80000;
inline constexpr int32_t kLobbyFadeFull = 0x10000;
