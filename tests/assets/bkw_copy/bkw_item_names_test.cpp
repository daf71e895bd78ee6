// Shown names of converted items: the bank's name through the table of item ids, the lobby fixtures'
// fixed names, and working names in title case.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_names.h"

namespace kvl::assets {
namespace {

// A decoded bank of 20 entries; the strings given replace "Name <n>".
BkwStrings Bank(const std::map<int, std::string>& strings, const std::set<int>& undecoded = {}) {
  // strings and decoded grow together, one element for each entry. An undecoded entry has an empty
  // string and a false flag even when a text was given for it.
  BkwStrings bank;
  bank.id = 1022;
  for (int i = 0; i < 20; ++i) {
    const auto it = strings.find(i);
    const bool decoded = undecoded.count(i) == 0;
    bank.strings.push_back(!decoded ? "" : it != strings.end() ? it->second : "Name " + std::to_string(i));
    bank.decoded.push_back(decoded);
  }
  return bank;
}

TEST(BkwItemNames, ShownNames) {
  // Rows of science: 1150 is 4+5, 1190 8+9, 1300 6, 1180 10+11, 1170 12+13, 1108 14, 1106 16.
  const BkwStrings bank = Bank({{4, "Roller-"},
                                {5, "Coaster"},
                                {8, "Big"},
                                {9, "Wheel"},
                                {6, "Carousel"},
                                {10, "The \"Best\""},
                                {11, "Ride"},
                                {12, std::string(40, 'a')},
                                {13, std::string(23, 'b')},
                                {14, std::string(63, 'c')},
                                {16, "Swing\nInfo.Id 1"}});
  // A row with one part has 0 as its second number, so entry 0 must be decoded for it although its
  // text is not used. Carousel therefore falls back to the working name, while Roller- and
  // Coaster, a row of two real numbers, still join.
  const BkwStrings noEntryZero = Bank({{4, "Roller-"}, {5, "Coaster"}, {6, "Carousel"}}, {0});
  struct Case {
    const char* what;
    const BkwStrings* bank;
    const char* world;
    int32_t id;
    std::string folder;
    std::string working;
    std::string shown;
    bool fromBank;
  };
  // A bank name must be shorter than 64 bytes: 40 letters, a blank and 23 letters make 64 and are
  // refused, 63 pass. A double quote or a line feed also rules it out, and the title-cased working
  // name follows. The bank comes before a fixture's name and the fixture's before the working
  // name; a working name with a control character gives an empty result.
  const std::vector<Case> cases = {
      {"hyphen joins", &bank, "science", 1150, "coaster", "coaster", "RollerCoaster", true},
      {"two parts", &bank, "science", 1190, "wheel", "big wheel", "Big Wheel", true},
      {"one part", &bank, "science", 1300, "carousel", "x", "Carousel", true},
      {"a double quote", &bank, "science", 1180, "best", "best ride", "Best Ride", false},
      {"64 bytes", &bank, "science", 1170, "long", "long one", "Long One", false},
      {"63 bytes", &bank, "science", 1108, "long", "long one", std::string(63, 'c'), true},
      {"a line feed", &bank, "science", 1106, "swing", "swing", "Swing", false},
      {"entry 0 undecoded, one part", &noEntryZero, "science", 1300, "carousel", "merry go round", "Merry Go Round",
       false},
      {"entry 0 undecoded, two parts", &noEntryZero, "science", 1150, "coaster", "x", "RollerCoaster", true},
      {"the id in another world", &bank, "water", 1150, "coaster", "loop", "Loop", false},
      {"no bank", nullptr, "science", 1150, "coaster", "loop", "Loop", false},
      {"a fixture", nullptr, "arabian", 1, "TICKBTH", "booth", "Ticket Booth", false},
      {"the bank before a fixture", &bank, "science", 1300, "tickbth", "booth", "Carousel", true},
      {"blanks stay", nullptr, "arabian", 1, "ab", "a  b", "A  B", false},
      {"a working name with a tab", nullptr, "arabian", 1, "ab", "a\tb", "", false},
      {"a working name with byte 127", nullptr, "arabian", 1, "ab", "a\x7f", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set to the opposite of what is expected, so the row passes only if the call writes the flag.
    bool fromBank = !c.fromBank;
    EXPECT_EQ(BkwShownName(c.bank, c.world, c.id, c.folder, c.working, fromBank), c.shown);
    EXPECT_EQ(fromBank, c.fromBank);
  }
}

TEST(BkwItemNames, TitleCaseJoinAndTables) {
  // Words are told apart by their capitals: UFO and HA stay as they are, but in HAunted the second
  // capital stands before a small letter and is made small. A capital further on, as in mcDonald,
  // is kept, and so are blanks.
  const std::vector<std::pair<std::string, std::string>> titles = {
      {"big wheel", "Big Wheel"}, {"HAunted house", "Haunted House"}, {"UFO ride", "UFO Ride"},
      {"mcDonald", "McDonald"},   {"  lead  ", "  Lead  "},           {"hAunted", "Haunted"},
      {"HA", "HA"},               {"Ab", "Ab"},                       {"", ""}};
  for (const auto& [in, out] : titles) EXPECT_EQ(BkwTitleCase(in), out) << in;

  // With no second part the hyphen that would have joined the two is dropped.
  EXPECT_EQ(JoinBkwName("Roller-", ""), "Roller");
  EXPECT_EQ(JoinBkwName("Big", ""), "Big");

  EXPECT_EQ(BkwFixtureName("Install1"), "Installation 1");
  EXPECT_EQ(BkwFixtureName("sealout"), "Seals");
  // A folder that is no known fixture gives no value, which lets the caller go on to the working
  // name.
  EXPECT_FALSE(BkwFixtureName("ticket"));

  uint16_t first = 0, second = 0;
  ASSERT_TRUE(BkwNameRows("arabian", 3503, first, second));
  EXPECT_EQ(first, 523);
  // 0 in the second number marks a name of one part; the row for 2499 below has two.
  EXPECT_EQ(second, 0);
  ASSERT_TRUE(BkwNameRows("water", 2499, first, second));
  EXPECT_EQ(first, 287);
  EXPECT_EQ(second, 288);
  // The world's name has to match in case, unlike the paths of a copy.
  EXPECT_FALSE(BkwNameRows("Water", 2499, first, second));
  // No world names an id twice, and every string number lies in the object-names bank.
  std::set<std::pair<std::string, int32_t>> seen;
  for (const BkwNameRow& row : kBkwNameRows) {
    // insert reports false for a pair already in the set, so a repeated id within one world fails
    // here, while the same id in two worlds passes.
    EXPECT_TRUE(seen.insert({row.world, row.id}).second) << row.world << " " << row.id;
    EXPECT_LT(row.first, 556);
    EXPECT_LT(row.second, 556);
  }
}

}  // namespace
}  // namespace kvl::assets
