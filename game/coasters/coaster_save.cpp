/*
 * Writes coasters to a save as packed records and rebuilds them on load. Saving flattens each
 * coaster, its braces off the station and its trains into byte buffers. Loading reads the same
 * fields in the same order, places the braces again through the editor's functions, then puts back
 * the state that this rebuilding changed. Blocks are matched by entrance ID, so the coaster
 * instances must exist before their blocks are read. The queues are saved separately, and their
 * load needs the coasters, their trains and the visitors in place. A change to a record on one
 * side must be made on the other too.
 */
#include "game/coasters/coaster_save.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/log.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_spline.h"
#include "game/economy/object.h"
#include "game/people/person.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/view/mesh_instancing.h"
#include "game/world/map.h"
#include "game/world/thing.h"
#include "studio/QdFile.h"

namespace {

constexpr uint32_t kCarPlacement = 257;
// The save cuts each collision list to this length and the load refuses a longer one.
constexpr uint32_t kMaxCollisions = 8;

// A record that did not move in full goes to the debug log, as every module of the save does.
void Log(const char* what) { KellsUtilities::UDebug("%s", what); }

// Little-endian records, packed.
struct Bytes {
  std::vector<uint8_t> data;
  template <typename T>
  void Put(T v) {
    // The value's bytes go in as they lie in memory, so the T that a caller names fixes the
    // field's width in the file.
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    data.insert(data.end(), b, b + sizeof(T));
  }
};

bool Write(void* file, const Bytes& b) {
  int32_t done = 0;
  // An empty buffer counts as written; a coaster whose type allows no trains produces one.
  if (b.data.empty()) return true;
  const bool ok = QdFile_Write(file, b.data.data(), static_cast<uint32_t>(b.data.size()), &done) == 1 &&
                  done == static_cast<int32_t>(b.data.size());
  if (!ok) Log("write failed");
  return ok;
}

// Get does not check for the end of the bytes. The caller must size its raw buffer to the sum of
// the fields it takes and fill it first.
struct Reader {
  const uint8_t* p;
  template <typename T>
  T Get() {
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
};

bool Read(void* file, void* to, uint32_t size) {
  int32_t done = 0;
  // Empty lists come through here with a size of 0 and perhaps a null target, so they succeed
  // without a file call.
  if (!size) return true;
  const bool ok = QdFile_Read(file, to, size, &done) == 1 && done == static_cast<int32_t>(size);
  if (!ok) Log("read failed");
  return ok;
}

bool ReadU16s(void* file, uint32_t count, std::vector<uint16_t>& out) {
  out.resize(count);
  return Read(file, out.data(), count * 2);
}

// Bits 0 and 1 of the saved word hold the track flags, so these start at bit 2: flag 0x20 is saved
// as 4.
constexpr struct {
  uint32_t flag;
  uint32_t bit;
} kSavedCoasterFlags[] = {{0x20, 2}, {0x40, 3}, {0x80, 4}, {0x100, 5}, {0x200, 6}, {0x400, 7}, {0x800, 8}};

// The file has its own bit numbers, for example bit 10 for 0x200000. LoadCoaster tests them by
// number, so changing a row here changes what it reads.
constexpr struct {
  uint32_t flag;
  uint32_t bit;
} kSavedBraceFlags[] = {{0x1, 0},      {0x2, 1},      {0x4, 2},       {0x80, 3},       {0x40, 4},      {0x100, 5},
                        {0x10000, 6},  {0x20000, 7},  {0x40000, 8},   {0x80000, 9},    {0x200000, 10}, {0x400000, 11}};

bool IsStationBrace(const tag_sTrackBrace* b) { return b->psPylon && (b->psPylon->uiFlags & PYLON_STATION); }

void PutCollisions(Bytes& out, const tag_sTrackBrace* b) {
  for (uint32_t k = 0; k < b->uiNumCollisions && k < kMaxCollisions; ++k)
    out.Put<uint16_t>(static_cast<uint16_t>(b->apsCollisions[k] ? b->apsCollisions[k]->uiNumber : 0));
}

uint32_t CarsPerTrain(const tag_sCoasterInstance* c) { return c->psType ? c->psType->uiCarsPerTrain : 0; }

bool SaveCoaster(void* file, tag_sCoasterInstance* c) {
  const sCoasterTrackParams& t = c->sTrack;
  uint32_t braces = 0;
  // This test must match the one in the brace loop below. The load reads exactly as many brace
  // records as are counted here.
  for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext)
    if (b->psPylon && !IsStationBrace(b)) ++braces;
  uint32_t saved = t.uiTrackFlags & 3;
  for (const auto& f : kSavedCoasterFlags)
    if (c->uiFlags & f.flag) saved |= 1u << f.bit;
  // The fixed part adds up to 32 bytes, the size of the raw buffer in LoadCoaster.
  Bytes r;
  r.Put<uint32_t>(saved);
  r.Put<uint32_t>(c->uiState);
  r.Put<uint16_t>(static_cast<uint16_t>(c->uiRideTypeID));
  r.Put<uint16_t>(static_cast<uint16_t>(c->uiEntranceID));
  r.Put<uint16_t>(static_cast<uint16_t>(c->uiInstanceID));
  r.Put<uint16_t>(static_cast<uint16_t>(c->uiEntranceCellX));
  r.Put<uint16_t>(static_cast<uint16_t>(c->uiEntranceCellY));
  r.Put<float>(c->fSpeedScale);
  r.Put<uint16_t>(static_cast<uint16_t>(braces));
  r.Put<uint16_t>(static_cast<uint16_t>(t.uiNumActiveTrains));
  r.Put<uint16_t>(static_cast<uint16_t>(t.uiTrainCapacity));
  r.Put<uint32_t>(t.uiTrackError);
  // The station's last brace's collisions come first: braces 0 to 2 stand on the station.
  const tag_sTrackBrace* station = GetTrackBrace(&t, 2);
  if (station && !IsStationBrace(station)) station = nullptr;
  const uint32_t count = station ? std::min(station->uiNumCollisions, kMaxCollisions) : 0;
  // Written as 0 when there is no station brace, because the load reads this count in every case.
  r.Put<uint32_t>(count);
  if (station) PutCollisions(r, station);
  for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext) {
    if (!b->psPylon || IsStationBrace(b)) continue;
    uint32_t flags = 0;
    for (const auto& f : kSavedBraceFlags)
      if (b->uiFlags & f.flag) flags |= 1u << f.bit;
    // Each brace takes 34 bytes up to and including its collision count, then 2 bytes for each
    // collision: 38 bytes for a brace with two.
    r.Put<uint32_t>(flags);
    r.Put<uint32_t>(b->uiMeshInstance);
    r.Put<uint16_t>(static_cast<uint16_t>(b->psPylon->uiCellX));
    r.Put<uint16_t>(static_cast<uint16_t>(b->psPylon->uiCellY));
    r.Put<uint8_t>(static_cast<uint8_t>(b->uiStackIndex));
    r.Put<float>(b->fLoft);
    r.Put<float>(b->fBank);
    r.Put<float>(b->fPitch);
    r.Put<float>(b->fDirection);
    r.Put<float>(b->fLoopRotate);
    r.Put<uint8_t>(static_cast<uint8_t>(std::min(b->uiNumCollisions, kMaxCollisions)));
    PutCollisions(r, b);
  }
  if (!Write(file, r)) return false;
  return SaveTrainsAndCars(file, c) == 1;
}

}  // namespace

