/*
 * Keeps coaster instances in one linked list and takes them from creation to destruction.
 * InstanceCoaster builds an instance, gives a new one an id from the object table and links it in;
 * DestroyCoasterInstance undoes that. SetCoasterState and EndTrack change the run state, which
 * decides what the frame passes do with a coaster's trains. CoasterTickPreRender rebuilds tracks
 * flagged COASTER_GENERATE and then moves trains, and CoasterTickPostRender clears that flag, so
 * the two run once a frame in that order. InitialiseCoasterTypes must set up the object table
 * before a new coaster asks for an id.
 */
#include "game/coasters/coaster_instances.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_extrude.h"
#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_sounds.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_track.h"
#include "game/coasters/coaster_train.h"
#include "game/economy/object.h"
#include "game/panels/coaster_panel.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/save/action_recorder.h"
#include "game/shell/korvoland.h"
#include "game/view/engine_ticks.h"
#include "game/view/mesh_instancing.h"
#include "game/view/mesh_wrappers.h"

// Head of the list. InstanceCoaster pushes at the front, so the newest coaster comes first.
tag_sCoasterInstance* gCoasterInstances = nullptr;
uint32_t gCoasterInstanceCount = 0;
tag_sCoasterInstance* gCoasterEditInstance = nullptr;
// Set with gCoasterCurrentData to the coaster being handled inside the generate loops of the two
// frame passes, and null again once they end.
tag_sCoasterInstance* gCoasterCurrent = nullptr;
sCoasterTrackParams* gCoasterCurrentData = nullptr;
// Indexed by uiInstanceID. InstanceCoaster takes an id of 0 or less as failure, so 0 can mean "no
// entry" in DestroyCoasterInstance.
void* gObjectTable[kCoasterObjectTableSize] = {};
int32_t gObjectTableCount = 0, gObjectTableFirstFree = 1, gObjectTableLowest = 0;
int32_t gCoasterOutputValues = 0;

void* CoasterAlloc(uint32_t bytes) { return MReleaseAllocF(bytes, 1); }
void CoasterFree(void* block) { MReleaseFreeF(block); }

namespace {

constexpr uint32_t kCarPlacement = 257;

// Visits the trains in use. The count is held to uiMaxTrains because psTrains was allocated with
// that many entries: 6 active with a maximum of 4 visits trains 0 to 3. Without a type or a train
// array nothing is visited.
void ForEachActiveTrain(tag_sCoasterInstance* c, void (*f)(tag_sCoasterInstance*, sTrainInstance*)) {
  const uint32_t n = c->psType ? std::min(c->sTrack.uiNumActiveTrains, c->psType->uiMaxTrains) : 0;
  for (uint32_t i = 0; i < n && c->sTrack.psTrains; ++i) f(c, &c->sTrack.psTrains[i]);
}

void UnloadAll(tag_sCoasterInstance* c) {
  ForEachActiveTrain(c, [](tag_sCoasterInstance* k, sTrainInstance* t) {
    UnloadTrain(k, t, 0);
    UnloadTrain(k, t, 1);
  });
}

// A halted coaster keeps its zero speed here; SetCoasterState puts it back to 1 when the halt
// ends. Flash mode 0 picks no brace, so the last call just stops the current flashing.
void StartRunning(tag_sCoasterInstance* c) {
  if ((c->uiState & 0x70) != MODE_HALTED) c->fSpeedScale = 1.0f;
  ForEachActiveTrain(c, ActivateCoasterTrain);
  FlashEndPylons(c, 0);
}

tag_sCoasterInstance* InstanceOfObject(const CObject* object) {
  return object ? FindCoasterInstanceFromEntranceID(object->MeshInstanceID) : nullptr;
}

}  // namespace

