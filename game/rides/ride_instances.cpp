// Ride instances: the instance table and the shared object instance table rules, creating a placed
// copy of a ride type, claiming the copies a saved game recreated, destroying them.
#include "game/rides/ride_instances.h"

#include <cstring>

#include "engine/models/hfield_record.h"
#include "engine/models/mesh_load.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/skirt_deform.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "game/world/ride_hoardings.h"
#include "host/arena.h"
#include "platform/gamework.h"


// Every ride shown in the world is a private copy of a loaded type's animation set, known to the
// rest of the game by its slot number here, with 0 meaning no ride. InstanceRide makes the copy,
// gives it a slot, then poses, places and draws it. RestoreRideInstance hands existing copies back
// to their owners, and DestroyRideInstance undoes both copy and slot. The three counters describe
// which slots are used, so they must change together with the table. The generic allocate and
// remove functions hold those rules and work on whichever table and counters are passed in.
tag_sRideAnimSet* gRideAnimSets[kRideSetSlots] = {};
// B counts the live entries and A the gaps below the highest live one, so the highest used slot is
// A + B. With slots 1, 2 and 4 in use, B is 3, A is 1 and gRideFirstFree is 2.
int32_t gRideCountA = 0, gRideCountB = 0, gRideFirstFree = 0;

namespace {

// InstanceRide adds to the first counter on entry and to the second on each path that returns 0.
enum Probe { kProbeInstanceRide = 29, kProbeFailed = 30 };
void Count(int which) { kvl_probe::gCounters[which] += 1; }

void** Table() { return reinterpret_cast<void**>(gRideAnimSets); }

// The ride table keeps the last entry of the leading run, one below the lowest free entry.
int32_t AllocateRide(tag_sRideAnimSet* set) {
  // Capacity is one less than the slot count because slot 0 is never handed out.
  if (gRideCountA == 0 && gRideCountB >= kRideSetSlots - 1) return 0;
  // The shared rules expect the lowest free entry itself, so the stored value is shifted up by one
  // for the call and back down afterwards.
  int32_t lowest = gRideFirstFree + 1;
  const int32_t e =
      AllocateObjectInstanceToTable(gRideCountB, gRideCountA, lowest, kRideSetSlots - 1, Table(), set, -1);
  gRideFirstFree = lowest - 1;
  return e;
}

// Frees only the slot and updates the counters. The set itself must already have been destroyed by
// the caller.
void RemoveRide(int32_t e) {
  int32_t lowest = gRideFirstFree + 1;
  RemoveObjectInstanceFromTable(gRideCountB, gRideCountA, lowest, Table(), e);
  gRideFirstFree = lowest - 1;
}

// The first 32-bit word of a shape is its column count and the second its row count; a null shape
// gives 0 for both.
int32_t ShapeColumns(const RideShape* shape) {
  int32_t words[2] = {};
  if (shape) std::memcpy(words, shape, sizeof words);
  return words[0];
}
int32_t ShapeRows(const RideShape* shape) {
  int32_t words[2] = {};
  if (shape) std::memcpy(words, shape, sizeof words);
  return words[1];
}

}  // namespace

// ---- The shared table ----

void SetupObjectInstanceTable(int32_t&, int32_t&, int32_t& lowest) { lowest = 1; }

// Returns the slot used, or 0 when the table is full. A requested slot of 0 or more is only
// written: count, holes and lowest stay as they are, so the caller must have them right already.
int32_t AllocateObjectInstanceToTable(int32_t& count, int32_t& holes, int32_t& lowest, int32_t capacity, void** table,
                                      void* pointer, int32_t requested) {
  if (requested >= 0) {
    table[requested] = pointer;
    return requested;
  }
  if (holes == 0 && count >= capacity) return 0;
  const int32_t e = lowest;
  table[e] = pointer;
  // This holds only without gaps. A gap has a live entry somewhere above it, which makes count at
  // least as large as the gap's number.
  if (e == count + 1) {
    lowest = e + 1;
  } else {
    // Filling the lowest gap means finding the next one. With 1, 2 and 4 used, slot 3 is filled,
    // the scan passes 4 and stops at 5, just beyond the highest used slot, which is right for a
    // table without gaps.
    int32_t next = e + 1;
    while (next <= count + holes && table[next]) ++next;
    lowest = next;
    --holes;
  }
  ++count;
  return e;
}

