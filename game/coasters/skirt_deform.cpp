/*
 * Finds the vertices of a ride model that must meet the ground, records them per model, and later
 * bends them onto the terrain height field. Both jobs use one recursive node walk: preparation
 * fills the lists and deformation reads them, so CalculateSkirtVertices has to run before
 * DoMeshSkirtDeform can move ordinary skirt vertices. The search depends on shared cell flags
 * marking where ride cells border other cells, and these must be set before the walk. The code
 * also picks a face of the base node for each footprint cell and packs its material and texture
 * direction into a table, adjusting material blend flags on the way.
 */
#include "game/coasters/skirt_deform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "base/log.h"
#include "engine/core/maths.h"
#include "game/rides/ride_placement.h"
#include "game/rides/ride_types.h"
#include "game/shell/balance.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "game/world/ride_footprints.h"
#include "host/content_overlays.h"

// The row stride is kSkirtEdge whatever gSkirtColumns holds, so writer and reader must both index
// as row * kSkirtEdge + column.
uint32_t gSkirtCellFlags[kSkirtEdge * kSkirtEdge] = {};
int32_t gSkirtColumns = 0, gSkirtRows = 0;

namespace {

// Prepared skirts by the type's model.
std::map<const tag_sV3E2Header*, SkirtData>& Skirts() {
  // The key is the model's address, so an entry has to be erased before that address can belong to
  // another model. References to entries stay valid while other models are added.
  static std::map<const tag_sV3E2Header*, SkirtData> skirts;
  return skirts;
}

template <typename T>
T* At(uint32_t offset) {
  // Offset zero means the data is absent, so callers get null to test instead of a pointer to the
  // base of the data.
  return offset ? V3E2At<T>(offset) : nullptr;
}

// The node's number: full nodes first, then mini nodes; -1 for neither.
int32_t NodeNumber(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  // A node's number comes from its address within one of two arrays. With 5 full nodes, the third
  // mini node gets 5 + 2 = 7.
  const auto* full = At<const tag_sNode>(model->p_Nodes);
  const auto* p = reinterpret_cast<const char*>(node);
  if (full && p >= reinterpret_cast<const char*>(full) &&
      p < reinterpret_cast<const char*>(full + model->us_NumFullNodes))
    return static_cast<int32_t>((p - reinterpret_cast<const char*>(full)) / sizeof(tag_sNode));
  const auto* mini = At<const tag_sMiniNode>(model->p_MiniNodes);
  // The comparison keeps a total smaller than the full count from turning into a huge unsigned
  // number.
  const uint32_t miniCount = model->us_NumNodes > model->us_NumFullNodes ? model->us_NumNodes - model->us_NumFullNodes : 0;
  if (mini && p >= reinterpret_cast<const char*>(mini) && p < reinterpret_cast<const char*>(mini + miniCount))
    return static_cast<int32_t>(model->us_NumFullNodes + (p - reinterpret_cast<const char*>(mini)) / sizeof(tag_sMiniNode));
  return -1;
}

// Must hold before a mini node pointer is cast to tag_sNode, as only full nodes carry the larger
// structure with positions and face sets.
bool IsFull(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  const int32_t n = NodeNumber(model, node);
  return n >= 0 && n < model->us_NumFullNodes;
}

s3DPoint Vertex(const tag_sNode* node, uint32_t v) {
  const float* p = At<float>(node->p_Positions);
  // Positions lie in blocks of four vertices: four x, four y, then four z. Vertex 6 is in block 1
  // at slot 2, so its x is at 14, y at 18 and z at 22.
  const uint32_t at = (v / 4) * 12 + v % 4;
  return {p[at], p[at + 4], p[at + 8]};
}

void SetVertex(tag_sNode* node, uint32_t v, const s3DPoint& q) {
  float* p = At<float>(node->p_Positions);
  // Must match the block layout that Vertex reads.
  const uint32_t at = (v / 4) * 12 + v % 4;
  p[at] = q.x, p[at + 4] = q.y, p[at + 8] = q.z;
}

// The box can only grow, so after several deformations it still covers the earlier vertex
// positions too.
void Widen(sAlignedBox& box, const s3DPoint& q) {
  box.minimum.x = std::min(box.minimum.x, q.x), box.maximum.x = std::max(box.maximum.x, q.x);
  box.minimum.y = std::min(box.minimum.y, q.y), box.maximum.y = std::max(box.maximum.y, q.y);
  box.minimum.z = std::min(box.minimum.z, q.z), box.maximum.z = std::max(box.maximum.z, q.z);
}

// A view of the terrain grid. Heights belong to grid corners, one more per direction than there
// are cells, while the flags in cells belong to the cells themselves.
struct Field {
  const sHField* f = nullptr;
  const float* heights = nullptr;
  const uint32_t* cells = nullptr;
  float Height(int64_t i, int64_t j) const {
    // Clamping lets callers ask for corner c + 1 at the far border, where the last sample is
    // simply used again.
    i = std::clamp<int64_t>(i, 0, f->across);
    j = std::clamp<int64_t>(j, 0, f->down);
    // A row holds across + 1 samples. With 4 cells across, corner i = 2, j = 3 is at 3 * 5 + 2 =
    // 17.
    return heights[j * (f->across + 1) + i];
  }
  bool OtherDiagonal(int64_t c, int64_t r) const {
    // Without cell data every cell uses the default split. The size test also keeps the upper
    // clamp limits below from falling under zero.
    if (!cells || !f->across || !f->down) return false;
    c = std::clamp<int64_t>(c, 0, f->across - 1);
    r = std::clamp<int64_t>(r, 0, f->down - 1);
    return (cells[r * f->across + c] & 0xFFFF) & 4;
  }
};

bool FieldOf(const tag_sV3E2Header* terrain, Field& out) {
  out.f = terrain ? At<const sHField>(terrain->p_HField) : nullptr;
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
  // Locate divides by both.
  if (!out.f || !out.f->heights || !(out.f->cellX > 0) || !(out.f->cellZ > 0)) return false;
  out.heights = At<const float>(out.f->heights);
  out.cells = At<const uint32_t>(out.f->cells);
  return true;
}

// Where a point lies on the grid.
struct GridSpot {
  int64_t c, r;
  float fx, fz;
  bool onX, onZ, lowX, lowZ;
  int64_t lineX, lineZ;
};

// False when the nearest grid line lies past the field.
bool Locate(const Field& field, const s3DPoint& p, float tolerance, GridSpot& s) {
  float gx = (p.x - field.f->originX) / field.f->cellX, gz = (p.z - field.f->originZ) / field.f->cellZ;
  if (!(gx > 0)) gx = 0;
  if (!(gz > 0)) gz = 0;
  // Bounds the value before the casts, as converting a float too large for the integer type is
  // undefined.
  if (gx > 1e9f || gz > 1e9f) return false;
  s.c = static_cast<int64_t>(gx), s.r = static_cast<int64_t>(gz);
  s.fx = gx - static_cast<float>(s.c), s.fz = gz - static_cast<float>(s.r);
  s.lowX = s.fx < 0.5f, s.lowZ = s.fz < 0.5f;
  s.onX = s.lowX ? s.fx < tolerance : 1 - s.fx < tolerance;
  s.onZ = s.lowZ ? s.fz < tolerance : 1 - s.fz < tolerance;
  s.lineX = s.lowX ? s.c : s.c + 1;
  s.lineZ = s.lowZ ? s.r : s.r + 1;
  return s.lineX <= static_cast<int64_t>(field.f->across) && s.lineZ <= static_cast<int64_t>(field.f->down);
}

// Interpolates on the triangle that holds the point, not across all four corners, so the result
// depends on how the cell is split. With h00 = 0, h10 = 4, h01 = 0, h11 = 8 at fx 0.75, fz 0.25,
// the default split gives 4 and the other diagonal gives 3.
float TriangleHeight(const Field& field, const GridSpot& s) {
  const float h00 = field.Height(s.c, s.r), h10 = field.Height(s.c + 1, s.r), h01 = field.Height(s.c, s.r + 1),
              h11 = field.Height(s.c + 1, s.r + 1);
  const float fx = s.fx, fz = s.fz;
  if (field.OtherDiagonal(s.c, s.r)) {
    if (fx < 1 - fz) return fz * (h01 - h00) + (1 - fx) * h00 + fx * h10;
    return (1 - fz) * (h10 - h11) + (1 - fx) * h01 + fx * h11;
  }
  if (fx >= fz) return fz * (h11 - h10) + (1 - fx) * h00 + fx * h10;
  return (1 - fz) * (h00 - h01) + (1 - fx) * h01 + fx * h11;
}

// Settings of one pass over the node trees. Vertices are read from source and written to target;
// in preparation both are the same model. A single of zero or more limits work to the node with
// that number, and sub selects the looser rules for nodes with their own list.
struct Walk {
  Field field;
  tag_sV3E2Header* source = nullptr;
  tag_sV3E2Header* target = nullptr;
  bool deform = false;
  bool sub = false;
  uint32_t options = 0;
  int32_t single = -1;
  float heightOffset = 0;
  std::vector<SkirtNodeList>* lists = nullptr;  // filled in preparation, read in deformation
};

const SkirtNodeList* ListOf(const Walk& w, uint32_t node) {
  for (const SkirtNodeList& l : *w.lists)
    if (l.node == node) return &l;
  return nullptr;
}

// Tells whether a point on a grid line lies on a flagged side of its cell. With no columns or rows
// set it refuses every point, which leaves SKIRTOPT_ALL_POINTS as the only way to collect
// vertices.
bool OuterEdge(const GridSpot& s) {
  if (gSkirtColumns < 1 || gSkirtRows < 1) return false;
  int64_t fc = std::min<int64_t>(s.c, gSkirtColumns - 1), fr = std::min<int64_t>(s.r, gSkirtRows - 1);
  bool lowX = s.lowX, lowZ = s.lowZ;
  // A point exactly on the far border falls in a cell past the last one. With 3 columns, gx = 3.0
  // gives cell 3, low side; it is tested as the high side of column 2 instead.
  if (s.c == gSkirtColumns && s.onX && lowX) lowX = false;
  if (s.r == gSkirtRows && s.onZ && lowZ) lowZ = false;
  const uint32_t flags = gSkirtCellFlags[fr * kSkirtEdge + fc];
  return (s.onX && lowX && (flags & SKIRT_PREV_COLUMN)) || (s.onX && !lowX && (flags & SKIRT_NEXT_COLUMN)) ||
         (s.onZ && lowZ && (flags & SKIRT_PREV_ROW)) || (s.onZ && !lowZ && (flags & SKIRT_NEXT_ROW));
}

// One vertex bent onto the terrain; false when it lies past the field.
bool DeformVertex(const Walk& w, const tag_sNode* source, tag_sNode* target, uint32_t v, const sMatrix& world,
                  const sMatrix& inverse, bool follows) {
  // Reading from the source keeps repeated deformations from adding up when the mesh has a
  // separate master.
  s3DPoint p = Vertex(source, v);
  VectorThroughLMatrixNoW(&world, &p);
  GridSpot s;
  if (!Locate(w.field, p, w.sub ? 0.1f : 0.01f, s)) return false;
  if (follows) {
    // The vertex keeps its own height and gains that of the ground beneath it, so the node's shape
    // is preserved over slopes.
    p.y = p.y + TriangleHeight(w.field, s) - w.heightOffset;
  } else if (w.sub) {
    float h = w.field.Height(s.lineX, s.lineZ);
    // On a line of constant x the height is interpolated along z between the two corners of that
    // line. With corners 8 and 12 and fz = 0.25 the result is 9. A point near neither line keeps
    // the nearest corner's height.
    if (s.onX) {
      const float a = w.field.Height(s.lineX, s.r), b = w.field.Height(s.lineX, s.r + 1);
      h = a + (b - a) * s.fz;
    } else if (s.onZ) {
      const float a = w.field.Height(s.c, s.lineZ), b = w.field.Height(s.c + 1, s.lineZ);
      h = a + (b - a) * s.fx;
    }
    p.y = p.y + h - w.heightOffset;
  } else {
    // Ordinary skirt vertices sit on grid corners, so they take the corner's height outright;
    // their own height and heightOffset play no part.
    p.y = w.field.Height(s.lineX, s.lineZ);
  }
  // Stored positions and the box are in the node's own space, so the point has to go back through
  // the inverse before either is updated.
  VectorThroughLMatrixNoW(&inverse, &p);
  SetVertex(target, v, p);
  Widen(target->s_Box, p);
  return true;
}

// The vertices of one node; false ends the node and its children.
bool HandleNode(Walk& w, tag_sNode* source, tag_sNode* target, const sMatrix& world) {
  const uint32_t flags = target->ul_Flags;
  const bool follows = flags & SKIRTNODE_FOLLOWS;
  const int32_t number = NodeNumber(w.target, target);
  if (flags & SKIRTNODE_ALONE) return true;
  if (follows ? (w.options & SKIRTOPT_NO_FOLLOWING) : (w.options & SKIRTOPT_NO_ORDINARY)) return true;
  // In deformation an ordinary node needs the mark that the search sets on nodes with skirt
  // vertices.
  if (!follows && w.deform && !(flags & SKIRTNODE_HAS_SKIRT)) return true;
  if (w.single >= 0 && number != w.single) return true;
  if (!source->p_Positions || !target->p_Positions) return true;
  // Master and target may differ in vertex count, so only vertices present in both are touched.
  const uint32_t count = std::min(source->us_NumPositions, target->us_NumPositions);
  if (w.deform) {
    sMatrix inverse;
    InvertMatrix(&inverse, &world);
    if (follows) {
      for (uint32_t v = 0; v < count; ++v)
        if (!DeformVertex(w, source, target, v, world, inverse, true)) return false;
      return true;
    }
    const SkirtNodeList* list = ListOf(w, static_cast<uint32_t>(number));
    for (uint32_t i = 0; list && i < list->indices.size(); ++i) {
      const uint32_t v = list->indices[i];
      // A listed index beyond the common count is skipped and does not end the node.
      if (v < count && !DeformVertex(w, source, target, v, world, inverse, false)) return false;
    }
    return true;
  }
  if (follows) return true;  // terrain-following nodes never hold skirt vertices
  SkirtNodeList found{static_cast<uint32_t>(number), {}};
  bool ended = false;
  for (uint32_t v = 0; v < count; ++v) {
    s3DPoint p = Vertex(source, v);
    VectorThroughLMatrixNoW(&world, &p);
    GridSpot s;
    if (!Locate(w.field, p, w.sub ? 0.1f : 0.01f, s)) {
      ended = true;
      break;
    }
    // A skirt vertex must lie at about height zero in model space. The ordinary search wants a
    // crossing of two grid lines; a node with its own list needs just one line and may be up to
    // 100 units off.
    const bool flat = std::fabs(p.y) < (w.sub ? 100.0f : 0.01f);
    const bool onLine = w.sub ? (s.onX || s.onZ) : (s.onX && s.onZ);
    // SKIRTOPT_ALL_POINTS waives the footprint border test, but the height and grid line tests
    // still apply.
    if (flat && onLine && ((w.options & SKIRTOPT_ALL_POINTS) || OuterEdge(s))) found.indices.push_back(static_cast<uint16_t>(v));
  }
  if (!found.indices.empty()) {
    target->ul_Flags |= SKIRTNODE_HAS_SKIRT;
    w.lists->push_back(std::move(found));
  }
  return !ended;
}

// Walks both trees in step, pairing nodes by position among their siblings, so source and target
// need the same hierarchy. Where one has fewer children, the extra ones in the other are not
// visited.
void WalkNode(Walk& w, tag_sMiniNode* source, tag_sMiniNode* target, const sMatrix& parent, int depth) {
  // The depth limit here and the sibling limit below keep a looped link from running forever.
  if (!source || !target || depth > 256) return;
  // Matrices come from the target, even for vertices read from the source. The local matrix is
  // combined in place with the parent's before being handed to the children.
  sMatrix world = target->s_Matrix;
  CombineMatricesNoWDest1st(&world, &parent);
  // Mini nodes have no vertices to handle, but their matrix still counts for the nodes below them.
  if (IsFull(w.source, source) && IsFull(w.target, target) &&
      !HandleNode(w, static_cast<tag_sNode*>(source), static_cast<tag_sNode*>(target), world))
    return;
  tag_sMiniNode* s = At<tag_sMiniNode>(source->p_Child);
  tag_sMiniNode* t = At<tag_sMiniNode>(target->p_Child);
  for (int n = 0; s && t && n < 65536; ++n) {
    WalkNode(w, s, t, world, depth + 1);
    s = At<tag_sMiniNode>(s->p_Sibling);
    t = At<tag_sMiniNode>(t->p_Sibling);
  }
}

// Starts from identity, so the root's own matrix is applied and points come out in model space.
void RunWalk(Walk& w) {
  sMatrix identity;
  SetMatrixIdentity(&identity);
  WalkNode(w, At<tag_sMiniNode>(w.source->p_Root), At<tag_sMiniNode>(w.target->p_Root), identity, 0);
}

tag_sV3E2Header* ModelOf(tag_sRideAnimSet* set) { return set && set->mesh ? set->mesh->model : nullptr; }

sTexture* Material(const sFaceSet& set) { return At<sTexture>(set.p_Texture); }

// A node's positions in model space (its parents' matrices combined).
std::vector<s3DPoint> ModelSpacePositions(const tag_sV3E2Header* model, const tag_sNode* node) {
  // Climbs from the node to the root, combining each parent in turn, which gives the same product
  // that WalkNode builds on its way down.
  sMatrix world = node->s_Matrix;
  int guard = 0;
  for (const tag_sMiniNode* p = At<const tag_sMiniNode>(node->p_Parent); p && guard < 256;
       p = At<const tag_sMiniNode>(p->p_Parent), ++guard)
    CombineMatricesNoWDest1st(&world, &p->s_Matrix);
  std::vector<s3DPoint> out;
  (void)model;
  for (uint32_t v = 0; node->p_Positions && v < node->us_NumPositions; ++v) {
    s3DPoint p = Vertex(node, v);
    VectorThroughLMatrixNoW(&world, &p);
    out.push_back(p);
  }
  return out;
}

// The best face of a footprint cell so far.
struct SkirtCell {
  float ax = 0, az = 0;
  int32_t group = -1, face = -1;
  s3DPoint xEdge{}, zEdge{};
  int32_t xEdgeNumber = -1, zEdgeNumber = -1;
  s3DPoint corners[3]{};
  float uv[3][2]{};
};

// Rebuilds the texture coordinates of a whole quad from one of its triangles and packs them with
// the material: material index in the upper 16 bits, direction code in the lower.
uint32_t CellTextureEntry(const SkirtCell& cell, uint32_t material) {
  // Corners of the quad from the triangle: low or high x and z around the triangle's middle.
  float lo[2] = {cell.corners[0].x, cell.corners[0].z}, hi[2] = {lo[0], lo[1]};
  for (const s3DPoint& p : cell.corners) {
    lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
    lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
  }
  const float mx = (lo[0] + hi[0]) / 2, mz = (lo[1] + hi[1]) / 2;
  // Quad corners A (low x, low z), B (low x, high z), C (high x, high z), D (high x, low z).
  float uv[4][2] = {};
  bool have[4] = {};
  for (int k = 0; k < 3; ++k) {
    const bool highX = cell.corners[k].x > mx, highZ = cell.corners[k].z > mz;
    const int corner = !highX ? (highZ ? 1 : 0) : (highZ ? 2 : 3);
    uv[corner][0] = cell.uv[k][0], uv[corner][1] = cell.uv[k][1];
    have[corner] = true;
  }
  for (int m = 0; m < 4; ++m) {
    if (have[m]) continue;
    // The missing corner follows from the parallelogram rule: both neighbours added, the opposite
    // corner taken away. With A (0,0), B (0,1) and C (1,1), D becomes A + C - B = (1,0). If two
    // triangle corners fell on the same quad corner, this cannot be solved and the cell gets no
    // face.
    const int a = (m + 1) % 4, b = (m + 3) % 4, o = (m + 2) % 4;
    if (!have[a] || !have[b] || !have[o]) return kSkirtNoFace;
    for (int i = 0; i < 2; ++i) uv[m][i] = uv[a][i] + uv[b][i] - uv[o][i];
  }
  return (material << 16) | SkirtTextureCode(uv);
}

// Scores the base node's faces per cell first, then fills the table from the best ones. The set
// must have a model; both callers check that.
void FillTextureTable(tag_sRideAnimSet* set, const RideShape* footprint, int32_t columns, int32_t rows, int whole,
                      bool console) {
  tag_sV3E2Header* model = ModelOf(set);
  SkirtData& data = Skirts()[model];
  columns = std::clamp(columns, 0, kSkirtEdge);
  rows = std::clamp(rows, 0, kSkirtEdge);
  data.textureTable.assign(static_cast<size_t>(columns) * rows, kSkirtNoFace);
  const RideGrid8* blend = footprint ? LLCC_GetRideBlendInfo(footprint) : nullptr;
  bool anyBlend = false;
  // A blend grid with no cell set is treated like having none, so it does not exclude the whole
  // ride.
  for (int i = 0; blend && i < 256; ++i) anyBlend = anyBlend || blend->cells[i];
  auto blendCell = [&](int64_t c, int64_t r) {
    // This grid is stored column by column, unlike the row-first footprint cells.
    return blend && c >= 0 && r >= 0 && c < 16 && r < 16 && blend->cells[r + 16 * c];
  };
  tag_sNode* base = data.baseNode >= 0 && data.baseNode < model->us_NumFullNodes ? ModelNodes(model) + data.baseNode : nullptr;
  float sx = 10, sz = 10;
  if (gHeightfieldHeader)
    if (const auto* f = At<const sHField>(gHeightfieldHeader->p_HField); f && f->cellX > 0 && f->cellZ > 0)
      sx = f->cellX, sz = f->cellZ;
  // Sized for the largest footprint, so faces beyond the current columns and rows can be scored
  // without harm; the table loop does not read them.
  SkirtCell cells[kSkirtEdge][kSkirtEdge];
  auto* sets = base ? At<sFaceSet>(base->p_FaceSets) : nullptr;
  const auto* faces = base ? At<const sFace>(base->p_Faces) : nullptr;
  const auto* indexMap = base ? At<const uint16_t>(base->p_VertexPositions) : nullptr;
  const auto* uvs = base ? At<const float>(base->p_UVs) : nullptr;
  const std::vector<s3DPoint> positions = base ? ModelSpacePositions(model, base) : std::vector<s3DPoint>();
  std::vector<std::pair<sTexture*, uint16_t>> before;
  for (uint32_t g = 0; sets && g < base->us_NumFaceSets; ++g) {
    sTexture* material = Material(sets[g]);
    if (console && material) {
      // The flags are saved before blending is switched on for every material; those not chosen
      // get them back at the end.
      before.emplace_back(material, material->us_TextureFlags);
      material->us_TextureFlags |= SKIRTMAT_BLEND;
    }
    for (uint32_t k = 0; faces && k < sets[g].us_NumFaces; ++k) {
      const uint32_t f = sets[g].us_FirstFace + k;
      if (f >= base->us_NumFaces) break;
      s3DPoint p[3];
      float uv[3][2] = {};
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        const uint16_t render = faces[f].us_Vertex[i];
        // Faces refer to render vertices. Positions go through the index map when there is one,
        // while texture coordinates use the render index directly.
        const uint32_t position = indexMap ? indexMap[render] : render;
        if (position >= positions.size()) ok = false;
        else p[i] = positions[position];
        if (uvs && render < base->us_NumVertices) {
          // Texture coordinates lie in blocks of eight, four u then four v. Render vertex 5 has u
          // at 9 and v at 13.
          const uint32_t at = (render / 4) * 8 + render % 4;
          uv[i][0] = uvs[at], uv[i][1] = uvs[at + 4];
        }
      }
      if (!ok) continue;
      // The triangle's centre picks the cell, since its corners often lie on the borders between
      // cells. With a cell size of 10, a centre at x = 26.7 is column 2; floor puts -3 in column
      // -1, where a plain cast would give 0.
      const float cx = (p[0].x + p[1].x + p[2].x) / 3, cz = (p[0].z + p[1].z + p[2].z) / 3;
      const int64_t c = static_cast<int64_t>(std::floor(cx / sx)), r = static_cast<int64_t>(std::floor(cz / sz));
      if (!console && material) {
        if (whole || !anyBlend || blendCell(c, r)) material->us_TextureFlags |= SKIRTMAT_BLEND;
        else material->us_TextureFlags &= static_cast<uint16_t>(~SKIRTMAT_BLEND);
      }
      // A triangle outside the footprint's scratch is left out.
      if (c < 0 || r < 0 || c >= kSkirtEdge || r >= kSkirtEdge) continue;
      s3DPoint edges[3] = {{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z},
                           {p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z},
                           {p[0].x - p[2].x, p[0].y - p[2].y, p[0].z - p[2].z}};
      float ax = 0, az = 0;
      int xe = -1, ze = -1;
      for (int e = 0; e < 3; ++e) {
        // Edges are brought to unit length so that a component measures direction alone.
        // Zero-length edges are skipped to avoid dividing by zero.
        const float len = std::sqrt(edges[e].x * edges[e].x + edges[e].y * edges[e].y + edges[e].z * edges[e].z);
        if (!(len > 0)) continue;
        edges[e] = {edges[e].x / len, edges[e].y / len, edges[e].z / len};
        if (std::fabs(edges[e].x) > ax) ax = std::fabs(edges[e].x), xe = e;
        if (std::fabs(edges[e].z) > az) az = std::fabs(edges[e].z), ze = e;
      }
      SkirtCell& cell = cells[r][c];
      // A usable face has one edge nearly along x and another nearly along z, each within about 26
      // degrees. A right triangle with legs on the grid scores 1 and 1. A later face wins if it
      // betters either score; equal scores keep the earlier face.
      if (ax > 0.9f && az > 0.9f && (ax > cell.ax || az > cell.az)) {
        cell.ax = ax, cell.az = az;
        cell.group = static_cast<int32_t>(g), cell.face = static_cast<int32_t>(f);
        cell.xEdge = edges[xe], cell.zEdge = edges[ze];
        cell.xEdgeNumber = xe, cell.zEdgeNumber = ze;
        for (int i = 0; i < 3; ++i) {
          cell.corners[i] = p[i];
          cell.uv[i][0] = uv[i][0], cell.uv[i][1] = uv[i][1];
        }
      }
    }
  }
  if (base) StripRideWrapping(set, base, 0.02f, nullptr, nullptr);
  const auto* firstMaterial = At<const sTexture>(model->p_Textures);
  bool logged = false;
  std::vector<bool> chosen(base ? base->us_NumFaceSets : 0, false);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      // Whole and console models consider every cell. Otherwise the cell must belong to the ride
      // and, if blend cells exist, be one of them.
      const bool considered = whole || console ||
                              (footprint && CellIsRide(footprint->cells[r][c].value) && (!anyBlend || blendCell(c, r)));
      if (!considered) continue;
      const SkirtCell& cell = cells[r][c];
      uint32_t& entry = data.textureTable[static_cast<size_t>(r) * columns + c];
      if (cell.face < 0) {
        if (!logged) {
          const auto* root = At<const tag_sMiniNode>(model->p_Root);
          KellsUtilities::UDebug("Could not generate skirt flags for ride %s (root node position %.3f, %.3f, %.3f)\n",
                                 model->ac_Name, root ? root->s_Matrix.m[12] : 0.0, root ? root->s_Matrix.m[13] : 0.0,
                                 root ? root->s_Matrix.m[14] : 0.0);
          logged = true;
        }
        entry = kSkirtNoFace;
        continue;
      }
      if (cell.ax > 0.9f && cell.az > 0.9f) {
        const sTexture* material = Material(sets[cell.group]);
        // The material's number is its distance from the start of the model's texture array; if
        // either is missing, 0 is used.
        const uint32_t index = material && firstMaterial ? static_cast<uint32_t>(material - firstMaterial) : 0;
        entry = CellTextureEntry(cell, index & 0xFFFF);
        chosen[static_cast<size_t>(cell.group)] = true;
      }
    }
  if (console) {
    for (uint32_t g = 0; sets && g < base->us_NumFaceSets; ++g)
      if (chosen[g]) Material(sets[g])->us_TextureFlags |= SKIRTMAT_BLEND;
    // Runs backwards because a material shared by several face sets is saved more than once, and
    // only its first record holds the flags from before blending was switched on. That record must
    // be restored last.
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
      bool keep = false;
      for (uint32_t g = 0; sets && g < base->us_NumFaceSets; ++g) keep = keep || (chosen[g] && Material(sets[g]) == it->first);
      if (!keep) it->first->us_TextureFlags = it->second;
    }
    set->mesh->flags |= 0x40;
  }
}

}  // namespace

