/*
 * Keeps a list of ride types found by id or name, and separate bookkeeping for meshes and ride
 * instances that records calls without drawing. Loading a type reads its balance file into a local
 * table, fills a record, replaces or appends it in the list and then passes some values to
 * gRideTypeValues. The mesh and instance functions share gRideInstances: a mesh number goes in
 * when an instance is made, and the instance number that comes back keys the animation, flashing
 * and cap calls.
 */
#include "game/world/rides_standin.h"

#include <strings.h>

#include "game/balance.h"
#include "game/economy/economy_standin.h"

namespace world_rides_standin {

CRideDatabase gRideDatabase;

// Ids follow the order of the names, from 1601 for "gates" to 1606 for "End", so inserting a name
// shifts the ids of those after it.
void CRideDatabase::Reset() {
  types.clear();
  const char* names[] = {"gates", "lights", "bus", "seaplane", "Ferry", "End"};
  ObjectId id = 1601;
  for (const char* name : names) {
    RideTypeStandin type;
    type.id = id++;
    type.name = name;
    types.push_back(type);
  }
}

// The pointer leads into the types vector, so it must not be kept across Reset or a load that
// appends a type.
const RideTypeStandin* CRideDatabase::FindByName(const char* name) const {
  for (const auto& t : types)
    if (strcasecmp(t.name.c_str(), name) == 0) return &t;
  return nullptr;
}

const RideTypeStandin* CRideDatabase::Find(ObjectId id) const {
  for (const auto& t : types)
    if (t.id == id) return &t;
  return nullptr;
}

RideInstanceTables gRideInstances;

int SetupDirectoryForMeshLoad(const char*, const char*) {
  ++gRideInstances.foldersPrepared;
  return 1;
}
// Numbers come from a counter that destroying a mesh does not wind back, and 0 stays free to mean
// no mesh.
uint32_t LoadRideType(const char* folder, const char* file, const int32_t*, const int32_t*, uint32_t loadFlags,
                      int32_t uniqueId) {
  const uint32_t mesh = gRideInstances.nextMesh++;
  gRideInstances.meshes[mesh] = {folder, file, loadFlags, uniqueId};
  return mesh;
}
void DestroyRideType(uint32_t mesh) { gRideInstances.meshes.erase(mesh); }
namespace {
// Shared by new and restored instances, which differ only in the restored flag. Numbers already in
// the table are skipped: with the counter at 1 and instances 1 and 2 present, the result is 3. The
// placing is copied, but its size member stays a pointer to the caller's array.
uint32_t Make(uint32_t mesh, const RidePlacing& placing, uint8_t partMask, bool restored) {
  if (mesh == 0) return 0;
  while (gRideInstances.instances.count(gRideInstances.nextInstance)) ++gRideInstances.nextInstance;
  const uint32_t instance = gRideInstances.nextInstance++;
  gRideInstances.instances[instance] = {mesh, placing, partMask, restored, 0, false};
  return instance;
}
}  // namespace
uint32_t InstanceRide(uint32_t mesh, int, const RidePlacing& placing, uint8_t partMask) {
  return Make(mesh, placing, partMask, false);
}
uint32_t RestoreRideInstance(uint32_t mesh, int, const RidePlacing& placing, uint8_t partMask) {
  return Make(mesh, placing, partMask, true);
}
// Removes the record only; cap states and logged animations under this number remain.
void DestroyRideInstance(uint32_t instance) { gRideInstances.instances.erase(instance); }
// The call is logged even for an unknown instance, while the record, if there is one, keeps just
// the latest animation.
void SetCurRideAnim(uint32_t instance, uint32_t animation, uint32_t, uint32_t, float, uint32_t) {
  gRideInstances.animations.emplace_back(instance, animation);
  auto it = gRideInstances.instances.find(instance);
  if (it != gRideInstances.instances.end()) it->second.animation = animation;
}
namespace {
RideInstanceRecord* Instance(uint32_t instance) {
  auto it = gRideInstances.instances.find(instance);
  return it == gRideInstances.instances.end() ? nullptr : &it->second;
}
}  // namespace
void StartFlashingObject(uint32_t instance) {
  if (RideInstanceRecord* r = Instance(instance)) r->flashing = true;
}
void StopFlashingObject(uint32_t instance) {
  if (RideInstanceRecord* r = Instance(instance)) r->flashing = false;
}
bool IsFlashingObject(uint32_t instance) {
  const RideInstanceRecord* r = Instance(instance);
  return r && r->flashing;
}
void RideInstanceSetCapHidden(uint32_t instance, uint32_t code, bool hidden) { gRideInstances.caps[{instance, code}] = hidden; }
// Three answers: -1 when no state was ever set for this pair, otherwise 1 for hidden and 0 for
// shown.
int RideInstanceCapHidden(uint32_t instance, uint32_t code) {
  auto it = gRideInstances.caps.find({instance, code});
  return it == gRideInstances.caps.end() ? -1 : it->second ? 1 : 0;
}

}  // namespace world_rides_standin

void CRideDatabase_GetTypeName(ObjectId type, char16_t* out, uint32_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  const RideTypeStandin* t = gRideDatabase.Find(type);
  if (!t) return;
  uint32_t i = 0;
  // The bound i + 1 < size keeps room for the terminator: with size 4, "Ferry" becomes "Fer". The
  // cast to unsigned char stops bytes above 127 from being sign-extended.
  for (; i + 1 < size && i < t->name.size(); ++i) out[i] = static_cast<unsigned char>(t->name[i]);
  out[i] = 0;
}

