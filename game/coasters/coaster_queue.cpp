/*
 * Moves visitors through a coaster: from the station ring into the cars' boarding lists, over to
 * the riding lists when the train leaves, and at the next arrival into the ride ring, from which
 * the ride scripts take them. The scripts name a coaster by instance id, which is looked up in the
 * object table. HandleTrainLoading drives the exchange, using the station stretch set by
 * SetEntranceLinearSamples and the seats shared out by SetTrainCapacity. Boarding stops when the
 * ride ring lacks room for those already aboard, so an arriving train must unload before it loads.
 */
#include "game/coasters/coaster_queue.h"

#include <algorithm>
#include <utility>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_train.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/level_setup.h"
#include "game/view/data_nodes.h"

// All three serve as lower bounds in std::max, the first one too. The extern declarations in the
// header give these constants external linkage.
const int32_t gCoasterQueueSpaceLimit = 0, gKickPeepsFloor = 0, gCoasterCapacityFloor = 0;

// ---- Rings ----

namespace {

// Positions run from 1 to the capacity: with 8 places, 3 steps to 4 and 8 wraps to 1. The capacity
// must not be zero; callers check the position's range first, which rules that out.
uint32_t Step(const sWraparoundQueue* q, uint32_t p) { return p % q->uiCapacity + 1; }

// Signed, because count and pending together may exceed the capacity and an unsigned result would
// wrap to a huge number.
int32_t Room(const sWraparoundQueue* q) {
  return static_cast<int32_t>(q->uiCapacity) - static_cast<int32_t>(q->uiCount) - static_cast<int32_t>(q->uiPending);
}

// Slot 0 means the car has no model, so the result is null for it as for an empty slot.
tag_sMesh* CarMesh(const sCarInstance* car) {
  const uint32_t n = car->uiMeshInstance;
  tag_sRideAnimSet* set = n && n < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[n] : nullptr;
  return set ? set->mesh : nullptr;
}

// 0xFFFFFFFF stands for no seat node; ShowRider and HideRider then leave the model alone.
uint32_t SeatNode(const sCarInstance* car, uint32_t place) {
  const sCarType* t = car->psCarType;
  return t && t->puiSeatNodes && place < t->uiNumSeats ? t->puiSeatNodes[place] : 0xFFFFFFFFu;
}

void ShowRider(const sCarInstance* car, uint32_t place, uint32_t visitor) {
  tag_sMesh* mesh = CarMesh(car);
  const uint32_t node = SeatNode(car, place);
  if (mesh && node != 0xFFFFFFFFu) EnableRideHead(mesh, node, static_cast<int32_t>(visitor));
}

void HideRider(const sCarInstance* car, uint32_t place) {
  tag_sMesh* mesh = CarMesh(car);
  const uint32_t node = SeatNode(car, place);
  if (mesh && node != 0xFFFFFFFFu) DisableRideHead(mesh, node);
}

// Clamped to the type's cars per train, so loops over psFirstCar stay within that number; 0
// without a type or a car array.
uint32_t CarsOf(const tag_sCoasterInstance* c, const sTrainInstance* t) {
  const uint32_t most = c->psType ? c->psType->uiCarsPerTrain : 0;
  return t->psFirstCar ? std::min(t->uiNumCars, most) : 0;
}

// Counts free places in cars from to to, both inclusive. Cars with more boarders than seats in use
// are skipped, since the unsigned difference would wrap.
uint32_t SeatsToFill(const sTrainInstance* t, uint32_t from, uint32_t to, uint32_t cars) {
  uint32_t n = 0;
  for (uint32_t i = from; i <= to && i < cars; ++i) {
    const sCarInstance& car = t->psFirstCar[i];
    if (car.uiSeatsInUse > car.uiNumBoarding) n += car.uiSeatsInUse - car.uiNumBoarding;
  }
  return n;
}

// Covers all trains the type allows, not just the active ones, as an inactive train's riders would
// need ride queue room too.
uint32_t RidersAboard(const tag_sCoasterInstance* c) {
  uint32_t n = 0;
  const uint32_t trains = c->psType ? c->psType->uiMaxTrains : 0;
  for (uint32_t i = 0; c->sTrack.psTrains && i < trains; ++i) n += c->sTrack.psTrains[i].uiNumRiders;
  return n;
}

}  // namespace

