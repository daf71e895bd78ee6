// The Vulkan renderer's GL state machine, primitive conversion and caches' keys, without a device.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vk_renderer.h"
#include "tests/platform/guarded_bytes.h"

namespace vkr = kvl::vkr;

namespace {

// The renderer is one global object, so each test built on this fixture starts from a new one with
// a 640 x 480 target. No device is made, and the tests look only at recorded state, errors and
// returned data.
class GLState : public testing::Test {
 protected:
  void SetUp() override {
    // The whole renderer is replaced first, which drops stacks, textures and pending errors left
    // by an earlier test; ResetState then fills in the state for the target size.
    vkr::gRenderer = vkr::Renderer{};
    vkr::ResetState(640, 480);
  }
  vkr::State& S() { return vkr::gRenderer.state; }
};

// The second error is lost, not queued: one read returns the enum error and clears it, so the next
// read finds nothing.
TEST_F(GLState, TheFirstErrorIsKeptUntilRead) {
  vkr::DepthFunc(0x1234);             // invalid enum
  vkr::Viewport(0, 0, -1, 5);         // invalid value
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The refused viewport left the width that ResetState gave.
  EXPECT_EQ(S().viewport[2], 640);
}

TEST_F(GLState, RejectedCallsChangeNothing) {
  vkr::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The source factor is valid and only the destination is not. Both must be checked before either
  // is stored.
  vkr::BlendFunc(GL_SRC_ALPHA, 0x0309);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(S().blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
  EXPECT_EQ(S().blendDst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
  vkr::AlphaFunc(0x0300, 0.5f);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(S().alphaFunc, static_cast<GLenum>(GL_ALWAYS));
  vkr::Enable(GL_NORMALIZE);  // unknown capabilities are ignored silently
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Unlike Enable, this call reports a name it does not handle.
  vkr::EnableClientState(GL_NORMAL_ARRAY);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  // An unknown name gives both a null pointer and an error, so callers must not use the result
  // unchecked.
  EXPECT_EQ(vkr::GetString(0x1234), nullptr);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_STREQ(reinterpret_cast<const char*>(vkr::GetString(GL_EXTENSIONS)), "GL_EXT_compiled_vertex_array");
}

// Each stack is filled to its limit, pushed once too often, emptied and popped once too often.
// Both excesses report GL_INVALID_OPERATION and must leave the depth unchanged.
TEST_F(GLState, StacksStopAtTheirLimits) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to these plain function pointers. The matrix pops set no
    // mode themselves and work on the mode that the pushes before them selected.
    void (*push)();
    void (*pop)();
    // Pushes accepted from a fresh state. The matrix stacks already hold one matrix, so 31 pushes
    // make them 32 deep.
    int limit;
  };
  const Case cases[] = {
      {"attrib", [] { vkr::PushAttrib(GL_ALL_ATTRIB_BITS); }, [] { vkr::PopAttrib(); }, 16},
      {"client attrib", [] { vkr::PushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS); }, [] { vkr::PopClientAttrib(); }, 16},
      {"model-view", [] { vkr::MatrixMode(GL_MODELVIEW), vkr::PushMatrix(); }, [] { vkr::PopMatrix(); }, 31},
      {"projection", [] { vkr::MatrixMode(GL_PROJECTION), vkr::PushMatrix(); }, [] { vkr::PopMatrix(); }, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.limit; ++i) c.push();
    EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    c.push();
    EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    // Had the refused push grown the stack, the extra pop below would succeed and no error would
    // appear.
    for (int i = 0; i < c.limit; ++i) c.pop();
    EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    c.pop();
    EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  }
  // The bottom matrix is never popped, so there is still a current matrix after the underflow.
  EXPECT_EQ(vkr::gRenderer.modelView.size(), 1u);
  EXPECT_EQ(vkr::gRenderer.projection.size(), 1u);
}