int SaveTrainsAndCars(void* file, tag_sCoasterInstance* c) {
  const uint32_t trains = c->psType ? c->psType->uiMaxTrains : 0, cars = CarsPerTrain(c);
  Bytes r;
  // Goes through as many trains as the type allows, not just the active ones, because the load
  // takes the same number from the type and the file holds no train count.
  for (uint32_t i = 0; i < trains && c->sTrack.psTrains; ++i) {
    sTrainInstance& t = c->sTrack.psTrains[i];
    // The cars' places along the track are not saved: a loaded train works them out again from
    // its position. The saved train does the same from here, so both go on from the same numbers
    // and the flags written are the ones a load gives.
    t.uiFlags |= TRAIN_RECALC;
    r.Put<uint32_t>(t.uiFlags);
    r.Put<uint8_t>(static_cast<uint8_t>(t.uiNumCars));
    r.Put<float>(t.fPosition);
    r.Put<float>(t.fSpeed);
    r.Put<uint32_t>(t.uiSoundState);
    r.Put<int32_t>(t.iRunSoundA);
    r.Put<int32_t>(t.iRunSoundB);
    r.Put<uint16_t>(static_cast<uint16_t>(t.uiNumRiders));
    // All car places of the train are written, even beyond uiNumCars, to match the load's loop.
    for (uint32_t k = 0; k < cars && t.psFirstCar; ++k) {
      const sCarInstance& car = t.psFirstCar[k];
      const uint32_t seats = car.psCarType ? car.psCarType->uiNumSeats : 0;
      // Cut to the seat count, since the load refuses a car with more visitors than seats.
      const uint32_t riding = std::min(car.uiNumRiding, seats), boarding = std::min(car.uiNumBoarding, seats);
      r.Put<uint32_t>(car.uiFlags);
      r.Put<uint8_t>(static_cast<uint8_t>(riding));
      r.Put<uint8_t>(static_cast<uint8_t>(boarding));
      r.Put<uint8_t>(static_cast<uint8_t>(car.uiSeatsInUse));
      r.Put<uint32_t>(car.uiMeshInstance);
      // The lists follow the car's 11 fixed bytes at 4 bytes a visitor, so two riding and one
      // boarding make 23 bytes.
      for (uint32_t j = 0; j < riding; ++j) r.Put<uint32_t>(car.pRidingList[j]);
      for (uint32_t j = 0; j < boarding; ++j) r.Put<uint32_t>(car.pBoardingList[j]);
    }
  }
  return Write(file, r) ? 1 : 0;
}

