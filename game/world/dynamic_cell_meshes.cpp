/*
 * Rebuilds the moving cell graphics on every tick: preview squares laid over the ground, a sheet
 * of water and eight flags. Callers queue faces in one fixed-size list; the tick adds the water
 * and flag faces, sorts the keys by texture kind, lets each of the three meshes write out the
 * faces of its own type, and empties the list. Textures and meshes must be set up before anything
 * is drawn, but the tick may run without them and still clears the queue. Animation phases move on
 * after drawing, and only while the clock is not paused.
 */
#include "game/world/dynamic_cell_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/scene/sprite_manager.h"
#include "game/economy/clock.h"
#include "game/save/file_paths.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"
#include "game/view/mesh_wrappers.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/weather.h"
#include "host/content_overlays.h"
#include "host/kells_core.h"
#include "host/msl.h"

DynamicFace gDynamicFaces[kDynamicFaceCapacity];
// Each key holds the face's index above its low 5 bits and its kind in them, so sorting moves
// small words and not whole faces. Face 3 of kind 18 gives 3 * 32 + 18 = 114.
uint32_t gDynamicFaceKeys[kDynamicFaceCapacity];
// The number of faces queued since the list was last emptied, for all three meshes together.
int32_t gDynamicCellFBDBC = 0;
int32_t gDynamicCellsReady = 0;
CDynamicMesh* gBlueprintMesh = nullptr;
CDynamicMesh* gWaterMesh = nullptr;
CDynamicMesh* gFlagsMesh = nullptr;
// The blink state: while it is 0, squares of kind 1 are not queued.
uint8_t gDynamicCellFlag = 1;
int32_t gDynamicCellF9D94 = 0;
// The smoothed hover position in world units, which trails the real hover cell.
float gDynamicCellF9BC4 = 0, gDynamicCellF9BC0 = 0;
float gDynamicCellF9DA0 = 0, gDynamicCellF9D98 = 0, gDynamicCellF9D9C = 0;
// Added to every water corner, so it moves the whole sheet without altering the waves.
float gWaterStartPos[3] = {};

// A face's kind is its index here. Water uses 15 to 17 and flags 18 and 19, so reordering the
// names changes what those faces show.
const char* const kDynamicTextureNames[kDynamicTextures] = {
    "blue.tga",     "red.tga",      "orange.tga",   "m_enter.tga",  "m_exit.tga",
    "m_direct.tga", "m_front.tga",  "m_inout.tga",  "m_link.tga",   "m_break.tga",
    "m_cross.tga",  "m_end.tga",    "m_nocash.tga", "m_erase.tga",  "red.tga",
    "gby_sur1.tga", "gby_sur2.tga", "gby_sur3.tga", "gte_lgo1.tga", "gte_lgo1.tga",
};
sDTextureSet gDynamicTextureSet{};

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kStepMicroseconds = 31000.0f;
constexpr uint64_t kLongestGap = 250000;
constexpr int kGridRows = 19;
constexpr float kBoxLimit = 1024.0f;

// Steps since the last call of one pacer; a first call, a clock that went back or a gap above
// 250 ms is one step.
struct Pacer {
  uint64_t last = 0;
  bool started = false;
  double fraction = 0;
  // Gives a fractional count: 62 ms since the last call is 2.0 steps. The gap limit keeps the
  // result to about 8 steps at the most.
  double Steps(uint64_t now) {
    double s = 1;
    if (started && now >= last && now - last <= kLongestGap) s = static_cast<double>(now - last) / kStepMicroseconds;
    started = true;
    last = now;
    return s;
  }
  // Whole steps, the fraction carried to the next call.
  int32_t WholeSteps(uint64_t now) {
    // This must be worked out before Steps runs, because Steps overwrites both values it tests.
    const bool reset = !started || now < last || now - last > kLongestGap;
    const double s = Steps(now);
    if (reset) return 1;
    // Two calls 46.5 ms apart add 1.5 steps each: the first returns 1 and carries 0.5, the next
    // returns 2. No time is lost to rounding.
    fraction += s;
    const double whole = std::floor(fraction);
    fraction -= whole;
    return static_cast<int32_t>(whole);
  }
};
// Each pacer remembers its own last call. The glide runs during a pause while the other two do
// not, so sharing one would mix up their gaps.
Pacer gDynamicCellLagPace, gDynamicCellPhasePace, gDynamicCellBlinkPace;

