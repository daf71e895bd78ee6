/*
 * Keeps the global table of mesh, texture and shared folders, numbers merged textures, and edits
 * or measures height-field cells. SetNewMeshPaths swaps in a complete new table, and the getters
 * read it through an index per folder, -1 when that folder is absent. BuildTextureMap fixes the
 * numbering that RenumberTexture decodes and SetHeightfieldTexture writes into cells, so it must
 * run before either. ComputeNodeGamut stands apart and works only on its arguments.
 */
#include "engine/models/mesh_paths.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/arena.h"

namespace {

// Each allocation holds the link to the one before, the table, then the strings that changed.
struct SPathAlloc {
  SPathAlloc* previous;
};

// Older blocks stay allocated because newer tables may reuse their strings and models may hold
// offsets into them.
SPathAlloc* gPathAllocs = nullptr;
const char** gPathTable = nullptr;
uint32_t* gPathOffsets = nullptr;  // the same table as arena offsets, for the models
int32_t gPathCount = 0;
int32_t gMeshIndex = -1, gTextureIndex = -1, gSharedIndex = -1;
int32_t gFileAccessIndex = 0;

const char* PathAt(int32_t index) { return index >= 0 && index < gPathCount ? gPathTable[index] : nullptr; }

// root, folder and a closing ':' when the folder lacks it; false beyond the limit.
bool Compose(const char* root, const char* folder, char* out, size_t limit) {
  // The limit leaves out the terminator, so the buffer needs one byte more. An empty folder still
  // gets its ':', so every composed path ends in one.
  const size_t r = std::strlen(root), f = std::strlen(folder);
  const bool colon = f == 0 || folder[f - 1] != ':';
  if (r + f + (colon ? 1 : 0) > limit) return false;
  std::memcpy(out, root, r);
  std::memcpy(out + r, folder, f);
  if (colon) out[r + f] = ':';
  out[r + f + (colon ? 1 : 0)] = 0;
  return true;
}

// Converting an out-of-range or NaN double to an integer is undefined, so both are settled before
// the cast, which drops the fraction towards zero.
int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

}  // namespace

// Null folders take no table slot: with only a texture and a shared folder their indexes are 0 and
// 1 and the mesh index is -1. A path that is too long or a failed allocation returns 0 with the
// previous table still in force. The composed paths sit in static buffers, so calls must not
// overlap.
int SetNewMeshPaths(const char* root, const char* meshFolder, const char* textureFolder, const char* sharedFolder) {
  static char composed[3][1036];
  const char* folders[3] = {meshFolder, textureFolder, sharedFolder};
  const int32_t oldIndex[3] = {gMeshIndex, gTextureIndex, gSharedIndex};
  const char* reuse[3] = {};
  size_t bytes = 0;
  int32_t count = 0;
  for (int i = 0; i < 3; ++i) {
    if (!folders[i]) continue;
    if (!Compose(root ? root : "", folders[i], composed[i], i == 0 ? 1035 : 1023)) return 0;
    const char* old = PathAt(oldIndex[i]);
    // An unchanged path keeps its old string, and with it the offset that models already hold.
    if (old && std::strcmp(old, composed[i]) == 0) reuse[i] = old;
    else bytes += std::strlen(composed[i]) + 1;
    ++count;
  }
  // In the arena: models keep the table and its strings by arena offset.
  auto* block = static_cast<SPathAlloc*>(
      kvl::ArenaAllocZeroed(sizeof(SPathAlloc) + 3 * sizeof(char*) + 3 * sizeof(uint32_t) + bytes));
  if (!block) return 0;
  block->previous = gPathAllocs;
  auto** table = reinterpret_cast<const char**>(block + 1);
  auto* offsets = reinterpret_cast<uint32_t*>(table + 3);
  char* strings = reinterpret_cast<char*>(offsets + 3);
  int32_t at = 0;
  int32_t* indexes[3] = {&gMeshIndex, &gTextureIndex, &gSharedIndex};
  for (int i = 0; i < 3; ++i) {
    if (!folders[i]) {
      *indexes[i] = -1;
      continue;
    }
    if (reuse[i]) {
      table[at] = reuse[i];
    } else {
      const size_t n = std::strlen(composed[i]) + 1;
      std::memcpy(strings, composed[i], n);
      table[at] = strings;
      strings += n;
    }
    offsets[at] = kvl::ArenaOffset(table[at]);
    *indexes[i] = at++;
  }
  gPathAllocs = block;
  gPathTable = table;
  gPathOffsets = offsets;
  gPathCount = count;
  return 1;
}