int SaveCoasters(void* file) {
  uint32_t n = 0;
  for (const tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) ++n;
  Bytes head;
  head.Put<uint32_t>(n);
  head.Put<uint32_t>(static_cast<uint32_t>(gObjectTableCount));
  head.Put<uint32_t>(static_cast<uint32_t>(gObjectTableFirstFree));
  head.Put<uint32_t>(static_cast<uint32_t>(gObjectTableLowest));
  if (!Write(file, head)) return 0;
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) {
    if (!SaveCoaster(file, c)) return 0;
    // The time of the trains' last move is not saved, so a loaded coaster times its trains afresh
    // from its first frame; the saved one does the same, and both move them alike.
    c->uiFlags &= ~COASTER_MOTION_STAMPED;
  }
  return 1;
}

// Fills trains and cars that already exist, so InstanceCoasterTrains must have run. It returns 0
// on a short read, a missing array or a count too large for the coaster's type, and what was
// filled up to then stays.
int LoadTrainsAndCars(void* file, tag_sCoasterInstance* c) {
  const uint32_t trains = c->psType ? c->psType->uiMaxTrains : 0, cars = CarsPerTrain(c);
  for (uint32_t i = 0; i < trains; ++i) {
    uint8_t raw[27];
    if (!Read(file, raw, sizeof raw) || !c->sTrack.psTrains) return 0;
    Reader r{raw};
    sTrainInstance& t = c->sTrack.psTrains[i];
    t.uiFlags = r.Get<uint32_t>() | TRAIN_RECALC;
    const uint32_t numCars = r.Get<uint8_t>();
    if (numCars > cars) return 0;
    t.uiNumCars = numCars;
    t.fPosition = r.Get<float>();
    t.fSpeed = r.Get<float>();
    t.uiSoundState = r.Get<uint32_t>();
    t.iRunSoundA = r.Get<int32_t>();
    t.iRunSoundB = r.Get<int32_t>();
    t.uiNumRiders = r.Get<uint16_t>();
    for (uint32_t k = 0; k < cars; ++k) {
      uint8_t rc[11];
      if (!Read(file, rc, sizeof rc) || !t.psFirstCar) return 0;
      Reader q{rc};
      sCarInstance& car = t.psFirstCar[k];
      const uint32_t seats = car.psCarType ? car.psCarType->uiNumSeats : 0;
      car.uiFlags = q.Get<uint32_t>();
      const uint32_t riding = q.Get<uint8_t>(), boarding = q.Get<uint8_t>();
      // These counts size the reads into the seat lists below, so they must be checked before
      // those reads.
      if (riding > seats || boarding > seats) return 0;
      car.uiNumRiding = riding;
      car.uiNumBoarding = boarding;
      car.uiSeatsInUse = q.Get<uint8_t>();
      const uint32_t mesh = q.Get<uint32_t>();
      car.uiMeshInstance = 0;
      // Number 0 means no mesh. A number beyond the slots, or a car type without a model, leaves
      // the car without a mesh but does not fail the load.
      if (car.psCarType && car.psCarType->uiModelRideType && mesh && mesh < static_cast<uint32_t>(kRideSetSlots)) {
        car.uiMeshInstance = RestoreRideInstance(mesh, car.psCarType->uiModelRideType, kCarPlacement, nullptr, 0,
                                                 c->pObject, 0, 0, 0);
        if (tag_sRideAnimSet* set = car.uiMeshInstance ? gRideAnimSets[car.uiMeshInstance] : nullptr) {
          // A car that is not on the track must not be drawn, so drawing is switched off if the
          // restored mesh has it on.
          if (set->mesh && !(car.uiFlags & CAR_ON_TRACK) && IsMeshDrawEnabled(set->mesh)) DisableMeshDraw(set->mesh);
          OverrideActiveChannels(set);
        }
      }
      // The save keeps the visitors but not which seat list held them, so a loaded car has its
      // riders in list A and its boarders in list B.
      car.pRidingList = car.pSeatListA;
      car.pBoardingList = car.pSeatListB;
      if ((riding && !car.pRidingList) || (boarding && !car.pBoardingList)) return 0;
      if (!Read(file, car.pRidingList, riding * 4) || !Read(file, car.pBoardingList, boarding * 4)) return 0;
    }
  }
  return 1;
}

