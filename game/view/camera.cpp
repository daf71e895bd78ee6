// The park camera's orbit view: its movement each frame, its messages, limits and saved state.
#include "game/view/camera.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "engine/core/matrix.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/gamut.h"
#include "game/economy/clock.h"
#include "game/input/key_tables.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/world/height_field.h"
#include "host/kells_core.h"
#include "studio/QdFile.h"

s3DPoint gCameraPosition = {475, 0, 175};
// The zoom: the distance from the look-at point to the eye. HandleCamera clamps it while
// CAM_ZOOM_LIMITS is set, so writers need not.
float gCameraF68 = 110;
// The yaw to turn to, in radians. Keys and drags change this one, and gCameraYaw, which is drawn,
// follows it.
float gCameraF5BF4 = 0;
float gCameraYaw = 0;
float gCameraPitch = 0;
// The look-at point's velocity over the ground, in world units per millisecond.
s3DPoint gCameraF5BB4 = {};
float gCameraTilt[2] = {};
float gCameraGroundHeight = 0;
s3DPoint gCameraTarget = {};
s3DPoint gCameraViewPoint = {};
sMatrix gCameraMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
sMatrix gCameraMatrixA = gCameraMatrix, gCameraMatrixB = gCameraMatrix, gInverseCameraMatrix = gCameraMatrix,
        gExternalCameraMatrix = gCameraMatrix;
// Points at the matrix in use: CameraUseMatrix sets it to gCameraMatrix, HandleExternalCamera to
// the imposed one.
sMatrix* gCurrentCameraMatrix = &gCameraMatrix;
// The second word is the copy kept from the previous frame, which tells a fresh key press from a
// held key.
uint32_t gCameraModeA = 0, gCameraModeB = 0;
uint32_t gCameraClockStamp = 0;
uint64_t gCameraMicros = 0;
// Set by InitCamera so that the next frame takes a time step of 0 instead of measuring from an old
// stamp.
uint32_t gCameraF5AAC = 0;
float gPointerScreenXY[2] = {};
uint8_t gWheelZooming = 0;
// gWheelZoomLeft is the zoom as the glide last left it. A different value in gCameraF68 means
// something else has changed the zoom, which ends the glide.
float gWheelZoomTarget = 0, gWheelZoomLeft = 0;
uint64_t gCameraDragPace = 0;
float gCameraYawDragScale = 1.0f / 2048, gCameraWideZoomMin = 40, gCameraWideZoomMax = 300;

float gCameraFov = 1.5707964f;
s3DPoint gCameraStartPosition = {475, 0, 175};
// The two yaw rates are the milliseconds in which the drawn yaw closes the whole gap, so a larger
// rate turns more slowly.
float gCameraPitchMax = 1.4707963f, gCameraPitchMin = 0, gCameraYawRate = 140, gCameraYawRateIso = 200,
      gCameraStopSpeed = 0.0001f, gCameraYawSnap = 0.0005f, gCameraMatrixEpsilon = 0.00001f;

namespace kvl {
uint64_t (*gCameraRealMicros)() = nullptr;
}  // namespace kvl

extern uint8_t gPortFreeCamera;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kEdge = 0.93f;

uint64_t RealMicros() {
  // Serves both the frame step and the drag pace, so a clock put in gCameraRealMicros drives the
  // two together.
  return kvl::gCameraRealMicros ? kvl::gCameraRealMicros() : KellsUtilities::UTimer::GetAbsolute();
}

bool Isometric() { return gPlayerSettings.mCurrent.IsometricOn != 0; }
bool RightDragScrolls() { return gPlayerSettings.mCurrent.RMBScrollOn != 0; }

const sHField* Field() { return gHeightfieldHeader ? HFieldOf(gHeightfieldHeader) : nullptr; }