CDynamicMesh gMeshes[3];
// Scratch grid used first for the water and then for the flags. Point (i, j) is at i * kGridRows +
// j, and faces copy their corners out before the next shape overwrites it.
s3DPoint gDynamicGridPositions[16 * kGridRows];
s3DPoint gDynamicGridNormals[16 * kGridRows];
// One texture kind for each quad of the 10 by 11 water patch, picked at setup so that the pattern
// stays still from tick to tick.
uint8_t gDynamicCellRandom[110];
float gDynamicCellUV[10][3];

struct FlagSpot {
  int32_t unused;
  float x, y, z;
};
const FlagSpot gDynamicFlagSpots[8] = {
    {-1, 411.25f, 22.0f, 38.75f}, {-1, 411.25f, 22.0f, 50.75f}, {-1, 451.25f, 22.0f, 38.75f},
    {-1, 451.25f, 22.0f, 50.75f}, {-1, 511.25f, 22.0f, 38.75f}, {-1, 511.25f, 22.0f, 50.75f},
    {-1, 551.25f, 22.0f, 38.75f}, {-1, 551.25f, 22.0f, 50.75f},
};
constexpr float gDynamicFlagClamp = 1.0f;

uint64_t NowMicroseconds() { return KellsUtilities::UTimer::GetAbsolute(); }

sDTextureName gDynamicTextureNames[kDynamicTextures];
std::string gDynamicFolder, gDynamicLevelFolder;

// Each face owns four vertices and two triangles and shares none with its neighbours: 134 faces
// need 536 vertices and 268 triangles. Vertex indices are 16-bit, so a mesh can hold at most 16384
// faces.
void MakeMesh(CDynamicMesh& mesh, DYN_Type type, const char* name, int32_t faces) {
  mesh = CDynamicMesh{};
  mesh.type = type;
  mesh.name = name;
  mesh.capacity = faces;
  mesh.subMesh.flags = DSUBMESH_NORMALS_UNCOUNTED;
  mesh.subMesh.numVertices = mesh.subMesh.numUVs = mesh.subMesh.numNormals = static_cast<uint32_t>(faces) * 4;
  mesh.subMesh.numFaces = static_cast<uint32_t>(faces) * 2;
  mesh.subMesh.numFaceSets = kDynamicTextures;
  mesh.subMesh.numTextures = kDynamicTextures;
  mesh.set.numSubMeshes = 1;
  mesh.set.subMeshes = &mesh.subMesh;
  if (!DMCreateMesh(&mesh.set, &gDynamicTextureSet, name, DMBUILD_IDENTITY_LISTS)) {
    DMFreeTextures(&gDynamicTextureSet);
    return;
  }
  // The faces hold world positions: the mesh is drawn without a local matrix, which the engine would
  // mirror in y and so put the water and flags under the ground.
  mesh.set.matrix = nullptr;
  // Blank faces, and each texture group over its texture.
  const uint16_t blank[6] = {0, 0, 0, 0, 0, 0};
  // All three corners on one vertex give triangles with no area, so unused faces show nothing.
  for (int32_t f = 0; f < faces; ++f) mesh.PutFaces(f, blank);
  sFaceSet* sets = mesh.set.subMeshes[0].faceSets;
  for (int32_t k = 0; k < kDynamicTextures; ++k) {
    sets[k] = sFaceSet{};
    // The offset is in bytes, hence the multiplication by the size of a texture entry.
    sets[k].p_Texture = mesh.set.model->p_Textures + static_cast<uint32_t>(k * sizeof(sTexture));
    sets[k].us_FirstVertex = 1;  // empty: the last vertex lies before the first
  }
  DMEnableMeshRender(&mesh.set);
  mesh.rendering = true;
}

void FreeMesh(CDynamicMesh& mesh) {
  if (mesh.rendering) {
    // Rendering is switched off before the memory it uses is freed.
    DMDisableMeshRender(&mesh.set);
    DMFreeMesh(&mesh.set);
  }
  mesh = CDynamicMesh{};
}