namespace {

// Collision numbers can name braces that come later in the block, so they wait here until the
// whole track stands. A null brace is allowed and its numbers are dropped.
struct PendingCollisions {
  tag_sTrackBrace* brace;
  std::vector<uint16_t> numbers;
  bool recheck = false;  // the brace's saved pending collision check
};

// Fills one coaster from its block; false on a short read or a value the block may not hold.
bool LoadCoaster(void* file) {
  uint8_t raw[32];
  if (!Read(file, raw, sizeof raw)) return false;
  Reader r{raw};
  const uint32_t saved = r.Get<uint32_t>();
  const uint32_t state = r.Get<uint32_t>();
  r.Get<uint16_t>();  // the ride type: the restored instance has its own
  const uint32_t entrance = r.Get<uint16_t>();
  const uint32_t id = r.Get<uint16_t>();
  // The two halves of the entrance cell are read only to move past them; the coaster found by
  // entrance ID keeps its own.
  r.Get<uint16_t>();
  r.Get<uint16_t>();
  const float speedScale = r.Get<float>();
  const uint32_t braces = r.Get<uint16_t>();
  const uint32_t active = r.Get<uint16_t>();
  const uint32_t capacity = r.Get<uint16_t>();
  const uint32_t error = r.Get<uint32_t>();

  tag_sCoasterInstance* c = FindCoasterInstanceFromEntranceID(entrance);
  if (!c || !c->psType) return false;
  // The saved ID must lie inside the table, and its slot must be free or already hold this
  // coaster.
  if (id < 1 || id >= static_cast<uint32_t>(kCoasterObjectTableSize) || (gObjectTable[id] && gObjectTable[id] != c))
    return false;
  if (active > c->psType->uiMaxTrains) return false;
  // The setters used in the brace loop find their brace through gCoasterEditInstance. The early
  // returns below leave it set, and LoadCoasters clears it.
  gCoasterEditInstance = c;
  gCoasterCurrent = c;
  gCoasterCurrentData = &c->sTrack;
  sCoasterTrackParams& t = c->sTrack;
  // Existing trains are destroyed before new ones are made; LoadTrainsAndCars fills the new ones
  // at the end.
  if (t.psTrains) DestroyCoasterTrains(c);
  InstanceCoasterTrains(c->psType, c, 1);
  gPylonStackSkip = 1;
  PlaceEntrancePylons(c, 1);
  // The coaster asks for its old slot because recorded actions, such as speed changes, name it by
  // this ID.
  AllocateObjectInstanceToTable(gObjectTableCount, gObjectTableLowest, gObjectTableFirstFree, kCoasterObjectTableSize - 1,
                                gObjectTable, c, static_cast<int32_t>(id));
  c->uiInstanceID = id;
  // The track is built again from the braces below; that rebuilding is no edit of the player's,
  // so it is not recorded again: the saved recording already holds the track's last generation.
  c->uiFlags |= COASTER_UNGENERATED | COASTER_RESTORED | COASTER_GENERATED;

  std::vector<PendingCollisions> pending;
  uint32_t stationCount = 0;
  if (!Read(file, &stationCount, 4) || stationCount > kMaxCollisions) return false;
  tag_sTrackBrace* station = GetTrackBrace(&t, 2);
  // Entry 0 is the station's, even when the brace is null; the loop over pending relies on that
  // place.
  pending.push_back({station, {}});
  if (!ReadU16s(file, stationCount, pending.back().numbers)) return false;
  if (stationCount && !station) return false;

  tag_sTrackBrace* build = nullptr;
  tag_sTrackBrace* rejoin = nullptr;
  float linkHeight = t.fLoftHeight;
  for (uint32_t k = 0; k < braces; ++k) {
    uint8_t rb[34];
    if (!Read(file, rb, sizeof rb)) return false;
    Reader q{rb};
    const uint32_t flags = q.Get<uint32_t>();
    const uint32_t mesh = q.Get<uint32_t>();
    const uint32_t x = q.Get<uint16_t>(), y = q.Get<uint16_t>();
    const uint32_t stack = q.Get<uint8_t>();
    // Each variable in such a list is set before the next one, so the values are still taken in
    // file order.
    const float loft = q.Get<float>(), bank = q.Get<float>(), pitch = q.Get<float>(), direction = q.Get<float>(),
                loop = q.Get<float>();
    const uint32_t collisions = q.Get<uint8_t>();
    // Checked before PlacePylon, so no brace is placed from a record with an impossible cell,
    // stack place or mesh.
    if (stack >= kMaxStackedBraces || collisions > kMaxCollisions || mesh >= static_cast<uint32_t>(kRideSetSlots) ||
        x >= static_cast<uint32_t>(kMapEdge) || y >= static_cast<uint32_t>(kMapEdge))
      return false;
    // Must come before PlacePylon, which creates the brace.
    if (flags & (1u << 3)) SetPlaceLoop();
    sPylonRecord* pylon = nullptr;
    tag_sTrackBrace* b = nullptr;
    PlacePylon(x, y, 1, &pylon, &b, stack, mesh);
    if (b) {
      // The final 1 in these setters skips the collision update; the saved collisions are put in
      // after the loop.
      SetLoftPylon(loft, b->uiNumber, 0, 1);
      SetRotatePylon(direction, b->uiNumber, 0, 1);
      // SetWobblePylon takes a loop's rotation as its first value, so the saved field to pass
      // depends on the kind of brace.
      if (flags & (1u << 4))
        SetWobblePylon(loop, 0, b->uiNumber, 0, 1);
      else
        SetWobblePylon(bank, pitch, b->uiNumber, 0, 1);
      b->uiFlags |= flags & 7;
      if (flags & (1u << 8)) b->uiFlags |= BRACE_NO_FORWARD;
      if (flags & (1u << 9)) b->uiFlags |= BRACE_NO_BACKWARD;
      // The comma keeps both assignments under the if. Should several braces carry the bit, the
      // last one read is kept.
      if (flags & (1u << 6)) b->uiFlags |= BRACE_OPEN_END, build = b;
      if (flags & (1u << 7)) b->uiFlags |= BRACE_REJOIN, rejoin = b;
      if (flags & (1u << 10))
        b->uiFlags |= BRACE_RECHECK;
      else
        b->uiFlags &= ~BRACE_RECHECK;
      if (flags & (1u << 11)) b->uiFlags |= BRACE_COLLISIONS_FULL;
      // A brace on a pylon with no model has no model node to place it: it stands where the editor
      // put it, over the cell's middle at the height its loft gives.
      if (!PylonHasModel(b->psPylon)) {
        // Cells are 10 units wide: x = 3 gives 35, the middle of 30 to 40.
        const float cx = 10.0f * static_cast<float>(x) + 5, cz = 10.0f * static_cast<float>(y) + 5;
        // The editor links it at the track's loft height of the time, within the pylon's heights;
        // a loft set on it since carries on to the braces after it.
        float height = b->fLoft != 0 ? CalculateBraceHeight(b) : linkHeight;
        if (const sPylonControl* ctl = b->psPylon->psControl; ctl && b->uiStackIndex == 0 && ctl->fMinHeight < ctl->fMaxHeight)
          height = std::min(std::max(height, ctl->fMinHeight), ctl->fMaxHeight);
        linkHeight = height;
        b->sControl.sPos = {cx, height, cz};
        if (b->sInfo.pasUpControls) b->sInfo.pasUpControls->sPos = {cx, height + 1, cz};
      }
    }
    // Added even when no brace was placed, because its collision numbers must still be read to
    // reach the next record.
    pending.push_back({b, {}, (flags & (1u << 10)) != 0});
    if (!ReadU16s(file, collisions, pending.back().numbers)) return false;
  }
  // Taken before PlaceEndPylons can change the end of the track; it stands in when no saved brace
  // has the rejoin bit.
  tag_sTrackBrace* lastPresent = t.psLastBrace;

  // The stacks are worked out once, after the last brace is placed, with the skip switched off
  // again.
  gPylonStackSkip = 0;
  for (sPylonRecord* p = t.psFirstPylon; p; p = p->psNext) {
    if (!p->psControl) continue;
    UpdatePylonStackStructures(p->psControl, p);
    c->uiFlags |= COASTER_GENERATE | COASTER_SPEEDS;
    UpdatePylonStackMeshes(p->psControl, p, 0, 1);
  }
  if (saved & 1) {
    t.uiTrackFlags |= TRACK_ENDED;
    PlaceEndPylons(c, 0);
    c->uiFlags |= COASTER_GENERATE | COASTER_SPEEDS;
    if (!gActionRecorder.IsReplaying()) SetCoasterEditState(CBUTTON_LOFT);
    SetCoasterState(c, STATE_RUNNING_EMPTY);
  }
  // Collision numbers name braces of this track.
  for (size_t n = 0; n < pending.size(); ++n) {
    PendingCollisions& p = pending[n];
    if (!p.brace) continue;
    // Rebuilding the track marks braces for a collision check (the closing brace marks the one
    // before it); a saved brace keeps the check it had, as its collisions are the saved ones.
    if (n > 0) p.brace->uiFlags = p.recheck ? p.brace->uiFlags | BRACE_RECHECK : p.brace->uiFlags & ~BRACE_RECHECK;
    p.brace->uiNumCollisions = static_cast<uint32_t>(p.numbers.size());
    for (size_t k = 0; k < p.numbers.size(); ++k) {
      // Looked up in the finished track, so a number may point forward or back. One that names no
      // brace fails the load.
      const tag_sTrackBrace* partner = GetTrackBrace(&t, p.numbers[k]);
      if (!partner) return false;
      p.brace->apsCollisions[k] = const_cast<tag_sTrackBrace*>(partner);
    }
  }
  if (saved & 2) {
    t.uiTrackFlags |= TRACK_BROKEN;
    t.psBuildBrace = build ? build : GetTrackBrace(&t, 2);
    c->psRejoinBrace = rejoin ? rejoin : lastPresent;
    // 0x50000 is 0x10000 and 0x40000 together, which the table above saves as bits 6 and 8.
    // Station braces have no saved flags, so an open end at the station gets them here.
    if (t.psBuildBrace && t.psBuildBrace == GetTrackBrace(&t, 2)) t.psBuildBrace->uiFlags |= 0x50000;
  }
  // Flags, state and counts come after the rebuilding, which sets some of them itself:
  // SetCoasterState above would otherwise decide the state.
  for (const auto& f : kSavedCoasterFlags)
    if (saved & (1u << f.bit)) c->uiFlags |= f.flag;
  c->uiState = state;
  c->fSpeedScale = speedScale;
  t.uiNumActiveTrains = active;
  t.uiTrainCapacity = capacity;
  t.uiTrackError = error;
  if (!LoadTrainsAndCars(file, c)) return false;
  SetTrainCapacity(c, 0, CarsPerTrain(c), 0);
  ClearCoasterButtons();
  if (!IsTrackClosed(c)) FlashEndPylons(c, 1);
  gCoasterEditInstance = nullptr;
  return true;
}

}  // namespace