// Overwrites the record without freeing a former buffer, so DestroyQueue must come first on a ring
// in use.
void AllocateQueue(sWraparoundQueue* q, uint32_t capacity) {
  *q = sWraparoundQueue{};
  q->uiCapacity = capacity;
  q->puiBuffer = capacity ? CoasterNew<uint32_t>(capacity) : nullptr;
  // With capacity 0 the ring counts as full and empty at once, so puts and takes are refused
  // without touching the null buffer.
  if (!q->puiBuffer) q->uiCapacity = 0;
  q->uiHead = q->uiTail = 1;
}

void DestroyQueue(sWraparoundQueue* q) {
  CoasterFree(q->puiBuffer);
  *q = sWraparoundQueue{};
}

int IsQueueFull(const sWraparoundQueue* q) { return Room(q) <= 0 ? 1 : 0; }

int QueuePut(sWraparoundQueue* q, uint32_t visitor) {
  if (IsQueueFull(q) || q->uiTail < 1 || q->uiTail > q->uiCapacity) return 0;
  q->puiBuffer[q->uiTail - 1] = visitor;
  q->uiTail = Step(q, q->uiTail);
  ++q->uiCount;
  return 1;
}

// 0 doubles as the empty answer, so 0 cannot serve as a visitor id.
uint32_t QueueTake(sWraparoundQueue* q) {
  if (!q->uiCount || q->uiHead < 1 || q->uiHead > q->uiCapacity) return 0;
  const uint32_t v = q->puiBuffer[q->uiHead - 1];
  q->puiBuffer[q->uiHead - 1] = 0;
  q->uiHead = Step(q, q->uiHead);
  --q->uiCount;
  return v;
}

// ---- The ride scripts' calls ----

tag_sCoasterInstance* CoasterOfInstanceID(uint32_t id) {
  return id >= 1 && id < static_cast<uint32_t>(kCoasterObjectTableSize) ? static_cast<tag_sCoasterInstance*>(gObjectTable[id])
                                                                       : nullptr;
}

uint32_t GetCoasterInstanceID(uint32_t scriptId) {
  for (const tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext)
    if (static_cast<uint32_t>(c->iScriptID) == scriptId) return c->uiInstanceID;
  // CoasterOfInstanceID turns 0 into null, so a failed lookup can be passed on to the other calls.
  return 0;
}

int32_t CoasterAddPeep(uint32_t id, int32_t peep) {
  if (tag_sCoasterInstance* c = CoasterOfInstanceID(id)) QueuePut(&c->sTrack.sStationQueue, static_cast<uint32_t>(peep));
  return 0;
}

int32_t CoasterGetQueueSpace(uint32_t id) {
  const tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  if (!c) return gCoasterQueueSpaceLimit;
  const sWraparoundQueue& q = c->sTrack.sStationQueue;
  // Measured against the limit for one train, not the ring's capacity. A lowered limit can fall
  // below the count: limit 10 with 12 waiting gives -2, reported as 0.
  const int32_t space = static_cast<int32_t>(q.uiLimit) - static_cast<int32_t>(q.uiPending) - static_cast<int32_t>(q.uiCount);
  return std::max(space, gCoasterQueueSpaceLimit);
}

int32_t CoasterGetPeep(uint32_t id) {
  tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  if (!c) return 0;
  sWraparoundQueue& q = c->sTrack.sRideQueue;
  // A mark of 0 never stops the taking, because the head of an allocated ring is at least 1.
  if (!q.uiCount || q.uiHead == q.uiMark) return 0;
  return static_cast<int32_t>(QueueTake(&q));
}

int32_t CoasterSetRepairState(uint32_t id, int32_t kind) {
  static constexpr uint32_t kModes[3] = {MODE_WORKING, MODE_HALTED, MODE_REPAIR};
  if (tag_sCoasterInstance* c = CoasterOfInstanceID(id); c && kind >= 0 && kind < 3) SetCoasterState(c, kModes[kind]);
  return 0;
}