// Clears a slot and keeps count + holes equal to the highest live slot. Removing slot 0 does
// nothing.
void RemoveObjectInstanceFromTable(int32_t& count, int32_t& holes, int32_t& lowest, void** table, int32_t e) {
  if (e == 0) return;
  table[e] = nullptr;
  if (holes == 0) {
    if (e == count) {
      --count;
      --lowest;
    } else {
      // An entry below the top leaves the first gap, which is therefore also the lowest free slot.
      holes = 1;
      lowest = e;
      --count;
    }
    return;
  }
  // Removing the top entry can expose gaps right under it, and these stop counting as holes. With
  // 1, 2 and 4 used, removing 4 makes count 2, finds slot 3 empty and drops holes to 0; lowest is
  // still 3, which is count + 1 again.
  if (e == count + holes) {
    --count;
    while (holes > 0 && !table[count + holes]) --holes;
  } else {
    ++holes;
    --count;
    if (e < lowest) lowest = e;
  }
}

// ---- Copies of a type's set ----

int InstanceRideAnimSet(tag_sRideAnimSet* type, void* heap, uint32_t meshFlags, tag_sRideAnimSet** out,
                        uint32_t disableCode, uint32_t channels) {
  // Cleared first, so a caller that passed a valid pointer sees null after any failure.
  if (out) *out = nullptr;
  if (!type || !out) return 0;
  // Zero asks for as many channels as the type has, and at least one.
  if (channels == 0) channels = type->numChannels ? type->numChannels : 1;
  // The set and its channels share one block, with the channels right behind the set, so a single
  // ArenaFree releases both.
  const size_t bytes = sizeof(tag_sRideAnimSet) + channels * sizeof(sAnimTimeControl);
  auto* set = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(bytes));
  if (!set) return 0;
  *set = *type;
  set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
  // Channels beyond the type's own start as copies of its channel 0.
  for (uint32_t c = 0; c < channels; ++c)
    set->channels[c] = c < type->numChannels ? type->channels[c] : type->channels[0];
  set->numChannels = static_cast<uint16_t>(channels);
  set->master = type;
  set->self = set;
  // The struct copy brought over the type's own pointers. They are cleared so that destroying this
  // copy can't free what belongs to the type.
  set->previewSet = nullptr;
  set->dmeshSet = nullptr;  // fences are made for the instance when it is placed
  set->hoarding = nullptr;
  set->mesh = nullptr;
  // Bit 0x2000 is held back from InstanceMesh and handled below by CreateEngineMesh, once the mesh
  // copy exists.
  if (type->mesh && !InstanceMesh(type->mesh, heap, meshFlags & ~0x2000u, &set->mesh, disableCode)) {
    kvl::ArenaFree(set);
    return 0;
  }
  if ((meshFlags & 0x2000) && set->mesh) CreateEngineMesh(set->mesh);
  *out = set;
  return 1;
}

// Releases the fence, the mesh and the block, but leaves the instance table alone. A caller whose
// set has a slot must clear or refill it. Drawing is switched off before the mesh goes away.
void DestroyRideAnimSetInstance(tag_sRideAnimSet* set, void* heap, uint32_t) {
  if (!set) return;
  DestroyHoardingMeshes(set);
  if (set->mesh) {
    if (IsMeshDrawEnabled(set->mesh)) DisableMeshDraw(set->mesh);
    DestroyMeshInstance(set->mesh, heap, 0);
  }
  kvl::ArenaFree(set);
}

// ---- Instances ----

uint32_t RideTypeIndexOfTypeId(int32_t typeId) {
  // Searches from the highest index down, so when two loaded types share an id, the one with the
  // higher index wins. Index 0 means not found.
  for (uint32_t i = gRideTypeCount < kMaxRideTypes ? gRideTypeCount : kMaxRideTypes - 1; i >= 1; --i)
    if (gRideTypes[i] && gRideTypes[i]->typeId == typeId) return i;
  return 0;
}

// Only the low 16 bits of the id are used for the lookup. Returns null when the database has no
// such record.
const RideShape* RideTypeShape(int32_t typeId) {
  const RideInfo* record = gRideDatabase.GetRideInfo(static_cast<uint16_t>(typeId));
  return record ? record->mBalance.Map("Info", "Shape") : nullptr;
}

