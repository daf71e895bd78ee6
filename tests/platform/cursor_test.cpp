// The drawn cursor: the show count and the system pointer, animation, placement and the scale of
// the overlay.
#include "platform/cursor.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include "platform/upixels.h"

namespace {

using KellsUtilities::UCursor;
using KellsUtilities::UCursorOpenGL;

// SDL's video part is started and stopped around each test, because showing and hiding the system
// pointer needs it. The placement tests further down are pure arithmetic and do without this
// fixture.
class Cursor : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
};

TEST_F(Cursor, ShowCountAndTheSystemPointer) {
  // The count belongs to the process, so each Hide here is paired with a Show to leave it at 1. A
  // different start would make the later numbers meaningless, hence the assert.
  ASSERT_EQ(kvl::CursorShowCount(), 1);
  EXPECT_TRUE(UCursor::IsVisible());
  EXPECT_EQ(UCursor::Hide(), 0);
  EXPECT_FALSE(UCursor::IsVisible());
  EXPECT_FALSE(SDL_CursorVisible());
  EXPECT_EQ(UCursor::Show(), 1);
  EXPECT_TRUE(SDL_CursorVisible());
  {
    // The inner block matters: its end destroys the cursor while it is still current.
    KellsUtilities::UPoint hot{3, 4};
    UCursorOpenGL drawn(hot, nullptr, 0, nullptr);
    NS_Tessel::SetCursor(&drawn);
    EXPECT_EQ(kvl::CurrentCursor(), &drawn);
    EXPECT_FALSE(SDL_CursorVisible());  // the drawn cursor replaces it
    // The count still moves from 1 to 0 and back, but at 1 the system pointer stays hidden as long
    // as a drawn cursor is current.
    EXPECT_EQ(UCursor::Hide(), 0);
    EXPECT_EQ(UCursor::Show(), 1);
    EXPECT_FALSE(SDL_CursorVisible());
    // Setting null does not clear the current cursor. It takes Reset on that cursor, or its
    // destruction.
    NS_Tessel::SetCursor(nullptr);
    EXPECT_EQ(kvl::CurrentCursor(), &drawn);
  }
  // A destroyed current cursor leaves none, and the pointer follows the show count again.
  EXPECT_EQ(kvl::CurrentCursor(), nullptr);
  EXPECT_TRUE(SDL_CursorVisible());

  KellsUtilities::UPoint hot;
  UCursorOpenGL a(hot, nullptr, 0, nullptr), b(hot, nullptr, 0, nullptr);
  a.Set();
  b.Reset();  // another cursor is current: stays hidden
  EXPECT_EQ(kvl::CurrentCursor(), &a);
  EXPECT_FALSE(SDL_CursorVisible());
  a.Reset();
  EXPECT_EQ(kvl::CurrentCursor(), nullptr);
  EXPECT_TRUE(SDL_CursorVisible());
}

TEST_F(Cursor, AnimationAdvancesByWholePeriods) {
  KellsUtilities::UPoint hot;
  UCursorOpenGL cursor(hot, nullptr, 0, nullptr);
  // The rate is in microseconds a frame, so this is 250 ms.
  cursor.SetRate(250000);
  // The last tick is set by hand to keep the test off the real clock. It moves by whole periods
  // and not to the current time, so the remainder counts towards the next frame: at 1300 it
  // becomes 1250, at 1600 it becomes 1500, and 1100 ms later four more frames have passed.
  cursor.mLastTick = 1000;
  cursor.AnimateAt(1249);
  EXPECT_EQ(cursor.mFrame, 0);
  cursor.AnimateAt(1300);
  EXPECT_EQ(cursor.mFrame, 1);
  EXPECT_EQ(cursor.mLastTick, 1250u);
  cursor.AnimateAt(1600);
  EXPECT_EQ(cursor.mFrame, 2);  // frame 0 of a two-frame cursor
  cursor.AnimateAt(2600);
  EXPECT_EQ(cursor.mFrame, 6);
  EXPECT_EQ(cursor.mLastTick, 2500u);
  cursor.SetRate(999);  // less than a millisecond a frame: no animation
  cursor.AnimateAt(9000);
  EXPECT_EQ(cursor.mFrame, 6);
}

TEST_F(Cursor, PicturesAreReadAs32By32RGBA) {
  // The second picture is left without data, so the constructor has to accept an empty picture
  // beside a filled one.
  KellsUtilities::UPixels pictures[2];
  pictures[0].SetData(KellsUtilities::UPixels::k32ARGB, nullptr, 32, 32, -1, nullptr);
  static_cast<uint8_t*>(pictures[0].GetData())[0] = 0xFF;
  static_cast<uint8_t*>(pictures[0].GetData())[1] = 0x11;
  KellsUtilities::UPoint hot{1, 2};
  UCursorOpenGL cursor(hot, pictures, 2, nullptr);
  EXPECT_EQ(cursor.mHotX, 1);
  EXPECT_EQ(cursor.mHotY, 2);
  KellsUtilities::UPoint other{7, 8};
  // A later hot spot replaces the one given to the constructor.
  cursor.SetHotspot(other);
  EXPECT_EQ(cursor.mHotX, 7);
}

