/*
 * Drives the screen layer through its global state: initialise with the caller's window, set a
 * mode that makes a primary and a drawing surface, swap, clear or fade, then restore and
 * terminate. Two hooks watch it: Record sits on the callback lists of gQdSCBack and collects
 * events, and UserProc collects the messages that the window procedure passes on. As the state
 * outlives a test, the fixture resets it before each one and afterwards checks that the count of
 * live DirectDraw objects is back where it began. Setting a mode needs Initialise first, while the
 * fade and mode-node tests work on globals or local lists without it.
 */
#include "studio/draw/WinScrn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "studio/draw/QdSurface.h"

namespace {

using Events = std::vector<std::pair<int32_t, int32_t>>;

// Event and parameter pairs in the order they arrive. In the tests below 0 and 1 come with a
// copying swap, 2 and 3 with a flip, 4 with activation and its new state, and 5 when one mode
// replaces another.
Events gEvents;

int32_t Record(int32_t event, int32_t parameter, void*) {
  gEvents.emplace_back(event, parameter);
  return 0;
}

// Not the game window: the host's window calls leave it alone.
GrafPort gCallerWindow{};
// A second window with an address of its own: it serves as a parent, and as a window whose
// activation must not count.
GrafPort gParentWindow{};

struct UserCall {
  NS_Tessel::UINT message;
  NS_Tessel::WPARAM wParam;
};
std::vector<UserCall> gUserCalls;

// Answers 77 so that a result from here can be told from the 0 of the default procedure or of a
// swallowed message.
NS_Tessel::LRESULT UserProc(NS_Tessel::HWND, NS_Tessel::UINT message, NS_Tessel::WPARAM wParam, NS_Tessel::LPARAM) {
  gUserCalls.push_back({message, wParam});
  return 77;
}

// Null both when there is no record and when the record holds no surface; a test that must tell
// the two apart asks for the record itself.
Surface* SurfaceOf(kvl::ScreenSurface which) {
  const XnSurface* record = kvl::ScreenSurfaceRecord(which);
  return record ? static_cast<Surface*>(record->m_surface) : nullptr;
}

class ScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    // A full-screen mode writes its size into gMode, so the display is put back to its defaults
    // for each test.
    kvl::gMode = kvl::DisplayMode{};
    QdApp_SetHWnd(nullptr);
    QdApp_SetUserWndProc(nullptr);
    QdApp_SetCloseDownRequest(0);
    // Taken before anything is made, so the checks count only the objects that the test itself
    // adds.
    baseline_ = kvl::DirectDrawLiveObjects();
    // Every list gets the same recorder, so an event is seen whichever list it is sent through.
    // The nodes stay until DeleteAllCallbacks in TearDown.
    for (auto& list : gQdSCBack.m_lists) list.AddTail(new _QdSEFunction{nullptr, Record});
    gEvents.clear();
    gUserCalls.clear();
  }
  void TearDown() override {
    // These calls also run after tests that set no mode or never initialised. The mode goes before
    // the screen that owns it, and the callbacks go after both, since releasing a mode can report
    // through them.
    QdScreen_RestoreMode();
    QdScreen_Terminate();
    // Drops a fade left half-way, so that the next test's first fade call counts from step 1.
    QdScreen_StopOpenFadePalette();
    gQdSCBack.DeleteAllCallbacks();
    EXPECT_EQ(kvl::DirectDrawLiveObjects(), baseline_);
    EXPECT_EQ(gSurfaceDirectDraw, nullptr);
  }
  void Initialise() { ASSERT_EQ(QdScreen_Initialise(nullptr, 0, &gCallerWindow, nullptr), 0); }

  size_t baseline_ = 0;
};

