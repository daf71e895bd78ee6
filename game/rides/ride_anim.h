// Ride animation: channels that play, queue, loop and hold the keyframe animations of a ride's
// model against the ride animation clock; the per-frame step of a set; restoring what an animation
// changed from the ride type's pristine model; and the node animation itself (keyed rotations,
// scales, paths, morphs, texture coordinates and texture frames).
#pragma once

#include <cstdint>

#include "game/rides/ride_types.h"

// Channel flags.
inline constexpr uint32_t CHAN_LOOP = 0x1, CHAN_HOLD_START = 0x2, CHAN_HOLD_END = 0x4, CHAN_CREATE_DONE = 0x8,
                          CHAN_APPLY_AGAIN = 0x10, CHAN_KEEP_POSE = 0x20, CHAN_FIXED_CLOCK = 0x40;
// Request modes.
inline constexpr uint32_t ANIMMODE_LOOP = 0x1, ANIMMODE_IMMEDIATE = 0x2, ANIMMODE_KEEP_POSE = 0x4,
                          ANIMMODE_NO_RESTORE = 0x8;
// Model flags.
inline constexpr uint32_t MODEL_RELATIVE = 0x4, MODEL_NODE_ANIMS = 0x20, MODEL_NORMALS_INVALID = 0x40000,
                          MODEL_ACTIVE_CHANNELS = 0x80000;
// Node flags.
inline constexpr uint32_t NODE_HIDDEN = 0x10, NODE_CREATE_ONLY = 0x100, NODE_ANIMATED = 0x800,
                          NODE_NO_UV_ANIM = 0x4000, NODE_NORMALS_INVALID = 0x10000, NODE_DRIVEN = 0x40000,
                          NODE_TRANSFORM_DRIVEN = 0x100000, NODE_VERTEX_DRIVEN = 0x200000,
                          NODE_UV_DRIVEN = 0x400000, NODE_MORPH_CURSORS = 0x800000, NODE_FIXED_VIS = 0x80000000;
// Node animation kinds.
inline constexpr uint32_t NA_SHAPE = 0x1, NA_QUAT = 0x8, NA_SCALE = 0x80, NA_PATH = 0x200, NA_FACE = 0x400,
                          NA_MORPH = 0x1000, NA_OTHER_MORPH = 0x4000, NA_UV = 0x10000, NA_ENABLE = 0x20000,
                          NA_MATRIX_KINDS = 0x289;

// The clock.
void TickRideAnims();
void SetRideAnimTime(uint32_t ms);
uint32_t GetRideAnimTime(int fixed);
void SetAnimationDetail(uint32_t detail);
// The clock source the ticks read: the game clock by default (tests set their own).
extern uint32_t (*gRideAnimClockVariable)();
extern uint32_t (*gRideAnimClockFixed)();

int InitRideAnimSet(tag_sRideAnimSet* set, int resetSlots, int fixedClock, int keepNodeFlags);
int RAInitType(tag_sMesh* mesh, const tag_sAnimHeader* header);
void RAInitNodeAnimNodes(tag_sMesh* mesh, tag_sAnimHeader* header, int createSlot);

// Requests. A channel number at or beyond the set's channel count is ignored (0).
void SetCurRideAnim(tag_sRideAnimSet* set, uint32_t slot, uint32_t index, uint32_t mode, float speed, uint32_t channel);
uint32_t SetCurRideAnimDuration(tag_sRideAnimSet* set, uint32_t slot, uint32_t index, uint32_t mode, float speed,
                                uint32_t channel);
uint32_t SetNewAnimDuration(tag_sRideAnimSet* set, uint32_t slot, uint32_t index, sAnimTimeControl* c, uint32_t mode,
                            float speed);
uint32_t SetNewAnim(tag_sRideAnimSet* set, uint32_t slot, uint32_t index, sAnimTimeControl* c, uint32_t mode,
                    float speed);
void FlushDeferredAnim(tag_sRideAnimSet* set, uint32_t channel);
uint32_t GetCurrentAnim(tag_sRideAnimSet* set, uint32_t* slot, uint32_t* index, uint32_t channel);
void GetDeferredAnim(tag_sRideAnimSet* set, uint32_t* slot, uint32_t* index, uint32_t channel);
uint32_t GetCurrentAnimStats(tag_sRideAnimSet* set, uint32_t* slot, uint32_t* index, uint32_t* loop, uint32_t channel);
uint32_t GetAnimLength(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index);
bool IsValidAnimation(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index);
float GetAnimRemainingMilliseconds(const sAnimTimeControl* c);
void UpdateRideAnimSpeedAllChannels(tag_sRideAnimSet* set, float speed);
void UpdateRideAnimSpeedImmediate(tag_sRideAnimSet* set, float speed, uint32_t channel);

