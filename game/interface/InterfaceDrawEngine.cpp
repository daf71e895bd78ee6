/*
 * Fits interface models to window rectangles by building a matrix from a rectangle in interface
 * units and the model's own box, then handing it to the 3D engine. A change record arrives with a
 * mask whose bits pick what to apply, such as frame, rectangle, rotation, depth or bar level.
 * Stretchable objects rewrite vertices and box first, because the matrix is then fitted to that
 * box. A mesh needs a selected frame before a rectangle takes effect. Objects built while live
 * resolution is on join a shared set, which is walked to place them again when the units change.
 */
#include "game/interface/InterfaceDrawEngine.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/models/v3e2.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/view/mesh_instancing.h"

void* gUIHeap = nullptr;

namespace {

// The engine's hidden-node flags, and what every node of a new interface mesh starts with (drawn
// whatever the scene's state, hidden until a frame is chosen).
constexpr uint32_t kHidden = MESHNODE_HIDDEN | MESHNODE_NOTDRAWN;
constexpr uint32_t kFreshNode = MESHNODE_ALWAYS | kHidden, kFreshNodeSmallScreen = 0x8000000 | kFreshNode;

// The set is made on first use and not freed, so a draw object destroyed during program exit can
// still take itself out of it.
std::set<InterfaceDrawObject*>& LivePlacedObjects() {
  static auto* set = new std::set<InterfaceDrawObject*>();
  return *set;
}

void JoinLive(InterfaceDrawObject* object) {
  if (gPortLiveResolution) LivePlacedObjects().insert(object);
}
void LeaveLive(InterfaceDrawObject* object) { LivePlacedObjects().erase(object); }

void Translate(sMatrix* m, float x, float y) {
  SetMatrixIdentity(m);
  m->m[12] = x;
  m->m[13] = y;
}

float TableSin(float angle) { return gGeometryTable.entries[GeometryTableIndex(angle)]; }

void RequestRedraw() { gei_System.ms_Flags |= 0x80000000u; }

}  // namespace

tag_sNode* UI_MeshFrameNode(const tag_sMesh* mesh, uint32_t frame) {
  const tag_sV3E2Header* model = mesh ? mesh->model : nullptr;
  if (!model || frame >= model->us_NumFullNodes) return nullptr;
  tag_sNode* nodes = V3E2At<tag_sNode>(model->p_Nodes);
  return nodes ? nodes + frame : nullptr;
}

// Vertex 6 is in block 1, lane 2. There is no bounds check, so compare the index with
// us_NumPositions first, as the stretch functions do.
float& UI_NodeVertex(tag_sNode* node, uint32_t vertex, int coordinate) {
  sVertexPosnSet& block = V3E2At<sVertexPosnSet>(node->p_Positions)[vertex / 4];
  float* lanes = coordinate == 0 ? block.x : coordinate == 1 ? block.y : block.z;
  return lanes[vertex % 4];
}

size_t UI_LivePlacedCount() { return LivePlacedObjects().size(); }

// Depth 0 gives 1, depth 10 gives 0.75 and depth 40 gives 0, so a larger depth means a smaller z.
float CalcZTrans(float depth) { return 1.0f - depth / 40.0f; }