// In texture mode the matrix calls are accepted without effect or error, but Ortho still checks
// its arguments: here left equals right, which would divide by zero.
TEST_F(GLState, TextureMatrixModeIgnoresMatrixCallsButChecksOrtho) {
  vkr::MatrixMode(GL_TEXTURE);
  vkr::PushMatrix();
  vkr::PopMatrix();
  vkr::LoadIdentity();
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  vkr::Ortho(0, 0, 0, 1, 0, 1);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

// Everything is changed between push and pop, so a field has its saved value afterwards only if
// the mask covers its group. Depth test and blend each belong to two groups: their own buffer bit
// and GL_ENABLE_BIT.
TEST_F(GLState, PopAttribRestoresByMask) {
  struct Case {
    GLbitfield mask;
    // The expected result after the pop. The switches were saved on and then turned off, so true
    // means restored for them as well as for the columns ending in Back.
    bool depthTest, depthFuncBack, stencil, blendBack, viewportBack;
  };
  // Saved state: depth test on, GL_LEQUAL, stencil on, blend on, viewport (1, 2, 3, 4); then all changed.
  const Case cases[] = {
      {GL_DEPTH_BUFFER_BIT, true, true, false, false, false},
      {GL_ENABLE_BIT, true, false, true, true, false},
      {GL_COLOR_BUFFER_BIT, false, false, false, true, false},
      {GL_VIEWPORT_BIT, false, false, false, false, true},
      {GL_ALL_ATTRIB_BITS, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // The case before leaves its changed values behind, so each one starts again from the
    // defaults.
    vkr::ResetState(640, 480);
    vkr::Enable(GL_DEPTH_TEST);
    vkr::DepthFunc(GL_LEQUAL);
    vkr::Enable(GL_STENCIL_TEST);
    vkr::Enable(GL_BLEND);
    vkr::Viewport(1, 2, 3, 4);
    vkr::PushAttrib(c.mask);
    vkr::Disable(GL_DEPTH_TEST);
    vkr::DepthFunc(GL_GREATER);
    vkr::Disable(GL_STENCIL_TEST);
    vkr::Disable(GL_BLEND);
    vkr::Viewport(0, 0, 10, 10);
    vkr::PopAttrib();
    EXPECT_EQ(S().depthTest, c.depthTest);
    // GL_ENABLE_BIT brings back the depth test but not its function, which stays GL_GREATER.
    EXPECT_EQ(S().depthFunc, static_cast<GLenum>(c.depthFuncBack ? GL_LEQUAL : GL_GREATER));
    EXPECT_EQ(S().stencil, c.stencil);
    EXPECT_EQ(S().blend, c.blendBack);
    // The saved x is 1 and the changed x is 0, so x alone tells the two viewports apart.
    EXPECT_EQ(S().viewport[0], c.viewportBack ? 1 : 0);
  }
}

// Only the pixel store group is pushed, so the alignment goes back to 1 while the vertex pointer
// keeps the null set after the push.
TEST_F(GLState, PopClientAttribRestoresByMask) {
  vkr::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const float data[2] = {};
  vkr::VertexPointer(2, GL_FLOAT, 0, data);
  vkr::PushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  vkr::PixelStorei(GL_UNPACK_ALIGNMENT, 8);
  vkr::VertexPointer(3, GL_FLOAT, 0, nullptr);
  vkr::PopClientAttrib();
  EXPECT_EQ(vkr::gRenderer.client.unpack[0], 1);
  EXPECT_EQ(vkr::gRenderer.client.vertex.pointer, nullptr);
}

TEST_F(GLState, RasterPositionValidity) {
  // With identity matrices the origin lands in the middle of the 640 x 480 viewport, and depth 0
  // maps to 0.5 in the range 0 to 1.
  vkr::RasterPos3f(0, 0, 0);
  EXPECT_TRUE(S().rasterValid);
  EXPECT_DOUBLE_EQ(S().rasterPos[0], 320);
  EXPECT_DOUBLE_EQ(S().rasterPos[1], 240);
  EXPECT_DOUBLE_EQ(S().rasterPos[2], 0.5);
  // x = 2 lies outside the clip range of -1 to 1, so the position becomes invalid.
  vkr::RasterPos3f(2, 0, 0);
  EXPECT_FALSE(S().rasterValid);
  EXPECT_DOUBLE_EQ(S().rasterPos[0], 320);  // the old position stays
  // A window position skips the matrices and clipping, so it makes the raster position valid
  // again.
  vkr::WindowPos2i(10, 20);
  EXPECT_TRUE(S().rasterValid);
  EXPECT_DOUBLE_EQ(S().rasterPos[0], 10);
  EXPECT_DOUBLE_EQ(S().rasterPos[1], 20);
  // Through an orthographic projection of the target in pixels.
  vkr::MatrixMode(GL_PROJECTION);
  vkr::Ortho(0, 640, 0, 480, -1, 1);
  // x = 100 becomes 2 * 100 / 640 - 1 = -0.6875 in clip space, and (-0.6875 + 1) * 320 is 100
  // again. The tolerance covers rounding on that way.
  vkr::RasterPos3f(100, 50, 0);
  EXPECT_TRUE(S().rasterValid);
  EXPECT_NEAR(S().rasterPos[0], 100, 1e-9);
  EXPECT_NEAR(S().rasterPos[1], 50, 1e-9);
}

TEST_F(GLState, ClampsAndConversions) {
  vkr::ClearColor(-1, 0.5f, 2, 1);
  EXPECT_EQ(S().clearColour[0], 0.0f);
  EXPECT_EQ(S().clearColour[2], 1.0f);
  vkr::ColorMask(1, 0, 1, 0);
  // Each channel has its own bit, red lowest: red 1 plus blue 4 makes 5.
  EXPECT_EQ(S().colourMask, 5);
  vkr::Color4ub(255, 0, 51, 255);
  // Bytes are divided by 255: 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(S().colour[2], 0.2f);
  const struct {
    float in;
    uint8_t out;
  } bytes[] = {{-0.1f, 0}, {0.0f, 0}, {0.5f, 128}, {1.0f, 255}, {1.2f, 255}, {0.2f, 51}};
  // Values are clamped to 0 to 1 and rounded to the nearest byte: 0.5 * 255 = 127.5 gives 128,
  // where cutting off would give 127.
  for (const auto& b : bytes) EXPECT_EQ(vkr::ColourByte(b.in), b.out) << b.in;
}

// Modes that Vulkan can draw directly leave the list empty and indexed false. Line loops and quads
// have no Vulkan topology, so they get an index list: a loop repeats its first index at the end,
// and a quad becomes two triangles. Vertices that do not complete a quad are dropped, so 6
// vertices in GL_QUADS give one quad and 3 give none.
TEST(Primitives, ModesConvertToTopologiesAndIndexLists) {
  struct Case {
    GLenum mode;
    uint32_t n;
    uint32_t topology;
    bool indexed;
    // In a quad strip, vertices 2 and 3 lie opposite to quad order, so the first quad goes round
    // 0, 1, 3, 2 and splits into 0 1 3 and 0 3 2. The next quad starts two vertices on, at 2.
    std::vector<uint32_t> list;
  };
  const Case cases[] = {
      {GL_POINTS, 3, 0, false, {}},
      {GL_LINE_LOOP, 1, 2, true, {0}},
      {GL_LINE_LOOP, 3, 2, true, {0, 1, 2, 0}},
      {GL_TRIANGLE_FAN, 4, 5, false, {}},
      {GL_QUADS, 6, 3, true, {0, 1, 2, 0, 2, 3}},
      {GL_QUADS, 3, 3, true, {}},
      {GL_QUAD_STRIP, 5, 3, true, {0, 1, 3, 0, 3, 2}},
      {GL_QUAD_STRIP, 6, 3, true, {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
      {GL_POLYGON, 5, 5, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " n " << c.n);
    std::vector<uint32_t> out;
    bool indexed = false;
    EXPECT_EQ(vkr::ConvertPrimitive(c.mode, c.n, nullptr, out, indexed), c.topology);
    EXPECT_EQ(indexed, c.indexed);
    EXPECT_EQ(out, c.list);
  }
  // A given index list: its entries are used.
  const std::vector<uint32_t> given = {10, 11, 12, 13};
  std::vector<uint32_t> out;
  bool indexed = false;
  // The count refers to entries of the given list, and the pattern 0 1 2 0 2 3 picks from it by
  // position.
  vkr::ConvertPrimitive(GL_QUADS, 4, &given, out, indexed);
  EXPECT_EQ(out, (std::vector<uint32_t>{10, 11, 12, 10, 12, 13}));
  vkr::ConvertPrimitive(GL_LINE_LOOP, 4, &given, out, indexed);
  // The same vector is passed again without clearing, so the conversion must replace old contents
  // and not append to them.
  EXPECT_EQ(out, (std::vector<uint32_t>{10, 11, 12, 13, 10}));
}

// The pipeline key packs state into bit fields that must not overlap, or two different states
// would share one pipeline. Each check shifts a field down and masks it to its width, so a change
// of layout has to be made here too.
TEST(Keys, PipelineAndSamplerKeys) {
  vkr::State s;
  s.blend = true;
  s.blendSrc = GL_SRC_ALPHA;
  s.blendDst = GL_ONE_MINUS_SRC_ALPHA;
  s.depthTest = true;
  s.depthFunc = GL_LEQUAL;
  s.colourMask = 7;
  const uint64_t key = vkr::PipelineKey(3, s);
  EXPECT_EQ(key & 15, 3u);
  EXPECT_EQ((key >> 4) & 1, 1u);
  EXPECT_EQ((key >> 5) & 15, 4u);
  EXPECT_EQ((key >> 9) & 15, 5u);
  EXPECT_EQ((key >> 13) & 3, 3u);
  // The comparison functions are consecutive enums from GL_NEVER as 0, so GL_LEQUAL is stored as 3
  // and fits in three bits.
  EXPECT_EQ((key >> 15) & 7, 3u);
  EXPECT_EQ((key >> 18) & 15, 7u);
  s.depthFunc = 0x1234;  // any other value counts as GL_LESS
  EXPECT_EQ((vkr::PipelineKey(3, s) >> 15) & 7, 1u);

  vkr::Texture t;
  // Two of three levels are filled, so bit 0 of the sampler key is clear; it is set below once all
  // three are. The key thus changes with uploads, not only with the texture's parameters.
  t.image.levels = 3;
  t.filledLevels = 2;
  t.minFilter = GL_LINEAR_MIPMAP_LINEAR;
  t.wrapS = GL_CLAMP;
  EXPECT_EQ(vkr::SamplerKey(t), 2u | 4u | 8u | 32u);
  t.filledLevels = 3;
  EXPECT_EQ(vkr::SamplerKey(t) & 1, 1u);
}

TEST_F(GLState, UnpackFollowsAlignmentAndSkips) {
  // 3 x 2 RGB rows at the default alignment of 4 lie 12 bytes apart.
  uint8_t source[24] = {};
  for (int i = 0; i < 24; ++i) source[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> out = vkr::UnpackRGBA(source, 3, 2, GL_RGB);
  // Source bytes equal their own offsets. A row of 9 bytes is padded to 12, so output pixel 3
  // starts with 12; without the padding it would be 9.
  EXPECT_EQ(out[12], 12);  // second row's first pixel
  // RGB has no alpha, so opaque is filled in.
  EXPECT_EQ(out[15], 255);
  out = vkr::UnpackRGBA(source, 1, 1, GL_BGRA);
  // Blue comes first in the source, so bytes 0, 1, 2, 3 come out as 2, 1, 0, 3.
  EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.end())), (std::vector<uint8_t>{2, 1, 0, 3}));
  vkr::PixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  vkr::PixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  out = vkr::UnpackRGBA(source, 1, 1, GL_RGBA);
  EXPECT_EQ(out[0], 4 + 4);  // one 4-byte row, then one pixel
  // A null source gives width * height * 4 zero bytes, even with the skips still set.
  EXPECT_EQ(vkr::UnpackRGBA(nullptr, 2, 1, GL_RGBA), std::vector<uint8_t>(8, 0));
}

TEST_F(GLState, UnpackConvertsEachFormatAsOpenGLDoes) {
  // Two pixels a row, two rows at the default alignment of 4, the source ending at an unreadable page.
  struct Case {
    GLenum format;
    int bytes;
    std::vector<uint8_t> firstPixel;  // from source bytes 10, 20, 30, 40
  };
  const Case cases[] = {{GL_LUMINANCE, 1, {10, 10, 10, 255}},      {GL_LUMINANCE_ALPHA, 2, {10, 10, 10, 20}},
                        {GL_ALPHA, 1, {0, 0, 0, 10}},              {GL_RED, 1, {10, 0, 0, 255}},
                        {GL_GREEN, 1, {0, 10, 0, 255}},            {GL_BLUE, 1, {0, 0, 10, 255}},
                        {GL_RGB, 3, {10, 20, 30, 255}},            {GL_BGR, 3, {30, 20, 10, 255}},
                        {GL_RGBA, 4, {10, 20, 30, 40}},            {GL_BGRA, 4, {30, 20, 10, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(vkr::UnpackBytesPerPixel(c.format), c.bytes);
    // The row length is rounded up to a multiple of 4: two RGB pixels take 6 bytes and step by 8.
    const size_t stride = (2 * c.bytes + 3) / 4 * 4;
    // The last row has no padding, as OpenGL does not read any there: for RGB the buffer is 8 + 6
    // = 14 bytes, not 16.
    kvl::test::GuardedBytes source(stride + 2 * c.bytes);
    // The largest buffer has 16 bytes, so the values end at 160 and never wrap.
    for (size_t i = 0; i < stride + 2 * c.bytes; ++i) source.data()[i] = static_cast<uint8_t>(10 * (i + 1));
    const std::vector<uint8_t> out = vkr::UnpackRGBA(source.data(), 2, 2, c.format);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), c.firstPixel);
    // The second row starts a whole aligned stride in.
    const std::vector<uint8_t> second = vkr::UnpackRGBA(source.data() + stride, 1, 1, c.format);
    // Output byte 8 starts the third pixel, the first of row two. It must equal a single pixel
    // unpacked from one stride into the source.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 12), second);
  }
  // An unknown format reads nothing and gives transparent black.
  kvl::test::GuardedBytes nothing(0);
  EXPECT_EQ(vkr::UnpackBytesPerPixel(0x1234), 0);
  EXPECT_EQ(vkr::UnpackRGBA(nothing.data(), 2, 2, 0x1234), std::vector<uint8_t>(16, 0));
  // Every call that unpacks refuses it, without a device too.
  vkr::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, 0x1234, GL_UNSIGNED_BYTE, nothing.data());
  // Reading the error also clears it, so each call below must raise its own.
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  vkr::TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, 0x1234, GL_UNSIGNED_BYTE, nothing.data());
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  vkr::DrawPixels(2, 2, 0x1234, GL_UNSIGNED_BYTE, nothing.data());
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  // This call returns its error code, as the GLU function does.
  EXPECT_EQ(vkr::BuildMipmaps(GL_TEXTURE_2D, 4, 2, 2, 0x1234, GL_UNSIGNED_BYTE, nothing.data()), GL_INVALID_ENUM);
}

