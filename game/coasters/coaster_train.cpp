// Trains on a running coaster: bringing them into use and spreading them, the half-sample motion
// step with its work list, bumping into the train ahead, placing and orienting the car models, the
// automatic bank at a brace, and bending cars along the curve.
#include "game/coasters/coaster_train.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_sounds.h"
#include "game/coasters/coaster_spline.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"

// Two groups of four: the first for samples behind the car, the second for those ahead. Each group
// holds the low and high limit of the horizontal cosine, then of the vertical one.
float gBendAngleClamps[8] = {0, 1, 0, 1, 0, 1, 0, 1};

namespace {

// Slot 0 stands for no model, so it gives null just as a number past the table does.
tag_sRideAnimSet* SetOf(uint32_t n) { return n && n < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[n] : nullptr; }
tag_sMesh* MeshOf(uint32_t n) {
  tag_sRideAnimSet* set = SetOf(n);
  return set ? set->mesh : nullptr;
}

// Gives 0 without a type or a train array. Callers rely on that: a result above 0 means both
// pointers can be used.
uint32_t ActiveTrains(const tag_sCoasterInstance* c) {
  return c->psType && c->sTrack.psTrains ? std::min(c->sTrack.uiNumActiveTrains, c->psType->uiMaxTrains) : 0;
}
uint32_t CarsOf(const tag_sCoasterInstance* c, const sTrainInstance* t) {
  return c->psType && t->psFirstCar ? std::min(t->uiNumCars, c->psType->uiCarsPerTrain) : 0;
}
bool Bends(const sCarInstance& car) { return car.psCarType && (car.psCarType->uiFlags & 1); }

// A position wrapped into the track: negative ones gain a lap, others are taken modulo its length.
float Wrap(const sCoasterTrackParams& t, float p) {
  // The negated test also catches a NaN length. Only one lap is added to a negative position: on a
  // track of 200, -5 becomes 195, but -205 would stay negative.
  if (!(t.fTrackLength > 0)) return 0;
  if (p < 0) return p + t.fTrackLength;
  return std::fmod(p, t.fTrackLength);
}

float Spacing(const sCoasterTrackParams& t) { return t.fSampleSpacing > 0 ? t.fSampleSpacing : 1.0f; }

uint32_t SampleIndex(const sCoasterTrackParams& t, float p) {
  // Returns 0 for an empty track too, so callers must check uiNumSamples before they use the
  // index.
  if (!t.uiNumSamples) return 0;
  int32_t i = 0;
  ModF(p, &i);
  return static_cast<uint32_t>(std::clamp<int32_t>(i, 0, static_cast<int32_t>(t.uiNumSamples) - 1));
}

float PointAt(const tag_sCoasterInstance* c, float p, s3DPoint* out) {
  int32_t i = 0;
  const float f = ModF(p, &i);
  return GetLinearSamplePosn(c, i, f, out);
}

float SpeedAt(const sCoasterTrackParams& t, float p) {
  if (!t.uiNumSamples || !t.psSamples) return 0;
  int32_t i = 0;
  const float f = ModF(p, &i);
  // Both neighbours are held inside the buffer, so a position at or past the last sample gives
  // that sample's speed.
  const int32_t last = static_cast<int32_t>(t.uiNumSamples) - 1;
  const float a = t.psSamples[std::clamp(i, 0, last)].fSpeed, b = t.psSamples[std::clamp(i + 1, 0, last)].fSpeed;
  return a * (1 - f) + b * f;
}

float Distance(const s3DPoint& a, const s3DPoint& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

bool OnWinch(const sCoasterTrackParams& t, float p) {
  if (!t.psSamples || !t.uiNumSamples) return false;
  const sTrackSample& s = t.psSamples[SampleIndex(t, p)];
  return s.psCentreControl && s.psCentreControl->psBrace && (s.psCentreControl->psBrace->uiFlags & BRACE_WINCH);
}

}  // namespace

// Splits by rounding down, so the fraction isn't negative: -0.25 gives whole -1 and fraction 0.75.
// Callers count on this when they blend sample i with i + 1.
float ModF(float x, int32_t* whole) {
  const float w = std::floor(x);
  if (whole) {
    // Converting a float outside the int32 range is undefined, so those cases are set by hand: NaN
    // and large negatives give the lowest value, large positives the highest.
    if (std::isnan(w) || w >= 2147483648.0f || w < -2147483648.0f)
      *whole = std::isnan(w) || w < 0 ? static_cast<int32_t>(0x80000000u) : std::numeric_limits<int32_t>::max();
    else
      *whole = static_cast<int32_t>(w);
  }
  return std::isfinite(x) ? x - w : 0.0f;
}

// Divides all three parts by the horizontal length, so y is scaled but not counted: (3, 8, 4)
// becomes (0.6, 1.6, 0.8). A vertical or zero vector is left as it is.
void NormaliseVectorXZ(s3DPoint* v) {
  const float l = std::sqrt(v->x * v->x + v->z * v->z);
  if (l <= 0) return;
  v->x /= l, v->y /= l, v->z /= l;
}

void DoImmediatePhysicsFeedback(tag_sCoasterInstance*) {}

// Blends samples i and i + 1, both held to the buffer, so an index past either end gives the end
// point instead of reading outside. An empty track gives the origin. The return value is the
// point's z.
float GetLinearSamplePosn(const tag_sCoasterInstance* c, int32_t i, float f, s3DPoint* out) {
  const sCoasterTrackParams& t = c->sTrack;
  if (!t.psSamples || !t.uiNumSamples) {
    *out = {0, 0, 0};
    return 0;
  }
  const int32_t last = static_cast<int32_t>(t.uiNumSamples) - 1;
  const s3DPoint& a = t.psSamples[std::clamp(i, 0, last)].sPos;
  const s3DPoint& b = t.psSamples[std::clamp(i + 1, 0, last)].sPos;
  *out = {a.x * (1 - f) + b.x * f, a.y * (1 - f) + b.y * f, a.z * (1 - f) + b.z * f};
  return out->z;
}

// Climbing costs speed and descending adds it. At speed 10, going from height 4 to 6 with 2 per
// height and an uphill modifier of 0.5 gives 10 - 2 * 2 * 0.5 = 8. floor then lifts a result that
// is too low.
float GetCarWantedSpeedAtHeight(const tag_sCoasterType* type, float speed, float floor, float from, float to) {
  const float v = speed + (from - to) * type->fAccelerationPerHeight *
                              (from < to ? type->fUphillAccelModifier : type->fDownhillAccelModifier);
  return std::max(v, floor);
}

// The bank grows with the turn and the speed and shrinks with the distance to both neighbours. A
// corner angle of 3/4 pi leaves pi/4 of turn, -3/4 pi leaves -pi/4, and one close to pi in size
// gives almost none. End braces, covered braces and a corner angle of 0 get no bank.
float GetBankAtBrace(const tag_sCoasterInstance* c, const tag_sTrackBrace* b, float speed) {
  if (!b || b->fCornerAngle == 0 || (b->uiFlags & BRACE_COVERED) || !b->psPrev || !b->psNext || !c->psType) return 0;
  const float span = Distance(b->psPrev->sControl.sPos, b->sControl.sPos) + Distance(b->psNext->sControl.sPos, b->sControl.sPos);
  const float divisor = c->psType->fAutoBankDivisor;
  if (span <= 0 || divisor == 0) return 0;
  return ((b->fCornerAngle >= 0 ? kCoasterPi : -kCoasterPi) - b->fCornerAngle) * speed / divisor / span;
}

void DisableCoasterCarDrawSafe(uint32_t n) {
  tag_sMesh* mesh = MeshOf(n);
  if (!mesh) return;
  // The heads below are hidden even if the car's own drawing was already off.
  if (IsMeshDrawEnabled(mesh)) DisableMeshDraw(mesh);
  if (!mesh->model) return;
  for (uint32_t k = 1; k <= 255; ++k) {  // seat nodes are counted from 1
    const uint32_t node = FindNthDataNodeIndex(mesh->model, 128, k);
    if (node == 0xFFFFFFFFu) break;
    DisableRideHead(mesh, node);
  }
}

// ---- Trains into and out of use ----

void ActivateCoasterTrain(tag_sCoasterInstance* c, sTrainInstance* train) {
  // Does nothing until the track is marked TRACK_BUILT_ON. After that, calling it also marks the
  // whole coaster as running.
  if (!(c->sTrack.uiTrackFlags & TRACK_BUILT_ON)) return;
  c->uiFlags |= COASTER_RUNNING;
  train->uiFlags |= TRAIN_ON_TRACK;
  const uint32_t cars = CarsOf(c, train);
  for (uint32_t k = 0; k < cars; ++k) train->psFirstCar[k].uiReserved = 0;
  for (uint32_t k = cars; k-- > 0;) {
    sCarInstance& car = train->psFirstCar[k];
    car.uiFlags |= CAR_ON_TRACK;
    if (tag_sMesh* mesh = MeshOf(car.uiMeshInstance)) EnableMeshDraw(mesh);
    // Points the riding and boarding lists back at their own buffers and empties both, so no
    // passenger is carried over from an earlier run.
    car.pRidingList = car.pSeatListA;
    car.pBoardingList = car.pSeatListB;
    car.uiNumRiding = car.uiNumBoarding = 0;
    if (!Bends(car))
      if (tag_sRideAnimSet* set = SetOf(car.uiMeshInstance)) SetCurRideAnim(set, 5, 0, 0, 1.0f, 0);
  }
  StartTrainSounds(c, train, 0);
}

void DeactivateCoasterTrain(tag_sCoasterInstance* c, sTrainInstance* train) {
  const uint32_t cars = CarsOf(c, train);
  for (uint32_t k = 0; k < cars; ++k) {
    sCarInstance& car = train->psFirstCar[k];
    car.uiFlags &= ~CAR_ON_TRACK;
    if (tag_sMesh* mesh = MeshOf(car.uiMeshInstance); mesh && IsMeshDrawEnabled(mesh)) DisableMeshDraw(mesh);
  }
  // The train's sounds are stopped while TRAIN_ON_TRACK is still set. COASTER_RUNNING isn't
  // touched, since other trains may go on running.
  StopTrainSounds(c, train);
  train->uiFlags &= ~TRAIN_ON_TRACK;
}

// Goes through all the type's train slots, not just the active ones, so trains above a lowered
// count are switched off. Trains already in the right state are skipped, which makes repeated
// calls harmless.
void UpdateCoasterTrainsActive(tag_sCoasterInstance* c) {
  if (!c->psType || !c->sTrack.psTrains) return;
  const bool running = (c->uiFlags & COASTER_RUNNING) != 0;
  for (uint32_t i = 0; i < c->psType->uiMaxTrains; ++i) {
    sTrainInstance* t = &c->sTrack.psTrains[i];
    if (i < c->sTrack.uiNumActiveTrains && !(t->uiFlags & TRAIN_ACTIVE)) {
      // TRAIN_RECALC makes the next UpdateCoasterTrainPosns work out the car distances before it
      // uses them.
      t->uiFlags |= TRAIN_ACTIVE | TRAIN_RECALC;
      if (running && (c->sTrack.uiTrackFlags & TRACK_BUILT_ON)) ActivateCoasterTrain(c, t);
    } else if (i >= c->sTrack.uiNumActiveTrains && (t->uiFlags & TRAIN_ACTIVE)) {
      t->uiFlags &= ~TRAIN_ACTIVE;
      if (running) DeactivateCoasterTrain(c, t);
    }
  }
}

// Car 0 is the front one, so distances are positive ahead of the centre car and negative behind
// it. With five cars, centre 2, and front, standard and end spacings of 4, 3 and 5, they come out
// as 7, 3, 0, -3 and -8.
void RecalcDistancesFromCentreCar(tag_sCoasterInstance* c, sTrainInstance* train) {
  const uint32_t cars = CarsOf(c, train);
  if (!cars || !c->psType) return;
  const tag_sCoasterType* type = c->psType;
  const float s = Spacing(c->sTrack);
  auto spacing = [&](uint32_t k) {
    return k == 0 ? type->fFrontCarSpacing : k + 1 == cars ? type->fEndCarSpacing : type->fStdCarSpacing;
  };
  const uint32_t centre = std::min(train->uiCentreCar, cars - 1);
  sCarInstance* car = train->psFirstCar;
  car[centre].fDistFromCentre = 0;
  for (uint32_t k = centre; k-- > 0;) car[k].fDistFromCentre = car[k + 1].fDistFromCentre + spacing(k);
  for (uint32_t k = centre + 1; k < cars; ++k) car[k].fDistFromCentre = car[k - 1].fDistFromCentre - spacing(k);
  for (uint32_t k = 0; k < cars; ++k) car[k].fSamplesFromCentre = car[k].fDistFromCentre / s;
}

// Finds the train's two ends in samples from the centre car's place. They aren't wrapped, so the
// front can lie past the track length and the rear below 0; HandleCollisions compares them in that
// form.
void GetTrainFrontAndRearSamples(tag_sCoasterInstance* c, sTrainInstance* train) {
  const uint32_t cars = CarsOf(c, train);
  if (!cars) return;
  const float s = Spacing(c->sTrack);
  const sCarInstance& front = train->psFirstCar[0];
  const sCarInstance& rear = train->psFirstCar[cars - 1];
  train->fFrontPos = train->fPosition + (front.fDistFromCentre + (front.psCarType ? front.psCarType->fFrontDistance : 0)) / s;
  train->fRearPos = train->fPosition + (rear.fDistFromCentre - (rear.psCarType ? rear.psCarType->fRearDistance : 0)) / s;
}

// Places each further train one release interval ahead of the one before, measured in travel time
// at the sampled speeds. Only fRearCarPos is set here; UpdateCoasterTrainPosns turns it into car
// positions.
void SpreadTrainsOnTrack(tag_sCoasterInstance* c, uint32_t) {
  sCoasterTrackParams& t = c->sTrack;
  const uint32_t n = ActiveTrains(c);
  if (!n) return;
  for (uint32_t i = 0; i < n; ++i) {
    sTrainInstance& train = t.psTrains[i];
    const uint32_t cars = CarsOf(c, &train);
    train.fRearCarPos = cars ? train.psFirstCar[cars - 1].fTrackPos : 0;
    if (train.fRearCarPos < 0) train.fRearCarPos += t.fTrackLength;
  }
  t.psFirstPersonTrain = &t.psTrains[0];
  if (n == 1 || !t.uiNumSamples || !t.psSamples || !(t.fTrackLength > 0)) return;
  // The release rate is in milliseconds, while the walk below adds up seconds.
  const float d = static_cast<float>(c->psType->uiTrainReleaseRate) / 1000;
  const float s = Spacing(t);
  float from = t.psTrains[0].fRearCarPos;
  for (uint32_t i = 1; i < n; ++i) {
    int32_t whole = 0;
    const float phi = ModF(from, &whole);
    uint32_t h = static_cast<uint32_t>(std::clamp<int32_t>(whole, 0, static_cast<int32_t>(t.uiNumSamples) - 1));
    // The first sample is only partly left to travel. tau is the time used up to the end of sample
    // h, step the time for the whole of that sample, and part the share of it that was travelled.
    float tau = (1 - phi) * s / t.psSamples[h].fSpeed;
    float step = tau, part = 1 - phi;
    // One lap at most, however slow the samples.
    for (uint32_t steps = 0; d > tau && steps < t.uiNumSamples; ++steps) {
      h = (h + 1) % t.uiNumSamples;
      step = s / t.psSamples[h].fSpeed;
      tau += step;
      part = 1;
    }
    float at = static_cast<float>(h) + 1;
    // Steps back from the end of the sample by the time overshot. With d 2, spacing 3, speed 2 and
    // a start at 10.5, tau reaches 2.25 at place 12, and 0.25 / 1.5 of a sample back gives 11.83.
    // An infinite step, from a sample with speed 0, is left out.
    if (d <= tau && step > 0 && std::isfinite(step)) at -= part * (tau - d) / step;
    at = std::fmod(at + t.fTrackLength, t.fTrackLength);
    if (!std::isfinite(at)) at = 0;
    t.psTrains[i].fRearCarPos = at;
    from = at;
  }
}

// Builds each train from its rear car forwards, so fRearCarPos must be set beforehand. The
// distances from the centre car have to be current before the train's ends are found, which is why
// the recalculation comes first.
void UpdateCoasterTrainPosns(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  const float s = Spacing(t);
  for (uint32_t i = 0, n = ActiveTrains(c); i < n; ++i) {
    sTrainInstance* train = &t.psTrains[i];
    const uint32_t cars = CarsOf(c, train);
    if (!cars) continue;
    if (train->uiFlags & TRAIN_RECALC) RecalcDistancesFromCentreCar(c, train);
    sCarInstance* car = train->psFirstCar;
    car[cars - 1].fTrackPos = train->fRearCarPos;
    for (uint32_t k = cars - 1; k-- > 0;) {
      const float front = car[k + 1].psCarType ? car[k + 1].psCarType->fFrontDistance : 0;
      const float rear = car[k].psCarType ? car[k].psCarType->fRearDistance : 0;
      // Neighbouring cars touch end to end: a front distance of 2 and a rear distance of 2.5 at
      // spacing 3 put the next car 1.5 samples ahead.
      car[k].fTrackPos = car[k + 1].fTrackPos + (front + rear) / s;
    }
    train->fPosition = car[std::min(train->uiCentreCar, cars - 1)].fTrackPos;
    GetTrainFrontAndRearSamples(c, train);
    float sum = 0;
    for (uint32_t k = 0; k < cars; ++k) sum += SpeedAt(t, Wrap(t, car[k].fTrackPos));
    // The train starts at the mean of the sampled speeds under its cars, not at the centre car's
    // speed alone.
    train->fSpeed = sum / static_cast<float>(cars);
    train->uiFlags &= ~TRAIN_RECALC;
  }
}

void HandleCollisions(tag_sCoasterInstance* c, sTrainInstance* train) {
  const uint32_t n = ActiveTrains(c);
  if (n < 2) return;
  const uint32_t i = static_cast<uint32_t>(train - c->sTrack.psTrains);
  // Trains are numbered in running order, so the next number is the train ahead and the last train
  // follows train 0.
  sTrainInstance* ahead = &c->sTrack.psTrains[(i + 1) % n];
  float rear = ahead->fRearPos;
  // The train ahead has already begun a new lap, so a lap is added before comparing. On a track of
  // 200, a rear at 2 counts as 202 for a train whose front is at 198.
  if (ahead->fPosition < train->fPosition) rear += c->sTrack.fTrackLength;
  if (!(rear < train->fFrontPos) || !(ahead->fSpeed < train->fSpeed)) return;
  const float a = ahead->fSpeed, b = train->fSpeed;
  // Speeds are exchanged while their sum is kept: 10 running into 4 becomes 6 and 8. The train
  // ahead is then the faster one, so the same contact isn't handled again at once.
  train->fSpeed = (2 * a + b) / 3;
  ahead->fSpeed = (2 * b + a) / 3;
  ahead->uiFlags |= TRAIN_BUMPED;
  // The new speeds differ by a third of the old difference, so the sound needs a closing speed
  // above 3.
  if (std::fabs(ahead->fSpeed - train->fSpeed) > 1) PlayCollisionSound(c, train);
}

float SetCarOrientation(sCarInstance* car, const sCoasterOrientation* o, s3DPoint* offset) {
  sMatrix m{};
  SetLMatrixIdentityNoTrans(&m);
  const float angles[3] = {o->fBank, o->fPitch, o->fDirection};
  RotateLMatrixXYZNoTrans(&m, ROTATE_ZXY, angles);
  tag_sMesh* mesh = MeshOf(car->uiMeshInstance);
  // A car without a model still gets its offset turned and its sForward set, as both come from the
  // matrix alone.
  if (tag_sMiniNode* root = mesh && mesh->model && mesh->model->p_Root ? V3E2At<tag_sMiniNode>(mesh->model->p_Root) : nullptr) {
    for (int k = 0; k < 12; ++k) root->s_Matrix.m[k] = m.m[k];
  }
  if (offset) {
    const s3DPoint v = *offset;
    offset->x = v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8];
    offset->y = v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9];
    offset->z = v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10];
  }
  // The turned z axis is the car's forward direction. AccumulateBendAngles measures against it, so
  // it must be set before the car is bent.
  car->sForward = {m.m[8], m.m[9], m.m[10]};
  return car->sForward.z;
}

