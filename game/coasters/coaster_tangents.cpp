/*
 * Works out how the current coaster's track passes through its braces. RecalcBraceTangents drives
 * it in passes: place the braces on their pylons, derive the wanted tangents from the neighbours,
 * pose each pylon model and read the track controls back from its nodes, and finally set the
 * controls' own tangents. The passes can't be merged, because tangents depend on the positions of
 * braces and controls on both sides. Braces without a model skip the posing and get their up
 * controls from simple defaults.
 */
#include "game/coasters/coaster_tangents.h"

#include <algorithm>
#include <cmath>

#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_train.h"
#include "game/panels/coaster_panel.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/exit_error.h"

namespace {

s3DPoint Sub(const s3DPoint& a, const s3DPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
s3DPoint Add(const s3DPoint& a, const s3DPoint& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
s3DPoint Mul(const s3DPoint& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
s3DPoint Cross(const s3DPoint& a, const s3DPoint& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const s3DPoint& a, const s3DPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const s3DPoint& a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y +
                                      static_cast<double>(a.z) * a.z));
}
// A zero vector is returned unchanged, so coinciding points cause no division by zero.
s3DPoint Unit(const s3DPoint& a) {
  const float l = Length(a);
  return l > 0 ? Mul(a, 1 / l) : a;
}
// Keeps the sign: -0.25 stays -0.25, which is why callers that need 0 to 1 add 1 afterwards.
float Fraction(float x) { return x - std::trunc(x); }

// A cubic Bezier's end derivative is three times the step to its handle, hence the third. The in
// tangent is added too, so it has to point backwards along the track.
void SetHandles(tag_sBezierControl& c) {
  c.sIn = Add(c.sPos, Mul(c.sInTangent, 1.0f / 3));
  c.sOut = Add(c.sPos, Mul(c.sOutTangent, 1.0f / 3));
}

// A closing brace takes the second brace as its neighbour, as though it were the first brace
// itself.
tag_sTrackBrace* NextOf(tag_sTrackBrace* b, sCoasterTrackParams* track) {
  if (b->uiFlags & BRACE_NO_FORWARD) return nullptr;
  if (b->uiFlags & BRACE_CLOSING) return track && track->psFirstBrace ? track->psFirstBrace->psNext : nullptr;
  return b->psNext;
}
tag_sTrackBrace* PrevOf(tag_sTrackBrace* b) { return (b->uiFlags & BRACE_NO_BACKWARD) ? nullptr : b->psPrev; }

bool NeighbourSpecial(const tag_sTrackBrace* b) {
  return (b->psPrev && IsSpecialControl(BraceControl(b->psPrev))) ||
         (b->psNext && IsSpecialControl(BraceControl(b->psNext)));
}

}  // namespace

// The slot number is checked against the table size before it is used as an index, so the order of
// these tests matters.
int BraceHasModel(const tag_sTrackBrace* b) {
  return b && b->psPylon && !(b->psPylon->uiFlags & PYLON_NO_MODEL) && !(b->uiFlags & BRACE_PREVIEW) &&
                 b->uiMeshInstance && b->uiMeshInstance < static_cast<uint32_t>(kRideSetSlots) &&
                 gRideAnimSets[b->uiMeshInstance]
             ? 1
             : 0;
}

// Chooses tangents from the directions to the neighbouring braces; both are measured outwards from
// this brace, so on a straight track they are opposite. The in tangent ordinarily points to the
// previous brace and the out tangent to the next. Special controls follow their own rules.
void GetRequiredBraceTangents(tag_sTrackBrace* brace, const tag_sCoasterType* type, sCoasterTrackParams* track) {
  tag_sBezierControl& c = brace->sControl;
  const s3DPoint p = c.sPos;
  const float s = type->fStraightDivisor, curviness = type->fCurviness;
  brace->uiFlags &= ~(0x2000000u | 0x4000000u | 0x8000000u);
  tag_sTrackBrace* prev = PrevOf(brace);
  tag_sTrackBrace* next = NextOf(brace, track);
  // A brace standing alone keeps the tangents it had, since nothing gives it a direction.
  if (!prev && !next) return;
  const sPylonControl* control = BraceControl(brace);
  const bool special = IsSpecialControl(control);
  brace->fCornerAngle = 0;
  s3DPoint in{}, out{};
  bool levelIfNeighbourSpecial = false;
  if (!prev) {
    out = Mul(Sub(next->sControl.sPos, p), 1 / s);
    in = Mul(out, -1);
  } else if (!next) {
    const s3DPoint a = Sub(prev->sControl.sPos, p);
    in = Mul(a, 1 / s);
    out = Mul(a, -1 / s);
    if (special && !(brace->uiFlags & BRACE_LOOP_ENTRY) && prev->psPrev) {
      // before points forwards and toP backwards, so a track that runs straight on gives a
      // negative product: braces at 0, 10 and 20 give 10 times -10 = -100. Below the threshold
      // both tangents are swapped round.
      const s3DPoint before = Sub(prev->sControl.sPos, prev->psPrev->sControl.sPos);
      const s3DPoint toP = Sub(prev->sControl.sPos, p);
      if (Dot(before, toP) < control->fPylonStraightDotThreshold) {
        in = Mul(a, -1 / s);
        out = Mul(a, 1 / s);
      }
    }
    levelIfNeighbourSpecial = true;
  } else {
    const s3DPoint a = Sub(prev->sControl.sPos, p), b = Sub(next->sControl.sPos, p);
    const float la = Length(a), lb = Length(b);
    const s3DPoint ua = Unit(a), ub = Unit(b);
    const float d = Dot(ua, ub);
    const s3DPoint ha = Unit(s3DPoint{a.x, 0, a.z}), hb = Unit(s3DPoint{b.x, 0, b.z});
    // The angle is taken in the ground plane between the two neighbours: pi for straight on, pi/2
    // for a right-angled turn, with the sign telling the side. Rounding can push the dot product
    // just past 1, where acos would return NaN, hence the clamp.
    float corner = std::acos(std::clamp(Dot(ha, hb), -1.0f, 1.0f));
    if (Cross(ha, hb).y < 0) corner = -corner;
    brace->fCornerAngle = corner;
    // d near -1 means straight on and near 1 folded back. Both must be caught before the corner
    // case below, whose cross product vanishes for parallel spans and leaves no plane to turn in.
    const bool straight = control ? (d < control->fPylonStraightDotThreshold || d > 0.999f) : (d < -0.999f || d > 0.999f);
    if (straight && !special) {
      in = Mul(a, 1 / s);
      out = Mul(b, 1 / s);
      levelIfNeighbourSpecial = true;
    } else if (straight) {
      // When the spans are opposite, the difference of the unit vectors has length 2, and 2 * s
      // cancels that: la = 10 and s = 2 give a tangent of 5, the same as la / s. Away from a loop
      // entry the two directions are exchanged.
      const s3DPoint ab = Sub(ua, ub), ba = Sub(ub, ua);
      if (brace->uiFlags & BRACE_LOOP_ENTRY) {
        in = Mul(ab, la / (2 * s));
        out = Mul(ba, lb / (2 * s));
      } else {
        in = Mul(ba, la / (2 * s));
        out = Mul(ab, lb / (2 * s));
      }
    } else if (special) {
      // A special control in a corner takes its tangents along the bisector of the two spans, not
      // across it.
      const s3DPoint sum = Add(ua, ub);
      in = Mul(sum, la * curviness);
      out = Mul(sum, -lb * curviness);
    } else {
      const s3DPoint rawN = Cross(a, b);
      const s3DPoint n = Unit(rawN);
      const s3DPoint sv = Unit(Add(ua, ub));
      // The tangent lies in the plane of both spans, at right angles to their bisector. Spans
      // towards -x and +z give an out tangent halfway between +x and +z. Each side is scaled by
      // its own span, so the two differ in length but stay on one line.
      const s3DPoint t = Cross(sv, n);
      in = Mul(t, la * curviness);
      out = Mul(t, -lb * curviness);
      // On a suspended track the side of the turn decides whether the brace hangs inverted; loop
      // braces are never marked. Straight and end braces don't come through here and keep the flag
      // they had.
      if (type->uiFlags & CTYPE_SUSPENDED) {
        if (!(brace->uiFlags & BRACE_LOOP) && rawN.y < 0)
          brace->uiFlags |= BRACE_INVERTED;
        else
          brace->uiFlags &= ~BRACE_INVERTED;
      }
      levelIfNeighbourSpecial = true;
    }
  }
  // A plain brace next to a special one gets level tangents. A brace without a predecessor is left
  // out, as it never sets levelIfNeighbourSpecial.
  if (levelIfNeighbourSpecial && !special && NeighbourSpecial(brace)) in.y = out.y = 0;
  c.sInTangent = in;
  c.sOutTangent = out;
  SetHandles(c);
}

// Turns the brace's settings into one value per animation channel and poses the model with them.
// The normalised loft and loop rotation are also written back to the brace.
void SetupBraceAnimFrameData(const tag_sCoasterType* type, tag_sTrackBrace* b) {
  (void)type;
  if (!BraceHasModel(b)) return;
  b->fLoft = std::clamp(b->fLoft, 0.0f, 1.0f);
  b->fLoopRotate = Fraction(b->fLoopRotate);
  // Fraction keeps the sign, so -0.25 becomes 0.75 here.
  if (b->fLoopRotate < 0) b->fLoopRotate += 1;
  const sPylonControl* c = BraceControl(b);
  if (!c) return;
  float rotate = b->fDirectionFraction;
  // An inverted brace turns its model by half a turn, 0.7 becoming 0.2;
  // GetActualBraceTrackPositions takes the half turn out again when it reads the nodes.
  if (b->uiFlags & BRACE_INVERTED) rotate = Fraction(rotate + 0.5f);
  // One row per channel, in channel order, holding the value and its offset. Pitch and bank are
  // signed, so 0.5 puts zero in the middle of the channel: a pitch of -0.1 with multiplier 1 and
  // nothing added gives 0.4, before the rule's caps.
  const float values[PANIM_COUNT][2] = {
      {b->fLoft, 0}, {rotate, 0}, {b->fPitchFraction, 0.5f}, {b->fBankFraction, 0.5f}, {b->fLoopRotate, 0}};
  tag_sRideAnimSet* set = gRideAnimSets[b->uiMeshInstance];
  for (int ch = 0; ch < PANIM_COUNT; ++ch) {
    const sPylonAnimRule& r = c->asAnim[ch];
    const float v = std::clamp(values[ch][0] * r.fMultiplier + r.fAdd + values[ch][1], r.fStartCap, r.fEndCap);
    PosePylonChannel(set, static_cast<uint32_t>(ch), v);
  }
}

// Reads the controls' positions from the model's nodes, so the set has to be animated to its new
// pose first.
void GetActualBraceTrackPositions(tag_sRideAnimSet* set, tag_sTrackBrace* b) {
  sBraceInfo* info = b->psInfo;
  if (!info) return;
  const bool model = set && BraceHasModel(b);
  for (uint32_t i = 0; i < info->uiNumControls; ++i) {
    tag_sBezierControl& t = info->pasControls[i];
    tag_sBezierControl& u = info->pasUpControls[i];
    sMatrix m{};
    // Without a model or a readable node the centre control stays where it is. Its up control goes
    // one unit above it, or on a loop brace one unit back against the heading.
    if (!model || !NodeWorldMatrix(set, t.uiNodeIndex, &m)) {
      if (b->uiFlags & BRACE_LOOP)
        u.sPos = Add(t.sPos, s3DPoint{-CoasterSin(b->fDirection), 0, -CoasterCos(b->fDirection)});
      else
        u.sPos = Add(t.sPos, s3DPoint{0, 1, 0});
      continue;
    }
    // Undoes the half turn given to inverted models, so that the axes below point along the track
    // again.
    if (b->uiFlags & BRACE_INVERTED) YRotateLMatrixNoTrans(&m, CoasterCos(-kCoasterPi), CoasterSin(-kCoasterPi));
    t.sPos = {m.m[12], m.m[13], m.m[14]};
    const s3DPoint yAxis{m.m[4], m.m[5], m.m[6]}, zAxis{m.m[8], m.m[9], m.m[10]};
    if (b->uiFlags & BRACE_LOOP) {
      // On a loop the up direction can't be assumed to be vertical, so the node's own y axis is
      // used.
      u.sPos = Add(t.sPos, Mul(yAxis, 2));
      continue;
    }
    // Elsewhere the up control stands straight above and carries no bank. The node's bank is
    // measured instead, by turning its y axis back by the heading and then by the pitch until only
    // the roll about z is left. The spline code adds this fMeasuredBank as roll.
    u.sPos = Add(t.sPos, s3DPoint{0, 1, 0});
    const float cd = CoasterCos(-b->fDirection), sd = CoasterSin(-b->fDirection);
    const s3DPoint z2{zAxis.x * cd + zAxis.z * sd, zAxis.y, -zAxis.x * sd + zAxis.z * cd};
    const float rx = GetVectorRotationAroundXAxisFromZ(z2);
    s3DPoint y2{yAxis.x * cd + yAxis.z * sd, yAxis.y, -yAxis.x * sd + yAxis.z * cd};
    const float cx = CoasterCos(-rx), sx = CoasterSin(-rx);
    const s3DPoint y3{y2.x, y2.y * cx - y2.z * sx, y2.y * sx + y2.z * cx};
    b->fMeasuredBank = GetVectorRotationAroundZAxisFromY(y3);
  }
}

namespace {

float LineDistance(const s3DPoint& a, const s3DPoint& b) {
  // Height counts for only 0.7 of its length, so a vertical step of 10 measures as 7 and steep
  // spans get shorter tangents.
  const double dx = a.x - b.x, dy = 0.7 * (a.y - b.y), dz = a.z - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

const tag_sBezierControl* LineControls(const tag_sTrackBrace* b, int trackLine) {
  return b && b->psInfo ? (trackLine ? b->psInfo->pasControls : b->psInfo->pasUpControls) : nullptr;
}

}  // namespace

// Measures the distance to the controls before and after number i, stepping into the neighbouring
// brace at either end. A side without a neighbour keeps length 1 and leaves its vector unwritten.
// The brace must have its info, and the neighbours' positions must already be up to date.
float GetTangentLengths(uint32_t i, const tag_sTrackBrace* b, float* inLength, float* outLength, int trackLine,
                        s3DPoint* inVector, s3DPoint* outVector) {
  const tag_sBezierControl* line = LineControls(b, trackLine);
  const uint32_t n = b->psInfo->uiNumControls;
  const s3DPoint& x = line[i].sPos;
  const tag_sBezierControl* before = nullptr;
  const tag_sBezierControl* after = nullptr;
  if (i > 0)
    before = &line[i - 1];
  else if (b->psPrev && b->psPrev->psInfo && b->psPrev->psInfo->uiNumControls)
    before = &LineControls(b->psPrev, trackLine)[b->psPrev->psInfo->uiNumControls - 1];
  if (i + 1 < n)
    after = &line[i + 1];
  else if (b->psNext && b->psNext->psInfo && b->psNext->psInfo->uiNumControls)
    after = &LineControls(b->psNext, trackLine)[0];
  *inLength = 1, *outLength = 1;
  if (before) {
    *inLength = LineDistance(x, before->sPos);
    if (inVector) *inVector = Sub(x, before->sPos);
  }
  if (after) {
    *outLength = LineDistance(after->sPos, x);
    if (outVector) *outVector = Sub(after->sPos, x);
  }
  return *outLength;
}

// Lays both tangents along the forward direction f, the in tangent pointing backwards. Plain
// braces scale them by curviness; special ones use a blend that depends on how the brace stands
// and how far its loop has turned.
void GetTangentsFromZVector(const tag_sCoasterType* type, const s3DPoint& f, tag_sBezierControl* control,
                            float inLength, float outLength) {
  const float curviness = type->fCurviness;
  tag_sTrackBrace* b = control->psBrace;
  const s3DPoint unitF = Unit(f);
  float inScale = inLength * curviness, outScale = outLength * curviness;
  if (b && IsSpecialControl(BraceControl(b))) {
    const bool entry = (b->uiFlags & BRACE_LOOP_ENTRY) != 0;
    const tag_sTrackBrace* n = entry ? b->psNext : b->psPrev;
    float gx = 0, gz = 1;
    if (n) {
      const double dx = n->sControl.sPos.x - b->sControl.sPos.x, dz = n->sControl.sPos.z - b->sControl.sPos.z;
      const double l = std::sqrt(dx * dx + dz * dz);
      const double ux = dx / l;
      // A neighbour directly above or below gives 0 / 0; the direction then stays at +z.
      if (!std::isnan(ux)) gx = static_cast<float>(ux), gz = static_cast<float>(dz / l);
    }
    const float theta = 2 * kCoasterPi * b->fDirectionFraction;
    const float d = -(gx * CoasterSin(theta) + gz * CoasterCos(theta));
    // d compares the brace's facing with the direction to its neighbour. Side on, d = 0 gives the
    // plain curviness; in line, d = 1 or -1 gives 2.1, and values pushed past 1 by rounding are
    // treated alike.
    const float k = std::fabs(d) <= 1 ? curviness * (1 - d * d) + 2.1f * d * d : 2.1f;
    const float e = std::clamp(2 * std::fmod(b->fLoopRotate, 0.5f), 0.0f, 1.0f);
    // h is 1 at a loop rotation of 0 or a half and 0 at a quarter, so j moves from 2.1 to k and
    // back. At 0.125, h is 0.5: with k = 0.5, j = 0.25 + 1.05 = 1.3.
    const float h = (CoasterCos(2 * kCoasterPi * e) + 1) / 2;
    const float j = (1 - h) * k + 2.1f * h;
    // The blended scale belongs to the side facing the loop. The other side uses 1.7, unless its
    // neighbour is a loop brace as well.
    if (!entry) {
      inScale = inLength * j;
      outScale = b->psNext && (b->psNext->uiFlags & BRACE_LOOP) ? outLength * j : outLength * 1.7f;
    } else {
      outScale = outLength * j;
      inScale = b->psPrev && (b->psPrev->uiFlags & BRACE_LOOP) ? inLength * j : inLength * 1.7f;
    }
  }
  control->sOutTangent = Mul(unitF, outScale);
  control->sInTangent = Mul(unitF, -inScale);
  SetHandles(*control);
}

void GetActualBraceTangents(tag_sTrackBrace* b, tag_sRideAnimSet* set) {
  sBraceInfo* info = b->psInfo;
  if (!info || !gCoasterCurrent) return;
  const tag_sCoasterType* type = gCoasterCurrent->psType;
  for (uint32_t i = 0; i < info->uiNumControls; ++i) {
    tag_sBezierControl& t = info->pasControls[i];
    s3DPoint f{};
    sMatrix m{};
    if (set && BraceHasModel(b) && NodeWorldMatrix(set, t.uiNodeIndex, &m)) {
      // The node's z axis is the forward direction. Without one, a loop entry heads straight up
      // and other loop braces straight down.
      f = Unit(s3DPoint{m.m[8], m.m[9], m.m[10]});
    } else if (b->uiFlags & BRACE_LOOP) {
      f = (b->uiFlags & BRACE_LOOP_ENTRY) ? s3DPoint{0, 1, 0} : s3DPoint{0, -1, 0};
    } else {
      // Control 0 is rewritten first in this loop, but with a positive scale only its length
      // changes, so later controls still read the same direction.
      f = Unit(info->pasControls[0].sOutTangent);
    }
    float in = 1, out = 1;
    // Both lines share the direction f, but their lengths are measured separately, so in a turn
    // the outer line can get longer tangents than the inner one.
    GetTangentLengths(i, b, &in, &out, 1, nullptr, nullptr);
    GetTangentsFromZVector(type, f, &t, in, out);
    GetTangentLengths(i, b, &in, &out, 0, nullptr, nullptr);
    GetTangentsFromZVector(type, f, &info->pasUpControls[i], in, out);
  }
}

void RecalcBraceTangents() {
  tag_sCoasterInstance* coaster = gCoasterCurrent;
  if (!coaster) return;
  sCoasterTrackParams* track = &coaster->sTrack;
  const tag_sCoasterType* type = coaster->psType;
  for (sPylonRecord* p = track->psFirstPylon; p; p = p->psNext) {
    const sPylonControl* c = p->psControl;
    // Braces of these pylons keep the position they have.
    if ((p->uiFlags & PYLON_NO_MODEL) || !c || c->iEndNode < 0) continue;
    for (uint32_t k = 0; k < p->uiNumBraces; ++k) {
      tag_sTrackBrace* b = p->apsBraces[k];
      if (!b || (b->uiFlags & BRACE_PREVIEW)) continue;
      // The loft runs linearly between the two heights: base 2, full 10 and loft 0.25 give 4.
      float y = c->fBaseLoftHeight + b->fLoft * (c->fFullLoftHeight - c->fBaseLoftHeight);
      // An upper brace stands on the one below it, so the braces have to be placed from the bottom
      // up.
      y += k == 0 || !p->apsBraces[k - 1] ? p->fY : c->fTopNodeRise + p->apsBraces[k - 1]->sControl.sPos.y;
      b->sControl.sPos = {p->fX + 5, y, p->fZ + 5};
    }
  }
  for (tag_sTrackBrace* b = track->psFirstBrace; b; b = b->psNext) GetRequiredBraceTangents(b, type, track);
  float speed = 0;
  for (tag_sTrackBrace* b = track->psFirstBrace; b; b = b->psNext) {
    sCoasterOrientation o{};
    GetAlignmentParamsSlow(&b->sControl.sOutTangent, &o, nullptr);
    b->fRequiredDirection = o.fDirection;
    // The hold flags keep an angle that was set elsewhere; fRequiredDirection is still measured,
    // whatever is held.
    if (!(b->uiFlags & BRACE_HOLD_DIRECTION)) b->fDirection = o.fDirection;
    if (!(b->uiFlags & BRACE_HOLD_PITCH)) b->fPitch = o.fPitch;
    if (!(b->uiFlags & BRACE_HOLD_BANK)) b->fBank = 0;
    if (gCoasterOutputValues)
      TRACE("Required brace %d params: Dirn %+.2f  Pitch %+.2f", static_cast<int>(b->uiNumber), b->fDirection,
            b->fPitch);
    if ((type->uiFlags & CTYPE_AUTO_BANK) && !(b->uiFlags & BRACE_HOLD_BANK) && b->psNext) {
      // The bank uses the speed at which a car reaches this brace; only then is the speed carried
      // on to the next brace's height. Swapping the two would bank for the wrong speed. Braces
      // that skip this step leave the speed as it was.
      b->fBank = GetBankAtBrace(coaster, b, speed);
      speed = GetCarWantedSpeedAtHeight(type, speed, type->fMinSpeed, b->sControl.sPos.y, b->psNext->sControl.sPos.y);
    }
    const float turn = 2 * kCoasterPi;
    b->fDirectionFraction = Fraction(b->fDirection / turn);
    if (b->fDirectionFraction < 0) b->fDirectionFraction += 1;
    b->fPitchFraction = b->fPitch / turn;
    // Adding a half before wrapping and taking it off afterwards brings the bank into -0.5 to 0.5:
    // three quarters of a turn goes 0.75, 1.25, 0.25 and ends as -0.25.
    b->fBankFraction = Fraction(b->fBank / turn + 0.5f);
    if (b->fBankFraction < 0) b->fBankFraction += 1;
    b->fBankFraction -= 0.5f;
    tag_sRideAnimSet* set = BraceHasModel(b) ? gRideAnimSets[b->uiMeshInstance] : nullptr;
    // The pose has to be set and animated before the node positions are read, or the controls
    // would follow the previous pose.
    if (set) {
      SetupBraceAnimFrameData(type, b);
      AnimateRideSet(set, 1, 0);
    }
    GetActualBraceTrackPositions(set, b);
  }
  // Needs the control positions of all braces, since a tangent's length reaches into the next
  // brace.
  for (tag_sTrackBrace* b = track->psFirstBrace; b; b = b->psNext)
    GetActualBraceTangents(b, BraceHasModel(b) ? gRideAnimSets[b->uiMeshInstance] : nullptr);
}

void GetActualBraceParams() {
  if (!gCoasterCurrent) return;
  for (tag_sTrackBrace* b = gCoasterCurrent->sTrack.psFirstBrace; b; b = b->psNext) {
    if (b->psInfo)
      for (uint32_t i = 0; i < b->psInfo->uiNumControls; ++i) {
        sCoasterOrientation o{};
        GetAlignmentParamsSlow(&b->psInfo->pasControls[i].sOutTangent, &o, nullptr);
      }
    // The winch mark survives only on braces that also carry BRACE_KEEP_WINCH.
    if (!(b->uiFlags & BRACE_KEEP_WINCH)) b->uiFlags &= ~BRACE_WINCH;
  }
}
