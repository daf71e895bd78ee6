// Track rides: creating a ride with the fixed parts of its kind (arena floor and ring of buoys,
// kart grid and finish line, boat dock, the pond course, lake nets in imported worlds), laying its
// track sections with their collision objects and buoys, freeing and counting them.
#include <cstring>

#include "base/log.h"
#include "game/rides/bumper_rides.h"
#include "host/content_overlays.h"

namespace kvl {
// Builds and tears down rides out of fixed pools of rides, track sections, collision objects and
// buoys, which refer to each other by offset and are chained into lists. Creating a ride copies
// the template of its kind into a free slot and adds the parts that belong to that kind; sections
// are then hung on the ride by its id, with their own collision objects and buoy. Freeing takes an
// entry off its list, zeroes it and lowers the pool's counter in gColList, which other walks rely
// on. Lake slots tie a ride's collision objects to the circles of its net.
BkwLakeRide gBkwLakeRides[kBkwLakeRideSlots];
}  // namespace kvl

namespace {

inline void Trace(const char*) {}

// Which fixed parts a kind gets (kinds -14 .. -1): 1 pond, 2 arena, 3 karts, 4 boats.
constexpr int32_t kTop[14] = {2, 4, 4, 2, 3, 3, 4, 3, 2, 4, 3, 2, 1, 2};
// The arena size of the arena kinds (same index): 5 small, 6 middle, 7 large.
constexpr int32_t kSubTable[14] = {7, 0, 0, 6, 0, 0, 0, 0, 7, 0, 0, 7, 0, 5};
// The floor is the radius of the ground circle and the ring is the distance of the buoys from its
// centre. Each row keeps the ring 1536 inside the floor's edge.
struct ArenaSize {
  int32_t floor, ring;
};
// The row is the kSubTable value less 5: kind -11 has index 3 and value 6, so it takes row 1 with
// floor 4352 and ring 2816.
constexpr ArenaSize kArenaSizes[3] = {{4608, 3072}, {4352, 2816}, {5632, 4096}};

// Section kind -> shape case.
constexpr int32_t kCaseOf[14] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 8, 9, 7, 5, 6};
struct Offset {
  int32_t x, z;
};
// Buoy offset in the section by case.
constexpr Offset kBuoyOffset[10] = {{0, 6144},    {3972, 2172}, {2172, 2172}, {2172, 3972}, {3972, 3972},
                                    {3072, 3072}, {3072, 3072}, {3072, 3072}, {3072, 3072}, {3072, 3072}};
// The quarter rings of cases 1 to 4: centre offset and the halves kept.
struct Quarter {
  // The centre is an offset from the section's origin and lies on a corner of its 6144 square; the
  // halves are the two side bits that leave the quarter inside the section.
  int32_t dx, dz, halves;
};
// The row is the shape case less 1. The buoys of these cases stand 2172 from the ring's centre on
// both axes, which is 3072 along the diagonal and so the middle of the bend: case 1 has its centre
// at (6144, 0) and its buoy at (3972, 2172).
constexpr Quarter kQuarters[4] = {{6144, 0, 0x2 | 0x8}, {0, 0, 0x4 | 0x8}, {0, 6144, 0x4 | 0x10}, {6144, 6144, 0x2 | 0x10}};

// The pond course's fixed ground and its two rings of seven buoys.
struct PondObject {
  // Positions here are world coordinates, not offsets from the ride's origin.
  int32_t flags, x, z, radius;
};
// The outer two circles overlap, which lets a car pass from one to the other: their centres are
// 9216 apart on both axes, about 13033, and their radii add up to 17408.
constexpr PondObject kPondObjects[3] = {{0x1F, 46080, 38400, 7680}, {0x5F, 46080, 38400, 5120}, {0x1F, 36864, 29184, 9728}};
struct PondRing {
  int32_t x, z, dx, dz;
};
// Seven steps of an eighth turn leave one place of each ring empty. For the first ring that is the
// low x, low z diagonal and for the second the high x, high z one, so the gaps face each other and
// the buoys in list order run as a figure of eight.
constexpr PondRing kPondRings[2] = {{46080, 38400, 0, -6144}, {36864, 29184, 0, 8192}};

