// The speed, G-force and excitement pass over a freshly sampled track, the ratings and statistics
// it leaves, the swing of suspended cars, and how many trains the track runs.
#include <algorithm>
#include <cmath>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_train.h"

// Walks a coaster's track samples from start to end, working out speed, G-force, excitement and
// sickness, then stores ratings and statistics on the track for the two getters at the end. Each
// sample builds on the one before: speed carries over in a local, while excitement and sickness
// carry over in the file's globals. Those globals serve one track at a time and must be reset
// before each pass. Suspended cars get their swing afterwards, because it needs the finished
// G-forces and the start of the bank fade. The ride time found on the way also decides the number
// of trains.
const float gTrackGravity = 1.0f, gExciteFloor = 0, gExciteBankFloorA = 0, gExciteBankFloorB = 0, gRatingAMin = 0,
            gRatingBMin = 0, gRatingAMax = 100, gRatingBMax = 100, gBankFadeStartMin = 0, gBankFadeMin = 0,
            gBankFadeMax = 1.0f;
const uint32_t gCoasterMinTrains = 1;
// A is the running sickness and B the running excitement. The maxima keep their peaks for the
// ratings, and the two rise flags remember whether a normal or a terror scream is in progress.
float gExciteA = 0, gExciteB = 0, gExciteMaxA = 0, gExciteMaxB = 0, gExcitePrevB = 0, gExcitePrevBank = 0;
s3DPoint gExcitePrevG{0, 0, 0};
uint32_t gExciteRiseA = 0, gExciteRiseB = 0;

namespace {

constexpr float kHalfPiF = kCoasterPi / 2, kTwoPiF = 2 * kCoasterPi;

float Excite(const tag_sCoasterInstance* c, CoasterExcite which) { return c->psType->afExcitement[which]; }

float Distance(const s3DPoint& a, const s3DPoint& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// The turns work in place, so the old coordinates are copied first; otherwise the second line
// would use an already turned value. A quarter turn here takes +z to +x, in TurnX +y to +z, and in
// TurnZ +x to +y.
void TurnY(s3DPoint& v, float a) {
  const float c = CoasterCos(a), s = CoasterSin(a), x = v.x, z = v.z;
  v.x = x * c + z * s;
  v.z = z * c - x * s;
}
void TurnX(s3DPoint& v, float a) {
  const float c = CoasterCos(a), s = CoasterSin(a), y = v.y, z = v.z;
  v.y = y * c - z * s;
  v.z = y * s + z * c;
}
void TurnZ(s3DPoint& v, float a) {
  const float c = CoasterCos(a), s = CoasterSin(a), x = v.x, y = v.y;
  v.x = x * c - y * s;
  v.y = x * s + y * c;
}

// The scream marks of one kind: start on a sharp rise, sustain while the excitement stays high.
uint32_t ScreamMark(float rise, float delta, float sustain, uint32_t& rising, uint32_t flag) {
  if (rise > delta) {
    rising = 1;
    return flag;
  }
  // A scream that has started lasts while the excitement stays above the sustain level, even if it
  // no longer rises. Once it drops to that level or below, only a new sharp rise can start
  // another.
  if (rising == 1 && gExciteB > sustain) return flag;
  rising = 0;
  return 0;
}

// Replaces each sample's bank with the angle a hanging car swings to. The angle a carries over
// from sample to sample, so the cars lag behind the force; a starts at pi, which is a bank of 0.
void SwingSuspendedCars(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  const tag_sCoasterType* type = c->psType;
  float a = kCoasterPi;
  for (uint32_t j = 0; j < t.uiNumSamples; ++j) {
    sTrackSample& s = t.psSamples[j];
    s3DPoint f{type->fGravityX + s.sGForce.x, type->fGravityY + s.sGForce.y, type->fGravityZ + s.sGForce.z};
    // Undoing direction, pitch and bank in this order brings the force into the track's own frame.
    // The bank read here is still the track's, as it is overwritten further down.
    TurnY(f, -s.fDirection);
    TurnX(f, -s.fPitch);
    TurnZ(f, -s.fBank);
    const float turned = GetVectorRotationAroundZAxisFromY(f);
    // Wraps the difference into -pi to pi so the car swings the short way round. From a = 3 to an
    // angle of -3 the step is about 0.28, not -6.
    float d = std::fmod(turned - a + 3 * kCoasterPi, kTwoPiF) - kCoasterPi;
    const float k = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z) * type->fForceMultiplier;
    // A weak force closes only part of the gap: with k = 0.25 the car moves a quarter of the way.
    // From 1 upwards it reaches the force's angle at once, without overshooting.
    if (k <= 1) d *= k;
    a = std::fmod(a + 3 * kCoasterPi + d, kTwoPiF) - kCoasterPi;
    s.fBank = a >= 0 ? a - kCoasterPi : a + kCoasterPi;
    const float fade = t.fBankFadeStart;
    if (static_cast<float>(j) > fade && t.fTrackLength > fade) {
      // Levels the cars out towards the end of the track, counted in samples. With a fade start of
      // 80 and a length of 100, sample 90 keeps half its bank. Only the stored bank fades, not the
      // carried angle.
      const float share = (static_cast<float>(j) - fade) / (t.fTrackLength - fade);
      s.fBank *= 1 - std::min(gBankFadeMax, std::max(gBankFadeMin, share));
    }
  }
}

}  // namespace

