/*
 * Checks the launcher's notices, log list, drop target and licence rows. The widget tests run
 * frames through the Headless harness and then read the returned rectangles, the state Ui keeps
 * under the widget's key, or pixels of the canvas. That state outlives a frame, so the order of
 * the frames inside a test matters. The licence tests compare the rows with what the linked
 * libraries report of themselves and with the embedded licence texts.
 */
#include <zlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <vector>

#include "launcher/net.h"
#include "launcher/ui/licence_data.h"
#include "launcher/ui/versions.h"
#include "launcher/ui/widgets.h"
#include "tests/launcher/ui/headless.h"

namespace kvl::ui {
namespace {

using testing::At;
using testing::Headless;

// A pointer this far out lies over no widget, so neither hovering nor the wheel can affect the
// frame.
const Input kAwayNotices = At(-1000000, -1000000);

// The box stands centred, 16 points above the bottom of the area (300 - 16 = 284). One line makes
// it 36 high and each further line adds a line height, up to three lines: 2 line heights + 36.
TEST(UiNotice, BoxAndThreeLineLimit) {
  Headless h;
  Rect area{0, 0, 400, 300};
  Rect box;
  h.Frame(kAwayNotices, [&](Ui& u) { box = u.Notice(area, "Saved", colour::kLime); });
  EXPECT_FLOAT_EQ(box.h, 36);
  EXPECT_FLOAT_EQ(box.y + box.h, 284);
  EXPECT_FLOAT_EQ(box.x + box.w / 2, 200);
  // NoticeRect works out the box without drawing it and must agree with what Notice returned.
  Rect same = h.ui->NoticeRect(area, "Saved");
  EXPECT_FLOAT_EQ(same.x, box.x);
  EXPECT_FLOAT_EQ(same.w, box.w);

  std::string many;
  for (int i = 0; i < 40; ++i) many += "word" + std::to_string(i) + " ";
  // The limit of three lines is put to the test only if the text would really wrap to more at this
  // width.
  ASSERT_GT(h.Txt().Wrap(style::kBodyBold, many, 400 - 64).size(), 3u);
  Rect tall = h.ui->NoticeRect(area, many);
  EXPECT_NEAR(tall.h, 2 * h.Txt().LineHeight(style::kBodyBold) + 36, 1e-3);
  EXPECT_LE(tall.w, 400 - 32);
}

TEST(UiLogList, FollowsTheEndUntilScrolledAway) {
  Headless h;
  // The height of a row as the list lays it out; the box below adds 16 for its padding and one
  // point to spare, so rounding cannot lose the fourth row.
  float rh = h.Txt().LineHeight(style::kSmall) + 5;
  Rect r{10, 10, 300, 4 * rh + 16 + 1};  // room for four whole rows
  std::vector<LogEntry> entries;
  for (int i = 0; i < 10; ++i) entries.push_back({"line " + std::to_string(i), "ok", colour::kLimeDeep});
  auto draw = [&](Ui& u) { u.LogList("log", r, entries); };
  h.Frame(kAwayNotices, draw);
  // With ten entries and four visible rows the last possible top row is 10 - 4 = 6.
  EXPECT_EQ(h.ui->listTops["log"], 6);
  EXPECT_TRUE(h.ui->listFollow["log"]);

  Input up = At(50, 30);
  up.wheel = 1;
  h.Frame(up, draw);
  // One notch of the wheel moves three rows, 6 - 3 = 3, and leaving the end switches following
  // off.
  EXPECT_EQ(h.ui->listTops["log"], 3);
  EXPECT_FALSE(h.ui->listFollow["log"]);
  entries.push_back({"line 10", "ok", colour::kLimeDeep});
  h.Frame(kAwayNotices, draw);
  EXPECT_EQ(h.ui->listTops["log"], 3);  // not following: stays put

  // Back to ten entries, so that one notch down (3 + 3 = 6) reaches the end exactly. With eleven
  // the end would be 7, and following would not resume.
  entries.pop_back();
  Input down = At(50, 30);
  down.wheel = -1;
  h.Frame(down, draw);
  EXPECT_EQ(h.ui->listTops["log"], 6);
  EXPECT_TRUE(h.ui->listFollow["log"]);
  entries.push_back({"line 10", "ok", colour::kLimeDeep});
  h.Frame(kAwayNotices, draw);
  // Following again, the list moves with the new entry to 11 - 4 = 7.
  EXPECT_EQ(h.ui->listTops["log"], 7);
  EXPECT_FALSE(h.ui->clipping);
}

TEST(UiLogList, EmptyListSaysSoWithoutScrollBar) {
  Headless h;
  Rect r{10, 10, 300, 120};
  // With no entries the top row must come out as 0, not as a negative number of rows short of the
  // box.
  h.Frame(kAwayNotices, [&](Ui& u) { u.LogList("log", r, {}); });
  EXPECT_GT(h.Lit(100, 50, 220, 90), 0);  // "Nothing checked yet"
  EXPECT_EQ(h.ui->listTops["log"], 0);
}

TEST(UiDropOverlay, FadesInAndVanishesAtOnce) {
  Headless h;
  Rect window{0, 0, 800, 600};
  // Starts with a size, so that the 0 checked after the hidden frame must come from the call.
  Rect card{1, 1, 1, 1};
  auto draw = [&](bool visible) {
    h.Frame(kAwayNotices, [&](Ui& u) { card = u.DropOverlay("drop", window, visible, "Drop", "", "", true); });
  };
  draw(false);
  EXPECT_EQ(card.w, 0);
  EXPECT_EQ(h.Lit(0, 0, 400, 300), 0);
  // The hidden frame above left the animation at rest at 0, so after two visible frames the card
  // is still on its way to its full width of 360.
  draw(true);
  draw(true);
  EXPECT_GT(card.w, 0);
  EXPECT_LT(card.w, 360);
  EXPECT_TRUE(h.ui->animating);
  for (int i = 0; i < 120; ++i) draw(true);
  EXPECT_FLOAT_EQ(card.w, 360);
  // There is no fade-out: the first hidden frame already returns an empty card, however far the
  // animation had come.
  draw(false);
  EXPECT_EQ(card.w, 0);
  EXPECT_EQ(card.h, 0);
}

TEST(UiDrop, FieldAndIconColours) {
  Headless h;
  // The fourth argument carries the arrow from ember at 0 to deep lime at 1, while the last one
  // colours the tray.
  h.Frame(kAwayNotices, [](Ui& u) {
    u.DropIcon(100, 50, 44, 0, 0, colour::kInk);
    u.DropIcon(250, 50, 44, 1, 0, colour::kInk);
  });
  EXPECT_TRUE(testing::Near(h.Pixel(100, 60), colour::kEmber, 10));
  EXPECT_TRUE(testing::Near(h.Pixel(250, 60), colour::kLimeDeep, 10));
  EXPECT_TRUE(testing::Near(h.Pixel(100, 89), colour::kInk, 10));  // the tray keeps its colour
  h.Frame(kAwayNotices, [](Ui& u) { u.DropField({20, 120, 300, 150}, 150, true); });
  // Each matching pixel adds 1, so the sums tell how much of the row is dash and how much is gap;
  // a solid frame would leave too little cream.
  int orange = 0, cream = 0;  // the dashed frame runs along y 129
  for (int x = 60; x < 280; ++x) {
    orange += testing::Near(h.Pixel(x, 129), colour::kOrange, 8);
    cream += testing::Near(h.Pixel(x, 129), colour::kCream, 4);
  }
  EXPECT_GT(orange, 60);
  EXPECT_GT(cream, 20);
}

TEST(LicenceRows, NineRowsWithVersionsFromTheLibraries) {
  Headless h;
  std::vector<MadeWith> rows = MadeWithRows(h.Txt());
  ASSERT_EQ(rows.size(), 9u);
  // The order is part of the check, because the lines below pick rows by index.
  const char* names[] = {"SDL", "zlib", "libjpeg (the game's pictures)",
                         "libarchive (7-Zip and RAR archives)", "liblzma (XZ Utils)",
                         "stb_truetype, stb_rect_pack", "Fredoka (headings)", "Nunito (text)",
                         "FFmpeg libavutil (the game's films)"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_FALSE(rows[i].license.empty());
    EXPECT_FALSE(rows[i].notice.empty());
  }
  EXPECT_EQ(rows[0].version, SdlVersionText(SDL_GetVersion()));
  // SDL packs its version as major * 1000000 + minor * 1000 + patch, so 3004002 is 3.4.2. The
  // libjpeg number has the major version in its tens and the letter in its units: 62 is 6b, and 80
  // has no letter.
  EXPECT_EQ(SdlVersionText(3004002), "3.4.2");
  EXPECT_EQ(JpegVersionText(62), "6b");
  EXPECT_EQ(JpegVersionText(80), "8");
  EXPECT_EQ(rows[1].version, zlibVersion());
  // This row covers two stb headers, so it holds two versions; the first is four characters long,
  // which puts the separator at index 4.
  EXPECT_EQ(rows[5].version.find(", "), 4u);
  EXPECT_EQ(rows[6].version, "2.001");
  EXPECT_EQ(rows[7].version, "3.602");
  EXPECT_NE(rows[6].notice.find("SIL OPEN FONT LICENSE"), std::string::npos);
  // FFmpeg's row names the licence the library the films play on reports of itself, and its text.
  EXPECT_EQ(rows[8].license, avcodec_license());
  EXPECT_EQ(rows[8].notice, FfmpegNotice(avcodec_license()));
  // Where FFmpeg cannot be opened the row is still listed and says so.
  const MadeWith unopened = FfmpegRow(nullptr);
  EXPECT_EQ(unopened.name, rows[8].name);
  EXPECT_EQ(unopened.version, rows[8].version);
  EXPECT_EQ(unopened.license, "not known: FFmpeg cannot be opened");
  EXPECT_NE(unopened.notice.find("the game's films are skipped"), std::string::npos) << unopened.notice;
  const MadeWith own = PortLicense();
  EXPECT_EQ(own.name, "VLA/KVL Launcher");
  EXPECT_EQ(own.version, "0.6.5");
  EXPECT_EQ(own.license, "GNU GPL version 3 or later");
  EXPECT_NE(own.notice.find("either version 3 of the License, or (at your option) any later version."),
            std::string::npos);
  EXPECT_NE(own.notice.find(std::string("published at ") + net::kProjectPage + ".\n"), std::string::npos);
  EXPECT_TRUE(own.notice.ends_with(licensedata::kGpl3)) << "the LICENSE file's text closes the notice";

  // A font that did not load leaves its row listed with an empty version.
  static const unsigned char kJunk[16] = {};
  // All four faces fail to load here, yet the number of rows must stay the same.
  std::span<const unsigned char> junk(kJunk);
  Text broken(*h.canvas, {junk, junk, junk, junk});
  std::vector<MadeWith> degraded = MadeWithRows(broken);
  ASSERT_EQ(degraded.size(), 9u);
  EXPECT_EQ(degraded[6].version, "");
}

// Each licence an FFmpeg build can report is named in the preface, which says where this program's
// source is published, and its text follows; a report of no known licence is shown as it is.
TEST(LicenceRows, FfmpegsPrefaceFollowsTheLicenceTheLibraryReports) {
  const struct {
    const char* reported;
    const char* named;
    const char* text;
  } cases[] = {
      {"GPL version 2 or later", "GNU General Public License, version 2 or later", licensedata::kGpl2},
      {"GPL version 3 or later", "GNU General Public License, version 3 or later", licensedata::kGpl3},
      {"LGPL version 2.1 or later", "GNU Lesser General Public License, version 2.1 or later", licensedata::kLgpl},
      {"LGPL version 3 or later", "GNU Lesser General Public License, version 3 or later", licensedata::kLgpl3},
      {"nonfree and unredistributable", "reports its licence as: nonfree and unredistributable", ""},
  };
  // This ends the preface, so it marks where the licence text begins.
  const std::string published = std::string(" at ") + net::kProjectPage + "/releases.\n\n";
  for (const auto& c : cases) {
    const std::string notice = FfmpegNotice(c.reported);
    const size_t body = notice.find(published);
    ASSERT_NE(body, std::string::npos) << c.reported;
    // Searching before the mark keeps a match inside the licence text itself from counting as the
    // preface naming it.
    EXPECT_NE(notice.substr(0, body).find(c.named), std::string::npos) << notice.substr(0, body);
    // Only the start of the rest is compared, because more may follow: the LGPL 3 text is followed
    // by that of the GPL 3.
    EXPECT_EQ(notice.substr(body + published.size(), std::string(c.text).size()), c.text) << c.reported;
  }
  // The loop compares the notice with the embedded constant; this looks for the heading, so that
  // the constant is also known to hold version 2.
  EXPECT_NE(FfmpegNotice("GPL version 2 or later").find("GNU GENERAL PUBLIC LICENSE\n                       Version 2"),
            std::string::npos);
  EXPECT_TRUE(FfmpegNotice("LGPL version 3 or later").ends_with(licensedata::kGpl3)) << "LGPL 3 adds to the GPL 3";
}

}  // namespace
}  // namespace kvl::ui