float EdgeMap(float v) {
  // Up to 0.93 of the way to an edge there is no scrolling. At the edge itself it is (1 - 0.93) *
  // 10 = 0.7, the same as a held left or right key.
  if (v > kEdge) return (v - kEdge) * 10;
  if (v < -kEdge) return (v + kEdge) * 10;
  return 0;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void LoadView(const sMatrix& m) {
  if (gei_ViewMatrix) gei_ViewMatrix->Load(m);
}

// The zoom limits of bit 0x80: the free camera's, the wide range or the normal (far) range.
void ZoomLimits(float* lo, float* hi) {
  if (gPortFreeCamera) {
    *lo = 25, *hi = 500;
  } else if (gCameraModeA & CAM_WIDE_ZOOM) {
    *lo = gCameraWideZoomMin, *hi = gCameraWideZoomMax;
  } else {
    *lo = 70, *hi = gPortFarZoom ? 800.0f : 130.0f;
  }
}

// Moves one coordinate by a step, keeping it inside 0 .. limit or, already outside, no further out.
float KeepInside(float from, float to, float limit) {
  // With a limit of 100, a step from 5 to -3 stops at 0 and one from -2 to -5 stays at -2, but -5
  // to -2 is allowed because it leads back in.
  if (to < 0 && to < from) return from < 0 ? from : 0;
  if (to > limit && to > from) return from > limit ? from : limit;
  return to;
}

}  // namespace

void CameraUseMatrix(const sMatrix& m) {
  // While the camera rests the view matrix is not loaded again. Both yaws are wrapped together
  // here, so equal angles stay equal and no turn starts.
  if (MatrixDifferenceTiny(&m, &gCameraMatrixB)) {
    gCameraYaw = std::fmod(gCameraYaw, kTwoPi);
    gCameraF5BF4 = std::fmod(gCameraF5BF4, kTwoPi);
  } else {
    LoadView(m);
  }
  gCameraMatrix = m;
  gCurrentCameraMatrix = &gCameraMatrix;
  gCameraMatrixB = m;
  InvertMatrix(&gInverseCameraMatrix, &m);
  gCameraClockStamp = gClock.ReadFixed();
}

namespace {

bool WriteBytes(void* file, const void* bytes, uint32_t size) {
  int32_t done = 0;
  // A write that reports success but stores fewer bytes than asked still counts as failed.
  if (QdFile_Write(file, bytes, size, &done) && done == static_cast<int32_t>(size)) return true;
  KellsUtilities::UDebug("write failed");
  return false;
}

bool ReadBytes(void* file, void* bytes, uint32_t size) {
  int32_t done = 0;
  if (QdFile_Read(file, bytes, size, &done) && done == static_cast<int32_t>(size)) return true;
  KellsUtilities::UDebug("read failed");
  return false;
}

}  // namespace

void InitCamera() {
  gCameraF68 = 110;
  gCameraF5BF4 = 0;
  gCameraPosition = gCameraStartPosition;
  gFirstPersonFlags = 0;
  SetMatrixIdentity(&gCameraMatrix);
  SetMatrixIdentity(&gCameraMatrixB);
  SetMatrixIdentity(&gInverseCameraMatrix);
  gCameraMatrix.m[12] = gCameraPosition.x;
  gCameraMatrix.m[13] = gCameraPosition.y;
  gCameraMatrix.m[14] = gCameraPosition.z;
  gCurrentCameraMatrix = &gCameraMatrix;
  LoadView(gCameraMatrix);
  // The field of view is kept in radians; 1.5707964 becomes 90 degrees.
  const float degrees = 57.295776f * gCameraFov;
  gei_ProjectionMatrix.Projection(0.1f, 1000.0f, degrees);
  if (gei_Gamut) gei_Gamut->Init(degrees);
  // Keeps the choice of wide zoom, switches the zoom limits on and drops the remaining bits, held
  // buttons and keys among them.
  gCameraModeA = (gCameraModeA & CAM_WIDE_ZOOM) + CAM_ZOOM_LIMITS;
  gCameraModeB = gCameraModeA;
  gCameraClockStamp = gClock.ReadFixed();
  gCameraF5BB4 = {};
  gCameraF5AAC = 1;
  gPortFree.orbitPitch = -1;
  gPortFree.flyMode = 0;
  gPortFree.eyeMode = 0;
}

