/*
 * Serves mesh, matrix, sprite and map-link calls in memory, without drawing. Many calls append a
 * text line to gEngineRecorder, and several mesh calls do nothing else. Mesh nodes and vertices
 * live in the kvl arena and refer to each other by 32-bit offsets, which MeshNode and NodeVertices
 * turn into pointers. InstanceMesh and DestroyMeshInstance form a pair, because the mode kept in
 * the instance decides what is freed. Sprite pixels also come from the arena and are sized by
 * gei_TextureFormat.
 */
#include "game/interface/InterfaceEngine_standin.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/arena.h"

namespace ui_engine_standin {

// Null turns recording off; otherwise it must point to a live vector, which this code appends to
// but does not free.
std::vector<std::string>* gEngineRecorder = nullptr;
void* gUIHeap = nullptr;
uint32_t gei_SystemFlags = 0;
int32_t gEngineScreenWidth = 1024;
XnPixFormat gei_TextureFormat = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 32, 0};

namespace {

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  if (!gEngineRecorder) return;
  // Longer lines are cut to 255 characters plus the terminator.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gEngineRecorder->emplace_back(line);
}

const char* Name(const tag_sMesh* mesh) { return mesh && mesh->header ? mesh->header->name : "?"; }

// Offset 0 stands for null, so it ends a node chain and marks a node without vertices.
template <typename T>
T* At(uint32_t offset) {
  return offset ? reinterpret_cast<T*>(kvl::ArenaBase() + offset) : nullptr;
}

}  // namespace

tag_sNode* MeshNode(uint32_t offset) { return At<tag_sNode>(offset); }
float* NodeVertices(const tag_sNode* node) { return node ? At<float>(node->vertices) : nullptr; }
// Vertices are stored in blocks of four: four values of component 0, then four of component 1,
// then four of component 2. Vertex 5, component 1 is float 1 * 12 + 1 * 4 + 1 = 17. The node must
// have vertices, as null is not checked.
float& NodeVertex(const tag_sNode* node, uint32_t vertex, int c) {
  return NodeVertices(node)[(vertex / 4) * 12 + c * 4 + vertex % 4];
}

void CreateEngineMesh(tag_sMesh* mesh) { Record("CreateEngineMesh %s", Name(mesh)); }
void DestroyEngineMesh(tag_sMesh* mesh) { Record("DestroyEngineMesh %s", Name(mesh)); }
void EnableMeshDraw(tag_sMesh* mesh, const sMatrix*, int32_t) { Record("EnableMeshDraw %s", Name(mesh)); }
void DisableMeshDraw(tag_sMesh* mesh) { Record("DisableMeshDraw %s", Name(mesh)); }
void UpdateMeshLocalMatrix(tag_sMesh*, const sMatrix*) { Record("UpdateMeshLocalMatrix"); }
void CMesh_SetLocalMatrix(tag_sMesh* mesh, int32_t node, const sMatrix*) {
  Record("SetLocalMatrix %s %d", Name(mesh), node);
}
void EngineRequestRedraw() { gei_SystemFlags |= 0x80000000u; }

// Copies the header and node chain. Mode 4 also copies the vertices; in other modes the nodes keep
// the source's vertex offsets, so the source must outlive the instance and vertex writes show in
// both.
int32_t InstanceMesh(tag_sMesh* mesh, void*, int32_t mode, tag_sMesh** out, int32_t) {
  Record("InstanceMesh %s %d", Name(mesh), mode);
  *out = nullptr;
  if (!mesh || !mesh->header) return 0;
  auto* header = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  *header = *mesh->header;
  // Points at the offset field to fill next, so the first node needs no special case.
  uint32_t* link = &header->firstNode;
  for (tag_sNode* node = MeshNode(mesh->header->firstNode); node; node = MeshNode(node->next)) {
    auto* copy = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
    *copy = *node;
    copy->next = 0;
    if (mode == 4 && node->vertices) {
      // Rounds up to whole blocks of four: 5 vertices take 2 blocks, or 96 bytes.
      const size_t bytes = ((node->vertexCount + 3) / 4) * 12 * sizeof(float);
      void* vertices = kvl::ArenaAllocZeroed(bytes);
      std::memcpy(vertices, NodeVertices(node), bytes);
      copy->vertices = kvl::ArenaOffset(vertices);
    }
    *link = kvl::ArenaOffset(copy);
    link = &copy->next;
  }
  // Parent links still name the source's nodes; the interface meshes have flat chains.
  auto* instance = new tag_sMesh{header, nullptr};
  // engineMesh holds the mode number here, not an address; DestroyMeshInstance reads it back to
  // tell who owns the vertices.
  instance->engineMesh = reinterpret_cast<void*>(static_cast<uintptr_t>(mode));
  *out = instance;
  return 1;
}

