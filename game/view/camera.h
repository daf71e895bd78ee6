// The park camera: the orbit view over a look-at point, the pointer's ray into the park, the
// first-person walking and riding views and the optional free camera with its input hooks.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

struct tag_sRideAnimSet;
class CObject;

// ---- Park camera ----

extern s3DPoint gCameraPosition;  // the look-at point
extern float gCameraF68;          // zoom: the eye's distance from the look-at point
extern float gCameraF5BF4;        // target yaw
extern float gCameraYaw;          // displayed yaw
extern float gCameraPitch;
extern s3DPoint gCameraF5BB4;  // scroll velocity, units per millisecond
extern float gCameraTilt[2];
extern float gCameraGroundHeight;
extern s3DPoint gCameraTarget;
extern s3DPoint gCameraViewPoint;  // the eye
extern sMatrix gCameraMatrix, gCameraMatrixA, gCameraMatrixB, gInverseCameraMatrix, gExternalCameraMatrix;
extern sMatrix* gCurrentCameraMatrix;
extern uint32_t gCameraModeA, gCameraModeB;
extern uint32_t gCameraClockStamp;
extern uint64_t gCameraMicros;
extern uint32_t gCameraF5AAC;
extern float gPointerScreenXY[2];
extern uint8_t gWheelZooming;
extern float gWheelZoomTarget, gWheelZoomLeft;
extern uint64_t gCameraDragPace;
extern float gCameraYawDragScale, gCameraWideZoomMin, gCameraWideZoomMax;

extern float gCameraFov;
extern s3DPoint gCameraStartPosition;
extern float gCameraPitchMax, gCameraPitchMin, gCameraYawRate, gCameraYawRateIso, gCameraStopSpeed, gCameraYawSnap,
    gCameraMatrixEpsilon;

// gCameraModeA bits.
enum : uint32_t {
  CAM_LEFT_BUTTON = 0x01,
  CAM_MIDDLE_BUTTON = 0x02,
  CAM_RIGHT_BUTTON = 0x04,
  CAM_TURN_LEFT = 0x08,
  CAM_TURN_RIGHT = 0x10,
  CAM_ZOOM_IN = 0x20,
  CAM_ZOOM_OUT = 0x40,
  CAM_ZOOM_LIMITS = 0x80,
  CAM_RESET = 0x100,
  CAM_WIDE_ZOOM = 0x200,
};

// Interface messages the camera listens to.
enum : int {
  CAMMSG_FRAME = 30,
  CAMMSG_KEYS_OFF = 32,
  CAMMSG_ALL_OFF = 34,
  CAMMSG_POINTER_ENTERED = 65537,
  CAMMSG_POINTER_LEFT = 65538,
  CAMMSG_POINTER_MOVED = 65539,
  CAMMSG_BUTTON_UP = 65540,
  CAMMSG_BUTTON_DOWN = 65541,
  CAMMSG_WHEEL = 65549,
};

// The launcher's switches the camera reads.
extern uint8_t gUISmoothWheelZoom, gPortFarZoom;

void InitCamera();
void HandleCamera();
void Will_HandleCameraMessages(int type, int a, int b);
void SetCameraPOI(float* x, float* z, float* zoom, float* yaw, float* ignored);
int ResetCameraPosition();
int AllowFullCameraZoomout();
void RoundRotationToNearest90Degrees();
// The held flag of a camera key-table row; 0 while the tables are down.
int CameraKeyState(int id);
// Where the park's listener stands and how it faces: at the eye in first person, else halfway from
// the eye to the look-at point, with the camera matrix's third and second rows as front and up.
void CameraListener(float position[3], float front[3], float up[3]);
void SetExternalCamera(int on);
int HandleExternalCamera();
int MatrixDifferenceTiny(const sMatrix* a, const sMatrix* b);
// This frame's matrix becomes the one in use: loaded as the view unless it barely moved.
void CameraUseMatrix(const sMatrix& m);
int SaveCamera(void* file);
int LoadCamera(void* file);

namespace kvl {
// Real time in microseconds for the camera's time steps; tests may set their own clock.
extern uint64_t (*gCameraRealMicros)();
}  // namespace kvl

// ---- Pointer picking ----

extern s3DPoint gPointerWorldPosn, gPickupWorldPosn;
extern tag_sRideAnimSet* gPointedRide;
extern s3DPoint gPointedRidePosition, gPointedRideNormal;
extern const s3DPoint* gRayOrigin;
extern const s3DPoint* gRayDirection;
extern s3DPoint gRayHitPoint, gRayHitNormal;
extern float gPointerFovFactor;
extern uint8_t gPointerFovOnce;
extern int32_t gRideHighlightKeep, gRideHighlightDisabled;

void CalculatePointerWorldPosn(s3DPoint* out, float ignored, s3DPoint* out2, int* terrainHit);
void GetMapCellFromPointerWorldPosn(s3DPoint* p);
s3DPoint* GetPickupWorldPosn();
tag_sRideAnimSet* GetPointedAtRide();
void LockPointedAtRide(int lock);
void DisableRideHighlight(int disable);

// ---- First-person views ----

