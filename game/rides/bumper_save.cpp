// Track rides: the save module, a tree of small chunks (the rides, their track sections, cars with
// riders, and visitor lists). The fixed parts of a ride are not stored: loading creates the ride
// again and re-attaches its cars to buoys and collision objects by position.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/rides/bumper_rides.h"
#include "game/rides/ride_instances.h"
#include "game/save/save_load.h"
#include "host/content_overlays.h"
#include "studio/QdFile.h"

const char gBMPSaveTime[9] = "17:56:39";
const char gBMPSaveDate[12] = "Jan  8 2001";

namespace {

inline void Trace(const char*) {}

constexpr uint32_t kHead = 12;
// A ride's place stands on the park's 128 x 128 cells of 3,072 units: anything else read from a
// save is refused before the layout adds its offsets to it.
constexpr int32_t kParkEdge = 128 * 3072;
bool OnThePark(int32_t x, int32_t z) { return x >= 0 && x <= kParkEdge && z >= 0 && z <= kParkEdge; }
// A boat's spin: an edge's kick is 48 times how far the boat went past it, at most across the park.
constexpr int32_t kMaxSpin = 48 * kParkEdge;
// The ticks over which a car's wall hits are counted before the stuck rule looks at them.
constexpr int32_t kWallWindow = 32;

// One open chunk: where it starts, its file, bytes of its own data moved, its tag and sizes.
struct tabBMPCHUNK {
  int32_t start;
  void* file;
  uint32_t consumed;
  uint32_t tag;
  uint32_t dataSize;
  uint32_t physicalSize;
  bool failed;
};

uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
uint32_t Early(uint32_t v) { return gPortEarlySave ? Swap(v) : v; }

bool QdWrite(void* file, const void* data, uint32_t size) {
  int32_t done = 0;
  return QdFile_Write(file, data, size, &done) >= 0 && done == static_cast<int32_t>(size);
}

uint32_t BMPFile_Read(void* file, void* buffer, uint32_t size) {
  int32_t done = 0;
  if (QdFile_Read(file, buffer, size, &done) < 0 || done < 0) return 0;
  return static_cast<uint32_t>(done);
}

// ---- Writing ----

tabBMPCHUNK OpenChunk(void* file, uint32_t tag) {
  tabBMPCHUNK c{QdFile_GetPosition(file), file, 0, tag, 0, 0, false};
  const uint32_t head[3] = {0, 0, 0};
  c.failed = c.start < 0 || !QdWrite(file, head, sizeof head);
  return c;
}

void WriteBytes(tabBMPCHUNK& c, const void* data, uint32_t size) {
  if (!QdWrite(c.file, data, size)) c.failed = true;
  c.consumed += size;
}

void WriteWord(tabBMPCHUNK& c, int32_t word) { WriteBytes(c, &word, 4); }

// The car's links into the track rides' storage (its riders, chain, area and ride) mean nothing in
// another run and the load sets them afresh: they are written as 0, so a loaded park saves alike.
void Write_BumpToChunk(tabBMPCHUNK& c, const tagBUMP* car) {
  tagBUMP record = *car;
  record.riders = record.chainLink = record.area = record.ride = 0;
  WriteBytes(c, &record, sizeof record);
}

// The chunk's physical size, 0 when it could not be written.
uint32_t Write_CloseChunk(tabBMPCHUNK& c) {
  const int32_t end = QdFile_GetPosition(c.file);
  if (end < c.start) return 0;
  c.dataSize = kHead + c.consumed;
  c.physicalSize = static_cast<uint32_t>(end - c.start);
  const uint32_t head[3] = {c.tag, c.dataSize, c.physicalSize};
  if (QdFile_Seek(c.file, c.start, 0) < 0 || !QdWrite(c.file, head, sizeof head) || QdFile_Seek(c.file, end, 0) < 0)
    c.failed = true;
  return c.failed ? 0 : c.physicalSize;
}

// A closed chunk of words after the ride id; false when it failed.
bool WordChunk(void* file, uint32_t tag, std::initializer_list<int32_t> words) {
  tabBMPCHUNK c = OpenChunk(file, tag);
  for (int32_t w : words) WriteWord(c, w);
  return Write_CloseChunk(c) != 0;
}

bool SaveRide(void* file, tagBUMPRIDE* ride) {
  const int32_t id = BumpRideId(ride);
  bool ok = WordChunk(file, 3, {id, ride->originX, ride->originZ, ride->layoutFlags, ride->typeId, ride->performance,
                                ride->modelFirst, ride->modelCount, ride->duration, ride->state});
  for (const tabTRACKSECTION* s = BumpAt<tabTRACKSECTION>(ride->sectionList); s; s = BumpAt<tabTRACKSECTION>(s->next))
    ok = ok && WordChunk(file, 4, {id, s->kind, s->x, s->z});
  tagBUMP* cars = BumpCars();
  for (int i = 0; i < kBumpMaxCars && ok; ++i) {
    const tagBUMP* car = cars + i;
    if (!(car->flags & BUMP_INUSE) || BumpRideOf(car) != ride) continue;
    tabBMPCHUNK c = OpenChunk(file, 5);
    WriteWord(c, id);
    Write_BumpToChunk(c, car);
    const tabCOLOBJECT* area = BumpAt<tabCOLOBJECT>(car->area);
    WriteWord(c, area ? area->x : 0);
    WriteWord(c, area ? area->z : 0);
    const tabBUOY* buoy = BumpBuoyAt(car->targetBuoy);
    if (buoy && (buoy->flags & BUOY_INUSE)) {
      const tagBUMPRIDE* owner = BumpAt<tagBUMPRIDE>(buoy->ride);
      WriteWord(c, owner ? BumpRideId(owner) : 0);
      WriteWord(c, buoy->x);
      WriteWord(c, buoy->z);
    } else {
      WriteWord(c, 0), WriteWord(c, 0), WriteWord(c, 0);
    }
    ok = Write_CloseChunk(c) != 0;
    for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders); p && ok; p = BumpAt<tagPEEPOFF>(p->next))
      ok = WordChunk(file, 9, {id, p->peep, p->seat});
  }
  for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(ride->leaving); p && ok; p = BumpAt<tagPEEPOFF>(p->next))
    ok = WordChunk(file, 7, {id, p->peep});
  for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(ride->joining); p && ok; p = BumpAt<tagPEEPOFF>(p->next))
    ok = WordChunk(file, 8, {id, p->peep});
  return ok && WordChunk(file, 6, {id});
}

