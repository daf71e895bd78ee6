// Every panel a key opens in the kit's park, read as a player reads it: kvl_launcher_kit under Xvfb
// on the data folder kvl_kit_write makes, the park laid out with a ride and visitors let in, then
// each panel opened by its key and the pointer swept over it so that every button's help comes up.
// Every row of the game's text tables the run looked up reads as words, the rows that say what a
// panel is say it, and the dumped frames show the lists' headings whole and the visitors' numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/game/first_hour_script.h"
#include "tests/game/kit_frame_text.h"
#include "tests/game/text_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kvl::test::first_hour;

// A panel and the key that opens it (none for the main panel, always up at the bottom), with rows
// its title and labels show (table, row and words as the capture writes them), and the band of the
// 640 x 480 game that the pointer sweeps over it.
struct KeyPanel {
  const char* name;
  // The key, with the modifier held round it when it has one; or "click" and the place of a list's
  // row, clicked once the list that the key after it opens is up, and after that key the place of
  // the list's kind button clicked first, when it has one.
  std::vector<std::string> keys;
  std::vector<const char*> rows;
  int top = 0, bottom = 330;
};

// A panel opens at its first pass and stands still while a frame is dumped (one every kDumpEvery
// passes), then the pointer sweeps it, four places a pass on a grid 24 pixels apart, and Escape puts
// it away.
constexpr int kFirstPanel = 300, kDumpEvery = 32, kStill = 8 + kDumpEvery, kSweepFrom = kStill + 2, kGrid = 24,
              kMovesAPass = 4;

const std::vector<KeyPanel>& Panels() {
  static const std::vector<KeyPanel> panels = {
      {"main panel", {}, {}, 300, 480},
      {"ride list", {"b"}, {"1006\t119\tRides", "1006\t138\tOwn"}},
      {"hire", {"h"}, {"1006\t139\tHire handymen", "1006\t145\tWage"}},
      {"park status", {"i"}, {"1006\t150\tPark status", "1006\t153\tHappiness", "1006\t362\t1 year"}},
      {"attractions", {"a"}, {"1006\t78\tAll rides", "1006\t84\tExcitement", "1006\t86\tLife left"}},
      // The flat ride's own panel, from its row in the list of attractions (the third).
      {"ride", {"click", "110,167", "a"}, {"1006\t17\tCustomers"}},
      // The shop, the sideshow and the toilet, each its kind's only one, from the first row of the
      // list of attractions shown by its kind button (sideshows, shops, features).
      {"shop", {"click", "110,139", "a", "491,77"}, {"1006\t39\tQuality", "1006\t40\tPrice", "1001\t0\tFat"}},
      {"sideshow", {"click", "110,139", "a", "454,77"}, {"1006\t49\tChance of winning", "1006\t50\tPrize value"}},
      {"toilet", {"click", "110,139", "a", "528,77"}, {"1006\t61\tCleanliness"}},
      {"staff", {"s"}, {"1006\t100\tStaff", "1006\t102\tDoing"}},
      // The handyman's panel, from his row in the staff list.
      {"handyman", {"click", "150,140", "s"}, {"1006\t64\tEmployed", "1006\t443\t%{8} days"}},
      {"visitors", {"v"}, {"1006\t112\tVisitors", "1006\t117\tMind"}},
      // The visitors' list again, sorted the other way by a click on its "Number" heading.
      {"visitors by number", {"click", "152,78", "v"}, {}},
      // A visitor's panel, from the first row of the visitors' list.
      {"visitor", {"click", "150,104", "v"}, {"1006\t70\tMoney", "1006\t77\tDoing"}},
      {"finance", {"f"}, {"1006\t161\tFinances", "1006\t162\tBank balance", "1006\t169\tWages"}},
      {"loans", {"l"}, {"1006\t170\tLoans you can take", "1006\t173\tMonths", "1006\t175\tInterest",
                        "1006\t357\tMoney in", "1006\t361\tBalance"}},
      {"staff costs", {"t"}, {"1006\t147\tStaff costs", "1006\t359\tOther spending"}},
      {"entry price", {"g"}, {"1006\t160\tEntry price"}},
      {"research", {"r"}, {"1006\t184\tResearch"}},
      {"park map", {"space"}, {}, 0, 480},
      {"staff locator", {"ctrl", "s"}, {}, 300, 480},
      {"visitor locator", {"ctrl", "v"}, {}, 300, 480},
  };
  return panels;
}

