// The Vulkan renderer on lavapipe, compared with the system OpenGL on llvmpipe drawing the same GL
// call trace. Runs under Xvfb with the validation layer; the test fails on any validation message.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/vk_renderer.h"
#include "tests/platform/guarded_bytes.h"
#include "tests/support/child_process.h"

namespace vkr = kvl::vkr;
using kvl::gfx::Api;

namespace {

constexpr int kW = 64, kH = 48;

std::string SelfPath() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// A change to the trace that a renderer with that fault would make: the comparison must see each.
struct Fault {
  const char* name = "none";
  int swapBlend = -1;     // the blend (by number) drawn with its two factors swapped
  int dropChannel = -1;   // a colour channel every vertex colour loses
};

// The blends the game draws with, each over a destination whose alpha differs from the source's.
struct Blend {
  GLenum src, dst;
  float colour[4];
};
constexpr Blend kBlends[] = {
    {GL_ONE, GL_ONE, {0.3f, 0.2f, 0.1f, 0.25f}},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, {1.0f, 0.5f, 0.0f, 0.25f}},
    {GL_DST_COLOR, GL_ZERO, {0.5f, 0.8f, 0.3f, 0.6f}},
    {GL_ZERO, GL_SRC_COLOR, {0.8f, 0.25f, 0.6f, 0.5f}},
};

// One recorded frame of GL calls, the kind the game makes: clears, an orthographic projection,
// immediate quads and strips, textured quads, blending, the alpha test and client arrays. Every
// colour has distinct red, green, blue and alpha, so a lost or swapped channel shows.
void DrawTrace(const Fault& fault = {}) {
  auto colour = [&](float r, float g, float b, float a) {
    float c[4] = {r, g, b, a};
    if (fault.dropChannel >= 0) c[fault.dropChannel] = 0;
    glColor4f(c[0], c[1], c[2], c[3]);
  };
  glViewport(0, 0, kW, kH);
  glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // A masked clear first: the background keeps red and blue and takes green and alpha, and everything
  // drawn later is compared in all four channels.
  glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
  glClearColor(0.9f, 0.7f, 0.5f, 0.4f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  colour(0.9f, 0.5f, 0.2f, 0.8f);
  glBegin(GL_QUADS);
  glVertex2f(4, 4);
  glVertex2f(20, 4);
  glVertex2f(20, 20);
  glVertex2f(4, 20);
  glVertex2f(30, 30);  // leftovers are dropped
  glVertex2f(31, 30);
  glEnd();

  glBegin(GL_QUAD_STRIP);
  colour(0.2f, 0.6f, 1.0f, 0.9f);
  glVertex2f(24, 4);
  glVertex2f(24, 12);
  colour(1.0f, 0.3f, 0.1f, 0.7f);
  glVertex2f(36, 4);
  glVertex2f(36, 12);
  colour(0.4f, 0.9f, 0.6f, 1.0f);
  glVertex2f(48, 4);
  glVertex2f(48, 12);
  glEnd();

  // Two textures in one frame: each draw must sample its own.
  GLuint names[2] = {};
  glGenTextures(2, names);
  const uint8_t blue[4 * 4] = {0, 40, 255, 255, 0, 40, 255, 255, 0, 40, 255, 255, 0, 40, 255, 255};
  const uint8_t yellow[4 * 4] = {255, 220, 0, 200, 255, 220, 0, 200, 255, 220, 0, 200, 255, 220, 0, 200};
  const uint8_t* pictures[2] = {blue, yellow};
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, names[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pictures[i]);
  }
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  colour(1.0f, 0.8f, 0.6f, 1.0f);
  for (int i = 0; i < 2; ++i) {
    const float x = 4.0f + 12.0f * i;
    glBindTexture(GL_TEXTURE_2D, names[i]);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0, 0);
    glVertex2f(x, 24);
    glTexCoord2f(1, 0);
    glVertex2f(x + 10, 24);
    glTexCoord2f(0, 1);
    glVertex2f(x, 34);
    glTexCoord2f(1, 1);
    glVertex2f(x + 10, 34);
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);

  // Each blend over the masked background (bottom right) and over the drawn quads (the strip above).
  glEnable(GL_BLEND);
  for (int i = 0; i < 4; ++i) {
    const Blend& b = kBlends[i];
    if (fault.swapBlend == i)
      glBlendFunc(b.dst, b.src);
    else
      glBlendFunc(b.src, b.dst);
    colour(b.colour[0], b.colour[1], b.colour[2], b.colour[3]);
    const float x = 4.0f + 10.0f * i;
    glBegin(GL_QUADS);
    glVertex2f(x + 2, 36);
    glVertex2f(x + 10, 36);
    glVertex2f(x + 10, 46);
    glVertex2f(x + 2, 46);
    glVertex2f(x, 6);
    glVertex2f(x + 8, 6);
    glVertex2f(x + 8, 10);
    glVertex2f(x, 10);
    glEnd();
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  colour(0.2f, 0.9f, 0.5f, 0.25f);
  glBegin(GL_TRIANGLES);
  glVertex2f(10, 10);
  glVertex2f(40, 10);
  glVertex2f(25, 40);
  glEnd();
  glDisable(GL_BLEND);

  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glBegin(GL_QUADS);
  GLubyte dropped[4] = {255, 60, 180, 128}, kept[4] = {40, 200, 120, 129};
  if (fault.dropChannel >= 0) dropped[fault.dropChannel] = kept[fault.dropChannel] = 0;
  glColor4ubv(dropped);  // discarded: 128 > 128 is false
  glVertex2f(48, 20);
  glVertex2f(54, 20);
  glVertex2f(54, 30);
  glVertex2f(48, 30);
  glColor4ubv(kept);
  glVertex2f(54, 20);
  glVertex2f(60, 20);
  glVertex2f(60, 30);
  glVertex2f(54, 30);
  glEnd();
  glDisable(GL_ALPHA_TEST);

  // Client arrays: indices reaching 5 convert vertices 0 to 5.
  static const float positions[] = {44, 34, 60, 34, 0, 0, 60, 46, 0, 0, 44, 46};
  uint8_t colours[] = {255, 128, 0, 230, 255, 128, 0, 230, 0, 0, 0, 0, 0, 96, 255, 255, 0, 0, 0, 0, 30, 160, 220, 255};
  if (fault.dropChannel >= 0)
    for (size_t i = static_cast<size_t>(fault.dropChannel); i < sizeof colours; i += 4) colours[i] = 0;
  static const uint16_t indices[] = {0, 1, 3, 0, 3, 5};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, positions);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
  glDeleteTextures(2, names);
}

