// The park's lists and panels read off the frames of the real program: kvl_launcher_kit under Xvfb
// on the data folder kvl_kit_write makes, each panel opened by its key over the one before, as a
// player goes from one to the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/game/kit_frame_text.h"
#include "tests/kit/pictures.h"
#include "tests/kit/ui_meshes.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl::test::first_hour;

class ParkLists : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  fs::path Frames() const { return dir_ / "frames"; }
  // One run on the kit's park, its frames dumped every other pass; the log is kept in log_.
  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input,
                              const std::string& resolution = "640x480") {
    std::vector<std::string> args = {"--data",       Data().string(), "--play",        "eur",
                                     "--frames",     std::to_string(passes), "--renderer", "opengl",
                                     "--resolution", resolution,      "--windowed",    "--dump-frames",
                                     Frames().string(), "--dump-every", "2"};
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         kvl::test::KitPlayEnvironment(dir_.path()),
                                                         240);
    log_ = kvl::test::ReadFile(Data() / "logs" / "launcher.log");
    return r;
  }
  kvl::test::FrameShot FrameBefore(int pass) const {
    return kvl::test::LoadFrameShot(kvl::test::FrameBefore(log_, Frames(), pass));
  }
  kvl::test::TempDir dir_;
  std::string log_;
};

// The panels' titles are yellow.
bool TitleYellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 120; }

// Each panel opened while another is up shows its own title across the top. The panels share one
// title object, and the panel going away lets it go after the next panel has taken it: the staff
// list's, the visitors' list's and the park status panel's titles are set once their windows are
// made, the others' while they are being built, and those came up without a title.
TEST_F(ParkLists, APanelOpenedOverAnotherShowsItsTitle) {
  struct Opened {
    const char* key;
    std::u16string title;
  };
  const std::vector<Opened> panels = {{"s", u"Staff"},         {"a", u"All rides"}, {"h", u"Hire handymen"},
                                      {"t", u"Staff costs"},   {"v", u"Visitors"},  {"a", u"All rides"},
                                      {"i", u"Park status"},   {"t", u"Staff costs"}};
  std::vector<std::string> input = IntoThePark();
  constexpr int kFirst = 100, kEach = 20;
  for (size_t i = 0; i < panels.size(); ++i) {
    const int pass = kFirst + kEach * static_cast<int>(i);
    input.insert(input.end(), {"--key", At(panels[i].key, pass), "--move", At("600,420", pass + 2)});
  }
  const int passes = kFirst + kEach * static_cast<int>(panels.size()) + 4;
  ASSERT_EQ(Play(passes, input).exitCode, 0) << log_;
  for (size_t i = 0; i < panels.size(); ++i) {
    const int shown = kFirst + kEach * static_cast<int>(i + 1);
    const kvl::test::FrameShot f = FrameBefore(shown);
    ASSERT_GT(f.w, 0) << "no frame before pass " << shown;
    EXPECT_EQ(kvl::test::TextAt(f, panels[i].title, 200, 15, 440, 60, TitleYellow).size(), 1u)
        << i << ": " << panels[i].key << " before pass " << shown;
  }
}

// The park map opened with the pointer resting beside the interface on a wide screen, where no
// window of the map's takes it, shows the park round the camera's point (the gates, from Home) and
// stays there. The map remembered the pointer in the top left corner until a window told it
// otherwise, and scrolled there by itself, to the corner of the park.
TEST_F(ParkLists, TheMapOpenedWithThePointerBesideItStaysOnTheCamerasPoint) {
  // The login panel's first row and the park's pointer on the 1280 x 720 game.
  const std::vector<std::string> input = {"--click", "830,55@20", "--key", "return@30",  "--move",
                                          "640,400@80", "--key",   "home@84",   "--move", "1200,360@90",
                                          "--key",     "space@120"};
  ASSERT_EQ(Play(170, input, "1280x720").exitCode, 0) << log_;
  const kvl::test::FrameShot f = FrameBefore(170);
  ASSERT_EQ(f.w, 1280) << log_;
  const auto black = [&](int x, int y) {
    const uint8_t* p = f.At(x, y);
    return p[0] < 20 && p[1] < 20 && p[2] < 20;
  };
  // The gates' column of the picture stands at the middle of the screen, so the picture begins to
  // the left of it, and its first row (the park's edge) lies a little below the middle.
  EXPECT_FALSE(black(470, 200));
  EXPECT_FALSE(black(640, 440));
  EXPECT_TRUE(black(640, 480));
  EXPECT_TRUE(black(700, 600));
}

