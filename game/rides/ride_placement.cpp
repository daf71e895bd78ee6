/*
 * Turns a chosen cell, a footprint and a rotation into a model standing on the terrain. The cell
 * is first corrected into a pivot vertex and a footprint corner, the corner gives the base height,
 * and pivot and height then go into the root node's matrix. MoveRide runs that whole chain for a
 * model already being drawn, taking it out of the draw lists around the change. The terrain comes
 * from the global height field; without one, heights are 0 and root nodes stay where they are. The
 * texture part is independent: it shifts texture coordinates into one tile and clears wrap bits on
 * the texture records.
 */
#include "game/rides/ride_placement.h"

#include <cmath>
#include <vector>

#include "engine/core/clipping.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/shell/balance.h"
#include "game/shell/exit_error.h"
#include "game/world/height_field.h"
#include "game/world/ride_height_maps.h"
#include "game/world/ride_hoardings.h"

namespace {

const sHField* HeightField() {
  return gHeightfieldHeader && gHeightfieldHeader->p_HField ? V3E2At<sHField>(gHeightfieldHeader->p_HField) : nullptr;
}

// `across` and `down` count cells, so a row has across + 1 vertices: with 4 cells across, vertex
// (2, 3) is entry 3 * 5 + 2 = 17. Coordinates off the map are clamped to the edge vertex, and a
// field without heights reads as 0.
float VertexHeight(const sHField* field, int32_t x, int32_t z) {
  const auto* heights = V3E2At<float>(field->heights);
  if (!heights) return 0;
  const int32_t across = static_cast<int32_t>(field->across), down = static_cast<int32_t>(field->down);
  x = x < 0 ? 0 : x > across ? across : x;
  z = z < 0 ? 0 : z > down ? down : z;
  return heights[z * (across + 1) + x];
}

tag_sNode* Root(const tag_sRideAnimSet* set) {
  return set && set->mesh && set->mesh->model && set->mesh->model->p_Root
             ? V3E2At<tag_sNode>(set->mesh->model->p_Root)
             : nullptr;
}

// The footprint's size along x and z at the rotation.
void Rotated(int32_t rotation, int32_t w, int32_t h, int32_t* along, int32_t* across) {
  // A quarter turn swaps the sides: a 3 by 2 footprint at 90 covers 2 cells along x and 3 along z.
  const bool turned = rotation == 90 || rotation == 270;
  *along = turned ? h : w;
  *across = turned ? w : h;
}

void SetCellRange(tag_sRideAnimSet* set, int32_t cornerX, int32_t cornerZ, int32_t rotation, int32_t w, int32_t h) {
  int32_t along, across;
  Rotated(rotation, w, h, &along, &across);
  // The range includes its last cell, hence the -1: corner 10 with 3 cells ends at 12. The model's
  // header carries the same range and must be updated with the set's.
  set->cellMin = {static_cast<int16_t>(cornerZ), static_cast<int16_t>(cornerX)};
  set->cellMax = {static_cast<int16_t>(cornerZ + across - 1), static_cast<int16_t>(cornerX + along - 1)};
  if (set->mesh && set->mesh->model) {
    tag_sV3E2Header* model = set->mesh->model;
    model->ul_Flags |= 0x400;
    model->c_FirstColumn = static_cast<int8_t>(cornerX);
    model->c_FirstRow = static_cast<int8_t>(cornerZ);
    model->c_LastColumn = static_cast<int8_t>(cornerX + along - 1);
    model->c_LastRow = static_cast<int8_t>(cornerZ + across - 1);
  }
}

void PlaceRoot(tag_sNode* root, int32_t pivotX, int32_t pivotZ, float height) {
  const sHField* field = HeightField();
  if (!root || !field) return;
  // Vertex numbers become world units through the field's cell size and origin; the matrix keeps
  // its rotation part.
  root->s_Matrix.m[12] = static_cast<float>(pivotX) * field->cellX + field->originX;
  root->s_Matrix.m[13] = height;
  root->s_Matrix.m[14] = static_cast<float>(pivotZ) * field->cellZ + field->originZ;
}

// A set with the cell flag is linked into the cells of its stored range. Unlinking therefore has
// to happen while cellMin and cellMax still hold the range it was linked with.
void Link(tag_sRideAnimSet* set, bool on) {
  if (set->flags & RSET_OVER_CELLS) {
    const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
    on ? EnableMeshDraw(set->mesh, low, high) : DisableMeshDraw(set->mesh, low, high);
  } else {
    on ? EnableMeshDraw(set->mesh) : DisableMeshDraw(set->mesh);
  }
}

float Snap(float value, float tolerance) {
  double whole;
  // modf cuts towards zero, so the fraction has the value's sign and -1 needs its own case. With
  // tolerance 0.01, 2.995 splits into 2 and 0.995 and becomes 3, while 2.5 stays.
  auto f = static_cast<float>(std::modf(static_cast<double>(value), &whole));
  if (std::fabs(f) <= tolerance)
    f = 0;
  else if (std::fabs(f - 1) <= tolerance)
    f = 1;
  else if (std::fabs(f + 1) <= tolerance)
    f = -1;
  return static_cast<float>(whole) + f;
}

}  // namespace

