/*
 * Puts a fence of flat panels round a ride's footprint and raises or lowers it as a wave. The ride
 * type's fence is built from the fenced sides of its shape, sorted by angle about the centre, and
 * each ride instance copies that geometry into a mesh of its own. Activating or deactivating sets
 * flags and a speed; a per-step call then moves a level between 0 and 1, which becomes panel
 * heights and is copied into the mesh. Fence meshes share one set of four textures, loaded for one
 * theme at a time, so textures must be loaded before a mesh can be made.
 */
#include "game/world/ride_hoardings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

#include "engine/models/hfield_record.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_types.h"
#include "game/shell/balance.h"
#include "game/view/mesh_wrappers.h"
#include "game/world/height_field.h"
#include "host/float_to_int.h"

// The position in this list is the texture index used throughout: index k goes with the flag
// HOARD_CLOSED << k, and ActivateHoardings picks 0 to 3 from its reason.
const char* const kHoardingTextures[4] = {"Closed.tga", "Hoarding.tga", "Condemn.tga", "Upgrade.tga"};

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCell = 10.0f;
constexpr float kPanelHeight = 10.0f;
constexpr float kSinglePanelInset = 0.3f;
constexpr float kDegreesToRadians = 0.017453292f;

// Side bits in side order, and for each side its two ends as (column, row) offsets from the cell,
// and its midpoint.
constexpr uint8_t kSideBits[4] = {0x1, 0x4, 0x10, 0x40};
// The order of the two ends must match ends a and b in BuildHoardingMeshes, because terrain
// heights found for end e are written to vertices 4i + e and 4i + 2 + e.
constexpr int kSideEnds[4][2][2] = {
    {{1, 1}, {0, 1}},  // south
    {{1, 0}, {1, 1}},  // east
    {{0, 0}, {1, 0}},  // north
    {{0, 1}, {0, 0}},  // west
};
constexpr float kSideMid[4][2] = {{0.5f, 1}, {1, 0.5f}, {0.5f, 0}, {0, 0.5f}};
enum Corner { SW, SE, NE, NW };

// The theme whose fence textures are loaded, empty when none are, and the texture set every fence
// mesh is built over.
std::string gHoardingTheme;
// Keeps the folder string alive, as the texture set holds a bare pointer into it.
std::string gHoardingFolder;
sDTextureName gHoardingTextureNames[4];
sDTextureSet gHoardingTextureSet{};

// Keeps what follows the last colon, so "a:b:c" gives "c"; a name without a colon is used whole
// and null gives an empty name.
const char* ThemeName(const char* theme) {
  if (!theme) return "";
  const char* last = std::strrchr(theme, ':');
  return last ? last + 1 : theme;
}

// Asking for the loaded theme again costs nothing; another theme frees the old textures first,
// since there is one shared set.
bool LoadTextures(const char* theme) {
  const std::string name = ThemeName(theme);
  if (!gHoardingTheme.empty() && gHoardingTheme == name) return true;
  if (!gHoardingTheme.empty()) DMFreeTextures(&gHoardingTextureSet);
  // Cleared before loading, so a failed load counts as no theme: the next call tries again and
  // ClosedownRideHoardings has nothing to free.
  gHoardingTheme.clear();
  char folder[512];
  std::snprintf(folder, sizeof folder, "data:levels:%s:MiscMesh:textures", name.c_str());
  gHoardingFolder = folder;
  for (int k = 0; k < 4; ++k) gHoardingTextureNames[k] = {kHoardingTextures[k], 0, 0};
  gHoardingTextureSet.textureCount = 4;
  gHoardingTextureSet.names = gHoardingTextureNames;
  gHoardingTextureSet.folder = gHoardingFolder.c_str();
  gHoardingTextureSet.sharedFolder = nullptr;
  if (!DMLoadTextures(&gHoardingTextureSet)) return false;
  gHoardingTheme = name;
  return true;
}

// The fence mesh's node (its root), or null before the mesh is built.
tag_sNode* MeshNode(const sHoardingSet* h) { return DMSubMeshNode(&h->mesh, 0); }