// Returns the new instance's id, or 0 when the type is refused, memory runs out or the id table
// has no place. When restoring, it assigns no id, builds no trains and places no entrance pylons.
uint32_t InstanceCoaster(uint32_t rideType, uint32_t entrance, int32_t cellX, int32_t cellY, int restoring,
                         CObject* object) {
  // A ride type without a usable coaster type is refused before anything is made.
  tag_sCoasterType* type = FindCoasterType(rideType);
  if (!type || !type->iUsable) return 0;
  auto* c = CoasterNew<tag_sCoasterInstance>();
  if (!c) return 0;
  if (!restoring) {
    const int32_t id = AllocateObjectInstanceToTable(gObjectTableCount, gObjectTableLowest, gObjectTableFirstFree,
                                                     kCoasterObjectTableSize - 1, gObjectTable, c, -1);
    // The instance is not linked into the list yet, so freeing the block is enough to back out.
    if (id <= 0) {
      CoasterFree(c);
      return 0;
    }
    c->uiInstanceID = static_cast<uint32_t>(id);
  }
  c->psNext = gCoasterInstances;
  gCoasterInstances = c;
  c->uiRideTypeID = rideType;
  c->psType = type;
  c->uiEntranceID = entrance;
  c->uiEntranceCellX = static_cast<uint32_t>(cellX);
  c->uiEntranceCellY = static_cast<uint32_t>(cellY);
  sCoasterTrackParams& t = c->sTrack;
  t.fLastBraceBank = 0;
  t.fSampleSpacing = 3.0f;
  t.fLoftHeight = type->fInitialPylonLoftHeight;
  AllocateQueue(&t.sStationQueue, type->uiSeatsPerTrain);
  // Room for two full loads of the whole coaster, while the station queue above holds one train's
  // worth of seats.
  AllocateQueue(&t.sRideQueue, 2 * type->uiTotalSeats);
  if (type->uiFlags & CTYPE_SUSPENDED) t.uiTrackFlags |= TRACK_SUSPENDED;
  // One offset per texture, made just for scrolling types. CoasterUVAnimTick reads a null pointer
  // as nothing to advance.
  if ((type->uiFlags & CTYPE_SCROLLS) && type->uiNumTextures) t.pfUVOffsets = CoasterNew<float>(type->uiNumTextures);
  c->pObject = object;
  // The new coaster stands as the edited one while it is set up, and the pointer is cleared before
  // returning.
  gCoasterEditInstance = c;
  SetCoasterState(c, STATE_EDITING | MODE_WORKING);
  CoasterSetSpeed(c, 60, restoring);
  if (!restoring) {
    InstanceCoasterTrains(type, c, 0);
    SetTrainCapacity(c, 0, type->uiCarsPerTrain, 1);
    const tag_sRideAnimSet* station = entrance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[entrance] : nullptr;
    PlaceEntrancePylons(c, 0);
    (void)station;
  }
  ++gCoasterInstanceCount;
  gCoasterEditInstance = nullptr;
  return c->uiInstanceID;
}

