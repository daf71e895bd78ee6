// Draw objects that show interface models through the 3D engine: plain meshes, frames and sliders
// stretched to their window, bar gradients, and the matrix that places a model over a window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/maths.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceGradientMesh.h"

struct tag_sMesh;
struct tag_sNode;

// The interface heap the copies of library meshes are made on (1 MiB, made by the general set-up).
extern void* gUIHeap;

// The frame nodes of an interface mesh: its full nodes in order; null past the last.
tag_sNode* UI_MeshFrameNode(const tag_sMesh* mesh, uint32_t frame);
// A vertex coordinate (0 x, 1 y, 2 z) of a node, in its blocks of four x, four y and four z.
float& UI_NodeVertex(tag_sNode* node, uint32_t vertex, int coordinate);

class InterfaceDrawEngineMesh : public InterfaceDrawObject {
 public:
  explicit InterfaceDrawEngineMesh(tag_sMesh* mesh);
  ~InterfaceDrawEngineMesh() override;
  void Draw(int16_t, CoolRect*, int16_t) override {}
  void Draw(int16_t, CoolRect*, int16_t, const char16_t*) override {}
  void Change(uint32_t mask, DOChange* change) override;
  void Show(int16_t shown) override;
  InterfaceDrawObject* InstanceMe() override;

  tag_sMesh* Mesh() const { return static_cast<tag_sMesh*>(mResource); }

  sMatrix mMatrix{};
  tag_sNode* mCurrentNode = nullptr;
  int32_t mFlatDepth = 0;

 protected:
  // The copy mode and the new object of this class around a copied mesh.
  virtual int32_t CopyMode() const { return 1; }
  virtual InterfaceDrawEngineMesh* MakeLike(tag_sMesh* mesh) { return new InterfaceDrawEngineMesh(mesh); }
  // Frame selection on masks 0x1 and 0x80000.
  void SelectFrame(uint32_t mask, const DOChange* change);
};

class InterfaceDrawEngineResizableFrame : public InterfaceDrawEngineMesh {
 public:
  using InterfaceDrawEngineMesh::InterfaceDrawEngineMesh;
  void Change(uint32_t mask, DOChange* change) override;

 protected:
  int32_t CopyMode() const override { return 4; }
  InterfaceDrawEngineMesh* MakeLike(tag_sMesh* mesh) override { return new InterfaceDrawEngineResizableFrame(mesh); }
};

class InterfaceDrawEngineResizableSlider : public InterfaceDrawEngineMesh {
 public:
  using InterfaceDrawEngineMesh::InterfaceDrawEngineMesh;
  void Change(uint32_t mask, DOChange* change) override;

 protected:
  int32_t CopyMode() const override { return 4; }
  InterfaceDrawEngineMesh* MakeLike(tag_sMesh* mesh) override { return new InterfaceDrawEngineResizableSlider(mesh); }
};

// Stretches a node's vertices to a rectangle; false when the node is too small to stretch.
bool UI_StretchFrameNode(tag_sNode* node, const CoolRect& target);
bool UI_StretchSliderNode(tag_sNode* node, const CoolRect& target);

class InterfaceDrawEngineHGradient : public InterfaceDrawObject {
 public:
  explicit InterfaceDrawEngineHGradient(const char* textureName);
  ~InterfaceDrawEngineHGradient() override;
  void Change(uint32_t mask, DOChange* change) override;
  void Show(int16_t shown) override;

  virtual void CalcVerts();
  virtual void CalcUVs();

  float mBoxMin[3] = {0, 0, 0};
  float mBoxMax[3] = {100, 100, 0};
  sMeshDescription mDescription{};
  UIGradientMesh mMesh;
  float mLevel = 0;

 protected:
  InterfaceDrawEngineHGradient(const char* textureName, bool vertical);
  bool mVertical = false;
};

class InterfaceDrawEngineVGradient : public InterfaceDrawEngineHGradient {
 public:
  explicit InterfaceDrawEngineVGradient(const char* textureName) : InterfaceDrawEngineHGradient(textureName, true) {}
};

void GetUIMatrix(sMatrix* out, int16_t x, int16_t y, int16_t width, int16_t height, float minX, float minY,
                 float extentX, float extentY, int16_t pivotX, int16_t pivotY, int16_t zRot);
float CalcZTrans(float depth);
// Re-places every live mesh, frame, slider and gradient after the units changed.
void PortFollowUnits();
// How many draw objects follow size changes now.
size_t UI_LivePlacedCount();
