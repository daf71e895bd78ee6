// The per-mesh state of the data nodes: which nodes are tracked, their world matrices (also on a
// morphing track), and the lights of light data nodes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/light.h"
#include "engine/core/system.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/map_who.h"
#include "game/rides/ride_anim.h"
#include "game/shell/korvoland.h"
#include "game/view/data_nodes.h"
#include "game/view/level_lights.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"

namespace {

// These bits are read from a record's ul_Flags. kTypeTracked covers two bits, and either one is
// enough to make the node tracked, since the test is for a nonzero result.
constexpr uint32_t kTypeTracked = 0x30, kTypeOnParentMorph = 0x40, kTypeOrientedMorph = 0x40000,
                   kTypeFlag2 = 0x2, kTypeFlag8 = 0x8, kTypeFlag10000 = 0x10000, kTypeLight = 0x20000;
// These bits live in the nodes of the model itself, not in the per-mesh entries.
constexpr uint32_t kNodeTracked = 0x20000000, kNodeSkip = 0x40000000, kNodeMirrored = 0x400, kNodeType8 = 0x40,
                   kNodeType10000 = 0x20000, kNodeNormals = 0x10000, kNodeNormalsStale = 0x10000000;
// Both are bits of the geometry node's ul_Flags. kMeshHoldsMorphNode has the same value as
// kNodeNormalsStale, so setting either on a full node also satisfies a test for the other.
constexpr uint32_t kMeshMorphing = 0x200000, kMeshHoldsMorphNode = 0x10000000;

const sEmbeddedData* RecordsOf(const tag_sV3E2Header* model) {
  return model && model->us_NumEmbedded ? V3E2At<sEmbeddedData>(model->p_Embedded) : nullptr;
}

// The record of a data node, or -1 for a node that is none.
int32_t RecordOfNode(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  // Nodes are numbered with the full nodes first and the mini nodes after them, and the data nodes
  // are the run of us_NumEmbedded numbers starting at us_Carried2. With 3 full nodes and a run
  // starting at 5, mini node 4 has number 7 and so record 2.
  if (!model || !node || !model->us_NumEmbedded) return -1;
  const uint32_t at = kvl::ArenaOffset(node);
  uint32_t number;
  const uint32_t full = model->us_NumFullNodes;
  // The full nodes are tested first because the mini node test below has just a lower bound; a
  // number past the end of the run is turned away by the last check.
  if (model->p_Nodes && at >= model->p_Nodes && at < model->p_Nodes + full * sizeof(tag_sNode))
    number = (at - model->p_Nodes) / sizeof(tag_sNode);
  else if (model->p_MiniNodes && at >= model->p_MiniNodes)
    number = full + (at - model->p_MiniNodes) / sizeof(tag_sMiniNode);
  else
    return -1;
  const uint32_t first = model->us_Carried2;
  if (number < first || number - first >= model->us_NumEmbedded) return -1;
  return static_cast<int32_t>(number - first);
}

// The geometry a data node sits on: its parent, when that is a full node.
tag_sNode* MeshDataOf(const tag_sV3E2Header* model, const tag_sMiniNode* node) {
  // p_Parent is an arena offset. A parent outside the full node array gives null, and the callers
  // then treat the data node as having no geometry to follow.
  const uint32_t parent = node->p_Parent;
  if (!parent || !model->p_Nodes || parent < model->p_Nodes ||
      parent >= model->p_Nodes + model->us_NumFullNodes * sizeof(tag_sNode))
    return nullptr;
  return V3E2At<tag_sNode>(parent);
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range run on past the ends.
s3DPoint Lerp(const s3DPoint& a, const s3DPoint& b, float t) {
  return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
}

// Places the node on the face its morph data names; false, placing nothing, when the face or one
// of its vertices lies outside the mesh data's counts.
bool MorphPlacement(const tag_sNode* mesh, uint32_t morph, const sMatrix* parent, bool orient, sMatrix* out) {
  // The morph data starts with a 16-bit face number and a 16-bit back distance, followed by three
  // floats from byte 4. parent must be the geometry's own world matrix, as the vertices are
  // carried through it.
  if (!morph || !mesh->p_Faces || !mesh->p_Positions || !mesh->p_VertexPositions || !mesh->p_Normals) return false;
  const uint16_t face = *V3E2At<uint16_t>(morph);
  if (face >= mesh->us_NumFaces) return false;
  const sFace& f = V3E2At<sFace>(mesh->p_Faces)[face];
  // The lowest bit is not part of the index: a stored 7 means normal 3.
  const uint32_t normal = f.us_Normal >> 1;
  if (normal >= V3E2NodeNormalCount(mesh)) return false;
  const uint16_t* positions = V3E2At<uint16_t>(mesh->p_VertexPositions);
  const float* blocks = V3E2At<float>(mesh->p_Positions);
  s3DPoint v[3];
  for (int k = 0; k < 3; ++k) {
    const uint16_t vertex = f.us_Vertex[k];
    if (vertex >= mesh->us_NumVertices) return false;
    const uint32_t p = positions[vertex];
    if (p >= mesh->us_NumPositions) return false;
    // Positions are packed in blocks of twelve floats: four x, four y, four z. Position 6 is lane
    // 2 of block 1, so its x, y and z are floats 14, 18 and 22.
    const float* block = blocks + (p / 4) * 12;
    v[k] = {block[p % 4], block[4 + p % 4], block[8 + p % 4]};
    VectorThroughLMatrixNoW(parent, &v[k]);
  }
  const float* n = V3E2At<float>(mesh->p_Normals) + 3 * normal;
  s3DPoint normalWorld{n[0], n[1], n[2]};
  // A normal is a direction, so it takes the matrix's rotation without its translation.
  VectorThroughLMatrixNoWNoTrans(parent, &normalWorld);
  const float* abd = V3E2At<float>(morph + 4);
  // The first float goes along the edge from corner 0 to corner 1, the second from there towards
  // corner 2, and the third lifts the point along the normal. With 0.5, 0.5 and 2, the node sits
  // halfway from the middle of that edge to corner 2, two normal lengths above the face.
  const s3DPoint p0 = Lerp(v[0], v[1], abd[0]);
  const s3DPoint p = Lerp(p0, v[2], abd[1]);
  out->m[12] = p.x + abd[2] * normalWorld.x;
  out->m[13] = p.y + abd[2] * normalWorld.y;
  out->m[14] = p.z + abd[2] * normalWorld.z;
  // The unlifted point p is passed, so the direction from the corner to it lies in the face.
  // Without orient the node keeps the rotation it came in with.
  if (orient) CalculateOrientFromTrackMorph(v[0], p, normalWorld, morph, out);
  return true;
}

// A ride's light reaches one map cell round its node, so it lights the ride it stands on and the
// ground beside it, not the park.
constexpr float kRideLightRadius = 10.0f, kMapCell = 10.0f;

// Rounding down keeps negative coordinates in their own cell: -3 falls in cell -1, where a plain
// cast would give 0. The limits come before the cast because converting a float out of int range
// is undefined, and the negated test also catches NaN.
int32_t MapCell(float v) {
  const float c = std::floor(v / kMapCell);
  if (!(c > -1.0e6f)) return -1000000;
  return c < 1.0e6f ? static_cast<int32_t>(c) : 1000000;
}

// A light of the given colour, as a ride script finds it before it sets one.
sNodeLightParams* NewNodeLight(const float base[3]) {
  auto* handle = static_cast<sNodeLightParams*>(MReleaseAllocF(sizeof(sNodeLightParams), 0x1));
  if (!handle) return nullptr;
  // The handle comes from the arena allocator and the light from new, so ReleaseNodeLight has to
  // free them in two different ways. If the light fails, the handle is given back and the caller
  // gets null.
  handle->light = new (std::nothrow) CLightPoint;
  if (!handle->light) {
    MReleaseFreeF(handle);
    return nullptr;
  }
  LightSetRadius(*handle->light, kRideLightRadius);
  // The colour is kept in the handle as well, so that KVInstanceDataNodeLights can make another
  // light like this one.
  for (int i = 0; i < 3; ++i) handle->base[i] = base[i];
  handle->light->SetColor(1.0f, base[0], base[1], base[2]);
  return handle;
}

// Takes the light out of exactly the cells recorded when it was linked. The handle and light
// survive, and clearing linked lets PlaceNodeLight link them again even at an unchanged position.
void UnlinkNodeLight(sNodeLightParams* handle) {
  if (!handle || !handle->linked) return;
  if (gei_MapWho)
    gei_MapWho->Unlink(handle->cells[0], handle->cells[1], handle->cells[2], handle->cells[3], handle->light);
  handle->linked = 0;
  gei_System.UpdateLights();
}

// The light is unlinked before it is deleted, because the map was given a pointer to it. The
// handle is taken by reference so that the entry's pointer is cleared and a second release does
// nothing.
void ReleaseNodeLight(sNodeLightParams*& handle) {
  if (!handle) return;
  UnlinkNodeLight(handle);
  delete handle->light;
  MReleaseFreeF(handle);
  handle = nullptr;
}

// The light at its node's place, linked over the map cells it reaches and those its own mesh stands
// in (a mesh takes the lights of the cell it is drawn from, whichever of its cells that is); nothing
// changes while the node stays where it was.
void PlaceNodeLight(sNodeLightParams* handle, const sMatrix& world, const tag_sMesh* mesh) {
  if (!handle || !handle->light || !gei_MapWho) return;
  CLight& light = *handle->light;
  const float x = world.m[12], y = world.m[13], z = world.m[14];
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  if (handle->linked && light.mPosition[0] == x && light.mPosition[1] == y && light.mPosition[2] == z) return;
  // The order is low x, low z, high x, high z, both ends included. A light at x 25 covers cells 1
  // to 3, and one at z -5 covers cells -2 to 0.
  int32_t cells[4] = {MapCell(x - kRideLightRadius), MapCell(z - kRideLightRadius), MapCell(x + kRideLightRadius),
                      MapCell(z + kRideLightRadius)};
  if (mesh->linkedOverCells) {
    // The mesh's link ranges hold z at index 0 and x at index 1, the reverse of the order in
    // cells.
    cells[0] = std::min<int32_t>(cells[0], mesh->linkLow[1]), cells[1] = std::min<int32_t>(cells[1], mesh->linkLow[0]);
    cells[2] = std::max<int32_t>(cells[2], mesh->linkHigh[1]), cells[3] = std::max<int32_t>(cells[3], mesh->linkHigh[0]);
  }
  // The position is stored before the cells are compared, so a light moving within the same cells
  // still moves and just skips the relinking.
  light.mPosition[0] = x, light.mPosition[1] = y, light.mPosition[2] = z;
  gei_System.UpdateLights();
  if (handle->linked && std::memcmp(cells, handle->cells, sizeof cells) == 0) return;
  // Linked over the new cells first, and only then taken out of the old cells it no longer reaches:
  // the cell being drawn keeps its link, so the light is not lost for a frame while it moves on.
  gei_MapWho->Link(cells[0], cells[1], cells[2], cells[3], &light, 0);
  if (handle->linked) {
    // Cells shared by the old and new blocks are left alone. Going from x 1 to 3 over to x 2 to 4
    // with z unchanged unlinks just column 1. Here x and z are cell numbers and hide the
    // coordinates of the same names.
    const int32_t* old = handle->cells;
    for (int32_t z = old[1]; z <= old[3]; ++z)
      for (int32_t x = old[0]; x <= old[2]; ++x)
        if (x < cells[0] || x > cells[2] || z < cells[1] || z > cells[3]) gei_MapWho->Unlink(x, z, x, z, &light);
  }
  std::memcpy(handle->cells, cells, sizeof cells);
  handle->linked = 1;
}

// A node's world matrix from its own and its parents' matrices.
sMatrix NodeWorld(const tag_sMiniNode* node) {
  // Collects the node and its ancestors, then combines them from the outermost inwards. This does
  // not use the stored tracked matrices, so it also serves a light node that is not tracked.
  // Beyond 64 levels the outermost ancestors are left out.
  const tag_sMiniNode* chain[64];
  int n = 0;
  for (const tag_sMiniNode* at = node; at && n < 64; at = at->p_Parent ? V3E2At<tag_sMiniNode>(at->p_Parent) : nullptr)
    chain[n++] = at;
  sMatrix world;
  SetMatrixIdentity(&world);
  while (n-- > 0) {
    // The combine writes its result into its first argument, so a copy is used to keep the model's
    // own matrix unchanged.
    sMatrix local = chain[n]->s_Matrix;
    CombineMatricesNoWDest1st(&local, &world);
    world = local;
  }
  return world;
}

}  // namespace

// Builds the state once per mesh; a mesh that already has one, or whose model has no data records,
// is left as it is. If either block cannot be had, dataNodes stays null, which the other functions
// here take as nothing to do.
void KVInitialiseEmbeddedData(tag_sMesh* mesh) {
  if (!mesh || !mesh->model || mesh->dataNodes) return;
  tag_sV3E2Header* model = mesh->model;
  const sEmbeddedData* records = RecordsOf(model);
  if (!records) return;
  const uint32_t count = model->us_NumEmbedded;
  // The code relies on these blocks arriving zeroed: flags are built up with or, and an entry's
  // light and world are assigned just for some records.
  auto* state = static_cast<sDataNodeState*>(MReleaseAllocF(sizeof(sDataNodeState), 0x1));
  auto* entries = static_cast<sDataNodeEntry*>(MReleaseAllocF(count * sizeof(sDataNodeEntry), 0x1));
  if (!state || !entries) {
    MReleaseFreeF(entries);
    MReleaseFreeF(state);
    return;
  }
  state->entries = entries;
  uint32_t tracked = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Set before the node lookup, so a record without a node gets it too.
    entries[i].script = -1;
    const uint32_t type = records[i].ul_Flags;
    tag_sMiniNode* node = DataNodeOfRecord(model, i);
    if (!node) continue;
    if (type & kTypeTracked) {
      node->ul_Flags |= kNodeTracked;
      entries[i].flags |= (node->ul_Flags & kNodeMirrored) ? (DNODE_TRACKED | DNODE_MIRRORED) : DNODE_TRACKED;
      // A node that rides on a morphing face also marks the geometry it sits on.
      if (type & (kTypeOnParentMorph | kTypeOrientedMorph))
        if (tag_sNode* geometry = MeshDataOf(model, node)) geometry->ul_Flags |= kMeshHoldsMorphNode;
      ++tracked;
    }
    if (type & kTypeFlag8) node->ul_Flags |= kNodeType8;
    if (type & kTypeFlag10000) node->ul_Flags |= kNodeType10000;
    if (type & kTypeFlag2) state->flags |= 0x8;
    // A light on the node, white until a ride script colours it: the model's record carries no
    // colour.
    if (type & kTypeLight) {
      const float white[3] = {1.0f, 1.0f, 1.0f};
      entries[i].light = NewNodeLight(white);
    }
  }
  if (tracked) {
    // There is one matrix for each tracked node, not for each record. Without the block, flag 0x1
    // stays clear and KVProcessEmbeddedData leaves out the matrix walk, while lights still work.
    state->matrices = static_cast<sMatrix*>(MReleaseAllocF(tracked * sizeof(sMatrix), 0x1));
    if (state->matrices) state->flags |= 0x1, state->trackedCount = tracked;
  }
  // The state must be attached before the call below, which finds the entries through the mesh and
  // returns at once without them.
  mesh->dataNodes = state;
  KVSetupEmbeddedHeirarchy(mesh, V3E2At<tag_sMiniNode>(model->p_Root), model);
  // Matrices are dealt out in record order: if records 0, 2 and 3 are tracked, they get matrices
  // 0, 1 and 2.
  uint32_t next = 0;
  for (uint32_t i = 0; i < count && state->matrices; ++i)
    if (entries[i].flags & DNODE_TRACKED) entries[i].world = &state->matrices[next++];
}