// A missing footprint or a cell outside the square map counts as no ride cell. The array is
// indexed row first.
int CellIsRide(const RideShape* footprint, int32_t column, int32_t row) {
  if (!footprint || column < 0 || row < 0 || column >= kRideShapeEdge || row >= kRideShapeEdge) return 0;
  return (footprint->cells[row][column].value & 0xF) ? 1 : 0;
}

void CorrectRidePosnForRotation(int32_t* px, int32_t* pz, int32_t rotation, int32_t* cx, int32_t* cz, int32_t w,
                                int32_t h) {
  // The pivot is the vertex that keeps the chosen cell inside the turned footprint. Cell (10, 20)
  // with w 3 and h 2 at 90 gives pivot (10, 21) and corner (10, 18), covering z 18 to 20; at 180
  // it gives pivot (11, 21) and corner (8, 19). Any other angle takes the unrotated case, where
  // pivot and corner are both the cell.
  const int32_t x = *px, z = *pz;
  switch (rotation) {
    case 90:
      *px = x, *pz = z + 1, *cx = x, *cz = z + 1 - w;
      break;
    case 180:
      *px = x + 1, *pz = z + 1, *cx = x + 1 - w, *cz = z + 1 - h;
      break;
    case 270:
      *px = x + 1, *pz = z, *cx = x + 1 - h, *cz = z;
      break;
    default:
      *cx = x, *cz = z;
      break;
  }
}

float GetRideRequiredYOffset(int32_t cornerX, int32_t cornerZ, const RideShape* footprint, int32_t w, int32_t h,
                             uint32_t instanceFlags, int32_t rotation) {
  // The result is halfway between the lowest and highest sampled vertex, not an average: heights
  // 2, 2, 2 and 6 give 4. The loops walk the unrotated footprint, and the fractions are turned
  // onto the map by GetRotatedHFieldCoord.
  const sHField* field = HeightField();
  if (w < 1 || h < 1 || !field) return 0;
  int32_t along, across;
  Rotated(rotation, w, h, &along, &across);
  float lowest = 10000, highest = -10000;
  bool sampled = false;
  for (int32_t i = 0; i < w; ++i)
    for (int32_t j = 0; j < h; ++j) {
      // Cells the footprint leaves empty do not influence the height, unless flag 0x10 asks for
      // the full rectangle.
      if (footprint && !(instanceFlags & 0x10) && !CellIsRide(footprint, i, j)) continue;
      for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of `corner` steps along the width and bit 1 along the height, so u reaches exactly
        // 1 at the last column: i 3 of w 4 gives 4 / 4.
        const float u = static_cast<float>(i + (corner & 1)) / static_cast<float>(w);
        const float v = static_cast<float>(j + (corner >> 1)) / static_cast<float>(h);
        uint32_t x, z;
        GetRotatedHFieldCoord(rotation, static_cast<float>(cornerX), static_cast<float>(cornerZ),
                              static_cast<float>(cornerX + along), static_cast<float>(cornerZ + across), u, v, &x, &z);
        const float height = VertexHeight(field, static_cast<int32_t>(x), static_cast<int32_t>(z));
        if (height < lowest) lowest = height;
        if (height > highest) highest = height;
        sampled = true;
      }
    }
  return sampled ? (lowest + highest) / 2 : 0;
}