// Null means the model has not been prepared. The pointer stays valid until DestroySkirtVertices,
// though a new preparation replaces the contents behind it.
const SkirtData* SkirtOf(const tag_sV3E2Header* model) {
  auto found = Skirts().find(model);
  return found == Skirts().end() ? nullptr : &found->second;
}

// Only the low four bits decide: 0x13 counts as ride, 0x10 does not.
int CellIsRide(uint32_t cellMode) { return (cellMode & 0xF) ? 1 : 0; }

void DecideRideShapeDeformEdges(const RideShape* footprint, int32_t columns, int32_t rows) {
  std::memset(gSkirtCellFlags, 0, sizeof gSkirtCellFlags);
  gSkirtColumns = std::clamp(columns, 0, kSkirtEdge);
  gSkirtRows = std::clamp(rows, 0, kSkirtEdge);
  if (!footprint || gSkirtColumns < 1 || gSkirtRows < 1) return;
  auto ride = [&](int32_t c, int32_t r) {
    // Cells outside the grid count as not ride, so a ride reaching the border gets an edge there.
    return c >= 0 && r >= 0 && c < gSkirtColumns && r < gSkirtRows && CellIsRide(footprint->cells[r][c].value);
  };
  for (int32_t r = 0; r < gSkirtRows; ++r)
    for (int32_t c = 0; c < gSkirtColumns; ++c) {
      const bool here = ride(c, r);
      uint32_t& flags = gSkirtCellFlags[r * kSkirtEdge + c];
      if (here != ride(c, r - 1)) flags |= SKIRT_PREV_ROW;
      if (here != ride(c - 1, r)) flags |= SKIRT_PREV_COLUMN;
      if (here != ride(c, r + 1)) flags |= SKIRT_NEXT_ROW;
      if (here != ride(c + 1, r)) flags |= SKIRT_NEXT_COLUMN;
    }
}

