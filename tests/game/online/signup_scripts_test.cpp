// The login panel's script read, edited and written back: the kit's 162-word panel round-trips, the
// panel gains its two buttons, the three form scripts have the sizes and rectangles they must, and
// scripts that are not the panel's come back unchanged (each in a child process of its own, since
// the first accepted panel script is kept for the life of the program).
#include "game/online/signup_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/layout_scripts.h"

namespace signup_scripts_test {

using namespace kvl::online::signup;

struct Row {
  int32_t id;
  int16_t type;
  int32_t parent;
  int16_t l, t, r, b;
  int16_t al = 0, at = 0, ar = 0, ab = 0;  // the text area, when there is one
};

// Every window of a parsed tree in script order, with its parent and text area.
void Flatten(const std::vector<Item>& items, int32_t parent, std::vector<Row>& out) {
  for (const Item& item : items) {
    if (item.node.empty()) continue;
    const Node& n = item.node[0];
    Row row{n.id, n.type, parent, n.left, n.top, n.right, n.bottom};
    for (const Item& child : n.children)
      if (child.node.empty() && child.words.size() == 5 && child.words[0] == 3) {
        row.al = child.words[1];
        row.at = child.words[2];
        row.ar = child.words[3];
        row.ab = child.words[4];
      }
    out.push_back(row);
    Flatten(n.children, n.id, out);
  }
}

std::vector<Row> Rows(const int16_t* words, size_t size) {
  std::vector<Item> items;
  int32_t position = 0;
  EXPECT_TRUE(ParseLevel(words, static_cast<int32_t>(size), position, items));
  std::vector<Row> rows;
  Flatten(items, 0, rows);
  return rows;
}

void ExpectRows(const std::vector<Row>& got, const std::vector<Row>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    const Row& g = got[i];
    const Row& w = want[i];
    EXPECT_EQ(std::vector<int>({g.id, g.type, g.parent, g.l, g.t, g.r, g.b, g.al, g.at, g.ar, g.ab}),
              std::vector<int>({w.id, w.type, w.parent, w.l, w.t, w.r, w.b, w.al, w.at, w.ar, w.ab}))
        << what << " row " << i;
  }
}

// The words after the panel window's last child window: its frame item, its 5 and the script's 5.
bool EndsWithFrameAfterWindows(const std::vector<int16_t>& words) {
  const size_t n = words.size();
  return n >= 5 && words[n - 5] == 1 && words[n - 2] == 5 && words[n - 1] == 5;
}

TEST(SignupScripts, ThePanelScriptRoundTrips) {
  const std::vector<int16_t> panel = kvl::kit::OnlineLoginPanelScript();
  ASSERT_EQ(panel.size(), 162u);
  std::vector<Item> items;
  int32_t position = 0;
  ASSERT_TRUE(ParseLevel(panel.data(), 162, position, items));
  EXPECT_EQ(position, 162);
  std::vector<int16_t> written;
  Write(items, written);
  written.push_back(5);
  EXPECT_EQ(written, panel);
  // Depth first in script order: the label is found inside its box.
  Node* label = Find(items, 74);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->top, 487);
  EXPECT_EQ(Find(items, 999), nullptr);
}

TEST(SignupScripts, PlaceInsertAndButtons) {
  Node box;
  box.id = 73;
  box.left = 632, box.top = 100, box.right = 1300, box.bottom = 180;
  box.children.push_back(Item{{3, 950, 110, 1280, 155}, {}});
  Node label;
  label.id = 74;
  box.children.push_back(Item{{}, {label}});
  Place(box, 200, 272, 946, 953);  // 72 high, a 45-unit area: (72 - 45) / 2 rounds down to 13
  EXPECT_EQ(std::vector<int>({box.left, box.top, box.right, box.bottom}), std::vector<int>({632, 200, 1307, 272}));
  EXPECT_EQ(box.children[0].words, (std::vector<int16_t>{3, 953, 213, 1287, 258}));
  const Node& placed = box.children[1].node[0];
  EXPECT_EQ(std::vector<int>({placed.left, placed.top, placed.right, placed.bottom}),
            std::vector<int>({656, 213, 946, 258}));

  Node bare;  // no frame item: a new window goes at the end
  bare.children.push_back(Item{{17, -1, -1}, {}});
  Insert(bare, Node{});
  ASSERT_EQ(bare.children.size(), 2u);
  EXPECT_FALSE(bare.children[1].node.empty());
}