std::string At(const std::string& what, int pass) { return what + "@" + std::to_string(pass); }
std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// The pointer over the panel's band, then off it; answers the pass after the last move.
int Sweep(std::vector<std::string>& input, const KeyPanel& panel, int from) {
  int pass = from, n = 0;
  for (int y = panel.top + kGrid / 2; y < panel.bottom; y += kGrid)
    for (int x = kGrid / 2; x < 640; x += kGrid) {
      input.insert(input.end(), {"--move", At(Point(x, y), pass)});
      if (++n % kMovesAPass == 0) ++pass;
    }
  return pass + 1;
}

// The passes the panel is given.
int PassesOf(const KeyPanel& panel) {
  std::vector<std::string> moves;
  return Sweep(moves, panel, kSweepFrom) + 20;
}

// The pass the panel is opened in.
int OpenOf(const std::string& name) {
  int open = kFirstPanel;
  for (const KeyPanel& panel : Panels()) {
    if (name == panel.name) return open;
    open += PassesOf(panel);
  }
  return -1;
}

// The lists' headings' yellow.
bool Yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 180 && p[2] < 90; }

class KitWords : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kvl::test::WriteKitFolder(KVL_KIT_WRITE_EXE, Data()), "");
    fs::create_directories(dir_ / "home");
  }
  fs::path Data() const { return dir_ / "data"; }
  fs::path Texts() const { return dir_ / "texts.tsv"; }
  fs::path Frames() const { return dir_ / "frames"; }

  // Every row the run looked up reads as words.
  void ExpectNoFillIns() const {
    size_t rows = 0;
    const std::vector<std::string> bad = kvl::test::FillInsLookedUp(Texts(), &rows);
    std::string list;
    for (const std::string& line : bad) list += line + "\n";
    EXPECT_TRUE(bad.empty()) << bad.size() << " of " << rows << " rows:\n" << list;
  }

  kvl::test::ChildResult Play(int passes, const std::vector<std::string>& input) {
    std::vector<std::string> args = {"--data", Data().string(), "--play", "eur", "--frames", std::to_string(passes),
                                     "--renderer", "opengl", "--resolution", "640x480", "--windowed",
                                     "--dump-frames", Frames().string(), "--dump-every", std::to_string(kDumpEvery)};
    args.insert(args.end(), input.begin(), input.end());
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"KVL_FIXED_CLOCK", "100000"},
                                                          {"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir_ / "home").string()},
                                                          {"XDG_DATA_HOME", (dir_ / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""},
                                                          {"KVL_TEXT_CAPTURE", Texts().string()}},
                                                         600);
    const fs::path logFile = Data() / "logs" / "launcher.log";
    log_ = kvl::test::ReadFile(logFile);
    return r;
  }
  // The frame dumped while the panel opened at `open` stood still, from its eighth pass on.
  kvl::test::FrameShot StillOf(int open) const {
    const fs::path frame = kvl::test::FrameBefore(log_, Frames(), open + kStill);
    EXPECT_FALSE(frame.empty()) << open;
    return frame.empty() ? kvl::test::FrameShot{} : kvl::test::LoadFrameShot(frame);
  }

  kvl::test::TempDir dir_;
  std::string log_;
};