// The texture-coordinate table: four corners, the centre, the four corners turned by the camera's
// heading about the centre, and the centre again.
void RebuildUV(float heading) {
  static const float kBase[10][2] = {{0, 0},       {1, 0},      {0, 1},       {1, 1},      {0.5f, 0.5f},
                                     {-0.4f, -0.4f}, {0.4f, -0.4f}, {-0.4f, 0.4f}, {0.4f, 0.4f}, {0.5f, 0.5f}};
  s3DPoint turned[4];
  // The corners are kept around the origin so they can be turned there, then moved by 0.5 to the
  // texture's centre. At heading 0 they run from 0.1 to 0.9.
  for (int i = 0; i < 4; ++i) turned[i] = {kBase[5 + i][0], kBase[5 + i][1], 0};
  HDZ_RotatePointZ(turned, heading);
  for (int i = 0; i < 10; ++i) {
    gDynamicCellUV[i][0] = kBase[i][0];
    gDynamicCellUV[i][1] = kBase[i][1];
    gDynamicCellUV[i][2] = 0;
  }
  for (int i = 0; i < 4; ++i) {
    gDynamicCellUV[5 + i][0] = turned[i].x + 0.5f;
    gDynamicCellUV[5 + i][1] = turned[i].y + 0.5f;
  }
}

// Fills the grid with points 20 units apart, raised by a cosine wave of height 1.7 that runs 10
// degrees off the x axis. The phase moves the wave, and dividing by the root gives normals of
// length one.
void WaterShape() {
  const float k = 2.094395f, c10 = std::cos(10 * kPi / 180), s10 = std::sin(10 * kPi / 180);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < kGridRows; ++j) {
      const float x = 20.0f * i, z = 20.0f * j;
      const float a = 0.5f * gDynamicCellF9D98 - k * (x * c10 - z * s10);
      const float g = -std::sin(a);
      const float n = 1.0f / std::sqrt(1 + 2 * g * g);
      gDynamicGridPositions[i * kGridRows + j] = {x, 1.7f * std::cos(a), z};
      gDynamicGridNormals[i * kGridRows + j] = {g * n, n, g * n};
    }
}