// Lays the cars of all trains in one array, train i starting at i * cars, and cuts one seat buffer
// into two lists per car. With 4 seats in the first car, its lists start at words 0 and 4 and the
// next car's at word 8. The buffer holds twice uiTotalSeats, so that total has to cover the seats
// of every car of every train.
void InstanceCoasterTrains(tag_sCoasterType* type, tag_sCoasterInstance* c, int restoring) {
  sCoasterTrackParams& t = c->sTrack;
  const uint32_t trains = type->uiMaxTrains, cars = type->uiCarsPerTrain;
  t.psTrains = trains ? CoasterNew<sTrainInstance>(trains) : nullptr;
  t.puiTrainWords = trains ? CoasterNew<uint32_t>(trains) : nullptr;
  t.psCars = trains * cars != 0 ? CoasterNew<sCarInstance>(trains * cars) : nullptr;
  t.psSeatBuffer = type->uiTotalSeats ? CoasterNew<uint32_t>(2 * type->uiTotalSeats) : nullptr;
  uint32_t* seat = t.psSeatBuffer;
  for (uint32_t i = 0; i < trains; ++i) {
    sTrainInstance& train = t.psTrains[i];
    train.psType = type;
    train.psFirstCar = t.psCars + i * cars;
    train.uiNumCars = cars;
    // Middle index, rounded down: 5 cars give 2, 4 cars give 1.
    train.uiCentreCar = cars ? (cars - 1) / 2 : 0;
    // Not the same car as uiCentreCar. It is the first car when front and centre types match or
    // the train has one car, else the second, which in a train of three or more is the first of
    // centre type. GetCoaster1stPersonCar reports this car's mesh.
    train.psCentreCar = train.psFirstCar + (type->psFrontCarType == type->psCentreCarType || cars < 2 ? 0 : 1);
    for (uint32_t k = 0; k < cars; ++k) {
      sCarInstance& car = train.psFirstCar[k];
      car.uiIndex = k;
      // The front test comes first, so a train of one car gets the front type and not the rear
      // one.
      car.psCarType = k == 0 ? type->psFrontCarType : k + 1 == cars ? type->psRearCarType : type->psCentreCarType;
      const uint32_t seats = car.psCarType ? car.psCarType->uiNumSeats : 0;
      car.pSeatListA = seat;
      // A coaster without seats has no buffer; the tests keep its lists null instead of stepping a
      // null pointer.
      if (seat) seat += seats;
      car.pSeatListB = seat;
      if (seat) seat += seats;
      car.pRidingList = car.pSeatListA;
      car.pBoardingList = car.pSeatListB;
      // Restored cars get no mesh here, and neither do car types that name no model.
      if (!restoring && car.psCarType && car.psCarType->uiModelRideType) {
        car.uiMeshInstance = InstanceRide(car.psCarType->uiModelRideType, kCarPlacement, nullptr, 0, 0, c->pObject, 0, 0, -1, 0);
        if (tag_sRideAnimSet* set = car.uiMeshInstance ? gRideAnimSets[car.uiMeshInstance] : nullptr) {
          // A new car starts undrawn; its train is not put to use until StartRunning activates it.
          if (set->mesh) DisableMeshDraw(set->mesh);
          OverrideActiveChannels(set);
        }
      }
    }
  }
}

// Trains are deactivated while their arrays still exist. The mesh loop then covers every car slot,
// those of inactive trains too, because InstanceCoasterTrains made meshes for them as well. With
// the pointers nulled, a second call finds nothing to do.
void DestroyCoasterTrains(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  ForEachActiveTrain(c, DeactivateCoasterTrain);
  const uint32_t trains = c->psType ? c->psType->uiMaxTrains : 0, cars = c->psType ? c->psType->uiCarsPerTrain : 0;
  for (uint32_t i = 0; t.psCars && i < trains * cars; ++i)
    if (t.psCars[i].uiMeshInstance) {
      DisableCoasterCarDrawSafe(t.psCars[i].uiMeshInstance);
      DestroyRideInstance(t.psCars[i].uiMeshInstance);
    }
  CoasterFree(t.psSeatBuffer);
  CoasterFree(t.psCars);
  CoasterFree(t.psTrains);
  CoasterFree(t.puiTrainWords);
  t.psSeatBuffer = nullptr, t.psCars = nullptr, t.psTrains = nullptr, t.puiTrainWords = nullptr;
  // This pointed into the train array just freed, and GetCoaster1stPersonCar would follow it.
  t.psFirstPersonTrain = nullptr;
}

