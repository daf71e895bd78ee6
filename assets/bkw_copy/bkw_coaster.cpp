/*
 * Looks up a few known fields in a coaster's settings text and records the wanted changes as drop
 * keys and extra lines in the caller's options. The text itself is not altered here. Each rewrite
 * returns a description of what it recorded, and an empty one means it left the options alone.
 */
#include "assets/bkw_copy/bkw_coaster.h"

#include <sstream>

namespace kvl::assets {

namespace {

const char kType[] = "sCoasterType";
constexpr int kSelects = 20;
constexpr std::array<const char*, 8> kRanges = {"fSpeedRangeMin", "fSpeedRangeMax", "fDirectionRangeMin",
                                                "fDirectionRangeMax", "fPitchRangeMin", "fPitchRangeMax",
                                                "fBankRangeMin", "fBankRangeMax"};

struct Select {
  // Stays -1 until a matching select is found, which the final check in FixTroughBelt relies on.
  int number = -1;
  int32_t crossSection = 0;
};

}  // namespace

std::string DropCoasterSpeedLimits(const std::string& coasterText, BkwSamOptions& options) {
  std::ostringstream text;
  bool any = false;
  for (const char* field : kCoasterSpeedLimits) {
    float value = 0;
    if (!BkwSamFloat(coasterText, kType, field, value)) continue;
    options.dropKeys.push_back(std::string(kType) + "." + field);
    if (any) text << ", ";
    text << field << " " << static_cast<double>(value);
    any = true;
  }
  return text.str();
}

// Example: with winch section 2, climb select 3 on section 5 and rest select 0 on section 2,
// select 3 gets 2, select 0 gets 5 and the winch key is dropped.
std::string FixTroughBelt(const std::string& coasterText, BkwSamOptions& options) {
  int32_t trough = 0;
  int32_t winch = 0;
  if (!BkwSamInteger(coasterText, kType, "bSpecialIsTrough", trough) || trough != 1) return {};
  if (!BkwSamInteger(coasterText, kType, "uiWinchCrossSection", winch) || winch == 0) return {};

  Select climb, rest;
  for (int i = 0; i < kSelects; ++i) {
    const std::string group = "asCrossSectionSelects[" + std::to_string(i) + "]";
    int32_t crossSection = 0;
    if (!BkwSamInteger(coasterText, group, "usCrossSectionIndex", crossSection)) continue;
    int ranges = 0;
    float value = 0;
    // All eight ranges are counted, so a select that also limits speed, direction or bank cannot
    // pass for a plain climb.
    for (const char* field : kRanges) ranges += BkwSamFloat(coasterText, group, field, value) ? 1 : 0;
    float pitchMin = 0, pitchMax = 0;
    const bool hasMin = BkwSamFloat(coasterText, group, "fPitchRangeMin", pitchMin);
    const bool hasMax = hasMin && BkwSamFloat(coasterText, group, "fPitchRangeMax", pitchMax);
    if (ranges == 0) {
      rest = {i, crossSection};
    } else if (ranges == 2 && hasMin && hasMax && pitchMin < 0 && pitchMax <= 0) {
      climb = {i, crossSection};
    } else {
      return {};  // a select of another kind: the coaster is not the trough this rewrite knows
    }
  }
  // Checked before options is touched: the winch must share the rest section and the climbs must
  // use another, or there is nothing to swap.
  if (climb.number < 0 || rest.number < 0 || rest.crossSection != winch || climb.crossSection == winch) return {};

  options.extraLines.push_back("asCrossSectionSelects[" + std::to_string(climb.number) + "].usCrossSectionIndex " +
                               std::to_string(winch));
  options.extraLines.push_back("asCrossSectionSelects[" + std::to_string(rest.number) + "].usCrossSectionIndex " +
                               std::to_string(climb.crossSection));
  options.dropKeys.push_back(std::string(kType) + ".uiWinchCrossSection");
  return "climbs showed cross section " + std::to_string(climb.crossSection) + " and the rest and the lift " +
         std::to_string(winch);
}

}  // namespace kvl::assets