// The flags are added to those BMP_StartBuoy has set, not written over them. Gives null when no
// buoy could be made.
tabBUOY* AddBuoy(tagBUMPRIDE* ride, int32_t x, int32_t z, int32_t flags) {
  tabBUOY* b = BMP_AddBuoyToRide(ride, x, z);
  if (b) b->flags |= flags;
  return b;
}

// Zeroing clears COL_INUSE, which returns the entry to the pool. The caller must have read next
// and unlinked the object before, and the counter has to stay exact because ForEachObject stops
// once it has seen that many objects.
void FreeColObject(tabCOLOBJECT* o) {
  std::memset(o, 0, sizeof *o);
  --gColList.colObjectCount;
}

// As with collision objects, the caller unlinks first, since the zeroing wipes next.
void FreeBuoy(tabBUOY* b) {
  std::memset(b, 0, sizeof *b);
  --gColList.buoyCount;
}

// A new collision object of the section, pushed on the front of its list.
tabCOLOBJECT* SectionObject(tabTRACKSECTION* section, int32_t flags, int32_t x, int32_t z, int32_t rx, int32_t rz) {
  // The object is started with rx as its radius; radiusZ is then set apart, which matters for the
  // rectangles of straight sections.
  tabCOLOBJECT* o = BMP_StartColObject(x, z, rx);
  if (!o) return nullptr;
  o->flags = flags;
  o->radiusZ = rz;
  o->section = BumpOff(section);
  o->next = section->areaList;
  section->areaList = BumpOff(o);
  return o;
}

// A slot also counts as free once its ride no longer heads its area list with the recorded arena
// object, or that object has gone out of use. A ride can therefore be freed without telling its
// slot.
bool SlotFree(const kvl::BkwLakeRide& slot) {
  if (!slot.ride || slot.objects.empty()) return true;
  const tagBUMPRIDE* ride = BumpAt<tagBUMPRIDE>(slot.ride);
  const tabCOLOBJECT* first = BumpAt<tabCOLOBJECT>(slot.objects[0]);
  return ride->areaList != slot.objects[0] || !(first->flags & COL_INUSE);
}

void EmptySlot(kvl::BkwLakeRide& slot) {
  slot.ride = 0;
  slot.objects.clear();
  slot.net = kvl::BkwLakeNet{};
}