// The list of all rides lists the park's rides alone: the park's fixed items (the gates, the
// traffic lights, the bus), whose interface type is none of the four kinds, were taken for rides
// there, listed above the flat ride and opened into a ride's panel.
TEST_F(ParkLists, TheListOfAllRidesLeavesOutTheParksFixedItems) {
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--key", "a@150", "--move", "600,420@152"});
  ASSERT_EQ(Play(170, input).exitCode, 0) << log_;
  const kvl::test::FrameShot f = FrameBefore(170);
  ASSERT_GT(f.w, 0) << log_;
  // The rows take their state's colour: the flat ride's, its exit not yet joined, is orange.
  const auto orange = [](const uint8_t* p) { return p[0] > 200 && p[1] > 90 && p[1] < 200 && p[2] < 80; };
  // The table's rows on the 640 x 480 game, the first one's words at height 135 or so.
  constexpr int kLeft = 80, kTop = 128, kRight = 260, kBottom = 290;
  const auto ride = kvl::test::TextAt(f, u"The Twister", kLeft, kTop, kRight, kBottom, orange);
  ASSERT_EQ(ride.size(), 1u);
  EXPECT_LT(ride[0].second, 145);  // the first row
  for (const char16_t* item : {u"Park Gates", u"Traffic Lights", u"Park Bus"})
    EXPECT_TRUE(kvl::test::TextAt(f, item, kLeft, kTop, kRight, kBottom, orange).empty())
        << std::string(item, item + std::char_traits<char16_t>::length(item));
}

// Of a kit picture's colour (models are lit, so at any brightness of its hue).
bool Of(const uint8_t* p, const kvl::kit::Rgba& c) { return kvl::test::OfHue(p, c.r, c.g, c.b); }

// The pixels of a row of the frame from x0 to x1 (exclusive) that are of the colour.
int CountOnRow(const kvl::test::FrameShot& f, int x0, int x1, int y, const kvl::kit::Rgba& c) {
  int n = 0;
  for (int x = x0; x < x1; ++x) n += Of(f.At(x, y), c);
  return n;
}

// The ride list's pictures on the kit's laid-out park (640 x 480): each row's tick box shows
// whether the park owns the ride, the current row carries the selection marker (the first row as
// the list opens, then the row under the pointer), and the info box's bars are filled from the left
// by the current ride's values: its excitement (the karts' 30, the coaster's 50, of 100) and the
// third bar's 100 of 1024. The bars' filled part was never drawn: its quad was turned away from
// the viewer.
TEST_F(ParkLists, TheRideListShowsItsTickBoxesSelectionAndFilledBars) {
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--key", "b@150", "--move", "600,420@152", "--move", "400,153@172"});
  ASSERT_EQ(Play(190, input).exitCode, 0) << log_;
  const kvl::test::FrameShot karts = FrameBefore(170), looper = FrameBefore(190);
  ASSERT_GT(karts.w, 0) << log_;
  ASSERT_GT(looper.w, 0) << log_;
  // The rows' middles (Karts, Looper, The Twister) and the "Own" column's tick boxes.
  const int rows[3] = {140, 153, 167};
  constexpr int kTickLeft = 523, kTickRight = 539;
  const kvl::kit::Rgba none = kvl::kit::kBoxTickFrames[0], owned = kvl::kit::kBoxTickFrames[1];
  for (int r = 0; r < 3; ++r) {
    const bool built = r == 2;  // the flat ride the park was laid out with
    EXPECT_GT(CountOnRow(karts, kTickLeft, kTickRight, rows[r], built ? owned : none), 10) << "row " << r;
    EXPECT_EQ(CountOnRow(karts, kTickLeft, kTickRight, rows[r], built ? none : owned), 0) << "row " << r;
  }
  // The marker lies across the current row behind its words, on no other row.
  constexpr int kListLeft = 316, kListRight = 520;
  for (const auto& [shot, current] : {std::pair{&karts, 0}, std::pair{&looper, 1}}) {
    for (int r = 0; r < 3; ++r) {
      const int marked = CountOnRow(*shot, kListLeft, kListRight, rows[r], kvl::kit::kHilightColour);
      if (r == current) {
        EXPECT_GT(marked, 150) << "row " << r << " current " << current;
      } else {
        EXPECT_EQ(marked, 0) << "row " << r << " current " << current;
      }
    }
  }
  EXPECT_FALSE(kvl::test::TextAt(looper, u"Looper", kListLeft, 146, kListRight, 160, [](const uint8_t* p) {
                 return p[0] > 200 && p[1] > 200 && p[2] > 200;
               }).empty());
  // The bars: x 722 to 957 of the interface's 2048, the excitement bar's middle at height 707 of
  // 1536, the third bar's at 861.
  const kvl::kit::Rgba filled = kvl::kit::BarTexel("ridestatbar.wct", true),
                       empty = kvl::kit::BarTexel("ridestatbar.wct", false);
  const int left = 722 * 640 / 2048, right = 957 * 640 / 2048;
  const struct {
    const kvl::test::FrameShot* shot;
    int y, value;
  } bars[] = {{&karts, 707 * 480 / 1536, 30 * 1024 / 100},
              {&looper, 707 * 480 / 1536, 50 * 1024 / 100},
              {&karts, 861 * 480 / 1536, 100},
              {&looper, 861 * 480 / 1536, 100}};
  for (const auto& bar : bars) {
    const kvl::test::FrameShot& f = *bar.shot;
    const int full = CountOnRow(f, left, right, bar.y, filled), rest = CountOnRow(f, left, right, bar.y, empty);
    EXPECT_GT(full + rest, (right - left) - 4) << "bar at " << bar.y << " of " << bar.value;
    EXPECT_NEAR(full, (right - left) * bar.value / 1024, 2) << "bar at " << bar.y << " of " << bar.value;
    // The filled part is the left one.
    EXPECT_TRUE(Of(f.At(left + 1, bar.y), filled)) << "bar at " << bar.y << " of " << bar.value;
    EXPECT_TRUE(Of(f.At(right - 2, bar.y), empty)) << "bar at " << bar.y << " of " << bar.value;
  }
}