void SetInitialExcitementValues(tag_sCoasterInstance* c) {
  gExciteA = Excite(c, EXC_INITIAL_SICKNESS);
  gExciteB = gExcitePrevB = Excite(c, EXC_INITIAL_EXCITEMENT);
  gExcitePrevG = {0, 0, 0};
  gExcitePrevBank = 0;
  gExciteMaxA = gExciteMaxB = 0;
  gExciteRiseA = gExciteRiseB = 0;
}

// Needs the samples' positions and banks to be in place already. With fewer than three samples the
// loop does not run, but the statistics are still written.
void CalculateTrackGForcesSpeedAndExcitement(tag_sCoasterInstance* c) {
  if (!c || !c->psType) return;
  sCoasterTrackParams& t = c->sTrack;
  const tag_sCoasterType* type = c->psType;
  const uint32_t n = t.psSamples ? t.uiNumSamples : 0;
  const float spacing = t.fSampleSpacing;
  SetInitialExcitementValues(c);
  const float floor = type->fWinchSpeed;
  float v = floor, highest = 0, top = 0, rideTime = 0;
  bool anyHeight = false;
  for (uint32_t j = 1; j + 1 < n; ++j) {
    sTrackSample& s = t.psSamples[j];
    const s3DPoint& p = s.sPos;
    const s3DPoint& prev = t.psSamples[j - 1].sPos;
    const s3DPoint& next = t.psSamples[j + 1].sPos;
    tag_sTrackBrace* brace = s.psCentreControl ? s.psCentreControl->psBrace : nullptr;
    // Must come before the friction step below, which reads this flag. The test compares the rise
    // with the distance to the next sample, and clearing the flag otherwise removes a mark left by
    // an earlier pass.
    if (type->uiFlags & CTYPE_TROUGH) {
      const float run = Distance(next, p);
      if (run > 0 && (next.y - p.y) / run > 0.01745f)
        s.uiFlags |= SAMPLE_SLOW;
      else
        s.uiFlags &= ~SAMPLE_SLOW;
    }
    const float scale = spacing != 0 ? -gTrackGravity / spacing : 0.0f;
    // The sum of the steps to both neighbours is zero on a straight, evenly spaced stretch and
    // grows with the bend. The negative scale turns it outwards: at a crest with both neighbours 1
    // lower and a spacing of 1, y is +2, and a speed of 5 makes that a G-force of 1.
    const s3DPoint curve{((prev.x - p.x) + (next.x - p.x)) * scale, ((prev.y - p.y) + (next.y - p.y)) * scale,
                         ((prev.z - p.z) + (next.z - p.z)) * scale};
    float speed = v + (p.y - next.y) * type->fAccelerationPerHeight *
                          (next.y > p.y ? type->fUphillAccelModifier : type->fDownhillAccelModifier);
    if (speed < floor) speed = floor;
    if (s.uiFlags & SAMPLE_SLOW) speed *= type->fFrictionMultiplier;
    // Clamped again so that friction cannot pull the speed below the winch speed. The clamp
    // assigns floor itself, which is why the exact comparison on the next line works.
    if (speed < floor) speed = floor;
    if (speed == floor && brace) brace->uiFlags |= BRACE_WINCH;
    speed = std::min(c->fMaxSpeed, speed);
    s.fSpeed = speed;
    s.sGForce = {curve.x * speed / 10, curve.y * speed / 10, curve.z * speed / 10};
    UpdateExcitementAtSample(c, j, brace ? brace->uiNumber : 0, speed, s.fBank, &s.sGForce, rideTime);
    v = speed;
    // The first height is taken whatever its sign, so a track lying wholly below zero still
    // reports its true highest point.
    if (!anyHeight || p.y > highest) highest = p.y;
    anyHeight = true;
    top = std::max(top, speed);
    if (speed > 0) rideTime += spacing / speed;
  }
  // The loop skips both ends because they lack a neighbour, so they are filled in here, before the
  // swing pass reads every sample.
  if (n >= 1) {
    t.psSamples[0].fSpeed = floor;
    t.psSamples[0].sGForce = {0, 0, 0};
  }
  if (n >= 2) {
    t.psSamples[n - 1].fSpeed = t.psSamples[n - 2].fSpeed;
    t.psSamples[n - 1].sGForce = t.psSamples[n - 2].sGForce;
  }
  float arriving = 0;
  if (n && t.psLastBrace) {
    const uint32_t at = t.psLastBrace->uiSampleIndex;
    arriving = t.psSamples[std::min(at ? at - 1 : 0, n - 1)].fSpeed;
  }
  // The fade starts earlier the faster the train arrives: with 101 samples, a speed of 40 and a
  // spacing of 2 it starts at 100 - 20 = 80. It has to be set before the swing pass, which uses
  // it.
  t.fBankFadeStart = std::max(gBankFadeStartMin, static_cast<float>(n ? n - 1 : 0) - (spacing != 0 ? arriving / spacing : 0));
  if (type->uiFlags & CTYPE_SUSPENDED) SwingSuspendedCars(c);
  CollateCoasterStats(c, highest, top, rideTime);
  if (c->uiFlags & COASTER_SPEEDS) {
    if (!(c->uiFlags & COASTER_UNGENERATED)) {
      const float release = static_cast<float>(type->uiTrainReleaseRate) / 1000;
      uint32_t trains = type->uiMaxTrains;
      // One train fits for each release interval in the ride time: 90 over an interval of 20 gives
      // 4.5, cut to 4. A zero release rate, or a ride long enough for more, gives the type's
      // maximum.
      if (release > 0 && rideTime / release < static_cast<float>(type->uiMaxTrains))
        trains = static_cast<uint32_t>(rideTime / release);
      trains = std::min(std::max(trains, gCoasterMinTrains), type->uiMaxTrains);
      SetCoasterCapacity(c, trains, 0);
      UpdateCoasterTrainsActive(c);
      SpreadTrainsOnTrack(c, 0);
      UpdateCoasterTrainPosns(c);
    }
    // The request is used up even when the coaster is ungenerated and no trains were set.
    c->uiFlags &= ~COASTER_SPEEDS;
  }
}