// Maps the model's box onto the rectangle: a shift to model units measured from mid-screen, an
// optional turn about the pivot, then scaling to -1..1. Callers pass the bottom edge as y, since
// units count down and the model counts up. With 2048 units across, x 0, width 1024 and extentX
// 512, sx is 0.5: minX goes to -512 and then to -1, and the box's right side lands on 0. Width,
// height and extents must not be zero.
void GetUIMatrix(sMatrix* out, int16_t x, int16_t y, int16_t width, int16_t height, float minX, float minY,
                 float extentX, float extentY, int16_t pivotX, int16_t pivotY, int16_t zRot) {
  const float uw = static_cast<float>(gUIUnitWidth), uh = static_cast<float>(gUIUnitHeight);
  const float mx = uw / 2.0f, my = uh / 2.0f;
  const float sx = extentX / static_cast<float>(width), sy = extentY / static_cast<float>(height);
  Translate(out, (static_cast<float>(x) - mx) * sx - minX, (uh - static_cast<float>(y) - my) * sy - minY);
  if (zRot != 0) {
    // A full turn is 4096 steps, so 1024 is a quarter. The cosine comes from the sine table a
    // quarter turn further on.
    const float a = static_cast<float>(zRot) * static_cast<float>(M_PI) / 2048.0f;
    const float s = TableSin(a), c = TableSin(a + static_cast<float>(M_PI) / 2.0f);
    const float px = static_cast<float>(pivotX) - mx, py = uh - static_cast<float>(pivotY) - my;
    sMatrix step;
    Translate(&step, -px * sx, -py * sy);
    CombineMatricesNoWDest1st(out, &step);
    SetMatrixIdentity(&step);
    step.m[0] = c;
    step.m[1] = -4.0f * s / 3.0f;
    step.m[4] = 3.0f * s / 4.0f;
    step.m[5] = c;
    CombineMatricesNoWDest1st(out, &step);
    Translate(&step, px * sx, py * sy);
    CombineMatricesNoWDest1st(out, &step);
  }
  sMatrix scale;
  SetMatrixIdentity(&scale);
  scale.m[0] = 2.0f / (uw * sx);
  scale.m[5] = 2.0f / (uh * sy);
  scale.m[10] = 0.0f;
  CombineMatricesNoWDest1st(out, &scale);
}

// ---- Meshes ----

InterfaceDrawEngineMesh::InterfaceDrawEngineMesh(tag_sMesh* mesh) : InterfaceDrawObject(mesh) {
  SetMatrixIdentity(&mMatrix);
  if (mesh && mesh->model) {
    mesh->model->ul_Flags |= MODEL_INTERFACE;
    mFrameCount = static_cast<int16_t>(mesh->model->us_NumFullNodes);
    const uint32_t fresh = gei_Display.md_ScreenWidth == 640 ? kFreshNodeSmallScreen : kFreshNode;
    for (uint32_t k = 0; tag_sNode* node = UI_MeshFrameNode(mesh, k); ++k) node->ul_Flags |= fresh;
    CreateEngineMesh(mesh);
  }
  mCurrentNode = nullptr;
  mFlatDepth = 0;
  JoinLive(this);
}

InterfaceDrawEngineMesh::~InterfaceDrawEngineMesh() {
  LeaveLive(this);
  if (!Mesh()) return;
  // Copies made by InstanceMe start with mInLibrary at 0 and their mesh lives on gUIHeap, so they
  // are released by a different call from library masters.
  if (mInLibrary) {
    DestroyEngineMesh(Mesh());
  } else {
    DestroyMeshInstance(Mesh(), gUIHeap, 0);
  }
}

// Base and frame are added: base 4 with frame 2 shows node 6. A sum of -1 becomes 65535 as an
// unsigned index, which finds no node and leaves nothing selected.
void InterfaceDrawEngineMesh::SelectFrame(uint32_t mask, const DOChange* change) {
  if (!(mask & (0x1 | 0x80000))) return;
  if (mask & 0x80000) mFrameBase = change->frameBase;
  if (mask & 0x1) mFrame = change->frame;
  const uint16_t k = static_cast<uint16_t>(mFrameBase + mFrame);
  tag_sNode* node = UI_MeshFrameNode(Mesh(), k);
  // Hiding the old node before showing the new one keeps a node visible when it is selected again.
  if (mCurrentNode) mCurrentNode->ul_Flags |= kHidden;
  mCurrentNode = node;
  if (mCurrentNode) mCurrentNode->ul_Flags &= ~kHidden;
}

