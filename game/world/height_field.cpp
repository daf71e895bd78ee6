/*
 * Holds the level's terrain grid and answers for its heights, buildable cells, textures and
 * darkening. LoadLevelHeightfield finds a model and passes it to UseLevelHeightfield, which
 * publishes it in the globals that the queries reach through LiveField. Height queries may be
 * redirected by FloorChoice to a tunnel floor before the cell is located and its corners blended.
 * Darkening is written to the cell words first and then carried into the model's normals.
 * DestroyLevelHeightfield undoes a load, and a load calls it first.
 */
#include "game/world/height_field.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "engine/core/maths.h"
#include "engine/core/system.h"
#include "engine/models/mesh_load.h"
#include "engine/models/mesh_paths.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/hfield.h"
#include "game/game_text.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/view/engine_ticks.h"
#include "game/view/level_lights.h"
#include "game/view/mesh_instancing.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/track_cell.h"
#include "host/arena.h"
#include "host/content_overlays.h"
#include "host/float_to_int.h"

tag_sV3E2Header* gHeightfieldHeader = nullptr;
// Set only by LoadLevelHeightfield, which owns the set; it stays null when a model was handed
// straight to UseLevelHeightfield.
tag_sRideAnimSet* gHeightfieldRideSet = nullptr;
// Points into the live model's cell words, so it is cleared together with the header.
uint32_t* gHeightfieldQuads = nullptr;
sHField* gHeightfieldCopy = nullptr;
int32_t gHeightfieldWidth = 128, gHeightfieldHeight = 128, gHeightfieldXStart = 0, gHeightfieldYStart = 0;
float gHeightmapScaleA = 0.0f, gHeightmapScaleB = 0.0f;

namespace {

// On only while BkwTunnelFloorHeightQuick runs its query; left on, other queries over the tunnel's
// top field would read the floor too.
bool sBkwForceFloor = false;

constexpr float kCell = 10.0f;
constexpr uint32_t kPerCellTextures = 0x2;
constexpr uint32_t kNoDarkeningPass = 0x200;  // a node the darkening leaves as it is
constexpr float kDarkenedNormal = 0.225f;

// Null while no terrain is in use, which callers must test for.
sHField* LiveField() { return gHeightfieldHeader ? HFieldOf(gHeightfieldHeader) : nullptr; }

// The arrays are kept as offsets and resolved at each use.
float* Heights(const sHField& f) { return V3E2At<float>(f.heights); }
uint32_t* Cells(const sHField& f) { return V3E2At<uint32_t>(f.cells); }

// A row has one more sample than it has cells. With 128 cells across, corner (3, 2) is sample 2 *
// 129 + 3 = 261, while cell (3, 2) is word 2 * 128 + 3 = 259.
float Corner(const sHField& f, uint32_t x, uint32_t z) { return Heights(f)[z * (f.across + 1) + x]; }

// The height on the cell's two triangles, split along its diagonal bit.
float TriangleHeight(const sHField& f, uint32_t col, uint32_t row, float fx, float fz, uint32_t word) {
  const float h00 = Corner(f, col, row), h10 = Corner(f, col + 1, row);
  const float h01 = Corner(f, col, row + 1), h11 = Corner(f, col + 1, row + 1);
  // Without the bit the split runs from h00 to h11, with it from h10 to h01. With h00 = 0, h10 =
  // 4, h01 = 2 and h11 = 10, the point (0.75, 0.25) is at 4.5 without the bit and at 3.5 with it.
  if (!(word & HFQUAD_DIAGONAL)) {
    if (fz <= fx) return h00 * (1 - fx) + h10 * fx + (h11 - h10) * fz;
    return h01 * (1 - fx) + h11 * fx - (h01 - h00) * (1 - fz);
  }
  if (fx >= 1 - fz) return h01 * (1 - fx) + h11 * fx - (h11 - h10) * (1 - fz);
  return h00 * (1 - fx) + h10 * fx + (h01 - h00) * fz;
}

// A cell of a grid: the sample under the corner and the cell's last sample must both be inside.
// Cells on the far edge (u == width) take the last cell with a fraction of 1.
bool Locate(const sHField& f, float u, float v, uint32_t* col, uint32_t* row, float* fx, float* fz) {
  // The first two tests are written as negations so that a NaN is turned away as well.
  if (!(u >= 0) || !(v >= 0) || u > static_cast<float>(f.across) || v > static_cast<float>(f.down)) return false;
  uint32_t c = static_cast<uint32_t>(u), r = static_cast<uint32_t>(v);
  float a = u - static_cast<float>(c), b = v - static_cast<float>(r);
  // With 128 cells across, u = 128 becomes column 127 with a fraction of 1, so the corner reads
  // stay inside the sample row.
  if (c >= f.across) c = f.across - 1, a = 1;
  if (r >= f.down) r = f.down - 1, b = 1;
  *col = c, *row = r, *fx = a, *fz = b;
  return true;
}

// The far edge is outside here: on 128 cells x must be below 1280. A NaN fails the last
// comparisons.
bool InRange(const sHField& f, float x, float z) {
  return !(x < 0) && !(z < 0) && x < kCell * static_cast<float>(f.across) && z < kCell * static_cast<float>(f.down);
}

// The grid a height query reads: the tunnel floor instead of the top where the floor shows.
const sHField* FloorChoice(const sHField* f, float x, float z) {
  using namespace kvl;
  // Both the floor grid and the mode function must be set before a query can be redirected.
  if (!gBkwTunnelFloorSource || !gBkwTunnelFloorMode) return f;
  // A forced query skips the mode and area tests below, but still applies only to the tunnel's top
  // field.
  if (sBkwForceFloor && f == gBkwTunnelTopField) return gBkwTunnelFloorSource;
  const float u = x / f->cellX, v = z / f->cellZ;
  if (!(u >= 0 && u < 128 && v >= 0 && v < 128)) return f;
  const int32_t c = static_cast<int32_t>(u), r = static_cast<int32_t>(v);
  const int32_t mode = gBkwTunnelFloorMode(c, r);
  const BkwTunnelTop& t = gBkwTunnelTop;
  // An ordinary query gets the floor only over a walkable cell inside the tunnel's own area;
  // elsewhere the top counts.
  if (gModBkwWorlds && gBkwThemeIsMod && f == gBkwTunnelTopField && mode == MODE_WALKABLE && c >= t.areaX &&
      c < t.areaX + t.areaWidth && r >= t.areaZ && r < t.areaZ + t.areaHeight)
    return gBkwTunnelFloorSource;
  return f;
}

}  // namespace