// The same list on a wide game (1280 x 720, the interface 2730 units across): the marker on the
// current row, and the bars filled by the current ride's values, stand where the wider units put
// them.
TEST_F(ParkLists, TheRideListsMarkerAndBarsStandInPlaceOnAWideGame) {
  const std::vector<std::string> input = {"--click", "830,55@20", "--key",  "return@30",   "--move", "640,400@40",
                                          "--key",   "b@60",      "--move", "1200,700@62", "--move", "760,221@80"};
  ASSERT_EQ(Play(90, input, "1280x720").exitCode, 0) << log_;
  const kvl::test::FrameShot karts = FrameBefore(76), looper = FrameBefore(90);
  ASSERT_EQ(karts.w, 1280) << log_;
  ASSERT_EQ(looper.w, 1280) << log_;
  const int rows[3] = {206, 221, 236};
  for (const auto& [shot, current] : {std::pair{&karts, 0}, std::pair{&looper, 1}})
    for (int r = 0; r < 3; ++r) {
      const int marked = CountOnRow(*shot, 650, 800, rows[r], kvl::kit::kHilightColour);
      if (r == current) {
        EXPECT_GT(marked, 100) << "row " << r << " current " << current;
      } else {
        EXPECT_EQ(marked, 0) << "row " << r << " current " << current;
      }
    }
  const kvl::kit::Rgba filled = kvl::kit::BarTexel("ridestatbar.wct", true);
  // The 2048 units of the narrow game stand in the middle of the wide one's 2730.
  const int left = (722 + 341) * 1280 / 2730, right = (957 + 341) * 1280 / 2730;
  const struct {
    const kvl::test::FrameShot* shot;
    int y, value;
  } bars[] = {{&karts, 707 * 720 / 1536, 30 * 1024 / 100},
              {&looper, 707 * 720 / 1536, 50 * 1024 / 100},
              {&looper, 861 * 720 / 1536, 100}};
  for (const auto& bar : bars) {
    EXPECT_NEAR(CountOnRow(*bar.shot, left - 2, right + 2, bar.y, filled), (right - left) * bar.value / 1024, 2)
        << "bar at " << bar.y << " of " << bar.value;
    EXPECT_TRUE(Of(bar.shot->At(left + 1, bar.y), filled)) << "bar at " << bar.y << " of " << bar.value;
  }
}

