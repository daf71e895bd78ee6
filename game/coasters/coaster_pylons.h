// Pylons and their stacks of braces: creating and destroying them, choosing a brace's place and
// height in a stack, lowering a stack that grows too tall, keeping the stacked models' poses and
// visible parts in step, the station's pylons, and the editor's preview brace that is linked into
// the track for each drawn frame.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_types.h"

// NewTrackBrace options.
inline constexpr uint32_t NEWBRACE_RESTORING = 0x1, NEWBRACE_PREVIEW = 0x2, NEWBRACE_KEEP_HEIGHT = 0x4,
                          NEWBRACE_REGISTER = 0x200;

extern int32_t gPylonStackSkip;
extern int32_t gLinkSavedFlag;
extern sPylonRecord* gLinkFoundPylon;
extern tag_sTrackBrace* gCoasterDragBrace;

// 1 when the pylon stands a model of its control.
int PylonHasModel(const sPylonRecord* pylon);

sPylonRecord* NewPylon(uint32_t cellX, uint32_t cellY, uint32_t flags, uint32_t ignored, const sPylonControl* control,
                       const s3DPoint* point);
tag_sTrackBrace* NewTrackBrace(sPylonRecord* pylon, float x, float z, float height, uint32_t options,
                               const sPylonControl* control, int32_t loopPart, uint32_t stackIndex, uint32_t modelId);
void DestroyTrackBrace(tag_sTrackBrace* brace, const sPylonControl* control);
void SetupBraceInfo(tag_sTrackBrace* brace, sBraceInfo* info, const sBraceControl* group, const sPylonControl* control);
void DestroyBraceInfo(tag_sTrackBrace* brace, sBraceInfo* info);
uint32_t LinkPylon(sPylonRecord* pylon, sCoasterTrackParams* track, uint32_t cellX, uint32_t cellY, uint32_t cellIndex);
void LinkBrace(tag_sTrackBrace* brace, sCoasterTrackParams* track, int valid);
void UnLinkBrace(tag_sTrackBrace* brace, sCoasterTrackParams* track);

float CalculateBraceHeight(const tag_sTrackBrace* brace);
float GetIntervalForHeight(float height, const sPylonControl* control);
float GetIntervalForHeightDelta(float delta, const sPylonControl* control);
float GetHeightForInterval(float loft, const sPylonControl* control);
float GetNewBraceLoftInterval(sPylonRecord* pylon, const sPylonControl* control, tag_sTrackBrace* previous,
                              tag_sTrackBrace* lastNormal, int loopEntry, int wantHeight, float* height);
int DetermineLinkLevel(float height, const sPylonRecord* pylon, uint32_t* stackIndex, float* heightOut, int quiet);
void InsertBraceIntoPylon(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace, sPylonRecord* pylon,
                          uint32_t stackIndex, float height, float* heightOut, int mark, int replace, int noSquish,
                          int noClamp);
int SquishPylonBracesIfRequired(tag_sCoasterInstance* coaster, const sPylonControl* control, sPylonRecord* pylon);
void UpdatePylonStackStructures(const sPylonControl* control, sPylonRecord* pylon);
void UpdatePylonStackMeshes(const sPylonControl* control, sPylonRecord* pylon, int evenWhileLoading,
                            int withoutCollisionMarks);
void PlaceEntrancePylons(tag_sCoasterInstance* coaster, int restoring);

void LinkPreviewBrace(tag_sCoasterInstance* coaster);
void LinkPreviewBraceToPylon(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace, sPylonRecord* pylon, int existing);
void UnLinkPreviewBrace(tag_sCoasterInstance* coaster);
void RestorePylonDetails(tag_sCoasterInstance* coaster, sPylonRecord* pylon);
void UnLinkEnd(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace);

void FlagGenerateTrack(tag_sCoasterInstance* coaster, int withSpeeds);
void FlagCollisionUpdateTrackAroundBrace(tag_sTrackBrace* brace);
// Frees every pylon and brace of a coaster.
void DestroyCoasterPylons(tag_sCoasterInstance* coaster);
// The amount the running cost of an edit receives for a brace cost.
int32_t EncodeSessionCost(float cost);
