// Balance text of challenges and golden tickets: the rows of "data:challenges.sam", and the main
// balance groups Challenges, ChallengesInThisLevel, GoldenTicketLocal and GoldenTicketGlobal.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/sam_text.h"

namespace kvl::kit {

// One row of the challenges file.
struct ChallengeRow {
  uint32_t row = 1;
  int32_t type = 0, followupType = 0, targetTime = 0, targetVal = 0, targetObj = 0, targetObj2 = 0;
  int32_t targetStaffType = 0, prize = 0, checkAtEndOnly = 0, independent = 1;
};
void ChallengesSam(SamText& s, const std::vector<ChallengeRow>& rows);

// The main balance's challenge settings and the rows of the file this level offers, in order.
struct ChallengeSettings {
  int32_t daysUntilFirst = 2, daysAfterCompleted = 5, daysAfterDeclined = 3, declinesToForfeit = 2;
  int32_t shortTimeLeftWarningAt = 20;
  std::vector<int32_t> levelRows;
};
void ChallengeBalanceSam(SamText& s, const ChallengeSettings& settings);

// The golden-ticket thresholds of a world (the values of the standard balance by default).
struct GoldenTicketValues {
  int32_t visitors = 1000, peopleInPark = 250, happiness = 80, happyPeople = 150, profitYear = 20000;
  int32_t recentVisitors = 400, recentVisitorMonths = 6;
  int32_t coasterHeight = 105, gokartExcitement = 90, waterLength = 50, minCellsOwned = 3000,
          minCellsCovered = 2000;
};
void GoldenTicketSam(SamText& s, const GoldenTicketValues& values);

}  // namespace kvl::kit
