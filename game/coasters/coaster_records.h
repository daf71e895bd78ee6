// The records of a roller coaster: the instance with its track block, braces with their Bezier
// controls, pylons, trains and cars, and the globals that hold the running park's coasters. All are
// allocated zero-filled with MReleaseAllocF and hold plain pointers (saved games store numbers).
#pragma once

#include <cstdint>

#include "engine/core/clipping.h"
#include "engine/core/maths.h"

struct tag_sCoasterType;
struct sPylonControl;
struct sBraceControl;
struct sCarType;
struct tag_sTrackBrace;
struct tag_sCoasterInstance;
struct sPylonRecord;
class CObject;
struct tag_sDMeshSet;  // engine/models/dynamic_mesh_set.h

// The orientation at a point of the track. Bit 0 of uiFlags: inverted.
struct sCoasterOrientation {
  uint32_t uiFlags;
  float fDirection, fPitch, fBank;
  float fFinalDirection, fFinalPitch, fFinalBank;
  float fRawDirection;  // the largest float when reset
};

struct tag_sBezierControl {
  uint32_t uiIndex;      // running number along the whole track
  uint32_t uiNodeIndex;  // the model data node that places it
  float fSampleIndex;
  float fOffset;  // relative to its brace in brace units
  tag_sTrackBrace* psBrace;
  tag_sBezierControl* psNextControl;
  s3DPoint sInTangent, sOutTangent;
  s3DPoint sIn, sPos, sOut;  // handles are absolute points
};

struct sBraceInfo {
  uint32_t uiNumControls;
  tag_sBezierControl* pasControls;    // the centre line
  tag_sBezierControl* pasUpControls;  // a line above the track that gives its bank
};

// Brace flags.
inline constexpr uint32_t BRACE_HOLD_DIRECTION = 0x1, BRACE_HOLD_PITCH = 0x2, BRACE_HOLD_BANK = 0x4,
                          BRACE_SPECIAL = 0x20, BRACE_LOOP = 0x40, BRACE_LOOP_ENTRY = 0x80, BRACE_COVERED = 0x100,
                          BRACE_WINCH = 0x800, BRACE_KEEP_WINCH = 0x1000, BRACE_PREVIEW = 0x2000,
                          BRACE_INVALID = 0x4000, BRACE_LINKED = 0x8000, BRACE_OPEN_END = 0x10000,
                          BRACE_REJOIN = 0x20000, BRACE_NO_FORWARD = 0x40000, BRACE_NO_BACKWARD = 0x80000,
                          BRACE_CLOSING = 0x100000, BRACE_RECHECK = 0x200000, BRACE_COLLISIONS_FULL = 0x400000,
                          BRACE_REJOIN_REACHED = 0x800000, BRACE_INVERTED = 0x10000000;

struct tag_sTrackBrace {
  uint32_t uiNumber;
  uint32_t uiStackIndex;
  uint32_t uiFlags;
  tag_sBezierControl sControl;
  tag_sTrackBrace* psNext;
  tag_sTrackBrace* psPrev;
  uint32_t uiNumCollisions;
  float fDirection;
  float fMeasuredBank;
  uint32_t uiSampleIndex;
  sPylonRecord* psPylon;
  sBraceInfo* psInfo;  // sInfo or sLoopInfo
  float fNumber;
  uint32_t uiMeshInstance;
  float fBank, fPitch;
  float fLoft;
  float fLoopRotate;
  float fRequiredDirection;
  float fDirectionFraction, fPitchFraction, fBankFraction;
  const sBraceControl* psBraceControl;
  sBraceInfo sInfo;
  sBraceInfo sLoopInfo;
  float fCornerAngle;
  sAlignedBox sBounds;
  tag_sTrackBrace* apsCollisions[8];
};

// Pylon flags.
inline constexpr uint32_t PYLON_NO_MODEL = 0x1, PYLON_SYSTEM = 0x2, PYLON_CURSOR = 0x4, PYLON_PREVIEW_LINKED = 0x8,
                          PYLON_STATION = 0x10, PYLON_MARK = 0x20;
inline constexpr uint32_t kMaxStackedBraces = 5;