// Returns 1 when neither the node nor anything below it is tracked, and marks such a node with
// kNodeSkip so that the per-frame walk passes over its whole branch. With a tracked child A and a
// plain leaf B under the root, B is marked while A and the root are not.
int KVSetupEmbeddedHeirarchy(tag_sMesh* mesh, tag_sMiniNode* node, tag_sV3E2Header* model) {
  if (!mesh || !mesh->dataNodes || !node) return 1;
  const int32_t record = RecordOfNode(model, node);
  sDataNodeEntry* entry = record >= 0 ? &mesh->dataNodes->entries[record] : nullptr;
  bool yes;
  if (!node->p_Child) {
    if (entry) entry->flags |= DNODE_LEAF;
    yes = !entry || !(entry->flags & DNODE_TRACKED);
  } else {
    bool childrenYes = true;
    // The loop does not stop at the first tracked child, because the remaining children still need
    // their own marks.
    for (auto* child = V3E2At<tag_sMiniNode>(node->p_Child); child; child = V3E2At<tag_sMiniNode>(child->p_Sibling))
      if (!KVSetupEmbeddedHeirarchy(mesh, child, model)) childrenYes = false;
    yes = childrenYes && !(entry && (entry->flags & DNODE_TRACKED));
  }
  if (yes) node->ul_Flags |= kNodeSkip;
  return yes ? 1 : 0;
}

