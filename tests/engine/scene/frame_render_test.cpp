// The frame render: windows, the front-window check, the draw-distance extent and fog, stereo
// passes, the lost device and the scene-changed bits.
#include <gtest/gtest.h>

#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "launcher/launcher_settings.h"
#include "platform/window.h"
#include "tests/engine/engine_modules.h"

namespace {

class RefusingBack : public CDrawPrimitiveRecording {
 public:
  int BeginDraw() override { return refuse ? 0 : 1; }
  bool refuse = false;
};

int gFinalCalls = 0;
float gFogStart = 0, gFogEnd = 0, gFar = 0;
void Final() {
  ++gFinalCalls;
  gFogStart = gei_Display.md_FogStart;
  gFogEnd = gei_Display.md_FogEnd;
  gFar = gProjectionFar;
}

class FrameRenderTest : public EngineModulesTest {
 protected:
  void SetUp() override {
    EngineModulesTest::SetUp();
    ownWho_ = MapWho_Init();
    ASSERT_NE(gei_MapWho, nullptr);
    gei_DrawPrimitive = &refusing;
    for (int i = 0; i < 16; ++i) view_.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    window_ = {0, -1, -1, 2, 2, &view_};
    gei_MapWho->mps_Windows[0] = &window_;
    gei_MapWho->md_NumWindows = 1;
    gei_MapWho->SetFinalCallback(Final);
    gei_MapWho->md_CallbackFrame = -1;
    gFinalCalls = 0;
    savedKind_ = gei_System.ms_RenderSystemKind;
    gei_System.ms_RenderSystemKind = 4;
    gei_System.ms_Window = nullptr;
    gRenderFrameMode = -1;
    gei_Display.md_PerFrameCounter = 0;
    ++gei_Display.md_FrameCounter;
  }
  void TearDown() override {
    gei_MapWho->mps_Windows[0] = nullptr;
    gei_MapWho->md_NumWindows = 0;
    gei_MapWho->SetFinalCallback(nullptr);
    if (ownWho_) MapWho_Close();
    gei_System.ms_RenderSystemKind = savedKind_;
    gPortDrawDistance = 0;
    EngineModulesTest::TearDown();
  }
  RefusingBack refusing;
  CMatrix view_;
  SWindow window_;
  bool ownWho_ = false;
  int32_t savedKind_ = 0;
};

TEST_F(FrameRenderTest, NoWindowsCompletesAndAnotherFrontWindowDrawsNothing) {
  gei_MapWho->md_NumWindows = 0;
  gei_System.ms_Flags = SYSTEM_SCENECHANGED | 0x100;
  EXPECT_EQ(gei_MapWho->Render(), 0);
  EXPECT_EQ(gei_System.ms_Flags, 0x100u);  // the scene-changed bits are cleared by a completed frame
  gei_MapWho->md_NumWindows = 1;
  static int other;
  gei_System.ms_Window = reinterpret_cast<GrafPort*>(&other);
  ASSERT_NE(FrontWindow(), gei_System.ms_Window);
  EXPECT_EQ(gei_MapWho->Render(), 0);
  EXPECT_EQ(gFinalCalls, 0);
  EXPECT_EQ(gei_Display.md_PerFrameCounter, 0u);
}

TEST_F(FrameRenderTest, MonoFrameRunsTheCallbackOnceAndLeavesTheSceneUnchanged) {
  EXPECT_EQ(gei_MapWho->Render(), 0);
  EXPECT_EQ(gFinalCalls, 1);
  EXPECT_EQ(gei_Display.md_PerFrameCounter, 1u);
  EXPECT_EQ(gRenderFrameMode, 1);
  EXPECT_FALSE(gei_System.SceneChanged());
  // Same view, next frame: nothing changed. A moved camera marks the scene changed while drawing.
  ++gei_Display.md_FrameCounter;
  gei_MapWho->Render();
  EXPECT_FALSE(gei_System.SceneChanged());
}

TEST_F(FrameRenderTest, WholeParkExtent) {
  sHField record = {};
  record.across = record.down = 1;
  record.cellX = record.cellZ = 1;
  CHField field;
  field.mRecord = &record;
  CHField* saved = gei_HField;
  gei_HField = &field;
  struct Case {
    float height;
    double extent;
  } cases[] = {{1233, 1300}, {648, 700}, {5e6f, 1e6}};
  for (const Case& c : cases) {
    record.highest = c.height;
    EXPECT_EQ(RenderParkExtent(), c.extent) << c.height;
  }
  // Fog 780 .. 1,170 with E 1,300, in first person: "whole" moves the fog out to E, "farther" by half
  // again. Outside first person the fog stands where the view put it, whatever the setting. (A
  // first-person frame sets its far plane from the field's visible depth, so only the fog is seen.)
  record.highest = 1233;
  const EngineIsFirstPerson savedFirstPerson = gIsFirstPerson;
  // A first-person frame fits the projection and the depth space to the field: the other tests
  // draw with their own.
  const CMatrix savedProjection = gei_ProjectionMatrix;
  const float savedFar = gProjectionFar;
  const CDisplay savedDisplay = gei_Display;
  struct Frame {
    EngineIsFirstPerson firstPerson;
    int32_t setting;
    float fogStart, fogEnd;
  } frames[] = {
      {[] { return 1; }, 2, 866.67f, 1300},
      {[] { return 1; }, 1, 1170, 1755},
      {[] { return 1; }, 0, 780, 1170},
      {[] { return 0; }, 2, 780, 1170},
      {nullptr, 2, 780, 1170},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << "setting " << f.setting << (f.firstPerson ? "" : ", no first-person test"));
    gIsFirstPerson = f.firstPerson;
    gPortDrawDistance = f.setting;
    gei_Display.md_Flags = DISPLAY__ENABLEFOG;
    gei_Display.SetFogSpace(780, 1170);
    gProjectionFar = 1000;
    ++gei_Display.md_FrameCounter;
    gFinalCalls = 0;
    gei_MapWho->Render();
    ASSERT_EQ(gFinalCalls, 1);
    EXPECT_NEAR(gFogStart, f.fogStart, 0.01f);
    EXPECT_FLOAT_EQ(gFogEnd, f.fogEnd);
    EXPECT_FLOAT_EQ(gei_Display.md_FogStart, 780);  // restored after the frame
    EXPECT_FLOAT_EQ(gei_Display.md_FogEnd, 1170);
  }
  // Outside first person the far plane is the view's own; "whole" would have taken it to 2 E.
  EXPECT_LT(gFar, 2600);
  gIsFirstPerson = savedFirstPerson;
  gei_ProjectionMatrix = savedProjection;
  gProjectionFar = savedFar;
  gei_Display = savedDisplay;
  PreprocessMatrices();
  gei_HField = saved;
  field.mRecord = nullptr;
}