// Takes apart what the coaster owns, then frees the instance last, since each step before reads
// its fields. Null is ignored.
void DestroyCoasterInstance(tag_sCoasterInstance* c) {
  if (!c) return;
  if (c->uiInstanceID)
    RemoveObjectInstanceFromTable(gObjectTableCount, gObjectTableLowest, gObjectTableFirstFree, gObjectTable,
                                  static_cast<int32_t>(c->uiInstanceID));
  // The count is unsigned, so it must not step below zero.
  if (gCoasterInstanceCount) --gCoasterInstanceCount;
  DestroyCoasterTrains(c);
  FreeCoasterTrackMeshes(c);
  DestroyCoasterPylons(c);
  // Walks the links rather than the nodes, so removing the head needs no case of its own.
  for (tag_sCoasterInstance** p = &gCoasterInstances; *p; p = &(*p)->psNext)
    if (*p == c) {
      *p = c->psNext;
      break;
    }
  DestroyQueue(&c->sTrack.sStationQueue);
  DestroyQueue(&c->sTrack.sRideQueue);
  CoasterFree(c->sTrack.psSamples);
  CoasterFree(c->sTrack.pfUVOffsets);
  // The editor's picks and marks are the edited coaster's braces: they go with it.
  if (gCoasterEditInstance == c) ResetCoasterEditing();
  if (gCoasterCurrent == c) gCoasterCurrent = nullptr, gCoasterCurrentData = nullptr;
  CoasterFree(c);
}

void DestroyCoasterInstanceFromEntranceID(uint32_t entrance) {
  DestroyCoasterInstance(FindCoasterInstanceFromEntranceID(entrance));
}

void DestroyCoasterInstances() {
  while (gCoasterInstances) DestroyCoasterInstance(gCoasterInstances);
  gCoasterInstanceCount = 0;
  // The editor is reset even when no coaster was being edited.
  ResetCoasterEditing();
}

void InitialiseCoasterTypes() {
  // The storage is sized from the two maxima, which must have their final values by now.
  CreateExtrudeFaceStorage(gCoasterMaxSectionFaces, gCoasterMaxTextures);
  SetupObjectInstanceTable(gObjectTableCount, gObjectTableLowest, gObjectTableFirstFree);
}

// The value packs two fields: bits 0 to 3 hold the run state and bits 4 to 6 the mode. A field
// that is zero is left as it was, so passing STATE_EDITING alone keeps the mode. The work of
// leaving the old state is done before the new one is stored.
void SetCoasterState(tag_sCoasterInstance* c, uint32_t v) {
  if (!c) return;
  const uint32_t s = v & 0xF, cur = c->uiState & 0xF;
  if (s) {
    if (cur == STATE_OPEN || cur == STATE_CLOSING) {
      if (s == STATE_RUNNING_EMPTY) {
        // Riders and queue both go, because a coaster running empty takes no passengers.
        UnloadAll(c);
        KickPeepsFromEntranceQueue(c);
      } else if (s == STATE_CLOSING) {
        KickPeepsFromEntranceQueue(c);
      }
    } else if (cur == STATE_RUNNING_EMPTY) {
      if (s == STATE_EDITING) {
        // Back to editing: trains come off, and flash mode 2 points out the first brace, or the
        // rejoin brace on a broken track.
        ForEachActiveTrain(c, DeactivateCoasterTrain);
        c->uiFlags &= ~COASTER_RUNNING;
        FlashEndPylons(c, 2);
      } else if (s == STATE_CLOSING) {
        KickPeepsFromEntranceQueue(c);
      }
    } else if (cur == STATE_EDITING) {
      // StartRunning still sees the old mode, as the mode field is handled below. Going from
      // halted to STATE_RUNNING_EMPTY with MODE_WORKING, it leaves the speed at 0 and the mode
      // step then sets it to 1.
      if (s == STATE_RUNNING_EMPTY)
        StartRunning(c);
      else if (s == STATE_CLOSING)
        KickPeepsFromEntranceQueue(c);
    }
    c->uiState = (c->uiState & ~0xFu) | s;
  }
  const uint32_t m = v & 0x70, curMode = c->uiState & 0x70;
  if (m) {
    if (curMode == MODE_HALTED && (m == MODE_WORKING || m == MODE_REPAIR)) {
      c->fSpeedScale = 1.0f;
      // Trains leave a halt marked as held and no longer as bumped.
      ForEachActiveTrain(c, [](tag_sCoasterInstance*, sTrainInstance* t) { t->uiFlags = (t->uiFlags & ~TRAIN_BUMPED) | TRAIN_HELD; });
    } else if (m == MODE_HALTED && (curMode == MODE_WORKING || curMode == MODE_REPAIR)) {
      // Zero also stops the texture scrolling, which is multiplied by this scale.
      c->fSpeedScale = 0.0f;
    }
    c->uiState = (c->uiState & ~0x70u) | m;
  }
}