int32_t CoasterSetOpenClosedState(uint32_t id, int32_t close) {
  tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  if (!c) return 0;
  const uint32_t state = c->uiState & 0xF;
  // Closing acts only on an open coaster, and opening only on one running empty or closing; an
  // edited coaster keeps its state.
  if (close) {
    if (state == STATE_OPEN) SetCoasterState(c, STATE_CLOSING);
  } else if (state == STATE_RUNNING_EMPTY || state == STATE_CLOSING) {
    SetCoasterState(c, STATE_OPEN);
  }
  return 0;
}

int32_t CoasterSetCapacity(uint32_t id, int32_t visitors) {
  tag_sCoasterInstance* c = CoasterOfInstanceID(id);
  if (!c || !c->psType) return 0;
  // Negative requests must become 0 before the cast, or they would turn into huge numbers and end
  // up as the maximum.
  uint32_t v = static_cast<uint32_t>(std::max(visitors, gCoasterCapacityFloor));
  v = std::min(v, c->psType->uiTotalSeats);
  if (c->sTrack.psTrains && c->sTrack.psTrains[0].psType) v = std::min(v, c->sTrack.psTrains[0].psType->uiSeatsPerTrain);
  if (v != c->sTrack.uiTrainCapacity) SetTrainCapacity(c, v, 0, 1);
  return 0;
}

// ---- The coaster's side ----

void HACKCoasterReturnLostPeep(tag_sCoasterInstance* c, uint32_t visitor) {
  if (!c) return;
  if (!QueuePut(&c->sTrack.sStationQueue, visitor)) QueuePut(&c->sTrack.sRideQueue, visitor);
}

void KickPeepsFromEntranceQueue(tag_sCoasterInstance* c) {
  sWraparoundQueue& station = c->sTrack.sStationQueue;
  sWraparoundQueue& ride = c->sTrack.sRideQueue;
  // Pending places enter the number of turns although they hold no visitor, so the loop may find
  // the ring empty before it ends. Limiting by the ride ring's room keeps visitors from being
  // taken without a place to go.
  int32_t n = std::min(static_cast<int32_t>(station.uiCount + station.uiPending), Room(&ride));
  n = std::max(n, gKickPeepsFloor);
  for (int32_t i = 0; i < n; ++i) {
    if (!station.uiCount) continue;
    const uint32_t v = QueueTake(&station);
    if (v && !IsQueueFull(&ride)) QueuePut(&ride, v);
  }
}

void SetEntranceLinearSamples(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  const tag_sTrackBrace* first = t.psFirstBrace;
  const tag_sTrackBrace* third = first && first->psNext ? first->psNext->psNext : nullptr;
  if (!third || !first->psInfo || !third->psInfo || !first->psInfo->uiNumControls || !third->psInfo->uiNumControls) return;
  const float b = first->psInfo->pasControls[0].fSampleIndex, e = third->psInfo->pasControls[0].fSampleIndex;
  // The stretch between the first and third brace shrinks towards its middle by the fraction a.
  // With b = 0, e = 40 and a = 0.25, m is 20, the start 5 and the end 35. At a = 0 the whole
  // stretch remains, at a = 1 only its middle.
  const float m = (b + e) / 2, a = c->psType ? c->psType->fEntranceSizeInterval : 0.0f;
  t.fStationStart = b * (1 - a) + m * a;
  t.fStationEnd = e * (1 - a) + m * a;
}

// Gives the first and last car that overlap the station, both inclusive. With no overlap both are
// 0, which looks the same as car 0 alone, so the caller must test the train's position itself.
void GetCarsInStation(const tag_sCoasterInstance* c, const sTrainInstance* train, uint32_t* first, uint32_t* last) {
  const sCoasterTrackParams& t = c->sTrack;
  const uint32_t cars = CarsOf(c, train);
  uint32_t f = 0, l = 0;
  bool any = false;
  const float s = t.fSampleSpacing > 0 ? t.fSampleSpacing : 1.0f;
  for (uint32_t i = 0; i < cars; ++i) {
    const sCarInstance& car = train->psFirstCar[i];
    const float at = train->fPosition + car.fSamplesFromCentre;
    // Car lengths are divided by the sample spacing, since positions along the track are in
    // samples.
    const float front = at + (car.psCarType ? car.psCarType->fFrontDistance : 0) / s;
    const float rear = at - (car.psCarType ? car.psCarType->fRearDistance : 0) / s;
    if (front < t.fStationStart || rear > t.fStationEnd) continue;
    if (!any) f = i;
    l = i;
    any = true;
  }
  if (first) *first = f;
  if (last) *last = l;
}