const char* GetMeshPath() { return PathAt(gMeshIndex); }
const char* GetTexturePath() { return PathAt(gTextureIndex); }
const char* GetSharedPath() { return PathAt(gSharedIndex); }
int32_t GetFileAccessIndex() { return gFileAccessIndex; }
void SetFileAccessIndex(int32_t index) { gFileAccessIndex = index; }
int32_t GetPathCount() { return gPathCount; }
const char* const* GetPathTable() { return gPathTable; }
uint32_t GetPathTableOffset() { return gPathOffsets ? kvl::ArenaOffset(gPathOffsets) : 0; }

// Ends the life of every path string at once, so folder offsets stored in models are invalid
// afterwards.
void DestroyPathAllocs() {
  while (gPathAllocs) {
    SPathAlloc* previous = gPathAllocs->previous;
    kvl::ArenaFree(gPathAllocs);
    gPathAllocs = previous;
  }
  gPathTable = nullptr;
  gPathOffsets = nullptr;
  gPathCount = 0;
  gMeshIndex = gTextureIndex = gSharedIndex = -1;
  gFileAccessIndex = 0;
}

// A positive entry is the one-based place of the first matching item, counted across the groups; a
// negative one is -(new index + 1) for a kept texture. Zero is never stored, so the sign alone
// tells the two apart.
int32_t BuildTextureMap(const char* const* names, int32_t count, sExtraTextureTable* table, int32_t* map) {
  int32_t kept = 0;
  for (int32_t t = 0; t < count; ++t) {
    int32_t place = 0, found = 0;
    for (int32_t g = 0; g < ExtraTextureGroups(table) && !found; ++g)
      for (int32_t i = 0; i < table->groups[g].count; ++i) {
        ++place;
        const char* item = kvl::ArenaPtr<char>::At(table->groups[g].items[i].name);
        if (names[t] && item && strcasecmp(names[t], item) == 0) {
          found = place;
          break;
        }
      }
    map[t] = found ? found : -(kept++ + 1);
  }
  // Every group's items are added, whatever the last texture matched, so cells and faces agree.
  int32_t place = 0;
  // Items follow the kept textures: with 3 kept, the first item becomes texture 3 and the next 4,
  // across group boundaries.
  for (int32_t g = 0; g < ExtraTextureGroups(table); ++g)
    for (int32_t i = 0; i < table->groups[g].count; ++i)
      table->groups[g].items[i].texture = static_cast<int16_t>(kept + place++);
  return kept;
}

// With kept at 3, an entry of 2 gives 4 and an entry of -3 gives 2. The old index must lie within
// the map, as it is not checked here.
int32_t RenumberTexture(int32_t old, const int32_t* map, int32_t kept) {
  const int32_t m = map[old];
  return m > 0 ? m - 1 + kept : -(m + 1);
}