void Will_HandleCameraMessages(int type, int a, int) {
  switch (type) {
    case CAMMSG_FRAME: {
      if (!(gCameraModeA & CAM_MIDDLE_BUTTON) || gPortFreeCamera) return;
      const uint64_t now = RealMicros();
      const uint64_t last = gCameraDragPace;
      gCameraDragPace = now;
      float g = 1;
      // Scales the turn by real time, with 31 ms as one unit. On the first drag frame, or after a
      // gap of more than 250 ms, there is no usable interval and the factor stays 1.
      if (last != 0 && now >= last && now - last <= 250000) g = static_cast<float>(now - last) / 31000.0f;
      const int width = gUIRealScreenWidth > 0 ? gUIRealScreenWidth : 1;
      // The pointer's distance from the middle, on a scale of 2048 across the screen. At 512 from
      // the middle the default drag scale turns 0.25 radians for each 31 ms.
      const float offset = 2048.0f * gPointerScreenXY[0] / static_cast<float>(width) -
                           static_cast<float>(static_cast<int>(gUIUnitWidth) / 2);
      gCameraF5BF4 += g * gCameraYawDragScale * offset;
      return;
    }
    case CAMMSG_POINTER_ENTERED:
      gFirstPersonFlags &= ~FP_POINTER_OUT;
      [[fallthrough]];
    case CAMMSG_POINTER_MOVED: {
      // The message packs x in the high and y in the low 16 bits, on a 2048 by 1536 grid. The
      // division is in whole numbers: x 1000 on a screen 1920 wide gives 937.
      const int x = (a >> 16) & 0xFFFF, y = a & 0xFFFF;
      gPointerScreenXY[0] = static_cast<float>(gUIRealScreenWidth * x / 2048);
      gPointerScreenXY[1] = static_cast<float>(gUIRealScreenHeight * y / 1536);
      return;
    }
    case CAMMSG_POINTER_LEFT:
      gFirstPersonFlags |= FP_POINTER_OUT;
      return;
    case CAMMSG_BUTTON_DOWN:
    case CAMMSG_BUTTON_UP: {
      static constexpr uint32_t kButtonBits[] = {CAM_LEFT_BUTTON, CAM_RIGHT_BUTTON, CAM_MIDDLE_BUTTON};
      // A button number outside 0 to 2 gives no bit, so the message changes nothing.
      const uint32_t bit = a >= 0 && a < 3 ? kButtonBits[a] : 0;
      if (type == CAMMSG_BUTTON_DOWN)
        gCameraModeA |= bit;
      else
        gCameraModeA &= ~bit;
      return;
    }
    case CAMMSG_WHEEL: {
      const float step = a < 0 ? 10.0f : -10.0f;
      if (!gUISmoothWheelZoom || (gFirstPersonFlags & FP_ANY)) {
        gCameraF68 += step;
        return;
      }
      // Notches add up while a glide runs: from zoom 110, two quick notches inwards aim at 100 and
      // then 90, wherever the glide has got to.
      gWheelZoomTarget = (gWheelZooming ? gWheelZoomTarget : gCameraF68) + step;
      gWheelZooming = 1;
      gWheelZoomLeft = gCameraF68;
      return;
    }
    case CAMMSG_KEYS_OFF:
      gCameraModeA &= ~0x78u;
      return;
    case CAMMSG_ALL_OFF:
      // Bit 0x80, the zoom limits, survives. Marking the pointer as out also stops scrolling at
      // the screen edges until it enters again.
      gCameraModeA &= ~0x7Fu;
      gFirstPersonFlags |= FP_POINTER_OUT;
      return;
    default:
      return;
  }
}

