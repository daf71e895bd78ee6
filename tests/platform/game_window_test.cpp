// A small game run end to end under Xvfb: one fitted window, the offscreen game target, the pass
// limit and frame dumps, checked on the dumped pictures.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/config.h"
#include "platform/gamework.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;

// A blue picture with a red top half whose green rises every pass, so that no two frames match.
class TestGame : public KellsUtilities::UGamework {
 public:
  TestGame() : UGamework(0) {}
  bool Initialise() override {
    Rect bounds{0, 0, kHeight, kWidth};
    const unsigned char title[] = "\x04test";
    port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
    if (!port) return false;
    return IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr) != nullptr;
  }
  bool Process() override {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4f(1, static_cast<float>(kvl::CurrentPass()) * 0.25f, 0, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(kWidth, 0);
    glVertex2f(kWidth, kHeight / 2.0f);
    glVertex2f(0, kHeight / 2.0f);
    glEnd();
    ++passes;
    KellsUtilities::UOpenGL::GetCurrentInstance()->Swap();
    return true;
  }

  GrafPort* port = nullptr;
  int passes = 0;
};

struct Rgb {
  int r, g, b;
};

Rgb PixelOf(SDL_Surface* s, int x, int y) {
  Rgb c{};
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_ReadSurfacePixel(s, x, y, &r, &g, &b, &a);
  c = {r, g, b};
  return c;
}

TEST(GameWindow, TestGameRunsFittedAndDumpsItsFrames) {
  kvl::test::TempDir dir;
  kvl::Config& config = kvl::config();
  config.frames = 3;
  config.dumpFolder = dir / "frames";
  config.edition = "kvl";
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);

  TestGame game;
  game.Run();
  ASSERT_NE(game.port, nullptr);
  EXPECT_EQ(game.passes, 3);
  EXPECT_TRUE(kvl::FitActive());
  EXPECT_TRUE(kvl::gfx::FitReady());
  EXPECT_EQ(FrontWindow(), game.port);
  EXPECT_EQ(game.port->portRect.right, kWidth);
  EXPECT_EQ(game.port->portRect.bottom, kHeight);

  // The window was fitted to the screen at the game's shape.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(game.port->window, &ww, &wh);
  EXPECT_GT(ww, kWidth);
  EXPECT_NEAR(static_cast<double>(ww) / wh, 4.0 / 3.0, 0.01);
  KellsUtilities::URectangle::LongRect client{};
  ASSERT_TRUE(NS_Tessel::GetClientRect(game.port, &client));
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);

  for (int i = 0; i < 3; ++i) {
    char name[32];
    snprintf(name, sizeof name, "frame-%04d.bmp", i);
    const std::string path = (config.dumpFolder / name).string();
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    ASSERT_NE(s, nullptr) << path << ": " << SDL_GetError();
    EXPECT_EQ(s->w, kWidth);
    EXPECT_EQ(s->h, kHeight);
    const Rgb top = PixelOf(s, 5, 5), bottom = PixelOf(s, kWidth - 5, kHeight - 5);
    EXPECT_EQ(top.r, 255) << name;
    EXPECT_NEAR(top.g, (i + 1) * 64, 2) << name;
    EXPECT_EQ(top.b, 0) << name;
    EXPECT_EQ(bottom.r, 0) << name;
    EXPECT_EQ(bottom.b, 255) << name;
    SDL_DestroySurface(s);
  }
  EXPECT_FALSE(std::filesystem::exists(config.dumpFolder / "frame-0003.bmp"));
  EXPECT_EQ(NewCWindow(nullptr, nullptr, nullptr, false, 0, nullptr, false, 0), nullptr);
}

TEST(GameWindow, AGameSizeTheDriverCannotTargetTurnsFitOff) {
  kvl::Config& config = kvl::config();
  config.frames = 1;
  config.dumpFolder.clear();
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  const int largest = kvl::LargestGameSize();
  ASSERT_GT(largest, 0);

  // Runs once, so the window and renderer of the test above are reused when it ran first.
  static TestGame game;
  if (!kvl::MainWindow()) {
    ASSERT_TRUE(game.Initialise());
  }
  ASSERT_TRUE(kvl::FitActive());
  testing::internal::CaptureStderr();
  kvl::SetGameSize(largest + 8, 64);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("fit: could not make the framebuffer for the new resolution; the window is the game's size"),
            std::string::npos)
      << log;
  EXPECT_FALSE(kvl::FitActive());
  EXPECT_FALSE(kvl::gfx::FitReady());
  // The game now draws straight into the window.
  double gx = 0, gy = 0;
  kvl::MouseToGame(33, 44, gx, gy);
  EXPECT_EQ(gx, 33);
  EXPECT_EQ(gy, 44);
}

}  // namespace