// Copies one grid square into the face list. Quad (2, 3) takes points 41, 60, 42 and 61. It needs
// i below 15 and j below 18 to stay inside the grid, and WaterShape must have run first.
void WaterQuad(int i, int j, int kind) {
  s3DPoint p[4], n[4];
  const int at[4] = {i * kGridRows + j, (i + 1) * kGridRows + j, i * kGridRows + j + 1, (i + 1) * kGridRows + j + 1};
  for (int c = 0; c < 4; ++c) {
    const s3DPoint& g = gDynamicGridPositions[at[c]];
    p[c] = {g.x + gWaterStartPos[0], g.y + gWaterStartPos[1], g.z + gWaterStartPos[2]};
    n[c] = gDynamicGridNormals[at[c]];
  }
  const s3DPoint uv[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  DC_AddPolyFaceToList(p, kind, uv, n, DYN_WATER);
}

// Shapes one flag as 7 by 5 points, 1.8 units apart, with x running away from the pole and y up;
// all eight flags reuse it.
void FlagShape() {
  for (int i = 0; i <= 6; ++i)
    for (int j = 0; j <= 4; ++j) {
      const float x = 1.8f * i, z = -1.8f * j;
      const float d = std::sqrt(x * x + (z - 9) * (z - 9));
      const float a = 0.6f * gDynamicCellF9D9C - d;
      // The wave's strength grows from 0 at the pole to full at x = 5.4, so the fixed edge never
      // moves.
      const float v = std::min(gDynamicFlagClamp, x / 5.4f);
      const float g = -v * std::sin(2 * kPi / 3 * a);
      const float n = 1.0f / std::sqrt(2 * g * g + 1);
      // The last term of y makes the cloth sag with distance, by about 2.3 units at the free edge,
      // where x is 10.8.
      gDynamicGridPositions[i * kGridRows + j] = {x, z + 0.6f * v * std::cos(kPi / 2 * a) - 0.02f * x * x,
                                                  0.3f * v * std::cos(2 * kPi / 3 * a)};
      gDynamicGridNormals[i * kGridRows + j] = {g * n, g * n, n};
    }
}

// Places the shape at each spot, turned about the upright axis to the wind. A wind of 0 degrees
// points the flags along +z, and 90 degrees along +x. FlagShape must have filled the grid.
void Flags() {
  if (gModBkwWorlds && kvl::gBkwThemeIsMod) return;  // a converted world has no park entrance flags
  const float t = WeatherWindDirection() * kPi / 180;
  const float st = std::sin(t), ct = std::cos(t);
  for (int spot = 0; spot < 8; ++spot) {
    const FlagSpot& f = gDynamicFlagSpots[spot];
    const int kind = spot % 2 ? 19 : 18;
    // Each kind shows its own part of the texture. Four columns of 0.1375 cover 0.55, so kind 18
    // runs from 1.0 down to 0.45 and kind 19 from 0.55 down to 0.
    const float u0 = kind == 18 ? 1.0f : 0.55f;
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 4; ++j) {
        const int at[4] = {i * kGridRows + j, (i + 1) * kGridRows + j, i * kGridRows + j + 1,
                           (i + 1) * kGridRows + j + 1};
        s3DPoint p[4], n[4], uv[4];
        for (int c = 0; c < 4; ++c) {
          const s3DPoint& g = gDynamicGridPositions[at[c]];
          p[c] = {f.x + (g.x + 0.5f) * st + g.z * ct, f.y + g.y, f.z + (g.x + 0.5f) * ct - g.z * st};
          n[c] = gDynamicGridNormals[at[c]];
          const int row = i + (c == 1 || c == 3 ? 1 : 0), column = j + (c >= 2 ? 1 : 0);
          uv[c] = {u0 - 0.1375f * column, row / 6.0f, 0};
        }
        DC_AddPolyFaceToList(p, kind, uv, n, DYN_FLAGS);
        // The back: the same quad wound the other way.
        s3DPoint bp[4] = {p[1], p[0], p[3], p[2]}, bn[4], buv[4] = {uv[1], uv[0], uv[3], uv[2]};
        // The normals follow the swapped corners and are negated, so they point out from the back.
        const s3DPoint* order[4] = {&n[1], &n[0], &n[3], &n[2]};
        for (int c = 0; c < 4; ++c) bn[c] = {-order[c]->x, -order[c]->y, -order[c]->z};
        DC_AddPolyFaceToList(bp, kind, buv, bn, DYN_FLAGS);
      }
  }
}

bool GlidingMode() {
  const int mode = LLCC_SystemGetMode();
  return mode == 4 || mode == 14 || mode == 19;
}

// The editing system's hover cell in world units.
void HoverWorld(float& x, float& z) {
  // Cells are 10 units wide, so hover cell 7 lies at 70.
  int hx = 0, hy = 0;
  LLCM_GetHover(&hx, &hy);
  x = static_cast<float>(hx) * 10.0f;
  z = static_cast<float>(hy) * 10.0f;
}

}  // namespace

// Turns exactly four points about the origin in the x, y plane and leaves z alone; a quarter turn
// takes (1, 0) to (0, 1).
void HDZ_RotatePointZ(s3DPoint* points, float angle) {
  const float s = std::sin(angle), c = std::cos(angle);
  for (int i = 0; i < 4; ++i) {
    // Both values are copied first, since the new y needs the old x.
    const float x = points[i].x, y = points[i].y;
    points[i].x = x * c - y * s;
    points[i].y = x * s + y * c;
  }
}