void CalculateSkirtVertices(tag_sRideAnimSet* set, tag_sV3E2Header* terrain, const RideShape* footprint,
                            int32_t columns, int32_t rows) {
  tag_sV3E2Header* model = ModelOf(set);
  if (!model) return;
  if (footprint && !(model->ul_Flags & SKIRTMODEL_WHOLE)) {
    DecideRideShapeDeformEdges(footprint, columns, rows);
  } else {
    // Clears what an earlier ride left in the shared flags, which would otherwise steer this
    // model's search.
    std::memset(gSkirtCellFlags, 0, sizeof gSkirtCellFlags);
    gSkirtColumns = gSkirtRows = 0;
  }
  SkirtData& data = Skirts()[model];
  data = SkirtData();
  Walk w;
  // Without a usable height field the lists stay empty, but the texture steps further down still
  // run.
  if (FieldOf(terrain, w.field)) {
    w.source = w.target = model;
    w.options = (model->ul_Flags & SKIRTMODEL_ALL_POINTS) ? SKIRTOPT_ALL_POINTS : 0;
    w.lists = &data.skirt;
    RunWalk(w);
    size_t most = 0;
    for (const SkirtNodeList& l : data.skirt) {
      data.count += static_cast<uint32_t>(l.indices.size());
      // The node with the most skirt vertices becomes the base; on a tie the first one found wins,
      // so counts of 4, 12, 12 choose the second.
      if (l.indices.size() > most) most = l.indices.size(), data.baseNode = static_cast<int32_t>(l.node);
    }
    if (data.baseNode >= 0) ModelNodes(model)[data.baseNode].ul_Flags |= SKIRTNODE_BASE;
    for (uint32_t n = 0; n < model->us_NumFullNodes; ++n) {
      // These nodes get a second search of their own with the looser rules. The base node is left
      // out, as the main list already serves it.
      if (!(ModelNodes(model)[n].ul_Flags & SKIRTNODE_OWN_LIST) || static_cast<int32_t>(n) == data.baseNode) continue;
      std::vector<SkirtNodeList> own;
      Walk sub = w;
      sub.sub = true;
      sub.single = static_cast<int32_t>(n);
      sub.lists = &own;
      RunWalk(sub);
      // Stored even when nothing was found, so each such node has an entry.
      SkirtNodeList list{n, {}};
      for (SkirtNodeList& l : own) list.indices.insert(list.indices.end(), l.indices.begin(), l.indices.end());
      data.ownLists.push_back(std::move(list));
    }
  }
  if (!footprint) return;
  if (!(model->ul_Flags & SKIRTMODEL_PROCEDURAL)) {
    KellsUtilities::UDebug(
        "Ride %s has not been exported with 'has procedural base' selected\nFull reexport recommended\n",
        model->ac_Name);
    return;
  }
  if (gModPs1Ground && (model->ul_Flags & SKIRTMODEL_CONSOLE_GROUND))
    FillTextureTable(set, footprint, columns, rows, 0, true);
  else if (data.baseNode >= 0 || (model->ul_Flags & SKIRTMODEL_WHOLE))
    CalcSkirtTextureDirnFlags(set, footprint, columns, rows, (model->ul_Flags & SKIRTMODEL_WHOLE) ? 1 : 0);
}

