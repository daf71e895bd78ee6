// Game meshes over loaded models, their instances and their place in the engine's render grid.
#include "game/view/mesh_instancing.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/matrix.h"
#include "engine/models/mesh_load.h"
#include "engine/terrain/map_who.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/data_nodes.h"
#include "host/arena.h"
#include "host/tessel_system.h"

namespace {

constexpr uint32_t kHeaderBytes = sizeof(tag_sV3E2Header);
constexpr uint32_t kRootShort = 0x200, kBaseNode = 0x4000;
constexpr uint32_t kModelOwnTextures = 0x1000, kModelProcedural = 0x8;
constexpr uint32_t kGameOptionProcedural = 0x2000;
constexpr uint32_t kModelOwnRecords = 0x8000, kModelOwnRecordsAll = 0x10000;
// A texture record flagged 0x2 names a generated sign's picture record (22 bytes, its own flag 0x2:
// the pixels are made) instead of a file.
constexpr uint32_t kTextureSign = 0x2, kSignRecordBytes = 22;
constexpr uint32_t kNodeOwnUVs = 0x80, kNodePrivateVertices = 0x1000;

void UnlinkCells(tag_sMesh* mesh);

uint32_t Align8(uint32_t n) { return (n + 7u) & ~7u; }

uint32_t Offset(const void* p) { return kvl::ArenaPtr<const char>::OffsetOf(static_cast<const char*>(p)); }

// One pool of the model that an instance may own: where it was, where its copy is, its size.
struct Pool {
  uint32_t from = 0, to = 0, bytes = 0, record = 1;
  bool copied() const { return to != 0; }
  // A reference into the old pool moves to the same whole record of the copy.
  void Move(uint32_t& ref) const {
    if (!copied() || ref < from || ref >= from + bytes) return;
    ref = to + (ref - from) / record * record;
  }
};

}  // namespace

void InitialiseInstancing(uint32_t) {}

