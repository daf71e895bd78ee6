// A converted coaster's settings: its own speed limits left out, a trough coaster's belt and water swapped.
#include "assets/bkw_copy/bkw_coaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvl::assets {
namespace {

using Strings = std::vector<std::string>;

// A trough coaster whose select 0 is the rest (cross section 4) and select 1 the climb (7), winch 4.
std::string Trough(const std::string& climbExtra = "", const std::string& winch = "4",
                   const std::string& pitchMax = "0") {
  // With the defaults the winch's cross section equals select 0's and the climb's pitch range ends
  // at 0, so the swap applies. Each argument breaks one of these conditions; climbExtra lands
  // after the last line and must bring its own line ends.
  return "sCoasterType.bSpecialIsTrough 1\n"
         "sCoasterType.uiWinchCrossSection " + winch + "\n"
         "asCrossSectionSelects[0].usCrossSectionIndex 4\n"
         "asCrossSectionSelects[1].usCrossSectionIndex 7\n"
         "asCrossSectionSelects[1].fPitchRangeMin -90\n"
         "asCrossSectionSelects[1].fPitchRangeMax " + pitchMax + "\n" + climbExtra;
}

TEST(BkwCoasterSettings, SpeedLimitsAndTroughBelt) {
  // The two selects trade their values: select 1 goes from 7 to 4 and select 0 from 4 to 7. The
  // lines are compared as a list, so select 1 has to come first.
  const Strings swapped = {"asCrossSectionSelects[1].usCrossSectionIndex 4",
                           "asCrossSectionSelects[0].usCrossSectionIndex 7"};
  const std::string swapText = "climbs showed cross section 7 and the rest and the lift 4";
  // dropKeys and extraLines hold what both calls add together, while speed and trough are the text
  // each call returns, empty when it changed nothing.
  struct Case {
    const char* what;
    std::string text;
    Strings dropKeys;
    Strings extraLines;
    std::string speed;
    std::string trough;
  };
  // The speed keys come out with the minimum first even where the text names the maximum first.
  // The rows after the swaps each spoil one condition, such as winch 5 against a rest of 4, and
  // expect no key dropped and no line added.
  const std::vector<Case> cases = {
      {"nothing to do", "sCoasterType.fGravity 9.8\n", {}, {}, "", ""},
      {"the top speed only", "sCoasterType.fMaxSpeedAtMaxSetting 30\n", {"sCoasterType.fMaxSpeedAtMaxSetting"}, {},
       "fMaxSpeedAtMaxSetting 30", ""},
      {"both speeds in table order",
       "sCoasterType.fMaxSpeedAtMaxSetting 30\nsCoasterType.fMaxSpeedAtMinSetting 12.5\n",
       {"sCoasterType.fMaxSpeedAtMinSetting", "sCoasterType.fMaxSpeedAtMaxSetting"}, {},
       "fMaxSpeedAtMinSetting 12.5, fMaxSpeedAtMaxSetting 30", ""},
      {"the trough swapped", Trough(), {"sCoasterType.uiWinchCrossSection"}, swapped, "", swapText},
      {"speeds and trough", Trough() + "sCoasterType.fMaxSpeedAtMinSetting 20\n",
       {"sCoasterType.fMaxSpeedAtMinSetting", "sCoasterType.uiWinchCrossSection"}, swapped,
       "fMaxSpeedAtMinSetting 20", swapText},
      {"winch 0", Trough("", "0"), {}, {}, "", ""},
      {"no winch", "sCoasterType.bSpecialIsTrough 1\nasCrossSectionSelects[0].usCrossSectionIndex 4\n", {}, {}, "", ""},
      {"no trough flag", Trough().substr(Trough().find('\n') + 1), {}, {}, "", ""},
      {"climb pitch reaching 5", Trough("", "4", "5"), {}, {}, "", ""},
      {"a third range on the climb", Trough("asCrossSectionSelects[1].fBankRangeMin 0\n"), {}, {}, "", ""},
      {"a select of speed ranges only",
       Trough("asCrossSectionSelects[2].usCrossSectionIndex 3\nasCrossSectionSelects[2].fSpeedRangeMin 0\n"
              "asCrossSectionSelects[2].fSpeedRangeMax 9\n"),
       {}, {}, "", ""},
      {"rest differs from the winch", Trough("", "5"), {}, {}, "", ""},
      {"climb equals the winch", Trough("", "7"), {}, {}, "", ""},
      {"select 20 is never read", Trough("asCrossSectionSelects[20].usCrossSectionIndex 3\n"
                                         "asCrossSectionSelects[20].fBankRangeMin 1\n"),
       {"sCoasterType.uiWinchCrossSection"}, swapped, "", swapText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh options for each row, because both calls append to the same lists.
    BkwSamOptions options;
    // The speed limits go first, which puts their keys ahead of the winch's in dropKeys, as the
    // row with speeds and trough expects.
    EXPECT_EQ(DropCoasterSpeedLimits(c.text, options), c.speed);
    EXPECT_EQ(FixTroughBelt(c.text, options), c.trough);
    EXPECT_EQ(options.dropKeys, c.dropKeys);
    EXPECT_EQ(options.extraLines, c.extraLines);
  }
}

}  // namespace
}  // namespace kvl::assets
