// The engine's render system on a real context under Xvfb: the state it sets, a cleared frame
// presented and read back, and the engine started on top. KVL_ENGINE_TEST_API=vulkan runs the same
// frames on the Vulkan renderer.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/opengl.h"
#include "engine/draw/texture_entry.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/splash.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "tests/host/fresh_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

bool Vulkan() {
  const char* api = std::getenv("KVL_ENGINE_TEST_API");
  return api && std::strcmp(api, "vulkan") == 0;
}

GLint Integer(GLenum name) {
  GLint v[16] = {};
  glGetIntegerv(name, v);
  return v[0];
}

// Counts the pixels of a dumped frame that are not the colour given.
int PixelsOtherThan(const std::filesystem::path& path, Uint8 r, Uint8 g, Uint8 b) {
  SDL_Surface* s = SDL_LoadBMP(path.string().c_str());
  if (!s) return -1;
  int other = 0;
  for (int y = 0; y < s->h; y += 7) {
    for (int x = 0; x < s->w; x += 7) {
      Uint8 pr = 0, pg = 0, pb = 0, pa = 0;
      SDL_ReadSurfacePixel(s, x, y, &pr, &pg, &pb, &pa);
      if (pr != r || pg != g || pb != b) ++other;
    }
  }
  SDL_DestroySurface(s);
  return other;
}