// ---- The motion pass ----

namespace {

// Speed limits shared by all trains of one tick. StepTrain writes approach and PlaceCars reads it,
// so it is one value for the coaster, not one per train.
struct Frame {
  float minSpeed, winchSpeed, maxSpeed;
  float approach;  // the approach factor of the last train stepped in the final approach
};

// Removes the work list's first entry.
void PopFirst(uint32_t* list, uint32_t& count) {
  // The list must not be empty, or count would wrap round below 0.
  for (uint32_t k = 1; k < count; ++k) list[k - 1] = list[k];
  --count;
}

// Puts a train back so the list stays ordered by time left, most first.
void PutBack(const sCoasterTrackParams& t, uint32_t* list, uint32_t& count, uint32_t train) {
  uint32_t at = 0;
  while (at < count && t.psTrains[list[at]].fTimeLeft >= t.psTrains[train].fTimeLeft) ++at;
  // The train goes behind those with the same time left, so equal trains take turns. Stepping the
  // one with the most time left keeps the trains close to the same moment, which the collision
  // test needs.
  for (uint32_t k = count; k > at; --k) list[k] = list[k - 1];
  list[at] = train;
  ++count;
}

// One half-sample step of the list's first train; false when its frame is over.
bool StepTrain(tag_sCoasterInstance* c, sTrainInstance* train, Frame& f) {
  sCoasterTrackParams& t = c->sTrack;
  const tag_sCoasterType* type = c->psType;
  const float s = Spacing(t);
  const uint32_t cars = CarsOf(c, train);
  // A train held in the station is pulled at half the winch speed.
  const float winch = (train->uiFlags & TRAIN_IN_STATION) && (train->uiFlags & TRAIN_HELD) ? f.winchSpeed / 2 : f.winchSpeed;
  bool winched = false, beyond = false;
  float sum = 0;
  for (uint32_t k = 0; k < cars; ++k) {
    sCarInstance& car = train->psFirstCar[k];
    if (!(car.uiFlags & CAR_ON_TRACK)) continue;
    const float p = Wrap(t, car.fSamplesFromCentre + train->fPosition);
    // Looks half a sample ahead of the car's present place. Together with sLastPos this gives the
    // height change for the speed and the length of the step.
    PointAt(c, Wrap(t, p + 0.5f), &car.sNextPos);
    const bool onWinch = OnWinch(t, p);
    if (onWinch)
      car.uiFlags |= CAR_ON_WINCH;
    else
      car.uiFlags &= ~CAR_ON_WINCH;
    winched |= onWinch;
    if (p > t.fBankFadeStart) beyond = true;
    // Each car starts from the train's common speed and adds the effect of its own slope. The mean
    // is taken below, so a train lying over a crest is slowed by some cars and pushed by others.
    sum += GetCarWantedSpeedAtHeight(type, train->fSpeed, onWinch ? winch : f.minSpeed, car.sLastPos.y, car.sNextPos.y);
  }
  float v = train->uiNumCars ? sum / static_cast<float>(train->uiNumCars) : 0;
  // A bumped train skips the slowing into the station, so it can move clear of the one that hit
  // it.
  if (beyond && !(train->uiFlags & TRAIN_BUMPED) && cars) {
    const float span = t.fTrackLength - t.fBankFadeStart;
    // The front car's progress from the fade start to the track's end. It goes above 1 once that
    // car is past the end, and below 0 when the centre car is on a new lap while a rear car is
    // still finishing the old one. A zero span gives 2. All these cases use the plain winch speed.
    const float a = span != 0 ? (train->psFirstCar[0].fDistFromCentre / s + train->fPosition - t.fBankFadeStart) / span : 2.0f;
    float k = 1;
    if (a >= 0 && a <= 1) {
      // The fourth power keeps the slowing small until late. Half way, k is 0.0625, so a speed of
      // 20 with a winch speed of 5 drops only to about 19.06; at the end the winch speed is
      // reached in full.
      k = a * a * a * a;
      v = v * (1 - k) + winch * k;
    } else {
      v = winch;
    }
    f.approach = k;
    train->uiFlags |= TRAIN_FINAL_APPROACH;
  } else {
    train->uiFlags &= ~TRAIN_FINAL_APPROACH;
    if (t.psSamples && t.uiNumSamples && (t.psSamples[SampleIndex(t, Wrap(t, train->fPosition))].uiFlags & SAMPLE_SLOW))
      v *= type->fFrictionMultiplier;
  }
  if (winched)
    train->uiFlags |= TRAIN_ON_WINCH;
  else
    train->uiFlags &= ~TRAIN_ON_WINCH;
  // One car on the winch is enough to raise the whole train's lower limit to the winch speed. The
  // upper limit is applied last and wins if the two conflict.
  const float u = std::min(f.maxSpeed, std::max(v, winched ? winch : f.minSpeed));
  const sCarInstance& ref = train->psFirstCar[std::min(train->uiCentreCar, cars ? cars - 1 : 0)];
  const float d = cars ? Distance(ref.sLastPos, ref.sNextPos) : 0;
  // Speed is taken to change evenly over the step, so its mean gives the time: a distance of 1.1
  // while going from 10 to 12 takes 0.1.
  const float pace = (train->fSpeed + u) * 0.5f;
  bool more = true;
  // A step that covers no distance or is taken at no speed ends the train's frame.
  const float time = d > 0 && pace > 0 ? d / pace : 0;
  if (!(time > 0) || !std::isfinite(time)) {
    more = false;
  } else if (train->fTimeLeft <= time) {
    // The frame ends inside this step, so only part of it is taken. With 0.04 of 0.1 left, w is
    // 0.4, the speed goes from 10 to 10.8, and the distance of 0.416 out of 1.1 moves the train
    // about 0.19 samples.
    const float w = train->fTimeLeft / time;
    const float reached = train->fSpeed * (1 - w) + u * w;
    train->fPosition = std::min(train->fPosition, t.fTrackLength) + 0.5f * ((train->fSpeed + reached) * 0.5f * train->fTimeLeft / d);
    train->fSpeed = std::min(f.maxSpeed, reached);
    more = false;
  } else {
    train->fTimeLeft -= time;
    train->fPosition += 0.5f;
    train->fSpeed = u;
    // The end of this step becomes the start of the next; without this the next distance and
    // height change would be measured from the wrong place.
    for (uint32_t k = 0; k < cars; ++k) train->psFirstCar[k].sLastPos = train->psFirstCar[k].sNextPos;
  }
  // Slow trains lose 5 percent per step, not per second, and come to a full stop below 0.01
  // instead of creeping on.
  if (train->fSpeed < 2) {
    train->fSpeed *= 0.95f;
    if (train->fSpeed < 0.01f) train->fSpeed = 0;
  }
  // The ends must be up to date before they are compared, and the position is wrapped only
  // afterwards, so both still belong to the same lap.
  GetTrainFrontAndRearSamples(c, train);
  HandleCollisions(c, train);
  if (t.fTrackLength > 0) train->fPosition = std::fmod(train->fPosition, t.fTrackLength);
  // The bump mark lasts until the train is between the station's end and the fade start, which
  // lets it slow normally on its next approach.
  if (train->fPosition > t.fStationEnd && train->fPosition < t.fBankFadeStart) train->uiFlags &= ~TRAIN_BUMPED;
  return more;
}

// The time, in milliseconds, a train needs to reach the next one at the sampled speeds.
float TimeToNextTrain(const sCoasterTrackParams& t, const sTrainInstance& train, const sTrainInstance& next) {
  const int32_t n = static_cast<int32_t>(t.uiNumSamples);
  if (!n) return 0;
  int32_t a = 0, b = 0;
  ModF(train.fPosition, &a);
  if (a < 0 || train.fPosition < 0) a = 0;
  // A next train at a negative position counts as standing at the last sample.
  if (next.fPosition < 0) {
    if (!(train.fPosition > 0)) return 0;
    b = n - 1;
  } else {
    ModF(next.fPosition, &b);
    // The next train is numerically behind, so the count runs through the end of the track. With
    // 100 samples, going from 90 to 10 makes b 109 and adds up samples 90 to 108.
    if (train.fPosition > next.fPosition) b += n - 1;
  }
  b = std::min(b, a + n);  // one lap at most
  float sum = 0;
  // The index wraps here because b may lie past the last sample.
  for (int32_t k = a; k < b; ++k) sum += t.fSampleSpacing / t.psSamples[k % n].fSpeed;
  return 1000 * sum;
}

void PlaceCars(tag_sCoasterInstance* c, sTrainInstance* train, const Frame& f) {
  sCoasterTrackParams& t = c->sTrack;
  const uint32_t cars = CarsOf(c, train);
  const uint32_t centre = std::min(train->uiCentreCar, cars ? cars - 1 : 0);
  uint32_t winched = 0;
  for (uint32_t k = 0; k < cars; ++k) {
    sCarInstance& car = train->psFirstCar[k];
    if (!(car.uiFlags & CAR_ON_TRACK)) {
      car.fTrackPos = 0;
      continue;
    }
    if (car.uiFlags & CAR_ON_WINCH) ++winched;
    car.fTrackPos = Wrap(t, car.fSamplesFromCentre + train->fPosition);
    s3DPoint at{};
    // The orientation goes into a buffer shared by the whole track and is overwritten by the next
    // car, so it has to be used within this pass of the loop.
    InterpolateCoasterSpline(c, car.fTrackPos, &at, &t.sInterpOrientation);
    if (tag_sMesh* mesh = MeshOf(car.uiMeshInstance)) {
      const float lift = car.psCarType ? car.psCarType->fYOffset : 0;
      if (lift != 0) {
        // The lift is turned with the car, so a banked car is moved along its own up direction and
        // not straight up.
        s3DPoint offset{0, lift, 0};
        SetCarOrientation(&car, &t.sInterpOrientation, &offset);
        at.x += offset.x, at.y += offset.y, at.z += offset.z;
      } else {
        SetCarOrientation(&car, &t.sInterpOrientation, nullptr);
      }
      SetMeshPosition(mesh, at.x, at.y, at.z);
      if (!Bends(car))
        if (tag_sRideAnimSet* set = SetOf(car.uiMeshInstance))
          UpdateRideAnimSpeedImmediate(set, train->fSpeed * (car.psCarType ? car.psCarType->fAnimSpeedMultiplier : 0), 0);
    }
    if (k == centre) train->sCentreCarPos = at;
    if (k == 0) train->sFrontCarPos = at;
    // Bending needs this frame's fTrackPos and sForward, so it comes after the car has been placed
    // and turned.
    if (Bends(car)) BendCarToTrack(c, &car);
  }
  if (train->uiFlags & TRAIN_FINAL_APPROACH) {
    SetTrainSoundState(train, 8, (static_cast<uint32_t>(f.approach) + 1) * 50);
  } else if (winched && c->fSpeedScale != 0) {
    const uint32_t per = c->psType->uiCarsPerTrain ? c->psType->uiCarsPerTrain : 1;
    // The level is the share of cars on the winch: 3 of 6 give 50. Above 30 percent of the top
    // speed, state 4 is used instead of 2.
    SetTrainSoundState(train, f.maxSpeed > 0 && train->fSpeed / f.maxSpeed > 0.3f ? 4 : 2, winched * 100 / per);
  } else {
    SetTrainSoundState(train, 16, 100);
  }
}

}  // namespace

