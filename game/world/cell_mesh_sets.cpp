// The four cell mesh sets: their tables, loading at level start, destroying at level end, and one
// instance per cell.
#include "game/world/cell_mesh_sets.h"

#include <cstdio>
#include <cstring>

#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/shell/balance.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/world/map.h"
#include "host/content_overlays.h"

// clang-format off
CellMeshEntry gLLCMQMeshes[kQMeshCount] = {
    {0, "quedead.md2", 0, 1}, {0, "quedead.md2", 0, 1}, {0, "questra.md2", 0, 0}, {0, "quebnd2.md2", 0, 0},
    {0, "quebnd1.md2", 0, 0}, {0, "queend.md2", 0, 0},  {0, "quebin1.md2", 0, 0}, {0, "quebin2.md2", 0, 0},
};
// An entry without a file reuses the mesh before it and differs by its part mask. Entries 5 to 8
// share the mesh of entry 4, whose mask 85 is 1 + 4 + 16 + 64; each drops one bit, as 21 drops 64.
// Position matters, since tile numbers index this table directly.
CellMeshEntry gLLCMKTrackMeshes[kKTrackMeshCount] = {
    {0, "-", 0, 0},                 {0, "gk_trckQ.md2", 1, 1},   {0, "gk_trckS.md2", 17, 0}, {0, "gk_trckB.md2", 0, 0},
    {0, "gk_trckX.md2", 85, 0},     {0, nullptr, 21, 0},         {0, nullptr, 84, 0},        {0, nullptr, 81, 0},
    {0, nullptr, 69, 0},            {0, "gk_trckH.md2", 0, 0},   {0, nullptr, 1, 1},         {0, nullptr, 17, 0},
    {0, "gk_trckH_U.md2", 0, 0},    {0, nullptr, 1, 1},          {0, nullptr, 17, 0},        {0, "gk_trckH_D.md2", 0, 0},
    {0, nullptr, 1, 1},             {0, nullptr, 17, 0},         {0, "gk_trckH_A.md2", 0, 0}, {0, "gk_trckB2.md2", 0, 0},
};
// The first twenty slots follow the kart table's layout; the last five add a second mesh with the
// same masks, 85 and its four three-bit forms.
CellMeshEntry gLLCMWTrackMeshes[kWTrackMeshCount] = {
    {0, "-", 0, 0},                 {0, "wr_trckQ.md2", 1, 1},   {0, "wr_trckS.md2", 17, 0}, {0, "wr_trckB.md2", 0, 0},
    {0, "wr_trckX.md2", 85, 0},     {0, nullptr, 21, 0},         {0, nullptr, 84, 0},        {0, nullptr, 81, 0},
    {0, nullptr, 69, 0},            {0, "wr_trckH.md2", 0, 0},   {0, nullptr, 1, 1},         {0, nullptr, 17, 0},
    {0, "wr_trckH_U.md2", 0, 0},    {0, nullptr, 1, 1},          {0, nullptr, 17, 0},        {0, "wr_trckH_D.md2", 0, 0},
    {0, nullptr, 1, 1},             {0, nullptr, 17, 0},         {0, "wr_trckH_A.md2", 0, 0}, {0, "wr_trckB2.md2", 0, 0},
    {0, "wr_trckX2.md2", 85, 0},    {0, nullptr, 21, 0},         {0, nullptr, 84, 0},        {0, nullptr, 81, 0},
    {0, nullptr, 69, 0},
};
// A file named again, such as ho_fos1.md2, is passed to the loader again under another id. Only
// the entries with a null file share a handle.
CellMeshEntry gLLCMHoardingMeshes[kHoardingMeshCount] = {
    {0, "ho_fos1.md2", 0, 0}, {0, "ho_end1.md2", 1, 0}, {0, "ho_fos1.md2", 17, 0}, {0, "ho_fob1.md2", 0, 0},
    {0, "ho_fos1.md2", 0, 0}, {0, nullptr, 21, 0},      {0, nullptr, 84, 0},       {0, nullptr, 81, 0},
    {0, nullptr, 69, 0},      {0, "ho_fos4.md2", 0, 0}, {0, nullptr, 1, 0},        {0, nullptr, 17, 0},
    {0, "ho_fos4.md2", 0, 0}, {0, nullptr, 1, 0},       {0, nullptr, 17, 0},       {0, "ho_fos4.md2", 0, 0},
    {0, nullptr, 1, 0},       {0, nullptr, 17, 0},      {0, "ho_fos4.md2", 0, 0},  {0, "ho_fob2.md2", 0, 0},
    {0, "ho_fos2.md2", 0, 0}, {0, nullptr, 1, 0},       {0, nullptr, 17, 0},       {0, "ho_fos3.md2", 0, 0},
    {0, nullptr, 1, 0},       {0, nullptr, 17, 0},      {0, "ho_fob3.md2", 0, 0},  {0, "ho_fob4.md2", 0, 0},
};
// clang-format on