// Takes the base node from the data that CalculateSkirtVertices stored; without a base node every
// entry stays kSkirtNoFace.
void CalcSkirtTextureDirnFlags(tag_sRideAnimSet* set, const RideShape* footprint, int32_t columns, int32_t rows,
                               int wholeFootprint) {
  if (!ModelOf(set)) return;
  FillTextureTable(set, footprint, columns, rows, wholeFootprint, false);
}

void DoMeshSkirtDeform(tag_sMesh* mesh, tag_sV3E2Header* terrain, uint32_t options, float heightOffset) {
  if (!mesh || !mesh->model) return;
  Walk w;
  if (!FieldOf(terrain, w.field)) return;
  tag_sV3E2Header* target = mesh->model;
  // Lists are looked up by the master's model when there is one, so it is the master that has to
  // be prepared, not each copy.
  tag_sV3E2Header* source = mesh->master && mesh->master->model ? mesh->master->model : target;
  if (target->ul_Flags & SKIRTMODEL_ALL_POINTS) options |= SKIRTOPT_ALL_POINTS;
  auto found = Skirts().find(source);
  // Stands in for an unprepared model, so that ordinary nodes find no list while terrain-following
  // nodes still move.
  std::vector<SkirtNodeList> none;
  w.source = source;
  w.target = target;
  w.deform = true;
  w.options = options;
  w.heightOffset = heightOffset;
  w.lists = found != Skirts().end() ? &found->second.skirt : &none;
  RunWalk(w);
  if (found != Skirts().end())
    for (SkirtNodeList& own : found->second.ownLists) {
      std::vector<SkirtNodeList> list{own};
      Walk sub = w;
      sub.sub = true;
      sub.single = static_cast<int32_t>(own.node);
      sub.lists = &list;
      // The node's own list rules it: it need not hold skirt vertices of the main list.
      tag_sNode& node = ModelNodes(target)[own.node];
      const uint32_t flags = node.ul_Flags;
      node.ul_Flags |= SKIRTNODE_HAS_SKIRT;
      RunWalk(sub);
      // Puts the skirt mark back as it was before the pass while keeping any other flag set during
      // it.
      node.ul_Flags = flags | (node.ul_Flags & ~SKIRTNODE_HAS_SKIRT);
    }
  if (auto* root = At<tag_sMiniNode>(target->p_Root)) root->ul_Flags |= SKIRTNODE_DEFORMED;
  target->ul_Flags |= SKIRTMODEL_DEFORMED;
}