// Shows texture `index` of the theme's four on the fence's face set.
void ShowTexture(sHoardingSet* h, int index) {
  // Before the mesh is built this does nothing; the index kept in the record is shown when
  // MakeMesh finishes.
  const tag_sDMeshSet& m = h->mesh;
  if (!(m.flags & DMESH_BUILT) || !m.model || !m.subMeshes[0].faceSets) return;
  m.subMeshes[0].faceSets[0].p_Texture = m.model->p_Textures + static_cast<uint32_t>(index * sizeof(sTexture));
}

// Copies the panels' vertices into the fence's mesh.
void SyncMesh(sHoardingSet* h) {
  // Positions lie in blocks of four x, four y, four z, and texture coordinates in blocks of four u
  // then four v. Vertex 6 goes to block 1, place 2, with its u at uvs[10] and its v at uvs[14]. As
  // a panel has four vertices, panel i fills block i exactly.
  const tag_sDMeshSet& m = h->mesh;
  if (!(m.flags & DMESH_BUILT) || !m.positions || !m.uvs) return;
  for (size_t v = 0; v < h->vertices.size(); ++v) {
    const sHoardingVertex& p = h->vertices[v];
    sVertexPosnSet& block = m.positions[v / 4];
    block.x[v % 4] = p.x, block.y[v % 4] = p.y, block.z[v % 4] = p.z;
    float* uv = m.uvs + (v / 4) * 8;
    uv[v % 4] = p.u, uv[4 + v % 4] = p.v;
  }
}

// Builds the fence's mesh over the theme's textures: four vertices and, for each side of the panel,
// two triangles a panel. False when there is nothing to build or memory runs out.
bool MakeMesh(sHoardingSet* h) {
  const uint32_t n = static_cast<uint32_t>(h->panelCount);
  if (n == 0) return false;
  h->subMesh = sDSubMesh{};
  h->subMesh.flags = DSUBMESH_NORMALS_UNCOUNTED;
  // Six panels need 24 vertices and 24 faces: two triangles a panel, each stored once for either
  // side. The counts must be set before DMCreateMesh, which is given them through the sub-mesh.
  h->subMesh.numVertices = h->subMesh.numUVs = h->subMesh.numNormals = 4 * n;
  h->subMesh.numFaces = 4 * n;
  h->subMesh.numFaceSets = 1;
  h->subMesh.numTextures = 4;
  h->subMesh.tail.box.minimum = {h->boxMin[0], h->boxMin[1], h->boxMin[2]};
  h->subMesh.tail.box.maximum = {h->boxMax[0], h->boxMax[1], h->boxMax[2]};
  h->mesh = tag_sDMeshSet{};
  h->mesh.numSubMeshes = 1;
  h->mesh.subMeshes = &h->subMesh;
  if (!DMCreateMesh(&h->mesh, &gHoardingTextureSet, "Hoardings", DMBUILD_IDENTITY_LISTS)) return false;
  sFace* faces = h->mesh.faces;
  for (uint32_t t = 0; t < 2 * n; ++t) {
    const uint16_t* c = &h->triangles[3 * t];
    faces[2 * t] = {0, {c[0], c[1], c[2]}};
    faces[2 * t + 1] = {0, {c[0], c[2], c[1]}};  // the back of the panel
  }
  // The four vertices of a panel share its one normal, hence v / 4.
  for (uint32_t v = 0; v < 4 * n; ++v) {
    const _D3DVECTOR& normal = h->normals[v / 4];
    h->mesh.normals[v] = {normal.x, normal.y, normal.z};
  }
  sFaceSet& set = h->mesh.subMeshes[0].faceSets[0];
  set = sFaceSet{};
  set.us_FirstFace = 0;
  set.us_NumFaces = static_cast<uint16_t>(4 * n);
  set.us_FirstVertex = 0;
  // The last vertex is inclusive, so two panels give 0 to 7.
  set.us_LastVertex = static_cast<uint16_t>(4 * n - 1);
  ShowTexture(h, h->texture);
  SyncMesh(h);
  return true;
}

// A negative size becomes 0, which gives no panels rather than a bad index into the shape's cells.
int ClampEdge(int32_t v) { return std::clamp<int32_t>(v, 0, kHoardingShapeEdge); }

