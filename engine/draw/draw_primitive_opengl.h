// The engine's drawing back end on the OpenGL 1.x entry points: blend modes become cached GL state,
// primitives draw from client arrays, the specular colours go over them in a second pass (fog),
// and alpha-blended sprites draw in two passes so their soft edges cut no holes.
#pragma once

#include <cstdint>

#include "engine/draw/draw_primitive.h"

class COpenGLDrawPrimitive : public CDrawPrimitive {
 public:
  COpenGLDrawPrimitive();
  ~COpenGLDrawPrimitive() override = default;

  int Init() override;
  int SetBlendingMode(int mode) override;
  int SetTexture(int stage, void* texture) override;
  int Execute(SPrimitive* primitive) override;
  int ExecuteShadow(SPrimitive*) override { return 1; }
  int SetFogParameters(float start, float end, unsigned colour) override;
  int BeginDraw() override;
  int EndDraw() override;
  int DrawTestPoly() override;
  int DrawFilledBox(float x0, float y0, float x1, float y1, int colour, CTextureBase* texture) override;
  int DrawEdgeBox() override;
  int DrawPoly(XZType*, int, int, float) override;
  int DrawProfileBox() override { return 0; }
  float GetPixelFillRate() override;
  // The box's edges as one line strip; face bits mark their corners red. 0 without a math unit.
  int DrawWiredframedBoundingBox(SVertex* corners, int, int faces) override;
  int GetPixel(int x, int y, unsigned* out) override;
  int DrawDetectPoly(float size, int colour, int, float u0, float v0, float u1, float v1) override;

  // The one drawing routine: flags 0x8000 asks for the specular pass, 0x1 for glFinish after it.
  void DrawIndexedPrimitive(int primitiveType, unsigned vertexType, void* vertices, unsigned vertexCount,
                            uint16_t* indices, unsigned indexCount, unsigned flags);

  void* mp_BoundTexture;
};

// Blend factor indices to GL factors; filled by the constructor.
extern uint32_t gOpenGLBlendModes[12];
extern COpenGLDrawPrimitive* gOpenGLDrawPrimitive;
int DrawPrimitiveOpenGL_Init();
int DrawPrimitiveOpenGL_Close();

namespace kvl::spritefringe {
// The sprite manager's pass, which this back end draws the sprites' primitives for.
extern int32_t pass;  // 0 single, 1 solid cores, 2 fringes
extern SPrimitive* lastWidened;  // the open primitive whose depth the core pass last widened
extern float farthest;

// Armed by a fringe pass: on every way out of the draw it puts the alpha function back to greater
// than 0 and, when the pass turned depth writes off, turns them on again.
class DrawState {
 public:
  DrawState() = default;
  ~DrawState();
  DrawState(const DrawState&) = delete;
  DrawState& operator=(const DrawState&) = delete;
  void Arm(bool depthWritesOff) {
    mArmed = true;
    mDepthWritesOff = depthWritesOff;
  }

 private:
  bool mArmed = false;
  bool mDepthWritesOff = false;
};
}  // namespace kvl::spritefringe