TEST_F(ScreenTest, InitialiseNeedsTheCallersWindowAndTheModeListStaysEmpty) {
  EXPECT_FALSE(QdScreen_IsModeAvailable(640, 480, 32));              // not initialised
  EXPECT_EQ(QdScreen_Initialise(nullptr, 0, nullptr, nullptr), -1);  // the host makes no windows
  EXPECT_FALSE(QdScreen_IsInitialised());

  const struct {
    int32_t listFlag;
    GrafPort* parent;
  } cases[] = {{0, nullptr}, {1, &gParentWindow}, {1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "list flag " << c.listFlag << (c.parent ? " with" : " without") << " parent");
    ASSERT_EQ(QdScreen_Initialise(nullptr, c.listFlag, &gCallerWindow, c.parent), 0);
    EXPECT_TRUE(QdScreen_IsInitialised());
    EXPECT_EQ(QdApp_GetHWnd(), &gCallerWindow);
    // A null window would be refused on a first call; here the early answer 0 shows that the
    // arguments are not looked at again.
    EXPECT_EQ(QdScreen_Initialise(nullptr, c.listFlag, nullptr, nullptr), 0);  // already initialised
    EXPECT_FALSE(QdScreen_IsModeAvailable(640, 480, 32));
    XnScreenModeFind find{};
    // Marker values: a failed find must leave the caller's mode as it was, which the width of 1
    // shows further down.
    XnScreenMode mode{1, 2, 3};
    EXPECT_EQ(QdScreen_ModeFindFirst(&find, &mode), -1);
    EXPECT_EQ(QdScreen_ModeFindNext(&find, &mode), -1);
    QdScreen_ModeFindEnd(&find);
    EXPECT_EQ(mode.width, 1u);
    EXPECT_EQ(kvl::DirectDrawLiveObjects(), baseline_);  // the listing's object is gone again
    // Each case has to start uninitialised, or the next QdScreen_Initialise would answer 0 without
    // doing its work.
    QdScreen_Terminate();
    EXPECT_FALSE(QdScreen_IsInitialised());
  }
}

TEST_F(ScreenTest, ModesCallbackAppendsNodesInOrder) {
  XnList list;
  QdList_Init(&list);
  for (uint32_t w : {640u, 800u}) {
    DDSURFACEDESC desc{};
    desc.dwWidth = w;
    desc.dwHeight = w * 3 / 4;
    desc.ddpfPixelFormat.dwRGBBitCount = 16;
    // 1 tells DirectDraw to go on with the enumeration; the list travels as the callback's context
    // pointer.
    EXPECT_EQ(EnumModesCallback(&desc, &list), 1);
  }
  auto* first = reinterpret_cast<XnScreenModeNode*>(QdList_GetFirst(&list));
  auto* last = reinterpret_cast<XnScreenModeNode*>(QdList_GetLast(&list));
  ASSERT_TRUE(first && last && first != last);
  EXPECT_EQ(first->width, 640u);
  EXPECT_EQ(first->height, 480u);
  EXPECT_EQ(first->depth, 16u);
  EXPECT_EQ(last->width, 800u);
  // The callback allocated the nodes, and the local list does not outlive the test, so they are
  // deleted here. The check that first and last differ keeps one node from being deleted twice.
  delete first;
  delete last;
}

TEST_F(ScreenTest, ModesMakeTheirSurfaces) {
  // The recorded flags can hold more than was asked for: 0x04 is kept as 0x06 and 0x10 as 0x11. In
  // the primary's caps, the flipping rows add 0x18 to 0x200, and the rows with flag 0x08 add
  // 0x2000, so 0x8A gives 0x2218.
  const struct {
    uint32_t flags;
    uint32_t recordFlags;
    uint32_t primaryCaps;
    uint32_t drawingCaps;
    uint32_t drawingWidth;
  } cases[] = {
      {0x00, 0x00, 0x200, 0x840, 640},
      {0x28, 0x28, 0x2200, 0x6040, 640},
      {0x40, 0x40, 0x200, 0x840, 640},
      {0x02, 0x02, 0x218, DDSCAPS_BACKBUFFER, 640},
      {0x04, 0x06, 0x218, DDSCAPS_BACKBUFFER, 640},
      {0x8A, 0x8A, 0x2218, DDSCAPS_BACKBUFFER, 640},
      {0x10, 0x11, 0x200, 0x840, 320},
  };
  Initialise();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    // Reset for each round, because a windowed mode is accepted only at the display's own depth.
    kvl::gMode = {640, 480, 32};
    // The earlier mode is not restored first, so SetMode itself has to release it. Only the
    // windowed row asks for 320 x 240.
    ASSERT_EQ(QdScreen_SetMode(c.flags & 0x10 ? 320 : 640, c.flags & 0x10 ? 240 : 480, 32, c.flags, nullptr), 0);
    EXPECT_TRUE(QdScreen_IsActive());
    Surface* primary = SurfaceOf(kvl::ScreenSurface::Primary);
    Surface* drawing = SurfaceOf(kvl::ScreenSurface::Drawing);
    ASSERT_TRUE(primary && drawing);
    EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Current),
              kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Drawing));
    EXPECT_EQ(SurfaceOf(kvl::ScreenSurface::SecondBackBuffer), nullptr);
    EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Primary)->m_screenFlags, c.recordFlags);
    EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Drawing)->m_screenFlags, c.recordFlags);
    EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Primary)->m_palette, nullptr);  // depth 32
    EXPECT_EQ(primary->mCaps, c.primaryCaps);
    EXPECT_EQ(drawing->mCaps, c.drawingCaps);
    EXPECT_EQ(drawing->mWidth, c.drawingWidth);
    // When flipping, the drawing surface is the back buffer attached to the primary, not a surface
    // made apart.
    if (c.flags & 0x02) {
      EXPECT_EQ(drawing, static_cast<Surface*>(primary->mBackBuffer));
    }
    // Only the windowed mode has a clipper. That row comes last in the table, so its clipper is
    // part of the count after the loop.
    EXPECT_EQ(primary->mClipper != nullptr, (c.flags & 0x10) != 0);
    EXPECT_EQ(gSurfaceDirectDraw, QdScreen_GetDirectDraw(false));
  }
  // Each switch released the previous mode: one object, a primary, a drawing surface and a clipper.
  EXPECT_EQ(kvl::DirectDrawLiveObjects(), baseline_ + 4);
  EXPECT_EQ(QdScreen_RestoreMode(), 0);
  EXPECT_FALSE(QdScreen_IsActive());
  EXPECT_EQ(QdScreen_GetDirectDraw(false), nullptr);
  EXPECT_EQ(SurfaceOf(kvl::ScreenSurface::Primary), nullptr);
  EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Current), nullptr);
  EXPECT_EQ(kvl::DirectDrawLiveObjects(), baseline_);
}