// Replaces whatever texture bits were set with the one for index, so the flags and the picture
// agree. The flags change even when the set has no fence record; set itself must not be null.
void SetTexture(tag_sRideAnimSet* set, int index) {
  set->flags = (set->flags & ~HOARD_TEXTURE_BITS) | (HOARD_CLOSED << index);
  if (sHoardingSet* h = HoardingsOf(set)) {
    h->texture = index;
    ShowTexture(h, index);
  }
}

tag_sMiniNode* RootOf(const tag_sRideAnimSet* set) {
  if (!set || !set->mesh || !set->mesh->model) return nullptr;
  return V3E2At<tag_sMiniNode>(set->mesh->model->p_Root);
}

int RotationOf(const tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->rotation : 0; }

// Takes the fence's mesh off the cells it is drawn over.
void Unlink(sHoardingSet* h) {
  // Uses the cell range held in the mesh, not the ride's present one, so a fence is taken off the
  // cells it was put on even if the ride's range has changed since. The linked flag makes a
  // repeated call harmless.
  if (h->linked) DMDisableMeshRender(&h->mesh, h->mesh.cellLow, h->mesh.cellHigh);
  h->linked = false;
}

// The last step of lowering: the fence leaves the map and goes back to the closed texture, but
// keeps its mesh so it can be raised again.
void EndFence(tag_sRideAnimSet* set) {
  set->flags &= ~(HOARD_ACTIVE | HOARD_LOWERING);
  SetTexture(set, 0);
  if (sHoardingSet* h = HoardingsOf(set)) Unlink(h);
}

}  // namespace

// A null set gives null, so callers can test the result alone before they touch the set's flags.
sHoardingSet* HoardingsOf(const tag_sRideAnimSet* set) { return set ? static_cast<sHoardingSet*>(set->hoarding) : nullptr; }

// Measures the direction from the centre to the side's midpoint, turned by 225 degrees and wrapped
// to one turn, so that zero lies towards the south-west corner. For a single cell with its centre
// at (0.5, 0.5), west gives 45 degrees, north 135, east 225 and south 315, which is the order the
// panels end up in.
float HoardingCentreAngle(int column, int row, int side, float centreX, float centreZ) {
  const int s = std::clamp(side, 0, 3);
  const float midX = static_cast<float>(column) + kSideMid[s][0];
  const float midZ = static_cast<float>(row) + kSideMid[s][1];
  float angle = std::atan2(midZ - centreZ, midX - centreX) + kPi + kPi / 4;
  angle = std::fmod(angle, 2 * kPi);
  if (angle < 0) angle += 2 * kPi;
  return angle;
}

// Each corner's inset is half the way to its second nearest base vertex. For corner (0, 0) and
// vertices (1, 1) and (4, 2), the squared distances are 2 and 20, so (4, 2) is taken and the inset
// is (2, 1).
void DetermineInnerBaseInsets(const float corners[4][2], const float* baseXZ, int count, float insets[4][2]) {
  for (int c = 0; c < 4; ++c) {
    insets[c][0] = insets[c][1] = 0;
    // Without an outline the insets stay zero and panels stand on the cell lines. Requiring two
    // vertices also ensures that second is a valid index after the loop.
    if (!baseXZ || count < 2) continue;
    // The nearest and second nearest; on equal distances the earlier vertex is the nearer.
    int first = -1, second = -1;
    float firstD = 0, secondD = 0;
    for (int v = 0; v < count; ++v) {
      const float dx = baseXZ[2 * v] - corners[c][0], dz = baseXZ[2 * v + 1] - corners[c][1];
      const float d = dx * dx + dz * dz;
      if (first < 0 || d < firstD) {
        // A new nearest vertex pushes the old one down to second place; without this the old
        // nearest would be lost.
        second = first, secondD = firstD;
        first = v, firstD = d;
      } else if (second < 0 || d < secondD) {
        second = v, secondD = d;
      }
    }
    insets[c][0] = (baseXZ[2 * second] - corners[c][0]) * 0.5f;
    insets[c][1] = (baseXZ[2 * second + 1] - corners[c][1]) * 0.5f;
  }
}

