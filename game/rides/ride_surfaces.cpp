// What the park's height queries need of ride meshes: the poses a ride type's height map is built
// from (every animation played through), where each placed ride stands with its map, and the
// walkable surfaces of a ride mesh for the point search.
#include "game/rides/ride_surfaces.h"

#include <cmath>
#include <vector>

#include "engine/models/v3e2.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/ride_height_maps.h"

namespace {

// Nodes whose own faces the height raster leaves out: hidden, set aside by the model and the
// create-only ones of an animated model.
constexpr uint32_t kRasterSkip = 0x8210;
constexpr uint32_t kPoseMark = 0x800000;  // set by the animation on the nodes it moved this pose
constexpr uint32_t kPrivateInstanceFlags = 0x211F;
constexpr uint32_t kPoseStepMs = 30;
// An animation longer than this many steps (15 minutes) is cut short rather than played forever.
constexpr uint32_t kMaxPoseSteps = 30000;

bool IsFull(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  const tag_sNode* nodes = ModelNodes(model);
  return nodes && node >= nodes && node < nodes + model->us_NumFullNodes;
}

const tag_sMiniNode* Next(uint32_t offset) { return offset ? V3E2At<tag_sMiniNode>(offset) : nullptr; }

// A model vertex of a full node: positions lie in blocks of four, x's then y's then z's.
s3DPoint Position(const float* positions, uint32_t index) {
  const uint32_t at = (index / 4u) * 12u + index % 4u;
  return {positions[at], positions[at + 4], positions[at + 8]};
}

// The faces of a node and of every node below and beside it, through the combined matrices.
void AddTriangles(const tag_sV3E2Header* model, const tag_sMiniNode* node, const sMatrix& parent,
                  std::vector<RideTriangle>& out) {
  for (; node; node = Next(node->p_Sibling)) {
    sMatrix matrix = node->s_Matrix;
    CombineMatricesNoWDest1st(&matrix, &parent);
    if (!(node->ul_Flags & kRasterSkip) && IsFull(model, node)) {
      const auto* full = static_cast<const tag_sNode*>(node);
      const auto* positions = V3E2At<float>(full->p_Positions);
      const auto* sets = V3E2At<sFaceSet>(full->p_FaceSets);
      const auto* faces = V3E2At<sFace>(full->p_Faces);
      const auto* index = V3E2At<uint16_t>(full->p_VertexPositions);
      for (uint32_t s = 0; positions && sets && faces && index && s < full->us_NumFaceSets; ++s)
        for (uint32_t k = 0; k < sets[s].us_NumFaces; ++k) {
          const sFace& face = faces[sets[s].us_FirstFace + k];
          RideTriangle t;
          for (int i = 0; i < 3; ++i) {
            const uint16_t p = index[face.us_Vertex[i]];
            if (p >= full->us_NumPositions) continue;
            s3DPoint v = Position(positions, p);
            VectorThroughLMatrixNoW(&matrix, &v);
            t.p[i] = {v.x, v.y, v.z};
          }
          out.push_back(t);
        }
    }
    AddTriangles(model, Next(node->p_Child), matrix, out);
  }
}

void Pose(const tag_sMesh* mesh, std::vector<RideTriangle>& out) {
  out.clear();
  const tag_sV3E2Header* model = mesh ? mesh->model : nullptr;
  if (!model) return;
  sMatrix identity;
  SetMatrixIdentity(&identity);
  AddTriangles(model, Next(model->p_Root), identity, out);
}

void ClearPoseMarks(tag_sV3E2Header* model) {
  for (uint32_t n = 0; model && n < model->us_NumNodes; ++n)
    if (tag_sMiniNode* node = ModelNode(model, n)) node->ul_Flags &= ~kPoseMark;
}

bool RunningOnFirstChannels(const tag_sRideAnimSet* set, uint32_t slot, uint32_t index) {
  for (uint32_t c = 0; c < 2 && c < set->numChannels; ++c)
    if (set->channels[c].slot == slot && set->channels[c].index == index) return true;
  return false;
}

// Every animation of the type played through on a private instance, one pose each 30 ms; the model
// once when the type has none.
void PlayPoses(tag_sRideAnimSet* type, const std::function<void(const std::vector<RideTriangle>&)>& emit) {
  tag_sRideAnimSet* set = nullptr;
  if (!InstanceRideAnimSet(type, nullptr, kPrivateInstanceFlags, &set, 0) || !set) return;
  InitRideAnimSet(set, 1, 0, 0);
  std::vector<RideTriangle> triangles;
  if (type->numAnims == 0 || set->numChannels == 0) {
    Pose(set->mesh, triangles);
    emit(triangles);
  } else {
    sAnimTimeControl& c = set->channels[0];
    const sAnimTimeControl kept = c;
    for (uint32_t slot = 0; slot < kRideSlots; ++slot)
      for (uint32_t index = 0; index < set->slots[slot].count; ++index) {
        tag_sAnimHeader* header = RideAnimHeader(set, slot, index);
        if (!header || RunningOnFirstChannels(type, slot, index)) continue;
        SetNewAnim(set, slot, index, &c, 0, 1.0f);
        c.startTime = 0;
        for (uint32_t step = 0; step < kMaxPoseSteps; ++step) {
          const uint32_t now = step * kPoseStepMs;
          GetAnimTimeStats(&c, &now);
          if (GetAnimRemainingMilliseconds(&c) < 0) break;
          RATick(&c, set->mesh, header);
          Pose(set->mesh, triangles);
          emit(triangles);
          QuickCopyUnmaskedMeshVertices(type->mesh, set->mesh, 0);
          ClearPoseMarks(set->mesh ? set->mesh->model : nullptr);
        }
      }
    c = kept;
  }
  DestroyRideAnimSetInstance(set, nullptr, 0);
}

tag_sRideAnimSet* SetOf(uint32_t instance) {
  return instance && instance < static_cast<uint32_t>(kRideSetSlots) ? gRideAnimSets[instance] : nullptr;
}

const tag_sMiniNode* RootNode(const tag_sRideAnimSet* set) {
  const tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  return model ? Next(model->p_Root) : nullptr;
}

// ---- Walkable surfaces ----

// A node's position summed over its ancestors below the root.
s3DPoint NodePosition(const tag_sMiniNode* node, const tag_sMiniNode* root) {
  s3DPoint p{0, 0, 0};
  for (const tag_sMiniNode* n = node; n && n != root; n = Next(n->p_Parent)) {
    p.x += n->s_Matrix.m[12];
    p.y += n->s_Matrix.m[13];
    p.z += n->s_Matrix.m[14];
  }
  return p;
}

RideVec3 World(const s3DPoint& local, int rotation, const s3DPoint& root) {
  float x = local.x, z = local.z;
  switch (rotation) {
    case 90: x = local.z, z = -local.x; break;
    case 180: x = -local.x, z = -local.z; break;
    case 270: x = -local.z, z = local.x; break;
    default: break;
  }
  return {x + root.x, local.y + root.y, z + root.z};
}

// The walkable faces of one full node in world positions, with their normals in the mesh's frame.
void AddWalkable(const tag_sV3E2Header* model, const tag_sNode* node, const tag_sMiniNode* root, int rotation,
                 RideSurfaceNode& out) {
  out.faces.clear();
  out.normals.clear();
  const auto* positions = V3E2At<float>(node->p_Positions);
  const auto* sets = V3E2At<sFaceSet>(node->p_FaceSets);
  const auto* faces = V3E2At<sFace>(node->p_Faces);
  const auto* index = V3E2At<uint16_t>(node->p_VertexPositions);
  const auto* normals = V3E2At<float>(node->p_Normals);
  if (!positions || !sets || !faces || !index || !normals) return;
  const s3DPoint base = NodePosition(node, root);
  const s3DPoint rootAt{root->s_Matrix.m[12], root->s_Matrix.m[13], root->s_Matrix.m[14]};
  for (uint32_t s = 0; s < node->us_NumFaceSets; ++s)
    for (uint32_t k = 0; k < sets[s].us_NumFaces; ++k) {
      const sFace& face = faces[sets[s].us_FirstFace + k];
      if (!(face.us_Normal & 1)) continue;
      RideTriangle t;
      for (int i = 0; i < 3; ++i) {
        const uint16_t p = index[face.us_Vertex[i]];
        s3DPoint v = p < node->us_NumPositions ? Position(positions, p) : s3DPoint{0, 0, 0};
        v.x += base.x, v.y += base.y, v.z += base.z;
        t.p[i] = World(v, rotation, rootAt);
      }
      const float* n = normals + 3 * (face.us_Normal >> 1);
      out.faces.push_back(t);
      out.normals.push_back({n[0], n[1], n[2]});
    }
  (void)model;
}

// The mesh whose geometry the main search walks: the root when it carries faces, else the model's
// first full node.
const tag_sNode* MainNode(const tag_sV3E2Header* model) {
  const tag_sMiniNode* root = Next(model->p_Root);
  if (root && IsFull(model, root)) return static_cast<const tag_sNode*>(root);
  return model->us_NumFullNodes ? ModelNodes(model) : nullptr;
}

struct SurfaceSlot {
  RideSurface surface;
  bool built = false;
};
std::vector<SurfaceSlot> gSurfaces;

}  // namespace

