// Track rides: the visitors waiting for, riding in and leaving the cars; launching cars, seating
// riders at the seat nodes of a car's mesh, unloading, and hiding a car with its riders.
#include <cstring>

#include "game/rides/bumper_rides.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"

namespace {

inline void Trace(const char*) {}

// Pops the head of the free list and clears it, so every field starts at 0, `next` included.
// Answers null once the pool has run out, and callers must test for that.
tagPEEPOFF* TakePeepEntry() {
  tagPEEPOFF* p = BumpAt<tagPEEPOFF>(gColList.freePeepNodes);
  if (!p) return nullptr;
  gColList.freePeepNodes = p->next;
  std::memset(p, 0, sizeof *p);
  return p;
}

void ReturnPeepEntry(tagPEEPOFF* p) {
  // The clearing comes before the linking, since it would otherwise wipe the new `next` and cut
  // off the rest of the free list. The entry must already be unlinked from its ride or car.
  std::memset(p, 0, sizeof *p);
  p->next = gColList.freePeepNodes;
  gColList.freePeepNodes = BumpOff(p);
}

tag_sMesh* MeshOf(int32_t instance) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(instance));
  return set && set->mesh && set->mesh->model ? set->mesh : nullptr;
}

void ShowMesh(int32_t instance, bool show) {
  tag_sRideAnimSet* set = GetRideFromID(static_cast<uint32_t>(instance));
  if (!set || !set->mesh) return;
  // A set that lies over cells is switched for its cell rectangle, whose corners are passed z
  // first, then x.
  if (set->flags & RSET_OVER_CELLS) {
    const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
    if (show)
      EnableMeshDraw(set->mesh, low, high);
    else
      DisableMeshDraw(set->mesh, low, high);
  } else if (show) {
    EnableMeshDraw(set->mesh);
  } else {
    DisableMeshDraw(set->mesh);
  }
}

}  // namespace

int32_t BumpDataNode(int32_t instance, uint32_t kind, int32_t id) {
  tag_sMesh* mesh = MeshOf(instance);
  if (!mesh || id < 0) return -1;
  const uint32_t index = FindDataNodeIndexByID(mesh->model, kind, static_cast<uint32_t>(id));
  // The search's all-ones "not found" becomes -1, so callers only need to test for a negative
  // index.
  return index == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(index);
}

// ---- Visitor lists ----

int32_t BMP_AddPeepToRideJoiningList(int32_t id, int32_t peep) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride || ride->state == 0) return 0;
  tagPEEPOFF* p = TakePeepEntry();
  if (!p) return 0;
  p->peep = peep;
  p->rideId = id;
  p->headNode = -1;
  // Entries go in at the front: visitors 5, 6, 7 joining in that order give the list 7, 6, 5, and
  // 7 later gets seat 1.
  p->next = ride->joining;
  ride->joining = BumpOff(p);
  return 1;
}

uint32_t BMP_AddPeepToRideLeavingList(int32_t id, int32_t peep) {
  // Unlike joining, leaving is accepted in any ride state, closed included.
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  tagPEEPOFF* p = TakePeepEntry();
  if (!p) {
    Trace("###WARNING### Peep List full. You've just lost a Peep\n");
    return 0;
  }
  p->peep = peep;
  p->rideId = id;
  p->headNode = -1;
  p->next = ride->leaving;
  ride->leaving = BumpOff(p);
  return BumpOff(p);
}

int32_t BMP_PollForPeeps(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  tagPEEPOFF* p = ride ? BumpAt<tagPEEPOFF>(ride->leaving) : nullptr;
  if (!p) return 0;
  ride->leaving = p->next;
  // The id is copied out first because returning the entry zeroes it.
  const int32_t peep = p->peep;
  ReturnPeepEntry(p);
  return peep;
}

// ---- Seats ----

void SetupHeadIDs(tagBUMP* car, int withEffect) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  tag_sMesh* mesh = MeshOf(car->mesh);
  // Seats count from 1 in list order, and the seat number is the id looked up among the mesh's
  // nodes of kind 128. A rider without a matching node keeps -1 and shows no head, but still
  // counts in `riderCount`.
  int32_t seat = 1;
  for (tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders); p; p = BumpAt<tagPEEPOFF>(p->next), ++seat) {
    p->seat = seat;
    p->headNode = BumpDataNode(car->mesh, 128, seat);
    if (p->headNode >= 0) {
      EnableRideHead(mesh, static_cast<uint32_t>(p->headNode), p->peep);
      if (withEffect) EmitterAt(car, 19);
    }
    if (ride) ++ride->riderCount;
  }
}