void GenerateHoardingMeshes(const char* themeName, tag_sRideAnimSet* set, const RideShape* shape) {
  if (!set || !shape || !set->mesh || !set->mesh->model) return;
  const tag_sV3E2Header* model = set->mesh->model;
  if (model->us_NumNodes < 2) return;
  // The base outline: the main node's vertices through its matrix, sized to the node.
  std::vector<float> base;
  // A model with one full node leaves the outline empty, and the fence is then built with zero
  // insets, or the fixed ones for a single cell.
  if (model->us_NumFullNodes > 1) {
    const tag_sNode* node = &ModelNodes(model)[1];
    const float* positions = V3E2At<float>(node->p_Positions);
    for (uint32_t v = 0; positions && v < node->us_NumPositions; ++v) {
      // Positions come in blocks of twelve floats, four each of x, y and z, so vertex 5 has its x
      // at 13, y at 17 and z at 21. The height is needed for the matrix even though just x and z
      // are kept.
      const uint32_t at = (v / 4) * 12 + v % 4;
      s3DPoint p{positions[at], positions[at + 4], positions[at + 8]};
      VectorThroughLMatrixNoW(&node->s_Matrix, &p);
      base.push_back(p.x);
      base.push_back(p.z);
    }
  }
  BuildHoardingMeshes(themeName, set, shape, base.data(), static_cast<int>(base.size() / 2));
}

