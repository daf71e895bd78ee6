// The OpenGL back end over a recording GL driver: the blend-state cache, the draw passes and the
// texture pages' conversion into the shared upload buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/draw_primitive_opengl.h"
#include "engine/draw/opengl_texture.h"
#include "engine/scene/sprite_manager.h"
#include "platform/gl_entry.h"
#include "tests/engine/gl_recorder.h"

namespace {

using kvl::test::GLRecorder;

// Error polls are dropped so that the sequence compared later does not depend on how often the
// back end asks for errors.
std::vector<std::string> Names(GLRecorder& gl) {
  std::vector<std::string> out;
  for (const auto& c : gl.Calls())
    if (c.name != "glGetError") out.push_back(c.name);
  return out;
}

class OpenGLDraw : public testing::Test {
 protected:
  // The display flags and fringe switches are zeroed before Init so the back end starts from a
  // known state. The recorder is cleared last, which keeps Init's own GL calls out of what a test
  // compares.
  void SetUp() override {
    gei_Display.md_Flags = 0;
    gDDResult = 0;
    kvl::spritefringe::enabled = 0;
    kvl::spritefringe::pass = 0;
    ASSERT_EQ(DrawPrimitiveOpenGL_Init(), 1);
    draw = gOpenGLDrawPrimitive;
    gl.Clear();
  }
  void TearDown() override {
    DrawPrimitiveOpenGL_Close();
    gei_Display.md_Flags = 0;
    kvl::spritefringe::enabled = 0;
    // Errors a test provoked would otherwise still be queued when the next one looks at the
    // handler.
    gei_ErrorHandler.Clear();
  }

  // Three vertices with distinct colour bytes, drawn as one triangle.
  SPrimitive Triangle(uint32_t blend, uint32_t flags = 0, int type = PRIMITIVE_TRIANGLELIST,
                      uint32_t vertexType = FVF_TLCTEX) {
    // The vertices are rewritten on each call and the returned primitive points at the fixture's
    // arrays, so two primitives made in one test share them. Diffuse runs 0x11223344, 45, 46 and
    // fog 0x55667788, 89, 8A, which makes a swapped or altered colour visible.
    for (int i = 0; i < 3; ++i) {
      vertices[i] = {};
      vertices[i].x = static_cast<float>(i);
      vertices[i].w = 1;
      vertices[i].diffuse = 0x11223344u + static_cast<uint32_t>(i);
      vertices[i].fog = 0x55667788u + static_cast<uint32_t>(i);
    }
    SPrimitive p = {};
    p.md_Flags = flags;
    p.md_BlendMode = blend;
    p.md_PrimitiveType = type;
    p.md_VertexType = vertexType;
    p.md_NumVertices = 3;
    p.md_NumIndices = 3;
    p.mps_Vertices = vertices;
    p.mps_Indices = indices;
    return p;
  }

