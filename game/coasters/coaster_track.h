// Track sampling and generation: a changed track is regenerated in the next frame in one fixed order
// (tangents, controls, samples, speeds and excitement, bounds and collision, extrusion), the spline
// is resampled at a fixed spacing, and pylon edits mark what must be redone.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_types.h"

struct sTrackPosnControl {
  uint32_t uiStartIndex;
  tag_sTrackBrace* psStartBrace;
  uint32_t uiEndIndex;
  tag_sTrackBrace* psEndBrace;
};

extern const tag_sCoasterType* gTrackTextureCacheType;
// The extrusion texture containers' flags (self-illumination), one per texture of the cached type.
extern uint32_t gExtrudeTextureFlags[64];

void GenerateTrack(tag_sCoasterInstance* coaster);
void LinearSampleTrack(tag_sCoasterInstance* coaster);
uint32_t CalcNumTrackSamples(const tag_sTrackBrace* first, float spacing, float* totalChord);
void HandleCoasterDataChange(uint32_t bits, tag_sTrackBrace* brace, tag_sCoasterInstance* coaster, uint32_t ignored,
                             int noCollisionMarks);
void RecalcTrackParams(tag_sCoasterInstance* coaster);
int IsEndOfSampleBuffer(const tag_sCoasterInstance* coaster, float x);
tag_sTrackBrace* GetCurSelectedTrackBrace();
void SetCurSelectedTrackBrace(tag_sTrackBrace* brace);
int DecCoasterConst1();
int IncCoasterConst1();
int DecCoasterConst2();
int IncCoasterConst2();