sHField* HFieldOf(const tag_sV3E2Header* model) {
  if (!model) return nullptr;
  sHField* f = V3E2At<sHField>(model->p_HField);
  if (!f || !f->heights || !f->cells) return nullptr;
  // The counts bound what the arrays hold: a grid whose sizes go past them is not used.
  const uint64_t samples = (static_cast<uint64_t>(f->across) + 1) * (static_cast<uint64_t>(f->down) + 1);
  const uint64_t cells = static_cast<uint64_t>(f->across) * f->down;
  // A grid of 128 by 128 needs 16641 samples and 16384 cells. Empty sides are refused because
  // Locate takes one from them, which would wrap round.
  if (f->across == 0 || f->down == 0 || samples > f->vertexCount || cells > f->cellCount) return nullptr;
  return f;
}

// The stricter test: the grid must hold together and the header must also mark it for the engine.
sHField* EngineHFieldOf(const tag_sV3E2Header* model) {
  return model && (model->ul_Flags & MODEL_HFIELD) ? HFieldOf(model) : nullptr;
}

// Makes the model's grid the live one without taking ownership of the model. The old state is
// cleared first, so a refused model leaves the level with no terrain rather than the previous one.
int UseLevelHeightfield(tag_sV3E2Header* model) {
  gHeightfieldHeader = nullptr;
  gHeightfieldQuads = nullptr;
  if (gHeightfieldCopy) kvl::ArenaFree(gHeightfieldCopy);
  gHeightfieldCopy = nullptr;
  sHField* f = HFieldOf(model);
  if (!f) {
    const sHField* raw = model ? V3E2At<sHField>(model->p_HField) : nullptr;
    if (raw)
      kvl::Log("terrain: the height grid of %u x %u cells does not fit its %u samples and %u cells; the level has no terrain",
               raw->across, raw->down, raw->vertexCount, raw->cellCount);
    else
      kvl::Log("terrain: the model has no height grid; the level has no terrain");
    return 0;
  }
  gHeightfieldHeader = model;
  gHeightfieldQuads = Cells(*f);
  // Flatness goes in before the copy is taken. Restoring puts whole cell words back, and a copy
  // without these bits would make the quick height query treat bent cells as flat.
  DetermineHFieldFlatness(model);
  SaveHFieldCopy(model, &gHeightfieldCopy);
  return 1;
}

