// The GL entry points over a fake driver table: routing, the mipmap builder and error draining.
#include "platform/gl_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_backend.h"
#include "platform/offscreen.h"
#include "platform/renderer_choice.h"
#include "tests/host/fresh_process.h"

namespace {

// Drives the GL entry points against three fake driver functions that write to shared globals, so
// a test can see what reached the driver. The fixture chooses OpenGL, installs the fakes and
// clears those globals before each of its tests; the test then calls GL, GLU or the offscreen
// helpers and checks the recorded uploads and counts. The chosen renderer and the driver table
// outlive a test, which is why SetUp sets both again. The plain tests check rules on sizes, names
// and the renderer choice without the fakes.
struct Upload {
  GLint level;
  GLsizei w, h;
  std::vector<uint8_t> first;  // the first pixel
};
std::vector<Upload> gUploads;
int gErrorsPending = 0;
int gErrorReads = 0;
int gDriverCalls = 0;

void FakeTexImage2D(GLenum, GLint level, GLint, GLsizei w, GLsizei h, GLint, GLenum, GLenum, const GLvoid* p) {
  const uint8_t* bytes = static_cast<const uint8_t*>(p);
  // Copies four bytes whatever the format argument says, so an upload has to be RGBA with real
  // pixels behind it. The copy stays readable after the caller's level buffer is gone.
  gUploads.push_back({level, w, h, {bytes, bytes + 4}});
}
GLenum FakeGetError() {
  // Counts the read that finds nothing too, so the count shows how often the caller asked, not how
  // many errors it got.
  ++gErrorReads;
  if (gErrorsPending == 0) return GL_NO_ERROR;
  --gErrorsPending;
  return GL_INVALID_OPERATION;
}
void FakeEnable(GLenum) { ++gDriverCalls; }

void* FakeLookup(const char* name) {
  if (!strcmp(name, "glTexImage2D")) return reinterpret_cast<void*>(&FakeTexImage2D);
  if (!strcmp(name, "glGetError")) return reinterpret_cast<void*>(&FakeGetError);
  if (!strcmp(name, "glEnable")) return reinterpret_cast<void*>(&FakeEnable);
  // A name without a fake gets null, as from a driver that lacks the function.
  return nullptr;
}

class GLEntry : public testing::Test {
 protected:
  void SetUp() override {
    kvl::gfx::Request(kvl::gfx::Api::OpenGL);
    kvl::gfx::FillGLEntries(&FakeLookup);
    gUploads.clear();
    gErrorsPending = gErrorReads = gDriverCalls = 0;
  }
};

TEST_F(GLEntry, EveryEntryPointAnswersSafelyWithoutADriver) {
  // Replaces the fakes that SetUp installed, so the calls below find no driver function.
  kvl::gfx::FillGLEntries(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  // A marker value: the query has to leave the caller's variable untouched when nothing can answer
  // it.
  GLint value = 42;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
  EXPECT_EQ(value, 42);
  glEnable(GL_BLEND);
  glBegin(GL_QUADS);
  glVertex2f(1, 2);
  glVertex2d(1, 2);
  const GLubyte c[4] = {1, 2, 3, 4};
  glColor4ubv(c);
  glEnd();
  glDrawBuffer(GL_BACK);
  glDeleteLists(1, 1);
  const uint8_t pixel[4] = {};
  // The arguments are valid, so the refusal comes from the absent driver: a 1 x 1 image builds
  // when the fakes are installed.
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel), GL_INVALID_VALUE);
  EXPECT_EQ(kvl::offscreen::LargestSize(), 0);
  EXPECT_FALSE(kvl::gfx::gl::ReadPresent(nullptr, 4, 4));
}

TEST_F(GLEntry, VulkanChosenNeverReachesTheDriverTable) {
  kvl::gfx::Request(kvl::gfx::Api::Vulkan);
  glEnable(GL_BLEND);
  // With an error waiting, a read that slipped through to the fake would return
  // GL_INVALID_OPERATION and raise the read count.
  gErrorsPending = 1;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gDriverCalls + gErrorReads, 0);
  // Switching back is enough for calls to arrive again; the table is not refilled.
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  glEnable(GL_BLEND);
  EXPECT_EQ(gDriverCalls, 1);
}

TEST_F(GLEntry, MipmapsHalveDownToOnePixel) {
  struct Case {
    int w, h;
    // Each side halves rounding down and stops at 1: 5 x 3 gives 2 x 1, then 1 x 1, where the
    // chain ends.
    std::vector<std::pair<int, int>> levels;
  } cases[] = {
      {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
      {1, 1, {{1, 1}}},
      {4, 1, {{4, 1}, {2, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    gUploads.clear();
    // A uniform image keeps its value through averaging, (4 * 90 + 2) / 4 = 90, so one expected
    // pixel fits every level.
    std::vector<uint8_t> rgb(static_cast<size_t>(c.w) * c.h * 3, 90);
    EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 3, c.w, c.h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data()), 0);
    // Has to stop the test on a mismatch, since the loop below indexes the uploads by expected
    // level.
    ASSERT_EQ(gUploads.size(), c.levels.size()) << c.w << "x" << c.h;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(gUploads[i].level, static_cast<GLint>(i));
      EXPECT_EQ(gUploads[i].w, c.levels[i].first);
      EXPECT_EQ(gUploads[i].h, c.levels[i].second);
      EXPECT_EQ(gUploads[i].first, (std::vector<uint8_t>{90, 90, 90, 255}));  // RGB gains opaque alpha
    }
  }
}

TEST_F(GLEntry, MipmapsRefuseWhatTheyCannotBuild) {
  const uint8_t pixels[64] = {};
  // Each of these calls spoils one thing: the format, the type, the pixel pointer, then the width.
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels), GL_INVALID_ENUM);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 2, 2, GL_RGBA, GL_FLOAT, pixels), GL_INVALID_ENUM);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), GL_INVALID_VALUE);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 0, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels), GL_INVALID_VALUE);
  EXPECT_TRUE(gUploads.empty());
}