void DC_SetupDynamicCellMeshes() {
  // A level started over one that was never taken down keeps no meshes of the old one.
  if (gDynamicCellsReady) DC_FreeDynamicCellMeshes();
  const bool small = UseSmallTextures() != 0;
  const std::string levelFolder =
      "Data:Levels:" + gGame.GetCurrentThemeName() + (small ? ":Dynamic:STexture" : ":Dynamic:Textures");
  // The texture set keeps bare pointers into these two strings, so they are globals that outlive
  // this call.
  gDynamicFolder = small ? "Data:Generic:Dynamic:STexture" : "Data:Generic:Dynamic:Textures";
  gDynamicLevelFolder = levelFolder;
  for (int32_t k = 0; k < kDynamicTextures; ++k) gDynamicTextureNames[k] = {kDynamicTextureNames[k], k <= 14 ? 7u : 3u, 0};
  gDynamicTextureSet.textureCount = kDynamicTextures;
  gDynamicTextureSet.names = gDynamicTextureNames;
  gDynamicTextureSet.folder = gDynamicFolder.c_str();
  gDynamicTextureSet.sharedFolder = gDynamicLevelFolder.c_str();
  // If loading fails the ready flag stays 0, so the tick draws no mesh and a later free does
  // nothing.
  if (!DMLoadTextures(&gDynamicTextureSet)) return;
  gDynamicCellFBDBC = 0;
  gDynamicCellFlag = 1;
  gDynamicCellF9DA0 = gDynamicCellF9D98 = gDynamicCellF9D9C = 0;
  gDynamicCellF9D94 = 0;
  // A new level's blueprint glides from the origin, not from the last level's hover cell, and its
  // first tick is one step whatever the clock read when the last level ticked.
  gDynamicCellF9BC4 = gDynamicCellF9BC0 = 0;
  gDynamicCellLagPace = gDynamicCellPhasePace = gDynamicCellBlinkPace = Pacer{};
  // Picks one of the water kinds 15, 16 or 17 for each quad.
  for (uint8_t& kind : gDynamicCellRandom) kind = static_cast<uint8_t>(msl_rand() % 3 + 15);
  // The capacities of the next two match what a tick adds: 110 + 24 water quads, and 8 flags of 24
  // quads with two sides, 384. Change them together with those loops, as DrawAll drops faces
  // beyond capacity.
  MakeMesh(gMeshes[0], DYN_BLUEPRINT, "BlueprintMesh", 1536);
  MakeMesh(gMeshes[1], DYN_WATER, "WaterMesh", 134);
  MakeMesh(gMeshes[2], DYN_FLAGS, "FlagsMesh", 384);
  gBlueprintMesh = &gMeshes[0];
  gWaterMesh = &gMeshes[1];
  gFlagsMesh = &gMeshes[2];
  gDynamicCellsReady = 1;
}

// Meshes go before the textures because their face sets point at them. The ready flag makes a
// second call harmless.
void DC_FreeDynamicCellMeshes() {
  if (!gDynamicCellsReady) return;
  for (CDynamicMesh& mesh : gMeshes) FreeMesh(mesh);
  gBlueprintMesh = gWaterMesh = gFlagsMesh = nullptr;
  DMFreeTextures(&gDynamicTextureSet);
  gDynamicCellsReady = 0;
}

// Queues a square by its low x, z corner. For kinds up to 14, y is an offset from the ground and
// not an absolute height. A full list drops the face without a report.
void DC_AddSquareFaceToList(float x, float y, float z, uint8_t shape, int kind, int direction, float stored20, int block,
                            uint8_t stored28, int noGlide, DYN_Type type) {
  if (gDynamicCellFBDBC >= kDynamicFaceCapacity) return;
  if (kind == 1 && !gDynamicCellFlag) return;  // red previews blink
  const int32_t index = gDynamicCellFBDBC++;
  DynamicFace& f = gDynamicFaces[index];
  std::memset(&f, 0, sizeof f);
  f.square.x = x, f.square.y = y, f.square.z = z;
  f.square.shape = shape;
  f.square.direction = direction;
  f.square.stored20 = stored20;
  f.square.block = block;
  f.square.stored28 = stored28;
  f.type = type;
  f.isSquare = 1;
  f.noGlide = noGlide;
  f.kind = static_cast<uint8_t>(kind);
  gDynamicFaceKeys[index] = static_cast<uint32_t>(index) << 5 | (static_cast<uint32_t>(kind) & 31);
}