int InstanceMesh(tag_sMesh* master, void*, uint32_t flags, tag_sMesh** out, uint32_t disableCode) {
  if (out) *out = nullptr;
  if (!master || !master->model || !out) return 0;
  const tag_sV3E2Header* model = master->model;
  if ((flags & INSTANCE_TEXTURES) || (model->ul_Flags & kModelOwnTextures) ||
      ((model->ul_Flags & kModelProcedural) && (gGameOptions & kGameOptionProcedural)))
    flags |= INSTANCE_FACE_TEXTURES | INSTANCE_TEXTURES;
  if (flags & INSTANCE_VERTICES) flags |= INSTANCE_NODES | INSTANCE_VERTICES_MARK;

  const uint32_t fullCount = model->us_NumFullNodes;
  const uint32_t miniCount = model->us_NumNodes > fullCount ? model->us_NumNodes - fullCount : 0;
  const auto* root = V3E2At<tag_sMiniNode>(model->p_Root);
  const uint32_t rootBytes = root && (root->ul_Flags & kRootShort) ? sizeof(tag_sMiniNode) : sizeof(tag_sNode);

  // Lay out the block: mesh record, header, then each owned pool.
  uint32_t size = Align8(sizeof(tag_sMesh));
  const uint32_t headerAt = size;
  size = Align8(size + kHeaderBytes);
  Pool full, mini, rootPool, vertices, normals, faces, faceTextures, uvs, textures;
  auto reserve = [&](Pool& pool, uint32_t from, uint32_t bytes, uint32_t record) {
    if (!from || !bytes) return;
    pool.from = from, pool.bytes = bytes, pool.record = record, pool.to = size;  // relative for now
    size = Align8(size + bytes);
  };
  if (flags & INSTANCE_NODES) {
    reserve(full, model->p_Nodes, fullCount * sizeof(tag_sNode), sizeof(tag_sNode));
    reserve(mini, model->p_MiniNodes, miniCount * sizeof(tag_sMiniNode), sizeof(tag_sMiniNode));
  } else {
    reserve(rootPool, model->p_Root, rootBytes, rootBytes);
  }
  if (flags & INSTANCE_VERTICES) reserve(vertices, model->p_Positions, model->us_NumPositionBlocks * 48u, 48);
  if (flags & INSTANCE_NORMALS) reserve(normals, model->p_Normals, model->us_NumNormals * 12u, 12);
  if (flags & INSTANCE_FACES) reserve(faces, model->p_Faces, model->us_NumFaces * 8u, 8);
  if (flags & INSTANCE_FACE_TEXTURES) reserve(faceTextures, model->p_FaceSets, model->us_NumFaceSets * 16u, 16);
  if (flags & INSTANCE_UVS) reserve(uvs, model->p_UVs, model->us_NumUVBlocks * 32u, 32);
  if (flags & INSTANCE_TEXTURES) reserve(textures, model->p_Textures, model->us_NumTextures * 8u, 8);
  Pool textureRecords;
  uint32_t signsAt = 0, signBytes = 0;
  if (model->ul_Flags & (kModelOwnRecords | kModelOwnRecordsAll)) {
    reserve(textureRecords, model->p_TextureInfo, model->us_NumTextures * 16u, 16);
    // Room for the sign picture records the copied texture records will own: one per generated
    // sign, or the model's pair of them.
    const auto* infos = V3E2At<sTextureInfo>(model->p_TextureInfo);
    if (model->ul_Flags & kModelOwnRecordsAll) {
      for (uint32_t t = 0; infos && t < model->us_NumTextures; ++t)
        if (infos[t].ul_Flags & kTextureSign) signBytes += kSignRecordBytes;
    } else {
      signBytes = 2 * kSignRecordBytes;
    }
    if (!textureRecords.bytes) signBytes = 0;
    signsAt = size;
    size = Align8(size + signBytes);
  }
  // With 0x10 alone each copied full node marked 0x80 gets texture-coordinate blocks of its own.
  const bool nodeUVs = (flags & INSTANCE_NODE_UVS) && !(flags & INSTANCE_UVS);
  const uint32_t nodeUVsAt = size;
  auto ownsUVs = [&](const tag_sNode* node) { return nodeUVs && (node->ul_Flags & kNodeOwnUVs) && node->p_UVs; };
  auto uvBytes = [](const tag_sNode* node) { return (node->us_NumVertices / 4u + 1u) * 32u; };
  if (nodeUVs) {
    const auto* fullNodes = V3E2At<tag_sNode>(model->p_Nodes);
    if (full.bytes) {
      for (uint32_t i = 0; i < fullCount; ++i)
        if (ownsUVs(fullNodes + i)) size += uvBytes(fullNodes + i);
    } else if (rootPool.bytes == sizeof(tag_sNode) && ownsUVs(V3E2At<tag_sNode>(model->p_Root))) {
      size += uvBytes(V3E2At<tag_sNode>(model->p_Root));
    }
    size = Align8(size);
  }
  // The data-node state with its entries and matrices.
  const sDataNodeState* nodes = master->dataNodes;
  uint32_t stateAt = 0, entriesAt = 0, matricesAt = 0;
  if (nodes) {
    stateAt = size;
    size = Align8(size + sizeof(sDataNodeState));
    entriesAt = size;
    size = Align8(size + model->us_NumEmbedded * sizeof(sDataNodeEntry));
    matricesAt = size;
    size = Align8(size + nodes->trackedCount * sizeof(sMatrix));
  }

  auto* block = static_cast<char*>(MReleaseAllocF(size, 0x1));
  if (!block) return 0;
  const uint32_t base = Offset(block);
  for (Pool* pool : {&full, &mini, &rootPool, &vertices, &normals, &faces, &faceTextures, &uvs, &textures,
                     &textureRecords}) {
    if (!pool->copied()) continue;
    std::memcpy(block + pool->to, V3E2At<char>(pool->from), pool->bytes);
    pool->to += base;
  }

  auto* mesh = reinterpret_cast<tag_sMesh*>(block);
  *mesh = *master;
  auto* header = reinterpret_cast<tag_sV3E2Header*>(block + headerAt);
  std::memcpy(header, model, kHeaderBytes);
  mesh->model = header;
  mesh->engineMesh = nullptr;
  mesh->sharedEngineMesh = nullptr;
  mesh->engineMeshCount = 0;
  mesh->textureHandle = nullptr;
  mesh->dataNodes = nullptr;  // the copy below, when the master has one
  mesh->flags &= ~(MESH_LINKED | MESH_LOCAL_MATRIX | MESH_UI_SPACE);
  mesh->master = master->master ? master->master : master;
  mesh->block = block;
  mesh->baseNode = nullptr;
  mesh->linkedOverCells = 0;
  mesh->instanceFlags = flags;

  // Every node reference moves with the node tables; the pool references with their pools.
  auto moveNodeRef = [&](uint32_t& ref) {
    full.Move(ref);
    mini.Move(ref);
    rootPool.Move(ref);
  };
  auto fixMini = [&](tag_sMiniNode* node) {
    moveNodeRef(node->p_Parent);
    moveNodeRef(node->p_Sibling);
    moveNodeRef(node->p_Child);
    if (node->ul_Flags & kBaseNode) mesh->baseNode = node;
  };
  uint32_t uvCursor = nodeUVsAt;
  auto fixFull = [&](tag_sNode* node) {
    fixMini(node);
    vertices.Move(node->p_Positions);
    normals.Move(node->p_Normals);
    faces.Move(node->p_Faces);
    faceTextures.Move(node->p_FaceSets);
    uvs.Move(node->p_UVs);
    if (ownsUVs(node)) {
      // The master's blocks as far as its pool goes; the rest stays zero.
      const uint32_t bytes = uvBytes(node);
      const uint32_t poolEnd = model->p_UVs + model->us_NumUVBlocks * 32u;
      const uint32_t from = node->p_UVs;
      const uint32_t copied = from >= model->p_UVs && from < poolEnd ? std::min(bytes, poolEnd - from) : 0;
      if (copied) std::memcpy(block + uvCursor, V3E2At<char>(from), copied);
      node->p_UVs = base + uvCursor;
      uvCursor += bytes;
    }
  };
  if (full.copied())
    for (uint32_t i = 0; i < fullCount; ++i) fixFull(V3E2At<tag_sNode>(full.to) + i);
  if (mini.copied())
    for (uint32_t i = 0; i < miniCount; ++i) fixMini(V3E2At<tag_sMiniNode>(mini.to) + i);
  if (rootPool.copied()) {
    if (rootBytes == sizeof(tag_sNode))
      fixFull(V3E2At<tag_sNode>(rootPool.to));
    else
      fixMini(V3E2At<tag_sMiniNode>(rootPool.to));
  }
  if (full.copied()) header->p_Nodes = full.to;
  if (mini.copied()) header->p_MiniNodes = mini.to;
  moveNodeRef(header->p_Root);
  vertices.Move(header->p_Positions);
  normals.Move(header->p_Normals);
  faces.Move(header->p_Faces);
  faceTextures.Move(header->p_FaceSets);
  uvs.Move(header->p_UVs);
  textures.Move(header->p_Textures);
  textureRecords.Move(header->p_TextureInfo);
  // A copied sign texture gets its own sign picture record, not yet generated, so the instance's
  // sign is drawn afresh instead of sharing the master's.
  if (textureRecords.copied()) {
    auto* infos = V3E2At<sTextureInfo>(textureRecords.to);
    uint32_t cursor = signsAt;
    for (uint32_t t = 0; t < model->us_NumTextures; ++t) {
      sTextureInfo& info = infos[t];
      if (!(info.ul_Flags & kTextureSign) || !info.p_Names || cursor + kSignRecordBytes > signsAt + signBytes) continue;
      char* copy = block + cursor;
      std::memcpy(copy, V3E2At<char>(info.p_Names), kSignRecordBytes);
      uint32_t signFlags;
      std::memcpy(&signFlags, copy, 4);
      signFlags &= ~kTextureSign;
      std::memcpy(copy, &signFlags, 4);
      info.p_Names = base + cursor;
      cursor += kSignRecordBytes;
    }
  }
  if (faceTextures.copied())
    for (uint32_t i = 0; i < model->us_NumFaceSets; ++i) textures.Move(V3E2At<sFaceSet>(faceTextures.to)[i].p_Texture);

  if (nodes) {
    auto* state = reinterpret_cast<sDataNodeState*>(block + stateAt);
    *state = *nodes;
    state->entries = reinterpret_cast<sDataNodeEntry*>(block + entriesAt);
    std::memcpy(state->entries, nodes->entries, model->us_NumEmbedded * sizeof(sDataNodeEntry));
    state->matrices = nodes->trackedCount ? reinterpret_cast<sMatrix*>(block + matricesAt) : nullptr;
    if (state->matrices) std::memcpy(state->matrices, nodes->matrices, nodes->trackedCount * sizeof(sMatrix));
    uint32_t next = 0;
    for (uint32_t i = 0; i < model->us_NumEmbedded; ++i)
      if (state->entries[i].world && next < state->trackedCount) state->entries[i].world = &state->matrices[next++];
    mesh->dataNodes = state;
    KVInstanceDataNodeLights(mesh);
  }
  if (flags & INSTANCE_HIDE_EXCEPT)
    DisableDataNodesRenderExcept(header, disableCode);
  else
    DisableDataNodesRender(header, disableCode);
  *out = mesh;
  return 1;
}