struct sPylonRecord {
  uint32_t uiNumber;
  uint32_t uiFlags;
  uint32_t uiCellIndex;
  uint32_t uiCellX, uiCellY;
  const sPylonControl* psControl;
  float fX, fY, fZ;
  sPylonRecord* psPrev;
  uint32_t uiNumBraces;
  tag_sTrackBrace* apsBraces[kMaxStackedBraces];
  sPylonRecord* psNext;
  tag_sCoasterInstance* psOwner;
};
using sTrackBraceData = sPylonRecord;
using sLinkPylon = sPylonRecord;

// A ring of visitor thing ids. Positions are 1 + the buffer index, so 0 never names a place.
struct sWraparoundQueue {
  uint32_t uiCapacity;
  uint32_t* puiBuffer;
  uint32_t uiLimit;    // the station queue: visitors it may hold for one train; 0 for the ride queue
  uint32_t uiCount;
  uint32_t uiPending;  // places counted as taken besides uiCount
  uint32_t uiHead;     // the next visitor to take
  uint32_t uiTail;     // the next free place
  uint32_t uiMark;     // taking stops here; 0 for none
};

// Car flags.
inline constexpr uint32_t CAR_ON_TRACK = 0x1, CAR_ON_WINCH = 0x2;

struct sCarInstance {
  uint32_t uiFlags;
  const sCarType* psCarType;
  uint32_t uiIndex;
  uint32_t uiMeshInstance;
  s3DPoint sForward;
  uint32_t uiReserved;
  uint32_t* pSeatListA;
  uint32_t* pSeatListB;
  uint32_t* pRidingList;
  uint32_t* pBoardingList;
  uint32_t uiNumRiding, uiNumBoarding;
  float fDistFromCentre;     // world units from the reference car, positive towards the front
  float fSamplesFromCentre;
  float fTrackPos;           // sample position in the last frame; 0 off the track
  uint32_t uiSeatsInUse;
  s3DPoint sLastPos;         // at the start of the current half-sample step
  s3DPoint sNextPos;         // half a sample further on
};

// Train flags.
inline constexpr uint32_t TRAIN_ACTIVE = 0x1, TRAIN_ON_TRACK = 0x2, TRAIN_RECALC = 0x4, TRAIN_ON_WINCH = 0x8,
                          TRAIN_FINAL_APPROACH = 0x10, TRAIN_IN_STATION = 0x20, TRAIN_BUMPED = 0x40,
                          TRAIN_HELD = 0x80, TRAIN_SCREAMING = 0x100;

struct sTrainInstance {
  uint32_t uiFlags;
  const tag_sCoasterType* psType;
  uint32_t uiFirstCar;
  uint32_t uiNumCars;
  uint32_t uiNumRiders;
  uint32_t uiSeatsToFill;
  uint32_t uiLoadFirstCar, uiLoadEndCar;
  float fFrontPos, fRearPos;
  sCarInstance* psFirstCar;
  uint32_t uiCentreCar;
  float fRearCarPos;
  sCarInstance* psCentreCar;  // the car the first-person view rides in
  uint32_t uiSoundState;
  s3DPoint sFrontCarPos;
  s3DPoint sCentreCarPos;
  int32_t iSoundEvent5, iSoundEvent6, iSoundEvent7, iSoundEvent8;
  int32_t iRunSoundA, iRunSoundB;
  int32_t iScreamSingle;
  int32_t iScreamLoop;
  float fPosition;  // sample position of the reference car
  float fSpeed;     // world units per second
  float fTimeLeft;  // seconds of this frame's step not yet used
};

// One sample of the track, every fSampleSpacing units along it.
inline constexpr uint32_t SAMPLE_TERROR_SCREAM = 0x2, SAMPLE_NORMAL_SCREAM = 0x4, SAMPLE_SLOW = 0x8;
struct sTrackSample {
  uint32_t uiFlags;
  s3DPoint sPos;
  float fDirection, fPitch, fBank;
  float fSpeed;      // the speed a train has here
  s3DPoint sGForce;  // the forces on the riders
  float afSpare[4];
  tag_sBezierControl* psCentreControl;
  tag_sBezierControl* psUpControl;
  float fT;
  uint32_t uiRating;
};