namespace {

// A group or table is named by its closing entry, so the keys between G0 and G1("Info") belong to
// "Info". T1 also carries the table's row count.
#define G0 BalanceDescription{BALANCE_GROUP_START, "", 0, 0, 0, 0, 0, 0}
#define T0 BalanceDescription{BALANCE_TABLE_START, "", 0, 0, 0, 0, 0, 0}
#define G1(name) BalanceDescription{BALANCE_GROUP_END, name, 0, 0, 0, 0, 0, 0}
#define T1(name, rows) BalanceDescription{BALANCE_TABLE_END, name, 0, 0, 0, 0, rows, 0}
#define I(name) BalanceDescription{BALANCE_INT, name, 0, 0, 0, 0, 0, 0}
#define M(name) BalanceDescription{BALANCE_MAP, name, 0, 0, 0, 0, 0, 1}

// The keys of a ride's balance file that placing and deleting read.
const BalanceDescription kRidePlacementKeys[] = {
    G0, M("Shape"), I("Id"), I("MapOffsetX"), I("MapOffsetY"), I("HasQueue"), I("OverwritePriority"), I("WhichUIType"),
    G1("Info"),
    G0, I("WhichTrackType"), I("BumperType"), I("NorthXAdjust"), I("NorthYAdjust"), I("EastXAdjust"), I("EastYAdjust"),
    I("SouthXAdjust"), I("SouthYAdjust"), I("WestXAdjust"), I("WestYAdjust"),
    G1("Bumper"),
    G0, I("GoldenTicketCost"), G1("UsageInfo"),
    G0, I("UpgradeType"), G1("AddOn"),
    T0, I("CostOfUpgrade"), T1("Upgrades", 3),
    BalanceDescription{BALANCE_END, "", 0, 0, 0, 0, 0, 0},
};

class CRidePlacementBalance : public CBalanceTableOf<64> {
 public:
  CRidePlacementBalance() : CBalanceTableOf(kRidePlacementKeys) { Init(); }
  // A key that cannot be located reads as 0, so callers cannot tell it from a stored zero.
  int32_t Value(const char* group, const char* field) {
    int entry = -1;
    if (!LocateBalanceTableRow(group, field, &entry, 0, 0)) return 0;
    return Refs()[entry].value->i;
  }
  RideShape* Shape() {
    int entry = -1;
    if (!LocateBalanceTableRow("Info", "Shape", &entry, 0, 0)) return nullptr;
    return Refs()[entry].value->map;
  }
};

}  // namespace

const world_rides_standin::RideInfo* CRideDatabase::GetRideInfo(ObjectId id) const {
  const RideTypeStandin* t = Find(id);
  return t ? &t->info : nullptr;
}

int CRideDatabase::LoadRideType(ObjectId id, const char* name, const char* samPath) {
  CRidePlacementBalance table;
  // A failed load returns before the type list or the attraction values are touched.
  if (!table.Load(samPath, LOAD_REPLACE)) return 0;
  RideTypeStandin type;
  type.id = id;
  type.name = name;
  // The type gets its own copy of the shape, because the table is local to this call.
  if (RideShape* shape = table.Shape()) type.shape = std::make_shared<RideShape>(*shape);
  RideInfo& r = type.info;
  // Set after type.shape, as it points at the object that one owns. Copies of the type share that
  // ownership, so the raw pointer stays good in the list.
  r.Shape = type.shape.get();
  r.MapOffsetX = table.Value("Info", "MapOffsetX");
  r.MapOffsetY = table.Value("Info", "MapOffsetY");
  r.HasQueue = table.Value("Info", "HasQueue");
  r.OverwritePriority = table.Value("Info", "OverwritePriority");
  r.CategoryCode = table.Value("Info", "WhichUIType");
  r.WhichTrackType = table.Value("Bumper", "WhichTrackType");
  r.BumperType = table.Value("Bumper", "BumperType");
  r.NorthXAdjust = table.Value("Bumper", "NorthXAdjust");
  r.NorthYAdjust = table.Value("Bumper", "NorthYAdjust");
  r.EastXAdjust = table.Value("Bumper", "EastXAdjust");
  r.EastYAdjust = table.Value("Bumper", "EastYAdjust");
  r.SouthXAdjust = table.Value("Bumper", "SouthXAdjust");
  r.SouthYAdjust = table.Value("Bumper", "SouthYAdjust");
  r.WestXAdjust = table.Value("Bumper", "WestXAdjust");
  r.WestYAdjust = table.Value("Bumper", "WestYAdjust");
  r.GoldenTicketCost = table.Value("UsageInfo", "GoldenTicketCost");
  r.UpgradeType = table.Value("AddOn", "UpgradeType");
  r.CostOfUpgrade = table.Value("Upgrades", "CostOfUpgrade");
  type.costOfUpgrade = r.CostOfUpgrade;
  bool replaced = false;
  for (auto& t : types)
    if (t.id == id) t = type, replaced = true;
  if (!replaced) types.push_back(type);
  // The ride object reads its type's values and its cell offset from the attraction values.
  RideTypeValues& values = gRideTypeValues[id];
  values.footprintDx = r.MapOffsetX;
  values.footprintDy = r.MapOffsetY;
  values.ints["Info.HasQueue"] = r.HasQueue;
  values.ints["Bumper.WhichTrackType"] = r.WhichTrackType;
  values.ints["Upgrades[0].CostOfUpgrade"] = r.CostOfUpgrade;
  return 1;
}
