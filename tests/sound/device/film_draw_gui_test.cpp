// Film pictures drawn into the game window on a real context under Xvfb, read back from the frame.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/config.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "sound/device/movie.h"
#include "tests/kit/films.h"
#include "tests/sound/device/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct Pixel {
  int r, g, b;
};

// The frame's pixel at (x, y), y downwards.
Pixel At(int x, int y) {
  uint8_t p[4] = {};
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

class FilmDrawGui : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The platform makes one game window a process: a repeated run draws again into the window and
    // context the first run made.
    if (kvl::MainWindow()) return;
    kvl::config().edition = "kvl";
    kvl::gfx::Request(kvl::gfx::Api::OpenGL);
    Rect bounds{0, 0, kHeight, kWidth};
    const unsigned char title[] = "\x04" "film";
    GrafPort* port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr), nullptr);
  }
};

TEST_F(FilmDrawGui, APictureFillsItsBoxOnABlackSurface) {
  const uint8_t picture[] = {255, 0, 0, 0, 255, 0,     // top: red, green
                             0, 0, 255, 255, 255, 255};  // bottom: blue, white
  kvl::film::Texture texture;
  const kvl::film::Box box{100, 50, 200, 100};
  kvl::film::Draw(texture, picture, 2, 2, box, kWidth, kHeight);
  EXPECT_NE(texture.name, 0u);
  EXPECT_EQ(texture.width, 2);
  struct Case {
    int x, y;
    Pixel want;
  };
  const Case cases[] = {{150, 75, {255, 0, 0}},  {250, 75, {0, 255, 0}}, {150, 125, {0, 0, 255}},
                        {250, 125, {255, 255, 255}}, {50, 25, {0, 0, 0}},   {320, 300, {0, 0, 0}}};
  for (const Case& c : cases) {
    Pixel p = At(c.x, c.y);
    EXPECT_NEAR(p.r, c.want.r, 8) << c.x << "," << c.y;  // linear filtering between texel centres
    EXPECT_NEAR(p.g, c.want.g, 8) << c.x << "," << c.y;  // linear filtering between texel centres
    EXPECT_NEAR(p.b, c.want.b, 8) << c.x << "," << c.y;  // linear filtering between texel centres
  }
  // The same size again only replaces the pixels; nothing drawn without a surface.
  const uint32_t name = texture.name;
  kvl::film::Draw(texture, picture, 2, 2, box, 0, kHeight);
  kvl::film::Draw(texture, picture, 2, 2, box, kWidth, kHeight);
  EXPECT_EQ(texture.name, name);
  kvl::film::Release(texture);
  EXPECT_EQ(texture.name, 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FilmDrawGui, AFilmWithAnEmptyBoxShowsAtItsOwnSizeAtTopLeft) {
  kvl::test::TempDir dir;
  kvl::test::LogCapture log;
  kvl::config().userFolder = dir.path();
  std::filesystem::create_directories(dir / "Data/Movies");
  ASSERT_TRUE(kvl::kit::WriteFilm(dir / "Data/Movies/kit.mov"));
  const std::string name = "Data:Movies:kit.mov";
  std::basic_string<unsigned char> pascal(1, static_cast<unsigned char>(name.size()));
  pascal.append(name.begin(), name.end());
  FSSpec spec{};
  ASSERT_EQ(FSMakeFSSpec(0, 0, pascal.c_str(), &spec), noErr);
  int16_t ref = 0;
  ASSERT_EQ(OpenMovieFile(&spec, &ref, 1), 0);
  Movie movie = nullptr;
  ASSERT_EQ(NewMovieFromFile(&movie, ref, nullptr, nullptr, 0, nullptr), 0);
  MoviesTask(movie, 0);  // stopped: shows the first picture
  EXPECT_TRUE(log.Has("movie: box (0, 0) 160x120 pixels on a surface 480 high")) << log.Text();
  DisposeMovie(movie);
  kvl::config().userFolder.clear();
}

}  // namespace