void GetRideHeightMap(tag_sRideAnimSet* set, int32_t width, int32_t depth, const char* cachePath,
                      const RideShape* footprint, uint32_t flat) {
  tag_sV3E2Header* model = set && set->mesh ? set->mesh->model : nullptr;
  if (!model || width <= 0 || depth <= 0) return;
  RideHeightSource source;
  source.animated = set->numAnims > 0;
  const sAlignedBox& box = model->s_Box;
  source.modelBox[0] = box.minimum.x, source.modelBox[1] = box.minimum.y, source.modelBox[2] = box.minimum.z;
  source.modelBox[3] = box.maximum.x, source.modelBox[4] = box.maximum.y, source.modelBox[5] = box.maximum.z;
  source.poses = [set](const std::function<void(const std::vector<RideTriangle>&)>& emit) { PlayPoses(set, emit); };
  DestroyRideHeightMap(set);
  sRideHeightMap* map = GetRideHeightMap(source, static_cast<uint32_t>(width), static_cast<uint32_t>(depth),
                                         cachePath, footprint, flat ? 1 : 0);
  if (!map) return;
  model->s_Box.minimum = {map->box[0], map->box[1], map->box[2]};
  model->s_Box.maximum = {map->box[3], map->box[4], map->box[5]};
  set->heightMap = map;
}