void BuildHoardingMeshes(const char* themeName, tag_sRideAnimSet* set, const RideShape* shape, const float* baseXZ,
                         int baseCount) {
  if (!set || !shape) return;
  // Ride data decides the size: it is read no further than the shape's 20 x 20 cells.
  const int w = ClampEdge(shape->width), d = ClampEdge(shape->height);

  struct Panel {
    int column, row, side;
    float angle;
  };
  std::vector<Panel> panels;
  const float cx = static_cast<float>(w) / 2, cz = static_cast<float>(d) / 2;
  for (int r = 0; r < d; ++r)
    for (int c = 0; c < w; ++c)
      for (int s = 0; s < 4; ++s)
        if (shape->cells[r][c].edges & kSideBits[s]) panels.push_back({c, r, s, HoardingCentreAngle(c, r, s, cx, cz)});
  // The place in this order is the panel number, which sets when the panel rises and whether it is
  // a tall or a short one. The stable sort keeps panels of equal angle in row, column, side order.
  std::stable_sort(panels.begin(), panels.end(), [](const Panel& a, const Panel& b) { return a.angle < b.angle; });

  // A set owns one fence record, so an earlier one is freed before the pointer is replaced.
  DestroyHoardingMeshes(set);
  auto* h = new sHoardingSet;
  h->panelCount = static_cast<int32_t>(panels.size());
  h->width = w;
  h->depth = d;
  const size_t n = panels.size();
  h->ends.resize(2 * n);
  h->bottom.assign(2 * n, 0.0f);
  h->top.assign(2 * n, kPanelHeight);
  h->vertices.resize(4 * n);
  h->normals.resize(n);
  h->triangles.resize(6 * n);

  const bool single = w == 1 && d == 1;
  for (size_t i = 0; i < n; ++i) {
    const Panel& p = panels[i];
    const float x0 = kCell * static_cast<float>(p.column), z0 = kCell * static_cast<float>(p.row);
    // Corners follow the Corner enum: south-west, south-east, north-east, north-west, with south
    // at the larger z.
    const float corners[4][2] = {{x0, z0 + kCell}, {x0 + kCell, z0 + kCell}, {x0 + kCell, z0}, {x0, z0}};
    float in[4][2];
    if (single) {
      // A single cell ignores the outline and moves each corner 0.3 inwards. With all four sides
      // fenced, the south panel of cell (0, 0) runs from x 9.7 to x 0.3 at z 9.7.
      const float fixed[4][2] = {{kSinglePanelInset, -kSinglePanelInset},
                                 {-kSinglePanelInset, -kSinglePanelInset},
                                 {-kSinglePanelInset, kSinglePanelInset},
                                 {kSinglePanelInset, kSinglePanelInset}};
      std::memcpy(in, fixed, sizeof in);
    } else {
      DetermineInnerBaseInsets(corners, baseXZ, baseCount, in);
    }
    const uint8_t edges = shape->cells[p.row][p.column].edges;
    // An end is moved along its side just where the adjoining side of the same cell is fenced too,
    // because there the fence turns a corner. Otherwise it stays on the cell line, where the next
    // cell's panel can carry on.
    const bool south = edges & 0x1, east = edges & 0x4, north = edges & 0x10, west = edges & 0x40;
    float ax, az, bx, bz;  // first and second end
    switch (p.side) {
      case 0:
        az = bz = z0 + kCell + in[SW][1];
        ax = x0 + kCell + (east ? in[SE][0] : 0);
        bx = x0 + (west ? in[SW][0] : 0);
        // Normals point into the footprint on all four sides.
        h->normals[i] = {0, 0, -1};
        break;
      case 1:
        ax = bx = x0 + kCell + in[SE][0];
        az = z0 + (north ? in[NE][1] : 0);
        bz = z0 + kCell + (south ? in[SE][1] : 0);
        h->normals[i] = {-1, 0, 0};
        break;
      case 2:
        az = bz = z0 + in[NW][1];
        ax = x0 + (west ? in[NW][0] : 0);
        bx = x0 + kCell + (east ? in[NE][0] : 0);
        h->normals[i] = {0, 0, 1};
        break;
      default:
        ax = bx = x0 + in[SW][0];
        az = z0 + kCell + (south ? in[SW][1] : 0);
        bz = z0 + (north ? in[NW][1] : 0);
        h->normals[i] = {1, 0, 0};
        break;
    }
    // Ends are whole grid corners without insets, used later to look up terrain heights, and are
    // stored row first. The south side of column 2, row 3 has its ends at column 3 and column 2,
    // both on row 4.
    for (int e = 0; e < 2; ++e)
      h->ends[2 * i + e] = {static_cast<uint16_t>(p.row + kSideEnds[p.side][e][1]),
                            static_cast<uint16_t>(p.column + kSideEnds[p.side][e][0])};
    // Vertices 0 and 1 are the top of the first and second end, 2 and 3 the foot below them. The
    // code that moves panels relies on this layout.
    sHoardingVertex* v = &h->vertices[4 * i];
    v[0] = {ax, kPanelHeight, az, 0, 1};
    v[1] = {bx, kPanelHeight, bz, 1, 1};
    v[2] = {ax, 0, az, 0, 0};
    v[3] = {bx, 0, bz, 1, 0};
    const uint16_t base = static_cast<uint16_t>(4 * i);
    const uint16_t tri[6] = {base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 1),
                             static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                             static_cast<uint16_t>(base + 3)};
    std::memcpy(&h->triangles[6 * i], tri, sizeof tri);
  }
  // A box with a margin of 5 round the footprint: 2 by 3 cells give x from -5 to 25 and z from -5
  // to 35. EnableRideHoardings later puts the ride model's box in its place.
  h->boxMin[0] = -5, h->boxMin[1] = -15, h->boxMin[2] = -5;
  h->boxMax[0] = kCell * static_cast<float>(w) + 5, h->boxMax[1] = 25, h->boxMax[2] = kCell * static_cast<float>(d) + 5;
  SetMatrixIdentity(&h->matrix);

  set->hoarding = h;
  // Without its textures or its mesh the record stays, with nothing to show.
  if (!LoadTextures(themeName) || !MakeMesh(h)) return;
  // Without this flag the calls that set terrain heights, set the level or put the fence on the
  // map all return early.
  set->flags |= HOARD_HAS_MESH;
}

// Gives the instance its own copy of the type's geometry and its own mesh, so its heights and
// texture change without touching other rides. The result is 0 when there is nothing to copy or no
// set to receive it, and 1 even if no mesh could be made.
int InstanceHoardings(const tag_sRideAnimSet* type, tag_sRideAnimSet* set) {
  const sHoardingSet* from = HoardingsOf(type);
  if (!from || !set) return 0;
  if (set->hoarding) DestroyHoardingMeshes(set);
  auto* h = new sHoardingSet;
  h->panelCount = from->panelCount;
  h->width = from->width;
  h->depth = from->depth;
  h->ends = from->ends;
  h->bottom = from->bottom;
  h->top = from->top;
  h->vertices = from->vertices;
  h->normals = from->normals;
  h->triangles = from->triangles;
  std::copy(std::begin(from->boxMin), std::end(from->boxMin), std::begin(h->boxMin));
  std::copy(std::begin(from->boxMax), std::end(from->boxMax), std::begin(h->boxMax));
  SetMatrixIdentity(&h->matrix);
  set->hoarding = h;
  set->flags &= ~HOARD_HAS_MESH;
  // Builds over the textures already loaded and never loads any itself, hence the test for a
  // theme.
  if ((type->flags & HOARD_HAS_MESH) && !gHoardingTheme.empty() && MakeMesh(h)) set->flags |= HOARD_HAS_MESH;
  // A new fence rests as a lowered one does, on the closed texture: a load gives every fence
  // without a texture that one, so a park loaded before its fences were ever raised saves alike.
  SetTexture(set, 0);
  return 1;
}