void HandleTrainLoading(tag_sCoasterInstance* c, sTrainInstance* train) {
  const sCoasterTrackParams& t = c->sTrack;
  const bool open = (c->uiState & 0xF) == STATE_OPEN;
  const uint32_t cars = CarsOf(c, train);
  if (train->fFrontPos >= t.fStationStart && t.fStationEnd >= train->fRearPos) {
    // Runs once per visit. Riders and boarders use the same seat nodes, so unloading after
    // boarding would hide the new visitors' heads.
    if (!(train->uiFlags & TRAIN_IN_STATION)) UnloadTrain(c, train, 1);
    if (open && cars) {
      uint32_t f = 0, l = 0;
      GetCarsInStation(c, train, &f, &l);
      // Joins last frame's range with the present one, so cars that passed through between frames
      // still load: 0 to 1 followed by 2 to 3 loads 0 to 3.
      const uint32_t from = std::min(train->uiLoadFirstCar, f), to = std::min(std::max(train->uiLoadEndCar, l), cars - 1);
      train->uiSeatsToFill = SeatsToFill(train, from, to, cars);
      LoadTrain(c, train, from, to + 1 - from);
      train->uiLoadFirstCar = f;
      train->uiLoadEndCar = l;
    }
    train->uiFlags |= TRAIN_IN_STATION;
    return;
  }
  // The flag makes the departure steps below run once, on the first call after the train has left
  // the stretch.
  if (!(train->uiFlags & TRAIN_IN_STATION)) return;
  if (open && cars && train->uiLoadFirstCar < cars) {
    train->uiSeatsToFill = SeatsToFill(train, train->uiLoadFirstCar, cars - 1, cars);
    LoadTrain(c, train, train->uiLoadFirstCar, cars - train->uiLoadFirstCar);
  }
  train->uiLoadFirstCar = train->uiLoadEndCar = 0;
  for (uint32_t k = 0; k < cars; ++k) {
    sCarInstance& car = train->psFirstCar[k];
    // Swapping the pointers turns boarders into riders without copying. uiNumRiders stays, as it
    // counted them when they sat down.
    std::swap(car.pRidingList, car.pBoardingList);
    car.uiNumRiding = car.uiNumBoarding;
    car.uiNumBoarding = 0;
  }
  train->uiFlags &= ~TRAIN_IN_STATION;
}

void LoadTrain(tag_sCoasterInstance* c, sTrainInstance* train, uint32_t k, uint32_t n) {
  const uint32_t cars = CarsOf(c, train);
  if (k >= cars) return;
  n = std::min(n, cars - k);
  if (!train->uiSeatsToFill || !n) return;
  sWraparoundQueue& station = c->sTrack.sStationQueue;
  sWraparoundQueue& ride = c->sTrack.sRideQueue;
  while (station.uiCount) {
    // Every rider aboard must fit into the ride queue when the trains unload.
    if (Room(&ride) < static_cast<int32_t>(RidersAboard(c)) + 1) return;
    const uint32_t v = QueueTake(&station);
    if (!v) return;
    gLevelRandom = gLevelRandom * 214013u + 2531011u;
    // Uses the high bits, as the low bits of such a generator repeat after short periods. Each
    // draw also shifts the later numbers taken from gLevelRandom.
    const uint32_t start = (gLevelRandom >> 16) % n;
    bool seated = false;
    for (uint32_t i = 0; i < n && !seated; ++i) {
      // Tries each car of the range once from a random start, wrapping round: k = 2, n = 3 and
      // start = 2 visits cars 4, 2 and 3.
      sCarInstance& car = train->psFirstCar[k + (start + i) % n];
      if (car.uiNumBoarding >= car.uiSeatsInUse || !car.pBoardingList) continue;
      car.pBoardingList[car.uiNumBoarding] = v;
      ShowRider(&car, car.uiNumBoarding, v);
      ++car.uiNumBoarding;
      ++train->uiNumRiders;
      seated = true;
    }
    if (!seated) QueuePut(&ride, v);  // no seat after all: the visitor leaves rather than vanishes
    if (--train->uiSeatsToFill == 0) return;
  }
}