void InterfaceDrawEngineMesh::Change(uint32_t mask, DOChange* change) {
  if (!mResource || !change || !mask) return;
  if (mask & 0x40) {
    mPivotX = change->pivotX;
    mPivotY = change->pivotY;
  }
  SelectFrame(mask, change);
  // Without a node there is no box to fit, so a rectangle, rotation or depth sent before the first
  // frame is dropped; the pivot is already stored.
  if (!mCurrentNode) return;
  if ((mask & 0x10) && change->position) {
    mPosition = *change->position;
    mExtent = *change->position;
  }
  if (mask & 0x4) mZRot = change->zRot;
  bool changed = false;
  // Frames have their own boxes, so a new frame needs a new matrix even when the rectangle stays.
  if (mask & (0x1 | 0x4 | 0x10 | 0x40)) {
    sMatrix world = mCurrentNode->s_Matrix;
    // The box is in the node's own space; applying the parents' matrices, nearest first, brings it
    // into the space the matrix is built for.
    for (auto* p = V3E2At<tag_sMiniNode>(mCurrentNode->p_Parent); p; p = V3E2At<tag_sMiniNode>(p->p_Parent))
      CombineMatricesNoWDest1st(&world, &p->s_Matrix);
    s3DPoint a = mCurrentNode->s_Box.minimum, b = mCurrentNode->s_Box.maximum;
    VectorThroughLMatrixNoW(&world, &a);
    VectorThroughLMatrixNoW(&world, &b);
    const float minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const float minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    // GetUIMatrix starts from the identity and would lose the z set by an earlier depth change.
    const float keepZ = mMatrix.m[14];
    const CoolRect& r = mPosition;
    GetUIMatrix(&mMatrix, r.left, r.bottom, static_cast<int16_t>(r.right - r.left),
                static_cast<int16_t>(r.bottom - r.top), minX, minY, maxX - minX, maxY - minY, mPivotX, mPivotY, mZRot);
    mMatrix.m[14] = keepZ;
    if (mFlatDepth) {
      const float depthRange = std::fabs(b.z - a.z);
      // Gives the flattened model some thickness: mFlatDepth 4 and a z range of 2 give 0.05, so it
      // spans 0.1, as much as 4 steps of depth.
      mMatrix.m[10] = static_cast<float>(mFlatDepth) / 40.0f / depthRange;
    }
    changed = true;
  }
  if (mask & 0x2) {
    mDepth = change->depth;
    mMatrix.m[14] = CalcZTrans(mDepth);
    changed = true;
  }
  if (changed) {
    UpdateMeshLocalMatrix(Mesh(), &mMatrix);
    RequestRedraw();
  }
}

void InterfaceDrawEngineMesh::Show(int16_t shown) {
  if (!mResource || (shown != 0) == (mShown != 0)) return;
  mShown = shown;
  if (shown) {
    if (mCurrentNode) mCurrentNode->ul_Flags &= ~kHidden;
    EnableMeshDraw(Mesh(), &mMatrix, 1);
  } else {
    if (mCurrentNode) mCurrentNode->ul_Flags |= kHidden;
    DisableMeshDraw(Mesh());
  }
}

InterfaceDrawObject* InterfaceDrawEngineMesh::InstanceMe() {
  // A master is handed out itself while its mUseCount is 0; after that callers get copies, or null
  // when copying fails.
  if (!(mInLibrary && mUseCount != 0) || !Mesh()) return this;
  tag_sMesh* copy = nullptr;
  if (!InstanceMesh(Mesh(), gUIHeap, static_cast<uint32_t>(CopyMode()), &copy, 0) || !copy) return nullptr;
  // MakeLike keeps the derived class, so a copied frame still stretches. The copy has no current
  // node until a Change with bit 0x1 or 0x80000 selects one.
  InterfaceDrawEngineMesh* object = MakeLike(copy);
  object->mFrameBase = mFrameBase;
  object->mFrame = mFrame;
  object->mFrameCount = mFrameCount;
  return object;
}

// ---- Frames and sliders ----

bool UI_StretchFrameNode(tag_sNode* node, const CoolRect& target) {
  // Asset packs may replace the interface meshes: a node that is too small is left as it is.
  if (!node || !node->p_Positions || node->us_NumPositions < 16) return false;
  sAlignedBox& box = node->s_Box;
  // A box 100 wide and a target 300 wide give e = 200: vertices right of zero move by 200 and the
  // others stay, so neither side is scaled.
  const float e = static_cast<float>(int32_t(target.right) - target.left) - (box.maximum.x - box.minimum.x);
  const float f = static_cast<float>(int32_t(target.bottom) - target.top) - (box.maximum.y - box.minimum.y);
  for (uint32_t v = 0; v < 16; ++v) {
    float& x = UI_NodeVertex(node, v, 0);
    float& y = UI_NodeVertex(node, v, 1);
    if (x > 0) x += e;
    if (y < 0) y -= f;
  }
  // Updating the box makes a second call with the same rectangle find no difference and leave the
  // vertices alone.
  box.maximum.x += e;
  box.minimum.y -= f;
  return true;
}