void DoMeshSkirtDeform(tag_sRideAnimSet* set, float heightOffset) {
  if (set) DoMeshSkirtDeform(set->mesh, gHeightfieldHeader, 0, heightOffset);
}

// Changes one node's materials and does not descend to its children. Other faces sharing a
// material are affected too.
void SetBaseBlendFlags(tag_sMesh* mesh, tag_sMiniNode* node, int on) {
  if (!mesh || !mesh->model || !node || (node->ul_Flags & SKIRTNODE_ALONE) || !IsFull(mesh->model, node)) return;
  auto* full = static_cast<tag_sNode*>(node);
  auto* sets = At<sFaceSet>(full->p_FaceSets);
  for (uint32_t g = 0; sets && g < full->us_NumFaceSets; ++g)
    if (sTexture* material = Material(sets[g])) {
      if (on) material->us_TextureFlags |= SKIRTMAT_BLEND;
      else material->us_TextureFlags &= static_cast<uint16_t>(~SKIRTMAT_BLEND);
    }
}

// Call this while the model still exists, because its address is the key.
void DestroySkirtVertices(tag_sRideAnimSet* set) {
  if (tag_sV3E2Header* model = ModelOf(set)) Skirts().erase(model);
}

// Encodes how the texture lies on a quad whose corners come in the order A, B, C, D. The corner
// nearest the smallest u and v picks the base code, and the step to the next corner picks the
// variant.
uint32_t SkirtTextureCode(const float (&uv)[4][2]) {
  float u0 = uv[0][0], v0 = uv[0][1];
  for (const auto& c : uv) u0 = std::min(u0, c[0]), v0 = std::min(v0, c[1]);
  static constexpr uint32_t kCodes[4] = {192, 200, 208, 224};
  int best = 0;
  float bestDistance = 0;
  for (int k = 0; k < 4; ++k) {
    const float du = uv[k][0] - u0, dv = uv[k][1] - v0, d = du * du + dv * dv;
    // Equal distances keep the earlier corner.
    if (k == 0 || d < bestDistance) best = k, bestDistance = d;
  }
  const int next = (best + 1) % 4;
  const float du = std::fabs(uv[next][0] - uv[best][0]), dv = std::fabs(uv[next][1] - uv[best][1]);
  // When v changes at least as much as u, 64 is taken off. With A (0,0), B (0,1), C (1,1), D
  // (1,0), A is nearest and the step to B runs along v, giving 192 - 64 = 128; were B at (1,0) and
  // D at (0,1), the code would be 192.
  return kCodes[best] - (dv >= du ? 64 : 0);
}
