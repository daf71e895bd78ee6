// The free camera: its input hooks (wheel, pinch, gamepad, key releases) and its motion (sticks,
// the flying eye's limits, leaving the eye form, the low-view sprite pictures).
#include <cmath>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/panels/ui_main.h"
#include "tests/game/view/camera_fixture.h"

namespace kvl::test {
namespace {

class FreeCamera : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    gPortFreeCamera = 1;
    gPortFreePadOn = 1;
    gPortFreeSmoothing = 1;
    gPortFreeSwipeZooms = 1;
    gPortFreeThroughGround = 0;
    // The pointer over the park: the game view window is the window under it.
    UI_InitSystem(128, 2048, 0);
    gGameWindow = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 0, 0, 0, 2047, 1535);
    gUIPointerIn = gGameWindow;
    Restart();
  }
  void TearDown() override {
    gGameWindow = nullptr;
    UI_CloseSystem();
    gPortFreePadOn = 0;
    gPortFreeSwipeZooms = 1;
    gPortFreeSmoothing = 1;
    gPortFreeThroughGround = 0;
    gPortPlainKey = nullptr;
    CameraTest::TearDown();
  }
};

TEST_F(FreeCamera, SticksHaveADeadZoneAndFullDeflectionGivesOne) {
  gPortFree.flyMode = 1;
  for (const auto& [value, expected] : std::vector<std::pair<int16_t, float>>{{8000, 0}, {-8000, 0}, {32767, 1}, {20384, 0.25f}}) {
    PortFreeHookPadAxis(0, value);
    Frame(10);
    EXPECT_NEAR(gPortFreePad.padSide, expected * (value < 0 ? -1 : 1), 1e-4) << value;
  }
  PortFreeHookPadAxis(7, 100);  // no such axis
  PortFreeHookPadGone();
  EXPECT_EQ(gPortFreePad.axes[0], 0);
}

TEST_F(FreeCamera, AWheelLongAfterASwipeReachesTheGame) {
  gPortFreeSwipeZooms = 0;
  EXPECT_TRUE(PortFreeHookWheel(0, 1, true, 0, 1000));  // a trackpad swipe pans
  EXPECT_FLOAT_EQ(gPortFree.panForward, 0.02f);
  EXPECT_TRUE(PortFreeHookWheel(0, 1, false, 0, 1299));  // momentum of the swipe
  EXPECT_FALSE(PortFreeHookWheel(0, 1, false, 0, 1300));
  // Swipes that zoom turn by their sideways part and leave the rest to the game.
  gPortFreeSwipeZooms = 1;
  const float yaw = gPortFree.lookYaw;
  EXPECT_FALSE(PortFreeHookWheel(2, 1, true, 0, 2000));
  EXPECT_FLOAT_EQ(gPortFree.lookYaw - yaw, 0.06f);
  // Command or control zooms the orbit; the free camera off takes nothing.
  EXPECT_TRUE(PortFreeHookWheel(0, 1, false, 0x0100, 9000));
  EXPECT_FLOAT_EQ(gPortFree.orbitDistance, 0.85f);
  gPortFreeCamera = 0;
  EXPECT_FALSE(PortFreeHookWheel(0, 1, true, 0x0100, 9000));
}

// The park is under the pointer when the captured window, or with none captured the window under
// the pointer, is the game view; a drag started over the park ends when another panel opens.
TEST_F(FreeCamera, OnlyThePointerOverTheGameViewReachesIt) {
  InterfaceWindow* panel = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 7, 0, 0, 400, 400);
  gUIPointerIn = panel;
  EXPECT_FALSE(PortFreeHookWheel(0, 1, false, 0x0100, 9000));
  EXPECT_EQ(PortFreeHookDragStart(2, 0), 0);
  gUICaptureDevice = gGameWindow;  // a drag that began over the park keeps it
  EXPECT_TRUE(PortFreeHookWheel(0, 1, false, 0x0100, 9000));
  gUICaptureDevice = nullptr;
  gUIPointerIn = gGameWindow;
  EXPECT_EQ(PortFreeHookDragStart(2, 0), 1);
  EXPECT_TRUE(PortFreeHookDragGoing());
  gUIPanelWindow = panel;
  EXPECT_FALSE(PortFreeHookDragGoing());
  gUIPanelWindow = nullptr;
  PortFreeHookDragEnd();
}