// Frees from the inside out: the lights are reached through the entries, and the entries and
// matrices through the state. Clearing dataNodes makes a repeated call harmless and lets the mesh
// be initialised again.
void KVDestroyEmbeddedData(tag_sMesh* mesh) {
  if (!mesh || !mesh->dataNodes) return;
  sDataNodeState* state = mesh->dataNodes;
  const uint32_t count = mesh->model ? mesh->model->us_NumEmbedded : 0;
  for (uint32_t i = 0; i < count && state->entries; ++i) ReleaseNodeLight(state->entries[i].light);
  MReleaseFreeF(state->matrices);
  MReleaseFreeF(state->entries);
  MReleaseFreeF(state);
  mesh->dataNodes = nullptr;
}

// The per-frame step for a linked mesh: first the tracked matrices, walked from the root with an
// identity parent, then the lights.
void KVProcessEmbeddedData(tag_sMesh* mesh) {
  if (!mesh || !(mesh->flags & MESH_LINKED) || !mesh->dataNodes) return;
  if (mesh->dataNodes->flags & 0x1) {
    sMatrix identity;
    SetMatrixIdentity(&identity);
    DoWorldTransformsForEmbeddedData(V3E2At<tag_sMiniNode>(mesh->model->p_Root), mesh->model, &identity,
                                     mesh->dataNodes->entries, &identity);
  }
  // Lights light the park only from a mesh placed in it, not from one drawn in the interface or by
  // a matrix of its own.
  if (mesh->flags & (MESH_UI_SPACE | MESH_LOCAL_MATRIX)) return;
  // This does not depend on flag 0x1, so a model with light nodes but no tracked ones still has
  // its lights placed.
  for (uint32_t i = 0; i < mesh->model->us_NumEmbedded; ++i)
    if (sNodeLightParams* handle = mesh->dataNodes->entries[i].light)
      if (const tag_sMiniNode* node = DataNodeOfRecord(mesh->model, i)) PlaceNodeLight(handle, NodeWorld(node), mesh);
}