TEST(SignupScripts, TheKeptScriptsHaveTheirLayouts) {
  const std::vector<int16_t> panel = kvl::kit::OnlineLoginPanelScript();
  const int16_t* kept = LoginPanelScript(panel.data(), 162);
  ASSERT_NE(kept, panel.data());
  const std::vector<int16_t>& slot0 = Kept(kSlotPanel);
  EXPECT_EQ(slot0.size(), 196u);
  EXPECT_TRUE(EndsWithFrameAfterWindows(slot0));
  const std::vector<int16_t> other = kvl::kit::BankruptScript();
  EXPECT_EQ(LoginPanelScript(other.data(), static_cast<int32_t>(other.size())), kept);
  ExpectRows(Rows(slot0.data(), slot0.size()),
             {{72, 1, 0, 500, 233, 1516, 830},
              {-2, 2, 72, 1387, 613, 1470, 696},
              {-1, 2, 72, 1376, 524, 1460, 608},
              {73, 5, 72, 632, 423, 1307, 516, 953, 447, 1283, 492},
              {74, 1, 73, 656, 447, 946, 492},
              {75, 5, 72, 632, 553, 1307, 645, 953, 577, 1283, 621},
              {76, 1, 75, 656, 577, 946, 621},
              {77, 1, 72, 606, 304, 1333, 384},
              {kSignButton, 2, 72, 632, 664, 962, 734},
              {kResetButton, 2, 72, 977, 664, 1307, 734}},
             "panel");
  // 'sign' in script words: low word first.
  const int16_t sign[] = {0, 2, 1, 0, static_cast<int16_t>(1936287598 & 0xFFFF), static_cast<int16_t>(1936287598 >> 16)};
  EXPECT_NE(std::search(slot0.begin(), slot0.end(), std::begin(sign), std::end(sign)), slot0.end());

  const int16_t* signup = SignupScript();
  EXPECT_EQ(signup, SignupScript());
  EXPECT_EQ(Kept(kSlotSignup).size(), 297u);
  EXPECT_TRUE(EndsWithFrameAfterWindows(Kept(kSlotSignup)));
  ExpectRows(Rows(signup, Kept(kSlotSignup).size()),
             {{72, 1, 0, 500, 233, 1516, 830},
              {-2, 2, 72, 1387, 613, 1470, 696},
              {-1, 2, 72, 1376, 524, 1460, 608},
              {73, 5, 72, 632, 324, 1307, 396, 953, 337, 1283, 382},
              {74, 1, 73, 656, 337, 946, 382},
              {75, 5, 72, 632, 402, 1307, 474, 953, 416, 1283, 460},
              {76, 1, 75, 656, 416, 946, 460},
              {77, 1, 72, 606, 262, 1333, 318},
              {81, 5, 72, 632, 480, 1307, 552, 953, 494, 1283, 538},
              {82, 1, 81, 656, 494, 946, 538},
              {80, 1, 72, 600, 556, 1340, 606},
              {83, 5, 72, 632, 610, 1307, 682, 908, 623, 1283, 668},
              {84, 1, 83, 656, 623, 900, 668},
              {78, 6, 72, 656, 690, 716, 750},
              {79, 1, 72, 730, 685, 1300, 755}},
             "sign-up");

  const int16_t* reset = ResetScript();
  EXPECT_EQ(Kept(kSlotReset).size(), 179u);
  ExpectRows(Rows(reset, Kept(kSlotReset).size()),
             {{72, 1, 0, 500, 233, 1516, 830},
              {-2, 2, 72, 1387, 613, 1470, 696},
              {-1, 2, 72, 1376, 524, 1460, 608},
              {73, 5, 72, 632, 380, 1307, 473, 953, 404, 1283, 449},
              {74, 1, 73, 656, 404, 946, 449},
              {77, 1, 72, 606, 290, 1333, 360},
              {83, 5, 72, 632, 490, 1307, 583, 908, 514, 1283, 559},
              {84, 1, 83, 656, 514, 900, 559},
              {87, 2, 72, 808, 630, 1132, 700}},
             "reset");

  const int16_t* code = CodeScript();
  EXPECT_EQ(Kept(kSlotCode).size(), 238u);
  EXPECT_TRUE(EndsWithFrameAfterWindows(Kept(kSlotCode)));
  ExpectRows(Rows(code, Kept(kSlotCode).size()),
             {{72, 1, 0, 500, 233, 1516, 830},
              {-2, 2, 72, 1387, 613, 1470, 696},
              {-1, 2, 72, 1376, 524, 1460, 608},
              {85, 5, 72, 632, 334, 1307, 417, 953, 353, 1283, 398},
              {86, 1, 85, 656, 353, 946, 398},
              {75, 5, 72, 632, 423, 1307, 506, 953, 442, 1283, 486},
              {76, 1, 75, 656, 442, 946, 486},
              {77, 1, 72, 606, 268, 1333, 328},
              {81, 5, 72, 632, 512, 1307, 595, 953, 531, 1283, 575},
              {82, 1, 81, 656, 531, 946, 575},
              {80, 1, 72, 600, 598, 1340, 656},
              {87, 2, 72, 808, 664, 1132, 734}},
             "code");
}

// In a child process, so that no accepted panel script is kept yet: the script must come back
// unchanged and leave nothing to build the forms from.
void ExpectRefused(std::vector<int16_t> words, const char* what) {
  EXPECT_EXIT(
      {
        const bool same = LoginPanelScript(words.data(), static_cast<int32_t>(words.size())) == words.data();
        std::exit(same && Original().empty() && Kept(kSlotPanel).empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "")
      << what;
}

TEST(SignupScripts, ScriptsThatAreNotThePanelComeBackUnchanged) {
#ifdef GTEST_FLAG_SET
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#else
  testing::FLAGS_gtest_death_test_style = "threadsafe";
#endif
  const std::vector<int16_t> panel = kvl::kit::OnlineLoginPanelScript();
  ExpectRefused(std::vector<int16_t>(panel.begin(), panel.end() - 1), "no closing 5");
  std::vector<int16_t> op4 = panel;
  op4.insert(op4.begin() + 10, {4, 0});  // a hit item after the panel's own window words
  ExpectRefused(op4, "op 4");
  std::vector<int16_t> op6 = panel;
  op6.insert(op6.begin() + 10, {6, 0, 0, 1, 1});
  ExpectRefused(op6, "op 6");
  std::vector<int16_t> two = panel;
  two.pop_back();
  const std::vector<int16_t> extra = kvl::kit::BankruptScript();
  two.insert(two.end(), extra.begin(), extra.end());
  ExpectRefused(two, "two top windows");
  std::vector<int16_t> other = panel;
  other[4] = 71;  // the panel's id
  ExpectRefused(other, "id 71");
  // The panel script itself is accepted in a fresh process too.
  EXPECT_EXIT(
      {
        const int16_t* kept = LoginPanelScript(panel.data(), 162);
        std::exit(kept != panel.data() && !Original().empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace signup_scripts_test