TEST_F(FrameRenderTest, ColourFilterStereoDrawsThreePasses) {
  gei_Display.md_Flags = 0x4 | 0x8;
  gei_Display.md_EyeSeparation = 0.5f;
  EXPECT_EQ(gei_MapWho->Render(), 0);
  EXPECT_EQ(gei_Display.md_PerFrameCounter, 3u);
  EXPECT_EQ(gRenderFrameMode, 3);
  EXPECT_EQ(gei_LightManager->md_ColourMask, 0xFFFFFFFFu);
  EXPECT_EQ(gei_Display.md_Flags, 0xCu);
  gei_Display.md_PerFrameCounter = 0;
  gei_Display.md_Flags = 0x4;  // side by side: two passes
  gei_MapWho->Render();
  EXPECT_EQ(gei_Display.md_PerFrameCounter, 2u);
  EXPECT_EQ(gRenderFrameMode, 2);
}

TEST_F(FrameRenderTest, LostSurfaceIsRebuiltNextFrameAndAFailedRebuildIsReported) {
  refusing.refuse = true;
  gei_ErrorHandler.Push(3, kErrSurfaceLost);
  EXPECT_EQ(gei_MapWho->Render(), 1);
  EXPECT_TRUE(gei_System.ms_Flags & SYSTEM_SURFACESLOST);
  refusing.refuse = false;
  EXPECT_EQ(gei_MapWho->Render(), 0);  // the software kind rebuilds nothing and succeeds
  EXPECT_FALSE(gei_System.ms_Flags & SYSTEM_SURFACESLOST);
  EXPECT_EQ(gFinalCalls, 1);

  gei_ErrorHandler.Clear();
  gei_System.ms_RenderSystemKind = 3;  // hardware with no texture cache: the rebuild fails
  gei_System.ms_Flags = SYSTEM_SURFACESLOST;
  EXPECT_NE(gei_MapWho->Render(), 0);
  ASSERT_EQ(gei_ErrorHandler.mCount, 2);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, 0xB0754014u);
  EXPECT_EQ(gei_ErrorHandler.mEntries[1].code, 0xB0754013u);
}

}  // namespace