TEST_F(FreeCamera, PinchesZoomOrFly) {
  PortFreeHookPinch(0);
  PortFreeHookPinch(-1);
  EXPECT_EQ(gPortFree.orbitDistance, 1);
  PortFreeHookPinch(2);
  EXPECT_EQ(gPortFree.orbitDistance, 0.5f);
  gPortFree.flyMode = 1;
  PortFreeHookPinch(2);
  EXPECT_NEAR(gPortFree.flyTravel, std::log(2.0f) * 60, 1e-4);
  gFirstPersonFlags = FP_WALKING;
  PortFreeHookPinch(2);
  EXPECT_NEAR(gPortFree.flyTravel, std::log(2.0f) * 60, 1e-4);
}

TEST_F(FreeCamera, PadButtons) {
  EXPECT_TRUE(PortFreeHookPadButton(3, true));
  EXPECT_EQ(gPortFree.flyMode, 1);
  EXPECT_TRUE(PortFreeHookPadButton(3, true));  // still held: no second toggle
  EXPECT_EQ(gPortFree.flyMode, 1);
  EXPECT_FALSE(PortFreeHookPadButton(9, true));  // turning keys are not held while flying
  EXPECT_TRUE(PortFreeHookPadButton(4, true));
  EXPECT_EQ(gPortFreePad.heldKeys[2], 0x2400);
  EXPECT_EQ(gKeyTableCamera->GetState(24), 1);
  EXPECT_TRUE(PortFreeHookPadButton(4, false));
  EXPECT_EQ(gKeyTableCamera->GetState(24), 0);
  EXPECT_TRUE(PortFreeHookPadButton(3, false));
  EXPECT_TRUE(PortFreeHookPadButton(3, true));
  EXPECT_EQ(gPortFree.flyMode, 0);
  EXPECT_TRUE(PortFreeHookPadButton(9, true));
  EXPECT_EQ(gKeyTableCamera->GetState(6), 1);  // held as the left arrow
  FreeCamera_ReleaseAll();
  EXPECT_EQ(gKeyTableCamera->GetState(6), 0);
  EXPECT_FALSE(PortFreeHookPadButton(5, true));
  gPortFreePadOn = 0;
  EXPECT_FALSE(PortFreeHookPadButton(3, true));
}

TEST_F(FreeCamera, AKeyReleaseLetsGoOfThePlaceItsLayoutCharacterNames) {
  gPortPlainKey = [](uint8_t macKey) -> char { return macKey == 6 ? 'Y' : (macKey == 16 ? 'Z' : 0); };
  gPortFree.heldBits = 1u << FREE_Z;
  gPortFree.heldKeys[FREE_Z] = 0x2600;
  gKeyTableCamera->KeyDown(static_cast<int16_t>(0x2600), 0);
  FreeCamera_ReleaseKeysOf('Z');  // the Z key's position gives Y here
  EXPECT_EQ(gPortFree.heldBits, 1u << FREE_Z);
  FreeCamera_ReleaseKeysOf('Y');
  EXPECT_EQ(gPortFree.heldBits, 0u);
  EXPECT_EQ(gPortFree.heldKeys[FREE_Z], 0);
  EXPECT_EQ(gKeyTableCamera->GetState(0), 0);
}

