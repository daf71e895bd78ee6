// A small game run end to end under Xvfb: one fitted window, the offscreen game target, the pass
// limit and frame dumps, checked on the dumped pictures.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/config.h"
#include "platform/cursor.h"
#include "platform/gamework.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/scripted_input.h"
#include "platform/window.h"
#include "tests/host/fresh_process.h"
#include "tests/support/child_process.h"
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
  // The platform makes one window a process, and a test run before this one may have made it.
  if (kvl::test::RanInFreshProcess()) return;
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
  // Fit, once off, stays off for the window, and the platform makes one window a process: a run
  // after another in this process (a repeated run) takes a fresh one with fit on.
  if (kvl::MainWindow() && kvl::test::RanInFreshProcess()) return;
  kvl::Config& config = kvl::config();
  config.frames = 1;
  config.dumpFolder.clear();
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  const int largest = kvl::LargestGameSize();
  ASSERT_GT(largest, 0);

  // The window outlives the test, and so does the game that made it.
  static TestGame game;
  ASSERT_TRUE(game.Initialise());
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

// A game that answers scripted clicks: blended squares where it was clicked, over a picture of vertex
// colours, a luminance texture and a pixel rectangle whose colours change every pass.
class ClickGame : public KellsUtilities::UGamework {
 public:
  ClickGame() : UGamework(0) {}
  bool Initialise() override {
    Rect bounds{0, 0, kHeight, kWidth};
    const unsigned char title[] = "\x04test";
    port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
    if (!port || !IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr)) return false;
    uint8_t luminance[8 * 8 * 2];
    for (int i = 0; i < 64; ++i) {
      luminance[2 * i] = static_cast<uint8_t>(((i % 8) ^ (i / 8)) * 32);
      luminance[2 * i + 1] = static_cast<uint8_t>(128 + i);
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, luminance);
    return glGetError() == GL_NO_ERROR;
  }
  void HandleMouseDown(const KellsUtilities::UEvent& e, KellsUtilities::MouseButton) override {
    int ox = 0, oy = 0;
    kvl::WindowOrigin(ox, oy);
    clicks.push_back({e.mPosition.h - ox, e.mPosition.v - oy});
  }
  bool Process() override {
    const float shade = static_cast<float>(kvl::CurrentPass()) * 0.2f;
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.15f, 0.25f, shade, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor4f(0.9f, 0.4f, 0.1f, 1);
    glVertex2f(20, 20);
    glColor4f(0.1f, 0.8f, shade, 1);
    glVertex2f(460, 20);
    glColor4f(0.3f, 0.2f, 0.7f, 1);
    glVertex2f(460, 160);
    glColor4f(shade, 0.6f, 0.5f, 1);
    glVertex2f(20, 160);
    glEnd();
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4f(1.0f, 0.7f, 0.4f, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(40, 180);
    glTexCoord2f(1, 0);
    glVertex2f(200, 180);
    glTexCoord2f(1, 1);
    glVertex2f(200, 340);
    glTexCoord2f(0, 1);
    glVertex2f(40, 340);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    for (size_t i = 0; i < clicks.size(); ++i) {
      const float x = static_cast<float>(clicks[i].first), y = static_cast<float>(clicks[i].second);
      glBlendFunc(i % 2 ? GL_ONE : GL_SRC_ALPHA, i % 2 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(0.2f, 0.9f, 0.6f, 0.25f);
      glBegin(GL_QUADS);
      glVertex2f(x - 20, y - 20);
      glVertex2f(x + 20, y - 20);
      glVertex2f(x + 20, y + 20);
      glVertex2f(x - 20, y + 20);
      glEnd();
    }
    glDisable(GL_BLEND);
    uint8_t stripe[16 * 4 * 4];
    for (int i = 0; i < 64; ++i) {
      stripe[4 * i] = static_cast<uint8_t>(i * 4);
      stripe[4 * i + 1] = static_cast<uint8_t>(shade * 200);
      stripe[4 * i + 2] = 90;
      stripe[4 * i + 3] = 255;
    }
    glWindowPos2i(300, 20);
    glPixelZoom(4, 4);
    glDrawPixels(16, 4, GL_RGBA, GL_UNSIGNED_BYTE, stripe);
    glPixelZoom(1, 1);
    KellsUtilities::UOpenGL::GetCurrentInstance()->Swap();
    return true;
  }

  GrafPort* port = nullptr;
  GLuint texture = 0;
  std::vector<std::pair<int, int>> clicks;
};

// Runs in a child only: the click game on the renderer and into the dump folder the parent names.
TEST(GameRunChild, DISABLED_ClicksAndDumps) {
  kvl::Config& config = kvl::config();
  config.frames = 4;
  config.dumpFolder = std::getenv("KVL_TEST_DUMPS");
  config.edition = "kvl";
  config.clicks = {{2, 100, 90}, {3, 330, 250}};
  const std::string renderer = std::getenv("KVL_TEST_RENDERER");
  kvl::gfx::Request(renderer == "vulkan" ? kvl::gfx::Api::Vulkan : kvl::gfx::Api::OpenGL);
  ClickGame game;
  game.Run();
  ASSERT_NE(game.port, nullptr);
  std::printf("renderer %s, clicks %zu\n", kvl::gfx::Name(kvl::gfx::Chosen()), game.clicks.size());
}

std::string SelfPath() {
  char path[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

Picture LoadPicture(const std::filesystem::path& path) {
  Picture p;
  SDL_Surface* s = SDL_LoadBMP(path.string().c_str());
  if (!s) return p;
  p.w = s->w;
  p.h = s->h;
  for (int y = 0; y < s->h; ++y) {
    for (int x = 0; x < s->w; ++x) {
      const Rgb c = PixelOf(s, x, y);
      p.rgb.insert(p.rgb.end(), {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.b)});
    }
  }
  SDL_DestroySurface(s);
  return p;
}

// Runs in a child only: the game asks for the pointer at its centre in a fitted window that is larger
// than the game, and the move it is given (pushed on the fixed clock) lands on that centre.
TEST(PointerChild, DISABLED_PointerPlacedThroughTheLetterbox) {
  kvl::gfx::Request(kvl::gfx::Api::OpenGL);
  static TestGame game;
  ASSERT_TRUE(game.Initialise());
  ASSERT_TRUE(kvl::FitActive());
  int ox = 0, oy = 0, ww = 0, wh = 0;
  kvl::WindowOrigin(ox, oy);
  SDL_GetWindowSize(game.port->window, &ww, &wh);
  std::printf("window %dx%d\n", ww, wh);
  KellsUtilities::UCursor::SetPosition({ox + kWidth / 2, oy + kHeight / 2});
  SDL_Event e{};
  bool moved = false;
  for (int i = 0; i < 1000 && !moved; ++i) {
    SDL_PumpEvents();
    while (SDL_PollEvent(&e))
      if (e.type == SDL_EVENT_MOUSE_MOTION && e.motion.which == kvl::kProgramPointerId) {
        moved = true;
        break;
      }
  }
  ASSERT_TRUE(moved);
  double gx = 0, gy = 0;
  kvl::MouseToGame(e.motion.x, e.motion.y, gx, gy);
  std::printf("pointer at game %d, %d\n", static_cast<int>(gx), static_cast<int>(gy));
}

// The start-up centres the pointer on the game: in a fitted window scaled up from the game the
// position goes through the letterbox, so it is the game's centre and not a point nearer the top
// left corner.
TEST(GameRun, ThePointerIsPlacedThroughTheLetterbox) {
  const kvl::test::ChildResult child = kvl::test::RunChild(
      SelfPath(), {SelfPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=PointerChild.*"},
      {{"KVL_FIXED_CLOCK", "31000"}});
  ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
  // Xvfb's 1280 x 1024 screen fits the 480 x 360 game scaled up.
  ASSERT_EQ(child.out.find("window 480x360"), std::string::npos) << child.out;
  char centre[64];
  snprintf(centre, sizeof centre, "pointer at game %d, %d", kWidth / 2, kHeight / 2);
  EXPECT_NE(child.out.find(centre), std::string::npos) << child.out;
}

TEST(GameRun, RunsOnVulkanAsOnOpenGL) {
  kvl::test::TempDir dir;
  const char* renderers[] = {"opengl", "vulkan"};
  for (const char* renderer : renderers) {
    const kvl::test::ChildResult child = kvl::test::RunChild(
        SelfPath(), {SelfPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=GameRunChild.*"},
        {{"KVL_TEST_RENDERER", renderer},
         {"KVL_TEST_DUMPS", (dir / renderer).string()},
         {"KVL_VULKAN_VALIDATION", "1"}});
    ASSERT_EQ(child.exitCode, 0) << renderer << "\n" << child.out << child.err;
    const std::string chosen = std::string("renderer ") + (renderer == std::string("vulkan") ? "Vulkan" : "OpenGL");
    EXPECT_NE(child.out.find(chosen + ", clicks 2"), std::string::npos) << child.out;
    EXPECT_EQ(child.err.find("Validation"), std::string::npos) << child.err;
  }
  for (int i = 0; i < 4; ++i) {
    char name[32];
    snprintf(name, sizeof name, "frame-%04d.bmp", i);
    const Picture expected = LoadPicture(dir / "opengl" / name), actual = LoadPicture(dir / "vulkan" / name);
    ASSERT_EQ(expected.w, kWidth) << name;
    ASSERT_EQ(actual.w, expected.w) << name;
    ASSERT_EQ(actual.h, expected.h) << name;
    int off = 0;
    for (size_t k = 0; k < expected.rgb.size(); k += 3) {
      int diff = 0;
      for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(expected.rgb[k + c] - actual.rgb[k + c]));
      if (diff > 3) ++off;
    }
    // Edge pixels may round differently between the two rasterisers; nothing else may differ.
    EXPECT_LE(off, 64) << name << ": " << off << " pixels differ";
  }
  // The clicks reached the game on both: the frame after the second click shows a square there.
  for (const char* renderer : renderers) {
    const Picture before = LoadPicture(dir / renderer / "frame-0000.bmp");
    const Picture after = LoadPicture(dir / renderer / "frame-0003.bmp");
    ASSERT_FALSE(after.rgb.empty()) << renderer;
    const size_t at = (250u * kWidth + 330u) * 3;
    EXPECT_NE(after.rgb[at + 1], before.rgb[at + 1]) << renderer;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "vulkan" / "frame-0004.bmp"));
}

}  // namespace