void UnloadTrain(tag_sCoasterInstance* c, sTrainInstance* train, int riding) {
  const uint32_t cars = CarsOf(c, train);
  for (uint32_t i = 0; i < cars; ++i) {
    sCarInstance& car = train->psFirstCar[i];
    uint32_t* list = riding ? car.pRidingList : car.pBoardingList;
    uint32_t& count = riding ? car.uiNumRiding : car.uiNumBoarding;
    const uint32_t seats = car.psCarType ? car.psCarType->uiNumSeats : 0;
    for (uint32_t j = 0; list && j < std::min(count, seats); ++j) {
      if (!IsQueueFull(&c->sTrack.sRideQueue)) QueuePut(&c->sTrack.sRideQueue, list[j]);
      HideRider(&car, j);
      if (train->uiNumRiders) --train->uiNumRiders;
      list[j] = 0;
    }
    count = 0;
  }
}

void SetCoasterCapacity(tag_sCoasterInstance* c, uint32_t n, uint32_t) {
  if (!n || !c->psType) return;
  n = std::min(n, c->psType->uiMaxTrains);
  const uint32_t state = c->uiState & 0xF;
  if (state == STATE_OPEN || state == STATE_CLOSING)
    for (uint32_t i = n; i < c->sTrack.uiNumActiveTrains && c->sTrack.psTrains; ++i) {
      // Trains being retired give up both boarders and riders, because each list is emptied
      // separately.
      UnloadTrain(c, &c->sTrack.psTrains[i], 0);
      UnloadTrain(c, &c->sTrack.psTrains[i], 1);
    }
  c->sTrack.uiNumActiveTrains = n;
}

// Bit 0 of flags applies v, where 0 means the type's full seats per train; cars = 0 keeps each
// train's length.
void SetTrainCapacity(tag_sCoasterInstance* c, uint32_t v, uint32_t cars, uint32_t flags) {
  const tag_sCoasterType* type = c->psType;
  if (!type) return;
  sCoasterTrackParams& t = c->sTrack;
  cars = std::min(cars, type->uiCarsPerTrain);  // never more cars than were made
  if (flags & 1) {
    if (!v) v = type->uiSeatsPerTrain;
    t.uiTrainCapacity = v;
  }
  for (uint32_t i = 0; t.psTrains && i < type->uiMaxTrains; ++i) {
    sTrainInstance* train = &t.psTrains[i];
    if ((train->uiFlags & TRAIN_RECALC) || (cars && cars != train->uiNumCars)) {
      if (cars) train->uiNumCars = cars;
      train->uiFirstCar = 0;
      // The lower middle for even lengths: 5 cars give index 2, 4 cars give 1.
      train->uiCentreCar = train->uiNumCars ? (train->uiNumCars - 1) / 2 : 0;
      if (train->uiNumCars) {
        RecalcDistancesFromCentreCar(c, train);
        GetTrainFrontAndRearSamples(c, train);
      }
    }
    if (flags & 1) {
      const uint32_t n = CarsOf(c, train);
      uint32_t k = 0;
      for (uint32_t j = 0; j < n; ++j) k += train->psFirstCar[j].psCarType == type->psCentreCarType;
      uint32_t r = v, j = 0;
      for (uint32_t m = 0; m < n; ++m) {
        sCarInstance& car = train->psFirstCar[m];
        uint32_t seats = 0;
        if (car.psCarType == type->psCentreCarType) {
          // Shares v over the cars of the centre type, the last taking what is left; others get
          // none. 10 visitors over 4 cars become 2, 2, 3 and 3.
          seats = j + 1 == k ? r : r / (k - j);
          r -= seats;
          ++j;
        }
        // A car never offers more seats than its lists hold.
        car.uiSeatsInUse = std::min(seats, car.psCarType ? car.psCarType->uiNumSeats : 0);
      }
    }
  }
  t.sStationQueue.uiLimit = t.uiTrainCapacity;
}