void DestroyHoardingMeshes(tag_sRideAnimSet* set) {
  sHoardingSet* h = HoardingsOf(set);
  if (!h) return;
  // The order matters: the mesh must leave the map before it is freed, and the record must outlive
  // DMFreeMesh because the mesh points at the sub-mesh inside it.
  Unlink(h);
  DMFreeMesh(&h->mesh);
  delete h;
  set->hoarding = nullptr;
  set->flags &= ~HOARD_HAS_MESH;
}

// Turns a fraction of the unrotated footprint into a corner of the height field. With x from 10 to
// 14, z from 20 to 22 and a rotation of 90, the fractions fx 0.5 and fz 1 give column 14 and row
// 21, as the two axes change places.
void GetRotatedHFieldCoord(int rotation, float x0, float z0, float x1, float z1, float fx, float fz,
                           uint32_t* column, uint32_t* row) {
  float c, r;
  switch (rotation) {
    case 0: c = x0 * (1 - fx) + x1 * fx, r = z0 * (1 - fz) + z1 * fz; break;
    case 90: c = x0 * (1 - fz) + x1 * fz, r = z0 * fx + z1 * (1 - fx); break;
    case 180: c = x0 * fx + x1 * (1 - fx), r = z0 * fz + z1 * (1 - fz); break;
    case 270: c = x0 * fz + x1 * (1 - fz), r = z0 * (1 - fx) + z1 * fx; break;
    default: c = fx, r = fz; break;
  }
  // The added 0.1 lifts a result that rounding left just short, such as 20.9999, past its whole
  // number before the conversion.
  if (column) *column = FloatToCell(static_cast<double>(c + 0.1f));
  if (row) *row = FloatToCell(static_cast<double>(r + 0.1f));
}

// Fits the foot of each panel end to the terrain. Tops are placed as for a panel at its full 10
// units, so SetRideHoardingLevel has to follow to bring them to the present level above the new
// feet.
void SetHoardingYOffsets(tag_sRideAnimSet* set) {
  sHoardingSet* h = HoardingsOf(set);
  if (!h || !(set->flags & HOARD_HAS_MESH) || h->width <= 0 || h->depth <= 0) return;
  const sHField* field = gHeightfieldHeader ? HFieldOf(gHeightfieldHeader) : nullptr;
  const float* heights = field ? V3E2At<float>(field->heights) : nullptr;
  if (!heights) return;
  const tag_sMiniNode* root = RootOf(set);
  const float base = root ? root->s_Matrix.m[13] : 0.0f;
  const float x0 = set->cellMin.x, z0 = set->cellMin.z, x1 = set->cellMax.x, z1 = set->cellMax.z;
  for (int32_t i = 0; i < h->panelCount; ++i)
    for (int e = 0; e < 2; ++e) {
      const sHoardingEnd& end = h->ends[2 * i + e];
      const float fx = static_cast<float>(end.column) / static_cast<float>(h->width);
      const float fz = static_cast<float>(end.row) / static_cast<float>(h->depth);
      uint32_t column, row;
      GetRotatedHFieldCoord(RotationOf(set), x0, z0, x1, z1, fx, fz, &column, &row);
      // A row of the field has across + 1 corners, so across itself is still a valid column; the
      // same holds for down.
      column = std::min(column, field->across);
      row = std::min(row, field->down);
      // Feet are relative to the ride's root, because the fence's matrix already carries the root
      // height. Terrain at 18 over a root at 10 gives a foot of 4 and a top of 14.
      const float foot = (heights[row * (field->across + 1) + column] - base) * 0.5f;
      h->bottom[2 * i + e] = foot;
      h->top[2 * i + e] = kPanelHeight + foot;
      h->vertices[4 * i + e].y = kPanelHeight + foot;
      h->vertices[4 * i + 2 + e].y = foot;
    }
  SyncMesh(h);
}