// A message box dims the whole screen behind it: the quit box over the park darkens what lies
// outside it by about half (the compressed picture's alpha comes out near half). The kit's dimming
// picture, black and half through, asks to be blended.
TEST_F(ParkLists, AMessageBoxDimsTheScreenBehindIt) {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--move", "600,420@60", "--close", "100"});
  ASSERT_EQ(Play(104, input).exitCode, 0) << log_;
  ASSERT_NE(log_.find("interface: message box up"), std::string::npos) << log_;
  const kvl::test::FrameShot open = FrameBefore(98), dimmed = FrameBefore(104);
  ASSERT_GT(open.w, 0) << log_;
  ASSERT_GT(dimmed.w, 0) << log_;
  // Spots outside the box: the park's grass and sky, the main panel, the help strip.
  const int spots[][2] = {{600, 300}, {620, 460}, {40, 40}, {60, 400}, {320, 470}, {560, 40}};
  for (const auto& s : spots) {
    const uint8_t *a = open.At(s[0], s[1]), *b = dimmed.At(s[0], s[1]);
    for (int k = 0; k < 3; ++k)
      if (a[k] > 60) {
        EXPECT_LT(b[k], a[k] * 3 / 4) << s[0] << "," << s[1] << " channel " << k;
        EXPECT_GT(b[k], a[k] / 4) << s[0] << "," << s[1] << " channel " << k;
      }
  }
}

// The options panel's sliders and switches (opened from the lobby's menu, 640 x 480): each
// slider's thumb stands where its value (0 to 100) puts it along the track, x 990 to 1248 of the
// interface's 2048 less the thumb's 67; the sound toggles stand up (on), and the effects toggle,
// clicked, stays down (off) once the pointer has gone on to the music's.
TEST_F(ParkLists, TheOptionsSlidersThumbsStandByTheirValuesAndASwitchStaysDown) {
  const std::vector<std::string> input = {"--click",   "415,37@20",  "--key",      "esc@40",    "--click",
                                          "320,28@50", "--move",     "600,470@54", "--click",   "272,285@64",
                                          "--move",    "600,470@70", "--move",     "272,334@80"};
  ASSERT_EQ(Play(96, input).exitCode, 0) << log_;
  ASSERT_NE(log_.find("interface: options panel up"), std::string::npos) << log_;
  const kvl::test::FrameShot open = FrameBefore(64), clicked = FrameBefore(96);
  ASSERT_GT(open.w, 0) << log_;
  ASSERT_GT(clicked.w, 0) << log_;
  const auto thumbLeft = [](const kvl::test::FrameShot& f, int y) {
    for (int x = 300; x < 400; ++x)
      if (Of(f.At(x, y), kvl::kit::kScrollThumbColour)) return x;
    return -1;
  };
  // Detail (high), sound quality and the four volumes, at the middles of their tracks' heights.
  const struct {
    int top, bottom, value;
  } sliders[] = {{518, 589, 100}, {677, 748, 80}, {877, 948, 80}, {1033, 1104, 60}, {1190, 1261, 80}, {1346, 1417, 80}};
  for (const auto& s : sliders) {
    const int y = (s.top + s.bottom) / 2 * 480 / 1536;
    const double left = (990 + (1248 - 990 - 67) * s.value / 100.0) * 640 / 2048;
    EXPECT_NEAR(thumbLeft(open, y), left, 1.5) << "slider at " << y << " of " << s.value;
  }
  // The toggles, x 801 to 945: effects, music, speech, films.
  const int toggles[4] = {(862 + 964) / 2, (1018 + 1120) / 2, (1175 + 1277) / 2, (1331 + 1433) / 2};
  const int x = (801 + 945) / 2 * 640 / 2048;
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(Of(open.At(x, toggles[t] * 480 / 1536), kvl::kit::kSwitchOnColour)) << t;
  EXPECT_TRUE(Of(clicked.At(x, toggles[0] * 480 / 1536), kvl::kit::kSwitchOffColour));
  for (int t = 2; t < 4; ++t) EXPECT_TRUE(Of(clicked.At(x, toggles[t] * 480 / 1536), kvl::kit::kSwitchOnColour)) << t;
}