void HandleCamera() {
  // 1. An imposed matrix takes over the whole view.
  gPortExternalView = (gFirstPersonFlags & FP_EXTERNAL) ? 1 : 0;
  if (gFirstPersonFlags & FP_EXTERNAL) {
    gPortFreeLowView = 0;
    HandleExternalCamera();
    return;
  }
  const bool iso = Isometric();
  const bool firstPerson = (gFirstPersonFlags & FP_ANY) != 0;
  const bool walking = (gFirstPersonFlags & FP_WALKING) != 0;
  const bool riding = (gFirstPersonFlags & FP_RIDING_MASK) != 0;

  // 2. Time step.
  float dt = 0;
  const uint64_t now = RealMicros();
  if (gCameraF5AAC) {
    if (iso) RoundRotationToNearest90Degrees();
    // The flag is used up by one frame; the stamp taken below gives the next frame a true
    // interval.
    gCameraF5AAC = 0;
  } else if (now > gCameraMicros && !gClock.GetPauseFlag()) {
    dt = static_cast<float>(now - gCameraMicros) / 1000.0f;
    // After a stall of more than 200 ms the frame counts as 100 ms, so the camera does not leap.
    if (dt > 200) dt = 100;
  }
  // Stamped even when paused, so the paused time is not made up for in one step afterwards. With
  // dt at 0, the easing and movement below stand still.
  gCameraMicros = now;
  const float f = dt / 31.0f;

  // 3. Held keys of the camera table.
  gCameraModeA &= ~0x78u;
  if (CameraKeyState(6) || CameraKeyState(18)) gCameraModeA |= CAM_TURN_LEFT;
  if (CameraKeyState(7) || CameraKeyState(19)) gCameraModeA |= CAM_TURN_RIGHT;
  if (CameraKeyState(0) || CameraKeyState(21)) gCameraModeA |= CAM_ZOOM_IN;
  if (CameraKeyState(1) || CameraKeyState(22)) gCameraModeA |= CAM_ZOOM_OUT;

  // The free camera's inputs; its eye form places the camera itself.
  if (gPortFreeCamera && PortFreeCameraFrame(dt)) {
    // Keeps the previous-frame copy current, so a turn key held while leaving this mode is not
    // taken for a fresh press.
    gCameraModeB = gCameraModeA;
    return;
  }

  // 4. Keys act (the first-person views read them in their own steering).
  if (!firstPerson) {
    if (iso) {
      // In the isometric view only a new press counts, and it turns the target by a quarter;
      // holding the key does not go on turning.
      if ((gCameraModeA & CAM_TURN_LEFT) && !(gCameraModeB & CAM_TURN_LEFT)) gCameraF5BF4 += kHalfPi;
      if ((gCameraModeA & CAM_TURN_RIGHT) && !(gCameraModeB & CAM_TURN_RIGHT)) gCameraF5BF4 -= kHalfPi;
    } else {
      if (gCameraModeA & CAM_TURN_LEFT) gCameraF5BF4 += 0.002f * dt;
      if (gCameraModeA & CAM_TURN_RIGHT) gCameraF5BF4 -= 0.002f * dt;
    }
    if (gCameraModeA & CAM_ZOOM_OUT) gCameraF68 += 0.05f * dt;
    if (gCameraModeA & CAM_ZOOM_IN) gCameraF68 -= 0.05f * dt;
  }

  // 5. Reset to the start view.
  if (gCameraModeA & CAM_RESET) {
    gCameraF68 = 110;
    gCameraPosition = gCameraStartPosition;
    gCameraF5BF4 = 0;
    gPortFree.orbitPitch = -1;
    PortFreeEndEye();
    gFirstPersonFlags &= ~FP_FOLLOWING_STAFF;
    gCameraModeA &= ~CAM_RESET;
  }

  // 6.
  gCameraModeB = gCameraModeA;

  // 7. Scroll input from the pointer, the screen edges and the scroll keys.
  float nx = 0, ny = 0;
  if (!(gFirstPersonFlags & FP_POINTER_OUT)) {
    // Maps the pointer to -1 .. 1 from the centre, with up positive. On a screen with its centre
    // at 500, x 750 gives 0.5. The fallback to 1 avoids dividing by 0.
    const float cx = gScreenCentreX > 0 ? gScreenCentreX : 1, cy = gScreenCentreY > 0 ? gScreenCentreY : 1;
    nx = (gPointerScreenXY[0] - cx) / cx;
    ny = -(gPointerScreenXY[1] - cy) / cy;
  }
  const float walkSpeed = firstPerson ? FirstPersonSteer(dt, nx, ny) : 0;

  const bool edge = (gKVLFlags & KVL_ACTIVE) && !(gFirstPersonFlags & FP_POINTER_OUT) &&
                    (std::fabs(nx) > kEdge || std::fabs(ny) > kEdge);
  const bool forward = CameraKeyState(13) != 0, back = CameraKeyState(14) != 0;
  const bool left = CameraKeyState(15) != 0, right = CameraKeyState(16) != 0;
  const bool rightButton = (gCameraModeA & CAM_RIGHT_BUTTON) != 0;
  const s3DPoint oldVelocity = gCameraF5BB4;
  const sHField* field = Field();
  const float width = field ? static_cast<float>(field->across) * field->cellX : 0;
  const float height = field ? static_cast<float>(field->down) * field->cellZ : 0;
  // The share of the old value that is kept: half after 31 ms, a quarter after 62 ms, so the
  // smoothing does not depend on the frame rate.
  const float p = std::pow(0.5f, f);

  float x = 0, y = 0;
  bool drive = true;  // steps 9 and the outward damping run
  if (walking) {
    // The walker's own speed stands in for the scroll input below.
  } else if (rightButton && RightDragScrolls()) {
    x = nx, y = ny;
    gFirstPersonFlags &= ~FP_FOLLOWING_STAFF;
  } else if (!rightButton && !forward && !back && !left && !right && !edge) {
    // Without input the velocity dies away by itself: a 10 ms frame divides it by 1.1.
    gCameraF5BB4.x /= 1 + 0.01f * dt;
    gCameraF5BB4.z /= 1 + 0.01f * dt;
    drive = false;
  } else {
    const float px = RightDragScrolls() ? 0 : nx, py = RightDragScrolls() ? 0 : ny;
    // With both keys held, back wins over forward, and right over left below. A key counts as the
    // pointer at the very edge.
    y = EdgeMap(back ? -1.0f : forward ? 1.0f : py);
    if (right)
      x = 0.7f;
    else if (left)
      x = -0.7f;
    else
      x = EdgeMap(px);
    if (x != 0 || y != 0) gFirstPersonFlags &= ~FP_FOLLOWING_STAFF;
  }

  // 8. The displayed yaw follows the target.
  if (firstPerson) {
    gCameraYaw = gCameraF5BF4;
  } else {
    const float rate = iso ? gCameraYawRateIso : gCameraYawRate;
    // At the rate of 140, a frame of 35 ms closes a quarter of the gap; one of 140 ms or more
    // closes all of it.
    const float r = (dt < rate ? dt : rate) / rate;
    gCameraYaw = (1 - r) * gCameraYaw + r * gCameraF5BF4;
    if (std::fabs(gCameraYaw - gCameraF5BF4) < gCameraYawSnap) gCameraYaw = gCameraF5BF4;
  }

  if (drive) {
    // 9. Input turned into the ground plane, smoothed into the velocity.
    // The walker's forward speed is turned by the yaw alone.
    if (walking) x = 0, y = walkSpeed;
    const float c = std::cos(gCameraYaw), s = std::sin(gCameraYaw);
    // Turns screen directions into map directions: at yaw 0 forward is +z, and at a quarter turn
    // it is +x.
    const float u = c * x + s * y, w = c * y - s * x;
    // Scrolling is faster from further away, by the square root: zoom 100 gives 0.2 units per
    // millisecond and zoom 25 gives 0.1.
    const float speed = 0.02f * std::sqrt(gCameraF68);
    gCameraF5BB4.x = (1 - p) * speed * u + p * gCameraF5BB4.x;
    gCameraF5BB4.z = (1 - p) * speed * w + p * gCameraF5BB4.z;
    // 10. No pushing further out of the park's area.
    if (field) {
      // Outside the area an outward push is thrown away and the earlier velocity is damped
      // instead, so the glide runs out. Moving back in is not hindered.
      if (((gCameraPosition.x < 0 && gCameraF5BB4.x < 0) || (gCameraPosition.x > width && gCameraF5BB4.x > 0)))
        gCameraF5BB4.x = oldVelocity.x / (1 + 0.01f * dt);
      if (((gCameraPosition.z < 0 && gCameraF5BB4.z < 0) || (gCameraPosition.z > height && gCameraF5BB4.z > 0)))
        gCameraF5BB4.z = oldVelocity.z / (1 + 0.01f * dt);
    }
  }
  // The damping never reaches 0 by itself, so a tiny remainder is cut off to let the camera come
  // to rest.
  if (std::fabs(gCameraF5BB4.x) < gCameraStopSpeed && std::fabs(gCameraF5BB4.z) < gCameraStopSpeed)
    gCameraF5BB4 = {};

  // 11. Move. A rider's scrolling moves the park view they come back to; a rider who walks on
  // after the ride keeps the walker's place, where the ride's entrance leads them to its exit.
  if (walking) {
    FirstPersonWalk(dt);
  } else if (!riding || !(gFirstPersonFlags & FP_BACK_TO_WALKING)) {
    gCameraPosition.x += dt * gCameraF5BB4.x;
    gCameraPosition.z += dt * gCameraF5BB4.z;
  }

  // 12. Smooth wheel zoom, towards the pointer.
  float lo, hi;
  ZoomLimits(&lo, &hi);
  // Keys, a reset or SetCameraPOI may have set the zoom since the last frame; the glide then gives
  // way to them.
  if (gWheelZooming && gCameraF68 != gWheelZoomLeft) gWheelZooming = 0;
  if (gWheelZooming && !firstPerson) {
    if (gCameraModeA & CAM_ZOOM_LIMITS) gWheelZoomTarget = Clamp(gWheelZoomTarget, lo, hi);
    const float old = gCameraF68;
    // Covers about 63 percent of what is left in 60 ms. The last hundredth is jumped, since the
    // curve alone would not arrive.
    float zoom = old + (gWheelZoomTarget - old) * (1 - std::exp(-dt / 60.0f));
    if (std::fabs(gWheelZoomTarget - zoom) < 0.01f) {
      zoom = gWheelZoomTarget;
      gWheelZooming = 0;
    }
    const float dx = gPointerWorldPosn.x - gCameraPosition.x, dz = gPointerWorldPosn.z - gCameraPosition.z;
    // The view shifts only for a pointer over the park and within three zoom distances, so a
    // pointer near the horizon cannot fling it away.
    if (field && gPointerWorldPosn.x >= 0 && gPointerWorldPosn.x <= width && gPointerWorldPosn.z >= 0 &&
        gPointerWorldPosn.z <= height && !(gFirstPersonFlags & FP_POINTER_OUT) && old > 0 &&
        std::sqrt(dx * dx + dz * dz) <= 3 * old) {
      // Zooming from 100 to 90 gives 0.1, so the look-at point moves a tenth of the way to the
      // pointer; zooming out gives a negative share and moves it away.
      const float t = 1 - zoom / old;
      gCameraPosition.x = KeepInside(gCameraPosition.x, gCameraPosition.x + dx * t, width);
      gCameraPosition.z = KeepInside(gCameraPosition.z, gCameraPosition.z + dz * t, height);
    }
    gCameraF68 = zoom;
    gWheelZoomLeft = zoom;
  }

  // 13. Zoom limits.
  if (gCameraModeA & CAM_ZOOM_LIMITS) gCameraF68 = Clamp(gCameraF68, lo, hi);

  if (firstPerson) {
    // FirstPersonEye takes over here, so the orbit pitch, tilt and matrix below are not computed
    // for these views.
    FirstPersonEye(dt);
    return;
  }

  // 14. Pitch from the zoom (the free camera's own pitch instead).
  float pitch;
  if (gPortFreeCamera) {
    pitch = PortFreeOrbitPitch(gCameraPitch, dt);
  } else {
    // Runs from 45 degrees at zoom 70 to 65 degrees at 130. The start zoom of 110 gives two thirds
    // of the way, 58.3 degrees; far zooms are held at gCameraPitchMax.
    const float t = (gCameraF68 - 70) / 60;
    pitch = Clamp((1 - t) * (kPi / 4) + t * 1.134464f, gCameraPitchMin, gCameraPitchMax);
  }
  gCameraPitch = pitch;

  // 15. The eye over the smoothed ground.
  const float ground = DetermineHFieldHeightQuick(gCameraPosition.x, gCameraPosition.z);
  // The ground height is eased with the same factor as the velocity, so the eye does not jolt over
  // steps in the land.
  gCameraGroundHeight = (1 - p) * ground + p * gCameraGroundHeight;
  if (gPortFreeCamera) PortFreeLiftEye(&gCameraPitch);
  // Negative, because the eye stands behind the look-at point. At zoom 110 and 58.3 degrees it is
  // about 58 units back and 94 above the ground.
  const float d = -gCameraF68 * std::cos(gCameraPitch);
  gCameraTarget = {gCameraPosition.x, gCameraPosition.y + gCameraGroundHeight, gCameraPosition.z};
  gCameraViewPoint = {gCameraPosition.x + d * std::sin(gCameraYaw),
                      gCameraF68 * std::sin(gCameraPitch) + gCameraGroundHeight,
                      gCameraPosition.z + d * std::cos(gCameraYaw)};

  // 16. Tilt from the sideways speed.
  const float vx = gCameraF5BB4.x;
  // The small subtraction makes a dead zone: speeds up to 0.0004 give no tilt, while 0.16 gives 4
  // / 200 - 0.001 = 0.019.
  const float lean = std::sqrt(100 * std::fabs(vx)) / 200 - 0.001f;
  gCameraTilt[0] = (vx > 0 ? 1.0f : vx < 0 ? -1.0f : 0.0f) * (lean > 0 ? lean : 0);
  gCameraTilt[1] = 0;

  // 17. The matrix.
  sMatrix m;
  SetMatrixIdentity(&m);
  SetLMatrixOrientationHi(&m, gCameraPitch, gCameraYaw);
  RotateLMatrixXYZNoTransHi(&m, ROTATE_ZX, gCameraTilt);
  m.m[12] = gCameraViewPoint.x;
  m.m[13] = gCameraViewPoint.y;
  m.m[14] = gCameraViewPoint.z;

  // 18.
  CameraUseMatrix(m);
  if (gPortFreeCamera) PortFreeLowView();
}