// Moves all trains by the time since the last tick, then places the cars. The trains advance in
// turns through a list ordered by time left, not one after another for the whole frame, so bumps
// are found between trains at nearly the same moment.
void CoasterCarRideTrackTick(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  const uint32_t now = GetRideAnimTime(0);
  float dt = 0;
  // The first tick has no earlier time to measure from, so it only leaves its mark and moves
  // nothing.
  if (!(c->uiFlags & COASTER_MOTION_STAMPED)) {
    c->uiFlags |= COASTER_MOTION_STAMPED;
  } else {
    // Unsigned subtraction gives the right difference even when the millisecond clock wraps round.
    dt = static_cast<float>(static_cast<uint32_t>(now - t.uiMotionTime)) / 1000;
  }
  const uint32_t n = ActiveTrains(c);
  if (!n || !c->psType || !t.puiTrainWords) {
    // The time is stored even though nothing moves, so trains that appear later don't jump by the
    // whole idle period.
    t.uiMotionTime = now;
    return;
  }
  Frame f{c->psType->fMinSpeed * c->fSpeedScale, c->psType->fWinchSpeed * c->fSpeedScale, c->fMaxSpeed, 0};
  t.psFirstPersonTrain = &t.psTrains[0];
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sTrainInstance* train = &t.psTrains[i];
    if (!(train->uiFlags & TRAIN_ON_TRACK)) continue;
    train->fTimeLeft = dt;
    for (uint32_t k = 0, cars = CarsOf(c, train); k < cars; ++k) {
      sCarInstance& car = train->psFirstCar[k];
      // Gives StepTrain its starting point. Later steps carry it on from sNextPos.
      if (car.uiFlags & CAR_ON_TRACK) PointAt(c, Wrap(t, car.fDistFromCentre / Spacing(t) + train->fPosition), &car.sLastPos);
    }
    // All trains start with the same time left, so the list is in order from the beginning.
    t.puiTrainWords[count++] = i;
  }
  while (count) {
    const uint32_t i = t.puiTrainWords[0];
    PopFirst(t.puiTrainWords, count);
    if (StepTrain(c, &t.psTrains[i], f)) PutBack(t, t.puiTrainWords, count, i);
  }
  // Cars are placed only after the list is empty, because stepping one train can still change the
  // speed of another through a bump.
  for (uint32_t i = 0; i < n; ++i)
    if (t.psTrains[i].uiFlags & TRAIN_ON_TRACK) PlaceCars(c, &t.psTrains[i], f);
  for (uint32_t i = 0; i < n; ++i)
    if (t.psTrains[i].fPosition < t.psFirstPersonTrain->fPosition) t.psFirstPersonTrain = &t.psTrains[i];
  for (uint32_t i = 0; i < n; ++i) {
    sTrainInstance& train = t.psTrains[i];
    // A held train is let go once the train ahead is at least one release interval away in travel
    // time.
    if ((train.uiFlags & TRAIN_HELD) &&
        TimeToNextTrain(t, train, t.psTrains[(i + 1) % n]) >= static_cast<float>(c->psType->uiTrainReleaseRate))
      train.uiFlags &= ~TRAIN_HELD;
  }
  t.uiMotionTime = now;
}