// Turns an arena into a lake ride steering by the net; the plain arena stays when the net or the
// objects cannot be made.
void BuildLakeNet(tagBUMPRIDE* ride) {
  // The arena circle has to be the head of the list by now; it becomes circle 0 of the net.
  tabCOLOBJECT* arena = BumpAt<tabCOLOBJECT>(ride->areaList);
  if (!arena) return;
  kvl::BkwLakeNet net = kvl::BkwLakeBuild(kvl::gBkwLake, {arena->x, arena->z, arena->radiusX}, ride->layoutFlags);
  // The net as built, for the log: the runs read which circles the boats may sail.
  KellsUtilities::UDebug("lake ride %d: dock at (%d, %d), layout %d; a net of %d circles, %d route points\n",
                         BumpRideId(ride), arena->x, arena->z, ride->layoutFlags, static_cast<int>(net.circles.size()),
                         static_cast<int>(net.routePoints.size()));
  for (size_t i = 0; i < net.circles.size(); ++i)
    KellsUtilities::UDebug("lake ride %d: circle %d at (%d, %d), radius %d\n", BumpRideId(ride), static_cast<int>(i),
                           net.circles[i].x, net.circles[i].z, net.circles[i].radius);
  // With one circle or none there is nothing to route between, so the ride stays a plain arena.
  if (net.circles.size() <= 1) return;
  kvl::BkwLakeRide* slot = nullptr;
  for (kvl::BkwLakeRide& s : kvl::gBkwLakeRides)
    if (SlotFree(s)) {
      slot = &s;
      break;
    }
  if (!slot) return;
  // SlotFree also accepts slots that still hold an old ride's objects and net, so the contents are
  // cleared before use.
  EmptySlot(*slot);
  slot->ride = BumpOff(ride);
  slot->objects.push_back(BumpOff(arena));
  tabCOLOBJECT* previous = arena;
  // Starts at 1 because circle 0 is the arena itself. Each object is linked behind the one before
  // it, so a place in slot->objects is also the circle's index in the net, and the arena stays at
  // the head of the list, where SlotFree looks for it.
  for (size_t i = 1; i < net.circles.size(); ++i) {
    const kvl::BkwLakeCircle& c = net.circles[i];
    tabCOLOBJECT* o = BMP_StartColObject(c.x, c.z, c.radius);
    if (!o) {
      // Out of objects: take the circles made so far out again.
      for (size_t k = 1; k < slot->objects.size(); ++k) {
        // The objects made so far follow the arena in the order of k, so the one being removed is
        // the arena's next. Its own next is read before FreeColObject zeroes it.
        tabCOLOBJECT* made = BumpAt<tabCOLOBJECT>(slot->objects[k]);
        arena->next = made->next;
        FreeColObject(made);
      }
      EmptySlot(*slot);
      return;
    }
    o->flags = 0x1000009F;
    o->next = previous->next;
    previous->next = BumpOff(o);
    previous = o;
    slot->objects.push_back(BumpOff(o));
  }
  // The buoys already on the ride are moved to the route points in list order, and further points
  // get new buoys. With 8 buoys and 10 points, points 8 and 9 are added; with 5 points, buoy 5
  // goes back to point 0. Without points the buoys stay where they are.
  const size_t points = net.routePoints.size();
  size_t i = 0;
  for (tabBUOY* b = BumpAt<tabBUOY>(ride->buoyList); b && points; b = BumpAt<tabBUOY>(b->next), ++i) {
    b->x = net.routePoints[i % points].x;
    b->z = net.routePoints[i % points].z;
  }
  for (; i < points; ++i) BMP_AddBuoyToRide(ride, net.routePoints[i].x, net.routePoints[i].z);
  // Moved last, since the loops above still read the circles and points from the local net.
  slot->net = std::move(net);
}

}  // namespace

// ---- Lake slots ----

bool BumpLakeModsOn() { return gModBkwWorlds && kvl::gBkwThemeIsMod; }

void BumpClearLakeSlots() {
  for (kvl::BkwLakeRide& s : kvl::gBkwLakeRides) EmptySlot(s);
}

// A freed ride's pool entry can be taken by a new ride with the same offset, so a slot naming that
// offset has to go before the new ride could be mistaken for its owner.
void BumpClearLakeSlotsOf(const tagBUMPRIDE* ride) {
  const uint32_t offset = BumpOff(ride);
  for (kvl::BkwLakeRide& s : kvl::gBkwLakeRides)
    if (s.ride == offset) EmptySlot(s);
}

// The offset alone is not enough: a slot may name the ride and still be stale, which SlotFree
// finds out.
const kvl::BkwLakeRide* BumpLakeSlotOf(const tagBUMPRIDE* ride) {
  if (!ride) return nullptr;
  const uint32_t offset = BumpOff(ride);
  for (const kvl::BkwLakeRide& s : kvl::gBkwLakeRides)
    if (s.ride == offset && !SlotFree(s)) return &s;
  return nullptr;
}

// The result is the circle index used with the net's tables: 0 is the arena, and -1 means no slot,
// no object or no match.
int32_t BumpLakePlace(const kvl::BkwLakeRide* slot, uint32_t object) {
  if (!slot || !object) return -1;
  for (size_t i = 0; i < slot->objects.size(); ++i)
    if (slot->objects[i] == object) return static_cast<int32_t>(i);
  return -1;
}