TEST_F(ScreenTest, FullScreenSwitchesTheDisplayAndEightBitRecordsUseTheGlobalPalette) {
  Initialise();
  ASSERT_EQ(QdScreen_SetMode(800, 600, 16, 0, nullptr), 0);
  EXPECT_EQ(kvl::gMode.width, 800u);
  EXPECT_EQ(kvl::gMode.height, 600u);
  EXPECT_EQ(SurfaceOf(kvl::ScreenSurface::Drawing)->mBitsPerPixel, 16u);
  ASSERT_EQ(QdScreen_SetMode(640, 480, 8, 0, nullptr), 0);
  // The pointers are compared: an 8-bit record refers to the global palette itself, so a change to
  // that palette is seen through the record.
  EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Primary)->m_palette, gQdScreenPalette);
  EXPECT_EQ(kvl::ScreenSurfaceRecord(kvl::ScreenSurface::Drawing)->m_palette, gQdScreenPalette);
}

TEST_F(ScreenTest, RefusedModesLeaveTheCurrentOneAlone) {
  Initialise();
  ASSERT_EQ(QdScreen_SetMode(640, 480, 32, 0, nullptr), 0);
  const size_t live = kvl::DirectDrawLiveObjects();
  Surface* drawing = SurfaceOf(kvl::ScreenSurface::Drawing);
  gEvents.clear();
  // Both values join the windowed bit 0x10 with a flipping bit, 0x02 or 0x04. The refusal has to
  // come before anything is released: same surface, same object count and no event 5.
  for (uint32_t flags : {0x12u, 0x14u}) {
    EXPECT_EQ(QdScreen_SetMode(640, 480, 32, flags, nullptr), -1);
    EXPECT_TRUE(QdScreen_IsActive());
    EXPECT_EQ(SurfaceOf(kvl::ScreenSurface::Drawing), drawing);
    EXPECT_EQ(kvl::DirectDrawLiveObjects(), live);
  }
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(ScreenTest, WindowedNeedsTheDisplayDepth) {
  Initialise();
  kvl::gMode.depth = 32;
  // 16 bits on a 32-bit display is refused, and no half-made mode is left behind; the same request
  // at 32 bits then succeeds.
  EXPECT_EQ(QdScreen_SetMode(640, 480, 16, 0x10, nullptr), -1);
  EXPECT_FALSE(QdScreen_IsActive());
  EXPECT_EQ(SurfaceOf(kvl::ScreenSurface::Primary), nullptr);
  EXPECT_EQ(QdScreen_SetMode(640, 480, 32, 0x10, nullptr), 0);
}

TEST_F(ScreenTest, ModeEventsAndTheDirectDrawReference) {
  Initialise();
  ASSERT_EQ(QdScreen_SetMode(640, 480, 32, 0, nullptr), 0);
  EXPECT_TRUE(gEvents.empty());  // a first mode has nothing to release
  ASSERT_EQ(QdScreen_SetMode(640, 480, 32, 0, nullptr), 0);
  EXPECT_EQ(gEvents, (Events{{5, 0}}));
  // Passing true adds a reference for the caller. With the screen's own that makes two, so the
  // AddRef below answers 3, and the two Release calls give back just the test's share.
  IDirectDraw* draw = QdScreen_GetDirectDraw(true);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->AddRef(), 3u);
  draw->Release();
  draw->Release();
  QdScreen_Terminate();
  // After Terminate there is no object to hand out, even when a reference is asked for.
  EXPECT_EQ(QdScreen_GetDirectDraw(true), nullptr);
  EXPECT_FALSE(QdScreen_IsActive());
}