void DestroyMeshInstance(tag_sMesh* instance, void*, uint32_t) {
  if (!instance) return;
  if (instance->flags & MESH_LINKED) DisableMeshDraw(instance);
  // Its data-node state lies in its block, but its lights are its own.
  KVDestroyDataNodeLights(instance);
  DestroyEngineMesh(instance);
  MReleaseFreeF(instance->block);
}

tag_sMesh* CreateMeshFromV3E2Header(tag_sV3E2Header* model) {
  if (!model) return nullptr;
  auto* mesh = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
  if (mesh) mesh->model = model;
  return mesh;
}

void DestroyMeshHeader(tag_sV3E2Header* model) { FreeV3E2Header(model); }

namespace {
// A loaded model's record starts with no placement of its own.
tag_sMesh* LoadedMeshRecord(tag_sV3E2Header* model) {
  tag_sMesh* mesh = CreateMeshFromV3E2Header(model);
  if (mesh) SetMatrixIdentity(&mesh->local);
  return mesh;
}
// The engine loads models but the record over each is the game's: registered as the program
// starts, before anything loads.
const bool kMeshRecordsRegistered = [] {
  SetMeshRecordCalls({&LoadedMeshRecord, &CreateEngineMesh});
  return true;
}();
}  // namespace

void DestroyMesh(tag_sMesh* master) {
  if (!master) return;
  if (master->flags & MESH_LINKED) DisableMeshDraw(master);
  DestroyEngineMesh(master);
  if (master->engineMeshCount == 0) {
    delete master->sharedEngineMesh;
    master->sharedEngineMesh = nullptr;
  }
  // Private vertex buffers live outside the model's block; the base node's is not this mesh's.
  if (tag_sV3E2Header* model = master->model) {
    auto* nodes = V3E2At<tag_sNode>(model->p_Nodes);
    const uint32_t start = model->p_Block, end = start ? start + static_cast<uint32_t>(kvl::ArenaSize(V3E2At<void>(start))) : 0;
    for (uint32_t i = 0; nodes && i < model->us_NumFullNodes; ++i) {
      tag_sNode& node = nodes[i];
      if (!(node.ul_Flags & kNodePrivateVertices) || !node.p_Positions || &node == master->baseNode) continue;
      if (node.p_Positions >= start && node.p_Positions < end) continue;
      NS_Tessel::GlobalFree(V3E2At<void>(node.p_Positions));
      node.p_Positions = 0;
    }
  }
  KVDestroyEmbeddedData(master);
  FreeV3E2Header(master->model);
  NS_Tessel::GlobalFree(master);
}