void UpdateExcitementAtSample(tag_sCoasterInstance* c, uint32_t j, uint32_t, float speed, float bank,
                              const s3DPoint* g, float) {
  // Only the bank beyond a quarter turn counts. A bank of pi gives about 1.57, and the flat 1 from
  // upside raises the sickness factor to about 2.57.
  const float inverted = std::max(gExciteBankFloorA, std::fabs(bank) - kHalfPiF);
  const float upside = inverted != 0 ? 1.0f : 0.0f;
  const float change = (std::fabs(g->x - gExcitePrevG.x) + std::fabs(g->y - gExcitePrevG.y) +
                        std::fabs(g->z - gExcitePrevG.z)) *
                       Excite(c, EXC_GFORCE_SICKNESS);
  float x = (std::fabs(g->x) + std::fabs(g->y) + std::fabs(g->z)) * Excite(c, EXC_GFORCE_EXCITEMENT) +
            speed * Excite(c, EXC_SPEED_EXCITEMENT) + std::fabs(bank - gExcitePrevBank) * Excite(c, EXC_BANK_EXCITEMENT);
  float q = g->z;
  const float rolled = std::max(gExciteBankFloorB, std::fabs(bank) - kHalfPiF);
  // Hanging past a quarter turn with little or no upward force replaces the z force with a penalty
  // that grows with the roll and triples once y is negative.
  if (rolled != 0 && g->y < 0.1f) {
    q = Excite(c, EXC_INVERTED_UNCOMFORTABLE) * (rolled + 1);
    if (g->y < 0) q *= 3;
  }
  x -= std::fabs(g->x) * Excite(c, EXC_X_UNCOMFORTABLE) + q;
  // Half of the old value survives each sample, so a steady input settles at twice its size.
  // Excitement of 8 with a gain of 3 becomes 7; a negative gain counts as 0, so excitement then
  // just halves.
  gExciteA = gExciteA * 0.5f + (inverted + upside) * Excite(c, EXC_UPSIDE_DOWN_SICKNESS) + change;
  gExciteB = gExciteB * 0.5f + std::max(gExciteFloor, x);
  gExciteMaxA = std::max(gExciteMaxA, gExciteA);
  gExciteMaxB = std::max(gExciteMaxB, gExciteB);
  sTrackSample& s = c->sTrack.psSamples[j];
  // Clears the marks of an earlier pass first, since the code below only adds flags.
  s.uiFlags &= ~(0x1u | SAMPLE_TERROR_SCREAM | SAMPLE_NORMAL_SCREAM);
  if (j > 2) {
    const float rise = gExciteB - gExcitePrevB;
    s.uiFlags |= ScreamMark(rise, Excite(c, EXC_NORMAL_SCREAM_DELTA), Excite(c, EXC_NORMAL_SCREAM_SUSTAIN), gExciteRiseA,
                            SAMPLE_NORMAL_SCREAM);
    s.uiFlags |= ScreamMark(rise, Excite(c, EXC_TERROR_SCREAM_DELTA), Excite(c, EXC_TERROR_SCREAM_SUSTAIN), gExciteRiseB,
                            SAMPLE_TERROR_SCREAM);
  }
  // Updated last, because the rise above is measured against the previous sample's excitement.
  gExcitePrevB = gExciteB;
}