// Queues a quad of ready world positions, copied so the caller can reuse its arrays. Corners go in
// the order (0, 0), (1, 0), (0, 1), (1, 1), not around the edge.
void DC_AddPolyFaceToList(const s3DPoint* positions, int kind, const s3DPoint* uvs, const s3DPoint* normals,
                          DYN_Type type) {
  if (gDynamicCellFBDBC >= kDynamicFaceCapacity) return;
  const int32_t index = gDynamicCellFBDBC++;
  DynamicFace& f = gDynamicFaces[index];
  // Clearing the entry also leaves isSquare at 0, which sends the face to DC_CreatePolyFace.
  std::memset(&f, 0, sizeof f);
  for (int c = 0; c < 4; ++c) {
    f.corners[3 * c] = positions[c].x, f.corners[3 * c + 1] = positions[c].y, f.corners[3 * c + 2] = positions[c].z;
    f.uv[3 * c] = uvs[c].x, f.uv[3 * c + 1] = uvs[c].y;
    f.normals[3 * c] = normals[c].x, f.normals[3 * c + 1] = normals[c].y, f.normals[3 * c + 2] = normals[c].z;
  }
  f.type = type;
  f.kind = static_cast<uint8_t>(kind);
  gDynamicFaceKeys[index] = static_cast<uint32_t>(index) << 5 | (static_cast<uint32_t>(kind) & 31);
}

// Discards queued faces without drawing them.
void DC_ResetSquareFaceListPtr() { gDynamicCellFBDBC = 0; }

// Positions and texture coordinates are stored in blocks of four vertices, normals singly. Vertex
// 6 is slot 2 of position block 1, with its u at float 10 and its v at float 14.
void CDynamicMesh::PutVertex(int32_t v, const float p[3], float u, float w, const float n[3]) {
  sVertexPosnSet& block = set.positions[v / 4];
  block.x[v % 4] = p[0], block.y[v % 4] = p[1], block.z[v % 4] = p[2];
  float* uv = set.uvs + (v / 4) * 8;
  uv[v % 4] = u, uv[4 + v % 4] = w;
  set.normals[v] = {n[0], n[1], n[2]};
  // A coordinate beyond 1024 either way counts as 1024, the same limit DrawAll starts the box
  // from.
  for (int a = 0; a < 3; ++a) {
    // The box encloses every face drawn, so culling keeps them all.
    const float c = std::clamp(p[a], -kBoxLimit, kBoxLimit);
    boxMin[a] = std::min(boxMin[a], c);
    boxMax[a] = std::max(boxMax[a], c);
  }
}

// The corners are vertex numbers in the whole mesh, not within the face. Face 5 fills triangles 10
// and 11.
void CDynamicMesh::PutFaces(int32_t face, const uint16_t corners[6]) {
  sFace* f = set.faces + face * 2;
  f[0] = {0, {corners[0], corners[1], corners[2]}};
  f[1] = {0, {corners[3], corners[4], corners[5]}};
}

