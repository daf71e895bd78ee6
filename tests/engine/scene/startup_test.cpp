// Engine start-up in its fixed module order, shut-down, and the render front without a window.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/engine_util.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/draw_primitive_opengl.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/render_memory.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/draw/wavelet.h"
#include "engine/scene/capture.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/particle.h"
#include "engine/scene/render_list.h"
#include "engine/scene/sprite_manager.h"
#include "engine/terrain/gamut.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/rain.h"
#include "tests/engine/recording_draw_primitive.h"
#include "tests/engine/texture_fakes.h"

namespace {

// Checks start-up and shut-down by what they leave behind: the global module pointers, the return
// values and the step lines written to stderr. The start tests go through StartEngine, which hands
// back the captured log, and then ask NoModuleLeft whether the pointers are null again. The render
// front test swaps the window pointer and reads the frame counters instead. The tests share the
// global error handler, display and system records, so each one clears the errors before it acts.
bool NoModuleLeft() {
  return !gei_Gamut && !gei_MathUnit && !gOpenGLDrawPrimitive && !gei_DrawPrimitive && !gei_RenderMemory &&
         !gei_LightManager && !gei_RenderList && !gei_HField && !gei_MapWho && !gei_Switch && !gei_Clipping &&
         !gei_SpriteManager && !gei_Particle && !gei_TCache && !gei_TLoadManager && !gei_Rain;
}

std::string StartEngine(int& result) {
  testing::internal::CaptureStderr();
  result = EngineAdd_Init(4, 154083942, nullptr);
  return testing::internal::GetCapturedStderr();
}

TEST(EngineStart, StartsEveryModuleInOrderAndClosesThemAll) {
  FakeRenderScope pages;
  // Modules the other tests of this program left open are closed first: the start begins from none.
  EngineAdd_Close();
  // Stops the test here, because a module still open would make the start below fail.
  ASSERT_TRUE(NoModuleLeft());
  gei_ErrorHandler.Clear();
  // Set by hand so that the check after the start can show the bit was cleared.
  gei_Display.md_Flags |= 2;
  int result = 0;
  const std::string log = StartEngine(result);
  ASSERT_EQ(result, 1) << log;
  const char* steps[] = {"Initializing engine internals",   " (gamut,matrix,drawprimitive ok)",
                         " (rmem/lights/render)",           " (hfield,mapwho,switch)",
                         " (clipping/sprite/particle ok)",  " (tcache ok)",
                         " (tload/rain/sky ok)",            " (wavelet/printf ok)",
                         " (uv correction ok)",             "Engine internals initialized successfully"};
  // Each search begins where the previous step was found, which enforces the order as well as the
  // presence. If " (tcache ok)" were logged only before the clipping line, the search from the
  // clipping line onward would end in npos.
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = log.find(std::string("[engine engine_add.cpp:0] ") + step, at);
    ASSERT_NE(found, std::string::npos) << step << "\n" << log;
    at = found;
  }
  EXPECT_FALSE(gei_Display.md_Flags & 2);
  EXPECT_EQ(gei_DrawPrimitive, gOpenGLDrawPrimitive);
  EXPECT_EQ(gei_System.ms_MathUnitKind, 5);
  EXPECT_FLOAT_EQ(gei_Rain->mf_Scroll[0][0], -0.3f * 0.0017f);
  EXPECT_EQ(gei_TextureSettings.mUVFixup[0], 0);
  // The sine peaks at a quarter turn, so a 1 at entry 64 fits a full turn of 256 entries.
  EXPECT_NEAR(gSineTable[64], 1.0f, 1e-6f);
  // Reinit answers 1 while the modules are open and 0 once they are closed, as the last check
  // shows.
  EXPECT_EQ(EngineAdd_Reinit(), 1);
  EXPECT_EQ(gei_ErrorHandler.mCount, 0);

  EXPECT_EQ(EngineAdd_Close(), 1);
  EXPECT_TRUE(NoModuleLeft());
  EXPECT_EQ(EngineAdd_Reinit(), 0);
}