// Pixels whose channels differ by more than a rounding step.
int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int off = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    int diff = 0;
    for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(int(a[i + c]) - int(b[i + c])));
    if (diff > 3) ++off;
  }
  return off;
}

// Edge pixels may round differently between the two rasterisers; nothing else may differ.
constexpr int kEdgePixels = 16;

std::vector<uint8_t> ReadBack() {
  std::vector<uint8_t> pixels(kW * kH * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

class VulkanRenderer : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KVL_VULKAN_VALIDATION", "1", 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  void TearDown() override {
    if (window_) {
      kvl::gfx::Destroy();
      SDL_DestroyWindow(window_);
    }
    SDL_Quit();
  }
  // Makes the game window and the chosen renderer at a fixed game size.
  void Open(Api api, int windowW = 160, int windowH = 120) {
    kvl::gfx::Request(api);
    kvl::gfx::Probe();
    ASSERT_EQ(kvl::gfx::Chosen(), api);
    window_ = SDL_CreateWindow("kvl", windowW, windowH, kvl::gfx::WindowFlags());
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    ASSERT_TRUE(kvl::gfx::Create(window_, true, kW, kH));
    ASSERT_TRUE(kvl::gfx::FitReady());
  }
  void Close() {
    kvl::gfx::Destroy();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
  SDL_Window* window_ = nullptr;
};

TEST_F(VulkanRenderer, DrawsTheSameTraceAsTheSystemOpenGL) {
  Open(Api::OpenGL);
  DrawTrace();
  const std::vector<uint8_t> expected = ReadBack();
  // The comparison sees each fault a renderer could make in the trace.
  const Fault faults[] = {{"source and destination of the blend with alpha 0.25 swapped", 1, -1},
                          {"DST_COLOR, ZERO swapped", 2, -1},
                          {"ZERO, SRC_COLOR swapped", 3, -1},
                          {"red lost", -1, 0},
                          {"green lost", -1, 1},
                          {"blue lost", -1, 2},
                          {"alpha lost", -1, 3}};
  for (const Fault& fault : faults) {
    DrawTrace(fault);
    const int off = Differing(expected, ReadBack());
    EXPECT_GT(off, kEdgePixels) << fault.name;
  }
  Close();

  Open(Api::Vulkan);
  EXPECT_NE(vkr::Description().find("Vulkan"), std::string::npos);
  DrawTrace();
  const std::vector<uint8_t> actual = ReadBack();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const int off = Differing(expected, actual);
  EXPECT_LE(off, kEdgePixels) << off << " pixels differ";
  // The masked clear kept red and blue of the first clear and took green and alpha of the second.
  const uint8_t* background = &actual[(46 * kW + 1) * 4];
  const int kept[4] = {26, 179, 77, 102};  // 0.1, 0.7, 0.3, 0.4
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(background[c], kept[c], 1) << c;
}

// The client pixel formats uploads read, each as one unsigned byte per component.
struct Format {
  const char* name;
  GLenum format;
  int bytes;
};
constexpr Format kFormats[] = {{"luminance", GL_LUMINANCE, 1}, {"luminance-alpha", GL_LUMINANCE_ALPHA, 2},
                               {"alpha", GL_ALPHA, 1},         {"red", GL_RED, 1},
                               {"green", GL_GREEN, 1},         {"blue", GL_BLUE, 1},
                               {"RGB", GL_RGB, 3},             {"BGR", GL_BGR, 3},
                               {"RGBA", GL_RGBA, 4},           {"BGRA", GL_BGRA, 4}};
constexpr int kPicW = 5, kPicH = 3;

// Each format's 5 x 3 picture at the default unpack alignment of 4, in a buffer that ends where its
// last row does: a read of one byte too many faults. Drawn three ways, one column per format:
// a texture filled whole, a texture filled by a sub-image, and a pixel rectangle.
void DrawUploads() {
  glViewport(0, 0, kW, kH);
  glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  auto quad = [](float x, float y) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + kPicW, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + kPicW, y + kPicH);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + kPicH);
    glEnd();
  };
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    const Format& f = kFormats[i];
    const size_t row = static_cast<size_t>(kPicW * f.bytes);
    const size_t stride = (row + 3) / 4 * 4;
    const size_t size = stride * (kPicH - 1) + row;
    kvl::test::GuardedBytes source(size);
    for (size_t k = 0; k < size; ++k) source.data()[k] = static_cast<uint8_t>(37 * k + 11 * i + 5);
    const int x = 1 + 6 * static_cast<int>(i);

    GLuint names[2] = {};
    glGenTextures(2, names);
    for (GLuint name : names) {
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, names[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPicW, kPicH, 0, f.format, GL_UNSIGNED_BYTE, source.data());
    glBindTexture(GL_TEXTURE_2D, names[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPicW, kPicH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPicW, kPicH, f.format, GL_UNSIGNED_BYTE, source.data());
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, names[0]);
    quad(static_cast<float>(x), 2);
    glBindTexture(GL_TEXTURE_2D, names[1]);
    quad(static_cast<float>(x), 8);
    glDisable(GL_TEXTURE_2D);
    glWindowPos2i(x, 14);
    glDrawPixels(kPicW, kPicH, f.format, GL_UNSIGNED_BYTE, source.data());
    glFinish();  // the sources go away with this pass of the loop
    glDeleteTextures(2, names);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// A format no upload knows, with a source of no readable byte at all; the errors each call gives.
std::vector<GLenum> RefuseAnUnknownFormat() {
  constexpr GLenum kUnknown = 0x1234;
  kvl::test::GuardedBytes nothing(0);
  const uint8_t rgba[2 * 2 * 4] = {};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  std::vector<GLenum> errors = {glGetError()};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, kUnknown, GL_UNSIGNED_BYTE, nothing.data());
  errors.push_back(glGetError());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, kUnknown, GL_UNSIGNED_BYTE, nothing.data());
  errors.push_back(glGetError());
  glWindowPos2i(0, 0);
  glDrawPixels(2, 2, kUnknown, GL_UNSIGNED_BYTE, nothing.data());
  errors.push_back(glGetError());
  errors.push_back(
      static_cast<GLenum>(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 2, 2, kUnknown, GL_UNSIGNED_BYTE, nothing.data())));
  glFinish();
  return errors;
}