TEST_F(ScreenTest, PaletteEntries) {
  Initialise();
  ASSERT_EQ(QdScreen_SetMode(640, 480, 16, 0, nullptr), 0);
  XnPaletteEntry entry{};
  // No palette was given with the mode, so this reads the one it filled in by itself: entry 200
  // has red and blue 200 and green 0.
  QdScreen_GetPaletteEntries(&entry, 200, 1);
  EXPECT_EQ((std::vector<int>{entry.red, entry.green, entry.blue, entry.flags}), (std::vector<int>{200, 0, 200, 0}));

  XnPaletteEntry given[256];
  for (int i = 0; i < 256; ++i) given[i] = {1, 2, 3, 4};
  ASSERT_EQ(QdScreen_SetMode(640, 480, 16, 0, given), 0);
  EXPECT_EQ(std::memcmp(gQdScreenPalette, given, sizeof given), 0);

  // Ranges past the 256 entries are cut, never written beyond.
  XnPaletteEntry red[10];
  for (auto& e : red) e = {255, 0, 0, 0};
  // Ten entries from 250 would run to 259; only the six up to 255 are stored.
  QdScreen_SetPaletteEntries(red, 250, 10);
  XnPaletteEntry out[12];
  // The 9s mark entries that the read does not reach.
  std::memset(out, 9, sizeof out);
  // From 249 only seven entries are left: out[0] is the old entry 249, out[1] to out[6] are the
  // new red ones, and out[7] onward keep their 9s.
  QdScreen_GetPaletteEntries(out, 249, 12);
  EXPECT_EQ(out[0].red, 1);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(out[i].red, 255) << i;
  EXPECT_EQ(out[7].red, 9);  // past the palette: untouched
  // A start of 256 copies nothing, so out[0] still has the value from the read before.
  QdScreen_GetPaletteEntries(out, 256, 1);
  EXPECT_EQ(out[0].red, 1);
}

TEST_F(ScreenTest, FadeOneStepPerCall) {
  // The palette is global and can be set and faded without a screen mode.
  QdScreen_SetPaletteEntries(std::vector<XnPaletteEntry>(256, XnPaletteEntry{200, 3, 100, 7}).data(), 0, 256);
  // From 200 toward 0 in four steps: 200 + step x (0 - 200) / 4.
  const int expectedRed[] = {150, 100, 50, 0};
  const int expectedGreen[] = {3, 2, 1, 0};  // 3 + step x (0 - 3) / 4, truncated toward zero
  for (int step = 1; step <= 4; ++step) {
    // A null target means black. With a last argument of 0 each call makes one step and answers
    // its number.
    EXPECT_EQ(QdScreen_FadePalette(nullptr, 4, 0), step);
    EXPECT_EQ(gQdScreenPalette[17].red, expectedRed[step - 1]);
    EXPECT_EQ(gQdScreenPalette[17].green, expectedGreen[step - 1]);
    EXPECT_EQ(gQdScreenPalette[17].flags, 0);
  }
  // The fade ended with the fourth call, so the next one starts another from black.
  XnPaletteEntry white[256];
  for (auto& e : white) e = {255, 255, 255, 0};
  EXPECT_EQ(QdScreen_FadePalette(white, 2, 0), 1);
  // 0 + 1 x 255 / 2 = 127, cut to a whole number.
  EXPECT_EQ(gQdScreenPalette[0].red, 127);
  QdScreen_StopOpenFadePalette();
  EXPECT_EQ(QdScreen_FadePalette(white, 2, 0), 1);  // restarted from the half-way palette
  // The new fade starts from 127, and half of the remaining 128 gives 127 + 64 = 191. Had the old
  // fade gone on, this call would have answered 2.
  EXPECT_EQ(gQdScreenPalette[0].red, 191);
}

