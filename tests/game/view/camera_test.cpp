// The orbit camera: turning, scrolling, zoom limits and pitch, the time step, the wheel, and the
// camera's module of a saved game.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "studio/FileSystem.h"
#include "tests/game/view/camera_fixture.h"

namespace kvl::test {
namespace {

using Orbit = CameraTest;

// In these tests kLeft turns the view, kUp and kDown change the zoom, and the pad keys scroll.
constexpr uint16_t kUp = 0x2600, kDown = 0x2800, kLeft = 0x2500, kRight = 0x2700;
constexpr uint16_t kPad8 = 0x68, kPad2 = 0x62, kPad4 = 0x64, kPad6 = 0x66;

// The velocity one frame of 31 ms gives an input at yaw 0: half the way to 0.02 sqrt(zoom) x input.
float Expected(float input) { return 0.5f * 0.02f * std::sqrt(110.0f) * input; }

// gCameraF5BF4 is the yaw the keys ask for and gCameraYaw the one shown. The first press sets the
// goal to 1.5708 at once, while 10 of 200 ms brings the shown yaw only a twentieth of the way,
// about 0.0785.
TEST_F(Orbit, IsometricTurnKeysTurnAQuarterOncePerPressAndTheViewFollowsAtRate200) {
  Hold(kLeft);
  Frame(10);
  EXPECT_FLOAT_EQ(gCameraF5BF4, kPi / 2);
  EXPECT_NEAR(gCameraYaw, kPi / 2 * 10 / 200, 1e-6);
  Frame(10);
  EXPECT_FLOAT_EQ(gCameraF5BF4, kPi / 2);  // still held: no second turn
  Frame(400);                              // counts as 100 ms
  Frame(200);
  Frame(200);
  EXPECT_FLOAT_EQ(gCameraYaw, kPi / 2);
  Let(kLeft);
  // The left key is let go first, so the right turn alone takes a quarter off the goal and brings
  // it back to 0.
  Hold(0x67);  // pad 7 turns right too
  Frame(10);
  EXPECT_NEAR(gCameraF5BF4, 0, 1e-6);

  // Without the isometric setting a held key turns the goal steadily, 0.002 a millisecond, and the
  // view follows at rate 140: 0.2 x 100 / 140 is about 0.143.
  gPlayerSettings.mCurrent.IsometricOn = 0;
  Restart();
  Hold(kLeft);
  Frame(100);
  EXPECT_NEAR(gCameraF5BF4, 0.2f, 1e-6);
  EXPECT_NEAR(gCameraYaw, 0.2f * 100 / 140, 1e-6);
}

TEST_F(Orbit, ScrollKeysAndEdgesGiveSevenTenths) {
  // Opposite keys do not cancel out: pad 2 wins over pad 8, and pad 6 over pad 4.
  struct Case {
    std::vector<uint16_t> keys;
    float px, py;  // pointer
    float x, z;    // input
  } cases[] = {
      {{kPad8}, 320, 240, 0, 0.7f},        {{kPad2}, 320, 240, 0, -0.7f},
      {{kPad4}, 320, 240, -0.7f, 0},       {{kPad6}, 320, 240, 0.7f, 0},
      {{kPad8, kPad2}, 320, 240, 0, -0.7f}, {{kPad4, kPad6}, 320, 240, 0.7f, 0},
      {{}, 640, 240, 0.7f, 0},             {{}, 0, 240, -0.7f, 0},
      {{}, 320, 0, 0, 0.7f},               {{}, 600, 240, 0, 0},  // inside the edge zone's border
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " keys " << c.keys.size());
    // Each case must start from rest, as Expected holds only for the first frame after a
    // standstill.
    Restart();
    Pointer(c.px, c.py);
    for (uint16_t key : c.keys) Hold(key);
    Frame(31);
    EXPECT_NEAR(gCameraF5BB4.x, Expected(c.x), 1e-5);
    EXPECT_NEAR(gCameraF5BB4.z, Expected(c.z), 1e-5);
    // The position moves by the velocity this same frame has just set: for input 0.7 that is about
    // 0.0734, so x goes from 475 to about 477.28.
    EXPECT_NEAR(gCameraPosition.x, 475 + 31 * gCameraF5BB4.x, 1e-3);
  }
}

TEST_F(Orbit, WithRightDragScrollingTheEdgesRestAndTheDragScrollsTowardsThePointer) {
  gPlayerSettings.mCurrent.RMBScrollOn = 1;
  Pointer(640, 240);
  Frame(31);
  EXPECT_EQ(gCameraF5BB4.x, 0);
  Hold(kPad6);  // the keys still scroll
  Frame(31);
  EXPECT_GT(gCameraF5BB4.x, 0);

  Restart();
  // Scrolling by drag has to end the following of a staff member, so the flag is set here and must
  // be gone after the frame.
  gFirstPersonFlags |= FP_FOLLOWING_STAFF;
  Will_HandleCameraMessages(CAMMSG_BUTTON_DOWN, 1, 0);
  // The pointer is 160 pixels right of the middle, half of the 320 to the screen's edge, hence
  // input 0.5.
  Pointer(480, 240);
  Frame(31);
  EXPECT_NEAR(gCameraF5BB4.x, Expected(0.5f), 1e-5);
  EXPECT_FALSE(gFirstPersonFlags & FP_FOLLOWING_STAFF);
  Will_HandleCameraMessages(CAMMSG_BUTTON_UP, 1, 0);
  EXPECT_FALSE(gCameraModeA & CAM_RIGHT_BUTTON);
}

TEST_F(Orbit, ZoomLimitsAndPitch) {
  // Most cases start one unit outside a limit and must be brought back to it; the last lies inside
  // the far range and must stay.
  struct Case {
    float zoom;
    bool wide, free, far;
    float expected;
  } cases[] = {
      {69, false, false, false, 70},  {131, false, false, false, 130}, {39, true, false, false, 40},
      {301, true, false, false, 300}, {24, false, true, false, 25},    {501, false, true, false, 500},
      {801, false, false, true, 800}, {300, false, false, true, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    gPortFreeCamera = c.free;
    gPortFarZoom = c.far;
    Restart();
    if (c.wide) AllowFullCameraZoomout();
    // The zoom is set after Restart, which would put it back to the start value. A frame of 0 ms
    // is enough to apply the limits.
    gCameraF68 = c.zoom;
    Frame(0);
    EXPECT_FLOAT_EQ(gCameraF68, c.expected);
    if (c.wide) AllowFullCameraZoomout();
  }
  // The pitch grows with the zoom, from 45 degrees at the near limit of 70 to 65 degrees at the
  // far limit of 130.
  gPortFreeCamera = gPortFarZoom = 0;
  Restart();
  gCameraF68 = 70;
  Frame(0);
  EXPECT_NEAR(gCameraPitch, kPi / 4, 1e-6);
  gCameraF68 = 130;
  Frame(0);
  EXPECT_NEAR(gCameraPitch, 1.134464f, 1e-6);
  // The eye stands zoom away from the look-at point at that pitch, behind it at yaw 0.
  EXPECT_NEAR(gCameraViewPoint.y, 130 * std::sin(1.134464f), 1e-3);
  // With the start z of 175 this gives 175 - 54.94, about 120.06.
  EXPECT_NEAR(gCameraViewPoint.z, 175 - 130 * std::cos(1.134464f), 1e-3);
  EXPECT_FLOAT_EQ(gCameraMatrix.m[13], gCameraViewPoint.y);
}

// Zooming runs at 0.05 a millisecond from 110: the capped 100 ms add 5, the next 50 ms add 2.5,
// and 40 ms the other way take off 2.
TEST_F(Orbit, TheTimeStepIsCappedAndStopsWhilePaused) {
  Hold(kDown);
  Frame(300);  // counts as 100 ms
  EXPECT_FLOAT_EQ(gCameraF68, 115);
  Frame(50);
  EXPECT_FLOAT_EQ(gCameraF68, 117.5f);
  // The key stays held and the test's own clock still moves on, so only the pause can stop the
  // zoom.
  gClock.Pause();
  Frame(50);
  EXPECT_FLOAT_EQ(gCameraF68, 117.5f);
  gClock.UnPause();
  Let(kDown);
  Hold(kUp);
  Frame(40);
  EXPECT_FLOAT_EQ(gCameraF68, 115.5f);
}

TEST_F(Orbit, WheelNotchesZoomByTen) {
  Will_HandleCameraMessages(CAMMSG_WHEEL, -1, 0);
  EXPECT_FLOAT_EQ(gCameraF68, 120);
  Will_HandleCameraMessages(CAMMSG_WHEEL, 1, 0);
  EXPECT_FLOAT_EQ(gCameraF68, 110);
  // Smooth: the goal moves and the zoom eases towards it.
  gUISmoothWheelZoom = 1;
  Will_HandleCameraMessages(CAMMSG_WHEEL, 1, 0);
  EXPECT_FLOAT_EQ(gCameraF68, 110);
  // One frame of 60 ms covers 1 - 1/e of the way from 110 to the goal of 100, which gives about
  // 103.68.
  Frame(60);
  EXPECT_NEAR(gCameraF68, 110 - 10 * (1 - std::exp(-1.0f)), 1e-3);
  // After 21 such frames the distance left is about 10 x e^-21, far less than a float near 100 can
  // show.
  for (int i = 0; i < 20; ++i) Frame(60);
  EXPECT_FLOAT_EQ(gCameraF68, 100);
  EXPECT_EQ(gWheelZooming, 0);
}

TEST_F(Orbit, PointsOfInterestResetAndQuarterRounding) {
  float x = 100, z = 200, zoom = 90, yaw = 1;
  // A velocity is set beforehand to show that moving to a point of interest also stops the
  // scrolling.
  gCameraF5BB4 = {1, 0, 1};
  SetCameraPOI(&x, &z, &zoom, &yaw, nullptr);
  EXPECT_EQ(gCameraPosition.x, 100);
  EXPECT_EQ(gCameraPosition.z, 200);
  EXPECT_EQ(gCameraF68, 90);
  EXPECT_EQ(gCameraF5BB4.x, 0);
  // A null pointer leaves its value as it was.
  SetCameraPOI(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(gCameraPosition.x, 100);

  // The rounding turns over at an eighth of a turn, about 0.785: 0.5 goes to 0 and 1.0 to a
  // quarter. 3.5 is 2.23 quarters and goes to two. Negative angles mirror this.
  for (const auto& [from, to] : std::vector<std::pair<float, float>>{
           {0.5f, 0}, {1.0f, kPi / 2}, {-0.5f, 0}, {-1.0f, -kPi / 2}, {3.5f, kPi}, {-3.5f, -kPi}}) {
    gCameraF5BF4 = from;
    RoundRotationToNearest90Degrees();
    EXPECT_NEAR(gCameraF5BF4, to, 1e-5) << from;
  }
  // The call only asks for the reset; the next frame carries it out and clears CAM_RESET.
  EXPECT_EQ(ResetCameraPosition(), 1);
  Frame(10);
  EXPECT_EQ(gCameraF68, 110);
  EXPECT_EQ(gCameraPosition.x, 475);
  EXPECT_FALSE(gCameraModeA & CAM_RESET);
}

TEST_F(Orbit, MiddleDragTurnsByThePointersDistanceFromTheMiddle) {
  gPortFreeCamera = 0;
  // 2048 units over 640 pixels make 3.2 units a pixel, so a pointer 320 pixels from the middle is
  // 1024 units away and turns the view by 0.5 times g.
  gUIRealScreenWidth = 640;
  gUIUnitWidth = 2048;
  gCameraDragPace = 0;
  Will_HandleCameraMessages(CAMMSG_BUTTON_DOWN, 2, 0);
  Pointer(640, 240);
  const float before = gCameraF5BF4;
  Will_HandleCameraMessages(CAMMSG_FRAME, 0, 0);  // first step: g = 1
  EXPECT_NEAR(gCameraF5BF4 - before, 1024.0f / 2048, 1e-6);
  // The clock is moved directly instead of through Frame, so HandleCamera does not run and the
  // message alone does the turning. 62 ms are two steps of 31, adding 1.0 to the first 0.5.
  gCameraTestNow += 62000;
  Will_HandleCameraMessages(CAMMSG_FRAME, 0, 0);  // 62 ms later: g = 2
  EXPECT_NEAR(gCameraF5BF4 - before, 1.5f, 1e-5);
  Will_HandleCameraMessages(CAMMSG_BUTTON_UP, 2, 0);
  Will_HandleCameraMessages(CAMMSG_FRAME, 0, 0);
  EXPECT_NEAR(gCameraF5BF4 - before, 1.5f, 1e-5);
}

// While the player rides, the scroll keys still move the park view behind the ride, and once let go
// its motion dies away as it does in the park view. A rider who walks on after the ride keeps the
// walker's place: leaving the ride finds the exit from the entrance the walker stands on.
TEST_F(Orbit, ARiderScrollsTheParkViewButAWalkerRidingKeepsTheirPlace) {
  for (const int32_t flags : {int32_t{FP_RIDING}, int32_t{FP_RIDING | FP_BACK_TO_WALKING}}) {
    SCOPED_TRACE(flags);
    Restart();
    gFirstPersonFlags = flags;
    Hold(kPad8);
    Frame(31);
    EXPECT_NEAR(gCameraF5BB4.z, Expected(0.7f), 1e-5);
    Let(kPad8);
    Frame(31);
    // With no key held the velocity is divided by 1 + ms / 100, here 1.31.
    EXPECT_NEAR(gCameraF5BB4.z, Expected(0.7f) / (1 + 0.31f), 1e-5);
    // Both frames count, the second at the slowed velocity: 31 x 0.0734 x 1.763 is about 4.01 from
    // the start z of 175. The walker's case has the same velocity but must not move.
    const float moved = gCameraPosition.z - 175;
    if (flags & FP_BACK_TO_WALKING)
      EXPECT_FLOAT_EQ(moved, 0);
    else
      EXPECT_NEAR(moved, 31 * Expected(0.7f) * (1 + 1 / 1.31f), 1e-3);
  }
}

TEST_F(Orbit, AStillCameraIsNotReloadedAndTheExternalMatrixTakesOver) {
  Frame(10);
  sMatrix before = gCameraMatrix;
  Frame(10);
  EXPECT_EQ(MatrixDifferenceTiny(&before, &gCameraMatrix), 1);
  // A shift of a thousandth already counts as a difference.
  before.m[12] += 0.001f;
  EXPECT_EQ(MatrixDifferenceTiny(&before, &gCameraMatrix), 0);

  SetMatrixIdentity(&gExternalCameraMatrix);
  gExternalCameraMatrix.m[13] = 42;
  SetExternalCamera(1);
  Frame(10);
  EXPECT_EQ(gCurrentCameraMatrix, &gExternalCameraMatrix);
  // The inverse of a plain translation is the opposite translation, so 42 becomes -42.
  EXPECT_FLOAT_EQ(gInverseCameraMatrix.m[13], -42);
  SetExternalCamera(0);
  EXPECT_EQ(HandleExternalCamera(), 0);
  Frame(10);
  EXPECT_EQ(gCurrentCameraMatrix, &gCameraMatrix);
}

// Reads the whole file whatever its current position, then rewinds it so that a following
// LoadCamera starts at the first byte.
std::string Bytes(wml::FileSystem::CMemFile& file) {
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.Seek(0, 0);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  return bytes;
}

// Copies the four bytes out, as the offset need not be aligned for a float. The caller keeps at +
// 4 within the string.
float FloatAt(const std::string& bytes, size_t at) {
  float v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

using CameraModule = CameraTest;

TEST_F(CameraModule, FortyBytesRoundTripAndAFirstPersonGameLoadsInTheOrbitView) {
  gPlayerSettings.mCurrent.IsometricOn = 0;
  gCameraF68 = 100;
  gCameraF5BF4 = 1.25f;
  gFirstPersonFlags = FP_WALKING;
  gCameraPosition = {1, 2, 3};
  gCameraSavedPosition = {4, 5, 6};
  gCameraSavedYaw = 0.5f;
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(256), 0);
  ASSERT_EQ(SaveCamera(&file), 1);
  const std::string bytes = Bytes(file);
  // Zoom at 0, yaw goal at 4, flags at 8, position at 12, saved position at 24 and saved yaw at
  // 36, four bytes each number.
  ASSERT_EQ(bytes.size(), 40u);
  EXPECT_EQ(FloatAt(bytes, 0), 100);
  EXPECT_EQ(FloatAt(bytes, 4), 1.25f);
  EXPECT_EQ(bytes[8], FP_WALKING);
  EXPECT_EQ(FloatAt(bytes, 20), 3);
  EXPECT_EQ(FloatAt(bytes, 32), 6);
  EXPECT_EQ(FloatAt(bytes, 36), 0.5f);

  // The live values are wiped or spoilt first, so that the checks below can pass only through what
  // LoadCamera sets.
  gCameraF68 = 0;
  gCameraF5BF4 = gCameraYaw = 0;
  gCameraPosition = gCameraSavedPosition = {};
  gPortFree.flyMode = gPortFree.eyeMode = 1;
  gPortFree.orbitDistance = 2;
  ASSERT_EQ(LoadCamera(&file), 1);
  EXPECT_EQ(gCameraF68, 100);
  EXPECT_EQ(gCameraF5BF4, 1.25f);
  // The shown yaw is loaded equal to its goal, so the view does not swing round after loading.
  EXPECT_EQ(gCameraYaw, 1.25f);
  EXPECT_EQ(gFirstPersonFlags, 0);
  EXPECT_EQ(gCameraPosition.z, 3);
  EXPECT_EQ(gCameraSavedPosition.y, 5);
  EXPECT_EQ(gCameraSavedYaw, 0.5f);
  EXPECT_EQ(gPortFree.flyMode, 0);
  EXPECT_EQ(gPortFree.eyeMode, 0);
  EXPECT_EQ(gPortFree.orbitDistance, 1);
  EXPECT_EQ(gPortFree.orbitPitch, -1);
  EXPECT_EQ(LoadCamera(&file), 0);  // nothing left: a short read fails
}

TEST_F(CameraModule, TheFreeCameraSavesANormalZoomAndARoundedYaw) {
  gPortFreeCamera = 1;
  gCameraF68 = 300;
  gCameraF5BF4 = 1.0f;
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(256), 0);
  ASSERT_EQ(SaveCamera(&file), 1);
  const std::string bytes = Bytes(file);
  // The zoom of 300 is cut to 130, the normal upper limit, and the yaw of 1.0 goes to the nearest
  // quarter turn.
  EXPECT_EQ(FloatAt(bytes, 0), 130);
  EXPECT_NEAR(FloatAt(bytes, 4), kPi / 2, 1e-6);
  EXPECT_EQ(gCameraF68, 300);  // the live values stay
  EXPECT_EQ(gCameraF5BF4, 1.0f);
}

}  // namespace
}  // namespace kvl::test
