/*
 * Creates and frees the back end held in gei_DrawPrimitiveOpenGL, whose Execute copies primitives
 * into mDrawn. A second Init, or a Close with nothing made, returns 0 and changes nothing.
 */
#include "engine/draw_primitive_recording_standin.h"

#include <cstring>
#include <new>

#include "engine/system.h"

CDrawPrimitive* gei_DrawPrimitiveOpenGL = nullptr;

int CDrawPrimitiveRecording::Execute(SPrimitive* p) {
  // Counted ahead of the two tests below, so mCount includes refused and unkept draws.
  ++mCount;
  if (mRefuse) return 0;
  if (!mKeep) return 1;
  Record record{*p, {}, {}};
  const int32_t size = VertexFormatSize(p->md_VertexType);
  record.vertices.resize(static_cast<size_t>(p->md_NumVertices));
  // The stride is the source format's own size, while the copy stops at the smaller of the two
  // vertex sizes.
  for (int32_t i = 0; i < p->md_NumVertices; ++i)
    std::memcpy(&record.vertices[static_cast<size_t>(i)], static_cast<uint8_t*>(p->mps_Vertices) + i * size,
                std::min<size_t>(sizeof(SFVF_TLCTEX), static_cast<size_t>(size)));
  record.indices.assign(p->mps_Indices, p->mps_Indices + p->md_NumIndices);
  mDrawn.push_back(std::move(record));
  return 1;
}

int DrawPrimitiveOpenGL_Init() {
  if (gei_DrawPrimitiveOpenGL) return 0;
  gei_DrawPrimitiveOpenGL = new (std::nothrow) CDrawPrimitiveRecording;
  if (!gei_DrawPrimitiveOpenGL) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int DrawPrimitiveOpenGL_Close() {
  if (!gei_DrawPrimitiveOpenGL) return 0;
  // Cleared first, or the active pointer would be left on a deleted object.
  if (gei_DrawPrimitive == gei_DrawPrimitiveOpenGL) gei_DrawPrimitive = nullptr;
  delete gei_DrawPrimitiveOpenGL;
  gei_DrawPrimitiveOpenGL = nullptr;
  return 1;
}
