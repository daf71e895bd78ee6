// Track collision: the sections marked as changed are swept with the type's collision outline and
// tested against every other section of the same track; colliding sections record each other and
// the coaster's uiTrackError counts the records (twice per collision, once on each side).
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

struct sTrackChunk {
  uint32_t uiSample;
  float fMinX, fMinY, fMinZ, fMaxX, fMaxY, fMaxZ;
};

inline constexpr uint32_t kMaxBraceCollisions = 8;

void RecalcTrackBounds(tag_sCoasterInstance* coaster);
void GetTrackBounds(const tag_sCoasterInstance* coaster, const tag_sTrackBrace* brace, const tag_sTrackBrace* next,
                    sAlignedBox* out);
void DoCollisionChecking(tag_sCoasterInstance* coaster);
void CheckAllTrackToTrackCollisions(tag_sCoasterInstance* coaster);
void CheckTrackToAllTracksCollisions(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace);
void CheckTrackToTrackCollisions(tag_sCoasterInstance* a, tag_sCoasterInstance* b, tag_sTrackBrace* a1,
                                 tag_sTrackBrace* a2, tag_sTrackBrace* b1, tag_sTrackBrace* b2);
// The chunks of a section that reach into a box, at most `room` of them.
void GenerateSamplesInBoundArea(const tag_sCoasterInstance* coaster, const tag_sTrackBrace* brace,
                                const tag_sTrackBrace* next, const sAlignedBox& box, sTrackChunk* out, uint32_t room,
                                uint32_t* count);
int DoProperChunkCollision(const sTrackChunk* a, const sTrackChunk* b);
void RemoveAllCollisionsFromBrace(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace);
void RemoveBraceFromCollisionSystem(tag_sTrackBrace* brace, tag_sCoasterInstance* coaster);
void FlagRecalcAllCoasterCollisions(tag_sCoasterInstance* coaster);
// At most this many helper threads beside the caller's work out a track's generation: the samples'
// turns, and which sections of a full collision pass collide (0: the caller alone). The track and its
// records are the same either way: each sample's turn depends on nothing but its own place, and the
// caller records the collisions the helpers find in the order it would have found them.
extern int gTrackGenerationWorkers;
float DotProduct3D(const s3DPoint& a, const s3DPoint& b);
