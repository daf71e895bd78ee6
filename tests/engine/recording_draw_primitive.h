// A drawing back end for tests and benchmarks: it draws nothing and keeps a copy of every primitive
// it is asked to draw (vertices, indices, blend mode, texture, order), so a test can read what would
// have been drawn. Its instant modes are the OpenGL back end's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/draw/draw_primitive.h"

class CDrawPrimitiveRecording : public CDrawPrimitive {
 public:
  CDrawPrimitiveRecording() { md_InstantModes = 0x3000; }
  int Init() override { return 1; }
  int SetBlendingMode(int mode) override {
    md_BlendState = static_cast<uint32_t>(mode);
    return 1;
  }
  int SetTexture(int, void*) override { return 1; }
  int Execute(SPrimitive* p) override {
    ++mCount;
    if (mRefuse) return 0;
    if (!mKeep) return 1;
    Record record{*p, {}, {}};
    const int32_t size = VertexFormatSize(p->md_VertexType);
    record.vertices.resize(static_cast<size_t>(p->md_NumVertices));
    for (int32_t i = 0; i < p->md_NumVertices; ++i)
      std::memcpy(&record.vertices[static_cast<size_t>(i)], static_cast<uint8_t*>(p->mps_Vertices) + i * size,
                  std::min<size_t>(sizeof(SFVF_TLCTEX), static_cast<size_t>(size)));
    record.indices.assign(p->mps_Indices, p->mps_Indices + p->md_NumIndices);
    mDrawn.push_back(std::move(record));
    return 1;
  }
  int ExecuteShadow(SPrimitive*) override { return 1; }
  int SetFogParameters(float, float, unsigned) override { return 1; }
  int BeginDraw() override { return 1; }
  int EndDraw() override { return 1; }
  int DrawTestPoly() override { return 1; }
  int DrawFilledBox(float x0, float y0, float x1, float y1, int colour, CTextureBase*) override {
    ++mCount;
    if (mRefuse) return 0;
    if (mKeep) mBoxes.push_back({x0, y0, x1, y1, static_cast<uint32_t>(colour)});
    return 1;
  }

  struct Record {
    SPrimitive primitive;
    std::vector<SFVF_TLCTEX> vertices;  // the first coordinate pair of each vertex
    std::vector<uint16_t> indices;
  };
  std::vector<Record> mDrawn;
  struct FilledBox {
    float x0, y0, x1, y1;  // pixels
    uint32_t colour;
  };
  std::vector<FilledBox> mBoxes;
  bool mKeep = true;    // false: count only (benchmarks)
  int32_t mRefuse = 0;  // draws from now on fail
  int32_t mCount = 0;
};