TEST(EngineStart, AModuleThatExistsFailsTheStartAndEverythingCloses) {
  FakeRenderScope pages;
  struct Case {
    const char* module;
    // A plain function pointer; the lambda for the texture cache captures nothing, so it converts
    // to one while supplying the argument 4.
    int (*init)();
    const char* lastStep;  // the last step line logged before the failure
  };
  const Case cases[] = {
      {"gamut", Gamut_Init, "Initializing engine internals"},
      {"render memory", RenderMemory_Init, " (gamut,matrix,drawprimitive ok)"},
      {"terrain", HField_Init, " (rmem/lights/render)"},
      {"clipping", Clipping_Init, " (hfield,mapwho,switch)"},
      {"texture cache", [] { return TCache_Init(4); }, " (clipping/sprite/particle ok)"},
      {"rain", Rain_Init, " (tcache ok)"},
  };
  for (const Case& c : cases) {
    // The previous round ended in a failed start, so its errors are dropped before the next one.
    gei_ErrorHandler.Clear();
    ASSERT_EQ(c.init(), 1) << c.module;
    // Starts at 1 so that the 0 expected below has to come from the start itself.
    int result = 1;
    const std::string log = StartEngine(result);
    EXPECT_EQ(result, 0) << c.module;
    EXPECT_NE(log.find(c.lastStep), std::string::npos) << c.module << "\n" << log;
    EXPECT_NE(log.find(" --- FAILED, exiting (error code 0)"), std::string::npos) << c.module;
    EXPECT_EQ(log.find("initialized successfully"), std::string::npos) << c.module;
    // The instance that was there before is closed too.
    EXPECT_TRUE(NoModuleLeft()) << c.module;
  }
}

TEST(EngineStart, ShortMemoryFailsTheStartWithItsError) {
  gei_ErrorHandler.Clear();
  const EngineAllocate allocate = gMalloc;
  // Every request through gMalloc now fails, whatever its size.
  gMalloc = [](uint32_t) -> void* { return nullptr; };
  int result = 1;
  StartEngine(result);
  // Restored before the checks, since a failing ASSERT returns at once and would leave later tests
  // without memory.
  gMalloc = allocate;
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(NoModuleLeft());
  const SErrorEntry* e = gei_ErrorHandler.Pop();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, kErrOutOfMemory);
  EXPECT_EQ(e->severity, 3);
  gei_ErrorHandler.Clear();
}

TEST(RenderFront, FlipsOnlyWhileTheEngineWindowIsInFront) {
  gei_ErrorHandler.Clear();
  GrafPort* const saved = gei_System.ms_Window;
  alignas(16) static unsigned char other[64];
  // No window of the game is open, so a window of the engine's own is never in front.
  gei_System.ms_Window = reinterpret_cast<GrafPort*>(other);
  // Both counters start above zero, so an untouched value can be told from a reset one.
  gei_Display.md_FrameCounter = 5;
  gei_Display.md_PerFrameCounter = 9;
  EXPECT_EQ(RenderSystem_FlipScreen(), 1);
  EXPECT_EQ(gei_Display.md_FrameCounter, 5u);
  EXPECT_EQ(gei_Display.md_PerFrameCounter, 9u);

  // In front but with no render system the flip fails: the answer is whether a surface was lost.
  gei_System.ms_Window = nullptr;
  EXPECT_EQ(RenderSystem_FlipScreen(), 0);
  // The frame is counted and the per-frame counter reset even though the flip answers 0.
  EXPECT_EQ(gei_Display.md_FrameCounter, 6u);
  EXPECT_EQ(gei_Display.md_PerFrameCounter, 0u);
  gei_ErrorHandler.Push(2, kErrSurfaceLost);
  EXPECT_EQ(RenderSystem_FlipScreen(), 1);
  // The flip took the pushed error off the handler while turning it into its answer of 1.
  EXPECT_EQ(gei_ErrorHandler.mCount, 0);
  gei_System.ms_Flags &= ~SYSTEM_SURFACESLOST;

  const uint32_t splash = gei_System.ms_Flags & SYSTEM_SPLASH;
  EXPECT_EQ(RenderSystem_Flush(), 1);
  // Two flips in front bring the counter from 5 to 7, so 10 means the flush advanced it by three.
  EXPECT_EQ(gei_Display.md_FrameCounter, 10u);
  EXPECT_EQ(gei_System.ms_Flags & SYSTEM_SPLASH, splash);
  gei_System.ms_Window = saved;
  gei_Display.md_FrameCounter = 0;
}

}  // namespace
