// The staff, hiring-pool and research balance of the main balance table with the shipped
// defaults (`AllStaffConstants`, `PerGradeStaffConsts`, `PerTypeStaffConsts`, the five
// `*ConstsPerGrade` tables, `StaffPoolInfo`, `ResearchTech`, `ResearchCategories`, `Research` and
// the strike area's `FixedItemInfo` keys), and the five staff name tables of a language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/sam_text.h"

namespace kvl::kit {

class TextResources;

struct StaffPoolValues {
  int32_t avgGrade[5] = {2, 1, 1, 2, 1};
  int32_t beginning[5] = {5, 5, 5, 5, 2};
  int32_t max[5] = {6, 5, 6, 4, 3};
  int32_t minInPool[5] = {1, 1, 1, 1, 0};
  int32_t maxInPark[5] = {30, 15, 30, 15, 10};
  int32_t timeBetweenUpdates = 90, maxPerUpdate = 10, timeout = 120;
};
struct StrikeArea {
  int32_t startX = 56, startY = 56, sizeX = 16, sizeY = 16;
};

// Every staff and research group with the shipped values (the pool's may be given).
void StaffBalanceSam(SamText& s, const StaffPoolValues& pool = StaffPoolValues(), const StrikeArea& strike = StrikeArea());

// Only the staff's wages of that balance: each grade's base wage and each kind's pay multiplier.
void StaffWagesSam(SamText& s);
// The researchers' grades (work, ability, training), the lab's technology thresholds, the
// categories' efforts and its starting work load, as the shipped standard balance gives them.
void ResearchBalanceSam(SamText& s);

// Only the handymen's table of that balance: each grade's time a cleaning takes and how far off
// litter and dirty toilets are seen.
void HandymanWorkSam(SamText& s);

// The text table ids of the five name tables, by staff type (handyman, mechanic, entertainer,
// guard, researcher).
inline constexpr uint32_t kStaffNameTables[5] = {1011, 1012, 1013, 1014, 1015};
inline constexpr int kStaffNameRows = 35;
// The 35 names of a staff type's table.
std::vector<std::u16string> StaffNames(int type);
// The five tables into a language.
void AddStaffNameTables(TextResources& language);

}  // namespace kvl::kit
