// The free camera's side of the park camera: its orbit form with a free pitch, panning and zoom
// from the record the input hooks fill, its eye form that flies through the park, the gamepad's
// sticks and triggers, and the screen sprites' low-view pictures.
#include <cmath>

#include "base/game_switches.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/gamut.h"
#include "game/input/key_tables.h"
#include "game/save/file_paths.h"
#include "game/sprites/screen_sprites.h"
#include "game/view/camera.h"
#include "game/world/height_field.h"

// Runs the free camera through PortFreeCameraFrame, which adds the gamepad's input, changes
// between the orbit and the eye form when flyMode and eyeMode differ, and hands the frame to
// OrbitFrame or EyeFrame. Look, pan and zoom amounts gather in gPortFree until the frame has used
// them, and ResetMotion then sets them back. Each eye frame also rewrites the orbit values, so the
// park camera can take over from where the eye looks. First-person views switch all of this off.
PortFreeRecord gPortFree;
PortFreePadRecord gPortFreePad;
uint16_t gPortWasdHeld[4] = {};

namespace {

constexpr float kPi = 3.14159265f;
// Pitch is in radians and positive looking down; the upper limit stops just short of vertical.
constexpr float kMinPitch = 0.05f, kMaxPitch = 1.5533f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

const sHField* Field() { return gHeightfieldHeader ? HFieldOf(gHeightfieldHeader) : nullptr; }
float AreaWidth() {
  const sHField* f = Field();
  return f ? static_cast<float>(f->across) * f->cellX : 0;
}
float AreaDepth() {
  const sHField* f = Field();
  return f ? static_cast<float>(f->down) * f->cellZ : 0;
}

bool Held(int place) { return (gPortFree.heldBits >> place) & 1; }

// 3 with shift alone, 1/3 with option alone, else 1.
float SpeedFactor() {
  if (!gPortFreeModifiers) return 1;
  const uint16_t word = gPortFreeModifiers();
  const bool shift = (word & 3) != 0, option = (word & 48) != 0;
  if (shift && !option) return 3;
  if (option && !shift) return 1.0f / 3;
  return 1;
}

// The share of the way covered in one frame: 35 ms gives 0.25, and 140 ms or more gives 1, which
// never overshoots.
float Rate(float dt) { return (dt < 140 ? dt : 140) / 140; }

// A value moving towards its goal, or taking it at once without smoothing.
float Follow(float value, float goal, float r) {
  if (!gPortFreeSmoothing) return goal;
  value = (1 - r) * value + r * goal;
  // Snaps when close, since the steps would otherwise shrink without arriving.
  return std::fabs(value - goal) < 0.0005f ? goal : value;
}

// Nothing happens within 8000 of the centre; beyond it the length is squared for fine control
// while the direction is kept. A length of 20383.5 is halfway and gives 0.25.
void Stick(int16_t x, int16_t y, float* outX, float* outY) {
  const float fx = x, fy = y;
  const float length = std::sqrt(fx * fx + fy * fy);
  if (length <= 8000) {
    *outX = *outY = 0;
    return;
  }
  float t = (length - 8000) / 24767;
  if (t > 1) t = 1;
  *outX = fx / length * t * t;
  *outY = fy / length * t * t;
}

// The callers pass only values above 3855. A lower one would make t negative, and squaring would
// turn it into a push.
float Trigger(int16_t value) {
  float t = (static_cast<float>(value) - 3855) / 28912;
  if (t > 1) t = 1;
  return t * t;
}

void Gamepad(float dt, float m) {
  PortFreeRecord& r = gPortFree;
  PortFreePadRecord& pad = gPortFreePad;
  float lx, ly, rx, ry;
  Stick(pad.axes[0], pad.axes[1], &lx, &ly);
  Stick(pad.axes[2], pad.axes[3], &rx, &ry);
  float v = 0;
  if (pad.axes[5] >= 3856) v += Trigger(pad.axes[5]);
  if (pad.axes[4] > 3855) v -= Trigger(pad.axes[4]);
  r.lookYaw += rx * 0.0025f * dt * gPortFreeLookSensitivity;
  const float pitch = ry * 0.0015f * dt * gPortFreeLookSensitivity;
  r.lookPitch += gPortFreeInvertLook ? -pitch : pitch;
  // In flight the sticks are stored as a level that EyeFrame scales by time; in orbit they are
  // scaled here and added to the pan.
  if (r.flyMode || r.eyeMode) {
    pad.padForward = -ly;
    pad.padSide = lx;
    pad.padVertical = v;
  } else {
    const float s = 0.001f * dt * m;
    r.panForward -= ly * s;
    r.panSide += lx * s;
    // The exponential makes two frames of 10 ms zoom exactly as far as one of 20 ms.
    if (v != 0) r.orbitDistance *= std::exp(-0.0012f * v * dt);
  }
}

void ResetMotion() {
  gPortFree.lookYaw = gPortFree.lookPitch = 0;
  gPortFree.panForward = gPortFree.panSide = 0;
  gPortFree.zoomOffset = 0;
  // A factor and not an offset, so 1 is its rest value.
  gPortFree.orbitDistance = 1;
}

// Also sends a key-up for each key still recorded, so that the camera's key table does not keep it
// held.
void LetGoOfPlaces() {
  for (int i = 0; i < kFreePlaces; ++i) {
    gPortFree.heldBits &= ~(1u << i);
    if (gPortFree.heldKeys[i]) {
      if (gKeyTableCamera) gKeyTableCamera->KeyUp(static_cast<int16_t>(gPortFree.heldKeys[i]), 0);
      gPortFree.heldKeys[i] = 0;
    }
  }
}

// Lets a point outside come back but not go further out. With a limit of 1280, 1270 to 1290 stops
// at 1280, 1300 to 1310 stays at 1300, and 1300 to 1295 is allowed.
float KeepInside(float from, float to, float limit) {
  if (to < 0 && to < from) return from < 0 ? from : 0;
  if (to > limit && to > from) return from > limit ? from : limit;
  return to;
}

int Axis(bool plus, bool minus) { return plus == minus ? 0 : (plus ? 1 : -1); }

void EyeFrame(float dt, float m) {
  PortFreeRecord& r = gPortFree;
  const float rate = Rate(dt);
  const bool left = (gCameraModeA & CAM_TURN_LEFT) != 0, right = (gCameraModeA & CAM_TURN_RIGHT) != 0;
  r.eyeYawGoal += Axis(left, right) * 0.0015f * dt * m + r.lookYaw;
  const float invert = gPortFreeInvertLook ? -1.0f : 1.0f;
  // Clamping the goal, not just the followed value, means that turning back from a limit responds
  // at once.
  r.eyePitchGoal = Clamp(r.eyePitchGoal + r.lookPitch + Axis(Held(FREE_X), Held(FREE_Z)) * 0.0012f * dt * m * invert,
                         -1.4835299f, kMaxPitch);
  r.eyePitch = Follow(r.eyePitch, r.eyePitchGoal, rate);
  r.eyeYaw = Follow(r.eyeYaw, r.eyeYawGoal, rate);
  sMatrix matrix;
  SetMatrixIdentity(&matrix);
  SetLMatrixOrientationHi(&matrix, r.eyePitch, r.eyeYaw);

  const bool zoomIn = (gCameraModeA & CAM_ZOOM_IN) != 0, zoomOut = (gCameraModeA & CAM_ZOOM_OUT) != 0;
  float f = Axis(Held(FREE_W) || zoomIn || CameraKeyState(13), Held(FREE_S) || zoomOut || CameraKeyState(14));
  float s = Axis(Held(FREE_D) || CameraKeyState(16), Held(FREE_A) || CameraKeyState(15));
  float v = Axis(Held(FREE_E) || Held(FREE_PAGE_DOWN), Held(FREE_Q) || Held(FREE_PAGE_UP));
  // Keys and sticks add up, and the clamp keeps both together from flying faster than one alone.
  f = Clamp(f + gPortFreePad.padForward, -1, 1);
  s = Clamp(s + gPortFreePad.padSide, -1, 1);
  v = Clamp(v + gPortFreePad.padVertical, -1, 1);

  const float k = 0.06f * gPortFreeFlySpeed * r.flySpeedScale * m;
  const s3DPoint R{matrix.m[0], matrix.m[1], matrix.m[2]}, F{matrix.m[8], matrix.m[9], matrix.m[10]};
  // Side and forward movement follow the view, while v is straight up or down whatever the pitch.
  const s3DPoint goal{k * (s * R.x + f * F.x), k * (s * R.y + f * F.y) + v * k, k * (s * R.z + f * F.z)};
  r.eyeVelocity = {Follow(r.eyeVelocity.x, goal.x, rate), Follow(r.eyeVelocity.y, goal.y, rate),
                   Follow(r.eyeVelocity.z, goal.z, rate)};
  float travel = r.flyTravel;
  // Pays out part of the stored travel: 100 at a rate of 0.25 moves 25 and keeps 75. Without
  // smoothing, or with next to nothing left, the whole rest goes at once.
  if (gPortFreeSmoothing && std::fabs(r.flyTravel - rate * r.flyTravel) >= 0.0005f) travel = rate * r.flyTravel;
  r.flyTravel -= travel;

  s3DPoint& eye = r.eyePosition;
  eye.x += dt * r.eyeVelocity.x + travel * F.x;
  eye.y += dt * r.eyeVelocity.y + travel * F.y;
  eye.z += dt * r.eyeVelocity.z + travel * F.z;
  eye.x = Clamp(eye.x, -150, AreaWidth() + 150);
  eye.z = Clamp(eye.z, -150, AreaDepth() + 150);
  if (eye.y > 500) eye.y = 500;
  // Comes after the ceiling of 500, so the ground wins where the two conflict.
  if (!gPortFreeThroughGround) {
    const float floor = DetermineHFieldHeightQuick(eye.x, eye.z) + 15;
    if (eye.y < floor) eye.y = floor;
  }
  gCameraViewPoint = eye;
  matrix.m[12] = eye.x;
  matrix.m[13] = eye.y;
  matrix.m[14] = eye.z;
  ResetMotion();
  CameraUseMatrix(matrix);
  PortFreeOrbitFromEye();
}

void OrbitFrame(float dt, float m) {
  PortFreeRecord& r = gPortFree;
  // A negative pitch is the mark PortFreeReset leaves for not yet set. The start is then taken
  // from the zoom: 70 gives 0.785, 130 gives 1.134 and 100 about 0.96.
  if (r.orbitPitch < 0) {
    const float t = (gCameraF68 - 70) / 60;
    float p = (1 - t) * (kPi / 4) + t * 1.134464f;
    if (p < 0)
      p = kMinPitch;
    else if (p > 1.4707963f)
      p = 1.4707963f;
    else
      p = Clamp(p, kMinPitch, kMaxPitch);
    r.orbitPitch = p;
    gCameraPitch = p;
  }
  float pitch = r.orbitPitch + r.lookPitch;
  if (Held(FREE_Z)) pitch -= 0.0012f * dt * m;
  if (Held(FREE_X)) pitch += 0.0012f * dt * m;
  r.orbitPitch = Clamp(pitch, kMinPitch, kMaxPitch);
  gCameraF5BF4 += r.lookYaw;
  if (r.orbitDistance != 1 || r.zoomOffset != 0) gCameraF68 = r.orbitDistance * gCameraF68 + r.zoomOffset;
  // Panning is multiplied by the zoom distance, so the same input moves further from high up.
  if (Field() && (r.panForward != 0 || r.panSide != 0)) {
    const float s = std::sin(gCameraYaw), c = std::cos(gCameraYaw), z = gCameraF68;
    const float x = gCameraPosition.x + s * r.panForward * z + c * r.panSide * z;
    const float w = gCameraPosition.z + c * r.panForward * z - s * r.panSide * z;
    gCameraPosition.x = KeepInside(gCameraPosition.x, x, AreaWidth());
    gCameraPosition.z = KeepInside(gCameraPosition.z, w, AreaDepth());
  }
  if (!gPortFreeSmoothing) gCameraYaw = gCameraF5BF4;
  ResetMotion();
}

}  // namespace