void SetCoasterCObject(uint32_t entrance, CObject* object) {
  if (tag_sCoasterInstance* c = FindCoasterInstanceFromEntranceID(entrance)) c->pObject = object;
}

void SetCoasterScriptID(uint32_t entrance, int32_t script) {
  tag_sCoasterInstance* c = FindCoasterInstanceFromEntranceID(entrance);
  if (!c) return;
  c->iScriptID = script;
  RestoreCoasterSounds(c);
}

// Entrance ids are the key used by the rest of the game; null means no coaster has that entrance.
tag_sCoasterInstance* FindCoasterInstanceFromEntranceID(uint32_t entrance) {
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext)
    if (c->uiEntranceID == entrance) return c;
  return nullptr;
}

tag_sCoasterInstance* GetCoasterInstanceFromCObject(const CObject* object) { return InstanceOfObject(object); }

int IsCoasterType(uint32_t rideType) {
  const tag_sRideAnimSet* set = GetRideType(rideType);
  return set && (set->flags & RSET_COASTER) ? 1 : 0;
}

// Asks about a placed ride, while IsCoasterType asks about a ride type. Slot 0 and slots beyond
// the table count as no ride.
int IsCoaster(uint32_t entrance) {
  const tag_sRideAnimSet* set = entrance && entrance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[entrance] : nullptr;
  return set && (set->flags & RSET_COASTER) ? 1 : 0;
}

// The two low flag bits must equal TRACK_ENDED exactly; testing that flag alone would be a looser
// question.
int IsTrackClosed(const tag_sCoasterInstance* c) { return c && (c->sTrack.uiTrackFlags & 3) == TRACK_ENDED ? 1 : 0; }
int IsTrackClosed(const CObject* object) { return IsTrackClosed(InstanceOfObject(object)); }

int IsTrackValid(const CObject* object) {
  const tag_sCoasterInstance* c = InstanceOfObject(object);
  return c && c->sTrack.uiTrackError == 0 ? 1 : 0;
}

// Useable takes three things: no track error, a closed track, and not being the coaster open in
// the editor.
int IsCoasterUseable(const CObject* object) {
  const tag_sCoasterInstance* c = InstanceOfObject(object);
  return c && c->sTrack.uiTrackError == 0 && IsTrackClosed(c) && c != gCoasterEditInstance ? 1 : 0;
}

uint32_t GetCoaster1stPersonCar(uint32_t entrance) {
  const tag_sCoasterInstance* c = FindCoasterInstanceFromEntranceID(entrance);
  if (!c || !(c->uiFlags & COASTER_RUNNING) || !c->sTrack.psFirstPersonTrain) return 0;
  const sCarInstance* car = c->sTrack.psFirstPersonTrain->psCentreCar;
  return car ? car->uiMeshInstance : 0;
}