void ActivateHoardings(tag_sRideAnimSet* set, uint32_t reason) {
  if (!HoardingsOf(set)) return;
  if (reason == 1) {
    // Reason 1 does not replace a picture already showing, unless the fence is on its way down or
    // has no texture yet.
    if ((set->flags & HOARD_LOWERING) || !(set->flags & HOARD_TEXTURE_BITS)) SetTexture(set, 0);
  } else if (reason == 2 || reason == 4 || reason == 8) {
    const int index = reason == 2 ? 1 : reason == 4 ? 2 : 3;
    if (!(set->flags & (HOARD_CLOSED << index))) SetTexture(set, index);
  }
  set->hoardingSpeed = kHoardingRaiseSpeed;
  // Tested before HOARD_ACTIVE is set below, so a fence already up or moving is not put on the map
  // a second time.
  if (!(set->flags & HOARD_ACTIVE) && (set->flags & HOARD_HAS_MESH)) EnableRideHoardings(set, 1);
  set->flags = (set->flags | HOARD_ACTIVE | HOARD_RAISING) & ~HOARD_LOWERING;
}

// Just turns the movement round: the level stays where it is, and HandleActiveHoardings brings the
// fence down and takes it off the map at the end.
void DeActivateHoardings(tag_sRideAnimSet* set) {
  if (!HoardingsOf(set)) return;
  set->hoardingSpeed = kHoardingLowerSpeed;
  if (set->flags & HOARD_ACTIVE) set->flags = (set->flags & ~HOARD_RAISING) | HOARD_LOWERING;
}

// Restores from the flags and the stored level what follows from them: the place on the map, the
// speed, the panel heights and the texture.
void ReactivateHoardings(tag_sRideAnimSet* set) {
  if (!HoardingsOf(set)) return;
  const bool mesh = set->flags & HOARD_HAS_MESH;
  if (set->flags & HOARD_ACTIVE) {
    if (mesh) EnableRideHoardings(set, 1);
    if (set->flags & HOARD_RAISING)
      set->hoardingSpeed = kHoardingRaiseSpeed;
    else if (set->flags & HOARD_LOWERING)
      set->hoardingSpeed = kHoardingLowerSpeed;
  }
  if (mesh) SetRideHoardingLevel(set, set->hoardingLevel);
  // The lowest texture bit that is set wins; with none set the closed texture is used.
  int index = 0;
  while (index < 4 && !(set->flags & (HOARD_CLOSED << index))) ++index;
  SetTexture(set, index < 4 ? index : 0);
}

// Moves the level by one time step. A fence without a mesh goes through the same levels and flags,
// with nothing redrawn.
void HandleActiveHoardings(tag_sRideAnimSet* set, float seconds) {
  if (!HoardingsOf(set) || !(set->flags & HOARD_ACTIVE)) return;
  if (!(set->flags & (HOARD_RAISING | HOARD_LOWERING))) return;
  const bool lowering = set->flags & HOARD_LOWERING;
  const float old = set->hoardingLevel;
  const float level = old + set->hoardingSpeed * seconds;
  // Reaching an end takes two calls. From level 0.05, a step of -0.1 first stops at 0 and redraws;
  // the next step, starting from 0, calls EndFence. The upper end works likewise, but clears
  // HOARD_RAISING and leaves the fence standing.
  if (level < 0) {
    set->hoardingLevel = 0;
    if (old != 0)
      SetRideHoardingLevel(set, 0);
    else if (lowering)
      EndFence(set);
    return;
  }
  if (level > 1) {
    set->hoardingLevel = 1;
    if (old != 1)
      SetRideHoardingLevel(set, 1);
    else if (!lowering)
      set->flags &= ~HOARD_RAISING;
    return;
  }
  set->hoardingLevel = level;
  // The branches below serve a step that changes nothing, such as one of zero seconds, when the
  // level already rests at an end.
  if (level != old) {
    SetRideHoardingLevel(set, level);
  } else if ((set->flags & HOARD_RAISING) && level >= 1) {
    set->flags &= ~HOARD_RAISING;
  } else if (lowering && level <= 0) {
    EndFence(set);
  }
}

