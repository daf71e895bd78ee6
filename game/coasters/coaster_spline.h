// The coaster track as a chain of cubic Bezier segments between track controls: position, tangent,
// orientation and bank along it, the linking of controls before each sampling pass, and the small
// angle and rounding helpers used around the track.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_records.h"

inline constexpr float kCoasterPi = 3.14159265358979f;
inline constexpr float kLargestFloat = 3.4028235e38f;

// Sine and cosine through the engine's table (4096 steps a turn).
float CoasterSin(float angle);
float CoasterCos(float angle);

float BezierPosition(const tag_sBezierControl* a, const tag_sBezierControl* b, float t, s3DPoint* out);
float BezierTangent(const tag_sBezierControl* a, const tag_sBezierControl* b, float t, s3DPoint* out);

void SetInitialOrientationParams(sCoasterOrientation* o);
void SetInitialCoasterInterpParams(sCoasterTrackParams* track);
// heading: the direction to use, or null to measure it from v.
void GetAlignmentParamsQuick(const s3DPoint& v, sCoasterOrientation* o, const float* heading);
void GetAlignmentParamsSlow(const s3DPoint* v, sCoasterOrientation* o, const float* heading);
void GetBankParams(const s3DPoint& p, const tag_sBezierControl* c, const tag_sBezierControl* d, float t,
                   sCoasterOrientation* o);

// The track parameter of a control: its brace's number plus its offset.
float ControlParam(const tag_sBezierControl* c);

float InterpolateCoasterSpline(const struct sTrackSample* samples, const sCoasterTrackParams* track,
                               const tag_sBezierControl* a, const tag_sBezierControl* b, const tag_sBezierControl* c,
                               const tag_sBezierControl* d, float t, s3DPoint* out, sCoasterOrientation* o);
float InterpolateCoasterSpline(const tag_sCoasterInstance* coaster, float x, s3DPoint* out, sCoasterOrientation* o);

void SetupBraceBezierCtrlParams(tag_sCoasterInstance* coaster);
tag_sTrackBrace* GetTrackBrace(const sCoasterTrackParams* track, uint32_t n);

float InterpAngles(float a, float b, float t);
int32_t RoundUp(float x);