TEST(RenderSystem, ClearsPresentsAndStartsTheEngine) {
  // The platform makes one game window a process: a run after another in this process (a repeated
  // run) takes a fresh one.
  if (kvl::MainWindow() && kvl::test::RanInFreshProcess()) return;
  kvl::test::TempDir dir;
  kvl::Config& config = kvl::config();
  config.dumpFolder = dir / "frames";
  config.edition = "kvl";
  kvl::gfx::Request(Vulkan() ? kvl::gfx::Api::Vulkan : kvl::gfx::Api::OpenGL);
  Rect bounds{0, 0, kHeight, kWidth};
  const unsigned char title[] = "\x06" "engine";
  GrafPort* port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
  ASSERT_NE(port, nullptr);
  ASSERT_NE(IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr), nullptr);
  ASSERT_EQ(kvl::gfx::Chosen(), Vulkan() ? kvl::gfx::Api::Vulkan : kvl::gfx::Api::OpenGL);

  ASSERT_EQ(DDraw_Init(port, kWidth, kHeight, 32, 0, 0), 1);
  EXPECT_EQ(gei_System.ms_Window, port);
  EXPECT_EQ(gei_Display.md_ScreenWidth, kWidth);

  // Only the value 1 asks the first start for a depth test; the object's own Init takes any nonzero value.
  ASSERT_EQ(OpenGL_Init(2), 1);
  COpenGL* first = gei_OpenGL;
  EXPECT_EQ(first->mDepthBuffer, 0);
  EXPECT_EQ(gei_System.ms_RenderSystem, first);
  EXPECT_EQ(OpenGL_Init(1), 0);
  EXPECT_EQ(gei_OpenGL, first);
  EXPECT_EQ(gei_System.ms_RenderSystem, first);
  if (!Vulkan()) {
    EXPECT_EQ(Integer(GL_DEPTH_TEST), 0);
  }
  ASSERT_EQ(first->Init(2), 1);
  EXPECT_EQ(first->mDepthBuffer, 2);
  if (!Vulkan()) {
    EXPECT_EQ(Integer(GL_DEPTH_TEST), 1);
  }
  EXPECT_EQ(first->GetVRAMSize(), static_cast<int32_t>(KellsUtilities::UOpenGL::GetCurrentInstance()->mTextureBudget));
  EXPECT_EQ(first->GetTextureMemory(), 0);

  KellsUtilities::UOpenGL* context = KellsUtilities::UOpenGL::GetCurrentInstance();
  const uint32_t budget = context->mTextureBudget;
  context->mTextureBudget = 16 * 1024 * 1024;
  struct Case {
    int size, format, count;
  };
  const Case cases[] = {{256, 5, 64}, {256, 4, 128}, {0, 4, 0}, {256, 3, 0}};
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(first->MaxTextures(c.size, c.format), c.count) << c.format;
  const std::string debug = testing::internal::GetCapturedStderr();
  EXPECT_NE(debug.find("bad texture format"), std::string::npos) << debug;
  context->mTextureBudget = budget;

  EXPECT_EQ(OpenGL_Close(), 1);
  EXPECT_EQ(gei_System.ms_RenderSystem, nullptr);
  EXPECT_EQ(OpenGL_Close(), 0);

  // The game's own start: the render system with a depth buffer, then the engine.
  ASSERT_EQ(RenderSystem_Init(1), 1);
  if (!Vulkan()) {
    EXPECT_EQ(Integer(GL_DEPTH_TEST), 1);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY), 1);
    EXPECT_EQ(Integer(GL_COLOR_ARRAY), 1);
    EXPECT_EQ(Integer(GL_TEXTURE_COORD_ARRAY), 1);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth);
    EXPECT_EQ(viewport[3], kHeight);
    GLint clear[4] = {1, 1, 1, 1};
    glGetIntegerv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0] | clear[1] | clear[2] | clear[3], 0);
    for (GLenum matrix : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
      GLint m[16] = {};
      glGetIntegerv(matrix, m);
      // Integer reads scale the elements, so the identity reads as one positive value on the diagonal.
      EXPECT_GT(m[0], 0);
      for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? m[0] : 0) << matrix << " " << i;
    }
  }
  // Around a display switch: nothing pending, then the same state again.
  EXPECT_EQ(gei_OpenGL->TempShutdown(), 1);
  EXPECT_EQ(gei_OpenGL->ReInitialize(), 1);
  EXPECT_EQ(gei_OpenGL->mDepthBuffer, 1);
  CTextureBase* page = gei_OpenGL->CreateTextureBase();  // a texture cache page
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Create(64, 64, 4, 0), 1);
  EXPECT_EQ(page->GetPixelCount(), 64 * 64);
  page->Destroy();
  delete page;
  testing::internal::CaptureStderr();
  ASSERT_EQ(EngineAdd_Init(4, 154083942, nullptr), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Engine internals initialized successfully"), std::string::npos) << log;

  // A red frame first, so the cleared one shows it was cleared.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(RenderSystem_FlipScreen(), 1);
  ASSERT_EQ(gei_OpenGL->InitBackground(), 1);
  const uint32_t frames = gei_Display.md_FrameCounter;
  ASSERT_EQ(RenderSystem_ClearViewport(), 1);
  ASSERT_EQ(RenderSystem_FlipScreen(), 1);
  EXPECT_EQ(gei_Display.md_FrameCounter, frames + 1);
  EXPECT_EQ(PixelsOtherThan(config.dumpFolder / "frame-0000.bmp", 255, 0, 0), 0);
  EXPECT_EQ(PixelsOtherThan(config.dumpFolder / "frame-0001.bmp", 0, 0, 0), 0);

  EXPECT_EQ(RenderSystem_Flush(), 1);
  EXPECT_EQ(gei_Display.md_FrameCounter, frames + 4);
  EXPECT_EQ(gei_ErrorHandler.mCount, 0);

  // A splash picture stretched over the whole display and read back.
  std::vector<uint8_t> green(4 * 3 * 4);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 200, green[i + 3] = 255;
  CDrawToBackBuffer picture;
  picture.mPixels = green.data();
  picture.mWidth = 4;
  picture.mHeight = 3;
  ASSERT_EQ(DrawImageOpenGL(picture), 1);
  picture.mPixels = nullptr;
  ASSERT_EQ(RenderSystem_FlipScreen(), 1);
  int dumped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(config.dumpFolder)) dumped += entry.is_regular_file();
  char last[32];
  std::snprintf(last, sizeof last, "frame-%04d.bmp", dumped - 1);
  EXPECT_EQ(PixelsOtherThan(config.dumpFolder / last, 0, 200, 0), 0) << last;

  EXPECT_EQ(EngineAdd_Close(), 1);
  EXPECT_EQ(RenderSystem_Close(), 1);
  EXPECT_EQ(DDraw_Close(), 1);
}

}  // namespace