// ---- Bending ----

namespace {

// The car's place and flat forward direction, against which the curve is measured. f is the car's
// fraction between two samples; using it for every point puts them whole samples away from the
// car.
struct BendFrame {
  s3DPoint at;
  s3DPoint forward;
  float f;
};

float Clamp(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

float Elevation(const tag_sCoasterInstance* c, uint32_t j) {
  // An index past the last sample counts as not slow, so callers may ask for j + 1 without a
  // check.
  const sCoasterTrackParams& t = c->sTrack;
  const bool slow = j < t.uiNumSamples && (t.psSamples[j].uiFlags & SAMPLE_SLOW);
  return slow ? c->psType->fBendElevationHigh : c->psType->fBendElevationLow;
}

void BendStep(const tag_sCoasterInstance* c, const BendFrame& fr, uint32_t j, bool ahead, float* h, float* v, float* e) {
  s3DPoint q{};
  GetLinearSamplePosn(c, static_cast<int32_t>(j), fr.f, &q);
  s3DPoint dir{q.x - fr.at.x, 0, q.z - fr.at.z};
  const float flat = std::sqrt(dir.x * dir.x + dir.z * dir.z);
  NormaliseVectorXZ(&dir);
  const float* clamps = gBendAngleClamps + (ahead ? 4 : 0);
  const float dot = Clamp(dir.x * fr.forward.x + dir.z * fr.forward.z, clamps[0], clamps[1]);
  float a = std::acos(dot);
  // acos loses the side, so the sign comes from the cross product: a point towards +x seen from a
  // car facing +z gives a negative angle.
  if (fr.forward.z * dir.x - fr.forward.x * dir.z > 0) a = -a;
  const float rise = q.y - fr.at.y, length = std::sqrt(flat * flat + rise * rise);
  // The cosine of the slope is the flat distance over the full one: flat 4 and rise 3 give 0.8,
  // about 0.64 radians. At zero distance the slope counts as level.
  float b = std::acos(Clamp(length > 0 ? flat / length : 1.0f, clamps[2], clamps[3]));
  if (rise > 0) b = -b;
  if (ahead) b = -b;
  *h = a, *v = b;
  *e = Elevation(c, j) * (1 - fr.f) + Elevation(c, j + 1) * fr.f;
}

// A sample count from a distance, at least 0 and at most the room left.
uint32_t SamplesFor(float distance, float spacing, uint32_t room) {
  // One sample more than fits, so the end of the car is covered: 7 at spacing 3 gives 3. A NaN or
  // a clearly negative distance gives 0.
  const float n = std::floor(distance / spacing) + 1;
  if (!(n > 0)) return 0;
  return n >= static_cast<float>(room) ? room : static_cast<uint32_t>(n);
}

}  // namespace

// Fills the arrays from the rear of the car to its front. With 3 samples behind and the car at
// sample 10, entries 0 to 2 stand for samples 7 to 9, entry 3 for the car itself and entry 4 for
// sample 11. Early returns leave uiUsed at 0, which BendCarToTrack takes as nothing to bend.
void AccumulateBendAngles(const tag_sCoasterInstance* c, const sCarInstance* car, sBendArrays* out) {
  *out = sBendArrays{};
  const sCoasterTrackParams& t = c->sTrack;
  if (!t.psSamples || !t.uiNumSamples || !car->psCarType) return;
  const float s = Spacing(t);
  int32_t whole = 0;
  BendFrame fr{};
  fr.f = ModF(car->fTrackPos, &whole);
  const uint32_t i = static_cast<uint32_t>(std::clamp<int32_t>(whole, 0, static_cast<int32_t>(t.uiNumSamples) - 1));
  GetLinearSamplePosn(c, static_cast<int32_t>(i), fr.f, &fr.at);
  fr.forward = car->sForward;
  NormaliseVectorXZ(&fr.forward);
  // The arrays hold at most kBendSamples entries: behind, the car's own, ahead.
  const uint32_t nb = SamplesFor(car->psCarType->fRearDistance, s, kBendSamples - 1);
  // The front gets only the room left by the rear and the car's own entry, so the total can't
  // exceed kBendSamples.
  const uint32_t na = SamplesFor(car->psCarType->fFrontDistance, s, kBendSamples - 1 - nb);
  for (uint32_t k = 0; k < nb; ++k) {
    if (i + k < nb) continue;  // before the track's start: left 0
    BendStep(c, fr, i - nb + k, false, &out->afHorizontal[k], &out->afVertical[k], &out->afElevation[k]);
  }
  // The car's own entry gets just an elevation; its angles stay 0, so the model isn't turned at
  // its centre.
  out->afElevation[nb] = Elevation(c, i) * (1 - fr.f) + Elevation(c, i + 1) * fr.f;
  for (uint32_t k = 0; k < na; ++k) {
    const uint32_t j = i + 1 + k;
    if (j + 1 >= t.uiNumSamples) break;  // past the track's end: left 0
    BendStep(c, fr, j, true, &out->afHorizontal[nb + 1 + k], &out->afVertical[nb + 1 + k], &out->afElevation[nb + 1 + k]);
  }
  out->uiCentre = nb;
  out->uiUsed = nb + 1 + na;
}

// Reads the vertices from the master model and writes them to the car's own copy. Bending the copy
// in place would add each frame's bend to the one before.
void BendCarToTrack(tag_sCoasterInstance* c, sCarInstance* car) {
  tag_sMesh* mesh = MeshOf(car->uiMeshInstance);
  if (!mesh || !mesh->model || !mesh->master || !mesh->master->model || !car->psCarType) return;
  tag_sV3E2Header* drawn = mesh->model;
  const tag_sV3E2Header* unbent = mesh->master->model;
  const uint32_t node = car->psCarType->uiBendNode;
  if (node >= drawn->us_NumFullNodes || node >= unbent->us_NumFullNodes || !drawn->p_Nodes || !unbent->p_Nodes) return;
  tag_sNode* target = V3E2At<tag_sNode>(drawn->p_Nodes) + node;
  const tag_sNode* source = V3E2At<const tag_sNode>(unbent->p_Nodes) + node;
  // A model without its own vertices would bend the shared master: leave it straight.
  if (target->ul_Flags & 0x200 || !target->p_Positions || !source->p_Positions || target->p_Positions == source->p_Positions)
    return;
  sBendArrays arrays;
  AccumulateBendAngles(c, car, &arrays);
  if (!arrays.uiUsed) return;
  const float s = Spacing(c->sTrack);
  const float* from = V3E2At<const float>(source->p_Positions);
  float* to = V3E2At<float>(target->p_Positions);
  // The smaller count keeps both reading and writing inside their arrays if the two models differ.
  const uint32_t count = std::min(source->us_NumPositions, target->us_NumPositions);
  auto read = [&](const float* values, float place) {
    const float last = static_cast<float>(arrays.uiUsed - 1);
    // Vertices beyond the covered stretch use the first or last entry, so the car's ends aren't
    // extrapolated.
    place = Clamp(place, 0, last);
    const uint32_t k = static_cast<uint32_t>(place);
    const float w = place - static_cast<float>(k);
    return k + 1 < arrays.uiUsed ? values[k] * (1 - w) + values[k + 1] * w : values[k];
  };
  for (uint32_t v = 0; v < count; ++v) {
    // Positions are stored in blocks of twelve floats: four x, four y, then four z. Vertex 6 has
    // its x at 14, its y at 18 and its z at 22.
    const uint32_t at = (v / 4) * 12 + v % 4;
    const float x = from[at], y = from[at + 4], z = from[at + 8];
    // Turns the vertex's z into a place in the arrays: with centre 3 and spacing 3, a z of -4.5
    // gives 1.5, half way between entries 1 and 2.
    const float place = (static_cast<float>(arrays.uiCentre) * s + z) / s;
    const float a = read(arrays.afHorizontal, place), b = read(arrays.afVertical, place), e = read(arrays.afElevation, place);
    // The vertex is raised first, then pitched about the x axis, and the result is turned about
    // the y axis below. Changing this order would change the shape.
    const float y1 = (y + e) * CoasterCos(b) - z * CoasterSin(b), z1 = (y + e) * CoasterSin(b) + z * CoasterCos(b);
    to[at] = x * CoasterCos(a) + z1 * CoasterSin(a);
    to[at + 4] = y1;
    to[at + 8] = z1 * CoasterCos(a) - x * CoasterSin(a);
  }
  KVProcessEmbeddedData(mesh);
}