TEST_F(GLState, TextureNamesWithoutADevice) {
  GLuint names[3] = {};
  vkr::GenTextures(3, names);
  // Names start at 1 because the fixture made a new renderer; 0 stands for no texture.
  EXPECT_EQ(names[0], 1u);
  EXPECT_EQ(names[2], 3u);
  vkr::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // nothing bound: nothing, no error
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  vkr::BindTexture(GL_TEXTURE_2D, names[1]);
  vkr::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(vkr::TextureObject(names[1]).minFilter, static_cast<GLenum>(GL_LINEAR));
  vkr::TexParameteri(GL_TEXTURE_2D, 0x1234, 0);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  vkr::DeleteTextures(1, &names[1]);
  // Deleting the bound texture also unbinds it, so the state does not refer to an object that is
  // gone.
  EXPECT_EQ(S().boundTexture, 0u);
  vkr::GenTextures(1, names);
  EXPECT_EQ(names[0], 4u);  // names are never reused
  vkr::BindTexture(GL_TEXTURE_1D, 1);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  const uint8_t pixel[4] = {};
  EXPECT_EQ(vkr::BuildMipmaps(GL_TEXTURE_2D, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), GL_INVALID_VALUE);
  EXPECT_EQ(vkr::BuildMipmaps(GL_TEXTURE_1D, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel), GL_INVALID_ENUM);
  // The two mipmap errors were only returned and not recorded for GetError.
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Drawing calls without a device keep their argument checks and draw nothing.
  vkr::Begin(GL_QUADS);
  // A Begin inside an open Begin is refused, but the first one stays open, so the vertex that
  // follows is still captured.
  vkr::Begin(GL_QUADS);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  vkr::Vertex4f(0, 0, 0, 1);
  EXPECT_EQ(vkr::gRenderer.captured.size(), 1u);  // the refused Begin kept the vertices
  vkr::End();
  // The first End closed the primitive, so this one has nothing to close.
  vkr::End();
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  uint8_t out[4] = {};
  // Uploads accept GL_LUMINANCE, but reading back refuses it.
  vkr::ReadPixels(0, 0, 1, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, out);
  EXPECT_EQ(vkr::GetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  // Starting at -1 shows that the query writes its answer, which is 0 without a device.
  GLint limit = -1;
  vkr::GetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  EXPECT_EQ(limit, 0);
}

}  // namespace
