/*
 * Evaluates the track as two parallel chains of Bezier controls: the centre line gives the
 * position and heading, and the up line beside it shows which way is up.
 * SetupBraceBezierCtrlParams links both chains across the braces and must run before a coaster is
 * interpolated, because the lookup walks the psNextControl links. That lookup turns a position in
 * samples into a segment and a t, and the segment form then computes point, direction, pitch and
 * bank in that order. The bank combines the geometry of the two lines with a roll taken from
 * samples or braces.
 */
#include "game/coasters/coaster_spline.h"

#include <cmath>

namespace {

float Axis(const s3DPoint& p, int i) { return i == 0 ? p.x : i == 1 ? p.y : p.z; }
float& Axis(s3DPoint& p, int i) { return i == 0 ? p.x : i == 1 ? p.y : p.z; }

struct Coefficients {
  s3DPoint p0, c1, c2, c3;
};

// The segment runs from a's position through a's out handle and b's in handle to b's position,
// rewritten as p0 + c1 t + c2 t^2 + c3 t^3. Evenly spaced values 0, 1, 2, 3 give c1 = 3 and c2 =
// c3 = 0, a straight line at constant speed.
Coefficients SegmentCoefficients(const tag_sBezierControl* a, const tag_sBezierControl* b) {
  Coefficients k{};
  for (int i = 0; i < 3; ++i) {
    const float p0 = Axis(a->sPos, i), p1 = Axis(a->sOut, i), p2 = Axis(b->sIn, i), p3 = Axis(b->sPos, i);
    Axis(k.p0, i) = p0;
    Axis(k.c1, i) = 3 * p1 - 3 * p0;
    Axis(k.c2, i) = 3 * p0 - 6 * p1 + 3 * p2;
    Axis(k.c3, i) = -p0 + 3 * p1 - 3 * p2 + p3;
  }
  return k;
}

// Turns v about y by minus the heading d: x and z of the turned vector.
void TurnAboutY(const s3DPoint& v, float d, float* x, float* z) {
  // A vector (sin d, 0, cos d) comes out as x = 0, z = 1, so a vector along heading d ends up on
  // the positive z axis with z as its horizontal length.
  const float c = CoasterCos(d), s = CoasterSin(d);
  *x = v.x * c - v.z * s;
  *z = v.x * s + v.z * c;
}

}  // namespace

// The table is built by the first call that finds it empty, so callers need no setup.
float CoasterSin(float angle) {
  if (gGeometryTable.count == 0) BuildGeometryTables(kGeometryTableRoom);
  return gGeometryTable.entries[GeometryTableIndex(angle)];
}

float CoasterCos(float angle) { return CoasterSin(kCoasterPi / 2 - angle); }

float BezierPosition(const tag_sBezierControl* a, const tag_sBezierControl* b, float t, s3DPoint* out) {
  if (t == 1.0f) {  // the polynomial form may round away from the end point
    *out = b->sPos;
    return out->z;
  }
  const Coefficients k = SegmentCoefficients(a, b);
  const float t2 = t * t, t3 = t2 * t;
  // The grouping fixes where rounding happens; regrouping the terms can change the last bits of
  // each track position.
  for (int i = 0; i < 3; ++i)
    Axis(*out, i) = Axis(k.p0, i) + std::fma(t, Axis(k.c1, i), std::fma(t2, Axis(k.c2, i), t3 * Axis(k.c3, i)));
  return out->z;
}

// The derivative of the position by t, not a unit vector: for values 0, 1, 2, 3 it is 3 all along
// the segment.
float BezierTangent(const tag_sBezierControl* a, const tag_sBezierControl* b, float t, s3DPoint* out) {
  const Coefficients k = SegmentCoefficients(a, b);
  for (int i = 0; i < 3; ++i) Axis(*out, i) = Axis(k.c1, i) + 2 * t * Axis(k.c2, i) + 3 * t * t * Axis(k.c3, i);
  return out->z;
}