int LoadCoasters(void* file) {
  uint32_t head[4];
  if (!Read(file, head, sizeof head)) return 0;
  // The table's counters index the table: a count, the holes below it and the lowest free entry.
  const uint32_t most = static_cast<uint32_t>(kCoasterObjectTableSize - 1);
  // Testing head[1] first keeps the subtraction from wrapping. If most is 100 and head[1] is 60,
  // head[3] may be up to 40, and head[2] may run from 1 to 101.
  if (head[0] > most || head[1] > most || head[3] > most - head[1] || head[2] < 1 || head[2] > most + 1) return 0;
  gObjectTableCount = static_cast<int32_t>(head[1]);
  gObjectTableFirstFree = static_cast<int32_t>(head[2]);
  gObjectTableLowest = static_cast<int32_t>(head[3]);
  bool ok = true;
  for (uint32_t i = 0; i < head[0] && ok; ++i) ok = LoadCoaster(file);
  // A failed LoadCoaster returns midway with these globals still set, so they are cleared here for
  // every outcome.
  gPylonStackSkip = 0;
  gCoasterEditInstance = nullptr;
  gCoasterCurrent = nullptr;
  gCoasterCurrentData = nullptr;
  return ok ? 1 : 0;
}

namespace {

// The visitors of a ring from the next to take to the last put.
std::vector<uint32_t> QueueContents(const sWraparoundQueue& q) {
  std::vector<uint32_t> out;
  // Positions count from 1. With capacity 4, head 3 and three visitors it reads places 3, 4 and
  // then 4 % 4 + 1 = 1. A missing buffer or a head outside the ring gives an empty list, which
  // also keeps a zero capacity away from the division.
  for (uint32_t i = 0, at = q.uiHead; i < q.uiCount && q.puiBuffer && at >= 1 && at <= q.uiCapacity; ++i) {
    out.push_back(q.puiBuffer[at - 1]);
    at = at % q.uiCapacity + 1;
  }
  return out;
}

bool InQueue(const sWraparoundQueue& q, ThingId visitor) {
  for (const uint32_t v : QueueContents(q))
    if ((v & 0xFFFF) == (visitor & 0xFFFF)) return true;
  return false;
}

void PutQueue(Bytes& r, const sWraparoundQueue& q) {
  const std::vector<uint32_t> visitors = QueueContents(q);
  // The count comes from the visitors gathered, not from uiCount, so it agrees with the list even
  // if the ring could not be read.
  r.Put<uint16_t>(static_cast<uint16_t>(visitors.size()));
  for (const uint32_t v : visitors) r.Put<uint32_t>(v);
}

// A saved ring back into an emptied one; only visitors of the loaded world are taken.
bool GetQueue(void* file, sWraparoundQueue& q) {
  uint16_t count = 0;
  if (!Read(file, &count, 2) || count > q.uiCapacity) return false;
  std::vector<uint32_t> visitors(count);
  if (!Read(file, visitors.data(), 4u * count)) return false;
  if (q.puiBuffer) std::fill(q.puiBuffer, q.puiBuffer + q.uiCapacity, 0u);
  q.uiCount = q.uiPending = q.uiMark = 0;
  // An empty ring starts at 1, not 0, because its places count from 1.
  q.uiHead = q.uiTail = 1;
  for (const uint32_t v : visitors) {
    const CThing* thing = v && (v & 0xFFFF) < static_cast<uint32_t>(kThingArraySize) ? gThingArray[v & 0xFFFF].thing : nullptr;
    // A visitor who is gone or is no person is left out quietly, but a failed QueuePut fails the
    // load.
    if (thing && thing->GetModel() == CThing::MODEL_PERSON && !QueuePut(&q, v)) return false;
  }
  return true;
}

}  // namespace