void SetHeightfieldTexture(SHFieldCells& field, const sExtraTextureTable* table, int32_t x, int32_t z, int32_t group,
                           int32_t texture, int32_t turn, bool procedural) {
  if (x < 0 || z < 0 || x >= field.width || z >= field.depth) return;
  uint16_t* cell = &field.cells[2 * (z * field.width + x)];
  // This pair changes only the flags and leaves the cell's texture index as it was.
  if (group == 0 && texture == 8) {
    cell[0] = static_cast<uint16_t>((cell[0] & ~0x80) | 0x101);
    return;
  }
  // This pair puts back the saved flags and texture, with 0x100 added; without saved cells nothing
  // changes.
  if (group == 0 && texture == 55) {
    if (!field.saved) return;
    const uint16_t* saved = &field.saved[2 * (z * field.width + x)];
    cell[0] = static_cast<uint16_t>(saved[0] | 0x100);
    cell[1] = saved[1];
    if (procedural) cell[0] &= static_cast<uint16_t>(~0x78);
    return;
  }
  const int32_t groups = table ? ExtraTextureGroups(table) : 0;
  if (groups <= 0) return;
  // Group 0 counts as 1 and larger numbers wrap: with two groups, 3 selects the first again. The
  // remainder can be negative, hence the correction on the next line.
  const int32_t g = ((group == 0 ? 1 : group) - 1) % groups;
  const sExtraTextureGroup& chosen = table->groups[g < 0 ? g + groups : g];
  if (chosen.count <= 0) return;
  // Wraps both ways: with five items, texture 7 selects item 2 and -1 selects item 4.
  const int32_t t = ((texture % chosen.count) + chosen.count) % chosen.count;
  cell[1] = static_cast<uint16_t>(chosen.items[t].texture);
  // The old turn bits are cleared before one is set, or two turns could combine. A turn other than
  // 90, 180 or 270 sets none.
  uint16_t flags = static_cast<uint16_t>((cell[0] & ~(0x1 | 0x8 | 0x10 | 0x20 | 0x40)) | 0x180);
  if (turn == 180) flags |= 0x10;
  else if (turn == 90) flags |= 0x20;
  else if (turn == 270) flags |= 0x8;
  cell[0] = flags;
}

void CorrectOrientationFlagsForDiffProceduralMode(SHFieldCells& field, int32_t mode) {
  const int32_t cells = field.width * field.depth;
  for (int32_t i = 0; i < cells; ++i) {
    uint16_t& flags = field.cells[2 * i];
    // Cells with either bit, which SetHeightfieldTexture sets when it writes an item's texture or
    // the 0x101 flags, keep their flags.
    if (flags & (0x1 | 0x80)) continue;
    if (mode == 1) flags &= static_cast<uint16_t>(~0x78);
    else if (mode == 0 && field.saved) flags = static_cast<uint16_t>((flags & ~0xF8) | (field.saved[2 * i] & 0xF8));
  }
}

// Turns a box into the range of cells it covers. With origin 0 and cell size 10, x from 12 to 25
// gives cells 1 to 3, as 2.5 + 0.999 truncates to 3. Cell sizes must not be zero. Flags are only
// added, so an outside mark from an earlier call stays.
void ComputeNodeGamut(const float boxMin[3], const float boxMax[3], float originX, float originZ, float cellX,
                      float cellZ, int32_t gridWidth, int32_t gridDepth, uint32_t* flags, uint32_t* gamut) {
  int32_t x0 = Saturate((boxMin[0] - originX) / cellX);
  // Truncation would bring -0.5 up to cell 0; the step down makes it -1, which counts as outside
  // the terrain.
  if (boxMin[0] < 0) --x0;
  int32_t z0 = Saturate((boxMin[2] - originZ) / cellZ);
  if (boxMin[2] < 0) --z0;
  const int32_t x1 = Saturate((boxMax[0] - originX) / cellX + 0.999);
  const int32_t z1 = Saturate((boxMax[2] - originZ) / cellZ + 0.999);
  if (x0 < 0 || z0 < 0 || x1 >= gridWidth || z1 >= gridDepth) *flags |= NODE_OUTSIDE_TERRAIN;
  *flags |= NODE_GAMUT_SET;
  // Each corner is kept within a signed byte, so a far corner never wraps into another area.
  const auto byte = [](int32_t v) {
    // 200 is stored as 127 and -1 as 0xFF, so readers must take the bytes as signed.
    v = v < -128 ? -128 : v > 127 ? 127 : v;
    return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int8_t>(v)));
  };
  *gamut = byte(x0) << 24 | byte(x1) << 16 | byte(z0) << 8 | byte(z1);
}