// ---- Reading ----

// The chunk's tag, 0 when fewer than 12 header bytes could be read.
uint32_t Read_OpenChunk(void* file, tabBMPCHUNK* c) {
  *c = tabBMPCHUNK{QdFile_GetPosition(file), file, 0, 0, 0, 0, false};
  uint32_t head[3] = {0, 0, 0};
  if (c->start < 0 || BMPFile_Read(file, head, sizeof head) != sizeof head) return 0;
  c->tag = Early(head[0]);
  c->dataSize = Early(head[1]);
  c->physicalSize = Early(head[2]);
  return c->tag;
}

uint32_t Read_DataFromChunk(tabBMPCHUNK& c, void* buffer, uint32_t length) {
  const uint32_t room = c.dataSize > kHead + c.consumed ? c.dataSize - kHead - c.consumed : 0;
  const uint32_t want = length < room ? length : room;
  const uint32_t got = want ? BMPFile_Read(c.file, buffer, want) : 0;
  if (got < length) {
    if (got < want) Trace("#####Read_DataFromChunk - ReadFailed####\n");
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, length - got);
  }
  c.consumed += got;
  return got;
}

int32_t ReadWord(tabBMPCHUNK& c) {
  uint32_t w = 0;
  if (Read_DataFromChunk(c, &w, 4) != 4) return 0;
  return static_cast<int32_t>(Early(w));
}

int32_t ReadRideId(tabBMPCHUNK& c) {
  const int32_t id = ReadWord(c);
  const uint32_t u = static_cast<uint32_t>(id);
  if (gModBkwWorlds && kvl::gBkwThemeIsMod && u < 0xFFFFF200u && u >= 256u) return -6 * 256 + (id & 255);
  return id;
}

uint32_t Read_BumpFromChunk(tabBMPCHUNK& c, tagBUMP* car) {
  uint32_t words[43];
  const uint32_t got = Read_DataFromChunk(c, words, sizeof words);
  const uint32_t whole = got / 4;
  for (uint32_t i = 0; i < whole; ++i) words[i] = Early(words[i]);
  // A short record leaves the rest of the prefilled car zero.
  std::memset(reinterpret_cast<uint8_t*>(car) + whole * 4, 0, sizeof *car - whole * 4);
  std::memcpy(car, words, whole * 4);
  return got;
}

bool ValidKindId(int32_t id) {
  const int32_t kind = id >> 8;
  return kind >= -14 && kind <= -1;
}

