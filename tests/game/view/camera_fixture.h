// The park camera on a clock the test moves: each frame advances it by the given milliseconds and
// runs HandleCamera; keys are held in the camera key table as the game view holds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "base/game_switches.h"
#include "game/economy/clock.h"
#include "game/input/key_tables.h"
#include "game/save/file_paths.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "launcher/launcher_settings.h"

namespace kvl::test {

inline uint64_t gCameraTestNow = 1000000;
inline uint64_t CameraTestMicros() { return gCameraTestNow; }

inline constexpr float kPi = 3.14159265f;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvl::gCameraRealMicros = CameraTestMicros;
    gPlayerSettings.mCurrent.IsometricOn = 1;
    gPlayerSettings.mCurrent.RMBScrollOn = 0;
    gPortFreeCamera = gPortFarZoom = gUISmoothWheelZoom = 0;
    gScreenCentreX = gViewCentreX = 320;
    gScreenCentreY = gViewCentreY = 240;
    gKVLFlags |= KVL_ACTIVE;
    InitialiseKeytables();
    Restart();
  }
  void TearDown() override {
    kvl::gCameraRealMicros = nullptr;
    DeInitialiseKeyTables();
    gPortFreeCamera = gPortFarZoom = gUISmoothWheelZoom = 0;
    gFirstPersonFlags = 0;
    gPortFree = PortFreeRecord();
    gPortFreePad = PortFreePadRecord();
  }

  // A level start: the camera at its start view, no keys or buttons, the pointer in the middle.
  void Restart() {
    gKeyTableCamera->Disable();  // no key held
    gKeyTableCamera->Enable();
    gCameraModeA = 0;
    gFirstPersonFlags = 0;
    InitCamera();
    gCameraYaw = 0;
    gCameraGroundHeight = 0;
    Pointer(320, 240);
    Frame(0);
  }
  void Frame(int ms) {
    gCameraTestNow += static_cast<uint64_t>(ms) * 1000;
    HandleCamera();
  }
  static void Pointer(float x, float y) {
    gPointerScreenXY[0] = x;
    gPointerScreenXY[1] = y;
  }
  static void Hold(uint16_t key) { gKeyTableCamera->KeyDown(static_cast<int16_t>(key), 0); }
  static void Let(uint16_t key) { gKeyTableCamera->KeyUp(static_cast<int16_t>(key), 0); }
};

}  // namespace kvl::test