void DestroyMeshInstance(tag_sMesh* instance, void*, int32_t) {
  Record("DestroyMeshInstance %s", Name(instance));
  if (!instance) return;
  const bool ownVertices = reinterpret_cast<uintptr_t>(instance->engineMesh) == 4;
  if (instance->header) {
    for (uint32_t offset = instance->header->firstNode; offset;) {
      tag_sNode* node = MeshNode(offset);
      // Read next before the node is freed.
      offset = node->next;
      if (ownVertices && node->vertices) kvl::ArenaFree(NodeVertices(node));
      kvl::ArenaFree(node);
    }
    kvl::ArenaFree(instance->header);
  }
  delete instance;
}

namespace {
constexpr uint32_t kSineCount = 4096;
float SineTable(float angle) {
  static float table[kSineCount];
  static bool built = false;
  if (!built) {
    for (uint32_t i = 0; i < kSineCount; ++i) table[i] = static_cast<float>(std::sin(2.0 * M_PI * i / kSineCount));
    built = true;
  }
  const float scale = static_cast<float>(kSineCount / (2.0 * M_PI));
  // The mask wraps the index in both directions, so -1 becomes 4095.
  return table[static_cast<uint32_t>(static_cast<int32_t>(angle * scale)) & (kSineCount - 1)];
}
}  // namespace

float EngineSin(float angle) { return SineTable(angle); }
float EngineCos(float angle) { return SineTable(angle + static_cast<float>(M_PI / 2)); }

void MatrixIdentity(sMatrix* m) {
  std::memset(m, 0, sizeof *m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

// Stores a times b in a. With MatrixTransform's row vectors, a's transform applies first, then
// b's. The local result keeps the inputs intact while they are read, even when both are the same
// matrix.
void MatrixCombine(sMatrix* a, const sMatrix* b) {
  sMatrix r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a->m[i * 4 + k] * b->m[k * 4 + j];
      r.m[i * 4 + j] = sum;
    }
  }
  *a = r;
}

void MatrixTransform(const sMatrix* m, s3DPoint* p) {
  const float x = p->x, y = p->y, z = p->z;
  p->x = x * m->m[0] + y * m->m[4] + z * m->m[8] + m->m[12];
  p->y = x * m->m[1] + y * m->m[5] + z * m->m[9] + m->m[13];
  p->z = x * m->m[2] + y * m->m[6] + z * m->m[10] + m->m[14];
}

SSpriteEngineData::~SSpriteEngineData() {
  if (pixels) kvl::ArenaFree(pixels);
}

// Discards the old pixels and starts zeroed. An empty area leaves pixels null yet returns 1; 0
// means the allocation failed.
int32_t SSpriteEngineData::Init(int32_t w, int32_t h) {
  Record("SSpriteEngineData::Init %d %d", w, h);
  if (pixels) kvl::ArenaFree(pixels);
  pixels = nullptr;
  width = w;
  height = h;
  const size_t bytes = static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) *
                       gei_TextureFormat.BytesPerPixel();
  if (bytes) pixels = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(bytes));
  return pixels || !bytes ? 1 : 0;
}

// Scales the old image by nearest lower sample: from width 4 to 2, x = 1 reads column 1 * 4 / 2 =
// 2. Old pixels are read with the current pixel size, so the format must not have changed since
// they were made.
int32_t SSpriteEngineData::PortResize(int32_t w, int32_t h) {
  Record("SSpriteEngineData::PortResize %d %d", w, h);
  const uint32_t bpp = gei_TextureFormat.BytesPerPixel();
  const size_t bytes = static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0) * bpp;
  uint8_t* fresh = bytes ? static_cast<uint8_t*>(kvl::ArenaAllocZeroed(bytes)) : nullptr;
  // Leaves the old pixels and size untouched on failure.
  if (bytes && !fresh) return 0;
  if (fresh && pixels && width > 0 && height > 0) {
    for (int32_t y = 0; y < h; ++y) {
      const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * height / h);
      for (int32_t x = 0; x < w; ++x) {
        const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * width / w);
        std::memcpy(fresh + (static_cast<size_t>(y) * w + x) * bpp, pixels + (static_cast<size_t>(sy) * width + sx) * bpp,
                    bpp);
      }
    }
  }
  if (pixels) kvl::ArenaFree(pixels);
  pixels = fresh;
  width = w;
  height = h;
  return 1;
}

void SSpriteEngineData::RefreshPartialTexture() { ++uploads; }

void SSpriteGameData::SetUsedPosition(int32_t x, int32_t y) {
  usedX = x;
  usedY = y;
}
void SSpriteGameData::SetUsedSize(int32_t w, int32_t h) {
  usedW = w;
  usedH = h;
}

CSpriteList::~CSpriteList() {
  // A linkCode of 0 means not linked.
  if (linkCode) CMapWho_Unlink(this, linkCode);
}

// Ignores the requested count and returns the address of the list's own slot, valid only while the
// list lives.
SSpriteGameData** CSpriteList::Init(int32_t) { return &slot; }

void CMapWho_Link(CSpriteList* list, int32_t code) {
  Record("CMapWho::Link %d", code);
  list->linkCode = code;
}
void CMapWho_Unlink(CSpriteList* list, int32_t code) {
  Record("CMapWho::Unlink %d", code);
  list->linkCode = 0;
}

}  // namespace ui_engine_standin