float CollateCoasterStats(tag_sCoasterInstance* c, float highest, float topSpeed, float) {
  sCoasterTrackParams& t = c->sTrack;
  // Reads the peaks and final values left by the sample loop, so it must run before they are
  // reset. For excitement, a final 10 and a peak of 40 give 5 + 68 = 73; both ratings are held
  // between 0 and 100.
  t.fSicknessRating = std::max(gRatingAMin, std::min(gRatingAMax, gExciteMaxA + gExciteA));
  t.fExcitementRating = std::max(gRatingBMin, std::min(gRatingBMax, gExciteB * 0.5f + 1.7f * gExciteMaxB));
  t.uiNumLoops = 0;
  for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext)
    if ((b->uiFlags & (BRACE_LOOP | BRACE_LOOP_ENTRY)) == (BRACE_LOOP | BRACE_LOOP_ENTRY)) ++t.uiNumLoops;
  // fTrackLength counts in samples, so the spacing converts it to world units.
  t.fTrackWorldLength = t.fTrackLength * t.fSampleSpacing;
  t.fHighestPoint = highest;
  t.fTopSpeed = topSpeed;
  return t.fExcitementRating;
}

// An id without a coaster gives zeros, and either output pointer may be null. The excitement is
// also the return value.
float GetCoasterPeepStats(uint32_t id, float* sickness, float* excitement) {
  const tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  const float s = c ? c->sTrack.fSicknessRating : 0, e = c ? c->sTrack.fExcitementRating : 0;
  if (sickness) *sickness = s;
  if (excitement) *excitement = e;
  return e;
}

// Gives zeros when the object has no coaster; each output may be null, and the top speed is also
// returned.
float GetCoasterTrackStats(const CObject* object, float* length, float* highest, float* topSpeed, uint32_t* loops) {
  const tag_sCoasterInstance* c = GetCoasterInstanceFromCObject(object);
  const sCoasterTrackParams* t = c ? &c->sTrack : nullptr;
  if (length) *length = t ? t->fTrackWorldLength : 0;
  if (highest) *highest = t ? t->fHighestPoint : 0;
  if (topSpeed) *topSpeed = t ? t->fTopSpeed : 0;
  if (loops) *loops = t ? t->uiNumLoops : 0;
  return t ? t->fTopSpeed : 0;
}