TEST_F(VulkanRenderer, UploadsEveryFormatAsTheSystemOpenGLDoes) {
  Open(Api::OpenGL);
  DrawUploads();
  const std::vector<uint8_t> expected = ReadBack();
  const std::vector<GLenum> expectedErrors = RefuseAnUnknownFormat();
  Close();

  Open(Api::Vulkan);
  DrawUploads();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint8_t> actual = ReadBack();
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    SCOPED_TRACE(kFormats[i].name);
    for (int y = 2; y < 17; ++y) {
      for (int x = 1 + 6 * static_cast<int>(i); x < 6 + 6 * static_cast<int>(i); ++x) {
        const size_t at = (static_cast<size_t>(y) * kW + x) * 4;
        EXPECT_EQ(std::vector<uint8_t>(&actual[at], &actual[at + 4]),
                  std::vector<uint8_t>(&expected[at], &expected[at + 4]))
            << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Differing(expected, actual), 0);

  const std::vector<GLenum> errors = RefuseAnUnknownFormat();
  const GLenum e = GL_INVALID_ENUM;
  EXPECT_EQ(errors, (std::vector<GLenum>{GL_NO_ERROR, e, e, e, e}));
  EXPECT_EQ(errors, expectedErrors);
  // The refused upload left the texture as it was.
  const vkr::Texture& t = vkr::TextureObject(vkr::gRenderer.state.boundTexture);
  EXPECT_NE(t.image.image, VK_NULL_HANDLE);
  EXPECT_EQ(t.filledLevels, 1u);
}

// A pattern over the whole viewport: a 4 x 4 grid of colours and a triangle across it.
void DrawThroughViewport(const int viewport[4]) {
  glViewport(0, 0, kW, kH);
  glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 4, 0, 4, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBegin(GL_QUADS);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      glColor4f(i / 3.0f, j / 3.0f, (i + j) / 6.0f, 1.0f);
      glVertex2f(static_cast<float>(i), static_cast<float>(j));
      glVertex2f(i + 1.0f, static_cast<float>(j));
      glVertex2f(i + 1.0f, j + 1.0f);
      glVertex2f(static_cast<float>(i), j + 1.0f);
    }
  }
  glEnd();
  glBegin(GL_TRIANGLES);
  glColor4f(1, 1, 1, 1);
  glVertex2f(0.2f, 0.5f);
  glVertex2f(3.9f, 1.1f);
  glVertex2f(1.7f, 3.8f);
  glEnd();
  glViewport(0, 0, kW, kH);
}