// Gives the mesh lights of its own in the colours of the handles it finds. Those handles are
// replaced without being released, so they must belong to another mesh; called on a mesh that owns
// its lights, this would lose them. The new lights start unlinked until KVProcessEmbeddedData
// places them.
void KVInstanceDataNodeLights(tag_sMesh* mesh) {
  if (!mesh || !mesh->dataNodes || !mesh->model) return;
  for (uint32_t i = 0; i < mesh->model->us_NumEmbedded; ++i) {
    sNodeLightParams*& handle = mesh->dataNodes->entries[i].light;
    if (handle) handle = NewNodeLight(handle->base);
  }
}

// The lights are kept, so the next KVProcessEmbeddedData on the linked mesh puts them back.
void KVUnlinkDataNodeLights(tag_sMesh* mesh) {
  if (!mesh || !mesh->dataNodes || !mesh->model) return;
  for (uint32_t i = 0; i < mesh->model->us_NumEmbedded; ++i) UnlinkNodeLight(mesh->dataNodes->entries[i].light);
}

// Frees the lights but leaves the rest of the state; the entries' null handles are then passed
// over by the other light functions.
void KVDestroyDataNodeLights(tag_sMesh* mesh) {
  if (!mesh || !mesh->dataNodes || !mesh->model) return;
  for (uint32_t i = 0; i < mesh->model->us_NumEmbedded; ++i) ReleaseNodeLight(mesh->dataNodes->entries[i].light);
}