void SetCameraPOI(float* x, float* z, float* zoom, float* yaw, float*) {
  if (gPortFreeCamera && (gPortFree.flyMode || gPortFree.eyeMode)) PortFreeEndEye();
  // Stops any scrolling in progress, which would otherwise carry the view off the new point.
  gCameraF5BB4 = {};
  // A null pointer leaves its value alone, and x and z count only as a pair. The yaw is set as a
  // target, so the orbit view turns to it over several frames.
  if (x && z) {
    gCameraPosition.x = *x;
    gCameraPosition.z = *z;
  }
  if (zoom) gCameraF68 = *zoom;
  if (yaw) gCameraF5BF4 = *yaw;
}

int ResetCameraPosition() {
  // Only asks for the reset; the bit stays set until a HandleCamera frame reaches step 5.
  gCameraModeA |= CAM_RESET;
  return 1;
}

int AllowFullCameraZoomout() {
  gCameraModeA ^= CAM_WIDE_ZOOM;
  return 1;
}

int CameraKeyState(int id) { return gKeyTableCamera ? gKeyTableCamera->GetState(static_cast<int16_t>(id)) : 0; }

void CameraListener(float position[3], float front[3], float up[3]) {
  const s3DPoint& eye = gCameraViewPoint;
  // The free camera's flying eye is heard where it is, as a first-person view is: halfway to the
  // ground it looks at would put the ear far from what the player sees beside it.
  if ((gFirstPersonFlags & FP_ANY) || (gPortFreeCamera && gPortFree.eyeMode)) {
    position[0] = eye.x, position[1] = eye.y, position[2] = eye.z;
  } else {
    // Halfway to the point looked at as this frame drew it, on the ground under the look-at point:
    // on a hill the ear stays between the eye and the ground it sees.
    const s3DPoint& target = gCameraTarget;
    position[0] = (eye.x + target.x) * 0.5f;
    position[1] = (eye.y + target.y) * 0.5f;
    position[2] = (eye.z + target.z) * 0.5f;
  }
  const float* m = gCameraMatrix.m;
  // The matrix keeps its axes in rows: entries 4 to 6 are up and 8 to 10 are forward.
  for (int i = 0; i < 3; ++i) front[i] = m[8 + i], up[i] = m[4 + i];
}