namespace {

// Ties one table to what Load and Create need to know about it. The loader and the placing receive
// the address of the size, so a set has to outlive its meshes and instances.
struct MeshSet {
  CellMeshEntry* entries;
  int count;
  const char* folder;  // after the theme's folder
  RideShape size;      // width and height in cells (no cells), shared by every instance
  int32_t idClass;
  uint32_t loadFlags;
  bool queue;
  // If entry 0 has a null file, it takes the last mesh of this set, which must be loaded by then.
  const CellMeshEntry* before;  // the set loaded before this one
  int beforeCount;
};

MeshSet gQueue{gLLCMQMeshes, kQMeshCount, "%s:queue", {1, 1, {}}, 17000, 0x12423, true, nullptr, 0};
MeshSet gKart{gLLCMKTrackMeshes, kKTrackMeshCount, "%s:rides:gokarts", {2, 2, {}}, 17100, 0x10422, false, gLLCMQMeshes,
              kQMeshCount};
MeshSet gWater{gLLCMWTrackMeshes, kWTrackMeshCount, "%s:rides:wateride", {2, 2, {}}, 17200, 0x10422, false,
               gLLCMKTrackMeshes, kKTrackMeshCount};
MeshSet gFence{gLLCMHoardingMeshes, kHoardingMeshCount, "%s:hoarding", {2, 2, {}}, 17300, 0x422, false, gLLCMWTrackMeshes,
               kWTrackMeshCount};

// A null file is not "nothing": null means share the preceding mesh, while "-" means the slot has
// no mesh.
bool Nothing(const char* file) { return file && std::strcmp(file, "-") == 0; }

// Fills in the mesh handles from the first entry to the last. The direction matters, because a
// shared handle is copied from the entry before it.
void Load(MeshSet& set) {
  char folder[1024];
  std::snprintf(folder, sizeof folder, set.folder, get_theme_path());
  int prepared = 0;
  for (int i = 0; i < set.count; ++i) {
    CellMeshEntry& e = set.entries[i];
    if (Nothing(e.file)) {
      e.mesh = 0;
    } else if (e.file) {
      // The folder is set up at the first named file; a zero result makes the next named file try
      // again.
      if (!prepared) prepared = SetupDirectoryForMeshLoad(e.file, folder, nullptr);
      // Only flagged queue entries get the extra bit, turning 0x12423 into 0x112423; flags in the
      // other tables have no effect here.
      const uint32_t flags = set.loadFlags | (set.queue && e.flag ? 0x100000u : 0u);
      e.mesh = LoadRideType(folder, e.file, &set.size, &set.size, flags, GetUniqueID(set.idClass, i), 1, nullptr,
                            nullptr, 0, 0);
    } else if (i > 0) {
      // Copies chain along a run: entry 8 of the kart table gets entry 4's mesh by way of 7, 6 and
      // 5.
      e.mesh = set.entries[i - 1].mesh;
    } else {
      e.mesh = set.before ? set.before[set.beforeCount - 1].mesh : 0;
    }
  }
}

// Entries that named a file loaded their own mesh; the others only shared one. The meshes are ride
// types, so they go as ride types (an instance of the same number would be someone else's).
void Destroy(MeshSet& set) {
  for (int i = 0; i < set.count; ++i) {
    CellMeshEntry& e = set.entries[i];
    if (e.file && !Nothing(e.file) && e.mesh) DestroyRideType(e.mesh);
    // Shared handles are cleared too, so no entry keeps the number of a destroyed mesh and a
    // second call destroys nothing.
    e.mesh = 0;
  }
}

// Turns a tile's number into a table entry and places an instance of its mesh at the cell, showing
// the parts in the entry's mask. Returns 0 when the number is outside the table.
uint32_t Create(const MeshSet& set, int x, int y, const CCellBase::CELL_IndexType* tile, int32_t r, int restore) {
  // No tile means entry 0. With eight queue entries, number 13 folds to 10 and then 7, so larger
  // numbers land on 5 to 7.
  uint32_t index = tile ? TILE_Get(*tile).number : 0;
  // A queue joined to paths counts 3 more for each joined side over the same mesh.
  if (set.queue)
    while (index >= static_cast<uint32_t>(set.count) && index >= 3) index -= 3;
  if (index >= static_cast<uint32_t>(set.count)) return 0;
  const CellMeshEntry& e = set.entries[index];
  // The instance turns the opposite way to the tile: 90 becomes 270 and 270 becomes 90. Zero is
  // handled apart so that it does not become 360.
  sFixedRideParams placing{x, y, r == 0 ? 0 : 360 - r, &set.size};
  if (!set.queue) {
    // The placing cell shifts with the tile's rotation, not the converted angle. From cell (10,
    // 20), 90 gives (11, 20), 180 gives (11, 21) and 270 gives (10, 21). Queue pieces, one cell in
    // size, stay put.
    if (r == 90 || r == 180) ++placing.cellX;
    if (r == 180 || r == 270) ++placing.cellY;
  }
  return restore ? RestoreRideInstance(0, e.mesh, 826, &placing, e.partMask, nullptr, 0, 0, 0)
                 : InstanceRide(e.mesh, 826, &placing, e.partMask, 0, nullptr, 0, 0, -1, 0);
}

}  // namespace