int CreateEngineMesh(tag_sMesh* mesh) {
  if (!mesh || !mesh->model) return 0;
  if (!mesh->engineMesh) {
    mesh->engineMesh = new (std::nothrow) CMesh;
    if (!mesh->engineMesh) return 0;
    ++(mesh->master ? mesh->master : mesh)->engineMeshCount;
  }
  return mesh->engineMesh->Init(mesh->model);
}

void DestroyEngineMesh(tag_sMesh* mesh) {
  if (!mesh || !mesh->engineMesh) return;
  // The grid must not keep a deleted mesh: the cells it was linked over go first.
  UnlinkCells(mesh);
  if (mesh->flags & MESH_LINKED) DisableMeshDraw(mesh);
  tag_sMesh* owner = mesh->master ? mesh->master : mesh;
  if (owner->engineMeshCount) --owner->engineMeshCount;
  delete mesh->engineMesh;
  mesh->engineMesh = nullptr;
}

int32_t MeshLinkClass(const tag_sMesh* mesh) {
  if (mesh->flags & MESH_UI_SPACE) return 16;
  return (mesh->flags & MESH_LOCAL_MATRIX) ? 32 : 112;
}

namespace {

// The render grid takes the engine mesh; a mesh without one (or without a grid) keeps only its
// flags, matrix and rectangle, and is linked when drawn again.
CMapWho* Grid(const tag_sMesh* mesh) { return mesh->engineMesh ? gei_MapWho : nullptr; }

// A cell rectangle is z then x: x picks the column, z the row.
void LinkCells(tag_sMesh* mesh) {
  if (CMapWho* grid = Grid(mesh))
    grid->Link(mesh->linkLow[1], mesh->linkLow[0], mesh->linkHigh[1], mesh->linkHigh[0], mesh->engineMesh, 0);
  mesh->linkedOverCells = 1;
}

void UnlinkCells(tag_sMesh* mesh) {
  if (!mesh->linkedOverCells) return;
  if (CMapWho* grid = Grid(mesh))
    grid->Unlink(mesh->linkLow[1], mesh->linkLow[0], mesh->linkHigh[1], mesh->linkHigh[0], mesh->engineMesh);
  mesh->linkedOverCells = 0;
}

}  // namespace