void SetInitialOrientationParams(sCoasterOrientation* o) {
  *o = sCoasterOrientation{};
  // No heading has this value, so it marks a direction that GetAlignmentParamsQuick hasn't written
  // yet.
  o->fRawDirection = kLargestFloat;
}

void SetInitialCoasterInterpParams(sCoasterTrackParams* track) {
  track->fRingTexV = 0;
  SetInitialOrientationParams(&track->sInterpOrientation);
}

void GetAlignmentParamsQuick(const s3DPoint& v, sCoasterOrientation* o, const float* heading) {
  float d = heading ? *heading : GetVectorRotationAroundYAxisFromZ(v);
  o->fDirection = d;
  float x = 0, z = 0;
  TurnAboutY(v, d, &x, &z);
  // With the heading turned out, z is the horizontal length, so climbing gives a negative pitch: v
  // = (0, 1, 1) gives minus a quarter of pi.
  float p = static_cast<float>(std::atan2(-static_cast<double>(v.y), z));
  o->fPitch = p;
  o->fRawDirection = d;
  // Flag 1 turns the orientation to face backwards, while fRawDirection keeps the heading from
  // before the turn. Both angles are wrapped back to at most pi: heading pi/2 and pitch -pi/4
  // become -pi/2 and -3pi/4.
  if (o->uiFlags & 1) {
    d += kCoasterPi;
    p = kCoasterPi - p;
    if (d > kCoasterPi) d -= 2 * kCoasterPi;
    if (p > kCoasterPi) p -= 2 * kCoasterPi;
    o->fDirection = d;
    o->fPitch = p;
  }
  o->fFinalDirection = d;
  o->fFinalPitch = p;
}

// Resets the whole orientation, flags included, whereas the quick form works with the flags and
// leaves the bank fields it finds.
void GetAlignmentParamsSlow(const s3DPoint* v, sCoasterOrientation* o, const float* heading) {
  SetInitialOrientationParams(o);
  GetAlignmentParamsQuick(*v, o, heading);
}

// Takes the up line's point at the same t and turns the vector to it by heading and pitch, so that
// what is left of its sideways lean is the bank. The direction and pitch in o must therefore be
// set already. At heading and pitch 0, an up vector of (-1, 1, 0) gives a bank of pi/4.
void GetBankParams(const s3DPoint& p, const tag_sBezierControl* c, const tag_sBezierControl* d, float t,
                   sCoasterOrientation* o) {
  s3DPoint q{};
  BezierPosition(c, d, t, &q);
  const s3DPoint up{q.x - p.x, q.y - p.y, q.z - p.z};
  float x = 0, z = 0;
  TurnAboutY(up, o->fDirection, &x, &z);
  const float cp = CoasterCos(o->fPitch), sp = CoasterSin(o->fPitch);
  const float y2 = up.y * cp + z * sp;
  o->fBank = static_cast<float>(std::atan2(-static_cast<double>(x), y2));
}

float ControlParam(const tag_sBezierControl* c) { return (c->psBrace ? c->psBrace->fNumber : 0.0f) + c->fOffset; }