// Closes the edited track and leaves the coaster running empty. It writes the state itself and
// does the matching work here: starting the trains when coming from editing, clearing riders and
// queue when coming from open or closing. The mode bits stay as they are.
void EndTrack(int quiet) {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c) return;
  c->sTrack.uiTrackFlags |= TRACK_ENDED;
  PlaceEndPylons(c, 0);
  c->uiFlags |= COASTER_GENERATE | COASTER_SPEEDS;
  // A replay must not switch the player's tool.
  if (!gActionRecorder.IsReplaying()) SetCoasterEditState(CBUTTON_LOFT);
  if (!quiet) CoasterPanelEndTrack();
  const uint32_t state = c->uiState & 0xF;
  if (state == STATE_EDITING) {
    StartRunning(c);
  } else if (state == STATE_OPEN || state == STATE_CLOSING) {
    if (c->sTrack.uiNumActiveTrains) UnloadAll(c);
    KickPeepsFromEntranceQueue(c);
  }
  c->uiState = (c->uiState & ~0xFu) | STATE_RUNNING_EMPTY;
}

// Puts the closing pylon where the first brace's end node stands, taking the position from
// elements 12 to 14 of its world matrix, so the track meets its own start. If that brace has no
// model or end node, the origin is used.
void PlaceEndPylons(tag_sCoasterInstance* c, int32_t) {
  tag_sTrackBrace* first = c->sTrack.psFirstBrace;
  s3DPoint at{0, 0, 0};
  const sPylonControl* control = BraceControl(first);
  sMatrix m{};
  if (first && control && control->iEndNode >= 0 && BraceHasModel(first) &&
      NodeWorldMatrix(gRideAnimSets[first->uiMeshInstance], static_cast<uint32_t>(control->iEndNode), &m))
    at = {m.m[12], m.m[13], m.m[14]};
  tag_sCoasterInstance* saved = gCoasterEditInstance;
  // NewPylon and NewTrackBrace are given no coaster, so the edited one is swapped for the length
  // of the two calls and then put back.
  gCoasterEditInstance = c;
  sPylonRecord* p = NewPylon(0, 0, 19, 0, nullptr, &at);
  NewTrackBrace(p, p->fX, p->fZ, p->fY, 324, nullptr, 2, 0, 0);
  gCoasterEditInstance = saved;
}

void DestroyEndPylons(tag_sCoasterInstance* c) {
  sCoasterTrackParams& t = c->sTrack;
  // The end pylon carries the closing brace (the station's model-less pylon has the same pylon
  // flags); deleting a brace deletes its pylon once the pylon carries nothing.
  while (t.psLastBrace && t.psLastBrace->psPylon && (t.psLastBrace->psPylon->uiFlags & PYLON_NO_MODEL) &&
         !t.psLastBrace->psPylon->psControl && (t.psLastBrace->uiFlags & BRACE_CLOSING))
    DeleteTrackBrace(c, t.psLastBrace);
  // Cleared even when there was no closing brace to delete.
  t.uiTrackFlags &= ~TRACK_ENDED;
}

namespace {
tag_sRideAnimSet* BraceSet(const tag_sTrackBrace* b) {
  // Expects a brace; the caller tests for null first.
  const uint32_t n = b->uiMeshInstance;
  return n && n < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[n] : nullptr;
}
}  // namespace

// Keeps at most one remembered brace flashing: the old one is stopped before a new one is chosen.
// Bit 1 picks the building end, bit 2 the far end, and with both set bit 2 wins. Mode 0 just
// stops.
void FlashEndPylons(tag_sCoasterInstance* c, uint32_t mode) {
  if (tag_sRideAnimSet* set = c->psFlashingBrace ? BraceSet(c->psFlashingBrace) : nullptr)
    if (set->flags & RSET_FLASHING) StopFlashingObject(set);
  c->psFlashingBrace = nullptr;
  const bool broken = c->sTrack.uiTrackFlags & TRACK_BROKEN;
  tag_sTrackBrace* b = nullptr;
  if (mode & 1) b = broken ? c->sTrack.psBuildBrace : c->sTrack.psLastBrace;
  if (mode & 2) b = broken ? c->psRejoinBrace : c->sTrack.psFirstBrace;
  if (!b) return;
  if (tag_sRideAnimSet* set = BraceSet(b); set && !(set->flags & RSET_FLASHING)) StartFlashingObject(set);
  c->psFlashingBrace = b;
}