bool UI_StretchSliderNode(tag_sNode* node, const CoolRect& target) {
  if (!node || !node->p_Positions || node->us_NumPositions < 8) return false;
  sAlignedBox& box = node->s_Box;
  const float h = static_cast<float>(int32_t(target.bottom) - target.top) - (box.maximum.y - box.minimum.y);
  for (uint32_t v = 0; v < 8; ++v) {
    float& y = UI_NodeVertex(node, v, 1);
    if (y < 0) y -= h;
  }
  box.minimum.y -= h;
  return true;
}

void InterfaceDrawEngineResizableFrame::Change(uint32_t mask, DOChange* change) {
  if (!change) return;
  // Selecting first makes the new node the one that is stretched, and stretching comes before the
  // base Change because that reads the node's box.
  SelectFrame(mask, change);
  if (mCurrentNode) {
    const CoolRect target = (mask & 0x10) && change->position ? *change->position : mPosition;
    UI_StretchFrameNode(mCurrentNode, target);
  }
  InterfaceDrawEngineMesh::Change(mask, change);
}

void InterfaceDrawEngineResizableSlider::Change(uint32_t mask, DOChange* change) {
  if (!change) return;
  if ((mask & 0x10) && change->position) UI_StretchSliderNode(UI_MeshFrameNode(Mesh(), 0), *change->position);
  InterfaceDrawEngineMesh::Change(mask, change);
}

// ---- Gradients ----

InterfaceDrawEngineHGradient::InterfaceDrawEngineHGradient(const char* textureName)
    : InterfaceDrawEngineHGradient(textureName, false) {}

InterfaceDrawEngineHGradient::InterfaceDrawEngineHGradient(const char* textureName, bool vertical)
    : InterfaceDrawObject(nullptr), mVertical(vertical) {
  const char* name = textureName ? textureName : "";
  mDescription.triangleCount = 4;
  mDescription.vertexCount = 8;
  mDescription.uvCount = 8;
  mDescription.textureCount = 1;
  for (s3DPoint& n : mDescription.normals) n = s3DPoint{0, 0, -1};
  static const uint16_t kHorizontal[4][3] = {{0, 1, 2}, {2, 3, 0}, {4, 6, 7}, {7, 5, 4}};
  static const uint16_t kVertical[4][3] = {{0, 1, 2}, {2, 3, 0}, {4, 5, 6}, {6, 7, 4}};
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 3; ++i) mDescription.triangles[t][i] = vertical ? kVertical[t][i] : kHorizontal[t][i];
  }
  SetMatrixIdentity(&mDescription.matrix);
  // Built by hand here: the virtual operations are not this class's until construction ends.
  mLevel = 0;
  InterfaceDrawEngineHGradient::CalcVerts();
  InterfaceDrawEngineHGradient::CalcUVs();
  // The value 1 just marks that the mesh was made and is tested by Change, Show and
  // PortFollowUnits; it must not be dereferenced.
  mResource = mMesh.Make("data:ui:textures", name, mDescription) ? reinterpret_cast<void*>(1) : nullptr;
  JoinLive(this);
}

InterfaceDrawEngineHGradient::~InterfaceDrawEngineHGradient() {
  LeaveLive(this);
  mMesh.Free();
}

