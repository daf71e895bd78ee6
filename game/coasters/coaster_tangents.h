// Brace tangents: from the brace positions each brace gets its required Bezier control, direction,
// pitch and bank; its pylon model is posed from them and the track's attachment points are read
// back, each getting a control whose handles follow the model and its neighbours.
#pragma once

#include "game/coasters/coaster_types.h"

struct tag_sRideAnimSet;

void RecalcBraceTangents();
void GetActualBraceParams();
void GetRequiredBraceTangents(tag_sTrackBrace* brace, const tag_sCoasterType* type, sCoasterTrackParams* track);
void SetupBraceAnimFrameData(const tag_sCoasterType* type, tag_sTrackBrace* brace);
void GetActualBraceTrackPositions(tag_sRideAnimSet* set, tag_sTrackBrace* brace);
void GetActualBraceTangents(tag_sTrackBrace* brace, tag_sRideAnimSet* set);
float GetTangentLengths(uint32_t index, const tag_sTrackBrace* brace, float* inLength, float* outLength, int trackLine,
                        s3DPoint* inVector, s3DPoint* outVector);
void GetTangentsFromZVector(const tag_sCoasterType* type, const s3DPoint& forward, tag_sBezierControl* control,
                            float inLength, float outLength);
// 1 when the brace's pylon carries a posed model.
int BraceHasModel(const tag_sTrackBrace* brace);
// The pylon control of a brace, or null.
inline const sPylonControl* BraceControl(const tag_sTrackBrace* b) { return b && b->psPylon ? b->psPylon->psControl : nullptr; }
inline bool IsSpecialControl(const sPylonControl* c) { return c && (c->uiFlags & (PCTRL_SPECIAL | PCTRL_TROUGH)); }