// gFirstPersonFlags bits.
enum : int32_t {
  FP_WALKING = 0x02,
  FP_RIDING = 0x04,
  FP_ANY = 0x16,
  FP_RIDING_MASK = 0x3c,
  FP_EXTERNAL = 0x80,
  FP_POINTER_OUT = 0x100,
  FP_TEXTURING = 0x200,
  FP_BACK_TO_WALKING = 0x400,
  FP_SEAT_VIEW = 0x800,
  FP_FOLLOWING_STAFF = 0x1000,
};

extern int32_t gFirstPersonFlags;
extern float gFirstPersonTurn, gFirstPersonPitch;
extern s3DPoint gCameraSavedPosition;
extern float gCameraSavedYaw;
extern uint32_t gFirstPersonRideInstance;
extern tag_sRideAnimSet* gFirstPersonRideSet;
extern uint32_t* gFirstPersonRideFlagWord;
extern sMatrix* gFirstPersonRideMatrix;
namespace kvl {
extern int32_t gBkwFirstPersonRoof;
}

int SetCameraMode(int kind, int toggle, int rideInstance, int force, int* backToWalking, int seatView);
void ToggleFirstPersonWalkAround();
int ToggleRideRideIn1stPerson(int rideInstance, int spriteMode, int force, int* backToWalking, int seat,
                              int seatView);
int StopRidingRideIn1stPerson();
int SetupRideRideMatrixAndSuch(int rideInstance, int seat);
void Setup1stPersonRideMeshes(int rideInstance);
int RideRideIfRequired(s3DPoint* position);
CObject* GetThingAtPosnIfEntrance(int x, int y);
CObject* GetThingAtPosnIfEntrance(float x, float z);
void MoveCameraOverRideExit();
int IsRideRideable(CObject* object, int rideInstance);
int IsRideFirstPersonRide(int rideInstance);
int GetFirstPersonRideID();
int GetNextGridsquare(s3DPoint* position, s3DPoint* step, s3DPoint* next);
void ApplyHeadsOnRidesBumpage(const sMatrix* current, const sMatrix* previous, float dt, sMatrix* out);
void Load1stPersonMesh();
// 1 in a walking or riding view.
int CameraInFirstPerson();

// The per-frame first-person steps HandleCamera hands over to.
// The steering of a frame: turn and pitch from the pointer and keys; the walker's forward speed.
float FirstPersonSteer(float dt, float nx, float ny);
void FirstPersonWalk(float dt);
void FirstPersonEye(float dt);

// ---- Free camera ----

struct PortFreeRecord {
  float orbitPitch = -1;
  uint32_t heldBits = 0;
  uint16_t heldKeys[11] = {};
  float lookYaw = 0, lookPitch = 0;
  float zoomOffset = 0;
  float orbitDistance = 1;
  float panForward = 0, panSide = 0;
  uint8_t preciseScroll = 0;
  uint64_t preciseScrollTime = 0;
  int32_t dragKind = -1;
  uint8_t flyMode = 0;
  uint8_t eyeMode = 0;
  s3DPoint eyePosition = {};
  float eyePitch = 0, eyeYaw = 0;
  float eyePitchGoal = 0, eyeYawGoal = 0;
  s3DPoint eyeVelocity = {};
  float flyTravel = 0;
  float flySpeedScale = 1;
  uint8_t lowViewSprites = 0;
};
extern PortFreeRecord gPortFree;

struct PortFreePadRecord {
  int16_t axes[6] = {};
  uint16_t heldKeys[3] = {};
  uint8_t toggleLatch = 0;
  float padForward = 0, padSide = 0, padVertical = 0;
};
extern PortFreePadRecord gPortFreePad;
extern uint16_t gPortWasdHeld[4];
extern uint8_t gPortFreeLowView;

// Places of the free camera's keys.
enum : int {
  FREE_Q = 0,
  FREE_E,
  FREE_Z,
  FREE_X,
  FREE_W,
  FREE_A,
  FREE_S,
  FREE_D,
  FREE_TAB,
  FREE_PAGE_DOWN,
  FREE_PAGE_UP,
  kFreePlaces
};

// Resets the record as a level start or a load does.
void PortFreeReset();
// Ends the eye form and lets go of the held keys (a jump to a point, the camera reset, first person).
void PortFreeEndEye();
void PortFreeOrbitFromEye();
// The free camera's part of a frame: returns 1 when the eye form placed the camera itself.
int PortFreeCameraFrame(float dt);
// The orbit form's eye lift and the low-view sprites, after the orbit eye was placed.
float PortFreeOrbitPitch(float pitch, float dt);
void PortFreeLiftEye(float* pitch);
void PortFreeLowView();

bool PortFreeHookWheel(float x, float y, bool precise, uint16_t modifiers, uint64_t ms);
int PortFreeHookDragStart(int kind, uint16_t modifiers);
void PortFreeHookDragMove(float dx, float dy);
bool PortFreeHookDragGoing();
void PortFreeHookDragEnd();
void PortFreeHookPinch(float scale);
bool PortFreeHookTableKey(int key, int modifiers);
void PortFreeHookPadAxis(int axis, int16_t value);
bool PortFreeHookPadButton(int button, bool down);
void PortFreeHookPadGone();
// The game object's two releases: the keys held for a released key code, and every held key.
void FreeCamera_ReleaseKeysOf(int key);
void FreeCamera_ReleaseAll();