TEST_F(ScreenTest, FadeAllAtOnceAndDegenerateSteps) {
  XnPaletteEntry target[256];
  for (int i = 0; i < 256; ++i) target[i] = {10, 20, 30, 40};
  QdScreen_SetPaletteEntries(std::vector<XnPaletteEntry>(256, XnPaletteEntry{0, 0, 0, 0}).data(), 0, 256);
  // With a last argument of 1 all eight steps run inside this one call, and the answer is the last
  // step.
  EXPECT_EQ(QdScreen_FadePalette(target, 8, 1), 8);
  // The comparison covers the flags too, so the target's 40 has to arrive as well.
  EXPECT_EQ(std::memcmp(gQdScreenPalette, target, sizeof target), 0);  // the target itself
  // Fewer than one step reaches the target at once rather than dividing by zero.
  for (int32_t kind : {0, 1}) {
    for (int32_t steps : {0, -3}) {
      QdScreen_SetPaletteEntries(std::vector<XnPaletteEntry>(256, XnPaletteEntry{90, 90, 90, 0}).data(), 0, 256);
      // Zero and negative counts both answer 1 and end in black, for either kind of fade.
      EXPECT_EQ(QdScreen_FadePalette(nullptr, steps, kind), 1);
      EXPECT_EQ(gQdScreenPalette[5].red, 0);
    }
  }
}

void Paint(Surface* s, uint8_t value) { std::memset(s->mPixels.data(), value, s->mPixels.size()); }

TEST_F(ScreenTest, SwapsCopyOnlyWhereTheModeAllows) {
  Initialise();
  kvl::gMode = {640, 480, 32};
  // The events come in pairs around the attempt, whether or not pixels move: the smaller windowed
  // surface still answers 0, and the failed flip still reports both 2 and 3.
  const struct {
    uint32_t width;
    uint32_t flags;
    int32_t result;
    Events events;
    bool copied;
  } cases[] = {
      {640, 0x10, 0, {{0, 0}, {1, 0}}, true},        // windowed, same size
      {320, 0x10, 0, {{0, 0}, {1, 0}}, false},       // windowed, smaller drawing surface
      {640, 0x00, 0, {{0, 0}, {1, 0}}, false},       // full screen: the fast blit only copies memory it has
      {640, 0x02, E_FAIL, {{2, 0}, {3, 0}}, false},  // flipping: the host cannot flip
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " width " << std::dec << c.width);
    ASSERT_EQ(QdScreen_SetMode(c.width, c.width * 3 / 4, 32, c.flags, nullptr), 0);
    Surface* primary = SurfaceOf(kvl::ScreenSurface::Primary);
    // The primary's pixels start at zero, so a first byte of 0x5A can only have come from the
    // drawing surface.
    Paint(SurfaceOf(kvl::ScreenSurface::Drawing), 0x5A);
    // Replacing the previous round's mode reported event 5, which is not part of the swap.
    gEvents.clear();
    EXPECT_EQ(QdScreen_Swap(0), c.result);
    EXPECT_EQ(gEvents, c.events);
    EXPECT_EQ(primary->mPixels[0], c.copied ? 0x5A : 0);
  }
}

TEST_F(ScreenTest, SwapWithoutAModeIsRefused) {
  Initialise();
  EXPECT_EQ(QdScreen_Swap(0), -1);
  EXPECT_EQ(QdScreen_SwapClear(0), -1);
  const XnPoint at{0, 0};
  // All three calls are refused before the first event is sent, and the missing rectangle makes no
  // difference.
  EXPECT_EQ(QdScreen_PartSwap(&at, nullptr, 0), -1);
  EXPECT_TRUE(gEvents.empty());
}

TEST_F(ScreenTest, SwapClearFillsTheDrawingSurfaceInItsFormat) {
  Initialise();
  // Red and blue full, green none: in 5-6-5 bits that is 0xF800 + 0x001F = 0xF81F, and at 32 bits
  // the top byte is filled with FF.
  const struct {
    uint32_t depth;
    uint32_t pixel;
  } cases[] = {{16, 0xF81F}, {32, 0xFFFF00FF}};
  for (const auto& c : cases) {
    ASSERT_EQ(QdScreen_SetMode(64, 48, c.depth, 0, nullptr), 0);
    EXPECT_EQ(QdScreen_SwapClear(0x00FF00FF), 0);
    Surface* drawing = SurfaceOf(kvl::ScreenSurface::Drawing);
    uint32_t last = 0;
    const size_t bytes = c.depth / 8;
    // The last pixel is read, so a fill that stops short is noticed. Starting from 0 keeps the
    // upper half clear when only two bytes are copied.
    std::memcpy(&last, drawing->mPixels.data() + drawing->mPixels.size() - bytes, bytes);
    EXPECT_EQ(last, c.pixel) << c.depth;
  }
}