// Turns a queued square into four vertices and two triangles at the cursor, which DrawAll moves on
// afterwards.
void CDynamicMesh::DC_CreateSquareFace(const DynamicFace& face) {
  const float side = face.square.block ? 20.0f : 10.0f;
  float x = face.square.x, z = face.square.z;
  const int32_t kind = face.kind;
  if (GlidingMode() && kind < 13 && face.noGlide == 0) {
    float hx = 0, hz = 0;
    HoverWorld(hx, hz);
    // Shifts the square by the gap between smoothed and real hover positions. With the hover at 70
    // and the smoothed value at 60 it is drawn 10 units back, and the shift fades to nothing as
    // the glide catches up.
    x += gDynamicCellF9BC4 - hx;
    z += gDynamicCellF9BC0 - hz;
  }
  // Corners: flat, or an upright wall 10 high along one side (1 top, 4 right, 16 bottom, 64 left).
  float cx[4] = {x, x + side, x, x + side}, cz[4] = {z, z, z + side, z + side}, lift[4] = {0, 0, 0, 0};
  const uint8_t shape = face.square.shape;
  // Corners 0 and 1 form the foot of the wall and 2 and 3 its top. Shape 4 at x = 50 with side 10
  // puts all four at x = 60. Any other shape value stays flat.
  if (shape == 1 || shape == 4 || shape == 16 || shape == 64) {
    const float x0 = shape == 4 ? x + side : x, z0 = shape == 16 ? z + side : z;
    const float x1 = shape == 64 ? x : x + side, z1 = shape == 1 ? z : z + side;
    const float wx[4] = {x0, x1, x0, x1}, wz[4] = {z0, z1, z0, z1};
    for (int c = 0; c < 4; ++c) cx[c] = wx[c], cz[c] = wz[c], lift[c] = c >= 2 ? 10.0f : 0.0f;
  }
  // The direction turns the texture; kinds 8 to 14 take the camera-turned corners.
  static const int kOrders[5][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}, {0, 1, 2, 3}};
  // Direction 4 picks the second row, so corner 0 takes texture corner 2. A direction outside
  // these four is treated like 1.
  const int order = face.square.direction == 1 ? 0 : face.square.direction == 4 ? 1 : face.square.direction == 16 ? 2
                                                   : face.square.direction == 64 ? 3 : 4;
  const int base = kind >= 8 && kind <= 14 ? 5 : 0;
  const int32_t v = cursor * 4;
  for (int c = 0; c < 4; ++c) {
    float y = face.square.y + lift[c], ny = 1.0f;
    // Each corner samples the ground by itself, so the square follows slopes. The bob depends only
    // on world position and phase, so squares sharing a corner move together there. The normal's y
    // swings between 0 and 1 with it.
    if (kind <= 14) {
      const float bob = std::sin(gDynamicCellF9DA0 + cx[c] + cz[c]);
      y += DetermineHFieldHeightQuick(cx[c], cz[c]) + bob;
      ny = (1 + bob) / 2;
    }
    const float p[3] = {cx[c], y, cz[c]}, n[3] = {0, ny, 0};
    const float* uv = gDynamicCellUV[base + kOrders[order][c]];
    PutVertex(v + c, p, uv[0], uv[1], n);
  }
  const uint16_t b = static_cast<uint16_t>(v);
  const uint16_t corners[6] = {static_cast<uint16_t>(b + 1), b, static_cast<uint16_t>(b + 3),
                               b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
  PutFaces(cursor, corners);
}

// Writes the queued corners unchanged, with no ground height, glide or bob. The quad is split
// between corners 1 and 2, where squares are split between 0 and 3.
void CDynamicMesh::DC_CreatePolyFace(const DynamicFace& face) {
  const int32_t v = cursor * 4;
  for (int c = 0; c < 4; ++c) PutVertex(v + c, face.corners + 3 * c, face.uv[3 * c], face.uv[3 * c + 1], face.normals + 3 * c);
  const uint16_t b = static_cast<uint16_t>(v);
  const uint16_t corners[6] = {static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1), b,
                               static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
  PutFaces(cursor, corners);
}

// Writes this mesh's faces one after another and records one run of triangles per texture. The
// keys must already be sorted by kind: if a kind came back later, its first triangle would be
// overwritten and the run would be wrong.
void CDynamicMesh::DrawAll() {
  cursor = 0;
  std::memset(groups, 0, sizeof groups);
  // The box starts inside out so that the first vertex sets both ends.
  for (int i = 0; i < 3; ++i) boxMin[i] = kBoxLimit, boxMax[i] = -kBoxLimit;
  int32_t previous = -1;
  for (int32_t k = 0; rendering && k < gDynamicCellFBDBC; ++k) {
    const DynamicFace& face = gDynamicFaces[gDynamicFaceKeys[k] >> 5];
    if (face.type != type || cursor >= capacity) continue;
    const int32_t kind = face.kind % kDynamicTextures;
    if (kind != previous) {
      // If a group starts at cursor 10 and has three faces, it begins at triangle 20 and vertex
      // 40, and ends with 6 triangles and last vertex 51.
      groups[kind].firstTriangle = cursor * 2;
      groups[kind].firstVertex = cursor * 4;
      previous = kind;
    }
    if (face.isSquare)
      DC_CreateSquareFace(face);
    else
      DC_CreatePolyFace(face);
    groups[kind].triangles += 2;
    groups[kind].lastVertex = cursor * 4 + 3;
    ++cursor;
  }
  triangles = cursor * 2;
  vertices = cursor * 4;
  if (!rendering) return;
  // The texture groups become the node's face sets; an empty one ends before it starts.
  sFaceSet* sets = set.subMeshes[0].faceSets;
  for (int32_t g = 0; g < kDynamicTextures; ++g) {
    const DynamicGroup& group = groups[g];
    sets[g].us_FirstFace = static_cast<uint16_t>(group.firstTriangle);
    sets[g].us_NumFaces = static_cast<uint16_t>(group.triangles);
    sets[g].us_FirstVertex = static_cast<uint16_t>(group.triangles ? group.firstVertex : 1);
    sets[g].us_LastVertex = static_cast<uint16_t>(group.triangles ? group.lastVertex : 0);
  }
  tag_sNode* node = set.subMeshes[0].node;
  node->s_Box.minimum = {boxMin[0], boxMin[1], boxMin[2]};
  node->s_Box.maximum = {boxMax[0], boxMax[1], boxMax[2]};
  set.model->s_Box = node->s_Box;
}