// The visitors' list of the opened park, the first bus's visitors in it (more than its ten rows
// show): the scroll bar's thumb stands at the top of its track, the first row being the top one,
// and at its bottom once the wheel has scrolled the list to its end; the track runs whole between
// the arrows; each row's happiness bar is filled from the left, and so is the main panel's meter,
// from the bottom.
TEST_F(ParkLists, TheVisitorsListsThumbFollowsItsScrollAndItsBarsFill) {
  std::vector<std::string> input = IntoTheLaidOutPark();
  input.insert(input.end(), {"--move", "320,300@146", "--hold", "ctrl@148-154", "--key", "o@151"});
  for (int pass : {160, 162, 164, 166}) input.insert(input.end(), {"--key", At("Keypad +", pass)});
  input.insert(input.end(), {"--key", "v@400", "--move", "600,400@402", "--move", "300,200@412", "--wheel", "0,-30@414",
                             "--move", "600,400@416", "--dump-every", "8"});
  ASSERT_EQ(Play(432, input).exitCode, 0) << log_;
  const kvl::test::FrameShot top = FrameBefore(412), end = FrameBefore(432);
  ASSERT_GT(top.w, 0) << log_;
  ASSERT_GT(end.w, 0) << log_;
  // The bar's column, x 1748 to 1807 of 2048; its track from 263 to 835 of 1536; the thumb 67 high.
  constexpr int kX = (1748 + 1807) / 2 * 640 / 2048, kTrackTop = 263 * 480 / 1536, kTrackBottom = 835 * 480 / 1536;
  const auto thumb = [&](const kvl::test::FrameShot& f) {
    std::pair<int, int> span{-1, -1};
    for (int y = 60; y < 300; ++y)
      if (Of(f.At(kX, y), kvl::kit::kScrollThumbColour)) {
        if (span.first < 0) span.first = y;
        span.second = y;
      }
    return span;
  };
  const auto [topFirst, topLast] = thumb(top);
  EXPECT_NEAR(topFirst, kTrackTop, 2);
  EXPECT_NEAR(topLast - topFirst + 1, 67 * 480 / 1536, 2);
  const auto [endFirst, endLast] = thumb(end);
  EXPECT_NEAR(endLast, kTrackBottom, 2);
  EXPECT_NEAR(endLast - endFirst + 1, 67 * 480 / 1536, 2);
  // The track shows below the thumb down to the bottom arrow; the arrows stand above and below it.
  for (int y = topLast + 2; y < kTrackBottom - 1; ++y)
    EXPECT_TRUE(Of(top.At(kX, y), kvl::kit::kScrollTrackColour)) << y;
  EXPECT_TRUE(Of(top.At(kX, kTrackTop - 8), kvl::kit::kScrollArrowColour));
  EXPECT_TRUE(Of(top.At(kX, kTrackBottom + 8), kvl::kit::kScrollArrowColour));
  // The happiness bars, x 1390 to 1609 or so, read along each bar's middle: filled from its left
  // end, the rest empty.
  const kvl::kit::Rgba filled = kvl::kit::BarTexel("happygrad.wct", true),
                       empty = kvl::kit::BarTexel("happygrad.wct", false);
  constexpr int kLeft = 464, kRight = 534;
  int bars = 0;
  for (int y = 100; y < 272; ++y) {
    if (!Of(top.At(kLeft, y), filled)) continue;
    int last = y;
    while (last + 1 < 272 && Of(top.At(kLeft, last + 1), filled)) ++last;
    const int middle = (y + last) / 2;
    ++bars;
    int x = kLeft;
    while (x < kRight && Of(top.At(x, middle), filled)) ++x;
    EXPECT_GT(x, kLeft + 5) << "bar at " << middle;
    while (x < kRight && Of(top.At(x, middle), empty)) ++x;
    EXPECT_EQ(x, kRight) << "bar at " << middle;
    y = last;
  }
  EXPECT_EQ(bars, 10);  // one a row
  // The main panel's happiness meter (x 85 to 144, y 1100 to 1324 of the interface): empty while
  // the park has no visitors; with them, filled from the bottom by their mean happiness (some two
  // thirds), the rest empty. The meter was never drawn: both its quads were turned away.
  const kvl::test::FrameShot closed = FrameBefore(146);
  ASSERT_GT(closed.w, 0) << log_;
  constexpr int kMeterX = (85 + 144) / 2 * 640 / 2048, kMeterTop = 1100 * 480 / 1536 + 2,
                kMeterBottom = 1324 * 480 / 1536 - 1;
  for (int y = kMeterTop; y <= kMeterBottom; ++y) EXPECT_TRUE(Of(closed.At(kMeterX, y), kvl::kit::kMeterEmpty)) << y;
  int y = kMeterTop;
  while (y <= kMeterBottom && Of(top.At(kMeterX, y), kvl::kit::kMeterEmpty)) ++y;
  const int firstFilled = y;
  while (y <= kMeterBottom && Of(top.At(kMeterX, y), kvl::kit::kMeterFilled)) ++y;
  EXPECT_GT(y, kMeterBottom) << "the filled part reaches the bottom";
  const double filledShare = double(kMeterBottom + 1 - firstFilled) / (kMeterBottom + 1 - kMeterTop);
  EXPECT_GT(filledShare, 0.4);
  EXPECT_LT(filledShare, 0.9);
}

}  // namespace