int32_t RemovePeepsFromBump(tagBUMP* car, int withEffect) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  if (!ride) return 0;
  tag_sMesh* mesh = MeshOf(car->mesh);
  while (tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders)) {
    // The car's list must advance before `next` is reused to link the same entry into the leaving
    // list. No entry is allocated, so unloading can't fail for lack of pool space.
    car->riders = p->next;
    p->next = ride->leaving;
    ride->leaving = BumpOff(p);
    --ride->riderCount;
    if (p->headNode >= 0) {
      if (mesh) DisableRideHead(mesh, static_cast<uint32_t>(p->headNode));
      p->headNode = -1;
      if (withEffect) EmitterAt(car, 19);
    }
  }
  // This is what remains on the whole ride, not the number taken off this car.
  return ride->riderCount;
}

void BMP_LeaveBump(tagBUMP* car) {
  tagBUMPRIDE* ride = BumpRideOf(car);
  // Only the car that brings the ride's count to 0 goes on to reset it. With 2 and 3 riders in two
  // cars, the first call gets 3 back and stops here, the second gets 0 and returns the ride to
  // loading.
  if (!ride || RemovePeepsFromBump(car, 1)) return;
  ride->state = 1;
  car->flags &= ~BUMP_CONTROL;
  if (car->anim != 12) BumpSetAnim(car, 12, 2);
}

int32_t BMP_AddJoiningListToBump(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride || ride->state == 0) return 0;
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars; ++i) {
    tagBUMP* car = cars + i;
    // Picks the first car of this ride without riders; that one car takes the entire joining list,
    // and one call fills at most one car.
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride || car->riders) continue;
    car->riders = ride->joining;
    ride->joining = 0;
    car->flags |= BUMP_POWERED | BUMP_HELD;
    car->timer = ride->duration;
    SetupHeadIDs(car, 1);
    SetControlType(ride, car);
    return 1;
  }
  return 0;
}

uint32_t BMP_LAUNCH(int32_t id, int32_t extra) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride || ride->state == 0 || ride->carCount >= ride->maxCars || ride->carCount >= 64) return 0;
  tagBUMP* cars = BumpCars();
  tagBUMP* car = nullptr;
  for (int i = 0; i < kBumpMaxCars && !car; ++i)
    if (!(cars[i].flags & BUMP_INUSE)) car = cars + i;
  if (!car) return 0;
  std::memset(car, 0, sizeof *car);
  ++gColList.carCount;
  ++ride->carCount;
  car->x = ride->launchX, car->z = ride->launchZ;
  car->radius = ride->carRadius;
  // These hold indices, where 0 is a valid value, so the cleared record needs -1 for "none".
  car->targetBuoy = car->targetCar = car->emitNodeA = car->emitNodeB = car->smokeEmitter = -1;
  car->flags = BUMP_INUSE | BUMP_POWERED;
  car->ride = BumpOff(ride);
  car->timer = ride->duration;
  car->area = BumpOff(PointInAnyColObject(car->x, car->z));
  car->riders = ride->joining;
  ride->joining = 0;
  // A car launched with extra flags stops here: it is counted and takes the joining list, but gets
  // no model, mesh, animation or seated heads.
  if (extra) {
    car->flags |= extra;
    car->targetBuoy = car->targetCar = 0;
    return BumpOff(car);
  }
  car->flags |= BUMP_NEW;
  // `carCount` already includes this car. With `modelFirst` 10 and `modelCount` 3, the first three
  // cars get 11, 12 and 10. A zero count skips the modulo, which would divide by zero.
  car->model = ride->modelFirst + (ride->modelCount ? ride->carCount % ride->modelCount : ride->carCount);
  car->mesh = BumpInstanceSupplemental(ride, car->model);
  BumpSetAnim(car, 12, 2);
  if (!ride->leadCar) {
    ride->leadCar = BumpOff(car);
    car->flags |= BUMP_LEAD;
  }
  // Needs `car->mesh` from above, since the seat nodes are looked up in it.
  SetupHeadIDs(car, 0);
  SetControlType(ride, car);
  car->flags |= BUMP_SPLASH;
  return BumpOff(car);
}

// ---- Hiding ----

void BMP_MaskCar(tagBUMP* car, int hide) {
  const bool hidden = car->flags & BUMP_HIDDEN;
  // Nothing is done when the car is already in the wanted state, so repeated calls don't switch
  // the meshes again.
  if (hide ? hidden : !hidden) return;
  car->flags = hide ? car->flags | BUMP_HIDDEN : car->flags & ~BUMP_HIDDEN;
  ShowMesh(car->mesh, !hide);
  if (car->flags & (BUMP_WAKE | BUMP_DRIVER)) ShowMesh(car->extraMesh, !hide);
  tag_sMesh* mesh = MeshOf(car->mesh);
  if (!mesh) return;
  for (tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders); p; p = BumpAt<tagPEEPOFF>(p->next)) {
    if (p->headNode < 0) continue;
    if (hide)
      DisableRideHead(mesh, static_cast<uint32_t>(p->headNode));
    else
      EnableRideHead(mesh, static_cast<uint32_t>(p->headNode), 0);
  }
}