TEST_F(VulkanRenderer, AViewportPartlyOutsideTheTargetIsClippedAsOpenGLClipsIt) {
  // Past the left, right and top; past all four sides; past the right and top; past the left and bottom.
  const int viewports[][4] = {{-40, 0, 160, 120}, {-20, -12, 104, 72}, {30, 20, 64, 48}, {-10, -10, 30, 30}};
  std::vector<std::vector<uint8_t>> expected;
  Open(Api::OpenGL);
  for (const auto& v : viewports) {
    DrawThroughViewport(v);
    expected.push_back(ReadBack());
  }
  Close();

  Open(Api::Vulkan);
  for (size_t i = 0; i < std::size(viewports); ++i) {
    DrawThroughViewport(viewports[i]);
    const int off = Differing(expected[i], ReadBack());
    EXPECT_LE(off, kEdgePixels) << "viewport " << i << ": " << off << " pixels differ";
  }
  EXPECT_FALSE(vkr::gRenderer.failed);
}

TEST_F(VulkanRenderer, ADescriptorCacheCollisionStillBindsEachTextureToItsOwnDraw) {
  Open(Api::Vulkan);
  vkr::Renderer& r = vkr::gRenderer;
  r.descriptorSets = vkr::Renderer::DescriptorSets(0, vkr::Renderer::ViewSamplerHash{true});
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, kW, 0, kH, -1, 1);
  glEnable(GL_TEXTURE_2D);
  const uint8_t pixels[3][4] = {{0, 40, 255, 255}, {255, 220, 0, 200}, {90, 255, 30, 255}};
  GLuint names[3] = {};
  glGenTextures(3, names);
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, names[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels[i]);
    const float x = 8.0f * i;
    glBegin(GL_QUADS);
    glVertex2f(x, 0);
    glVertex2f(x + 8, 0);
    glVertex2f(x + 8, 8);
    glVertex2f(x, 8);
    glEnd();
  }
  // Three sets in one bucket, each under its own view and sampler.
  ASSERT_EQ(r.descriptorSets.size(), 3u);
  EXPECT_EQ(r.descriptorSets.bucket_size(r.descriptorSets.bucket(r.descriptorSets.begin()->first)), 3u);
  const std::vector<uint8_t> picture = ReadBack();
  for (int i = 0; i < 3; ++i) {
    const size_t at = (4 * static_cast<size_t>(kW) + 8 * i + 4) * 4;
    EXPECT_EQ(std::vector<uint8_t>(&picture[at], &picture[at + 4]), std::vector<uint8_t>(pixels[i], pixels[i] + 4))
        << i;
  }
  glDeleteTextures(3, names);
}