float SetRidePositionAndRotation(tag_sRideAnimSet* set, int32_t cornerX, int32_t cornerZ, int32_t pivotX,
                                 int32_t pivotZ, int32_t rotation, float height, uint32_t instanceFlags, int32_t w,
                                 int32_t h) {
  // Flag 0x2 governs the cell range and flag 0x20 the model, independently. Where the root is not
  // placed, the height passed in is returned.
  if (!set) return height;
  if (instanceFlags & 0x2) SetCellRange(set, cornerX, cornerZ, rotation, w, h);
  if (!(instanceFlags & 0x20) || !set->mesh) return height;
  // `rotation` is added to what the mesh already has, and the matrix below is turned by that same
  // step. The double modulo keeps the result in 0 to 359: -90 becomes 270.
  set->mesh->rotation = ((rotation + set->mesh->rotation) % 360 + 360) % 360;
  tag_sNode* root = Root(set);
  if (!root || !HeightField()) return height;
  const float a = static_cast<float>(rotation) * 3.14159265f / 180.0f;
  YRotateLMatrixNoTrans(&root->s_Matrix, TableSin(a + 1.5707964f), TableSin(a));
  PlaceRoot(root, pivotX, pivotZ, height);
  return root->s_Matrix.m[13];
}

void MoveRide(tag_sRideAnimSet* set, int32_t pivotX, int32_t pivotZ, const RideShape* footprint, int32_t w, int32_t h,
              uint32_t instanceFlags) {
  if (!set || !set->mesh) return;
  // The order matters: unlink with the old cell range, change the range, then link with the new
  // one. Otherwise the mesh would stay listed in cells it has left.
  Link(set, false);
  const int32_t rotation = set->mesh->rotation;
  int32_t px = pivotX, pz = pivotZ, cx = 0, cz = 0;
  CorrectRidePosnForRotation(&px, &pz, rotation, &cx, &cz, w, h);
  const float height = GetRideRequiredYOffset(cx, cz, footprint, w, h, instanceFlags, rotation);
  if (instanceFlags & 0x2) SetCellRange(set, cx, cz, rotation, w, h);
  if (instanceFlags & 0x20) {
    set->mesh->rotation = (set->mesh->rotation % 360 + 360) % 360;
    PlaceRoot(Root(set), px, pz, height);
  }
  // The uncorrected cell is stored, not px and pz; feeding a corrected pivot through the
  // correction again would shift it twice.
  set->cellX = pivotX;
  set->cellY = pivotZ;
  Link(set, true);
}

int GetRideMasterBoundArea(uint32_t instance, sAlignedBox* box) {
  const tag_sRideAnimSet* set = instance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[instance] : nullptr;
  const tag_sNode* root = Root(set);
  if (!root || !set->heightMap) return 0;
  const float y = root->s_Matrix.m[13];
  // A cell is 10 world units wide and cellMax is the last covered cell, hence the extra 10: cells
  // 3 to 5 span 30 to 60. The height map's low and high y are relative to the root.
  box->minimum = {set->cellMin.x * 10.0f, y + set->heightMap->box[1], set->cellMin.z * 10.0f};
  box->maximum = {set->cellMax.x * 10.0f + 10, y + set->heightMap->box[4], set->cellMax.z * 10.0f + 10};
  return 1;
}

// ---- Texture wrapping ----