// a to b is the centre segment, c to d the up segment beside it. Without an orientation only the
// point is computed and its z returned; with one, the bank is returned.
float InterpolateCoasterSpline(const sTrackSample* samples, const sCoasterTrackParams* track,
                               const tag_sBezierControl* a, const tag_sBezierControl* b, const tag_sBezierControl* c,
                               const tag_sBezierControl* d, float t, s3DPoint* out, sCoasterOrientation* o) {
  BezierPosition(a, b, t, out);
  if (!o) return out->z;
  s3DPoint v{};
  BezierTangent(a, b, t, &v);
  GetAlignmentParamsQuick(v, o, nullptr);
  GetBankParams(*out, c, d, t, o);
  float roll = 0;
  // A suspended track blends the banks stored in the samples at its two up controls; an index
  // outside the samples counts as 0.
  if (track && (track->uiTrackFlags & TRACK_SUSPENDED)) {
    auto bankAt = [&](const tag_sBezierControl* k) {
      const float index = k->fSampleIndex < 0 ? 0.0f : k->fSampleIndex;
      const uint32_t n = static_cast<uint32_t>(index);
      return samples && n < track->uiNumSamples ? samples[n].fBank : 0.0f;
    };
    roll = (1 - t) * bankAt(c) + t * bankAt(d);
  } else {
    // Other tracks blend the braces' measured banks by track parameter. If c is at 3.5, d at 4 and
    // t is 0.5, then u = 3.75 and f = 0.75, so d's brace weighs three quarters. Outside 0 to 1 one
    // brace takes the full weight.
    const float u = (1 - t) * ControlParam(c) + t * ControlParam(d);
    const float f = u - std::trunc(ControlParam(c));
    float w1 = 1 - f, w2 = f;
    if (f < 0) w1 = 1, w2 = 0;
    if (f > 1) w1 = 0, w2 = 1;
    roll = w1 * (c->psBrace ? c->psBrace->fMeasuredBank : 0.0f) + w2 * (d->psBrace ? d->psBrace->fMeasuredBank : 0.0f);
  }
  o->fBank += roll;
  o->fFinalBank = o->fBank;
  return o->fBank;
}

// x counts in samples. It is held inside the track, and a coaster without samples or controls
// yields the origin.
float InterpolateCoasterSpline(const tag_sCoasterInstance* coaster, float x, s3DPoint* out, sCoasterOrientation* o) {
  const sCoasterTrackParams& track = coaster->sTrack;
  if (!track.psSamples || track.uiNumSamples == 0) {
    *out = s3DPoint{};
    return 0;
  }
  int64_t n = x < 0 ? 0 : static_cast<int64_t>(std::floor(x));
  if (n >= track.uiNumSamples) n = track.uiNumSamples - 1;
  const tag_sBezierControl* a = track.psSamples[n].psCentreControl;
  const tag_sBezierControl* c = track.psSamples[n].psUpControl;
  // The last control of an open track starts no segment, so step back to a sample whose controls
  // do. If even sample 0 has none, the point stays on its control.
  while (a && c && (!a->psNextControl || !c->psNextControl)) {
    if (n == 0) return InterpolateCoasterSpline(track.psSamples, &track, a, a, c, c, 0, out, o);
    --n;
    a = track.psSamples[n].psCentreControl;
    c = track.psSamples[n].psUpControl;
  }
  if (!a || !c) {
    *out = s3DPoint{};
    return 0;
  }
  const tag_sBezierControl* b = a->psNextControl;
  const tag_sBezierControl* d = c->psNextControl;
  // Several controls may lie between the sample's own control and x, so walk on to the segment
  // that holds x. At the end of the chain x is pinned to the last control, which gives t = 1.
  while (x > b->fSampleIndex) {
    if (!b->psNextControl || !d->psNextControl) {
      x = b->fSampleIndex;
      break;
    }
    a = b, c = d;
    b = a->psNextControl, d = c->psNextControl;
  }
  const float span = b->fSampleIndex - a->fSampleIndex;
  // Between controls at samples 10 and 14, x = 13 gives t = 0.75; controls sharing one sample give
  // 0 instead of a division by zero.
  const float t = span != 0 ? (x - a->fSampleIndex) / span : 0.0f;
  return InterpolateCoasterSpline(track.psSamples, &track, a, b, c, d, t, out, o);
}