// Tests for a place above 0, so the arena circle of another ride is not reported, just the circles
// its net added.
bool BumpLakeObjectOfOther(const tagBUMPRIDE* ride, uint32_t object) {
  const uint32_t offset = BumpOff(ride);
  for (const kvl::BkwLakeRide& s : kvl::gBkwLakeRides)
    if (s.ride != offset && !SlotFree(s) && BumpLakePlace(&s, object) > 0) return true;
  return false;
}

// ---- Buoys ----

tabBUOY* BumpBuoyAt(int32_t index) {
  // An entry is returned whether or not it is in use; callers that need a live buoy check
  // BUOY_INUSE themselves.
  if (gColList.marker != kBumpMarker || index < 0 || index >= kBumpMaxBuoys) return nullptr;
  return BumpBuoys() + index;
}

tabBUOY* BMP_AddBuoyToRide(tagBUMPRIDE* ride, int32_t x, int32_t z) {
  tabBUOY* b = BMP_StartBuoy(x, z);
  if (!b) return nullptr;
  // New buoys go to the end of the list, because list order is the order cars drive them in.
  // Walking by the address of the link makes the empty list no special case.
  b->ride = BumpOff(ride);
  uint32_t* tail = &ride->buoyList;
  while (tabBUOY* at = BumpAt<tabBUOY>(*tail)) tail = &at->next;
  *tail = BumpOff(b);
  ++ride->buoyListCount;
  return b;
}

// Both coordinates must match exactly; the result is 0 when no buoy stands there.
int32_t FindBuoy(const tagBUMPRIDE* ride, int32_t x, int32_t z) {
  for (const tabBUOY* b = BumpAt<tabBUOY>(ride->buoyList); b; b = BumpAt<tabBUOY>(b->next))
    if (b->x == x && b->z == z) return b->index;
  return 0;
}

tabBUOY* GetFinishLine(const tagBUMPRIDE* ride) {
  for (tabBUOY* b = BumpAt<tabBUOY>(ride->buoyList); b; b = BumpAt<tabBUOY>(b->next))
    if (b->flags & BUOY_FINISH) return b;
  return nullptr;
}

// Makes the first buoy after the finish line that is not a grid place the start of the course,
// wrapping at the end of the list. With no track laid yet, the walk passes the grid and comes back
// to the finish line itself.
void SetBuoySequence(tagBUMPRIDE* ride) {
  tabBUOY* b = GetFinishLine(ride);
  if (!b) return;
  for (int32_t n = 0; n < ride->buoyListCount; ++n) {
    b = b->next ? BumpAt<tabBUOY>(b->next) : BumpAt<tabBUOY>(ride->buoyList);
    if (!(b->flags & BUOY_GRID)) {
      ride->firstBuoy = BumpOff(b);
      return;
    }
  }
}

// A keepMask of 0 frees the whole list; otherwise buoys with one of its flags stay, linked in
// their old order.
void FreeBuoysForRide(tagBUMPRIDE* ride, int32_t keepMask) {
  uint32_t* link = &ride->buoyList;
  while (tabBUOY* b = BumpAt<tabBUOY>(*link)) {
    if (keepMask && (b->flags & keepMask)) {
      link = &b->next;
      continue;
    }
    *link = b->next;
    // The ride must not go on naming a zeroed buoy as the start of its course.
    if (ride->firstBuoy == BumpOff(b)) ride->firstBuoy = 0;
    FreeBuoy(b);
    --ride->buoyListCount;
  }
}

// Frees the ride's own ground; objects of track sections hang on the sections and go with
// FreeTrackForRide.
void FreeColObjectsForRide(tagBUMPRIDE* ride) {
  while (tabCOLOBJECT* o = BumpAt<tabCOLOBJECT>(ride->areaList)) {
    ride->areaList = o->next;
    FreeColObject(o);
  }
}