TEST(CursorPlacement, Table) {
  struct Case {
    const char* what;
    // In order: pointer position, window size in points, window size in pixels, scripted, fit,
    // dumping frames, and game size. With fit on, a 1000 x 600 window shows a 1024 x 768 game in
    // an 800 x 600 box starting at x = 100, so x = 250 becomes (250 - 100) * 1024 / 800 = 192.
    // Scripted positions are already in game units and skip that mapping.
    kvl::CursorView view;
    bool placed;
    kvl::CursorPlace place;
  } cases[] = {
      {"fit off, high density", {10, 20, 800, 600, 1600, 1200, false, false, false, 1024, 768}, true,
       {10, 20, 2, 2, 1600, 1200}},
      {"fit on, letterboxed at the sides", {250, 150, 1000, 600, 1000, 600, false, true, false, 1024, 768}, true,
       {192, 192, 1, 1, 1024, 768}},
      {"fit on, clamped into the picture", {950, 0, 1000, 600, 1000, 600, false, true, false, 1024, 768}, true,
       {1023, 0, 1, 1, 1024, 768}},
      {"outside", {-1, 5, 800, 600, 800, 600, false, false, false, 800, 600}, false, {}},
      {"outside while dumping frames: the centre", {900, 5, 800, 600, 800, 600, false, false, true, 800, 600}, true,
       {400, 300, 1, 1, 800, 600}},
      {"scripted with fit", {100, 50, 1000, 600, 2000, 1200, true, true, false, 1024, 768}, true,
       {100, 50, 1, 1, 1024, 768}},
      {"scripted without fit", {100, 50, 1000, 600, 2000, 1200, true, false, false, 1024, 768}, true,
       {100, 50, 2, 2, 2000, 1200}},
      {"no size", {1, 1, 0, 600, 0, 600, false, false, false, 800, 600}, false, {}},
  };
  for (const Case& c : cases) {
    kvl::CursorPlace place;
    ASSERT_EQ(kvl::PlaceCursor(c.view, place), c.placed) << c.what;
    // Without a placement there are no expected values to compare.
    if (!c.placed) continue;
    EXPECT_FLOAT_EQ(place.x, c.place.x) << c.what;
    EXPECT_FLOAT_EQ(place.y, c.place.y) << c.what;
    EXPECT_FLOAT_EQ(place.scaleX, c.place.scaleX) << c.what;
    EXPECT_FLOAT_EQ(place.scaleY, c.place.scaleY) << c.what;
    EXPECT_EQ(place.viewportWidth, c.place.viewportWidth) << c.what;
    EXPECT_EQ(place.viewportHeight, c.place.viewportHeight) << c.what;
  }
}

TEST(CursorPlacement, SizeFollowsTheTextScale) {
  // The text scale is rounded to a whole number before use: 2.5 becomes 3, which moves the hot
  // spot to (30, 15) and makes the side 96.
  const kvl::CursorPlace place{100, 100, 1, 1, 2048, 1536};
  struct Case {
    float scale;
    kvl::CursorQuad quad;
  } cases[] = {
      {1.0f, {90, 95, 122, 127}},   // hot spot (10, 5), 32 pixels
      {2.0f, {80, 90, 144, 154}},   // 2048 x 1536: 64 pixels, the hot spot doubled
      {2.5f, {70, 85, 166, 181}},   // halves round away from zero
      {0.4f, {90, 95, 122, 127}},   // never below 1
  };
  for (const Case& c : cases) {
    const kvl::CursorQuad q = kvl::CursorCorners(place, 10, 5, c.scale);
    EXPECT_FLOAT_EQ(q.x0, c.quad.x0) << c.scale;
    EXPECT_FLOAT_EQ(q.y0, c.quad.y0) << c.scale;
    EXPECT_FLOAT_EQ(q.x1, c.quad.x1) << c.scale;
    EXPECT_FLOAT_EQ(q.y1, c.quad.y1) << c.scale;
  }
  // The overlay scale multiplies position and size alike: 10 * 2 = 20 and (10 + 32) * 2 = 84. The
  // zero viewport plays no part in the corners.
  const kvl::CursorQuad scaled = kvl::CursorCorners({10, 10, 2, 2, 0, 0}, 0, 0, 1);
  EXPECT_FLOAT_EQ(scaled.x0, 20);
  EXPECT_FLOAT_EQ(scaled.x1, 84);
}

}  // namespace