namespace {

float Distance(const s3DPoint& a, const s3DPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The index of the control that stands at the brace itself. It is read as the first 32 bits behind
// psBraceControl, so that field has to stay first in the record.
uint32_t FixedControls(const tag_sTrackBrace* brace) {
  if (brace->uiFlags & BRACE_PREVIEW) return 0;
  if (!brace->psPylon || (brace->psPylon->uiFlags & PYLON_NO_MODEL) || !brace->psPylon->psControl) return 0;
  return brace->psBraceControl ? *reinterpret_cast<const uint32_t*>(brace->psBraceControl) : 0;
}

}  // namespace

void SetupBraceBezierCtrlParams(tag_sCoasterInstance* coaster) {
  uint32_t n = 0;
  for (tag_sTrackBrace* b = coaster->sTrack.psFirstBrace; b; b = b->psNext) {
    sBraceInfo* info = b->psInfo;
    if (!info) continue;
    const sBraceInfo* next = nullptr;
    // Braces without controls are skipped, so the link reaches the next brace that has some; after
    // the last one it stays null and ends the chain.
    for (tag_sTrackBrace* nb = b->psNext; nb && !next; nb = nb->psNext)
      if (nb->psInfo && nb->psInfo->uiNumControls) next = nb->psInfo;
    for (uint32_t i = 0; i < info->uiNumControls; ++i) {
      tag_sBezierControl& c = info->pasControls[i];
      tag_sBezierControl& u = info->pasUpControls[i];
      if (i + 1 < info->uiNumControls) {
        c.psNextControl = &info->pasControls[i + 1];
        u.psNextControl = &info->pasUpControls[i + 1];
      } else {
        c.psNextControl = next ? &next->pasControls[0] : nullptr;
        u.psNextControl = next ? &next->pasUpControls[0] : nullptr;
      }
      // Both lines share one running index, which continues from brace to brace.
      c.uiIndex = u.uiIndex = n++;
    }
  }
  for (tag_sTrackBrace* b = coaster->sTrack.psFirstBrace; b; b = b->psNext) {
    sBraceInfo* info = b->psInfo;
    if (!info || info->uiNumControls == 0) continue;
    // Controls before index k lie towards the previous brace and get negative offsets, those after
    // it positive ones, and control k stays at 0. With neighbours 10 away, a control at distance 4
    // gets -0.4 or 0.4.
    const uint32_t k = FixedControls(b);
    const s3DPoint& at = b->sControl.sPos;
    for (uint32_t i = 0; i < info->uiNumControls; ++i) {
      const s3DPoint& x = info->pasControls[i].sPos;
      float offset = 0;
      if (i < k) {
        if (b->psPrev) {
          const float span = Distance(b->psPrev->sControl.sPos, at);
          offset = span > 0 ? -(Distance(x, at) / span) : 0.0f;
        }
      } else if (i > k) {
        if (b->psNext) {
          const float span = Distance(b->psNext->sControl.sPos, at);
          offset = span > 0 ? Distance(x, at) / span : 1.0f;
          offset = offset < 0 ? 0 : offset > 1 ? 1 : offset;
        }
      }
      info->pasControls[i].fOffset = info->pasUpControls[i].fOffset = offset;
    }
  }
}

// Counts from 0; a number past the end gives null.
tag_sTrackBrace* GetTrackBrace(const sCoasterTrackParams* track, uint32_t n) {
  tag_sTrackBrace* b = track->psFirstBrace;
  while (b && n--) b = b->psNext;
  return b;
}

// Turns the shorter way round for angles between -pi and pi. From 3 to -3 the plain blend would
// sweep through 0; here t = 0.25 gives about 3.07, a quarter of the short step across pi.
float InterpAngles(float a, float b, float t) {
  const float twoPi = 2 * kCoasterPi;
  if (std::fabs(a - b) <= kCoasterPi) return (1 - t) * a + t * b;
  const float d = std::fabs(a - b);
  const float e = a < 0 ? (1 - t) * (twoPi - d) + (b + kCoasterPi) : a + kCoasterPi + t * (twoPi - d);
  return std::fmod(e, twoPi) - kCoasterPi;
}

// 2.0 stays 2 and 2.1 becomes 3. NaN and values outside the int32 range are answered before the
// cast, where they would be undefined.
int32_t RoundUp(float x) {
  if (std::isnan(x) || x < -2147483648.0f) return INT32_MIN;
  if (x >= 2147483648.0f) return INT32_MAX;
  const int32_t whole = static_cast<int32_t>(x);
  return static_cast<float>(whole) != x ? whole + 1 : whole;
}