void FreeTrackForRide(tagBUMPRIDE* ride) {
  while (tabTRACKSECTION* s = BumpAt<tabTRACKSECTION>(ride->sectionList)) {
    ride->sectionList = s->next;
    // The section holds the head of this list, so its objects are freed before the section is
    // zeroed.
    while (tabCOLOBJECT* o = BumpAt<tabCOLOBJECT>(s->areaList)) {
      s->areaList = o->next;
      FreeColObject(o);
    }
    std::memset(s, 0, sizeof *s);
    --gColList.sectionCount;
  }
}

// ---- Creation ----

int32_t BMP_CreateRide(int32_t kind, int32_t x, int32_t z, int32_t layoutFlags, int32_t rideId, int32_t typeId) {
  if (gColList.marker != kBumpMarker) return 0;
  tagBUMPRIDE* rides = BumpRides();
  int32_t slot = -1;
  // Without an id the first free slot is taken; with one, both slot and kind come out of the id
  // and the kind argument is ignored.
  if (rideId == 0) {
    for (int32_t i = 0; i < kBumpMaxRides && slot < 0; ++i)
      if (!rides[i].kind) slot = i;
  } else {
    // The low byte is the slot and the rest the signed kind: -2811 gives slot 5 and kind -11.
    slot = rideId & 255;
    kind = rideId >> 8;
    // A saved id names a free slot below 64.
    if (slot >= kBumpMaxRides || rides[slot].kind) slot = -1;
  }
  // The kind indexes tables of 14 entries below, so it is held to -14 to -1; 0 marks a free slot.
  if (slot < 0 || kind < -14 || kind > -1) return 0;
  tagBUMPRIDE* ride = rides + slot;
  *ride = gRideTemplates[-kind - 1];
  ++gColList.rideCount;
  ride->originX = x, ride->originZ = z;
  ride->layoutFlags = layoutFlags;
  ride->typeId = typeId;
  // The template was copied whole, so every list and car link starts empty before parts are added.
  ride->buoyList = 0, ride->buoyListCount = 0, ride->sectionList = 0, ride->areaList = 0;
  ride->leadCar = 0, ride->carCount = 0, ride->lastLoadedCar = 0;

  const bool swap = layoutFlags & 1, mirrorX = layoutFlags & 2, mirrorZ = layoutFlags & 4;
  switch (kTop[kind + 14]) {
    case 2: {
      const ArenaSize size = kArenaSizes[kSubTable[kind + 14] - 5];
      const int32_t cx = x + 1536, cz = z + 1536;
      BMP_StartColObjectForRide(ride, cx, cz, size.floor);
      ride->launchX = ride->homeX = cx;
      ride->launchZ = ride->homeZ = cz;
      const int32_t s = gHostSineTable[64];
      // Eight buoys, each an eighth turn on from the last, since index 64 of the 512-step sine
      // table is 45 degrees. Both new offsets are worked out from the old pair before either is
      // replaced.
      int32_t dx = 0, dz = size.ring;
      for (int i = 0; i < 8; ++i) {
        BMP_AddBuoyToRide(ride, cx + dx, cz + dz);
        const int32_t nx = (dx + dz) * s / 256, nz = (dz - dx) * s / 256;
        dx = nx, dz = nz;
      }
      ride->state = 0;
      BumpApplyPerformance(ride);
      break;
    }
    case 3:
    case 4: {
      ride->launchX = x, ride->launchZ = z;
      if (kTop[kind + 14] == 3) {
        ride->homeX = x, ride->homeZ = z;
        for (int32_t i = 0; i < ride->maxCars; ++i) {
          // Two columns, 1024 to either side, with a car every 1024 along the track. With 6 cars,
          // b runs from 4096 down to -1024; without swap or mirroring, car 0 stands at (x + 4096,
          // z + 1024).
          int32_t a = (i % 2 == 0) ? 1024 : -1024, b = (ride->maxCars - i - 2) * 1024;
          int32_t ox = a, oz = b;
          if (!swap) ox = b, oz = a;
          if (mirrorX) ox = -ox;
          if (mirrorZ) oz = -oz;
          AddBuoy(ride, x + ox, z + oz, BUOY_GRID);
        }
      } else {
        // Boats dock 1024 from the origin, on the same side as their finish buoy at 3072.
        ride->homeX = x + (swap ? 0 : (mirrorX ? 1024 : -1024));
        ride->homeZ = z + (swap ? (mirrorZ ? 1024 : -1024) : 0);
      }
      if (swap)
        AddBuoy(ride, x, mirrorZ ? z + 3072 : z - 3072, BUOY_FINISH);
      else
        AddBuoy(ride, mirrorX ? x + 3072 : x - 3072, z, BUOY_FINISH);
      ride->state = 0;
      BumpApplyPerformance(ride);
      break;
    }
    case 1: {
      // These objects are not put on the ride's area list, which stays empty for this kind.
      for (const PondObject& p : kPondObjects)
        if (tabCOLOBJECT* o = BMP_StartColObject(p.x, p.z, p.radius)) o->flags = p.flags;
      const int32_t s = gHostSineTable[64];
      for (const PondRing& ring : kPondRings) {
        int32_t dx = ring.dx, dz = ring.dz;
        for (int i = 0; i < 7; ++i) {
          BMP_AddBuoyToRide(ride, ring.x + dx, ring.z + dz);
          const int32_t nx = (dx - dz) * s / 256, nz = (dz + dx) * s / 256;
          dx = nx, dz = nz;
        }
      }
      // The pond is running from the start; the other kinds begin in state 0.
      ride->state = 2;
      break;
    }
    default:
      break;
  }

  // Comes after the arena and its buoys are made, because BuildLakeNet takes the arena from the
  // area list and moves the buoys.
  if (BumpLakeModsOn()) {
    BumpClearLakeSlotsOf(ride);
    if (kvl::gBkwLake.present && ride->typeId == kvl::gBkwLake.rideTypeId && ride->kind == -11 && ride->areaList)
      BuildLakeNet(ride);
  }
  return BumpRideId(ride);
}