void StripNodeWrapping(tag_sV3E2Header* model, tag_sNode* node, float tolerance, const uint8_t* baseMap,
                       const float* positions, int* errorShown) {
  auto* uvs = V3E2At<float>(node->p_UVs);
  const uint32_t count = node->us_NumVertices;
  if (!uvs || !count) return;
  for (uint32_t k = 0; k < count; ++k) {
    // Coordinates are packed by fours, four u and then four v: vertex 6 has its u at 10 and its v
    // at 14.
    float& u = uvs[(k / 4) * 8 + k % 4];
    float& v = uvs[(k / 4) * 8 + 4 + k % 4];
    u = Snap(u, tolerance);
    v = Snap(v, tolerance);
  }
  auto U = [uvs](uint32_t k) -> float& { return uvs[(k / 4) * 8 + k % 4]; };
  auto V = [uvs](uint32_t k) -> float& { return uvs[(k / 4) * 8 + 4 + k % 4]; };
  const auto* faces = V3E2At<sFace>(node->p_Faces);
  // Faces share vertices, so each vertex is shifted just once, by the first face that reaches it.
  // A later face may thus still reach beyond the tile, which is what `outside` looks for.
  std::vector<uint8_t> moved(count, 0);
  for (uint32_t f = 0; faces && f < node->us_NumFaces; ++f) {
    float lowU = 1e30f, lowV = 1e30f;
    for (uint16_t r : faces[f].us_Vertex)
      if (r < count) lowU = std::fmin(lowU, U(r)), lowV = std::fmin(lowV, V(r));
    if (lowU > 1e29f) continue;
    // Shifting by the floor of the lowest corner keeps the face's shape: u from 3.25 to 4 becomes
    // 0.25 to 1. Snapping came first because 1.9999 would otherwise floor to tile 1 instead of 2.
    const float tileU = std::floor(lowU), tileV = std::floor(lowV);
    for (uint16_t r : faces[f].us_Vertex)
      if (r < count && !moved[r]) {
        U(r) -= tileU;
        V(r) -= tileV;
        moved[r] = 1;
      }
  }
  auto outside = [&](uint32_t f) {
    for (uint16_t r : faces[f].us_Vertex)
      if (r < count && (U(r) < 0 || U(r) > 1 || V(r) < 0 || V(r) > 1)) return true;
    return false;
  };
  auto report = [&] {
    if (*errorShown) return;
    *errorShown = 1;
    ERRORBox("Ride %s has an invalid base, blending will not work\n", model->ac_Name);
  };
  const auto* refs = V3E2At<uint16_t>(node->p_VertexPositions);
  auto* sets = V3E2At<sFaceSet>(node->p_FaceSets);
  for (uint32_t s = 0; sets && faces && s < node->us_NumFaceSets; ++s) {
    const uint32_t first = sets[s].us_FirstFace, end = first + sets[s].us_NumFaces;
    bool allOnBase = true;
    for (uint32_t f = first; f < end && f < node->us_NumFaces; ++f) {
      if (baseMap && positions) {
        float centre[3] = {0, 0, 0};
        for (uint16_t r : faces[f].us_Vertex) {
          const uint32_t p = refs && r < count ? refs[r] : 0;
          // Positions are packed by fours too, as four x, four y, four z: position 5 has x at 13,
          // y at 17 and z at 21.
          for (int lane = 0; lane < 3; ++lane) centre[lane] += positions[(p / 4) * 12 + lane * 4 + p % 4] / 3;
        }
        const int32_t cx = static_cast<int32_t>(centre[0] / 10), cz = static_cast<int32_t>(centre[2] / 10);
        // A face is on the base when its centre lies within 0.1 of height 0 and over a marked cell
        // of the 16 by 16 map, which is indexed by x first.
        const bool onBase = centre[1] >= -0.1f && centre[1] <= 0.1f && cx >= 0 && cx < 16 && cz >= 0 && cz < 16 &&
                            baseMap[cx * 16 + cz] != 0;
        if (onBase && outside(f)) report();
        allOnBase = allOnBase && onBase;
      } else if (outside(f)) {
        report();
      }
    }
    // Wrap bits belong to the whole face set's texture, so one face off the base keeps them.
    // Without a map or positions this test does not apply.
    if (baseMap && positions && !allOnBase) continue;
    if (auto* texture = V3E2At<sTexture>(sets[s].p_Texture); texture && !(texture->us_TextureFlags & 0x8000))
      texture->us_TextureFlags &= ~0x30;
  }
}

void StripRideWrapping(tag_sRideAnimSet* set, tag_sNode* node, float tolerance, const uint8_t* baseMap,
                       const float* positions) {
  if (!set || !set->mesh || !set->mesh->model) return;
  tag_sV3E2Header* model = set->mesh->model;
  // Shared by all nodes of the call, so a model with many bad faces raises one message.
  int errorShown = 0;
  if (node) {
    StripNodeWrapping(model, node, tolerance, baseMap, positions, &errorShown);
    return;
  }
  tag_sNode* nodes = ModelNodes(model);
  for (uint32_t n = 0; nodes && n < model->us_NumFullNodes; ++n)
    if (!(nodes[n].ul_Flags & 0x200)) StripNodeWrapping(model, &nodes[n], tolerance, baseMap, positions, &errorShown);
}