  // As a fixture member the recorder is built before SetUp and destroyed after TearDown, so it is
  // there for both Init and Close.
  GLRecorder gl;
  COpenGLDrawPrimitive* draw = nullptr;
  SFVF_TLCTEX vertices[3];
  uint16_t indices[3] = {0, 1, 2};
};

// The steps form one sequence: each expected text is the difference from the state the step before
// left, so inserting or reordering a step changes what its successors must expect. Repeating
// 0x1256 therefore expects no call at all.
TEST_F(OpenGLDraw, BlendCacheIssuesOnlyTheCallsWhoseStateChanges) {
  struct Step {
    uint32_t display;
    uint32_t mode;
    const char* calls;
  };
  // From the state Init leaves; GEQUAL 518, GREATER 516, SRC_ALPHA 770, ONE_MINUS_SRC_ALPHA 771.
  const Step steps[] = {
      {0, 0x1256, "glAlphaFunc(518,1)\nglBlendFunc(770,771)\n"},
      {0, 0x1256, ""},
      // Bit 0x80 of the low byte is dropped: the same factors as 0x56.
      {0, 0xD6, "glAlphaFunc(516,0)\nglBlendFunc(770,771)\n"},
      // Second eye of colour-filter stereo: blending forced on, (ONE, ONE) or (SRC_ALPHA, ONE).
      {0x80000000, 0x0156, "glEnable(3042)\nglBlendFunc(1,1)\n"},
      {0x80000000, 0x0152, "glBlendFunc(770,1)\n"},
      {0x80000000, 0x0052, ""},
      {0, 0x1256, "glAlphaFunc(518,1)\nglBlendFunc(770,771)\nglDisable(3042)\n"},
      // Factor indices past the table read as GL_ZERO.
      {0, 0x5E, "glAlphaFunc(516,0)\nglBlendFunc(770,0)\n"},
      {0, 0x8000 | 0x800 | 0x400, "glEnable(3008)\nglDisable(2929)\nglDepthMask(0)\nglBlendFunc(0,0)\n"},
  };
  // In the expected texts 3042 is GL_BLEND, 3008 GL_ALPHA_TEST and 2929 GL_DEPTH_TEST. Clearing
  // the recorder drops only the log; the cached state in the back end carries over from step to
  // step.
  for (const Step& s : steps) {
    // The trace prints the mode in decimal, so a failure at 0x1256 is reported as 4694.
    SCOPED_TRACE(s.mode);
    gei_Display.md_Flags = s.display;
    gl.Clear();
    EXPECT_EQ(draw->SetBlendingMode(static_cast<int>(s.mode)), 1);
    EXPECT_EQ(gl.Text(), s.calls);
  }
}

// The vertices are copied first because the second draw takes its colours from another field of
// the same array. The comparison afterwards shows that Execute hands the caller's data back
// unchanged.
TEST_F(OpenGLDraw, SpecularPassDrawsTwiceAndLeavesStateAndVerticesAsTheyWere) {
  SPrimitive p = Triangle(0x80000);
  SFVF_TLCTEX before[3];
  std::memcpy(before, vertices, sizeof before);
  EXPECT_EQ(draw->Execute(&p), 1);
  EXPECT_EQ(std::memcmp(before, vertices, sizeof before), 0);
  const std::vector<std::string> names = Names(gl);
  // Only the last 13 calls are compared, from the array lock to the unlock, so the state set
  // before the lock may vary. At least 13 calls must have been recorded for this iterator to be
  // valid.
  const std::vector<std::string> tail(names.end() - 13, names.end());
  const std::vector<std::string> expected = {
      "glLockArraysEXT", "glDrawElements", "glPushAttrib",  "glEnable",       "glDepthMask",
      "glDisable",       "glDisable",      "glEnable",      "glBlendFunc",    "glColorPointer",
      "glDrawElements",  "glPopAttrib",    "glUnlockArraysEXT"};
  EXPECT_EQ(tail, expected) << gl.Text();
  const auto colours = gl.Named("glColorPointer");
  ASSERT_EQ(colours.size(), 2u);
  // The recorder keeps arguments as doubles, hence the cast. Integers up to 2^53 are held exactly,
  // which covers ordinary user-space addresses.
  EXPECT_EQ(colours[0].args[3], static_cast<double>(reinterpret_cast<uintptr_t>(&vertices[0].diffuse)));
  // The second draw uses the same vertices but points the colour array at the fog field, which is
  // how the specular colour gets added.
  EXPECT_EQ(colours[1].args[3], static_cast<double>(reinterpret_cast<uintptr_t>(&vertices[0].fog)));
  // The mask covers all the attribute groups, so the pop undoes the depth mask and blend function
  // set for the second draw and the driver again matches the cached state.
  EXPECT_EQ(gl.Named("glPushAttrib")[0].args[0], 0xFFFFF);

  // Without the specular bit one draw.
  gl.Clear();
  p = Triangle(0);
  draw->Execute(&p);
  EXPECT_EQ(gl.Named("glDrawElements").size(), 1u);
}

// Three primitives go through with fringes enabled: one that the translucent pass must skip, then
// the same sprite mode in the translucent and in the opaque pass. Mode 0x56 lacks the bits
// 0x80000, 0x400 and 0x100 that 0x80556 carries.
TEST_F(OpenGLDraw, FringePassesDrawOnlyFringesAndRestoreAlphaAndDepth) {
  kvl::spritefringe::enabled = 1;
  // Pass 2 skips what is not an alpha-blended, alpha-tested, depth-written sprite.
  SPrimitive other = Triangle(0x56, PRIMFLAG_FRINGETRANSLUCENT);
  draw->Execute(&other);
  EXPECT_TRUE(gl.Named("glDrawElements").empty());
  // The pass number must return to 0 even when the primitive was skipped, or the next Execute
  // would start in the wrong pass.
  EXPECT_EQ(kvl::spritefringe::pass, 0);

  // Pass 2 on a fringe: alpha below 1 without depth writes, then both put back.
  gl.Clear();
  SPrimitive soft = Triangle(0x80556, PRIMFLAG_FRINGETRANSLUCENT);
  draw->Execute(&soft);
  std::string text = gl.Text();
  // 513 is GL_LESS. Searching for both calls as one string also demands that they follow each
  // other directly.
  const size_t less = text.find("glAlphaFunc(513,1)\nglDepthMask(0)\n");
  const size_t drawn = text.find("glDrawElements");
  const size_t undo = text.find("glAlphaFunc(516,0)\nglDepthMask(1)\n");
  EXPECT_NE(less, std::string::npos) << text;
  EXPECT_LT(less, drawn);
  // A failed find gives npos, the largest size_t, which would satisfy the greater-than test below.
  // This check is what catches a missing restore.
  EXPECT_NE(undo, std::string::npos) << text;
  // Comparing with the last unlock puts the restore after the specular draw as well, not just
  // after the first one.
  EXPECT_GT(undo, text.rfind("glUnlockArraysEXT"));
  EXPECT_EQ(gl.Named("glDrawElements").size(), 2u);

  // Pass 1 on a fringe: opaque cores only, without the specular pass.
  gl.Clear();
  SPrimitive core = Triangle(0x80556, PRIMFLAG_FRINGEOPAQUE);
  draw->Execute(&core);
  text = gl.Text();
  EXPECT_EQ(gl.Named("glDrawElements").size(), 1u);
  // The alpha test has to be in place before the vertex arrays are set up. 518 with reference 1
  // passes only full alpha, which leaves the opaque core.
  EXPECT_NE(text.find("glAlphaFunc(518,1)\nglVertexPointer"), std::string::npos) << text;
  // The text must end with the restored alpha test, so nothing may be issued after it.
  EXPECT_EQ(text.substr(text.size() - std::string("glAlphaFunc(516,0)\n").size()), "glAlphaFunc(516,0)\n");
  // The opaque pass writes depth as usual, so the depth mask is never touched.
  EXPECT_EQ(gl.Named("glDepthMask").size(), 0u);
}

// Six frames repeat the same two faults, twelve calls in all, yet each message may appear once.
// Execute still returns 1, so a bad primitive does not count as a failed draw.
TEST_F(OpenGLDraw, BadTypesAreLoggedOnceAndNotDrawn) {
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 6; ++frame) {
    SPrimitive badType = Triangle(0, 0, 5);
    SPrimitive badVertex = Triangle(0, 0, PRIMITIVE_TRIANGLELIST, FVF_TLCTEX2);
    EXPECT_EQ(draw->Execute(&badType), 1);
    EXPECT_EQ(draw->Execute(&badVertex), 1);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const auto count = [&log](const std::string& text) {
    size_t n = 0;
    // The search resumes one character after each hit, and the loop ends when find returns npos.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("bad primitive type: 5"), 1u) << log;
  EXPECT_EQ(count("bad vertex type: 708"), 1u) << log;
  EXPECT_TRUE(gl.Named("glDrawElements").empty());
}

TEST_F(OpenGLDraw, WireBoxIsOneFinishedLineStripWithBlendingOff) {
  // A matrix unit is made only if none exists, and the flag remembers that so the test closes only
  // what it opened.
  const bool ownUnit = !gei_MathUnit && Matrix_Init();
  SVertex corners[8] = {};
  EXPECT_EQ(draw->DrawWiredframedBoundingBox(corners, 0, 0x21), 1);
  if (ownUnit) Matrix_Close();
  const auto draws = gl.Named("glDrawElements");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[0], GL_LINE_STRIP);
  // A box has 12 edges and three meet at each corner, so a single strip has to retrace 3 of them:
  // 15 segments, hence 16 indices.
  EXPECT_EQ(draws[0].args[1], 16);
  EXPECT_EQ(gl.Named("glFinish").size(), 1u);
  EXPECT_NE(gl.Text().find("glDisable(3042)\nglEnable(2929)\nglDepthMask(1)\n"), std::string::npos) << gl.Text();
  // The cached blend bits must agree with the glDisable just issued, or the next blended primitive
  // would not enable blending again.
  EXPECT_FALSE(draw->md_BlendState & 0x180000u);
}

// A decoded picture handed out by a compressed entry, with its stored orientation.
class FakeCompressed : public CCompBase {
 public:
  FakeCompressed(std::vector<uint16_t> texels, bool flipped) : mTexels(std::move(texels)), mFlipped(flipped) {}
  int Blit(SUnpackDestination*, int) override { return 0; }
  // The texels are copied as one block with no row stride, which suits the picture one texel wide
  // used below. The destination must have room for the whole vector.
  int Decompress(SUnpackDestination* d) override {
    std::memcpy(d->pv_Data, mTexels.data(), mTexels.size() * 2);
    return 1;
  }
  uint32_t AverageColor() override { return 0; }
  int IsNaturallyFlipped() override { return mFlipped; }
  std::vector<uint16_t> mTexels;
  bool mFlipped;
};

// A texture image over texels the test owns.
struct Image {
  // The entry points into the vector this object holds, and its row length equals the source
  // width, so rows follow each other without a gap.
  Image(int w, int h, int placeW, int placeH, std::vector<uint16_t> t, uint32_t flags = 0) : texels(std::move(t)) {
    entry.mSrcWidth = static_cast<int16_t>(w);
    entry.mSrcHeight = static_cast<int16_t>(h);
    entry.mDestWidth = static_cast<int16_t>(placeW);
    entry.mDestHeight = static_cast<int16_t>(placeH);
    entry.mRowLength = static_cast<int16_t>(w);
    entry.md_Flags = flags;
    entry.mData = texels.data();
  }
  ~Image() {
    // This runs before the entry member is destroyed, so the entry's destructor never sees a
    // pointer into the vector. A compressed entry keeps its pointer, which was made with new.
    if (!(entry.md_Flags & TEFLAG_COMPRESSED)) entry.mData = nullptr;
  }
  std::vector<uint16_t> texels;
  CTextureEntry entry;
};

std::vector<uint8_t> PixelAt(int x, int y, int pitch) {
  // The pitch is in bytes and a pixel takes four, so a page 128 wide has a pitch of 512.
  const uint8_t* p = gOpenGLTextureData + y * pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST_F(OpenGLDraw, PagesConvertCentreShrinkAndFlipIntoTheUploadBuffer) {
  gei_TextureSettings.mTexelFormat = 4;
  COpenGLTexture page;
  // Not created: nothing to upload and no GL call.
  EXPECT_EQ(page.UnlockSurface(), 0);
  EXPECT_EQ(page.Create(512, 64, 0, 0), 0);
  EXPECT_TRUE(gl.Calls().empty());

  ASSERT_EQ(page.Create(128, 64, 0, 0), 1);
  // Filling the buffer with a non-zero pattern means that a border reading zero was really cleared
  // by Download.
  std::memset(gOpenGLTextureData, 0xAB, 128 * 64 * 4);
  std::vector<uint16_t> texels(100 * 60, 0xF00F);
  texels[0] = 0x1234;
  // The picture is centred: (128 - 100) / 2 = 14 columns and (64 - 60) / 2 = 2 rows of border, so
  // it covers x 14 to 113 and y 2 to 61.
  Image centred(100, 60, 128, 64, texels);
  EXPECT_EQ(page.Download(&centred.entry, 0, 0), 1);
  // Each 4-bit channel is widened by 17, so 0x1234 becomes 0x11, 0x22, 0x33, 0x44.
  EXPECT_EQ(PixelAt(14, 2, 512), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(PixelAt(15, 2, 512), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
  EXPECT_EQ(PixelAt(113, 61, 512), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
  // The probes sit one pixel outside each edge of the picture and in two corners of the page.
  for (auto [x, y] : {std::pair{13, 2}, {14, 1}, {114, 61}, {113, 62}, {0, 0}, {127, 63}})
    EXPECT_EQ(PixelAt(x, y, 512), std::vector<uint8_t>(4, 0)) << x << "," << y;
  EXPECT_TRUE(centred.entry.md_Flags & TEFLAG_CENTRE);

  // 256 x 256 into 128 x 128: every second texel of every second row, from the first.
  COpenGLTexture square;
  ASSERT_EQ(square.Create(128, 128, 0, 0), 1);
  std::vector<uint16_t> grid(256 * 256);
  // Each texel encodes its own row and column, so a pixel read from the wrong place gives a
  // different value.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) grid[y * 256 + x] = static_cast<uint16_t>(y << 8 | x);
  Image big(256, 256, 128, 128, grid);
  square.Download(&big.entry, 0, 0);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {5, 7}, {127, 127}}) {
    // Pixel (5, 7) comes from column 10 of row 14, which holds 0x0E0A and converts to 0x00, 0xEE,
    // 0x00, 0xAA.
    const uint16_t t = grid[(2 * y) * 256 + 2 * x];
    const std::vector<uint8_t> want = {static_cast<uint8_t>((t >> 12) * 17), static_cast<uint8_t>((t >> 8 & 15) * 17),
                                       static_cast<uint8_t>((t >> 4 & 15) * 17), static_cast<uint8_t>((t & 15) * 17)};
    EXPECT_EQ(PixelAt(x, y, 512), want) << x << "," << y;
  }
  EXPECT_FALSE(big.entry.md_Flags & TEFLAG_CENTRE);

  // Flips: stored bottom-up, and a wavelet picture's own orientation turning it back.
  struct Flip {
    uint32_t flags;
    bool naturally;
    bool topFirst;
  };
  // The flip flag and the picture's own orientation cancel out: either one alone puts the bottom
  // row first, both together give the top row first.
  const Flip flips[] = {{0, false, true}, {TEFLAG_FLIP, false, false}, {TEFLAG_COMPRESSED, true, false},
                        {TEFLAG_COMPRESSED | TEFLAG_FLIP, true, true}};
  const std::vector<uint16_t> rows = {0x1111, 0x2222};  // 1 x 2: top row 0x1111
  for (const Flip& f : flips) {
    Image tall(1, 2, 1, 2, rows, f.flags);
    // The compressed form replaces the texel pointer by an object that unpacks the same two rows.
    if (f.flags & TEFLAG_COMPRESSED) tall.entry.mData = new FakeCompressed(rows, f.naturally);
    square.Download(&tall.entry, 0, 0);
    EXPECT_EQ(PixelAt(0, 0, 512)[0], f.topFirst ? 0x11 : 0x22) << f.flags;
  }

  // Same state: no call; the drain takes pending errors before the bind and logs the first ones.
  gl.Clear();
  square.SetState(square.md_State);
  EXPECT_TRUE(gl.Calls().empty());
  // A lambda stored as a plain function pointer cannot capture, so the counter has to be static,
  // and it is reset here for repeated runs.
  static int logged;
  logged = 0;
  kvl::glerrors::drain = 1;
  kvl::glerrors::log = [](uint32_t, int) { ++logged; };
  // The count of taken errors runs on across tests, so only the difference is compared.
  const int takenBefore = kvl::glerrors::taken;
  gl.QueueErrors({GL_INVALID_ENUM, GL_INVALID_VALUE});
  square.Select(0x20000);
  // The switch and the callback are global and are put back before the checks, so later tests run
  // without them.
  kvl::glerrors::drain = 0;
  kvl::glerrors::log = nullptr;
  EXPECT_EQ(kvl::glerrors::taken - takenBefore, 2);
  EXPECT_EQ(logged, 2);
  EXPECT_EQ(gl.Named("glBindTexture").size(), 1u);
  EXPECT_EQ(gl.Named("glTexParameteri").size(), 4u);  // both filters to nearest, both wraps to clamp
}

}  // namespace