// Returns the new slot number, or 0 on failure. A negative requested slot takes the lowest free
// one, a positive one rebuilds that exact slot, and 0 is refused because it stands for no ride.
uint32_t InstanceRide(uint32_t typeIndex, uint32_t flags, const sFixedRideParams* place, uint32_t meshOption,
                      uint32_t scriptId, CObject* owner, int32_t footprintWidth, int32_t footprintHeight,
                      int32_t requested, int restoring) {
  Count(kProbeInstanceRide);
  tag_sRideAnimSet* type = typeIndex && typeIndex < kMaxRideTypes ? gRideTypes[typeIndex] : nullptr;
  if (!type || (requested >= kRideSetSlots) || (requested == 0)) {
    Count(kProbeFailed);
    return 0;
  }
  // The copy's master is then the preview set and not the type, so the search in
  // RestoreRideInstance, which compares masters with the type, passes it over.
  if ((flags & 0x400) && type->previewSet) type = type->previewSet;
  tag_sRideAnimSet* set = nullptr;
  // The mesh option names the parts of the model that this copy does not show (a cell piece's
  // sides where its track or fence goes on); the copy keeps the type's own channels.
  if (!InstanceRideAnimSet(type, nullptr, (flags & 0x800) ? 0x231F : 0x211F, &set, meshOption)) {
    Count(kProbeFailed);
    return 0;
  }
  set->instanceFlags = flags;
  set->scriptId = scriptId;
  // The flag came along with the struct copy, but this set is an instance.
  set->flags &= ~RSET_TYPE;
  // A saved table is rebuilt at its saved numbers with its saved counters.
  int32_t entry;
  if (requested > 0) {
    // The old set is freed without touching the counters, because the slot is filled again at once
    // and the number of live entries stays the same.
    if (gRideAnimSets[requested]) DestroyRideAnimSetInstance(gRideAnimSets[requested], nullptr, 0);
    entry = AllocateObjectInstanceToTable(gRideCountB, gRideCountA, gRideFirstFree, kRideSetSlots - 1, Table(), set,
                                          requested);
  } else {
    entry = AllocateRide(set);
  }
  if (!entry) {
    DestroyRideAnimSetInstance(set, nullptr, 0);
    Count(kProbeFailed);
    return 0;
  }
  // The type's fence, made for this ride where it stands.
  InstanceHoardings(type, set);
  if (flags & 0x1) set->flags |= RSET_NO_AUTOSTART;
  if (flags & 0x2) set->flags |= RSET_OVER_CELLS;
  if (flags & 0x80) set->flags |= RSET_FROZEN;
  InitRideAnimSet(set, 1, 0, 0);
  if (RideAnimHeader(set, 0, 0)) {
    SetCurRideAnim(set, 0, 0, 0, 1.0f, 0);
    SetCurRideAnim(set, ANIM_REWIND, 0, 0, 1.0f, 0);
  }
  const RideShape* shape = place ? place->shape : nullptr;
  // A size given by the caller wins; a zero falls back to the shape's own dimension, or to 0
  // without a shape.
  set->footprintWidth = footprintWidth ? footprintWidth : ShapeColumns(shape);
  set->footprintHeight = footprintHeight ? footprintHeight : ShapeRows(shape);
  int32_t cornerX = 0, cornerZ = 0;
  // Any one of these three flags places the ride in the world. Without them, or without a place,
  // the set stays unpositioned and the corner passed on to a coaster is 0, 0.
  if ((flags & (0x2 | 0x4 | 0x20)) && place) {
    set->cellX = place->cellX;
    set->cellY = place->cellY;
    if (gHeightfieldHeader && gHeightfieldHeader->p_HField) {
      int32_t pivotX = place->cellX, pivotZ = place->cellY;
      CorrectRidePosnForRotation(&pivotX, &pivotZ, place->rotation, &cornerX, &cornerZ, set->footprintWidth,
                                 set->footprintHeight);
      const auto* field = V3E2At<sHField>(gHeightfieldHeader->p_HField);
      float height = 0;
      if ((flags & 0x8) && shape) {
        height = GetRideRequiredYOffset(cornerX, cornerZ, shape, set->footprintWidth, set->footprintHeight, flags,
                                        place->rotation);
      } else if (field && field->heights && pivotX >= 0 && pivotZ >= 0 &&
                 pivotX <= static_cast<int32_t>(field->across) && pivotZ <= static_cast<int32_t>(field->down)) {
        // Heights are stored at cell corners, so a row holds across + 1 values and a pivot equal
        // to across or down is still valid. With 128 cells across, pivot 5, 2 reads index 2 * 129
        // + 5 = 263. Outside the grid the height stays 0.
        height = V3E2At<float>(field->heights)[pivotZ * static_cast<int32_t>(field->across + 1) + pivotX];
      }
      SetRidePositionAndRotation(set, cornerX, cornerZ, pivotX, pivotZ, place->rotation, height, flags,
                                 set->footprintWidth, set->footprintHeight);
      if (flags & 0x8) {
        DoMeshSkirtDeform(set, height);
        if ((gGameOptions & 0x4000) && set->mesh && (set->mesh->flags & 0x40)) GetBlendedBaseTextures(set);
      }
      if ((flags & 0x2) && set->mesh && set->mesh->model) SetWorldBoundingArea(set->mesh->model, set->mesh->model);
      if (flags & 0x4) ::SetHoardingYOffsets(set);
    }
  } else if (flags & 0x8) {
    DoMeshSkirtDeform(set, 0);
    if ((gGameOptions & 0x4000) && set->mesh && (set->mesh->flags & 0x40)) {
      GetBlendedBaseTextures(set);
      if (flags & 0x4) ::SetHoardingYOffsets(set);
    }
  }
  // A placed ride's sloping base faces are walked on, whether or not the model file flags them.
  if (set->mesh && set->mesh->model) CalculateRootNodeFaceNormals(FullRootNode(set->mesh->model));
  if ((flags & 0x100) && set->mesh) {
    if (set->flags & RSET_OVER_CELLS) {
      // The cell bounds are passed with z before x.
      const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
      EnableMeshDraw(set->mesh, low, high);
    } else {
      EnableMeshDraw(set->mesh);
    }
  }
  if (set->mesh && set->mesh->dataNodes && !(set->flags & RSET_NO_EMBEDDED)) KVProcessEmbeddedData(set->mesh);
  if ((flags & 0x200) && IsCoasterType(typeIndex))
    InstanceCoaster(typeIndex, static_cast<uint32_t>(entry), cornerX, cornerZ, restoring, owner);
  // The model's own copy of the header names its set, and its engine mesh poses the set each frame
  // it is drawn.
  if (set->mesh && set->mesh->model) {
    // Stored as an arena offset rather than a raw pointer.
    set->mesh->model->p_RideSet = kvl::ArenaPtr<tag_sRideAnimSet>::OffsetOf(set);
    if (set->mesh->engineMesh) set->mesh->engineMesh->mp_FrameCallback = AnimateRideCallback;
  }
  if (set->flags & RSET_ACTIVE_OVERRIDDEN) OverrideActiveChannels(set);
  if (set->flags & RSET_FLASH) StartFlashingObject(set);
  if (set->mesh && set->mesh->model) {
    tag_sV3E2Header* model = set->mesh->model;
    // Each node and the model itself are marked, so the recalculation covers the whole model after
    // the placing and skirt steps above.
    for (uint32_t n = 0; n < model->us_NumNodes; ++n)
      if (tag_sMiniNode* node = ModelNode(model, n)) node->ul_Flags |= NODE_NORMALS_INVALID;
    model->ul_Flags |= MODEL_NORMALS_INVALID;
    RecalculateInvalidFaceNormals(model);
  }
  return static_cast<uint32_t>(entry);
}