void RoundRotationToNearest90Degrees() {
  // fmod keeps the sign of the angle, hence the mirrored cases. With 1.0 the rest is over an
  // eighth of a turn and the yaw goes up to 1.5708; with -1.0 it goes down to -1.5708.
  const float r = std::fmod(gCameraF5BF4, kHalfPi);
  if (r >= 0 && r <= kPi / 4)
    gCameraF5BF4 -= r;
  else if (r < 0 && r >= -kPi / 4)
    gCameraF5BF4 -= r;
  else if (r > kPi / 4)
    gCameraF5BF4 += kHalfPi - r;
  else
    gCameraF5BF4 -= r + kHalfPi;
}

void SetExternalCamera(int on) {
  if (on)
    gFirstPersonFlags |= FP_EXTERNAL;
  else
    gFirstPersonFlags &= ~FP_EXTERNAL;
}

int HandleExternalCamera() {
  if (!(gFirstPersonFlags & FP_EXTERNAL)) return 0;
  gCurrentCameraMatrix = &gExternalCameraMatrix;
  LoadView(gExternalCameraMatrix);
  InvertMatrix(&gInverseCameraMatrix, &gExternalCameraMatrix);
  return 1;
}

int MatrixDifferenceTiny(const sMatrix* a, const sMatrix* b) {
  // Leaves out entries 3, 7, 11 and 15, the last column. The differences are summed, so many small
  // ones together can still count as a change.
  static constexpr int kEntries[12] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
  float sum = 0;
  for (int i : kEntries) sum += std::fabs(a->m[i] - b->m[i]);
  return sum < gCameraMatrixEpsilon ? 1 : 0;
}