void DestroyRideHeightMap(tag_sRideAnimSet* set) {
  if (!set || !set->heightMap) return;
  FreeRideHeightMap(set->heightMap);
  set->heightMap = nullptr;
}

bool RidePlacementOfInstance(uint32_t instance, RidePlacement* out) {
  const tag_sRideAnimSet* set = SetOf(instance);
  if (!set || !out) return false;
  const sRideHeightMap* map = set->heightMap;
  if (!map && set->master) map = set->master->heightMap;
  const tag_sMiniNode* root = RootNode(set);
  out->map = map;
  out->rootX = root ? root->s_Matrix.m[12] : 0.0f;
  out->rootY = root ? root->s_Matrix.m[13] : 0.0f;
  out->rootZ = root ? root->s_Matrix.m[14] : 0.0f;
  out->rotation = set->mesh ? set->mesh->rotation : 0;
  return true;
}

const RideSurface* RideSurfaceOfInstance(uint32_t instance) {
  const tag_sRideAnimSet* set = SetOf(instance);
  const tag_sMesh* mesh = set ? set->mesh : nullptr;
  const tag_sV3E2Header* model = mesh ? mesh->model : nullptr;
  const tag_sMiniNode* root = model ? Next(model->p_Root) : nullptr;
  if (!root) return nullptr;
  if (gSurfaces.size() <= instance) gSurfaces.resize(instance + 1);
  // Rebuilt at each ask: the mesh's vertices follow its animation.
  RideSurface& s = gSurfaces[instance].surface;
  s.modelFlags = model->ul_Flags;
  s.heightAboveGround = 0.0f;
  s.rootX = root->s_Matrix.m[12], s.rootY = root->s_Matrix.m[13], s.rootZ = root->s_Matrix.m[14];
  s.rotation = mesh->rotation;
  s.embeddedWalkable = mesh->dataNodes && (mesh->dataNodes->flags & 0x8);
  s.main.faces.clear(), s.main.normals.clear();
  if (const tag_sNode* main = MainNode(model)) AddWalkable(model, main, root, s.rotation, s.main);
  size_t used = 0;
  if (s.embeddedWalkable) {
    const auto* records = V3E2At<sEmbeddedData>(model->p_Embedded);
    for (uint32_t r = 0; records && r < model->us_NumEmbedded; ++r) {
      if (!(records[r].ul_Flags & 0x2)) continue;
      const tag_sMiniNode* node = ModelNode(model, model->us_Carried2 + r);
      if (!node || !IsFull(model, node)) continue;
      if (s.embedded.size() <= used) s.embedded.emplace_back();
      RideSurfaceNode& walk = s.embedded[used++];
      AddWalkable(model, static_cast<const tag_sNode*>(node), root, s.rotation, walk);
      walk.stopAtFirstRaise = (records[r].ul_Flags & 0x4) != 0;
    }
  }
  s.embedded.resize(used);
  gSurfaces[instance].built = true;
  return &s;
}