void DoWorldTransformsForEmbeddedData(tag_sMiniNode* node, tag_sV3E2Header* model, const sMatrix* parent,
                                      sDataNodeEntry* entries, const sMatrix* accumulated) {
  if (!node) return;
  sMatrix world = node->s_Matrix;
  CombineMatricesNoWDest1st(&world, accumulated);
  const int32_t record = (node->ul_Flags & kNodeTracked) ? RecordOfNode(model, node) : -1;
  // A tracked entry whose bits under 0x2E are exactly DNODE_LEAF is not updated, so its matrix
  // keeps its last value.
  if (record >= 0 && (entries[record].flags & DNODE_TRACKED) && (entries[record].flags & 0x2E) != DNODE_LEAF) {
    const uint32_t type = RecordsOf(model)[record].ul_Flags;
    bool placed = true;
    // The face is followed just while the geometry is morphing; otherwise the node's own matrix,
    // already combined above, is what counts. A morph placement changes world itself, so the
    // node's children inherit it.
    if (type & (kTypeOnParentMorph | kTypeOrientedMorph)) {
      const tag_sNode* geometry = MeshDataOf(model, node);
      if (geometry && (geometry->ul_Flags & kMeshMorphing))
        placed = MorphPlacement(geometry, RecordsOf(model)[record].p_Attachment, parent,
                                (type & kTypeOrientedMorph) != 0, &world);
    }
    // When the face could not be used, the matrix of an earlier frame stays in place.
    if (placed && entries[record].world) *entries[record].world = world;
  }
  // Stale normals are renewed before the children are visited, because a child placed on this
  // node's faces reads them in MorphPlacement. The range check makes sure the node is a full one
  // before the cast.
  if ((node->ul_Flags & kNodeNormals) && (node->ul_Flags & kNodeNormalsStale) && model->p_Nodes &&
      kvl::ArenaOffset(node) >= model->p_Nodes &&
      kvl::ArenaOffset(node) < model->p_Nodes + model->us_NumFullNodes * sizeof(tag_sNode))
    RecalculateInvalidNodeFaceNormals(reinterpret_cast<tag_sNode*>(node));
  for (auto* child = V3E2At<tag_sMiniNode>(node->p_Child); child; child = V3E2At<tag_sMiniNode>(child->p_Sibling))
    if (!(child->ul_Flags & kNodeSkip)) DoWorldTransformsForEmbeddedData(child, model, &world, entries, &world);
}