int SaveCamera(void* file) {
  float zoom = gCameraF68, yaw = gCameraF5BF4;
  if (gPortFreeCamera) {
    // A game saved from the free camera loads in the normal camera's range.
    zoom = Clamp(zoom, 70, 130);
    if (Isometric()) {
      // The rounding works on the global itself, so the live yaw is put back afterwards and saving
      // does not turn the player's view.
      const float live = gCameraF5BF4;
      RoundRotationToNearest90Degrees();
      yaw = gCameraF5BF4;
      gCameraF5BF4 = live;
    }
  }
  // Where the pointer is (outside the park's window or not) is no part of the park: a load starts
  // with no flags at all, and a save leaves the pointer's bit out, so saving a loaded park again
  // writes the same word.
  const int32_t flags = gFirstPersonFlags & ~FP_POINTER_OUT;
  // LoadCamera reads these fields in the same order and sizes, 40 bytes in all, so the two must
  // change together.
  return WriteBytes(file, &zoom, 4) && WriteBytes(file, &yaw, 4) && WriteBytes(file, &flags, 4) &&
                 WriteBytes(file, &gCameraPosition, 12) && WriteBytes(file, &gCameraSavedPosition, 12) &&
                 WriteBytes(file, &gCameraSavedYaw, 4)
             ? 1
             : 0;
}

int LoadCamera(void* file) {
  int32_t flags = 0;
  // The values go straight into the live camera, so a read that fails partway returns 0 with the
  // earlier fields already replaced. The flags are read only to step over them.
  if (!ReadBytes(file, &gCameraF68, 4) || !ReadBytes(file, &gCameraF5BF4, 4) || !ReadBytes(file, &flags, 4) ||
      !ReadBytes(file, &gCameraPosition, 12) || !ReadBytes(file, &gCameraSavedPosition, 12) ||
      !ReadBytes(file, &gCameraSavedYaw, 4))
    return 0;
  // A loaded game always starts in the orbit view.
  gFirstPersonFlags = 0;
  PortFreeReset();
  // Sets the drawn yaw at once, so the view does not swing round from where the camera was before
  // loading.
  gCameraYaw = gCameraF5BF4;
  if (Isometric()) RoundRotationToNearest90Degrees();
  return 1;
}