// Reads one car; false when the record is refused.
bool LoadCar(tabBMPCHUNK& c, int32_t id) {
  tagBUMPRIDE* ride = BumpRideOfId(id);
  tagBUMP* cars = BumpCars();
  tagBUMP* car = nullptr;
  for (int i = 0; ride && i < kBumpMaxCars && !car; ++i)
    if (!(cars[i].flags & BUMP_INUSE)) car = cars + i;
  if (!car) return true;  // skipped with its chunk
  tagBUMP saved{};
  saved.flags = BUMP_INUSE;
  saved.smokeEmitter = saved.targetBuoy = saved.targetCar = saved.emitNodeA = saved.emitNodeB = -1;
  Read_BumpFromChunk(c, &saved);
  if (saved.model < 0 || saved.model >= 8 || saved.targetCar < -1 || saved.targetCar > 255) return false;
  // The wall counters count hits over a window of 32 ticks (-1: not counting); a count from a save
  // past that means nothing, and counting on from the top of a word would overflow.
  saved.wallHits = std::clamp<int32_t>(saved.wallHits, -1, kWallWindow + 1);
  saved.wallTicks = std::clamp<int32_t>(saved.wallTicks, 0, kWallWindow);
  // Headings are kept in a turn of 512 steps and turned from there. A boat's motion angle is no
  // heading but its spin, signed and in 1/128 steps: taken modulo a turn, a slight spin the other
  // way becomes a fast one and the boat would turn round on the spot after the load. It is kept, held
  // to what an edge's kick across the park can give.
  for (int32_t* angle : {&saved.heading, &saved.facing}) *angle &= 511;
  if (BumpIsBoat(ride->kind))
    saved.motionAngle = std::clamp(saved.motionAngle, -kMaxSpin, kMaxSpin);
  else
    saved.motionAngle &= 511;
  // A car never moves further than across the park in one tick, nor is it or its aim off a buoy wider.
  for (int32_t* v : {&saved.vx, &saved.vz, &saved.stepX, &saved.stepZ, &saved.aimOffsetX, &saved.aimOffsetZ})
    *v = std::clamp(*v, -kParkEdge, kParkEdge);
  saved.radius = std::clamp(saved.radius, 0, kParkEdge);
  // A car's age is kept as saved, so a loaded park saves alike; it only sets the bob's phase, which
  // reads it modulo a turn, and counting on wraps.
  // A driver's push is a part of the ride's thrust, never more than the thrust itself.
  const int32_t thrust = std::max(ride->thrust, 0);
  saved.thrustBonus = std::clamp(saved.thrustBonus, -thrust, thrust);
  const int32_t areaX = ReadWord(c), areaZ = ReadWord(c);
  *car = saved;
  car->flags |= BUMP_INUSE;
  ++gColList.carCount;
  car->chainLink = 0;
  car->ride = BumpOff(ride);
  ++ride->carCount;
  ride->lastLoadedCar = BumpOff(car);
  car->riders = 0;
  if (std::isnan(car->height)) car->height = 0;
  // The point the car was saved in stands for a car pushed just outside its area; a car off the park
  // is in no area at all.
  const tabCOLOBJECT* area = PointInAnyColObject(car->x, car->z);
  if (!area && OnThePark(car->x, car->z)) area = PointInAnyColObject(areaX, areaZ);
  car->area = BumpOff(area);
  car->mesh = static_cast<int32_t>(RestoreRideInstance(static_cast<uint32_t>(saved.mesh),
                                                       BumpSupplementalType(ride, saved.model), 257, nullptr, 0,
                                                       nullptr, 0, 0, 0));
  if (car->flags & (BUMP_WAKE | BUMP_DRIVER))
    car->extraMesh = static_cast<int32_t>(RestoreRideInstance(static_cast<uint32_t>(saved.extraMesh),
                                                              BumpSupplementalType(ride, 0), 257, nullptr, 0,
                                                              nullptr, 0, 0, 0));
  if (car->flags & BUMP_LEAD) ride->leadCar = BumpOff(car);
  const int32_t buoyRide = ReadRideId(c);
  if (buoyRide) {
    const int32_t bx = ReadWord(c), bz = ReadWord(c);
    const int32_t slot = buoyRide & 255;
    const tagBUMPRIDE* owner = slot < kBumpMaxRides ? BumpRides() + slot : nullptr;
    car->targetBuoy = owner && owner->kind ? FindBuoy(owner, bx, bz) : 0;
  } else {
    ReadWord(c), ReadWord(c);
    car->targetBuoy = -1;
  }
  if (car->flags & BUMP_CHASE) car->choiceTimer = 0;
  return true;
}

