#include "game/interface/InterfaceDrawEngine.h"

#include <cmath>
#include <set>
#include <vector>

#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"

namespace {

constexpr uint32_t kHidden = 0x8010;

std::set<InterfaceDrawObject*>& LivePlacedObjects() {
  static auto* set = new std::set<InterfaceDrawObject*>();
  return *set;
}

void JoinLive(InterfaceDrawObject* object) {
  if (gPortLiveResolution) LivePlacedObjects().insert(object);
}
void LeaveLive(InterfaceDrawObject* object) { LivePlacedObjects().erase(object); }

tag_sNode* FirstNode(const tag_sMesh* mesh) { return mesh && mesh->header ? MeshNode(mesh->header->firstNode) : nullptr; }

void Translate(sMatrix* m, float x, float y) {
  MatrixIdentity(m);
  m->m[12] = x;
  m->m[13] = y;
}

}  // namespace

size_t UI_LivePlacedCount() { return LivePlacedObjects().size(); }

float CalcZTrans(float depth) { return 1.0f - depth / 40.0f; }

void GetUIMatrix(sMatrix* out, int16_t x, int16_t y, int16_t width, int16_t height, float minX, float minY,
                 float extentX, float extentY, int16_t pivotX, int16_t pivotY, int16_t zRot) {
  const float uw = static_cast<float>(gUIUnitWidth), uh = static_cast<float>(gUIUnitHeight);
  const float mx = uw / 2.0f, my = uh / 2.0f;
  const float sx = extentX / static_cast<float>(width), sy = extentY / static_cast<float>(height);
  Translate(out, (static_cast<float>(x) - mx) * sx - minX, (uh - static_cast<float>(y) - my) * sy - minY);
  if (zRot != 0) {
    const float a = static_cast<float>(zRot) * static_cast<float>(M_PI) / 2048.0f;
    const float s = EngineSin(a), c = EngineCos(a);
    const float px = static_cast<float>(pivotX) - mx, py = uh - static_cast<float>(pivotY) - my;
    sMatrix step;
    Translate(&step, -px * sx, -py * sy);
    MatrixCombine(out, &step);
    MatrixIdentity(&step);
    step.m[0] = c;
    step.m[1] = -4.0f * s / 3.0f;
    step.m[4] = 3.0f * s / 4.0f;
    step.m[5] = c;
    MatrixCombine(out, &step);
    Translate(&step, px * sx, py * sy);
    MatrixCombine(out, &step);
  }
  sMatrix scale;
  MatrixIdentity(&scale);
  scale.m[0] = 2.0f / (uw * sx);
  scale.m[5] = 2.0f / (uh * sy);
  scale.m[10] = 0.0f;
  MatrixCombine(out, &scale);
}

// ---- Meshes ----

InterfaceDrawEngineMesh::InterfaceDrawEngineMesh(tag_sMesh* mesh) : InterfaceDrawObject(mesh) {
  MatrixIdentity(&mMatrix);
  if (mesh && mesh->header) {
    mesh->header->flags |= 0x200;
    mFrameCount = static_cast<int16_t>(mesh->header->nodeCount);
    const uint32_t hidden = gEngineScreenWidth == 640 ? 0x80C8010u : 0xC8010u;
    for (tag_sNode* node = FirstNode(mesh); node; node = MeshNode(node->next)) node->flags |= hidden;
    CreateEngineMesh(mesh);
  }
  mCurrentNode = nullptr;
  mFlatDepth = 0;
  JoinLive(this);
}

InterfaceDrawEngineMesh::~InterfaceDrawEngineMesh() {
  LeaveLive(this);
  if (!Mesh()) return;
  if (mInLibrary) {
    DestroyEngineMesh(Mesh());
  } else {
    DestroyMeshInstance(Mesh(), gUIHeap, 0);
  }
}

