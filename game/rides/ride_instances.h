// Ride instances: placed copies of ride types in the one instance table (numbered from 1), their
// creation, the claiming of instances a saved game recreated, destruction and the ride-script id;
// the object instance table bookkeeping the coaster table shares; and the ride save module.
#pragma once

#include <cstddef>
#include <cstdint>

struct tag_sRideAnimSet;
struct sAnimTimeControl;
struct RideShape;
class CObject;

inline constexpr int32_t kRideSetSlots = 10240;
extern tag_sRideAnimSet* gRideAnimSets[kRideSetSlots];
extern int32_t gRideCountA;     // holes below the highest instance
extern int32_t gRideCountB;     // instances
extern int32_t gRideFirstFree;  // last entry of the unbroken run from entry 1

struct sFixedRideParams {
  int32_t cellX, cellY;
  int32_t rotation;        // degrees: 0, 90, 180, 270
  const RideShape* shape;  // footprint map (column and row counts first) or null
};

// The shared table: count, holes and lowest free entry by reference.
void SetupObjectInstanceTable(int32_t& count, int32_t& holes, int32_t& lowest);
int32_t AllocateObjectInstanceToTable(int32_t& count, int32_t& holes, int32_t& lowest, int32_t capacity, void** table,
                                      void* pointer, int32_t requested);
void RemoveObjectInstanceFromTable(int32_t& count, int32_t& holes, int32_t& lowest, void** table, int32_t entry);

// `meshOption` is the disable code of the instance's mesh (see InstanceRideAnimSet); a claim with
// a non-zero option hides the same parts on the claimed instance.
uint32_t InstanceRide(uint32_t typeIndex, uint32_t flags, const sFixedRideParams* place, uint32_t meshOption,
                      uint32_t scriptId, CObject* owner, int32_t footprintWidth, int32_t footprintHeight,
                      int32_t requested, int restoring);
uint32_t RestoreRideInstance(uint32_t instance, uint32_t typeIndex, uint32_t flags, const sFixedRideParams* place,
                             int32_t meshOption, CObject* owner, int32_t width, int32_t height, int32_t unused2);
void DestroyRideInstance(uint32_t instance);
void SetRideScriptID(uint32_t instance, uint32_t script);
// True when the instance's animation set asks its converted-world script for the special start
// (bit 0 or 1 of the set's flags).
bool RideAnimSetWantsScriptFlag(uint32_t instance);
// Empties the table (level end), freeing what is left.
void ClearRideInstanceTable();
// The loaded ride type with the type id, searched from the last type down; 0 none.
uint32_t RideTypeIndexOfTypeId(int32_t typeId);
// The footprint map of a type id's ride database record, or null.
const RideShape* RideTypeShape(int32_t typeId);

// A copy of a ride type's set: its own mesh instance and channels, sharing the type's animations.
// The mesh instance hides every data node whose disable code shares a bit with `disableCode` (0
// hides none). `channels` is the copy's channel count, 0 for the type's own.
int InstanceRideAnimSet(tag_sRideAnimSet* type, void* heap, uint32_t meshFlags, tag_sRideAnimSet** out,
                        uint32_t disableCode, uint32_t channels = 0);
void DestroyRideAnimSetInstance(tag_sRideAnimSet* instance, void* heap, uint32_t unused);

// The ride save module.
struct sAnimTimeControlSave {
  uint32_t flags, slot, index, startTime, currentTime, lastTime;
  float speed;
  uint32_t deferredSlot, deferredIndex, deferredMode;
  float deferredSpeed;
};
static_assert(sizeof(sAnimTimeControlSave) == 44);
int SaveRides(void* stream);
int LoadRides(void* stream);
int RestoreAnimTime(tag_sRideAnimSet* set, sAnimTimeControl* channel, const sAnimTimeControlSave* saved);
// The first saved type that is not loaded: type id in the low word, entry number in the high; 0 none.
uint64_t PortMissingSavedRideType(const uint8_t* bytes, size_t size);
