// Where the pointer's ray meets the park: the nearest terrain point and the first ride mesh along
// the ray, the pointed map cell and the ride highlight candidate.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "engine/models/v3e2.h"
#include "game/coasters/coaster_edit.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Base.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/camera.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/ride_height_maps.h"

// These positions and the highlight flags outlast a single pick, and a pick that hits nothing
// leaves the pointed positions as they were.
s3DPoint gPointerWorldPosn = {}, gPickupWorldPosn = {};
tag_sRideAnimSet* gPointedRide = nullptr;
s3DPoint gPointedRidePosition = {}, gPointedRideNormal = {};
// The ray for RayPolyCheckOnRide. TestMesh points these at its caller's vectors, so they are
// meaningful only while that pick is running.
const s3DPoint* gRayOrigin = nullptr;
const s3DPoint* gRayDirection = nullptr;
s3DPoint gRayHitPoint = {}, gRayHitNormal = {};
float gPointerFovFactor = 0;
uint8_t gPointerFovOnce = 0;
int32_t gRideHighlightKeep = 0, gRideHighlightDisabled = 0;

extern uint8_t gPortFreeCamera;

namespace {

// The longest ride march in cells: far beyond any grid, so a nearly level ray cannot march for ever.
constexpr int kMaxMarchSteps = 4096;

// Truncation as the processor does it: NaN and values below -2^31 give -2^31, 2^31 and up 2^31 - 1.
int32_t TruncToInt(float v) {
  // Converting NaN or an out-of-range float to an integer is undefined in C++, so those inputs are
  // answered before the cast.
  if (std::isnan(v) || v < -2147483648.0f) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// A grid index: NaN and negatives give 0, too large the largest value.
int32_t GridIndex(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, also lands on 0.
  if (!(v > 0)) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// A cell coordinate as an unsigned word: negatives give 0, 2^32 and up the largest value.
uint32_t CellWord(float v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

float Sine(float angle) {
  if (gGeometryTable.count == 0) return std::sin(angle);
  // The angle is scaled to a table step, truncated and masked, so angles beyond one turn and
  // negative ones wrap round instead of indexing outside.
  return gGeometryTable.entries[static_cast<uint32_t>(TruncToInt(angle * gGeometryTable.scale)) & gGeometryTable.mask];
}

const sHField* ActiveField() { return EngineHFieldOf(gHeightfieldHeader); }

float Dot(const s3DPoint& a, const s3DPoint& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
s3DPoint Sub(const s3DPoint& a, const s3DPoint& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
s3DPoint Cross(const s3DPoint& a, const s3DPoint& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
void Normalise(s3DPoint& v) {
  const float length = std::sqrt(Dot(v, v));
  // A zero vector stays zero rather than becoming NaN.
  if (length > 0) v = {v.x / length, v.y / length, v.z / length};
}
float Frac(float v) { return v - std::floor(v); }

// Strictly on opposite sides of the ray's line.
bool Opposite(float a, float b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// The point means something only when hit is true; otherwise it stays at zero.
struct TerrainHit {
  bool hit = false;
  s3DPoint point = {};
};

// Limits the search to the cells the ray can cross while between the field's highest and lowest
// heights, culls each cell by two side tests, then intersects its two triangles and keeps the
// nearest hit.
TerrainHit TerrainTest(const sHField& f, const s3DPoint& O, const s3DPoint& D) {
  TerrainHit result;
  const float* heights = V3E2At<float>(f.heights);
  const uint32_t* words = V3E2At<uint32_t>(f.cells);
  if (!heights || !words) return result;
  const int32_t maxX = static_cast<int32_t>(f.across) - 1, maxZ = static_cast<int32_t>(f.down) - 1;
  // Clamped to the last cell, so infinite or NaN positions, as from a level ray, still give
  // indices inside the grid.
  auto column = [&](float x) { return std::min(GridIndex((x - f.originX) / f.cellX), maxX); };
  auto row = [&](float z) { return std::min(GridIndex((z - f.originZ) / f.cellZ), maxZ); };
  // Ray parameters at the two height limits. From height 100 falling 0.5 per unit, with heights 0
  // to 40, they are 120 and 200, so only the cells between those two points are scanned.
  const float tHigh = (f.highest - O.y) / D.y, tLow = (f.lowest - O.y) / D.y;
  const int32_t cA = column(O.x + tHigh * D.x), cB = column(O.x + tLow * D.x);
  const int32_t rA = row(O.z + tHigh * D.z), rB = row(O.z + tLow * D.z);
  // Picks the diagonal that lies across the ray's heading. For a ray towards +x and +z it joins
  // (x0, z1) to (x1, z0), the corners farthest to either side.
  const bool mainDiagonal = (D.x < 0 && D.z >= 0) || (D.x > 0 && D.z <= 0) || D.x == 0;
  // The same choice in the plane of x and height: a ray towards +x and downwards is tested against
  // the low corner at x0 and the high one at x1.
  const bool lowFirst = (D.x < 0 && D.y >= 0) || (D.x > 0 && D.y <= 0) || D.x == 0;
  float best = FLT_MAX;
  for (int32_t r = std::min(rA, rB); r <= std::max(rA, rB); ++r) {
    for (int32_t c = std::min(cA, cB); c <= std::max(cA, cB); ++c) {
      const float x0 = f.originX + static_cast<float>(c) * f.cellX, x1 = x0 + f.cellX;
      const float z0 = f.originZ + static_cast<float>(r) * f.cellZ, z1 = z0 + f.cellZ;
      // Seen from above the ray's line must pass between two opposite corners.
      const float az = mainDiagonal ? z0 : z1, bz = mainDiagonal ? z1 : z0;
      if (!Opposite((x0 - O.x) * D.z - (az - O.z) * D.x, (x1 - O.x) * D.z - (bz - O.z) * D.x)) continue;
      // Heights sit on corners, one more per row than there are cells, whereas the cell words
      // below are indexed by across alone.
      const uint32_t stride = f.across + 1;
      const float h00 = heights[r * stride + c], h10 = heights[r * stride + c + 1];
      const float h01 = heights[(r + 1) * stride + c], h11 = heights[(r + 1) * stride + c + 1];
      const float lo = std::min(std::min(h00, h10), std::min(h01, h11));
      const float hi = std::max(std::max(h00, h10), std::max(h01, h11));
      const float h1 = lowFirst ? lo : hi, h2 = lowFirst ? hi : lo;
      // And beside it, projected onto x and height, between the square's extremes.
      if (!Opposite((x0 - O.x) * D.y - (h1 - O.y) * D.x, (x1 - O.x) * D.y - (h2 - O.y) * D.x)) continue;
      const s3DPoint p00{x0, h00, z0}, p10{x1, h10, z0}, p01{x0, h01, z1}, p11{x1, h11, z1};
      const s3DPoint* triangles[2][3];
      // Bit 0x2 of the cell word selects the split: set, the shared edge runs from p00 to p11;
      // clear, from p10 to p01. The inside test below depends on this triangle order.
      const bool diagonal = (words[r * f.across + c] & 0x2) != 0;
      if (diagonal) {
        triangles[0][0] = &p01, triangles[0][1] = &p11, triangles[0][2] = &p00;
        triangles[1][0] = &p10, triangles[1][1] = &p00, triangles[1][2] = &p11;
      } else {
        triangles[0][0] = &p00, triangles[0][1] = &p10, triangles[0][2] = &p01;
        triangles[1][0] = &p11, triangles[1][1] = &p01, triangles[1][2] = &p10;
      }
      for (int k = 0; k < 2; ++k) {
        const s3DPoint* const* t = triangles[k];
        s3DPoint n = Cross(Sub(*t[1], *t[0]), Sub(*t[2], *t[0]));
        Normalise(n);
        // Distance to the triangle's plane in multiples of D, which need not be of unit length.
        // The normal points up for one split and down for the other, but its sign cancels in the
        // division.
        const float along = (Dot(n, *t[0]) - Dot(n, O)) / Dot(n, D);
        const s3DPoint h{O.x + along * D.x, O.y + along * D.y, O.z + along * D.z};
        // Negated so that a ray parallel to the plane, whose point is infinite or NaN, is rejected
        // too.
        if (!(h.x >= x0 && h.x <= x1 && h.z >= z0 && h.z <= z1)) continue;
        // Only a hit inside its own half of the square is on the ground; the plane of a bent
        // square's other half passes above or below it.
        const float fx = (h.x - x0) / f.cellX, fz = (h.z - z0) / f.cellZ;
        // Lets a point on the shared edge pass despite rounding, so it cannot slip between both
        // halves.
        constexpr float kSlack = 1e-4f;
        // With the p00 to p11 split, fx 0.2 and fz 0.7 belong to the first triangle, as fz exceeds
        // fx. With the other split they do too, their sum being 0.9.
        const bool inside = diagonal ? (k == 0 ? fz >= fx - kSlack : fz <= fx + kSlack)
                                     : (k == 0 ? fx + fz <= 1 + kSlack : fx + fz >= 1 - kSlack);
        if (!inside) continue;
        if (std::fabs(along) < best) {
          best = std::fabs(along);
          result.hit = true;
          result.point = h;
        }
      }
    }
  }
  return result;
}

// Only nodes inside the model's array of full nodes carry geometry and may be cast to tag_sNode.
// The address alone tells them apart.
bool IsFullNode(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  const tag_sNode* nodes = ModelNodes(model);
  return nodes && node >= nodes && node < nodes + model->us_NumFullNodes;
}

// The first triangle of a node's subtree whose plane hit lies inside it (mesh order).
int RayPolyCheckOnRide(const tag_sV3E2Header* model, const tag_sMiniNode* node, const sMatrix* parent) {
  // Works on a copy, since the combine writes its result into the first argument. The children
  // receive this combined matrix as their parent.
  sMatrix matrix = node->s_Matrix;
  CombineMatricesNoWDest1st(&matrix, parent);
  // Any of these flags skips only the node's own faces; its children are still visited below.
  if (!(node->ul_Flags & (0x10 | 0x200 | 0x8000)) && IsFullNode(model, node) && gScratchGeomBuffer) {
    const auto* full = static_cast<const tag_sNode*>(node);
    // The scratch buffer is shared by all nodes, so this node's faces must be finished before the
    // recursion into children overwrites it.
    GetNodeWorldVertPosnsIntoGeomBuffer(full, &matrix);
    const auto* sets = V3E2At<sFaceSet>(full->p_FaceSets);
    const auto* faces = V3E2At<sFace>(full->p_Faces);
    const auto* index = V3E2At<uint16_t>(full->p_VertexPositions);
    const auto* normals = V3E2At<float>(full->p_Normals);
    const s3DPoint& O = *gRayOrigin;
    const s3DPoint& D = *gRayDirection;
    for (uint32_t s = 0; sets && faces && index && normals && s < full->us_NumFaceSets; ++s) {
      for (uint32_t k = 0; k < sets[s].us_NumFaces; ++k) {
        const sFace& face = faces[sets[s].us_FirstFace + k];
        s3DPoint v[3];
        for (int i = 0; i < 3; ++i) {
          const uint16_t p = index[face.us_Vertex[i]];
          // Positions are stored in groups of four: four x, four y, then four z. Position 6 is in
          // group 1, slot 2, so x is at 14, y at 18 and z at 22.
          const uint32_t at = (p / 4u) * 12 + p % 4u;
          v[i] = {gScratchGeomBuffer[at], gScratchGeomBuffer[at + 4], gScratchGeomBuffer[at + 8]};
        }
        // The lowest bit of the normal index is dropped: 5 selects entry 2, which starts at float
        // 6.
        const float* entry = normals + 3 * (face.us_Normal >> 1);
        s3DPoint n{entry[0], entry[1], entry[2]};
        // A direction takes no translation, and it is normalised again because the matrix may
        // scale it.
        VectorThroughLMatrixNoWNoTrans(&matrix, &n);
        Normalise(n);
        const float along = -(Dot(n, O) - Dot(n, v[0])) / Dot(n, D);
        const s3DPoint h{O.x + along * D.x, O.y + along * D.y, O.z + along * D.z};
        // Adds up the angles the three edges span as seen from the hit. Inside the triangle they
        // make a full turn, 2 pi; outside they make less.
        float angles = 0;
        for (int i = 0; i < 3; ++i) {
          s3DPoint a = Sub(v[i], h), b = Sub(v[(i + 1) % 3], h);
          Normalise(a);
          Normalise(b);
          float cosine = Dot(a, b);
          // Rounding can push the cosine just past 1 or -1, where acos would return NaN.
          cosine = cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine);
          angles += std::acos(cosine);
        }
        // About 0.001 below 2 pi, to allow for rounding. A ray parallel to the face gives a NaN
        // sum, which fails here.
        if (angles >= 6.2821856f) {
          gRayHitPoint = h;
          gRayHitNormal = n;
          return 1;
        }
      }
    }
  }
  // This flag closes the subtree: no child below the node is tested.
  if (node->ul_Flags & 0x20) return 0;
  for (const tag_sMiniNode* child = V3E2At<tag_sMiniNode>(node->p_Child); child;
       child = V3E2At<tag_sMiniNode>(child->p_Sibling))
    if (RayPolyCheckOnRide(model, child, &matrix)) return 1;
  return 0;
}

tag_sRideAnimSet* RideSet(uint32_t instance) {
  // Slot 0 stands for no ride, so usable numbers run from 1 to kRideSetSlots - 1.
  if (instance == 0 || instance >= static_cast<uint32_t>(kRideSetSlots)) return nullptr;
  return gRideAnimSets[instance];
}

// One mesh of a cell: the cheap height range first, then its triangles.
bool TestMesh(tag_sRideAnimSet* set, float lower, float higher, float top, const s3DPoint& O, const s3DPoint& D) {
  tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  if (!model) return false;
  // Skips the mesh when the ray stays above the ride's top or below the model's box throughout the
  // cell. With lower at 30 and top at 25 nothing can be hit.
  if (!(lower <= top && higher >= model->s_Box.minimum.y)) return false;
  // Has to come before the triangle test, which reads the stored normals to build each face's
  // plane.
  if (model->ul_Flags & MODEL_NORMALS_INVALID) RecalculateInvalidFaceNormals(model);
  const tag_sMiniNode* root = V3E2At<tag_sMiniNode>(model->p_Root);
  if (!root) return false;
  gRayDirection = &D;
  gRayOrigin = &O;
  sMatrix identity;
  SetMatrixIdentity(&identity);
  if (!RayPolyCheckOnRide(model, root, &identity)) return false;
  // Copied only on a hit, so a miss leaves the previous position and normal in place.
  gPointedRidePosition = gRayHitPoint;
  gPointedRideNormal = gRayHitNormal;
  return true;
}

tag_sRideAnimSet* FindPointedRide(const sHField& f, uint32_t cellX, uint32_t cellZ, bool xMajor, const s3DPoint& D,
                                  const s3DPoint& O, float px, float height, float pz, float dh, float step) {
  // A cell past the far edge is treated as the border cell.
  const int32_t x = static_cast<int32_t>(std::min<uint32_t>(cellX, f.across - 1));
  const int32_t z = static_cast<int32_t>(std::min<uint32_t>(cellZ, f.down - 1));
  uint32_t instance = 0;
  float top = GetWorldGSquareHeight(x, z, &instance);
  if (instance == 0) {
    // A ride without a height map of its own: no top to cull by.
    instance = GetRideIDAtCell(x, z);
    top = FLT_MAX;
  }
  if (instance == 0) return nullptr;
  // The ray's heights where it enters and leaves the cell along the major axis.
  const float major = xMajor ? px : pz;
  const float start = std::floor(major / 10) * 10;
  // Dividing by the signed step gives the height change per unit of increasing coordinate for
  // either heading. At major 37, height 50, dh -4 and step 10, the heights at 30 and 40 are 52.8
  // and 48.8.
  const float perUnit = dh / step;
  const float hA = height + (start - major) * perUnit, hB = height + (start + 10 - major) * perUnit;
  const float lower = std::min(hA, hB), higher = std::max(hA, hB);
  // A coaster pylon stands for every brace stacked on it, the last tried first; the count given is
  // the last mesh's index.
  uint32_t last = 0;
  if (const sPylonRecord* pylon = GetPylonFromBraceMesh(instance, &last)) {
    // The counter is signed so that it can fall below 0 and end the loop after mesh 0.
    for (int32_t n = static_cast<int32_t>(last); n >= 0; --n) {
      tag_sRideAnimSet* set = RideSet(GetNthBraceMesh(pylon, static_cast<uint32_t>(n)));
      if (TestMesh(set, lower, higher, top, O, D)) return set;
    }
    return nullptr;
  }
  tag_sRideAnimSet* set = RideSet(instance);
  return TestMesh(set, lower, higher, top, O, D) ? set : nullptr;
}

// Walks the ray one cell at a time along its longer horizontal axis and returns the first ride
// hit. Cells entered sideways between two samples are tested as well.
tag_sRideAnimSet* RideMarch(const sHField& f, const s3DPoint& O, const s3DPoint& D, bool terrainHit,
                            float terrainY) {
  // Stepping along the longer axis keeps the sideways move to at most 10 units, so one step
  // crosses at most one sideways cell border.
  const bool xMajor = std::fabs(D.x) > std::fabs(D.z);
  const float dMajor = xMajor ? D.x : D.z, dMinor = xMajor ? D.z : D.x;
  if (dMajor == 0) return nullptr;  // a vertical ray crosses no cells
  const float step = dMajor > 0 ? 10.0f : -10.0f;
  // For D of (4, -1, 2) each step moves 10 in x, 5 in z and -2.5 in height.
  const float minorStep = dMinor / dMajor * step;
  const float dh = D.y / dMajor * step;
  // One step's drop below the ground hit, so the cell holding the hit is still searched. Without a
  // hit the march ends at height 0.
  const float stop = terrainHit ? terrainY + dh : 0.0f;
  // Only a falling ray marches; for a level or rising one the stop height would never be reached.
  if (!(dh < 0) || O.y < stop) return nullptr;
  const float width = static_cast<float>(f.across) * f.cellX, depth = static_cast<float>(f.down) * f.cellZ;
  float x = O.x, h = O.y, z = O.z;
  for (int n = 0; n < kMaxMarchSteps; ++n) {
    if (gPortFreeCamera) {
      // Ends the march once the ray is off the grid and not heading back. A camera outside that
      // looks inwards carries on.
      if ((x < 0 && !(D.x > 0)) || (x > width && !(D.x < 0)) || (z < 0 && !(D.z > 0)) || (z > depth && !(D.z < 0)))
        return nullptr;
    }
    if (tag_sRideAnimSet* set = FindPointedRide(f, CellWord(x / 10), CellWord(z / 10), xMajor, D, O, x, h, z, dh, step))
      return set;
    const float oldX = x, oldH = h, oldZ = z;
    if (xMajor)
      x += step, z += minorStep;
    else
      z += step, x += minorStep;
    h += dh;
    const float oldMinor = (xMajor ? oldZ : oldX) / 10, newMinor = (xMajor ? z : x) / 10;
    if (std::floor(oldMinor) != std::floor(newMinor) && x >= 0 && z >= 0) {
      // The fraction of the step at which the border is crossed. From 2.7 to 3.2 it is 1 - 0.2 /
      // 0.5 = 0.6, which lands on 3.0.
      float t = newMinor < oldMinor ? Frac(oldMinor) / (oldMinor - newMinor)
                                    : 1 - Frac(newMinor) / (newMinor - oldMinor);
      // Goes slightly past the border so that rounding down picks the cell being entered; in that
      // example 0.606 gives 3.003.
      t *= 1.01f;
      const float cx = (1 - t) * oldX + t * x, ch = (1 - t) * oldH + t * h, cz = (1 - t) * oldZ + t * z;
      if (tag_sRideAnimSet* set =
              FindPointedRide(f, CellWord(cx / 10), CellWord(cz / 10), xMajor, D, O, cx, ch, cz, dh, step))
        return set;
    }
    if (h < stop) return nullptr;
  }
  return nullptr;
}

}  // namespace

// Builds a world ray through the pointer, finds the ground, then looks for a ride in front of it.
// The nearer one is written to out and out2, and out2 is filled only when out is given.
void CalculatePointerWorldPosn(s3DPoint* out, float, s3DPoint* out2, int* terrainHit) {
  // The factor is set on the first call only, so a value stored in it later is kept.
  if (!gPointerFovOnce) {
    gPointerFovFactor = 0.885f;
    gPointerFovOnce = 1;
  }
  const float half = 0.5f * gCameraFov * gPointerFovFactor;
  // The cosine is read from the same table, as the sine a quarter turn further on.
  const float s = Sine(half), c = Sine(half + 1.5707964f);
  // Three corners of a 4:3 view. As 0.8 and 0.6 squared add up to 1, each is a unit vector and the
  // half angle reaches to the corner, not to an edge.
  s3DPoint tl{-0.8f * s, 0.6f * s, c}, tr{0.8f * s, 0.6f * s, c}, bl{-0.8f * s, -0.6f * s, c};
  if (gUIUnitWidth > 2048) {
    // Widens the 4:3 corners to the real aspect: centres of 1280 and 720 give a factor of 1.333.
    const float wide = 0.75f * gViewCentreX / gViewCentreY;
    tl.x *= wide, tr.x *= wide, bl.x *= wide;
  }
  VectorThroughLMatrixNoWNoTrans(&gCameraMatrix, &tl);
  VectorThroughLMatrixNoWNoTrans(&gCameraMatrix, &tr);
  VectorThroughLMatrixNoWNoTrans(&gCameraMatrix, &bl);
  // The pointer as a fraction of the screen; at the centre both are 0.5, which makes D the
  // camera's forward axis.
  const float u = gPointerScreenXY[0] / (2 * gViewCentreX), v = gPointerScreenXY[1] / (2 * gViewCentreY);
  const s3DPoint D{tl.x + (tr.x - tl.x) * u + (bl.x - tl.x) * v, tl.y + (tr.y - tl.y) * u + (bl.y - tl.y) * v,
                   tl.z + (tr.z - tl.z) * u + (bl.z - tl.z) * v};
  const s3DPoint O = gCameraViewPoint;

  const sHField* f = ActiveField();
  // Without a height field no new pick is made: a ride still held from an earlier pick supplies
  // the position, otherwise the outputs are untouched.
  if (!f) {
    if (terrainHit) *terrainHit = 0;
    if (gPointedRide) {
      if (out) *out = gPointedRidePosition;
      if (out2) *out2 = gPointedRidePosition;
    }
    return;
  }
  // The ground comes first because its height tells the ride march where to stop.
  const TerrainHit ground = TerrainTest(*f, O, D);
  gPointedRide = RideMarch(*f, O, D, ground.hit, ground.point.y);
  // The candidate is passed on even when it is null or when the caller wants no position.
  SetPotentiallyHighlightedRide(gPointedRide);
  if (terrainHit) *terrainHit = ground.hit ? 1 : 0;
  if (!out) return;
  const s3DPoint* picked = nullptr;
  if (gPointedRide) {
    const s3DPoint a = Sub(gPointedRidePosition, O), b = Sub(ground.point, O);
    // Squared distances suffice for comparing. At equal distance the ground wins.
    if (!ground.hit || Dot(a, a) < Dot(b, b)) picked = &gPointedRidePosition;
  }
  if (!picked && ground.hit) picked = &ground.point;
  if (!picked) return;
  *out = *picked;
  if (out2) *out2 = *picked;
}

void GetMapCellFromPointerWorldPosn(s3DPoint* p) {
  const sHField* f = gHeightfieldHeader ? HFieldOf(gHeightfieldHeader) : nullptr;
  if (!f) return;
  int32_t x = GridIndex((p->x - f->originX) / f->cellX), z = GridIndex((p->z - f->originZ) / f->cellZ);
  // An empty field gives 0 here instead of wrapping below zero.
  const int32_t maxX = f->across ? static_cast<int32_t>(f->across) - 1 : 0;
  const int32_t maxZ = f->down ? static_cast<int32_t>(f->down) - 1 : 0;
  x = std::min(std::min(x, maxX), gHeightfieldWidth);
  z = std::min(std::min(z, maxZ), gHeightfieldHeight);
  // Cell id 0 is stored when the clamped position is not a valid map cell.
  gIntrface.mPointedCell = CMap::IsXYValid(x, z) ? CMap::IdOf(x, z) : 0;
}

s3DPoint* GetPickupWorldPosn() { return &gPickupWorldPosn; }

// Returns the highlighted ride, which is separate from gPointedRide, the candidate of the latest
// pick.
tag_sRideAnimSet* GetPointedAtRide() { return gHighlightedRide; }

// Locking takes effect only while a ride is highlighted; with none, the keep flag is cleared.
void LockPointedAtRide(int lock) { gRideHighlightKeep = lock && gHighlightedRide ? 1 : 0; }

void DisableRideHighlight(int disable) {
  if (disable) {
    UnhighlightRide();
    gRideHighlightDisabled = 1;
  } else {
    // Enabling only lowers the flag; the highlight removed earlier is not restored here.
    gRideHighlightDisabled = 0;
  }
}