// Returns 1 with the terrain live and its mesh made, or 0 with the loaded set and texture table
// released.
int LoadLevelHeightfield(int fromLevelFolder, int textureDetail) {
  // A level set up again without being taken down would keep the previous terrain's set.
  DestroyLevelHeightfield();
  // The level folder (the lobby's sea), or the current theme's.
  std::string base = fromLevelFolder ? gKVFileInfo.GetLevelPath() : get_theme_path();
  while (!base.empty() && base.back() == ':') base.pop_back();
  std::string folder = base + ":Terrain";
  bool widenedSea = false;
  if (fromLevelFolder && gModBkwIslands) {
    const size_t colon = base.rfind(':');
    // The last part of the path decides: "levels:lobby" gives "lobby", and a path without a colon
    // is taken whole.
    const std::string last = colon == std::string::npos ? base : base.substr(colon + 1);
    if (strcasecmp(last.c_str(), "lobby") == 0 && DoesFileExist((base + ":bkwsea:base.md2").c_str(), 0)) {
      folder = base + ":bkwsea";
      widenedSea = true;
    }
  }
  char shared[1100];
  if (!BuildSharedTexturePath(shared, sizeof shared)) shared[0] = 0;
  const char* file = "";  // the file the terrain model came from
  const auto loadSet = [&](const std::string& from) {
    tag_sRideAnimSet* loaded = nullptr;
    const struct {
      const char* file;
      const char* set;
    } kNames[] = {{"base.md2", "Base"}, {"testbase.md2", "TestBase"}};
    // The first name that loads wins, so testbase.md2 counts only when base.md2 cannot be used.
    for (const auto& name : kNames) {
      if (!SetupDirectoryForMeshLoad(name.file, from.c_str(), shared[0] ? shared : nullptr)) continue;
      if (LoadRideAnimSet(name.set, 0x8, &loaded, nullptr, 1) && loaded) {
        file = name.file;
        break;
      }
      // Cleared so that a failed try is not returned as a set.
      loaded = nullptr;
    }
    return loaded;
  };
  tag_sRideAnimSet* set = loadSet(folder);
  // The lobby is drawn through the engine's height field, which takes a model's grid only when the
  // header marks it (flag 0x2): without one the lobby draws nothing at all, its texts included. A sea
  // widened before conversions kept the lobby's height grid, or widened from a sea whose grid is
  // unmarked, gives way to the lobby's own sea.
  if (set && widenedSea && !EngineHFieldOf(set->mesh->model)) {
    if (!HFieldOf(set->mesh->model))
      kvl::Log("terrain: the widened sea in %s has no height grid; the lobby's own sea is used", folder.c_str());
    else
      kvl::Log("terrain: the widened sea in %s is not marked as a height field (header flag 0x2); the lobby's own "
               "sea is used",
               folder.c_str());
    DestroyRideAnimSet(set, 0);
    // The folder follows the set in use, so the later log lines name the right place.
    folder = base + ":Terrain";
    set = loadSet(folder);
  }
  if (!set) {
    kvl::Log("terrain: no terrain model in %s; the level has no terrain", folder.c_str());
    return 0;
  }
  tag_sV3E2Header* model = set->mesh->model;
  // The game plays on the model's grid whether or not the header marks it, but the engine draws the
  // ground from it only when it does: unmarked, the park's ground or the lobby's sea would be left
  // black. A whole grid is marked here, so that what is drawn is what is played on.
  if (HFieldOf(model) && !EngineHFieldOf(model)) {
    kvl::Log("terrain: the ground in %s:%s is not marked as a height field (header flag 0x2); its height grid is drawn "
             "as the ground",
             folder.c_str(), file);
    // The mark must be there before the engine mesh is made further down.
    model->ul_Flags |= MODEL_HFIELD;
  }
  // The theme's texture table renumbers the cells' textures, so it goes in before the pristine copy.
  if (HFieldOf(model)) BuildHFieldTextureTable(model);
  if (!UseLevelHeightfield(model)) {
    // The set has not reached gHeightfieldRideSet yet, so it must be released here;
    // DestroyLevelHeightfield would not find it.
    DestroyRideAnimSet(set, 0);
    FreeHFieldTextureTable();
    return 0;
  }
  gHeightfieldRideSet = set;
  SetupHFieldNodeGamuts(model);
  // Read only for a theme's terrain, not for one from the level folder.
  if ((gGameOptions & 0x2000) && !fromLevelFolder) {
    const char* meshPath = GetMeshPath();
    const std::string land = std::string(meshPath ? meshPath : "") + "base.lnd";
    PT_Load(land.c_str(), textureDetail);
    // Without option 0x4000 the data just loaded is switched off again and the cells' orientation
    // flags are left alone.
    if (!(gGameOptions & 0x4000)) {
      PT_Disable();
    } else if (SHFieldCells* cells = LevelHeightfieldCells()) {
      CorrectOrientationFlagsForDiffProceduralMode(*cells, 1);
    }
  }
  // The engine draws the ground from the grid once its mesh is made over the model.
  CreateEngineMesh(set->mesh);
  if (set->flags & RSET_OVER_CELLS) {
    // Both pairs hold z first, then x.
    const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
    EnableMeshDraw(set->mesh, low, high);
  } else {
    EnableMeshDraw(set->mesh);
  }
  return 1;
}