// Sets each panel's top from its foot, so terrain offsets must be in place first. Even panels
// reach 10 units and odd ones 8, which gives the fence an uneven top.
void SetRideHoardingLevel(tag_sRideAnimSet* set, float level) {
  sHoardingSet* h = HoardingsOf(set);
  if (!h || !(set->flags & HOARD_HAS_MESH) || h->panelCount <= 0) return;
  const float n = static_cast<float>(h->panelCount);
  for (int32_t i = 0; i < h->panelCount; ++i) {
    const bool even = i % 2 == 0;
    const float c = even ? 1.0f : 0.8f;
    // Panel i starts at level 0.8 i / n and is up 0.25 later: the fence rises as a wave.
    const float b = 3.2f * static_cast<float>(i) / n - 4 * level;
    float raised, fraction;
    if (b > 0) {
      raised = 0, fraction = 0;
    } else if (b < -1) {
      raised = even ? 10.0f : 8.0f, fraction = 1;
    } else {
      // With 8 panels at level 0.5, panel 3 has b = 1.2 - 2 = -0.8, so it stands 0.8 x 10 x 0.8 =
      // 6.4 high and its foot shows v = 0.36. The picture thus keeps a scale of one full texture
      // to 10 units.
      raised = -10 * b * c, fraction = -b;
    }
    for (int e = 0; e < 2; ++e) {
      h->top[2 * i + e] = h->bottom[2 * i + e] + raised;
      h->vertices[4 * i + e].y = h->top[2 * i + e];
      // The picture is not stretched: it shows from its top edge down as the panel grows.
      h->vertices[4 * i + 2 + e].v = 1 - fraction * c;
    }
  }
  SyncMesh(h);
}

void EnableRideHoardings(tag_sRideAnimSet* set, int on) {
  sHoardingSet* h = HoardingsOf(set);
  if (!h || !(set->flags & HOARD_HAS_MESH)) return;
  if (!on) {
    // Switching off resets the texture and takes the fence off the map, but leaves the active and
    // movement flags to the caller.
    SetTexture(set, 0);
    Unlink(h);
    return;
  }
  const float a = static_cast<float>(RotationOf(set)) * kDegreesToRadians;
  SetMatrixIdentity(&h->matrix);
  // The first value is the cosine, taken from the sine table a quarter turn on.
  YRotateLMatrixNoTrans(&h->matrix, TableSin(a + kPi / 2), TableSin(a));
  if (const tag_sMiniNode* root = RootOf(set)) {
    h->matrix.m[12] = root->s_Matrix.m[12];
    h->matrix.m[13] = root->s_Matrix.m[13];
    h->matrix.m[14] = root->s_Matrix.m[14];
  }
  if (set->mesh && set->mesh->model) {
    const sAlignedBox& box = set->mesh->model->s_Box;
    h->boxMin[0] = box.minimum.x, h->boxMin[1] = box.minimum.y, h->boxMin[2] = box.minimum.z;
    h->boxMax[0] = box.maximum.x, h->boxMax[1] = box.maximum.y, h->boxMax[2] = box.maximum.z;
    if (h->mesh.model) h->mesh.model->s_Box = box;
  }
  // The mesh's one node carries the placement.
  if (tag_sNode* node = MeshNode(h)) node->s_Matrix = h->matrix;
  // The fence may already be on the map, as when ReactivateHoardings calls this, so the old link
  // is removed before the new range is used.
  Unlink(h);
  if (!(h->mesh.flags & DMESH_BUILT)) return;
  // Cell pairs go z first, then x.
  const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
  DMEnableMeshRender(&h->mesh, low, high);
  h->linked = true;
}

// Clearing the name makes a second call do nothing and lets a later LoadTextures load afresh.
void ClosedownRideHoardings() {
  if (gHoardingTheme.empty()) return;
  DMFreeTextures(&gHoardingTextureSet);
  gHoardingTheme.clear();
}