// Runs one frame: glide, texture turn, water, flags, sort, draw, then phases. Preview squares must
// be queued before this call, as the list is empty when it returns.
void DC_TickDynamicCellMeshes() {
  const uint64_t now = NowMicroseconds();
  const double glideSteps = gDynamicCellLagPace.Steps(now);
  // Half of the remaining distance is covered per step whatever the frame rate: from 0 towards
  // 100, two steps leave a quarter and reach 75.
  const float keep = static_cast<float>(std::pow(0.5, glideSteps));
  float hx = 0, hz = 0;
  HoverWorld(hx, hz);
  gDynamicCellF9BC4 += (hx - gDynamicCellF9BC4) * (1 - keep);
  gDynamicCellF9BC0 += (hz - gDynamicCellF9BC0) * (1 - keep);
  RebuildUV(gCameraYaw);
  // The quads must be copied out before FlagShape runs, since it writes over the same grid.
  WaterShape();
  int r = 0;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j <= 10; ++j) WaterQuad(i, j, gDynamicCellRandom[r++]);
  // The second patch, 4 by 6 quads starting at x = 200, reuses the first 24 texture picks.
  r = 0;
  for (int i = 10; i < 14; ++i)
    for (int j = 0; j < 6; ++j) WaterQuad(i, j, gDynamicCellRandom[r++]);
  FlagShape();
  Flags();
  // Only the kind bits are compared, so the order of faces within one kind is not fixed.
  std::sort(gDynamicFaceKeys, gDynamicFaceKeys + gDynamicCellFBDBC,
            [](uint32_t a, uint32_t b) { return (a & 31) < (b & 31); });
  if (gDynamicCellsReady)
    for (CDynamicMesh& mesh : gMeshes) mesh.DrawAll();
  // Emptied even when no mesh is ready, or the list would fill up and refuse new faces.
  gDynamicCellFBDBC = 0;
  // A pause still draws, but the waves, bob and blink hold still. After a pause longer than 250 ms
  // they resume with a single step.
  if (gClock.GetPauseFlag()) return;
  const float s = static_cast<float>(gDynamicCellPhasePace.Steps(now));
  const float rate = static_cast<float>(gClock.GetTimeRate());
  // The bob ignores the game's speed, while water and flags move faster with it.
  gDynamicCellF9DA0 += 0.1f * s;
  gDynamicCellF9D98 += 0.4f * s * rate;
  gDynamicCellF9D9C += 0.4f * s * rate;
  for (int32_t step = gDynamicCellBlinkPace.WholeSteps(now); step > 0; --step) {
    // The rate is cut to a whole number, so one between 0 and 1 adds nothing. At rate 1 the red
    // squares show for 7 steps and vanish for 2, about 217 ms and 62 ms.
    gDynamicCellF9D94 += static_cast<int32_t>(rate);
    if (gDynamicCellFlag && gDynamicCellF9D94 > 6) {
      gDynamicCellFlag = 0;
      gDynamicCellF9D94 = 0;
    } else if (!gDynamicCellFlag && gDynamicCellF9D94 > 1) {
      gDynamicCellFlag = 1;
      gDynamicCellF9D94 = 0;
    }
  }
}