int LoadLevelAttributeMap() {
  std::string theme = get_theme_path();
  while (!theme.empty() && theme.back() == ':') theme.pop_back();
  const std::string name = theme + ":Terrain:Base.map";
  // The terrain folder's quick-load index answers first; a folder without one is looked at on disc.
  const char* path = FindFilePath(name.c_str(), 0x1 | 0x2 | 0x4);
  CMap* map = MAP_World();
  // A missing world, a missing file and a failed load all give 0.
  return map && path && map->LoadAttribMap(path) ? 1 : 0;
}

// Each pointer is cleared after its release, so a second call finds nothing to free.
void DestroyLevelHeightfield() {
  if (gHeightfieldCopy) kvl::ArenaFree(gHeightfieldCopy);
  gHeightfieldCopy = nullptr;
  // A model handed straight to UseLevelHeightfield stays its caller's.
  if (gHeightfieldRideSet) {
    DestroyRideAnimSet(gHeightfieldRideSet, 0);
    // The table's records were the model's textures; they go with it.
    FreeHFieldTextureTable();
  }
  gHeightfieldRideSet = nullptr;
  gHeightfieldHeader = nullptr;
  gHeightfieldQuads = nullptr;
}

// Leaves copy null when there is no usable grid or no memory. The caller owns the result and
// releases it with a single ArenaFree.
void SaveHFieldCopy(const tag_sV3E2Header* model, sHField** copy) {
  *copy = nullptr;
  const sHField* f = HFieldOf(model);
  if (!f) return;
  const size_t samples = (static_cast<size_t>(f->across) + 1) * (f->down + 1);
  const size_t cells = static_cast<size_t>(f->across) * f->down;
  // One block holds the header, then the heights, then the cells: for 128 by 128 that is 4 *
  // (16641 + 16384) = 132100 bytes after the header.
  auto* block = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(sizeof(sHField) + 4 * (samples + cells)));
  if (!block) return;
  auto* head = reinterpret_cast<sHField*>(block);
  *head = *f;
  std::memcpy(block + sizeof(sHField), Heights(*f), 4 * samples);
  std::memcpy(block + sizeof(sHField) + 4 * samples, Cells(*f), 4 * cells);
  // The header was copied whole, so its offsets still lead to the live model until they are
  // pointed at the block's own arrays.
  head->heights = kvl::ArenaOffset(block + sizeof(sHField));
  head->cells = kvl::ArenaOffset(block + sizeof(sHField) + 4 * samples);
  // The counts shrink to what the grid uses, which HFieldOf has already held within the source's
  // counts.
  head->vertexCount = static_cast<uint16_t>(samples);
  head->cellCount = static_cast<uint16_t>(cells);
  *copy = head;
}

// Puts back the cell words but not the heights. Each word returns whole, so darkening bits set
// since the copy was taken are lost and must be worked out again.
void RestoreHFieldDataFromCopy(const tag_sV3E2Header* model, const sHField* copy) {
  const sHField* f = HFieldOf(model);
  if (!f || !copy || !copy->cells || f->cellCount == 0) return;
  // The smaller count keeps the copying inside both arrays.
  const size_t cells = std::min<size_t>(f->cellCount, copy->cellCount);
  std::memcpy(Cells(*f), V3E2At<uint32_t>(copy->cells), 4 * cells);
}

