// The postcard's screen grab on a real context under Xvfb: a known frame of four coloured quarters
// read back, reduced to 320 x 240 and turned the right way up.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/config.h"
#include "engine/core/display.h"
#include "game/postcards/postcard_picture.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The frame as RGBA bytes, y downwards from the top.
std::vector<uint8_t> gFrame(kWidth * kHeight * 4);

void Fill(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  for (int row = y; row < y + h; ++row)
    for (int column = x; column < x + w; ++column) {
      uint8_t* p = &gFrame[(row * kWidth + column) * 4];
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
}

// Draws the frame: its last row goes to the bottom of the window.
void Show() {
  std::vector<uint8_t> flipped(gFrame.size());
  for (int row = 0; row < kHeight; ++row)
    std::copy_n(&gFrame[row * kWidth * 4], kWidth * 4, &flipped[(kHeight - 1 - row) * kWidth * 4]);
  glWindowPos2i(0, 0);
  glDrawPixels(kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  glFinish();
}

class PostcardGrabGui : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The platform makes one game window a process: a repeated run draws again into the window and
    // context the first run made.
    if (kvl::MainWindow()) return;
    kvl::config().edition = "kvl";
    kvl::gfx::Request(kvl::gfx::Api::OpenGL);
    Rect bounds{0, 0, kHeight, kWidth};
    const unsigned char title[] = "\x04" "card";
    GrafPort* port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
    ASSERT_NE(port, nullptr);
    ASSERT_NE(IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr), nullptr);
  }
};

TEST_F(PostcardGrabGui, TheFrameIsReducedToTheScreenPictureTopRowFirst) {
  gei_Display.md_ScreenWidth = kWidth;
  gei_Display.md_ScreenHeight = kHeight;
  Fill(0, 0, 320, 240, 255, 0, 0);        // top left: red
  Fill(320, 0, 320, 240, 0, 255, 0);      // top right: green
  Fill(0, 240, 320, 240, 0, 0, 255);      // bottom left: blue
  Fill(320, 240, 320, 240, 255, 255, 255);  // bottom right: white
  // One red pixel at (2, 0) shares its 2 x 2 block with three black ones.
  Fill(3, 0, 1, 2, 0, 0, 0);
  Fill(2, 1, 1, 1, 0, 0, 0);
  Show();

  Postcard card;
  ASSERT_TRUE(card.grab(nullptr));
  const PostcardBitmap& screen = card.slots[Postcard::kScreen];
  ASSERT_EQ(screen.width, 320u);
  ASSERT_EQ(screen.height, 240u);
  ASSERT_EQ(screen.bytesPerPixel, 4u);
  auto at = [&](int x, int y) {
    const uint8_t* p = screen.pixels + (y * 320 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(10, 10), (std::array<int, 4>{255, 255, 0, 0}));
  EXPECT_EQ(at(300, 10), (std::array<int, 4>{255, 0, 255, 0}));
  EXPECT_EQ(at(10, 230), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(319, 239), (std::array<int, 4>{255, 255, 255, 255}));
  // A quarter of red: 255 / 2 = 127 across, then (127 + 0) / 2 = 63 down.
  EXPECT_EQ(at(1, 0), (std::array<int, 4>{255, 63, 0, 0}));

  // The card composed over it: the screen picture shows on its left half.
  card.load_sources();
  ASSERT_TRUE(card.grab(nullptr));
  card.generate();
  const uint8_t* left = card.slots[Postcard::kCard].pixels + (10 * 640 + 10) * 4;
  EXPECT_EQ(left[1], 254);  // opaque red over the background's 251
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