// Returns the slot of a ride that already exists, or 0 when none fits; it never creates one. A
// usable instance number is taken as it stands, without comparing type or place.
uint32_t RestoreRideInstance(uint32_t instance, uint32_t typeIndex, uint32_t flags, const sFixedRideParams* place,
                             int32_t meshOption, CObject* owner, int32_t width, int32_t height, int32_t) {
  if (place && place->shape) {
    if (width == 0) width = ShapeColumns(place->shape);
    if (height == 0) height = ShapeRows(place->shape);
  }
  tag_sRideAnimSet* found = nullptr;
  uint32_t number = 0;
  if (instance && instance < static_cast<uint32_t>(kRideSetSlots)) {
    found = gRideAnimSets[instance];
    number = found ? instance : 0;
  } else {
    tag_sRideAnimSet* type = typeIndex && typeIndex < kMaxRideTypes ? gRideTypes[typeIndex] : nullptr;
    for (int32_t e = 1; type && e <= gRideCountB + gRideCountA && e < kRideSetSlots; ++e) {
      tag_sRideAnimSet* set = gRideAnimSets[e];
      // The flags must equal those the ride was created with. Skipping claimed sets lets identical
      // rides each find their own: if slots 3 and 7 both match, the first call gets 3 and the
      // second 7.
      if (!set || set->master != type || (set->flags & RSET_CLAIMED) || set->instanceFlags != flags) continue;
      if (place) {
        if (set->cellX != place->cellX || set->cellY != place->cellY) continue;
        if (set->mesh && set->mesh->rotation != place->rotation) continue;
        if (place->shape) {
          const RideInfo* record = gRideDatabase.GetRideInfo(static_cast<uint16_t>(type->typeId));
          const bool sameMap = record && record->mBalance.Map("Info", "Shape") == place->shape;
          // When the type has a record, the place must use that record's own map. Footprint sizes
          // are compared only when there is no record.
          if (!sameMap && (record || set->footprintWidth != width || set->footprintHeight != height)) continue;
        }
      }
      found = set;
      number = static_cast<uint32_t>(e);
      break;
    }
  }
  if (!found) return 0;
  if (found->flags & RSET_COASTER) SetCoasterCObject(number, owner);
  // A park saved before its pieces hid their parts kept every part shown in its node state: the
  // claim hides what a new instance with the same option would.
  if (meshOption && found->mesh && found->mesh->model)
    DisableDataNodesRender(found->mesh->model, static_cast<uint32_t>(meshOption));
  found->flags |= RSET_CLAIMED;
  return number;
}