void PortFreeReset() {
  gPortFree.orbitPitch = -1;
  gPortFree.flyMode = 0;
  gPortFree.eyeMode = 0;
  ResetMotion();
}

void PortFreeEndEye() {
  LetGoOfPlaces();
  gPortFree.flyMode = 0;
  gPortFree.eyeMode = 0;
}

void PortFreeOrbitFromEye() {
  PortFreeRecord& r = gPortFree;
  const float p = Clamp(r.eyePitch, kMinPitch, kMaxPitch);
  const float h = DetermineHFieldHeightQuick(r.eyePosition.x, r.eyePosition.z);
  // The distance at which the line of sight meets the ground, taken as level with the point under
  // the eye: 100 up at a pitch of 30 degrees gives 200. A view near level or upwards would never
  // meet it and takes 500.
  const float d = r.eyePitch > kMinPitch ? Clamp((r.eyePosition.y - h) / std::sin(r.eyePitch), 25, 500) : 500;
  gCameraPosition.x = Clamp(r.eyePosition.x + std::cos(p) * d * std::sin(r.eyeYaw), 0, AreaWidth());
  gCameraPosition.z = Clamp(r.eyePosition.z + std::cos(p) * d * std::cos(r.eyeYaw), 0, AreaDepth());
  r.orbitPitch = p;
  gCameraF68 = d;
  gCameraF5BF4 = gCameraYaw = r.eyeYaw;
  gCameraTarget = gCameraPosition;
}