// At level 25 the horizontal bar's quads cover x 0 to 25 and 25 to 100. The vertical bar's first
// quad is the upper part, y 25 to 100.
void InterfaceDrawEngineHGradient::CalcVerts() {
  const float l = mLevel;
  s3DPoint* v = mDescription.vertices;
  if (!mVertical) {
    // Both quads of either bar turn the same way as the interface's models (bottom left, top
    // left, top right, bottom right): the engine leaves out a face turned away, and the bars'
    // filled parts (and the whole of a vertical bar) went unseen.
    v[0] = {0, 0, 0}, v[1] = {0, 100, 0}, v[2] = {l, 100, 0}, v[3] = {l, 0, 0};
    v[4] = {l, 0, 0}, v[5] = {100, 0, 0}, v[6] = {l, 100, 0}, v[7] = {100, 100, 0};
  } else {
    v[0] = {0, l, 0}, v[1] = {0, 100, 0}, v[2] = {100, 100, 0}, v[3] = {100, l, 0};
    v[4] = {0, 0, 0}, v[5] = {0, l, 0}, v[6] = {100, l, 0}, v[7] = {100, 0, 0};
  }
}

// The two quads sample different halves of the texture. The coordinate along the bar follows the
// vertex position, so a level change uncovers the picture instead of squeezing it.
void InterfaceDrawEngineHGradient::CalcUVs() {
  const float l = mLevel / 100.0f;
  float(*uv)[2] = mDescription.uvs;
  auto set = [&](int i, float u, float v) {
    uv[i][0] = u;
    uv[i][1] = v;
  };
  if (!mVertical) {
    set(0, 0, 0.5f), set(1, 0, 1), set(2, l, 1), set(3, l, 0.5f);
    set(4, l, 0), set(5, 1, 0), set(6, l, 0.5f), set(7, 1, 0.5f);
  } else {
    set(0, 0.5f, l), set(1, 0.5f, 1), set(2, 1, 1), set(3, 1, l);
    set(4, 0, 0), set(5, 0, l), set(6, 0.5f, l), set(7, 0.5f, 0);
  }
}

void InterfaceDrawEngineHGradient::Change(uint32_t mask, DOChange* change) {
  if (!mResource || !change || !mask) return;
  if ((mask & 0x10) && change->position) {
    mPosition = *change->position;
    mExtent = *change->position;
  }
  if (mask & 0x4) mZRot = change->zRot;
  bool placed = false;
  if (mask & (0x10 | 0x4)) {
    const float keepZ = mMesh.matrix.m[14];
    const CoolRect& r = mPosition;
    GetUIMatrix(&mMesh.matrix, r.left, r.bottom, static_cast<int16_t>(r.right - r.left),
                static_cast<int16_t>(r.bottom - r.top), 0, 0, 100, 100, 0, 0, mZRot);
    mMesh.matrix.m[14] = keepZ;
    placed = true;
  }
  if (mask & 0x2) {
    mDepth = change->depth;
    mMesh.matrix.m[14] = CalcZTrans(mDepth);
    placed = true;
  }
  bool levelChanged = false;
  if (mask & 0x8) {
    // A value of 1024 is a full bar, so 256 gives 25; values outside that range are held at the
    // ends.
    float level = static_cast<float>(change->value) * 100.0f / 1024.0f;
    level = std::min(100.0f, std::max(0.0f, level));
    if (level != mLevel) {
      mLevel = level;
      CalcVerts();
      CalcUVs();
      mMesh.Write(mDescription);
      levelChanged = true;
    }
  }
  if (placed) mMesh.Place();
  if (placed || levelChanged) RequestRedraw();
}

void InterfaceDrawEngineHGradient::Show(int16_t shown) {
  if (!mResource || (shown != 0) == (mShown != 0)) return;
  mShown = shown;
  mMesh.Show(shown != 0);
}

void PortFollowUnits() {
  // Works from a copy and looks objects up again before use, because a Change may alter the set
  // during the walk.
  const std::vector<InterfaceDrawObject*> objects(LivePlacedObjects().begin(), LivePlacedObjects().end());
  for (InterfaceDrawObject* object : objects) {
    if (!LivePlacedObjects().count(object) || !object->mResource) continue;
    CoolRect position = object->mPosition;
    // An empty rectangle would make GetUIMatrix divide by zero.
    if (position.left == position.right || position.top == position.bottom) continue;
    DOChange c{};
    c.position = &position;
    object->Change(0x10, &c);
  }
}