TEST_F(FreeCamera, TheFlyingEyeStaysAboveTheGroundAndBelow500) {
  gPortFree.flyMode = 1;
  Frame(10);
  ASSERT_EQ(gPortFree.eyeMode, 1);
  gPortFree.heldBits = 1u << FREE_Q;
  for (int i = 0; i < 100; ++i) Frame(100);
  EXPECT_NEAR(gPortFree.eyePosition.y, 15, 1e-3);
  EXPECT_NEAR(gCameraViewPoint.y, 15, 1e-3);
  gPortFreeThroughGround = 1;
  for (int i = 0; i < 10; ++i) Frame(100);
  EXPECT_LT(gPortFree.eyePosition.y, 0);
  gPortFree.heldBits = 1u << FREE_E;
  for (int i = 0; i < 200; ++i) Frame(100);
  EXPECT_EQ(gPortFree.eyePosition.y, 500);
  // Leaving the eye form looks at the point below the eye's view, 25 to 500 away.
  gPortFree.heldBits = 0;
  gPortFree.flyMode = 0;
  Frame(10);
  EXPECT_EQ(gPortFree.eyeMode, 0);
  EXPECT_GE(gCameraF68, 25);
  EXPECT_LE(gCameraF68, 500);
}

// The ear is at the flying eye, as in a first-person view; the orbit camera's is halfway between the
// camera and the point it looks at. Both face as the camera faces.
TEST_F(FreeCamera, TheFlyingEyeIsHeardWhereItIs) {
  float position[3], front[3], up[3];
  Frame(10);
  CameraListener(position, front, up);
  EXPECT_NEAR(position[0], (gCameraViewPoint.x + gCameraPosition.x) / 2, 1e-3);
  EXPECT_NEAR(position[2], (gCameraViewPoint.z + gCameraPosition.z) / 2, 1e-3);
  // Over raised ground the point looked at stands on it, and so does the ear's halfway point.
  const s3DPoint eye = gCameraViewPoint, target = gCameraTarget;
  gCameraViewPoint = {100, 80, 50};
  gCameraTarget = {100, 20, 150};
  CameraListener(position, front, up);
  EXPECT_NEAR(position[1], 50, 1e-3);
  EXPECT_NEAR(position[2], 100, 1e-3);
  gCameraViewPoint = eye;
  gCameraTarget = target;
  gPortFree.flyMode = 1;
  gPortFree.heldBits = 1u << FREE_W;
  for (int i = 0; i < 20; ++i) Frame(100);
  ASSERT_EQ(gPortFree.eyeMode, 1);
  CameraListener(position, front, up);
  EXPECT_NEAR(position[0], gPortFree.eyePosition.x, 1e-3);
  EXPECT_NEAR(position[1], gPortFree.eyePosition.y, 1e-3);
  EXPECT_NEAR(position[2], gPortFree.eyePosition.z, 1e-3);
  EXPECT_GT(std::hypot(gCameraPosition.x - position[0], gCameraPosition.z - position[2]), 10);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(front[i], gCameraMatrix.m[8 + i]) << i;
}

TEST_F(FreeCamera, LowViewsShowFirstPersonSpritePictures) {
  gPortFreeSmoothing = 0;
  struct Step {
    float pitch;
    uint8_t low;
  } steps[] = {{0.6f, 0}, {0.4f, 1}, {0.49f, 1}, {0.53f, 0}, {0.45f, 0}};
  for (const Step& s : steps) {
    gPortFree.orbitPitch = s.pitch;
    Frame(10);
    EXPECT_NEAR(gCameraPitch, s.pitch, 1e-6);
    EXPECT_EQ(gPortFreeLowView, s.low) << s.pitch;
  }
  gFirstPersonFlags = FP_WALKING;
  gPortFree.flyMode = 1;
  gPortFree.heldBits = 1u << FREE_W;
  Frame(10);
  EXPECT_EQ(gPortFreeLowView, 0);
  EXPECT_EQ(gPortFree.flyMode, 0);
  EXPECT_EQ(gPortFree.heldBits, 0u);
}

}  // namespace
}  // namespace kvl::test