// Returns 1 when the eye form has already set the camera matrix, and 0 when the caller's own
// camera still has to place the view.
int PortFreeCameraFrame(float dt) {
  PortFreeRecord& r = gPortFree;
  if (gFirstPersonFlags & FP_ANY) {
    r.flyMode = r.eyeMode = 0;
    LetGoOfPlaces();
    gPortFreeLowView = 0;
    return 0;
  }
  const float m = SpeedFactor();
  if (gPortFreePadOn) Gamepad(dt, m);
  // Takes over the present view exactly, with goals equal to values, so the change itself causes
  // no movement.
  if (r.flyMode && !r.eyeMode) {
    r.eyeMode = 1;
    r.eyePosition = {gCameraMatrix.m[12], gCameraMatrix.m[13], gCameraMatrix.m[14]};
    r.eyePitch = r.eyePitchGoal = gCameraPitch;
    r.eyeYaw = r.eyeYawGoal = gCameraYaw;
    r.eyeVelocity = {};
    gCameraF5BB4 = {};
    gCameraTilt[0] = gCameraTilt[1] = 0;
  } else if (r.eyeMode && !r.flyMode) {
    r.eyeMode = 0;
    PortFreeOrbitFromEye();
    gCameraPitch = r.orbitPitch;
    gCameraGroundHeight = DetermineHFieldHeightQuick(gCameraPosition.x, gCameraPosition.z);
    ResetMotion();
  }
  if (r.eyeMode) {
    EyeFrame(dt, m);
    PortFreeLowView();
    return 1;
  }
  OrbitFrame(dt, m);
  return 0;
}