// Compares the normals at two opposite corners of each cell and marks those where they differ. The
// bit is only set here, never cleared.
void DetermineHFieldFlatness(const tag_sV3E2Header* model) {
  const sHField* f = HFieldOf(model);
  if (!f) return;
  uint32_t* cells = Cells(*f);
  const auto unit = [](float x, float y, float z, float out[3]) {
    const float n = std::sqrt(x * x + y * y + z * z);
    out[0] = x / n, out[1] = y / n, out[2] = z / n;
  };
  const auto cross = [](const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  for (uint32_t z = 0; z < f->down; ++z) {
    for (uint32_t x = 0; x < f->across; ++x) {
      const float h00 = Corner(*f, x, z), h10 = Corner(*f, x + 1, z);
      const float h01 = Corner(*f, x, z + 1), h11 = Corner(*f, x + 1, z + 1);
      float a1[3], a2[3], b1[3], b2[3], na[3], nb[3];
      // One pair of edges leaves corner h00 and the other leaves h11, each pair in the order that
      // turns both normals the same way.
      unit(kCell, h10 - h00, 0, a1);
      unit(0, h01 - h00, kCell, a2);
      unit(-kCell, h01 - h11, 0, b1);
      unit(0, h10 - h11, -kCell, b2);
      cross(a1, a2, na);
      cross(b1, b2, nb);
      // With three corners at 0 and h11 at 1 the product is about 0.990, so the cell is marked; a
      // level cell gives 1.
      if (na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2] < 0.9999f) cells[z * f->across + x] |= HFQUAD_NOT_PLANAR;
    }
  }
}

// Returns 1 for a cell that may be built on. Without terrain nothing is barred, while a cell off
// the grid always is.
int HFieldCellStatus(int x, int z) {
  const sHField* f = LiveField();
  if (!f) return 1;
  // The cast turns a negative index into a huge one, so one comparison covers both ends.
  if (static_cast<uint32_t>(x) >= f->across || static_cast<uint32_t>(z) >= f->down) return 0;
  return (Cells(*f)[static_cast<uint32_t>(z) * f->across + static_cast<uint32_t>(x)] & HFQUAD_UNBUILDABLE) ? 0 : 1;
}

void SingleHFieldTextureChange(int x, int z, const CCellBase::CELL_IndexType& tile) {
  // Only models flagged for textures by cell can change a single one.
  if (!gHeightfieldHeader || !(gHeightfieldHeader->ul_Flags & kPerCellTextures)) return;
  SHFieldCells* cells = LevelHeightfieldCells();
  if (!cells) return;
  const TileData t = TILE_Get(tile);
  SetHeightfieldTexture(*cells, &gExtraTextureTable, x, z, static_cast<int32_t>(t.set), static_cast<int32_t>(t.number),
                        t.rotation, (gGameOptions & 0x4000) != 0);
  KVForce3DRefresh(1);
}

void RecalculateParkDarkening() {
  const sHField* f = LiveField();
  CMap* map = MAP_World();
  if (!f || !map) return;
  uint32_t* cells = Cells(*f);
  for (uint32_t z = 0; z < f->down; ++z) {
    for (uint32_t x = 0; x < f->across; ++x) {
      // Grid cells beyond the map take the nearest edge cell: with a width of 128, x = 130 reads
      // 127.
      const int cx = std::max(0, std::min(static_cast<int>(x), gHeightfieldWidth - 1));
      const int cz = std::max(0, std::min(static_cast<int>(z), gHeightfieldHeight - 1));
      const CMapCell* cell = map->GetMapCell(cx, cz);
      // A cell is dark when it lies outside, unless status 10 is set. A missing map cell stays
      // light.
      const bool dark = cell && cell->IsFlag(MAPFLAG_OUTSIDE) && !cell->IsFlag(MAPFLAG_STATUS_10);
      uint32_t& word = cells[z * f->across + x];
      word = dark ? (word | HFQUAD_DARKENED) : (word & ~HFQUAD_DARKENED);
    }
  }
  // The ground's lighting follows the bits: darkened cells get short normals, so they take less light.
  sMatrix identity;
  SetMatrixIdentity(&identity);
  uint32_t budget = gHeightfieldHeader->us_NumNodes;
  if (gHeightfieldHeader->p_Root)
    UpdateHFieldDarkeningNormals(V3E2At<tag_sMiniNode>(gHeightfieldHeader->p_Root), &identity, &budget);
  // Comes last, so the lights are updated from the finished normals.
  gei_System.UpdateLights();
}