// The track block of an instance.
struct sCoasterTrackParams {
  uint32_t uiTrackFlags;
  uint32_t uiNextPylonNumber;
  tag_sTrackBrace* psFirstBrace;
  tag_sTrackBrace* psLastBrace;
  float fRingSamplePos;
  float fRingTexV;
  sCoasterOrientation sInterpOrientation;
  uint32_t uiSampleCapacity;
  sTrackSample* psSamples;
  uint32_t uiMaxSpanSamples;
  uint32_t uiNumSamples;
  float fTrackLength;
  float fSampleSpacing;
  sWraparoundQueue sStationQueue;
  sWraparoundQueue sRideQueue;
  uint32_t uiTrainCapacity;
  uint32_t uiNumActiveTrains;
  float fStationStart, fStationEnd;
  float fSicknessRating, fExcitementRating;
  uint32_t uiNumLoops;
  float fTrackWorldLength, fHighestPoint, fTopSpeed;
  float fLoftHeight;
  float fLastBraceBank;
  uint32_t uiMotionTime;
  sTrainInstance* psFirstPersonTrain;
  sTrainInstance* psTrains;
  uint32_t* puiTrainWords;
  sCarInstance* psCars;
  float fBankFadeStart;
  uint32_t uiUVAnimTime;
  float* pfUVOffsets;
  uint32_t uiTrackError;
  uint32_t* psSeatBuffer;
  sPylonRecord* psFirstPylon;
  tag_sTrackBrace* psBuildBrace;
  sPylonRecord* psLastPylon;
  sPylonRecord* psCursorPylon;
  uint32_t uiNextBraceNumber;
};

// Track flags: a track is closed when (flags & 3) == 1.
inline constexpr uint32_t TRACK_ENDED = 0x1, TRACK_BROKEN = 0x2, TRACK_BUILT_ON = 0x4, TRACK_SUSPENDED = 0x8;

// Instance flags.
inline constexpr uint32_t COASTER_GENERATE = 0x1, COASTER_RESTORED = 0x2, COASTER_PREVIEW = 0x4,
                          COASTER_PREVIEW_REJOIN = 0x8, COASTER_MOTION_STAMPED = 0x10, COASTER_RUNNING = 0x800,
                          COASTER_SPEEDS = 0x1000, COASTER_GENERATED = 0x2000, COASTER_UNGENERATED = 0x4000,
                          COASTER_SPEED_LOCKED = 0x8000;

// Run states (bits 0 to 3) and repair modes (bits 4 to 6).
inline constexpr uint32_t STATE_EDITING = 1, STATE_RUNNING_EMPTY = 2, STATE_OPEN = 4, STATE_CLOSING = 8,
                          MODE_WORKING = 0x10, MODE_REPAIR = 0x20, MODE_HALTED = 0x40;

struct tag_sCoasterInstance {
  uint32_t uiFlags;
  tag_sCoasterType* psType;
  uint32_t uiState;
  uint32_t uiRideTypeID;
  uint32_t uiEntranceID;
  uint32_t uiInstanceID;
  tag_sCoasterInstance* psNext;
  uint32_t uiEntranceCellX, uiEntranceCellY;
  int32_t iScriptID;
  CObject* pObject;
  float fSpeedScale;
  uint32_t uiSpeedSetting;
  float fMaxSpeed;
  tag_sDMeshSet* psTrackMeshes;
  sCoasterTrackParams sTrack;
  tag_sTrackBrace* psLastNormalBrace;
  tag_sTrackBrace* psRejoinBrace;
  tag_sTrackBrace* psFlashingBrace;
  tag_sTrackBrace* psPreviewBrace;
  float fBraceSpan;
};

inline constexpr uint32_t kMaxCoasterTypes = 50;
inline constexpr int32_t kCoasterObjectTableSize = 256;

extern tag_sCoasterInstance* gCoasterInstances;
extern uint32_t gCoasterInstanceCount;
extern tag_sCoasterInstance* gCoasterEditInstance;
extern tag_sCoasterInstance* gCoasterCurrent;
extern sCoasterTrackParams* gCoasterCurrentData;
extern tag_sCoasterType* gCoasterTypes[kMaxCoasterTypes];
extern uint32_t gCoasterTypeCount;
extern void* gObjectTable[kCoasterObjectTableSize];
extern int32_t gObjectTableCount, gObjectTableFirstFree, gObjectTableLowest;
// The one-frame request of the debug key that reports brace values.
extern int32_t gCoasterOutputValues;

// Zero-filled coaster memory.
void* CoasterAlloc(uint32_t bytes);
void CoasterFree(void* block);
template <typename T>
T* CoasterNew(uint32_t count = 1) {
  return static_cast<T*>(CoasterAlloc(static_cast<uint32_t>(sizeof(T)) * count));
}