// The per-frame step.
void AnimateRideSet(tag_sRideAnimSet* set, int drawn, uint32_t mode);
void DoAnimateRideSet(tag_sRideAnimSet* set, sAnimTimeControl* c, int drawn);
int TickRideAnimSet(tag_sRideAnimSet* set);
int RATick(sAnimTimeControl* c, tag_sMesh* mesh, tag_sAnimHeader* header);

void ResetRideAnimationSingleChannel(tag_sRideAnimSet* set, tag_sAnimHeader* header, tag_sAnimHeader* next);
void ResetRideAnimationAllChannels(tag_sRideAnimSet* set);
void SetupAnimationFlags(tag_sAnimHeader* header, tag_sMesh* mesh);
uint64_t GetNumActiveChannels(tag_sRideAnimSet* set);
void OverrideActiveChannels(tag_sRideAnimSet* set);
void StaticifyCreateOnlyAnimNodes(tag_sRideAnimSet* set);

void ResetAnimTimeStats(sAnimTimeControl* c, const tag_sAnimHeader* header, int fresh, float carry);
float GetAnimTimeStats(sAnimTimeControl* c, const uint32_t* time);
void RestoreAnimTimeStats(sAnimTimeControl* c, const tag_sAnimHeader* header);
void QuickCopyUnmaskedMeshVertices(const tag_sMesh* from, tag_sMesh* to, int all);

// The header of entry index of a playable slot, or null.
tag_sAnimHeader* RideAnimHeader(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index);
// An animation header's first and last frames.
inline uint32_t AnimFirstFrame(const tag_sAnimHeader* h) { return h->ul_Carried0[0]; }
inline uint32_t AnimLastFrame(const tag_sAnimHeader* h) { return h->ul_Carried0[1]; }

// ---- Node animation, curves and morphs ----

struct sQuaternion {
  float x, y, z, w;
};
struct s3DAxis {
  float r[3][3];
};

int AnimateNode(const sAnimTimeControl* c, tag_sV3E2Header* model, const tag_sAnimHeader* header,
                tag_sMiniNode* node, tag_sNodeAnim* anim);
int GetAnimFrameData(const sAnimTimeControl* c, const void* keys, uint32_t count, uint32_t kind, int wrap,
                     uint32_t* first, uint32_t* second, float* fraction);
float EaseFraction(float t, const uint8_t* table);
void RACalcOrientationBetweenControlPoints(const sQuatKey* keys, uint32_t key, float t, s3DAxis* out);
void RASphericalLinearInterpolate(const sQuaternion* a, const sQuaternion* b, float t, sQuaternion* out);
void RAQuaternionToLAxis(const sQuaternion* q, s3DAxis* out);
void CombineMatricesNoWDest2nd(const s3DAxis* axes, sMatrix* m);
void RABezierInterFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out);
void RABezierTangentFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out);
void RACatmulInterFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out);
void RALinearInterFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out);
void RALinearTangentFromShape(const tag_sShape* shape, const s3DPoint* points, uint32_t i, float x, s3DPoint* out);
float BezierCoordinate(float p1, float p0, float p2, float p3, float t);
float BezierSlope(float p1, float p0, float p2, float p3, float t);
float CatmullCoordinate(float p0, float p1, float p2, float p3, float t);
void RAInterpPosnAtFrame(const float* samples, uint32_t count, float x, float* out, int closed);
void RADecompressMorph(tag_sNode* node, sMorphSet* morph, float frame, uint32_t unused, int add);
// A packed morph coordinate: the signed 10-bit field of lane 0 (x), 1 (y) or 2 (z).
int32_t MorphField(uint32_t word, int lane);
void RAAnimateTextureCoords(const sAnimTimeControl* c, tag_sMiniNode* node, const tag_sNodeAnim* anim, int add);
int RAGetUVFrameData(const sAnimTimeControl* c, const uint16_t* frames, uint32_t count, uint32_t* key, float* fraction);
void RAAnimateTextureFrames(tag_sV3E2Header* model, const tag_sAnimHeader* header, const sAnimTimeControl* c);
void RecalculateInvalidNodeFaceNormals(tag_sNode* node);
void RecalculateInvalidFaceNormals(tag_sV3E2Header* model);
// The table sine of an angle in radians.
float TableSin(float angle);
// Float to unsigned as the animation code converts: below 0 gives 0, 2^32 and above the maximum.
uint32_t SaturateU32(double value);