// Walks the node tree and carries the cells' darkened bits into the vertex normals. The budget is
// shared by the whole walk, and each node's matrix is combined with its parent's to bring vertices
// into world space.
void UpdateHFieldDarkeningNormals(tag_sMiniNode* node, const sMatrix* parent, uint32_t* budget) {
  const sHField* f = LiveField();
  // The budget of nodes stops a model whose links loop back on themselves.
  if (!f || !node || *budget == 0) return;
  --*budget;
  sMatrix matrix = node->s_Matrix;
  CombineMatricesNoWDest1st(&matrix, parent);
  tag_sNode* nodes = ModelNodes(gHeightfieldHeader);
  // Only nodes inside the model's array of full nodes have vertex data; the cast below would be
  // wrong for others.
  const bool full = nodes && node >= nodes && node < nodes + gHeightfieldHeader->us_NumFullNodes;
  if (full && !(node->ul_Flags & kNoDarkeningPass)) {
    auto* own = static_cast<tag_sNode*>(node);
    const auto* positions = V3E2At<float>(own->p_Positions);
    auto* normals = V3E2At<_D3DVECTOR>(own->p_Normals);
    const auto* table = V3E2At<uint16_t>(own->p_VertexPositions);
    const bool converted = gModBkwWorlds && kvl::gBkwThemeIsMod;
    const auto cellOf = [converted](float world) {
      double q = static_cast<double>(world) / kCell;
      // In converted worlds a vertex within 0.001 of a cell boundary is moved onto it: 2.9995
      // becomes 3, where it might otherwise count for cell 2.
      if (converted && std::fabs(q - std::round(q)) < 0.001) q = std::round(q);
      return FloatToCell(q);
    };
    for (uint32_t i = 0; positions && normals && i < own->us_NumVertices; ++i) {
      const uint32_t p = table ? table[i] : i;
      if (p >= own->us_NumPositions) continue;
      // Positions lie in blocks of four x, four y and four z. Position 6 is the third of block 1,
      // so at = 14 and its x, y and z are at 14, 18 and 22.
      const uint32_t at = (p / 4u) * 12u + p % 4u;
      s3DPoint v{positions[at], positions[at + 4], positions[at + 8]};
      VectorThroughLMatrixNoW(&matrix, &v);
      const uint32_t x = cellOf(v.x), z = cellOf(v.z);
      if (x >= f->across || z >= f->down) continue;
      const bool dark = (Cells(*f)[z * f->across + x] & HFQUAD_DARKENED) != 0;
      _D3DVECTOR& n = normals[i];
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (!(length > 0)) continue;
      // Scaling from the current length sets the result to 1 or 0.225 outright, so repeated passes
      // do not add up and a lightened cell gets its full normal back.
      const float scale = (dark ? kDarkenedNormal : 1.0f) / length;
      n.x *= scale, n.y *= scale, n.z *= scale;
    }
  }
  for (uint32_t child = node->p_Child; child != 0 && *budget != 0;) {
    tag_sMiniNode* c = V3E2At<tag_sMiniNode>(child);
    UpdateHFieldDarkeningNormals(c, &matrix, budget);
    child = c->p_Sibling;
  }
}

// Returns 0 off the grid or without terrain. Unless acceptUnbuildable is set, an unbuildable cell
// gives FLT_MAX, which callers must not take for a height.
float DetermineHFieldHeight(float x, float z, int acceptUnbuildable) {
  const sHField* f = LiveField();
  if (!f || !InRange(*f, x, z)) return 0.0f;
  f = FloorChoice(f, x, z);
  // Tested again because the tunnel floor may be a grid of another size.
  if (!InRange(*f, x, z)) return 0.0f;
  const float u = (x - f->originX) / f->cellX, v = (z - f->originZ) / f->cellZ;
  uint32_t col, row;
  float fx, fz;
  if (!Locate(*f, u, v, &col, &row, &fx, &fz)) return 0.0f;
  const uint32_t word = Cells(*f)[row * f->across + col];
  if (!acceptUnbuildable && (word & HFQUAD_UNBUILDABLE)) return FLT_MAX;
  return TriangleHeight(*f, col, row, fx, fz, word);
}