// Builds axes from the face normal, the direction from the corner to the point, and their cross
// product, then turns them by the three angles stored with the morph data.
void CalculateOrientFromTrackMorph(const s3DPoint& corner, const s3DPoint& point, const s3DPoint& normal,
                                   uint32_t morphData, sMatrix* matrix) {
  s3DPoint u{point.x - corner.x, point.y - corner.y, point.z - corner.z};
  const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  u = {u.x / length, u.y / length, u.z / length};
  // When the point is the corner itself the length is 0 and the division gives NaN, so the
  // normal's components are shifted round instead. A normal of (0, 1, 0) gives u (0, 0, 1) and
  // side (1, 0, 0).
  if (std::isnan(u.x) || std::isnan(u.y) || std::isnan(u.z)) u = {normal.z, normal.x, normal.y};
  const s3DPoint side{normal.y * u.z - normal.z * u.y, normal.z * u.x - normal.x * u.z, normal.x * u.y - normal.y * u.x};
  SetLMatrixOrientation(matrix, &side, &normal, &u);
  // The angles sit the back distance before the morph data.
  const uint16_t back = V3E2At<uint16_t>(morphData)[1];
  // The distance is in bytes: morph data at offset 500 with a back distance of 12 has its angles
  // at 488.
  const float* angles = V3E2At<float>(morphData - back);
  sMatrix turn;
  SetMatrixIdentity(&turn);
  // Turns about different axes do not commute, so the order z, y, x must stay as it is.
  ZRotateLMatrixNoTrans(&turn, std::cos(angles[2]), std::sin(angles[2]));
  YRotateLMatrixNoTrans(&turn, std::cos(angles[1]), std::sin(angles[1]));
  XRotateLMatrixNoTrans(&turn, std::cos(angles[0]), std::sin(angles[0]));
  CombineMatricesNoWNoTransDest2nd(&turn, matrix);
}

// Gives null for a record out of range or without a light. The handle still belongs to the entry,
// so a pointer kept by the caller goes stale once the mesh's lights are destroyed.
sNodeLightParams* DataNodeLightHandle(const tag_sMesh* mesh, uint32_t record) {
  if (!mesh || !mesh->dataNodes || !mesh->model || record >= mesh->model->us_NumEmbedded) return nullptr;
  return mesh->dataNodes->entries[record].light;
}