// Handles one inner chunk; false ends the load.
bool LoadChunk(tabBMPCHUNK& c) {
  switch (c.tag) {
    case 2: return true;
    case 3: {
      const int32_t id = ReadRideId(c);
      if (!ValidKindId(id)) return false;
      const int32_t x = ReadWord(c), z = ReadWord(c);
      if (!OnThePark(x, z)) return false;
      const int32_t layout = ReadWord(c), typeId = ReadWord(c);
      if (id == 0 || BMP_CreateRide(0, x, z, layout, id, typeId) != id) return true;
      BMP_SetRidePerformance(id, ReadWord(c));
      tagBUMPRIDE* ride = BumpRideOfId(id);
      ride->modelFirst = ReadWord(c);
      ride->modelCount = ReadWord(c);
      ride->duration = ReadWord(c);
      ride->state = ReadWord(c);
      return true;
    }
    case 4: {
      const int32_t id = ReadRideId(c);
      const int32_t kind = ReadWord(c), x = ReadWord(c), z = ReadWord(c);
      if (!OnThePark(x, z)) return false;
      BMP_TrackSectionPlaceSection(id, x, z, kind, 0, 0, 0);
      return true;
    }
    case 5: return LoadCar(c, ReadRideId(c));
    case 9: {
      tagBUMPRIDE* ride = BumpRideOfId(ReadRideId(c));
      tagBUMP* car = ride ? BumpAt<tagBUMP>(ride->lastLoadedCar) : nullptr;
      if (!car) return true;
      tagPEEPOFF* p = BumpAt<tagPEEPOFF>(gColList.freePeepNodes);
      if (!p) return false;  // a rider with no entry would be lost
      gColList.freePeepNodes = p->next;
      p->peep = ReadWord(c);
      p->rideId = BumpRideId(ride);
      p->seat = ReadWord(c);
      p->headNode = BumpDataNode(car->mesh, 128, p->seat);
      p->next = car->riders;
      car->riders = BumpOff(p);
      ++ride->riderCount;
      return true;
    }
    case 7:
    case 8: {
      const int32_t id = ReadRideId(c);
      if (!BumpRideOfId(id)) return true;
      if (!gColList.freePeepNodes) return false;
      const int32_t peep = ReadWord(c);
      if (c.tag == 7)
        BMP_AddPeepToRideLeavingList(id, peep);
      else
        BMP_AddPeepToRideJoiningList(id, peep);
      return true;
    }
    case 6: {
      tagBUMPRIDE* ride = BumpRideOfId(ReadRideId(c));
      if (ride && (BumpIsKart(ride->kind) || BumpIsBoat(ride->kind))) SetBuoySequence(ride);
      return true;
    }
    default:
      Trace("####BMP_Load - UNKNOWN CHUNK####\n");
      return false;
  }
}

}  // namespace

int32_t BMP_Save(void* file) {
  if (gColList.marker != kBumpMarker || !file) return 0;
  tabBMPCHUNK outer = OpenChunk(file, 1);
  if (outer.failed) return 0;
  tabBMPCHUNK stamp = OpenChunk(file, 2);
  WriteBytes(stamp, gBMPSaveTime, 8);
  WriteBytes(stamp, gBMPSaveDate, 12);
  bool ok = Write_CloseChunk(stamp) != 0;
  tagBUMPRIDE* rides = BumpRides();
  for (int slot = 0; slot < kBumpMaxRides && ok; ++slot)
    if (rides[slot].kind) ok = SaveRide(file, rides + slot);
  const uint32_t size = Write_CloseChunk(outer);
  return ok ? static_cast<int32_t>(size) : 0;
}

int32_t BMP_Load(void* file) {
  if (gColList.marker != kBumpMarker || !file) return 0;
  tabBMPCHUNK outer;
  Read_OpenChunk(file, &outer);
  if (outer.physicalSize < kHead || outer.dataSize < kHead || outer.dataSize > outer.physicalSize ||
      outer.physicalSize > static_cast<uint32_t>(INT32_MAX - outer.start))
    return 0;
  const int32_t end = outer.start + static_cast<int32_t>(outer.physicalSize);
  if (outer.tag != 1) {
    QdFile_Seek(file, end, 0);
    return static_cast<int32_t>(outer.physicalSize);
  }
  // Inner chunks begin after the outer chunk's own data.
  if (QdFile_Seek(file, outer.start + static_cast<int32_t>(outer.dataSize), 0) < 0) return 0;
  uint64_t sum = outer.dataSize;
  while (sum < outer.physicalSize) {
    tabBMPCHUNK c;
    Read_OpenChunk(file, &c);
    // Sizes below a header, data past the chunk or a chunk past its parent end the load.
    if (c.physicalSize < kHead || c.dataSize < kHead || c.dataSize > c.physicalSize ||
        sum + c.physicalSize > outer.physicalSize)
      return 0;
    if (!LoadChunk(c)) return 0;
    if (QdFile_Seek(file, c.start + static_cast<int32_t>(c.physicalSize), 0) < 0) return 0;
    sum += c.physicalSize;
  }
  QdFile_Seek(file, end, 0);
  return static_cast<int32_t>(outer.physicalSize);
}