// Queue, kart, water, fence is the order in which the sets refer back to one another, so keep it
// when loading.
void LLCM_LoadQMeshes() { Load(gQueue); }
void LLCM_LoadKTrackMeshes() { Load(gKart); }
void LLCM_LoadWTrackMeshes() { Load(gWater); }
void LLCM_LoadHoardingMeshes() { Load(gFence); }
void LLCM_DestroyQMeshes() { Destroy(gQueue); }
void LLCM_DestroyKTrackMeshes() { Destroy(gKart); }
void LLCM_DestroyWTrackMeshes() { Destroy(gWater); }
void LLCM_DestroyHoardingMeshes() { Destroy(gFence); }

uint32_t LLCCM_CreateQMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore) {
  return Create(gQueue, x, y, tile, rotation, restore);
}
uint32_t LLCCM_CreateKTrackMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore) {
  return Create(gKart, x, y, tile, rotation, restore);
}
uint32_t LLCCM_CreateWTrackMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore) {
  const uint32_t instance = Create(gWater, x, y, tile, rotation, restore);
  // The instance number indexes the animation sets, so a failed creation must not get here.
  // Restored pieces pass through as well and have their animation set again.
  if (instance) SetCurRideAnim(gRideAnimSets[instance], 12, 0, 7, 1.0f, 0);  // the flowing water
  return instance;
}
uint32_t LLCCM_CreateHoardingMesh(int x, int y, const CCellBase::CELL_IndexType* tile, int32_t rotation, int restore) {
  // Both the option and the theme must call for a converted world; otherwise the ordinary fence is
  // made.
  if (!(gModBkwWorlds && kvl::gBkwThemeIsMod)) return Create(gFence, x, y, tile, rotation, restore);
  // A converted world draws its own fence: a restored instance goes again at once.
  if (restore)
    if (const uint32_t instance = Create(gFence, x, y, tile, rotation, restore)) DestroyRideInstance(instance);
  // Zero is returned even after a restore, so the caller never stores the number of the instance
  // just destroyed.
  return 0;
}
// Removes one cell's instance only; the set's mesh stays loaded for other cells until the whole
// set is destroyed.
void LLCCM_DestroyQMesh(uint32_t instance) { DestroyRideInstance(instance); }
void LLCCM_DestroyKTrackMesh(uint32_t instance) { DestroyRideInstance(instance); }
void LLCCM_DestroyWTrackMesh(uint32_t instance) { DestroyRideInstance(instance); }
void LLCCM_DestroyHoardingMesh(uint32_t instance) { DestroyRideInstance(instance); }
