// Dynamic mesh sets: texture sets, built models, their drawing, instances and animation copies.
#include "game/view/mesh_wrappers.h"

#include <cstring>

#include "engine/models/mesh_load.h"
#include "game/shell/korvoland.h"
#include "game/view/mesh_instancing.h"
#include "host/arena.h"
#include "host/tessel_system.h"

namespace {

// Turns a set's sub-mesh counts into one model block with a game mesh and an engine mesh over it,
// then draws, copies and frees the result. DMCreateMesh lays out the pools and hands back typed
// views of them without writing any geometry. Drawing notes in the set how the mesh was linked, so
// that freeing can unlink it the same way. Meshes and instances over one texture set share its
// records through useCount, and the last release frees them. Links inside the blocks are arena
// offsets, with 0 for an absent part. InstanceAnim stands apart and copies animations.
constexpr uint32_t kNameBytes = 20;
constexpr uint32_t kSubMeshNodeFlags = 0x80800;
constexpr uint32_t kModelFlags = 0x21;

// Rounds up to a multiple of 8 and leaves multiples alone: 10 becomes 17 & ~7, which is 16.
uint32_t Align8(uint32_t n) { return (n + 7u) & ~7u; }
// Four elements share a block and a part-filled one counts whole: 5 gives 2, 4 gives 1, 0 gives 0.
uint32_t Blocks(uint32_t n) { return (n + 3u) / 4u; }
uint32_t Offset(const void* p) { return p ? kvl::ArenaOffset(p) : 0; }

void Identity(sMatrix& m) {
  std::memset(&m, 0, sizeof m);
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

// Without the flag the vertices need a normal each on top of the counted ones: 10 normals and 24
// vertices give 34, or 10 with the flag set. Sizing and filling both go through here, so the two
// passes agree.
uint32_t NormalCount(const sDSubMesh& sub) {
  return sub.numNormals + ((sub.flags & DSUBMESH_NORMALS_UNCOUNTED) ? 0 : sub.numVertices);
}

// The shared texture records with a 20-byte name block each; null when memory runs out.
sTextureInfo* MakeTextureRecords(const sDTextureSet& textures) {
  const uint32_t count = textures.textureCount;
  auto* records = static_cast<sTextureInfo*>(MReleaseAllocF(count * sizeof(sTextureInfo), 0x1));
  if (!records) return nullptr;
  for (uint32_t t = 0; t < count; ++t) {
    auto* name = static_cast<char*>(MReleaseAllocF(kNameBytes, 0x1));
    if (!name) {
      // Records before t already hold a name block, so a failure at t = 2 gives back names 0 and 1
      // before the array itself.
      for (uint32_t k = 0; k < t; ++k) MReleaseFreeF(V3E2At<char>(records[k].p_Names));
      MReleaseFreeF(records);
      return nullptr;
    }
    const char* from = textures.names[t].name ? textures.names[t].name : "";
    std::strncpy(name, from, kNameBytes - 1);
    records[t].us_NumNames = 1;
    records[t].p_Names = Offset(name);
  }
  return records;
}

void FreeTextureRecords(sDTextureSet* textures) {
  if (!textures->records) return;
  for (uint32_t t = 0; t < textures->textureCount; ++t) MReleaseFreeF(V3E2At<char>(textures->records[t].p_Names));
  MReleaseFreeF(textures->records);
  // The null sends the next DMCreateMesh over this texture set down the path that makes fresh
  // records.
  textures->records = nullptr;
}

// One mesh less over the texture set: the last one frees the records and their names.
void ReleaseTextureUse(sDTextureSet* textures) {
  // A count already at 0 stays there, so an extra release can't free the records twice.
  if (!textures || textures->useCount <= 0) return;
  if (--textures->useCount == 0) FreeTextureRecords(textures);
}

// With several sub-meshes node 0 is their common parent, so sub-mesh i sits at node i + 1; a lone
// sub-mesh is node 0 itself. A set with no sub-meshes still has its one node, reached as i = 0.
tag_sNode* NodeOf(const tag_sV3E2Header* model, uint32_t subMeshes, uint32_t i) {
  if (!model || i >= (subMeshes ? subMeshes : 1)) return nullptr;
  return V3E2At<tag_sNode>(model->p_Nodes) + (subMeshes > 1 ? 1 + i : i);
}

// The set's views of its model's pools and of each sub-mesh's node.
void TakeViews(tag_sDMeshSet* set) {
  const tag_sV3E2Header* model = set->model;
  set->positions = V3E2At<sVertexPosnSet>(model->p_Positions);
  set->normals = V3E2At<s3DPoint>(model->p_Normals);
  set->uvs = V3E2At<float>(model->p_UVs);
  set->faces = V3E2At<sFace>(model->p_Faces);
  for (uint32_t i = 0; i < set->numSubMeshes; ++i) {
    sDSubMesh& sub = set->subMeshes[i];
    // The node pointers belong to one model, so they must be taken again whenever the set gets a
    // different one, as an instance does.
    sub.node = NodeOf(model, set->numSubMeshes, i);
    sub.faceSets = sub.node ? V3E2At<sFaceSet>(sub.node->p_FaceSets) : nullptr;
  }
}

}  // namespace

int DMLoadTextures(sDTextureSet*) { return 1; }

void DMFreeTextures(sDTextureSet* textures) {
  if (textures) textures->flags &= ~DTEXTURES_LOADED;
}

tag_sNode* DMSubMeshNode(const tag_sDMeshSet* set, uint32_t i) {
  return set && (set->flags & DMESH_BUILT) ? NodeOf(set->model, set->numSubMeshes, i) : nullptr;
}

int DMCreateMesh(tag_sDMeshSet* set, sDTextureSet* textures, const char* name, uint32_t buildFlags) {
  if (!set || !textures || (set->numSubMeshes && !set->subMeshes)) return 0;
  if (textures->textureCount && !textures->names) return 0;
  const uint32_t subs = set->numSubMeshes;
  // Three sub-meshes make four nodes, the parent and its children; one or none makes a single
  // node.
  const uint32_t nodes = subs > 1 ? subs + 1 : 1;
  const uint32_t textureCount = textures->textureCount;
  // Each sub-mesh's positions and texture coordinates start on a block of their own.
  uint32_t positionBlocks = 0, uvBlocks = 0, faces = 0, faceSets = 0, normals = 0, lists = 0;
  // This pass adds up what the filling loop further down will hand out. Any change to a rounding
  // or a count here must be made there too, or the cursors run past their parts.
  for (uint32_t i = 0; i < subs; ++i) {
    const sDSubMesh& sub = set->subMeshes[i];
    positionBlocks += Blocks(sub.numVertices);
    uvBlocks += Blocks(sub.numUVs);
    faces += sub.numFaces;
    faceSets += sub.numFaceSets;
    normals += NormalCount(sub);
    lists += Align8(sub.numVertices * 2);
  }
  // The model keeps these totals in 16-bit fields. Checking before the first allocation means
  // there is nothing to undo.
  if (positionBlocks > 0xFFFF || uvBlocks > 0xFFFF || faces > 0xFFFF || faceSets > 0xFFFF || normals > 0xFFFF ||
      textureCount > 0xFFFF)
    return 0;

  // Each part's offset is noted as the size grows: header, nodes, texture references, positions,
  // normals, texture coordinates, faces, face sets, vertex lists. The rounding after the texture
  // references and the normals puts the part that follows on an 8-byte offset.
  uint32_t size = Align8(sizeof(tag_sV3E2Header));
  const uint32_t nodesAt = size;
  size += nodes * sizeof(tag_sNode);
  const uint32_t refsAt = size;
  size = Align8(size + textureCount * sizeof(sTexture));
  const uint32_t positionsAt = size;
  size += positionBlocks * sizeof(sVertexPosnSet);
  const uint32_t normalsAt = size;
  size = Align8(size + normals * sizeof(s3DPoint));
  const uint32_t uvsAt = size;
  size += uvBlocks * 32;
  const uint32_t facesAt = size;
  size += faces * sizeof(sFace);
  const uint32_t faceSetsAt = size;
  size += faceSets * sizeof(sFaceSet);
  const uint32_t listsAt = size;
  size += lists;

  auto* block = static_cast<char*>(MReleaseAllocF(size, 0x1));
  if (!block) return 0;
  // The texture records are the set's, so they outlive whichever mesh made them.
  const bool shared = textures->records != nullptr;
  if (!shared && textureCount) {
    textures->records = MakeTextureRecords(*textures);
    if (!textures->records) {
      MReleaseFreeF(block);
      return 0;
    }
  }
  auto* model = reinterpret_cast<tag_sV3E2Header*>(block);
  // The mesh is made while the model is still unfilled. It is the last step that can turn the
  // build back, so a failure leaves the set's own fields untouched.
  tag_sMesh* mesh = CreateMeshFromV3E2Header(model);
  if (!mesh) {
    // Only records made by this call are dropped; shared ones still serve other meshes.
    if (!shared) FreeTextureRecords(textures);
    MReleaseFreeF(block);
    return 0;
  }
  if (shared) {
    ++textures->useCount;
  } else {
    textures->useCount = 1;
    // Marks the set whose build made the records. Their release goes by useCount and not by this
    // flag.
    set->flags |= DMESH_OWNS_TEXTURES;
  }
  textures->flags |= DTEXTURES_LOADED;

  model->ul_Magic = V3E2_MAGIC;
  model->ul_MeshVersion = V3E2_MESHVERSION;
  model->ul_AnimVersion = V3E2_ANIMVERSION;
  if (name) std::strncpy(model->ac_Name, name, sizeof model->ac_Name - 1);
  model->ul_Flags = kModelFlags | ((set->flags & DMESH_UI_SPACE) ? MODEL_INTERFACE : 0) |
                    ((buildFlags & DMBUILD_DRAW_LATE) ? MODEL_DRAWLATE : 0);
  model->us_NumTextures = static_cast<uint16_t>(textureCount);
  model->us_NumPositionBlocks = static_cast<uint16_t>(positionBlocks);
  model->us_NumUVBlocks = static_cast<uint16_t>(uvBlocks);
  model->us_NumFaceSets = static_cast<uint16_t>(faceSets);
  model->us_NumFaces = static_cast<uint16_t>(faces);
  model->us_NumNodes = model->us_NumFullNodes = static_cast<uint16_t>(nodes);
  model->us_NumNormals = static_cast<uint16_t>(normals);
  const uint32_t base = Offset(block);
  // An empty part gets 0 rather than the offset where the next part begins, so it can't be
  // mistaken for that part's data.
  auto at = [&](uint32_t offset, uint32_t count) { return count ? base + offset : 0u; };
  model->p_Nodes = model->p_Root = base + nodesAt;
  model->p_Textures = at(refsAt, textureCount);
  model->p_TextureInfo = textureCount ? Offset(textures->records) : 0;
  model->p_Positions = at(positionsAt, positionBlocks);
  model->p_Normals = at(normalsAt, normals);
  model->p_UVs = at(uvsAt, uvBlocks);
  model->p_Faces = at(facesAt, faces);
  model->p_FaceSets = at(faceSetsAt, faceSets);
  model->p_Self = base;
  model->p_Block = base;

  auto* refs = reinterpret_cast<sTexture*>(block + refsAt);
  for (uint32_t t = 0; t < textureCount; ++t) refs[t].us_TextureFlags = static_cast<uint16_t>(textures->names[t].flags);

  auto* nodeTable = reinterpret_cast<tag_sNode*>(block + nodesAt);
  for (uint32_t n = 0; n < nodes; ++n) Identity(nodeTable[n].s_Matrix);
  if (subs > 1) {
    // Node 0 links to the first child and the children chain through their siblings: with three
    // sub-meshes 1 leads to 2, 2 to 3, and 3 is given no sibling.
    nodeTable[0].p_Child = base + nodesAt + sizeof(tag_sNode);
    for (uint32_t i = 1; i < nodes; ++i) {
      nodeTable[i].p_Parent = base + nodesAt;
      if (i + 1 < nodes) nodeTable[i].p_Sibling = base + nodesAt + (i + 1) * sizeof(tag_sNode);
    }
  }
  // The cursors are offsets from the start of the block, like the part offsets they begin at; the
  // at helper adds the base when a node stores one.
  uint32_t positionCursor = positionsAt, uvCursor = uvsAt, faceCursor = facesAt, setCursor = faceSetsAt,
           normalCursor = normalsAt, listCursor = listsAt;
  for (uint32_t i = 0; i < subs; ++i) {
    const sDSubMesh& sub = set->subMeshes[i];
    tag_sNode& node = nodeTable[subs > 1 ? i + 1 : 0];
    node.ul_Flags = kSubMeshNodeFlags;
    node.us_NumPositions = node.us_NumVertices = static_cast<uint16_t>(sub.numVertices);
    node.us_NumFaceSets = static_cast<uint16_t>(sub.numFaceSets);
    node.us_NumFaces = static_cast<uint16_t>(sub.numFaces);
    node.p_Positions = at(positionCursor, sub.numVertices);
    node.p_Normals = at(normalCursor, NormalCount(sub));
    node.p_UVs = at(uvCursor, sub.numUVs);
    node.p_Faces = at(faceCursor, sub.numFaces);
    node.p_FaceSets = at(setCursor, sub.numFaceSets);
    node.p_VertexPositions = at(listCursor, sub.numVertices);
    node.s_Box = sub.tail.box;
    std::memcpy(node.c_Area, sub.tail.area, sizeof node.c_Area);
    // With this flag vertex v uses position v. Without it the list has its room but no entries are
    // written here.
    if (buildFlags & DMBUILD_IDENTITY_LISTS) {
      auto* list = reinterpret_cast<uint16_t*>(block + listCursor);
      for (uint32_t v = 0; v < sub.numVertices; ++v) list[v] = static_cast<uint16_t>(v);
    }
    // Steps by whole blocks, as in the sizing: a sub-mesh of 5 vertices uses 2 blocks and the next
    // one starts on the third.
    positionCursor += Blocks(sub.numVertices) * sizeof(sVertexPosnSet);
    uvCursor += Blocks(sub.numUVs) * 32;
    faceCursor += sub.numFaces * sizeof(sFace);
    setCursor += sub.numFaceSets * sizeof(sFaceSet);
    normalCursor += NormalCount(sub) * sizeof(s3DPoint);
    // Lists hold two bytes a vertex, rounded up: 5 vertices take 10 bytes and move the cursor by
    // 16.
    listCursor += Align8(sub.numVertices * 2);
  }

  set->model = model;
  set->mesh = mesh;
  set->numTextures = textureCount;
  set->textures = textures;
  set->flags |= (buildFlags & DMBUILD_IDENTITY_LISTS) ? (DMESH_BUILT | DMESH_IDENTITY_LISTS) : DMESH_BUILT;
  // Needs set->model, assigned just above, and the offsets already stored in the model and its
  // nodes.
  TakeViews(set);
  if (textureCount) CorrectDTexturePaths(textures, set);
  // Comes last, once the model's tables and node links are filled in.
  CreateEngineMesh(mesh);
  return 1;
}

void DMEnableMeshRender(tag_sDMeshSet* set) {
  if (!set || !set->mesh) return;
  if (set->matrix)
    EnableMeshDraw(set->mesh, set->matrix, 0);
  else
    EnableMeshDraw(set->mesh);
  // Unrender reads this to choose the matching way out, so it has to follow the latest kind of
  // link.
  set->overCells = 0;
  set->flags |= DMESH_RENDERING;
}

void DMEnableMeshRender(tag_sDMeshSet* set, const int16_t low[2], const int16_t high[2]) {
  if (!set || !set->mesh || !low || !high) return;
  EnableMeshDraw(set->mesh, low, high);
  // The rectangle is copied because taking the mesh out later needs the same cells, when the
  // caller's arrays may be gone.
  set->cellLow[0] = low[0], set->cellLow[1] = low[1], set->cellHigh[0] = high[0], set->cellHigh[1] = high[1];
  set->overCells = 1;
  set->flags |= DMESH_RENDERING;
}

void DMDisableMeshRender(tag_sDMeshSet* set) {
  if (!set) return;
  if (set->mesh) DisableMeshDraw(set->mesh);
  set->flags &= ~DMESH_RENDERING;
}

void DMDisableMeshRender(tag_sDMeshSet* set, const int16_t low[2], const int16_t high[2]) {
  if (!set) return;
  if (set->mesh) DisableMeshDraw(set->mesh, low, high);
  set->overCells = 0;
  set->flags &= ~DMESH_RENDERING;
}

namespace {

// Takes a drawn set out the way it went in.
void Unrender(tag_sDMeshSet* set) {
  // A set that isn't drawn is left alone, so freeing works whether or not the caller disabled it
  // first.
  if (!(set->flags & DMESH_RENDERING)) return;
  if (set->overCells)
    DMDisableMeshRender(set, set->cellLow, set->cellHigh);
  else
    DMDisableMeshRender(set);
}

}  // namespace

void DMFreeMesh(tag_sDMeshSet* set) {
  if (!set || !(set->flags & DMESH_BUILT)) return;
  // Unlinking has to come first, while the mesh it works on still exists.
  Unrender(set);
  if (set->mesh) {
    // The engine mesh goes before the record that points to it. The record comes from the host's
    // global memory and the model from the release allocator, so each is freed by its own call.
    DestroyEngineMesh(set->mesh);
    NS_Tessel::GlobalFree(set->mesh);
  }
  ReleaseTextureUse(set->textures);
  MReleaseFreeF(set->model);
  set->mesh = nullptr;
  set->model = nullptr;
  set->positions = nullptr, set->normals = nullptr, set->uvs = nullptr, set->faces = nullptr;
  // The descriptors outlive the model, so their pointers into it are cleared with the set's own
  // views.
  for (uint32_t i = 0; i < set->numSubMeshes; ++i) set->subMeshes[i].node = nullptr, set->subMeshes[i].faceSets = nullptr;
  set->flags &= ~(DMESH_BUILT | DMESH_OWNS_TEXTURES);
}

int InstanceDynamicMeshSet(tag_sDMeshSet* set, void* heap, uint32_t flags, tag_sDMeshSet** out) {
  if (out) *out = nullptr;
  if (!set || !out || !set->mesh || !(set->flags & DMESH_BUILT)) return 0;
  // The copy and its descriptors share one block, with the descriptors at the next multiple of 8,
  // so a single free returns both.
  const uint32_t descriptorsAt = Align8(sizeof(tag_sDMeshSet));
  const uint32_t size = descriptorsAt + set->numSubMeshes * static_cast<uint32_t>(sizeof(sDSubMesh));
  auto* block = static_cast<char*>(MReleaseAllocF(size, 0x1));
  if (!block) return 0;
  auto* copy = reinterpret_cast<tag_sDMeshSet*>(block);
  *copy = *set;
  // The assignment copied the source's descriptor pointer. The copy needs its own array, since
  // TakeViews writes node pointers into it that would otherwise overwrite the source's.
  copy->subMeshes = reinterpret_cast<sDSubMesh*>(block + descriptorsAt);
  if (set->numSubMeshes) std::memcpy(copy->subMeshes, set->subMeshes, set->numSubMeshes * sizeof(sDSubMesh));
  if (!InstanceMesh(set->mesh, heap, flags, &copy->mesh, 0)) {
    MReleaseFreeF(block);
    return 0;
  }
  CreateEngineMesh(copy->mesh);
  // The views must come from the instance's model, which may hold its own copies of the parts
  // picked by the flags.
  copy->model = copy->mesh->model;
  // The copy starts undrawn even if its source is in the grid; otherwise Unrender would try to
  // take out a mesh that was never linked.
  copy->flags &= ~(DMESH_RENDERING | DMESH_OWNS_TEXTURES);
  copy->overCells = 0;
  copy->next = nullptr;
  TakeViews(copy);
  // Counts the instance as a user, so the records stay if the source is freed first.
  // DestroyDynamicMeshSetInstance gives this use back.
  if (copy->textures) ++copy->textures->useCount;
  *out = copy;
  return 1;
}

void DestroyDynamicMeshSetInstance(tag_sDMeshSet* set, void* heap, uint32_t) {
  if (!set) return;
  Unrender(set);
  // The mesh is an instance, so it goes back through its own call with the heap, unlike the master
  // mesh DMFreeMesh takes apart.
  DestroyMeshInstance(set->mesh, heap, 0);
  ReleaseTextureUse(set->textures);
  MReleaseFreeF(set);
}

int InstanceAnim(tag_sAnimHeader* anim, void*, uint32_t, tag_sAnimHeader** out) {
  if (out) *out = nullptr;
  if (!anim || !out) return 0;
  const uint32_t channels = anim->us_NumNodeAnims;
  const auto* records = V3E2At<tag_sNodeAnim>(anim->p_NodeAnims);
  // Picks the channels whose morph data is copied: those with the morph flag and without the short
  // one. Other channels keep the source's offsets and share its data, so the source must stay
  // loaded while the copy is in use.
  auto morphOf = [&](uint32_t c) -> const sMorphSet* {
    if (!records) return nullptr;
    const uint32_t f = records[c].ul_Flags;
    return (f & NODEANIM_MORPH) && !(f & NODEANIM_SHORTMORPH) ? V3E2At<sMorphSet>(records[c].p_Morph) : nullptr;
  };
  uint32_t size = Align8(sizeof(tag_sAnimHeader));
  const uint32_t channelsAt = size;
  if (records) size = Align8(size + channels * sizeof(tag_sNodeAnim));
  // Room for each morph set and its keys, rounded as the cursor is below. Both passes ask morphOf,
  // which reads the source records, so they pick the same channels.
  for (uint32_t c = 0; records && c < channels; ++c)
    if (const sMorphSet* morph = morphOf(c)) size = Align8(size + sizeof(sMorphSet) + morph->us_NumKeys * sizeof(sMorphKey));
  auto* block = static_cast<char*>(MReleaseAllocF(size, 0x1));
  if (!block) return 0;
  auto* copy = reinterpret_cast<tag_sAnimHeader*>(block);
  *copy = *anim;
  if (records) {
    auto* copies = reinterpret_cast<tag_sNodeAnim*>(block + channelsAt);
    std::memcpy(copies, records, channels * sizeof(tag_sNodeAnim));
    copy->p_NodeAnims = Offset(copies);
    uint32_t cursor = Align8(channelsAt + channels * sizeof(tag_sNodeAnim));
    for (uint32_t c = 0; c < channels; ++c) {
      const sMorphSet* morph = morphOf(c);
      if (!morph) continue;
      auto* set = reinterpret_cast<sMorphSet*>(block + cursor);
      *set = *morph;
      // The keys follow their morph set directly in the block.
      auto* keys = reinterpret_cast<sMorphKey*>(set + 1);
      if (const auto* from = V3E2At<sMorphKey>(morph->p_Keys); from && morph->us_NumKeys) {
        std::memcpy(keys, from, morph->us_NumKeys * sizeof(sMorphKey));
        set->p_Keys = Offset(keys);
      }
      // Until this line the copied record still points at the source's morph set.
      copies[c].p_Morph = Offset(set);
      // Moves on by the full key count even when the source had no keys to copy, because the
      // sizing reserved that room as well.
      cursor = Align8(cursor + sizeof(sMorphSet) + morph->us_NumKeys * sizeof(sMorphKey));
    }
  }
  *out = copy;
  return 1;
}