float PortFreeOrbitPitch(float pitch, float dt) { return Follow(pitch, gPortFree.orbitPitch, Rate(dt)); }

// Raises the pitch until the eye is 15 above the ground, and never lowers it. A new pitch moves
// the eye over other ground, hence up to three rounds.
void PortFreeLiftEye(float* pitch) {
  const float zoom = gCameraF68;
  if (!(zoom > 0)) return;
  float candidate = *pitch;
  for (int i = 0; i < 3; ++i) {
    const float ex = gCameraPosition.x - zoom * std::cos(candidate) * std::sin(gCameraYaw);
    const float ez = gCameraPosition.z - zoom * std::cos(candidate) * std::cos(gCameraYaw);
    const float x = (DetermineHFieldHeightQuick(ex, ez) + 15 - (gCameraPosition.y + gCameraGroundHeight)) / zoom;
    if (zoom * std::sin(candidate) >= zoom * x) break;
    // A sine of 1 or more has no angle, so the eye goes straight overhead.
    candidate = x >= 1 ? kPi / 2 : std::asin(x);
  }
  if (candidate > *pitch) *pitch = candidate;
}

void PortFreeLowView() {
  PortFreeRecord& r = gPortFree;
  gPortExternalView = (gFirstPersonFlags & FP_EXTERNAL) ? 1 : 0;
  if (!gPortFreeCamera || (gFirstPersonFlags & FP_ANY)) {
    gPortFreeLowView = 0;
    return;
  }
  const float pitch = r.eyeMode ? r.eyePitch : gCameraPitch;
  // The sprites change below 25 degrees and change back above 30; in between they stay, so a pitch
  // near one limit does not make them flicker.
  if (pitch < 0.43633232f && !r.lowViewSprites) {
    ESP_SwitchToFirstPersonSprites();
    r.lowViewSprites = 1;
  } else if (pitch > 0.5235988f && r.lowViewSprites) {
    ESP_SwitchToThirdPersonSprites();
    r.lowViewSprites = 0;
  }
  gPortFreeLowView = (r.lowViewSprites && !gPortExternalView) ? 1 : 0;
}