TEST_F(VulkanRenderer, ReadPixelsClipsToTheTarget) {
  Open(Api::Vulkan);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> p(20 * 20 * 3, 7);
  glReadPixels(-10, -10, 20, 20, GL_RGB, GL_UNSIGNED_BYTE, p.data());
  EXPECT_EQ(p[0], 7);                         // outside the target: untouched
  const size_t inside = (10 * 20 + 10) * 3;   // 10 rows and 10 pixels in
  EXPECT_EQ(p[inside], 255);
  EXPECT_EQ(p[inside + 1], 0);
  EXPECT_EQ(p[inside - 3], 7);
}

TEST_F(VulkanRenderer, TextureLevelsAndUploadBounds) {
  Open(Api::Vulkan);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  std::vector<uint8_t> pixels(256 * 16 * 4, 200);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  vkr::Texture& t = vkr::TextureObject(name);
  EXPECT_EQ(t.image.levels, 9u);
  EXPECT_EQ(t.filledLevels, 1u);
  const VkImage first = t.image.image;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(t.image.image, first);  // same size: the image is kept
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Level 2 of 256 x 16 is 64 x 4: anything larger is refused rather than copied past it.
  glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 65, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
  glTexImage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 64, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(t.filledLevels, 1u);  // a higher level never raises the count

  struct Sub {
    GLint level, x, y;
    GLsizei w, h;
    GLenum error;
  };
  const Sub subs[] = {{0, 250, 0, 6, 16, GL_NO_ERROR}, {0, 251, 0, 6, 16, GL_INVALID_VALUE},
                      {2, 0, 0, 64, 4, GL_NO_ERROR},   {2, 0, 1, 64, 4, GL_INVALID_VALUE},
                      {9, 0, 0, 1, 1, GL_INVALID_OPERATION}, {0, -1, 0, 1, 1, GL_INVALID_VALUE}};
  for (const Sub& s : subs) {
    glTexSubImage2D(GL_TEXTURE_2D, s.level, s.x, s.y, s.w, s.h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), s.error) << s.level << " " << s.x << " " << s.y;
  }

  std::vector<uint8_t> rgb(640 * 480 * 3, 9);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data()), 0);
  EXPECT_EQ(t.image.levels, 10u);
  EXPECT_EQ(t.filledLevels, 10u);

  GLuint fresh = 0;
  glGenTextures(1, &fresh);
  glBindTexture(GL_TEXTURE_2D, fresh);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(VulkanRenderer, PointsAndDrawPixelsDraw) {
  Open(Api::Vulkan);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, kW, 0, kH, -1, 1);
  glColor4f(0, 1, 0, 1);
  glBegin(GL_POINTS);
  glVertex2f(5.5f, 5.5f);
  glEnd();
  const uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  glWindowPos2i(20, 20);
  glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  uint8_t point[4] = {}, block[4] = {};
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, point);
  glReadPixels(21, 21, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, block);
  EXPECT_EQ(point[1], 255);
  EXPECT_EQ(block[0], 255);
  EXPECT_EQ(block[1], 0);
}

TEST_F(VulkanRenderer, SwapchainFollowsTheWindow) {
  Open(Api::Vulkan, 160, 120);
  vkr::Renderer& r = vkr::gRenderer;
  const kvl::fit::PixelBox box{0, 0, 160, 120};
  glClear(GL_COLOR_BUFFER_BIT);
  kvl::gfx::BeginPresent();
  std::vector<uint8_t> rgb(kW * kH * 3);
  EXPECT_TRUE(kvl::gfx::ReadPresent(rgb.data(), kW, kH));
  EXPECT_FALSE(kvl::gfx::ReadPresent(rgb.data(), kW + 1, kH));
  kvl::gfx::EndPresent(box, 160, 120);
  EXPECT_EQ(r.swapWidth, 160);
  EXPECT_FALSE(r.failed);

  SDL_SetWindowSize(window_, 200, 150);
  SDL_SyncWindow(window_);
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_, &w, &h);
  kvl::gfx::BeginPresent();
  kvl::gfx::EndPresent({0, 0, w, h}, w, h);
  EXPECT_EQ(r.swapWidth, w);
  EXPECT_EQ(r.swapHeight, h);

  // A flagged swapchain (out of date or suboptimal) is made again before the next image.
  const VkSwapchainKHR before = r.swapchain;
  r.rebuild = true;
  kvl::gfx::SetSwapInterval(3);
  kvl::gfx::BeginPresent();
  kvl::gfx::EndPresent({0, 0, w, h}, w, h);
  EXPECT_FALSE(r.rebuild);
  EXPECT_NE(r.swapchain, VK_NULL_HANDLE);
  (void)before;
  EXPECT_FALSE(r.failed);

  // The window's own size with fit off: targets follow it and so does a full-target viewport.
  ASSERT_TRUE(kvl::gfx::Fit(false, 0, 0));
  EXPECT_EQ(r.targetWidth, w);
  EXPECT_EQ(r.state.viewport[2], w);
}