void EnableMeshDraw(tag_sMesh* mesh) {
  if (!mesh) return;
  if (CMapWho* grid = Grid(mesh)) grid->Link(mesh->engineMesh, 112);
  mesh->flags |= MESH_LINKED;
}

void EnableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]) {
  if (!mesh) return;
  mesh->linkLow[0] = low[0], mesh->linkLow[1] = low[1];
  mesh->linkHigh[0] = high[0], mesh->linkHigh[1] = high[1];
  LinkCells(mesh);
  mesh->flags |= MESH_LINKED;
}

void EnableMeshDraw(tag_sMesh* mesh, const sMatrix* matrix, int ui) {
  if (!mesh) return;
  UpdateMeshLocalMatrix(mesh, matrix);
  mesh->flags |= ui ? (MESH_LINKED | MESH_UI_SPACE) : (MESH_LINKED | MESH_LOCAL_MATRIX);
  if (CMapWho* grid = Grid(mesh)) grid->Link(mesh->engineMesh, MeshLinkClass(mesh));
}

void UpdateMeshLocalMatrix(tag_sMesh* mesh, const sMatrix* matrix) {
  if (!mesh || !matrix) return;
  mesh->local = *matrix;
  // Without the engine's math unit nothing is drawn: the matrix waits in the game mesh.
  if (mesh->engineMesh && gei_MathUnit) mesh->engineMesh->SetLocalMatrix(1, *matrix);
}

void DisableMeshDraw(tag_sMesh* mesh) {
  if (!mesh) return;
  KVUnlinkDataNodeLights(mesh);
  if (CMapWho* grid = Grid(mesh); grid && (mesh->flags & MESH_LINKED)) grid->Unlink(mesh->engineMesh, MeshLinkClass(mesh));
  mesh->flags &= ~(MESH_LINKED | MESH_LOCAL_MATRIX | MESH_UI_SPACE);
}

void DisableMeshDraw(tag_sMesh* mesh, const int16_t low[2], const int16_t high[2]) {
  if (!mesh) return;
  KVUnlinkDataNodeLights(mesh);
  if (CMapWho* grid = Grid(mesh); grid && low && high)
    grid->Unlink(low[1], low[0], high[1], high[0], mesh->engineMesh);
  mesh->linkedOverCells = 0;
  mesh->flags &= ~MESH_LINKED;
}

bool PylonCellsOfRideSet(const tag_sRideAnimSet* set, uint16_t rect[4]) {
  if (!set || !set->master || (set->flags & RSET_OVER_CELLS)) return false;
  rect[0] = static_cast<uint16_t>(set->cellMin.z);
  rect[1] = static_cast<uint16_t>(set->cellMin.x);
  rect[2] = static_cast<uint16_t>(set->cellMax.z);
  rect[3] = static_cast<uint16_t>(set->cellMax.x);
  return true;
}

void PortDrawCoasterPylon(tag_sRideAnimSet* set) {
  if (!set || !set->mesh) return;
  // The frame render asks the rides where a pylon drawn from the world list stands.
  gRideAnimSetPylonCells = PylonCellsOfRideSet;
  tag_sMesh* mesh = set->mesh;
  if (mesh->engineMesh) mesh->engineMesh->mps_RideAnimSet = set;
  if (!(set->flags & RSET_OVER_CELLS)) return;
  if (mesh->flags & MESH_LINKED) {
    const int16_t low[2] = {set->cellMin.z, set->cellMin.x}, high[2] = {set->cellMax.z, set->cellMax.x};
    DisableMeshDraw(mesh, low, high);
    EnableMeshDraw(mesh);
  }
  set->flags &= ~RSET_OVER_CELLS;
}

void SetMeshInUISpace(tag_sMesh* mesh) {
  if (mesh && mesh->model) mesh->model->ul_Flags |= MODEL_INTERFACE;
}

void SetMeshPosition(tag_sMesh* mesh, float x, float y, float z) {
  auto* root = mesh && mesh->model ? V3E2At<tag_sMiniNode>(mesh->model->p_Root) : nullptr;
  if (!root) return;
  root->s_Matrix.m[12] = x, root->s_Matrix.m[13] = y, root->s_Matrix.m[14] = z;
}

void ScaleMesh(tag_sMesh* mesh, const s3DPoint& scale) {
  auto* root = mesh && mesh->model ? V3E2At<tag_sMiniNode>(mesh->model->p_Root) : nullptr;
  if (!root) return;
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) root->s_Matrix.m[row * 4 + c] *= s[c];
}
