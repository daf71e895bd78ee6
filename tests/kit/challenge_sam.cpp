/*
 * Turns challenge and golden-ticket values into balance text by writing settings and rows to the
 * caller's SamText. ChallengesSam and ChallengeBalanceSam both use the group name Challenges, the
 * first for numbered rows and the second for single settings. Values go out as given, with no
 * range checks.
 */
#include "tests/kit/challenge_sam.h"

#include <string>

namespace kvl::kit {

namespace {
// Row takes its values as text, unlike Set below.
std::string N(int32_t v) { return std::to_string(v); }
}  // namespace

void ChallengesSam(SamText& s, const std::vector<ChallengeRow>& rows) {
  // The row number comes from the entry and not from its place in the list, so rows may leave
  // gaps.
  for (const ChallengeRow& r : rows)
    s.Row("Challenges", r.row,
          {{"Type", N(r.type)}, {"FollowupType", N(r.followupType)}, {"TargetTime", N(r.targetTime)},
           {"TargetVal", N(r.targetVal)}, {"TargetObj", N(r.targetObj)}, {"TargetObj2", N(r.targetObj2)},
           {"TargetStaffType", N(r.targetStaffType)}, {"Prize", N(r.prize)},
           {"CheckAtEndOnly", N(r.checkAtEndOnly)}, {"Independent", N(r.independent)}});
}

void ChallengeBalanceSam(SamText& s, const ChallengeSettings& settings) {
  s.Set("Challenges.DaysAfterCompletedChallenge", settings.daysAfterCompleted);
  s.Set("Challenges.DaysAfterDeclinedChallenge", settings.daysAfterDeclined);
  s.Set("Challenges.DaysUntilFirstChallenge", settings.daysUntilFirst);
  s.Set("Challenges.DeclinesToForfeit", settings.declinesToForfeit);
  s.Set("Challenges.ShortTimeLeftWarningAt", settings.shortTimeLeftWarningAt);
  // Here the place in the list is the row: levelRows {4, 9} writes ChallengeType 4 in row 0 and 9
  // in row 1, and an empty list writes none.
  for (uint32_t i = 0; i < settings.levelRows.size(); ++i)
    s.Row("ChallengesInThisLevel", i, {{"ChallengeType", N(settings.levelRows[i])}});
}

void GoldenTicketSam(SamText& s, const GoldenTicketValues& v) {
  s.Set("GoldenTicketLocal.Visitors", v.visitors);
  s.Set("GoldenTicketLocal.PeopleInPark", v.peopleInPark);
  s.Set("GoldenTicketLocal.Happiness", v.happiness);
  s.Set("GoldenTicketLocal.AtLeastThisManyHappyPeople", v.happyPeople);
  s.Set("GoldenTicketLocal.ProfitYear", v.profitYear);
  s.Set("GoldenTicketLocal.RecentVisitors", v.recentVisitors);
  s.Set("GoldenTicketLocal.RecentVisitorMonths", v.recentVisitorMonths);
  s.Set("GoldenTicketGlobal.CoasterHeight", v.coasterHeight);
  s.Set("GoldenTicketGlobal.GokartExcitement", v.gokartExcitement);
  s.Set("GoldenTicketGlobal.WaterLength", v.waterLength);
  s.Set("GoldenTicketGlobal.MinCellsOwned", v.minCellsOwned);
  s.Set("GoldenTicketGlobal.MinCellsCovered", v.minCellsCovered);
}

}  // namespace kvl::kit