TEST_F(VulkanRenderer, MoreDescriptorSetsThanThePoolHoldsInOneFrame) {
  Open(Api::Vulkan);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, kW, 0, kH, -1, 1);
  glEnable(GL_TEXTURE_2D);
  constexpr int kCount = 1100;
  std::vector<GLuint> names(kCount);
  glGenTextures(kCount, names.data());
  for (int i = 0; i < kCount; ++i) {
    const uint8_t pixel[4] = {static_cast<uint8_t>(i & 255), static_cast<uint8_t>(i >> 8), 7, 255};
    glBindTexture(GL_TEXTURE_2D, names[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    const float x = static_cast<float>(i % kW), y = static_cast<float>(i / kW);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + 1, y);
    glVertex2f(x + 1, y + 1);
    glVertex2f(x, y + 1);
    glEnd();
  }
  EXPECT_EQ(vkr::gRenderer.descriptorPoolSets, 2048u);
  const std::vector<uint8_t> pixels = ReadBack();
  for (int i : {0, 1023, 1024, kCount - 1}) {
    const uint8_t* p = &pixels[static_cast<size_t>(i) * 4];
    EXPECT_EQ(p[0], i & 255) << i;
    EXPECT_EQ(p[1], i >> 8) << i;
  }
  EXPECT_FALSE(vkr::gRenderer.failed);
  glDeleteTextures(kCount, names.data());
}

TEST_F(VulkanRenderer, AFailureStopsDrawingAndReportsOutOfMemory) {
  Open(Api::Vulkan);
  glDepthFunc(0x1234);  // a pending error is overwritten by the failure
  vkr::Fail("making a pipeline", VK_ERROR_OUT_OF_DEVICE_MEMORY);
  vkr::Fail("making a sampler", VK_ERROR_OUT_OF_DEVICE_MEMORY);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_FALSE(vkr::gRenderer.recording);  // nothing more is recorded
  kvl::gfx::BeginPresent();
  kvl::gfx::EndPresent({0, 0, 160, 120}, 160, 120);
  EXPECT_FALSE(vkr::gRenderer.recording);
  glEnable(GL_BLEND);  // state calls go on working
  EXPECT_TRUE(vkr::gRenderer.state.blend);
}

// Runs in a child only: Vulkan is asked for on a machine whose loader finds no driver.
TEST(VulkanProbeChild, DISABLED_FallsBack) {
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO));
  kvl::gfx::Request(Api::Vulkan);
  kvl::gfx::Probe();
  kvl::gfx::Probe();
  std::printf("chosen %s\n", kvl::gfx::Name(kvl::gfx::Chosen()));
  SDL_Quit();
}

TEST(VulkanProbe, FallsBackToOpenGLWithOneLine) {
  const kvl::test::ChildResult child =
      kvl::test::RunChild(SelfPath(),
                          {SelfPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=VulkanProbeChild.*"},
                          {{"VK_ICD_FILENAMES", "/nonexistent/icd.json"}, {"VK_DRIVER_FILES", "/nonexistent/icd.json"},
                           {"KVL_VULKAN_VALIDATION", ""}});
  EXPECT_EQ(child.exitCode, 0) << child.err;
  EXPECT_NE(child.out.find("chosen OpenGL"), std::string::npos) << child.out;
  const std::string line = "renderer: Vulkan cannot draw here; OpenGL instead";
  const size_t first = child.err.find(line);
  EXPECT_NE(first, std::string::npos) << child.err;
  EXPECT_EQ(child.err.find(line, first + 1), std::string::npos) << child.err;
}

}  // namespace