// Runs two loops. The first rebuilds flagged tracks, so that the trains moved in the second ride
// on this frame's track and not on the last one's.
void CoasterTickPreRender() {
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) {
    if (!(c->uiFlags & COASTER_GENERATE)) continue;
    gCoasterCurrent = c;
    gCoasterCurrentData = &c->sTrack;
    // The preview brace joins the track for generating and drawing, and CoasterTickPostRender
    // takes it out again.
    if (c == gCoasterEditInstance && (c->uiFlags & COASTER_PREVIEW)) LinkPreviewBrace(c);
    // Recorded once per change of layout: the editing functions clear COASTER_GENERATED and it is
    // set again below.
    if (!(c->uiFlags & COASTER_GENERATED))
      gActionRecorder.RecordAction(ACTION_COASTER_GENERATETRACK, static_cast<unsigned short>(c->uiInstanceID));
    GenerateTrack(c);
    c->uiFlags |= COASTER_GENERATED;
  }
  gCoasterCurrent = nullptr;
  gCoasterCurrentData = nullptr;
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) {
    const uint32_t state = c->uiState & 0xF;
    if (state != STATE_RUNNING_EMPTY && state != STATE_OPEN && state != STATE_CLOSING) continue;
    CoasterCarRideTrackTick(c);
    if (c->psType && (c->psType->uiFlags & CTYPE_SCROLLS)) CoasterUVAnimTick(c);
    const uint32_t n = c->psType ? std::min(c->sTrack.uiNumActiveTrains, c->psType->uiMaxTrains) : 0;
    for (uint32_t i = 0; i < n && c->sTrack.psTrains; ++i) {
      sTrainInstance* train = &c->sTrack.psTrains[i];
      if (!(train->uiFlags & TRAIN_ON_TRACK)) continue;
      // Loading needs an open or closing coaster that is not halted; trains running empty just
      // move and sound.
      if ((state == STATE_OPEN || state == STATE_CLOSING) && (c->uiState & 0x70) != MODE_HALTED)
        HandleTrainLoading(c, train);
      TickTrainSounds(c, train);
    }
  }
  gCoasterOutputValues = 0;
}

void CoasterTickPostRender() {
  for (tag_sCoasterInstance* c = gCoasterInstances; c; c = c->psNext) {
    if (!(c->uiFlags & COASTER_GENERATE)) continue;
    gCoasterCurrent = c;
    gCoasterCurrentData = &c->sTrack;
    if (c == gCoasterEditInstance && (c->uiFlags & COASTER_PREVIEW)) UnLinkPreviewBrace(c);
    // Dropped here and not in the first pass, because this loop uses the same flag to find the
    // preview brace to unlink.
    c->uiFlags &= ~COASTER_GENERATE;
  }
  gCoasterCurrent = nullptr;
  gCoasterCurrentData = nullptr;
}