int SaveCoasterQueues(void* file) {
  Bytes r;
  uint32_t n = 0;
  for (const tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) ++n;
  r.Put<uint32_t>(n);
  for (const tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) {
    const sCoasterTrackParams& t = c->sTrack;
    r.Put<uint16_t>(static_cast<uint16_t>(c->uiEntranceID));
    PutQueue(r, t.sStationQueue);
    PutQueue(r, t.sRideQueue);
    // The load works out the same number and refuses a block that differs, so both sides must keep
    // this rule.
    const uint32_t trains = c->psType && t.psTrains ? c->psType->uiMaxTrains : 0;
    r.Put<uint8_t>(static_cast<uint8_t>(trains));
    for (uint32_t i = 0; i < trains; ++i) {
      r.Put<uint8_t>(static_cast<uint8_t>(t.psTrains[i].uiLoadFirstCar));
      r.Put<uint8_t>(static_cast<uint8_t>(t.psTrains[i].uiLoadEndCar));
    }
  }
  return Write(file, r) ? 1 : 0;
}

int LoadCoasterQueues(void* file) {
  uint32_t n = 0;
  if (!Read(file, &n, 4) || n > static_cast<uint32_t>(kCoasterObjectTableSize)) return 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint16_t entrance = 0;
    if (!Read(file, &entrance, 2)) return 0;
    tag_sCoasterInstance* c = FindCoasterInstanceFromEntranceID(entrance);
    if (!c) return 0;
    sCoasterTrackParams& t = c->sTrack;
    if (!GetQueue(file, t.sStationQueue) || !GetQueue(file, t.sRideQueue)) return 0;
    uint8_t trains = 0;
    if (!Read(file, &trains, 1) || trains != (c->psType && t.psTrains ? c->psType->uiMaxTrains : 0)) return 0;
    const uint32_t cars = CarsPerTrain(c);
    for (uint32_t i = 0; i < trains; ++i) {
      uint8_t span[2];
      // The end car is itself part of the span: with four cars, 0 to 3 passes and an end of 4
      // fails. A type with no cars skips the upper limit.
      if (!Read(file, span, 2) || span[0] > span[1] || (cars && span[1] >= cars)) return 0;
      t.psTrains[i].uiLoadFirstCar = span[0];
      t.psTrains[i].uiLoadEndCar = span[1];
    }
  }
  return 1;
}