// Does not look at the unbuildable bit, so it never answers FLT_MAX for such a cell.
float DetermineHFieldHeightQuick(float x, float z) {
  const sHField* f = LiveField();
  if (!f || !InRange(*f, x, z)) return 0.0f;
  f = FloorChoice(f, x, z);
  if (!InRange(*f, x, z)) return 0.0f;
  uint32_t col, row;
  float fx, fz;
  if (!Locate(*f, x / f->cellX, z / f->cellZ, &col, &row, &fx, &fz)) return 0.0f;
  const uint32_t word = Cells(*f)[row * f->across + col];
  if (word & HFQUAD_NOT_PLANAR) return TriangleHeight(*f, col, row, fx, fz, word);
  const float h00 = Corner(*f, col, row), h10 = Corner(*f, col + 1, row), h01 = Corner(*f, col, row + 1);
  // A flat cell needs three corners and no choice of triangle: with h00 = 1, h10 = 3 and h01 = 5,
  // the point (0.5, 0.25) is at 2 + 1 = 3.
  return h00 * (1 - fx) + h10 * fx + (h01 - h00) * fz;
}

// Reads the floor whatever the cell's mode. Where no tunnel floor is set, the result is the
// ordinary height.
float BkwTunnelFloorHeightQuick(float x, float z) {
  sBkwForceFloor = true;
  const float h = DetermineHFieldHeightQuick(x, z);
  sBkwForceFloor = false;
  return h;
}

// The number of cells along a side is also the index of its last vertex, as vertices count from 0.
// Both are 0 without terrain.
void GetHFieldMaxVertexIndices(uint32_t* width, uint32_t* depth) {
  const sHField* f = LiveField();
  *width = f ? f->across : 0;
  *depth = f ? f->down : 0;
}

void SetupHeightmapSystem() { gHeightmapScaleA = gHeightmapScaleB = 0.02f; }

int HNewHeap(const void*, void** handle) {
  // The handle is only a mark that is not null; no memory stands behind it, and HFreeHeap has
  // nothing to release.
  if (handle) *handle = reinterpret_cast<void*>(1);
  return 1;
}
int HFreeHeap(void*) { return 1; }

namespace {
// Negative values arrive as huge unsigned ones and so end at the far edge. The inner max keeps a
// size of 0 from wrapping round.
void ClampPylonCell(uint32_t* x, uint32_t* z) {
  *x = std::min<uint32_t>(*x, static_cast<uint32_t>(std::max(gHeightfieldWidth - 1, 0)));
  *z = std::min<uint32_t>(*z, static_cast<uint32_t>(std::max(gHeightfieldHeight - 1, 0)));
}
}  // namespace

void Assign3DObjectToAIWorld(const void*, uint32_t x, uint32_t z, uint32_t meshInstance, int flag) {
  ClampPylonCell(&x, &z);
  CMap* map = MAP_World();
  CMapCell* cell = map ? map->GetMapCell(static_cast<int>(x), static_cast<int>(z)) : nullptr;
  if (!cell) return;
  // Kept aside because the cell is deleted and made anew before the parent is put back.
  const MapId parent = cell->mParentID;
  cell->Delete(0, 0);
  cell->Modify(CELL_PYLON, 0, 0);
  cell->mParentID = parent;
  if (CTrackCell* track = cell->GetTrackCellEquiv()) track->mMeshInstance = meshInstance;
  if (flag)
    cell->mFlags |= MAPFLAG_PYLON_TEST;
  else
    cell->UnSetFlag(MAPFLAG_PYLON_TEST);
}

void Destroy3DObjectFromAIWorld(uint32_t x, uint32_t z) {
  // Clamped just as in Assign3DObjectToAIWorld, so the same coordinates lead to the same cell.
  ClampPylonCell(&x, &z);
  CMap* map = MAP_World();
  CMapCell* cell = map ? map->GetMapCell(static_cast<int>(x), static_cast<int>(z)) : nullptr;
  if (!cell) return;
  cell->Delete(0, 0);
  if (CTrackCell* track = cell->GetTrackCellEquiv()) track->QuickDelete();
}