void InterfaceDrawEngineMesh::SelectFrame(uint32_t mask, const DOChange* change) {
  if (!(mask & (0x1 | 0x80000))) return;
  if (mask & 0x80000) mFrameBase = change->frameBase;
  if (mask & 0x1) mFrame = change->frame;
  const uint16_t k = static_cast<uint16_t>(mFrameBase + mFrame);
  tag_sNode* node = FirstNode(Mesh());
  for (uint32_t i = 0; i < k && node; ++i) node = MeshNode(node->next);
  if (!node) {
    if (mCurrentNode) mCurrentNode->flags |= kHidden;
    mCurrentNode = nullptr;
    return;
  }
  if (mCurrentNode) mCurrentNode->flags |= kHidden;
  mCurrentNode = node;
  mCurrentNode->flags &= ~kHidden;
}

void InterfaceDrawEngineMesh::Change(uint32_t mask, DOChange* change) {
  if (!mResource || !change || !mask) return;
  if (mask & 0x40) {
    mPivotX = change->pivotX;
    mPivotY = change->pivotY;
  }
  SelectFrame(mask, change);
  if (!mCurrentNode) return;
  if ((mask & 0x10) && change->position) {
    mPosition = *change->position;
    mExtent = *change->position;
  }
  if (mask & 0x4) mZRot = change->zRot;
  bool changed = false;
  if (mask & (0x1 | 0x4 | 0x10 | 0x40)) {
    sMatrix world = mCurrentNode->local;
    for (tag_sNode* p = MeshNode(mCurrentNode->parent); p; p = MeshNode(p->parent)) MatrixCombine(&world, &p->local);
    s3DPoint a{mCurrentNode->boxMin[0], mCurrentNode->boxMin[1], mCurrentNode->boxMin[2]};
    s3DPoint b{mCurrentNode->boxMax[0], mCurrentNode->boxMax[1], mCurrentNode->boxMax[2]};
    MatrixTransform(&world, &a);
    MatrixTransform(&world, &b);
    const float minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const float minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    const float keepZ = mMatrix.m[14];
    const CoolRect& r = mPosition;
    GetUIMatrix(&mMatrix, r.left, r.bottom, static_cast<int16_t>(r.right - r.left),
                static_cast<int16_t>(r.bottom - r.top), minX, minY, maxX - minX, maxY - minY, mPivotX, mPivotY, mZRot);
    mMatrix.m[14] = keepZ;
    if (mFlatDepth) {
      const float depthRange = std::fabs(b.z - a.z);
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
    CMesh_SetLocalMatrix(Mesh(), 1, &mMatrix);
    EngineRequestRedraw();
  }
}

void InterfaceDrawEngineMesh::Show(int16_t shown) {
  if (!mResource || (shown != 0) == (mShown != 0)) return;
  mShown = shown;
  if (shown) {
    if (mCurrentNode) mCurrentNode->flags &= ~kHidden;
    EnableMeshDraw(Mesh(), &mMatrix, 0);
  } else {
    if (mCurrentNode) mCurrentNode->flags |= kHidden;
    DisableMeshDraw(Mesh());
  }
}

InterfaceDrawObject* InterfaceDrawEngineMesh::InstanceMe() {
  if (!(mInLibrary && mUseCount != 0) || !Mesh()) return this;
  tag_sMesh* copy = nullptr;
  if (!InstanceMesh(Mesh(), gUIHeap, CopyMode(), &copy, 0) || !copy) return nullptr;
  InterfaceDrawEngineMesh* object = MakeLike(copy);
  object->mFrameBase = mFrameBase;
  object->mFrame = mFrame;
  object->mFrameCount = mFrameCount;
  return object;
}

// ---- Frames and sliders ----

bool UI_StretchFrameNode(tag_sNode* node, const CoolRect& target) {
  // Asset packs may replace the interface meshes: a node that is too small is left as it is.
  if (!node || !node->vertices || node->vertexCount < 16) return false;
  const float e = static_cast<float>(int32_t(target.right) - target.left) - (node->boxMax[0] - node->boxMin[0]);
  const float f = static_cast<float>(int32_t(target.bottom) - target.top) - (node->boxMax[1] - node->boxMin[1]);
  for (uint32_t v = 0; v < 16; ++v) {
    float& x = NodeVertex(node, v, 0);
    float& y = NodeVertex(node, v, 1);
    if (x > 0) x += e;
    if (y < 0) y -= f;
  }
  node->boxMax[0] += e;
  node->boxMin[1] -= f;
  return true;
}

bool UI_StretchSliderNode(tag_sNode* node, const CoolRect& target) {
  if (!node || !node->vertices || node->vertexCount < 8) return false;
  const float h = static_cast<float>(int32_t(target.bottom) - target.top) - (node->boxMax[1] - node->boxMin[1]);
  for (uint32_t v = 0; v < 8; ++v) {
    float& y = NodeVertex(node, v, 1);
    if (y < 0) y -= h;
  }
  node->boxMin[1] -= h;
  return true;
}

void InterfaceDrawEngineResizableFrame::Change(uint32_t mask, DOChange* change) {
  if (!change) return;
  SelectFrame(mask, change);
  if (mCurrentNode) {
    const CoolRect target = (mask & 0x10) && change->position ? *change->position : mPosition;
    UI_StretchFrameNode(mCurrentNode, target);
  }
  InterfaceDrawEngineMesh::Change(mask, change);
}

void InterfaceDrawEngineResizableSlider::Change(uint32_t mask, DOChange* change) {
  if (!change) return;
  if ((mask & 0x10) && change->position) UI_StretchSliderNode(FirstNode(Mesh()), *change->position);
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
  MatrixIdentity(&mDescription.matrix);
  // Built by hand here: the virtual operations are not this class's until construction ends.
  mLevel = 0;
  InterfaceDrawEngineHGradient::CalcVerts();
  InterfaceDrawEngineHGradient::CalcUVs();
  mResource = mMesh.Make("data:ui:textures", name, mDescription) ? reinterpret_cast<void*>(1) : nullptr;
  JoinLive(this);
}

InterfaceDrawEngineHGradient::~InterfaceDrawEngineHGradient() {
  LeaveLive(this);
  mMesh.Free();
}

void InterfaceDrawEngineHGradient::CalcVerts() {
  const float l = mLevel;
  s3DPoint* v = mDescription.vertices;
  if (!mVertical) {
    v[0] = {0, 0, 0}, v[1] = {l, 0, 0}, v[2] = {l, 100, 0}, v[3] = {0, 100, 0};
    v[4] = {l, 0, 0}, v[5] = {100, 0, 0}, v[6] = {l, 100, 0}, v[7] = {100, 100, 0};
  } else {
    v[0] = {0, l, 0}, v[1] = {100, l, 0}, v[2] = {100, 100, 0}, v[3] = {0, 100, 0};
    v[4] = {0, 0, 0}, v[5] = {100, 0, 0}, v[6] = {100, l, 0}, v[7] = {0, l, 0};
  }
}

void InterfaceDrawEngineHGradient::CalcUVs() {
  const float l = mLevel / 100.0f;
  float(*uv)[2] = mDescription.uvs;
  auto set = [&](int i, float u, float v) {
    uv[i][0] = u;
    uv[i][1] = v;
  };
  if (!mVertical) {
    set(0, 0, 0.5f), set(1, l, 0.5f), set(2, l, 1), set(3, 0, 1);
    set(4, l, 0), set(5, 1, 0), set(6, l, 0.5f), set(7, 1, 0.5f);
  } else {
    set(0, 0.5f, l), set(1, 1, l), set(2, 1, 1), set(3, 0.5f, 1);
    set(4, 0, 0), set(5, 0.5f, 0), set(6, 0.5f, l), set(7, 0, l);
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
  if (placed || levelChanged) EngineRequestRedraw();
}

void InterfaceDrawEngineHGradient::Show(int16_t shown) {
  if (!mResource || (shown != 0) == (mShown != 0)) return;
  mShown = shown;
  mMesh.Show(shown != 0);
}

void PortFollowUnits() {
  const std::vector<InterfaceDrawObject*> objects(LivePlacedObjects().begin(), LivePlacedObjects().end());
  for (InterfaceDrawObject* object : objects) {
    if (!LivePlacedObjects().count(object) || !object->mResource) continue;
    CoolRect position = object->mPosition;
    if (position.left == position.right || position.top == position.bottom) continue;
    DOChange c{};
    c.position = &position;
    object->Change(0x10, &c);
  }
}