TEST_F(KitWords, EveryPanelAKeyOpensReadsAsWords) {
  // Into the park, laid out with the flat ride and a handyman hired, and from the ride list's shops
  // (its third kind button) the burger shop (the first row) and the toilet (the third) and from its
  // sideshows (the second) the coconut shy, each placed beside the avenue; opened with the cheat
  // keys on, visitors let in at the pointer on the gate path, who then walk in, and one of each kind
  // of staff put there too (Shift+0).
  std::vector<std::string> input = IntoThePark();
  const std::vector<std::string> layout = BuildThePark();
  input.insert(input.end(), layout.begin(), layout.end());
  int at = 160;
  for (const auto& [kind, row, place] : {std::tuple{"491,77", "340,139", "250,75"}, std::tuple{"491,77", "340,167", "407,75"},
                                         std::tuple{"453,77", "340,139", "490,75"}}) {
    input.insert(input.end(), {"--key", At("b", at), "--move", At(kind, at + 2), "--click", At(kind, at + 4), "--move",
                               At(row, at + 6), "--click", At(row, at + 8), "--move", At(place, at + 11), "--click",
                               At(place, at + 14), "--move", At("300,300", at + 17)});
    at += 20;
  }
  input.insert(input.end(), {"--move", "320,140@230", "--hold", "ctrl@232-236", "--key", "o@234", "--hold",
                             "ctrl@238-244", "--hold", "alt@238-244", "--hold", "shift@238-244", "--key", "c@241",
                             "--hold", "shift@246-260", "--hold", "ctrl@246-260", "--key", "1@249", "--key", "1@255",
                             "--hold", "shift@264-270", "--key", "0@267", "--move", "300,300@272"});
  int open = kFirstPanel;
  for (const KeyPanel& panel : Panels()) {
    if (panel.keys.size() == 4)
      input.insert(input.end(), {"--key", At(panel.keys[2], open - 18), "--move", At(panel.keys[3], open - 14),
                                 "--click", At(panel.keys[3], open - 12), "--move", At(panel.keys[1], open - 6),
                                 "--click", At(panel.keys[1], open)});
    else if (panel.keys.size() == 3)
      input.insert(input.end(), {"--key", At(panel.keys[2], open - 12), "--move", At(panel.keys[1], open - 6),
                                 "--click", At(panel.keys[1], open)});
    else if (panel.keys.size() == 2)
      input.insert(input.end(), {"--hold", At(panel.keys[0], open - 2) + "-" + std::to_string(open + 2), "--key",
                                 At(panel.keys[1], open)});
    else if (panel.keys.size() == 1)
      input.insert(input.end(), {"--key", At(panel.keys[0], open)});
    const int swept = Sweep(input, panel, open + kSweepFrom);
    input.insert(input.end(), {"--move", At("320,200", swept)});
    if (!panel.keys.empty()) input.insert(input.end(), {"--key", At("esc", swept + 2)});
    open += PassesOf(panel);
  }
  const int end = open + 10;
  const kvl::test::ChildResult r = Play(end, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  ExpectNoFillIns();
  const std::string texts = kvl::test::ReadFile(Texts());
  for (const KeyPanel& panel : Panels())
    for (const char* row : panel.rows) EXPECT_NE(texts.find(row), std::string::npos) << panel.name << ": " << row;

  // The lists' headings stand whole on their buttons, each in one line: the ride list's, over the
  // narrow column of what the park has, and the visitors', over the thought each has.
  const kvl::test::FrameShot rides = StillOf(OpenOf("ride list"));
  for (const char16_t* heading : {u"Ride", u"Price", u"Own"})
    EXPECT_EQ(kvl::test::TextAt(rides, heading, 0, 0, 640, 240, Yellow).size(), 1u) << std::string(heading, heading + std::char_traits<char16_t>::length(heading));
  const kvl::test::FrameShot visitors = StillOf(OpenOf("visitors"));
  for (const char16_t* heading : {u"Number", u"Money", u"Hours", u"Rides", u"Mind", u"Happy"})
    EXPECT_EQ(kvl::test::TextAt(visitors, heading, 0, 0, 640, 240, Yellow).size(), 1u) << std::string(heading, heading + std::char_traits<char16_t>::length(heading));
  // Those still on their way in are new visitors; sorted the other way, those who came in show their
  // numbers.
  EXPECT_GE(kvl::test::TextAt(visitors, u"New visitor", 100, 90, 220, 300).size(), 1u);
  const kvl::test::FrameShot byNumber = StillOf(OpenOf("visitors by number"));
  EXPECT_GT(kvl::test::NumberAt(byNumber, 100, 90, 220, 300), 0);
  // The handyman's panel names his days in the park's employ.
  const kvl::test::FrameShot handyman = StillOf(OpenOf("handyman"));
  const auto days = kvl::test::TextAt(handyman, u" days", 0, 0, 640, 330);
  ASSERT_EQ(days.size(), 1u);
  EXPECT_GE(kvl::test::NumberAt(handyman, days[0].first - 3 * kvl::kit::kTextAdvance, days[0].second, days[0].first,
                                days[0].second + 8),
            0);
  // The loans panel lists each lender once, by its own name: the first lender's name stands on one
  // row only.
  const kvl::test::FrameShot loans = StillOf(OpenOf("loans"));
  EXPECT_EQ(kvl::test::TextAt(loans, u"Jungle", 0, 0, 640, 330).size(), 1u);
  // The hire panel's balance names its amount.
  const kvl::test::FrameShot hire = StillOf(OpenOf("hire"));
  const auto balance = kvl::test::TextAt(hire, u"Balance $", 300, 0, 640, 60);
  ASSERT_EQ(balance.size(), 1u);
  EXPECT_GT(kvl::test::NumberAt(hire, balance[0].first + 9 * kvl::kit::kTextAdvance, balance[0].second,
                                balance[0].first + 16 * kvl::kit::kTextAdvance, balance[0].second + 8),
            0);
}

// The lobby's menu leads online: its first item opens the login panel, and a name and password
// typed there meet no server. The panel and the box that says so read as words.
TEST_F(KitWords, TheLobbysOnlineLoginReadsAsWords) {
  // No online server listens on the loopback's port 0.
  const kvl::test::ChildResult r =
      Play(120, {"--online-server", "127.0.0.1", "--click", kFirstPlayer + "@20", "--key", "esc@40", "--click",
                 "320,9@50", "--type", "ann@70", "--key", "tab@72", "--type", "pw\\r@74"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("interface: online login panel up"), std::string::npos) << log_;
  EXPECT_NE(log_.find("interface: message box up: "), std::string::npos) << log_;
  ExpectNoFillIns();
  const std::string texts = kvl::test::ReadFile(Texts());
  for (const char* row : {"1006\t236\tLog in", "1006\t237\tName", "1006\t238\tPassword"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;
}

// The lobby as a player first meets it. An empty slot of the login panel (the second: the kit has one
// player) opens the new player box: its title, its two kinds of game, the name it starts with and
// the help of each of its windows under the pointer read as words. Closed again, the kit's player
// logs in, and the islands screen's buttons (go in, the island before and after) name their help.
TEST_F(KitWords, TheLobbysNewPlayerBoxAndIslandsReadAsWords) {
  // Each window under the pointer for a few passes: the box's name, easy and normal game, okay and
  // close, then close clicked; then the islands screen's go-in, before and after buttons.
  const kvl::test::ChildResult r =
      Play(120, {"--click", "415,99@20", "--move", "280,205@30", "--move", "308,138@36", "--move", "308,166@42",
                 "--move", "443,176@48", "--move", "446,204@54", "--click", "446,204@60", "--click",
                 kFirstPlayer + "@70", "--move", "45,372@90", "--move", "54,430@96", "--move", "105,430@102",
                 "--move", "320,240@108"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectNoFillIns();
  const std::string texts = kvl::test::ReadFile(Texts());
  for (const char* row : {"1006\t239\t", "1006\t241\t", "1006\t242\t", "1006\t243\t", "1007\t356\t", "1007\t358\t",
                          "1007\t359\t", "1007\t360\t", "1007\t345\t", "1007\t343\t", "1007\t344\t"})
    EXPECT_NE(texts.find(row), std::string::npos) << row << "\n" << texts;
}

// Without researchers, R brings up a box in place of the research panel, and it reads as words.
TEST_F(KitWords, TheResearchBoxStandsInWithoutResearchers) {
  std::vector<std::string> input = IntoThePark();
  input.insert(input.end(), {"--key", "r@90"});
  const kvl::test::ChildResult r = Play(110, input);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(log_.find("interface: message box up: You have no researchers. Hire one first."), std::string::npos)
      << log_;
  size_t rows = 0;
  EXPECT_TRUE(kvl::test::FillInsLookedUp(Texts(), &rows).empty());
}

}  // namespace
