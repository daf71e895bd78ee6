// The drawing back end until the OpenGL one lands: it draws nothing and keeps a copy of every
// primitive it is asked to draw (vertices, indices, blend mode, texture, order), so tests can read
// what would have been drawn. Its instant modes are the OpenGL back end's.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/draw_primitive.h"

class CDrawPrimitiveRecording : public CDrawPrimitive {
 public:
  CDrawPrimitiveRecording() { md_InstantModes = 0x3000; }
  int Init() override { return 1; }
  int SetBlendingMode(int mode) override {
    md_BlendState = static_cast<uint32_t>(mode);
    return 1;
  }
  int SetTexture(int, void*) override { return 1; }
  int Execute(SPrimitive* primitive) override;
  int ExecuteShadow(SPrimitive*) override { return 1; }
  int SetFogParameters(float, float, unsigned) override { return 1; }
  int BeginDraw() override { return 1; }
  int EndDraw() override { return 1; }
  int DrawTestPoly() override { return 1; }
  int DrawFilledBox(float, float, float, float, int, CTextureBase*) override { return 1; }

  struct Record {
    SPrimitive primitive;
    std::vector<SFVF_TLCTEX> vertices;  // the first coordinate pair of each vertex
    std::vector<uint16_t> indices;
  };
  std::vector<Record> mDrawn;
  bool mKeep = true;   // false: count only (benchmarks)
  int32_t mRefuse = 0;  // tests: draws from now on fail
  int32_t mCount = 0;
};

extern CDrawPrimitive* gei_DrawPrimitiveOpenGL;
int DrawPrimitiveOpenGL_Init();
int DrawPrimitiveOpenGL_Close();