// Hands back visitors who count as on this ride but are held nowhere in it. Each person in the
// world is looked for in the two script variables, both queues and the cars of the active trains.
// Queues and trains must be restored first, or the visitors they hold would be taken for lost.
void HACKRestoreCoasterQueues(uint32_t entrance) {
  tag_sCoasterInstance* c = FindCoasterInstanceFromEntranceID(entrance);
  if (!c || !c->pObject) return;
  const ThingId object = c->pObject->GetThingId();
  const RSSE_SCRIPT* script = c->pObject->Script();
  const ThingId a = static_cast<ThingId>(RSSE_Getvar(script, 0)), b = static_cast<ThingId>(RSSE_Getvar(script, 1));
  const sCoasterTrackParams& t = c->sTrack;
  // Limited to the trains the type allows, so a larger active count cannot lead past the array.
  const uint32_t trains = c->psType ? std::min(t.uiNumActiveTrains, c->psType->uiMaxTrains) : 0;
  for (int id = 1; id < kThingArraySize; ++id) {
    CThing* thing = gThingArray[id].thing;
    if (!thing || thing->GetModel() != CThing::MODEL_PERSON) continue;
    const auto* person = static_cast<const CPerson*>(thing);
    const ThingId visitor = thing->GetThingId();
    if (person->mState != CPerson::OnRide || person->mMajorDest != object || visitor == a || visitor == b) continue;
    // A visitor still waiting in a queue the save kept is not lost either.
    bool held = InQueue(t.sStationQueue, visitor) || InQueue(t.sRideQueue, visitor);
    for (uint32_t i = 0; i < trains && !held && t.psTrains; ++i) {
      const sTrainInstance& train = t.psTrains[i];
      const uint32_t cars = std::min(train.uiNumCars, c->psType->uiCarsPerTrain);
      for (uint32_t k = 0; k < cars && !held; ++k) {
        const sCarInstance& car = train.psFirstCar[k];
        for (uint32_t j = 0; j < car.uiNumRiding && !held; ++j) held = (car.pRidingList[j] & 0xFFFF) == (visitor & 0xFFFF);
        for (uint32_t j = 0; j < car.uiNumBoarding && !held; ++j) held = (car.pBoardingList[j] & 0xFFFF) == (visitor & 0xFFFF);
      }
    }
    if (!held) HACKCoasterReturnLostPeep(c, visitor);
  }
}
