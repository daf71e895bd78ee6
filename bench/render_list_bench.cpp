// One window of model nodes through the render list without a GL context: each node lit by a
// parallel light, added and drawn by texture into a back end that draws nothing. Prints ms per
// window against the 16.7 ms frame. Build with and without -mfma (CMAKE_CXX_FLAGS) to compare.
#include <cstdio>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/core/system.h"
#include "engine/draw/light_manager.h"
#include "engine/scene/render_list.h"
#include "tests/engine/recording_draw_primitive.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"

int main() {
  kvl::test::MemoryModels models;
  kvl::kit::Mesh mesh("strip");
  const uint16_t paint = mesh.Texture({"paint.tga"});
  mesh.Node("root");
  // 50 quads: 100 faces.
  for (int i = 0; i < 50; ++i) {
    const float x = -0.5f + 0.02f * i;
    mesh.Quad("root", {x, -0.5f, 0.5f}, {x + 0.02f, -0.5f, 0.5f}, {x + 0.02f, 0.5f, 0.5f}, {x, 0.5f, 0.5f}, paint);
  }
  models.Add("strip.md2", mesh.Bytes());
  tag_sV3E2Header* model = LoadV3E2Header("strip.md2", 2);
  if (!model) return 1;
  tag_sNode* node = &V3E2At<tag_sNode>(model->p_Nodes)[0];
  auto* lighting = static_cast<uint32_t*>(kvl::ArenaAllocZeroed(4u * (node->us_NumVertices + 1u)));
  node->pv_UserData = kvl::ArenaOffset(lighting);

  gei_System.ms_RenderSystemKind = 3;
  RenderMemory_Init();
  Clipping_Init();
  Matrix_Init();
  LightManager_Init();
  RenderList_Init();
  static CDrawPrimitiveRecording recorder;
  recorder.mKeep = false;
  gei_DrawPrimitive = &recorder;
  CLightParallel sun;
  sun.mColour[1] = sun.mColour[2] = sun.mColour[3] = 0.8f;
  sun.mDirection[2] = 1;
  CMatrix view;
  SetMatrixIdentity(&view);

  constexpr int kNodes = 2000;
  int32_t added = 0;
  const double window = BestOf(10, [&] {
    gei_RenderMemory->Reset(CRENDERMEMORYFLAGS_STATIC | CRENDERMEMORYFLAGS_DYNAMIC);
    gei_RenderList->Reset();
    for (int i = 0; i < kNodes; ++i) {
      gev_LightChain = nullptr;
      sun.Prepare();
      gei_LightManager->PrepareLighting(&view, nullptr);
      gei_LightManager->CalcNodeVertexColors(lighting + 1, node);
      gei_RenderList->AddEntry(view, view, nullptr, node, 0);
    }
    added = gei_RenderList->md_Count;
    gei_RenderList->RenderByTexture();
  });
  BenchCheck(added > 0, "no node entered the render list");
  BenchCheck(recorder.mCount > 0, "the render list drew nothing");
  std::printf("render list window: %d nodes of %d faces (%d with positions room): %.2f ms against 16.7 ms\n",
              kNodes, int(node->us_NumFaces), int(added), window * 1000);
  FreeV3E2Header(model);
  return BenchStatus();
}