TEST(HalfSize, AveragesTwoByTwoAndRepeatsASingleRowOrColumn) {
  int w = 0, h = 0;
  // A 3 x 1 row: taken twice, the third column dropped.
  const uint8_t row[] = {10, 0, 0, 255, 20, 0, 0, 255, 31, 0, 0, 255};
  // Red is (10 + 20 + 10 + 20 + 2) / 4 = 15 in whole numbers; the 31 in the third column has no
  // part in it.
  std::vector<uint8_t> out = kvl::gfx::HalfSizeRGBA(row, 3, 1, w, h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{15, 0, 0, 255}));
  // Rounding: (1 + 2 + 3 + 4 + 2) / 4 = 3.
  const uint8_t square[] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  out = kvl::gfx::HalfSizeRGBA(square, 2, 2, w, h);
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 0, 0, 0}));
  const uint8_t one[] = {7, 8, 9, 10};
  out = kvl::gfx::HalfSizeRGBA(one, 1, 1, w, h);
  EXPECT_EQ(w * h, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 8, 9, 10}));
}

TEST_F(GLEntry, DrainReadsSixteenErrorsAndLogsOnlyTheRunsFirst) {
  // The run's first error is logged once per process: a repeat or an earlier drain would see none.
  if (kvl::test::RanInFreshProcess()) return;
  // More than one drain takes: the first leaves 4, and the second reads those and then meets
  // GL_NO_ERROR.
  gErrorsPending = 20;
  testing::internal::CaptureStderr();
  kvl::offscreen::DrainErrors("presenting a frame");
  EXPECT_EQ(gErrorReads, 16);
  kvl::offscreen::DrainErrors("presenting a frame");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gErrorsPending, 0);
  // 0x502 is GL_INVALID_OPERATION, the code the fake hands out.
  EXPECT_NE(log.find("fit: OpenGL error 0x502 after presenting a frame (further ones are not logged)"), std::string::npos)
      << log;
  // First and last match at the same place means a single line was logged over both drains.
  EXPECT_EQ(log.find("OpenGL error"), log.rfind("OpenGL error"));
}

TEST(Offscreen, ExtensionsCountOnlyAsWholeWords) {
  struct Case {
    const char* list;
    bool found;
  } cases[] = {
      {"GL_EXT_framebuffer_object", true},
      {"GL_A GL_EXT_framebuffer_object GL_B", true},
      {"GL_EXT_framebuffer_objectX GL_B", false},
      {"GL_EXT_framebuffer_objectX GL_EXT_framebuffer_object", true},
      {"XGL_EXT_framebuffer_object", false},
      {"", false},
  };
  // The fourth row needs the search to go on after a longer name that merely starts with the
  // wanted one.
  for (const Case& c : cases) EXPECT_EQ(kvl::offscreen::HasExtension(c.list, "GL_EXT_framebuffer_object"), c.found) << c.list;
}

TEST(Offscreen, LargestSizeAndScaleFilter) {
  // The smaller limit wins, but a limit of zero or less is ignored; with neither usable the answer
  // is 0.
  EXPECT_EQ(kvl::offscreen::LargestOf(8192, 16384), 8192);
  EXPECT_EQ(kvl::offscreen::LargestOf(16384, 8192), 8192);
  EXPECT_EQ(kvl::offscreen::LargestOf(0, 4096), 4096);
  EXPECT_EQ(kvl::offscreen::LargestOf(0, -1), 0);
  EXPECT_EQ(kvl::offscreen::LargestOf(2048, 0), 2048);
  // The rectangle holds edges, not a size: 650 - 10 = 640 and 500 - 20 = 480 match the source
  // exactly, so no smoothing. One more column makes it 641 wide and turns filtering on.
  EXPECT_EQ(kvl::offscreen::ScaleFilter({10, 20, 650, 500}, 640, 480), static_cast<unsigned>(GL_NEAREST));
  EXPECT_EQ(kvl::offscreen::ScaleFilter({10, 20, 651, 500}, 640, 480), static_cast<unsigned>(GL_LINEAR));
}

TEST(GLBackend, DescriptionMarksWhatTheDriverLeavesOut) {
  EXPECT_EQ(kvl::gfx::gl::DescribeDriver("2.1 Mesa", "llvmpipe", nullptr), "OpenGL 2.1 Mesa on llvmpipe (?)");
}

TEST(RendererChoice, VulkanThatCannotDrawFallsBackOnceAndARequestProbesAgain) {
  kvl::gfx::Request(kvl::gfx::Api::Vulkan);
  testing::internal::CaptureStderr();
  kvl::gfx::Probe();
  // The second probe has to reuse the first answer, or the fallback line would appear twice.
  kvl::gfx::Probe();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kvl::gfx::Chosen(), kvl::gfx::Api::OpenGL);
  // The fallback changes what is chosen but keeps what was asked for.
  EXPECT_EQ(kvl::gfx::Requested(), kvl::gfx::Api::Vulkan);
  const std::string line = "renderer: Vulkan cannot draw here; OpenGL instead";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line));
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  testing::internal::CaptureStderr();
  kvl::gfx::Probe();
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("renderer:"), std::string::npos) << log;
  // A value outside the enum still gets a printable name.
  EXPECT_STREQ(kvl::gfx::Name(static_cast<kvl::gfx::Api>(7)), "OpenGL");
}

}  // namespace
