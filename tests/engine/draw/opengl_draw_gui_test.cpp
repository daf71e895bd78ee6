// The OpenGL draw back end and its texture pages on llvmpipe, then the same frames on the Vulkan
// renderer over lavapipe: opaque, textured, blended, fogged and fringe quads, the filled boxes and
// the fading border, read back at a fixed size.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/draw_primitive_opengl.h"
#include "engine/draw/opengl_texture.h"
#include "engine/scene/sprite_manager.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"

namespace {

using kvl::gfx::Api;
constexpr int kW = 64, kH = 48;

struct Pixel {
  int r, g, b;
};

class Frame {
 public:
  Frame() : mPixels(kW * kH * 4) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, mPixels.data());
  }
  // x right, y down from the top-left pixel.
  Pixel At(int x, int y) const {
    const uint8_t* p = &mPixels[((kH - 1 - y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  std::vector<uint8_t> mPixels;
};

void ExpectNear(const Frame& f, int x, int y, Pixel want, int tolerance) {
  const Pixel got = f.At(x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << x << "," << y;
  EXPECT_NEAR(got.g, want.g, tolerance) << x << "," << y;
  EXPECT_NEAR(got.b, want.b, tolerance) << x << "," << y;
}

// A screen rectangle in pixels as two triangles of clip-space vertices.
struct Quad {
  SFVF_TLCTEX v[4];
  uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  SPrimitive p = {};
  Quad(int x0, int y0, int x1, int y1, uint32_t colour, uint32_t blend, uint32_t flags = 0, uint32_t fog = 0,
       CTextureBase* page = nullptr) {
    const float X0 = 2.0f * x0 / kW - 1, X1 = 2.0f * x1 / kW - 1, Y0 = 1 - 2.0f * y0 / kH, Y1 = 1 - 2.0f * y1 / kH;
    const float corners[4][4] = {{X0, Y0, 0, 0}, {X1, Y0, 1, 0}, {X1, Y1, 1, 1}, {X0, Y1, 0, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i] = {};
      v[i].x = corners[i][0];
      v[i].y = corners[i][1];
      v[i].z = 0.5f;
      v[i].w = 1;
      v[i].diffuse = colour;
      v[i].fog = fog;
      v[i].uv[0][0] = corners[i][2];
      v[i].uv[0][1] = corners[i][3];
    }
    p.md_Flags = flags;
    p.md_BlendMode = blend;
    p.mp_Texture = page;
    p.md_PrimitiveType = PRIMITIVE_TRIANGLELIST;
    p.md_VertexType = FVF_TLCTEX;
    p.md_NumVertices = 4;
    p.md_NumIndices = 6;
    p.mps_Vertices = v;
    p.mps_Indices = indices;
  }
};

class OpenGLDrawOnScreen : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KVL_VULKAN_VALIDATION", "1", 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  void TearDown() override {
    if (window_) Close();
    SDL_Quit();
    kvl::spritefringe::enabled = 0;
  }
  void Open(Api api) {
    kvl::gfx::Request(api);
    kvl::gfx::Probe();
    ASSERT_EQ(kvl::gfx::Chosen(), api);
    window_ = SDL_CreateWindow("kvl", 160, 120, kvl::gfx::WindowFlags());
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ASSERT_TRUE(kvl::gfx::Create(window_, true, kW, kH));
    glViewport(0, 0, kW, kH);
    for (GLenum m : {GL_PROJECTION, GL_MODELVIEW}) {
      glMatrixMode(m);
      glLoadIdentity();
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gei_Display.md_Flags = 0;
    gei_Display.SetDisplay(kW, kH, 32);
    gei_TextureSettings.mTexelFormat = 4;
    gDDResult = 0;
    ASSERT_EQ(DrawPrimitiveOpenGL_Init(), 1);
  }
  void Close() {
    DrawPrimitiveOpenGL_Close();
    kvl::gfx::Destroy();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  // The first frame: quads of every kind and the two filled boxes on black.
  Frame DrawQuads() {
    COpenGLDrawPrimitive& d = *gOpenGLDrawPrimitive;
    glClearColor(0, 0, 0, 1);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    d.BeginDraw();

    COpenGLTexture page;
    EXPECT_EQ(page.Create(8, 8, 0, 0), 1);
    std::vector<uint16_t> green(64, 0x0F0F);
    CTextureEntry image;
    image.mSrcWidth = image.mSrcHeight = image.mDestWidth = image.mDestHeight = image.mRowLength = 8;
    image.mData = green.data();
    EXPECT_EQ(page.LockSurface(), 1);
    EXPECT_EQ(page.Download(&image, 0, 0), 1);
    EXPECT_EQ(page.UnlockSurface(), 1);
    image.mData = nullptr;

    Quad opaque(4, 4, 12, 12, 0xFF8040FF, 0x8000);
    Quad textured(16, 4, 24, 12, 0xFFFFFFFF, 0x8000 | 0x20000, 0, 0, &page);
    Quad blended(28, 4, 36, 12, 0xFFFFFF80, 0x8000 | 0x156);
    Quad fogged(40, 4, 48, 12, 0x0000FFFF, 0x8000 | 0x80000, 0, 0xFF000080);
    for (Quad* q : {&opaque, &textured, &blended, &fogged}) EXPECT_EQ(d.Execute(&q->p), 1);

    // Sprite fringes: each sprite goes through both passes; a solid one lands in the first, a soft
    // one in the second.
    kvl::spritefringe::enabled = 1;
    Quad solid(52, 4, 60, 12, 0xFFFFFFFF, 0x556);
    Quad soft(4, 20, 12, 28, 0xFFFFFF80, 0x556);
    for (uint32_t pass : {PRIMFLAG_FRINGEOPAQUE, PRIMFLAG_FRINGETRANSLUCENT})
      for (Quad* q : {&solid, &soft}) {
        q->p.md_Flags = pass;
        EXPECT_EQ(d.Execute(&q->p), 1);
      }
    kvl::spritefringe::enabled = 0;
    if (kvl::gfx::Chosen() == Api::OpenGL) {
      GLint func = 0, depthWrites = 0;
      glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
      glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrites);
      EXPECT_EQ(func, GL_GREATER);
      EXPECT_EQ(depthWrites, GL_TRUE);
    }

    EXPECT_EQ(d.DrawFilledBox(16, 20, 36, 28, static_cast<int>(0xFFFFFFFFu), nullptr), 1);
    EXPECT_EQ(d.DrawFilledBox(16, 20, 24, 28, 0x000000FF, nullptr), 1);
    EXPECT_EQ(d.DrawFilledBox(28, 20, 36, 28, 0x00000080, nullptr), 1);
    EXPECT_EQ(d.EndDraw(), 1);
    Frame f;
    page.Destroy();
    return f;
  }

  // The second frame: the fading border over white.
  Frame DrawBorder() {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gOpenGLDrawPrimitive->BeginDraw();
    EXPECT_EQ(gOpenGLDrawPrimitive->DrawEdgeBox(), 1);
    gOpenGLDrawPrimitive->EndDraw();
    return Frame();
  }

  void Check(const Frame& quads, const Frame& border) {
    ExpectNear(quads, 8, 8, {255, 128, 64}, 0);    // opaque: the colour's bytes, red first
    ExpectNear(quads, 20, 8, {0, 255, 0}, 0);      // textured: the page's green, modulated by white
    ExpectNear(quads, 32, 8, {128, 128, 128}, 2);  // half-transparent white over black
    ExpectNear(quads, 44, 8, {128, 0, 127}, 2);    // blue, half covered by the red fog pass
    ExpectNear(quads, 56, 8, {255, 255, 255}, 0);  // the solid sprite, drawn by the first pass
    ExpectNear(quads, 8, 24, {128, 128, 128}, 2);  // the soft sprite, drawn by the second
    ExpectNear(quads, 20, 24, {0, 0, 0}, 0);       // opaque black box
    ExpectNear(quads, 26, 24, {255, 255, 255}, 0); // white box
    ExpectNear(quads, 32, 24, {127, 127, 127}, 2); // half black box over white
    ExpectNear(quads, 0, 47, {0, 0, 0}, 0);        // untouched
    EXPECT_LT(border.At(0, 0).r, 40);
    EXPECT_LT(border.At(kW - 1, kH / 2).g, 40);
    const Pixel middle = border.At(2, kH / 2);
    EXPECT_GT(middle.r, 60);
    EXPECT_LT(middle.r, 200);
    ExpectNear(border, 8, kH / 2, {255, 255, 255}, 0);
    ExpectNear(border, kW / 2, kH / 2, {255, 255, 255}, 0);
  }

  SDL_Window* window_ = nullptr;
};

int Differing(const Frame& a, const Frame& b) {
  int off = 0;
  for (size_t i = 0; i < a.mPixels.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.mPixels[i + c] - b.mPixels[i + c]) > 3) {
        ++off;
        break;
      }
  return off;
}

TEST_F(OpenGLDrawOnScreen, QuadsBoxesAndBorderOnOpenGLAndVulkan) {
  Open(Api::OpenGL);
  const Frame glQuads = DrawQuads();
  const Frame glBorder = DrawBorder();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  Check(glQuads, glBorder);
  Close();

  Open(Api::Vulkan);
  const Frame vkQuads = DrawQuads();
  const Frame vkBorder = DrawBorder();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  Check(vkQuads, vkBorder);
  // Edge pixels may round differently between the two rasterisers.
  EXPECT_LE(Differing(glQuads, vkQuads), 24);
  EXPECT_LE(Differing(glBorder, vkBorder), 24);
}

}  // namespace