// Pointers and modes that refer to the ride are dropped first, then its coaster, while the slot
// still holds the set. The set is freed next and the slot released last. An empty or out-of-range
// slot is ignored.
void DestroyRideInstance(uint32_t instance) {
  if (!instance || instance >= static_cast<uint32_t>(kRideSetSlots) || !gRideAnimSets[instance]) return;
  tag_sRideAnimSet* set = gRideAnimSets[instance];
  if (gHighlightedRide == set) UnhighlightRide();
  if (gPointedRide == set) gPointedRide = nullptr;
  if (IsRideFirstPersonRide(static_cast<int>(instance))) StopRidingRideIn1stPerson();
  if (set->flags & 0x4000000) StopFlashingObject(set);
  DestroyCoasterInstanceFromEntranceID(instance);
  DestroyRideAnimSetInstance(set, nullptr, 0);
  RemoveRide(static_cast<int32_t>(instance));
}

// True when either of the two lowest set flags is on; an empty or out-of-range slot gives false.
bool RideAnimSetWantsScriptFlag(uint32_t instance) {
  const tag_sRideAnimSet* set = instance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[instance] : nullptr;
  return set && (set->flags & 0x3) != 0;
}

void SetRideScriptID(uint32_t instance, uint32_t script) {
  if (!instance || instance >= static_cast<uint32_t>(kRideSetSlots) || !gRideAnimSets[instance]) return;
  tag_sRideAnimSet* set = gRideAnimSets[instance];
  set->scriptId = script;
  // A coaster keeps its own script id, so both are updated together.
  if (set->flags & RSET_COASTER) SetCoasterScriptID(instance, script);
}

// Walks all slots instead of stopping at the highest used one, so it doesn't depend on the
// counters. They are reset together at the end rather than entry by entry, and the next ride gets
// slot 1.
void ClearRideInstanceTable() {
  for (int32_t e = 1; e < kRideSetSlots; ++e)
    if (gRideAnimSets[e]) {
      DestroyRideAnimSetInstance(gRideAnimSets[e], nullptr, 0);
      gRideAnimSets[e] = nullptr;
    }
  gRideCountA = gRideCountB = gRideFirstFree = 0;
}