// ---- Track sections ----

int32_t BMP_TrackSectionPlaceSection(int32_t id, int32_t x, int32_t z, int32_t kind, int32_t setting, int32_t mesh,
                                     int32_t pieceCode) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  // The low 16 bits are the shape; bit 0x10000 asks for a section without a buoy.
  const int32_t shapeKind = kind & 0xFFFF;
  // Kinds past the shape table make no section.
  if (shapeKind > 13) return 0;
  // One walk does two jobs: it refuses a second section of this ride on the same spot and ends at
  // the link where the new one is attached.
  uint32_t* tail = &ride->sectionList;
  while (tabTRACKSECTION* s = BumpAt<tabTRACKSECTION>(*tail)) {
    if (s->x == x && s->z == z) {
      Trace("Duplicate track section - IGNORED!\n");
      return 0;
    }
    tail = &s->next;
  }
  tabTRACKSECTION* sections = BumpSections();
  tabTRACKSECTION* section = nullptr;
  for (int i = 0; i < kBumpMaxSections && !section; ++i)
    if (!(sections[i].flags & 1)) section = sections + i;
  if (!section) return 0;
  std::memset(section, 0, sizeof *section);
  section->flags = 1;
  section->kind = kind;
  section->setting = setting;
  section->mesh = mesh;
  section->pieceCode = pieceCode;
  section->x = x, section->z = z;
  section->ride = BumpOff(ride);
  *tail = BumpOff(section);
  ++gColList.sectionCount;

  const int32_t shape = kCaseOf[shapeKind];
  // Cars are tested as points at their centre, so the lane is narrowed by the car's radius to keep
  // their sides on the track.
  const int32_t lane = ride->trackHalfWidth - ride->carRadius;
  // The first object made, to which the buoy is tied; the section's list cannot give it, as it is
  // filled from the front.
  tabCOLOBJECT* main = nullptr;
  auto make = [&](int32_t flags, int32_t cx, int32_t cz, int32_t rx, int32_t rz) {
    tabCOLOBJECT* o = SectionObject(section, flags, cx, cz, rx, rz);
    if (!main) main = o;
  };
  if (shape >= 1 && shape <= 4) {
    // A bend is an outer quarter circle less an inverse inner one. With a lane of 800 the radii
    // are 3872 and 2272, leaving 1600 between them.
    const Quarter& q = kQuarters[shape - 1];
    const int32_t flags = 0x1 | q.halves;
    make(flags, x + q.dx, z + q.dz, 3072 + lane, 3072 + lane);
    make(flags | COL_INVERSE, x + q.dx, z + q.dz, 3072 - lane, 3072 - lane);
  } else if (shape == 8 || shape == 5) {
    // The long half is 3104, 32 more than half a section, so neighbours overlap by 64 and a car
    // finds the next section before it leaves this one.
    make(shape == 8 ? 0x3F : 0x13F, x + 3072, z + 3072, 3104, lane);
  } else if (shape == 9 || shape == 6) {
    make(shape == 9 ? 0x3F : 0x13F, x + 3072, z + 3072, lane, 3104);
  } else if (shape == 7) {
    // The circle reaches the corners of the four lane mouths, about 3174 for a lane of 800; the
    // four inverse quarters then cut away the ground between the arms.
    const int32_t r = BMP_Distance(lane, 3072);
    make(BumpIsBoat(ride->kind) ? 0x9F : 0x1F, x + 3072, z + 3072, r, r);
    for (const Quarter& q : kQuarters)
      make(0x1 | q.halves | COL_INVERSE, x + q.dx, z + q.dz, 3072 - lane, 3072 - lane);
  }
  if (!(kind & 0x10000)) {
    tabBUOY* buoy = AddBuoy(ride, x + kBuoyOffset[shape].x, z + kBuoyOffset[shape].z, 0);
    if (buoy) {
      // The buoy and the ground under it name each other; BMP_AI checks the car is inside this
      // area before it sends it on to the next buoy.
      buoy->area = BumpOff(main);
      if (main) main->buoy = BumpOff(buoy);
    }
  }
  return 1;
}