TEST_F(ScreenTest, PartSwapOnlyForPlainFullScreen) {
  Initialise();
  const XnPoint at{4, 4};
  XnRect part{0, 0, 8, 8};
  // Flipping and windowed modes are both refused, and neither sends an event.
  for (uint32_t flags : {0x02u, 0x10u}) {
    ASSERT_EQ(QdScreen_SetMode(640, 480, 32, flags, nullptr), 0);
    gEvents.clear();
    EXPECT_EQ(QdScreen_PartSwap(&at, &part, 0), -1) << flags;
    EXPECT_TRUE(gEvents.empty());
  }
  ASSERT_EQ(QdScreen_SetMode(640, 480, 32, 0, nullptr), 0);
  gEvents.clear();
  EXPECT_EQ(QdScreen_PartSwap(&at, &part, 0), 0);
  // A part swap reports event 0 twice, where QdScreen_Swap reports 0 and then 1.
  EXPECT_EQ(gEvents, (Events{{0, 0}, {0, 0}}));
}

TEST_F(ScreenTest, WindowProcedure) {
  Initialise();
  // The rows run in order and share the active state, so they cannot be reordered freely: the
  // second row switches it off, the third must leave it off because the message is for another
  // window, and the fourth switches it on again. A wParam of 2 is reported as 1, since only zero
  // or not zero counts. Message 0x112 is swallowed for 0xF100 but passed on for 0xF020.
  const struct {
    NS_Tessel::HWND window;
    NS_Tessel::UINT message;
    NS_Tessel::WPARAM wParam;
    NS_Tessel::LRESULT result;
    bool passedOn;
    bool active;
    Events events;
  } cases[] = {
      {&gCallerWindow, 0x06, 1, 77, true, true, {{4, 1}}}, {&gCallerWindow, 0x06, 0, 77, true, false, {{4, 0}}},
      {&gParentWindow, 0x06, 2, 77, true, false, {}},  // not the application window
      {&gCallerWindow, 0x06, 2, 77, true, true, {{4, 1}}}, {&gCallerWindow, 0x1C, 1, 77, true, true, {}},
      {&gCallerWindow, 0x112, 0xF100, 0, false, true, {}}, {&gCallerWindow, 0x112, 0xF020, 77, true, true, {}},
      {&gCallerWindow, 0x0F, 0, 77, true, true, {}},
  };
  QdApp_SetUserWndProc(UserProc);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << c.message << " wparam 0x" << c.wParam);
    gEvents.clear();
    gUserCalls.clear();
    EXPECT_EQ(WindowProc(c.window, c.message, c.wParam, 0), c.result);
    EXPECT_EQ(gUserCalls.size(), c.passedOn ? 1u : 0u);
    EXPECT_EQ(QdScreen_IsActive(), c.active);
    EXPECT_EQ(gEvents, c.events);
  }
  gUserCalls.clear();
  // Closing only raises the request for the program to act on; the user procedure is not told.
  EXPECT_EQ(WindowProc(&gCallerWindow, 0x10, 0, 0), 0);
  EXPECT_NE(QdApp_GetCloseDownRequest(), 0);
  EXPECT_EQ(gUserCalls.size(), 0u);
  QdApp_SetUserWndProc(nullptr);
  EXPECT_EQ(WindowProc(&gCallerWindow, 0x0F, 0, 0), 0);  // the default procedure
}

TEST_F(ScreenTest, ShowMessageBecomesAMessageBoxLine) {
  testing::internal::CaptureStderr();
  // The text goes to stderr in place of a box, with its arguments already filled in.
  QdApp_ShowMessage("mode %dx%d refused", 640, 480);
  const std::string line = testing::internal::GetCapturedStderr();
  EXPECT_NE(line.find("TO DO"), std::string::npos) << line;
  EXPECT_NE(line.find("mode 640x480 refused"), std::string::npos) << line;
}

}  // namespace