namespace {

// Moves v by -d on every texture coordinate that a face over a scrolling texture uses.
void ScrollTrackMeshUVs(tag_sDMeshSet* m, float d) {
  const sDTextureSet* textures = m->textures;
  if (!m->model || !textures || !textures->names) return;
  for (uint32_t s = 0; s < m->numSubMeshes; ++s) {
    const sDSubMesh& sub = m->subMeshes[s];
    const tag_sNode* node = sub.node;
    if (!node || !sub.faceSets) continue;
    // The v of coordinate 5 lies at (5 / 4) * 8 + 4 + 1 = 13.
    auto* uvs = V3E2At<float>(node->p_UVs);
    const auto* faces = V3E2At<sFace>(node->p_Faces);
    const uint32_t count = sub.numUVs;
    if (!uvs || !faces || !count) continue;
    // One mark per texture coordinate of this mesh, however many it has.
    std::vector<uint8_t> marked(count, 0);
    for (uint32_t k = 0; k < sub.numFaceSets; ++k) {
      const sFaceSet& set = sub.faceSets[k];
      // The subtraction below is unsigned, so a texture before the first one would wrap to a huge
      // index.
      if (!set.p_Texture || set.p_Texture < m->model->p_Textures) continue;
      const uint32_t texture = (set.p_Texture - m->model->p_Textures) / static_cast<uint32_t>(sizeof(sTexture));
      if (texture >= textures->textureCount || !(textures->names[texture].flags & TEXTURE_SCROLLS)) continue;
      // Held to the mesh's faces: first 10, count 5 and 12 faces in all gives 10 and 11. Marking
      // first and moving later shifts a coordinate once, however many faces share it.
      const uint32_t end = std::min<uint32_t>(uint32_t{set.us_FirstFace} + set.us_NumFaces, sub.numFaces);
      for (uint32_t f = set.us_FirstFace; f < end; ++f)
        for (uint16_t v : faces[f].us_Vertex)
          if (v < count) marked[v] = 1;
    }
    // Blocks of four u then four v.
    for (uint32_t v = 0; v < count; ++v)
      if (marked[v]) uvs[(v / 4) * 8 + 4 + v % 4] -= d;
  }
}

}  // namespace

void CoasterUVAnimTick(tag_sCoasterInstance* c) {
  const uint32_t now = GetRideAnimTime(0);
  // The clock wraps: the elapsed time is the unsigned difference.
  float d = static_cast<float>(static_cast<uint32_t>(now - c->sTrack.uiUVAnimTime)) / 1000.0f * c->fSpeedScale;
  const tag_sCoasterType* type = c->psType;
  for (uint32_t i = 0; c->sTrack.pfUVOffsets && i < type->uiNumTextures; ++i) {
    float& offset = c->sTrack.pfUVOffsets[i];
    offset += d;
    // Whole turns come off both the offset and d, which keeps mesh coordinates from drifting away.
    // From 0.75, a d of 0.5 gives 1.25, so the offset becomes 0.25 and d -0.5. A following texture
    // also at 0.75 then lands on 0.25 without wrapping.
    if (offset > 1.0f) {
      const float whole = std::trunc(offset);
      offset -= whole;
      d -= whole;
    }
  }
  for (tag_sDMeshSet* m = c->psTrackMeshes; m; m = m->next) ScrollTrackMeshUVs(m, d);
  // Stored while halted too, so scrolling goes on without a jump afterwards.
  c->sTrack.uiUVAnimTime = now;
}

uint32_t ui_GetNumCoasterTracks() { return gCoasterInstanceCount; }

void AnimateRideCallback(tag_sV3E2Header* model, uint64_t) {
  tag_sRideAnimSet* set = model ? kvl::ArenaPtr<tag_sRideAnimSet>::At(model->p_RideSet) : nullptr;
  if (!set) return;
  ProcessRideAnim(set, 1);
  set->flags |= RSET_DRAWN;
}

// Counts from 0 at the newest coaster. The object is filled in as soon as the coaster exists, even
// if its track has no start and null is returned.
const tag_sBezierControl* GetNthCoasterTrackStart(uint32_t n, CObject** object) {
  tag_sCoasterInstance* c = gCoasterInstances;
  while (c && n--) c = c->psNext;
  if (!c) return nullptr;
  if (object) *object = c->pObject;
  tag_sTrackBrace* first = c->sTrack.psFirstBrace;
  return first && first->psInfo && first->psInfo->uiNumControls ? &first->psInfo->pasControls[0] : nullptr;
}

void FreeCoasterTrackMeshes(tag_sCoasterInstance* coaster) {
  for (tag_sDMeshSet* m = coaster->psTrackMeshes; m;) {
    // The link is read before the mesh set that holds it is destroyed.
    tag_sDMeshSet* next = m->next;
    DestroyDynamicMeshSetInstance(m, nullptr, 0);
    m = next;
  }
  coaster->psTrackMeshes = nullptr;
}