int32_t BMP_FreeTrack(int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  // Cars keep offsets of section objects as their area, so they are docked before those objects
  // are freed.
  DockRideCars(ride);
  BMP_CloseRide(id);
  // The grid and finish buoys come from BMP_CreateRide, and laying track again would not bring
  // them back.
  FreeBuoysForRide(ride, BUOY_GRID | BUOY_FINISH);
  FreeTrackForRide(ride);
  return 0;
}

int32_t BMP_CountTrackSections(int32_t id, int32_t* corners, int32_t* longestStraight, int32_t* crossings,
                               int32_t* covered) {
  const tagBUMPRIDE* ride = BumpRideOfId(id);
  if (!ride) return 0;
  int32_t count = 0, turns = 0, crosses = 0, hidden = 0, run = 0, longest = 0;
  // The track is a loop, so the second pass joins a straight at the end of the list to one at its
  // start. With two straights, a corner and three straights, the first pass measures 2 and the
  // second 3 + 2 = 5. A run is measured when a corner closes it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const tabTRACKSECTION* s = BumpAt<tabTRACKSECTION>(ride->sectionList); s;
         s = BumpAt<tabTRACKSECTION>(s->next)) {
      const int32_t k = s->kind & 0xFFFF;
      // Crossings (11) and covered pieces (12 and 13) count as straights too; the remaining kinds
      // count as corners.
      const bool straight = k >= 9 && k <= 13;
      if (pass == 0) {
        ++count;
        if (!straight) ++turns;
        if (k == 11) ++crosses;
        if ((k == 12 || k == 13) && s->setting == 0) ++hidden;
      }
      if (straight) {
        ++run;
      } else {
        if (run > longest) longest = run;
        run = 0;
      }
    }
  }
  if (corners) *corners = turns;
  if (longestStraight) *longestStraight = longest;
  if (crossings) *crossings = crosses;
  if (covered) *covered = hidden;
  return count;
}
