/*
 * Writes staff and research balance values as rows and lines of a SamText, and makes up the names
 * for the staff name tables. Arrays of five run in parallel, indexed by grade or by staff type, so
 * an entry's place matters as much as its value. StaffBalanceSam writes the full set and calls
 * ResearchBalanceSam for its part. StaffWagesSam and HandymanWorkSam write subsets from the same
 * constants, which keeps the small and full balances in step.
 */
#include "tests/kit/staff_sam.h"

#include "tests/kit/text_resources.h"

namespace kvl::kit {

namespace {

using F = SamText::Fields;

// Fields hold text, so integers pass through here. Fractions such as "0.2" are kept as strings,
// because std::to_string would write 0.200000.
std::string N(int32_t v) { return std::to_string(v); }

// In staff type order, like kMultiplier and the arrays of StaffPoolValues. The words become part
// of key names, so index 1 gives "AvgGradeOfMechanics" and "MaxMechanicsInPark".
const char* const kPlural[5] = {"Handymen", "Mechanics", "Entertainers", "Guards", "Researchers"};

// The shipped wages: a grade's base wage times a kind's multiplier.
const int32_t kWage[5] = {4, 5, 6, 8, 12}, kMultiplier[5] = {10, 30, 15, 20, 35};
// The handymen's: turns a cleaning takes, and the cells within which litter and toilets are seen.
const int32_t kHandymanWork[5] = {40, 30, 20, 10, 5}, kHandymanRange[5] = {2, 3, 3, 4, 5};

}  // namespace

// Grade and type rows stay separate and the product is not written: a mechanic (type 1) in grade
// row 2 comes to 6 * 30 = 180.
void StaffWagesSam(SamText& s) {
  for (uint32_t g = 0; g < 5; ++g) s.Row("PerGradeStaffConsts", g, {{"BaseWage", N(kWage[g])}});
  for (uint32_t t = 0; t < 5; ++t) s.Row("PerTypeStaffConsts", t, {{"PayMultiplier", N(kMultiplier[t])}});
}

void HandymanWorkSam(SamText& s) {
  for (uint32_t g = 0; g < 5; ++g)
    s.Row("HandymanConstsPerGrade", g, {{"WorkDuration", N(kHandymanWork[g])}, {"DetectionRange", N(kHandymanRange[g])}});
}

void ResearchBalanceSam(SamText& s) {
  const int32_t work[5] = {10, 20, 30, 40, 50}, ability[5] = {2, 3, 4, 5, 6}, training[5] = {8, 12, 15, 18, 0};
  for (uint32_t g = 0; g < 5; ++g)
    s.Row(
        "ResearcherConstsPerGrade", g,
        {{"WorkDuration", N(work[g])}, {"ResearchAbility", N(ability[g])}, {"PoundsPerTrainingPoint", N(training[g])}});
  const int32_t tech[5] = {0, 0, 80, 85, 85};
  for (uint32_t g = 0; g < 5; ++g) s.Row("ResearchTech", g, {{"PercentageForThisTech", N(tech[g])}});
  // These add up to 170, so they are not shares of a hundred.
  const int32_t effort[5] = {100, 15, 30, 15, 10};
  for (uint32_t c = 0; c < 5; ++c) s.Row("ResearchCategories", c, {{"Effort", N(effort[c])}});
  s.Line("Research", {}, {{"StartingWorkLoad", "85"}});
}

void StaffBalanceSam(SamText& s, const StaffPoolValues& pool, const StrikeArea& strike) {
  s.Line("AllStaffConstants", {}, {{"RestLevel", "1"}, {"HappyHitCosNoRestArea", "2"}});
  const int32_t idle[5] = {40, 30, 20, 10, 5};
  const char* const recuperation[5] = {"0.2", "0.3", "0.4", "0.5", "0.75"};
  const char* const happiness[5] = {"1.0", "2.0", "2.0", "3.0", "3.0"};
  // The base wage is written again here, not through StaffWagesSam, so that each grade has one row
  // with all four fields.
  for (uint32_t g = 0; g < 5; ++g)
    s.Row("PerGradeStaffConsts", g,
          {{"BaseWage", N(kWage[g])}, {"IdleDuration", N(idle[g])}, {"RecuperationRate", recuperation[g]},
           {"HappinessRecuperationRate", happiness[g]}});
  for (uint32_t t = 0; t < 5; ++t) s.Row("PerTypeStaffConsts", t, {{"PayMultiplier", N(kMultiplier[t])}});
  // Shared by handymen, mechanics, entertainers and guards; researchers have their own costs in
  // ResearchBalanceSam.
  const int32_t training[5] = {5, 8, 12, 15, 0};
  const int32_t mechanicWork[5] = {80, 60, 40, 30, 20};
  // showWork serves both entertainers and guards, so a change to it alters both tables.
  const int32_t showWork[5] = {10, 20, 30, 50, 75}, activation[5] = {3, 3, 4, 4, 5};
  for (uint32_t g = 0; g < 5; ++g) {
    s.Row("HandymanConstsPerGrade", g,
          {{"WorkDuration", N(kHandymanWork[g])}, {"DetectionRange", N(kHandymanRange[g])},
           {"PoundsPerTrainingPoint", N(training[g])}});
    s.Row("MechanicConstsPerGrade", g, {{"WorkDuration", N(mechanicWork[g])}, {"PoundsPerTrainingPoint", N(training[g])}});
    s.Row("EntertainerConstsPerGrade", g,
          {{"WorkDuration", N(showWork[g])}, {"ActivationDistance", N(activation[g])},
           {"PoundsPerTrainingPoint", N(training[g])}});
    s.Row("GuardConstsPerGrade", g, {{"WorkDuration", N(showWork[g])}, {"PoundsPerTrainingPoint", N(training[g])}});
  }
  // One list per kind of key, filled side by side in one pass over the staff types, then each
  // written as its own StaffPoolInfo line.
  F grades, beginning, maxima, minima, inPark;
  for (int k = 0; k < 5; ++k) {
    const std::string p = kPlural[k];
    grades.emplace_back("AvgGradeOf" + p, N(pool.avgGrade[k]));
    beginning.emplace_back("BeginningNumberOf" + p, N(pool.beginning[k]));
    maxima.emplace_back("Max" + p, N(pool.max[k]));
    minima.emplace_back("Min" + p + "InPool", N(pool.minInPool[k]));
    inPark.emplace_back("Max" + p + "InPark", N(pool.maxInPark[k]));
  }
  for (const F* fields : {&grades, &beginning, &maxima, &minima, &inPark}) s.Line("StaffPoolInfo", {}, *fields);
  s.Line("StaffPoolInfo", {},
         {{"TimeBetweenStaffUpdates", N(pool.timeBetweenUpdates)}, {"MaxNumberOfStaffPerUpdate", N(pool.maxPerUpdate)},
          {"StaffTimeoutTime", N(pool.timeout)}});
  ResearchBalanceSam(s);
  s.Line("FixedItemInfo", {},
         {{"StrikeAreaStartX", N(strike.startX)}, {"StrikeAreaStartY", N(strike.startY)},
          {"StrikeAreaSizeX", N(strike.sizeX)}, {"StrikeAreaSizeY", N(strike.sizeY)}});
}

// A type outside 0 to 4 gets the names of type 0 instead of reading past kKind.
std::vector<std::u16string> StaffNames(int type) {
  static const char16_t* const kFirst[7] = {u"Alder", u"Brook", u"Cedar", u"Dale", u"Elm", u"Fern", u"Glen"};
  static const char16_t* const kKind[5] = {u"Sweep", u"Spanner", u"Juggle", u"Watch", u"Flask"};
  std::vector<std::u16string> names;
  // The first name repeats every 7 rows and the letter changes just then, so 7 names times the
  // letters A to E give 35 different rows: row 17 takes 17 % 7 = 3, "Dale", and 17 / 7 = 2, "C".
  // The cast is needed because u'A' + i / 7 is an int, which cannot be appended to a u16string.
  for (int i = 0; i < kStaffNameRows; ++i)
    names.push_back(std::u16string(kFirst[i % 7]) + u" " + kKind[type < 0 || type > 4 ? 0 : type] + u" " +
                    static_cast<char16_t>(u'A' + i / 7));
  return names;
}

void AddStaffNameTables(TextResources& language) {
  for (int type = 0; type < 5; ++type) {
    const std::vector<std::u16string> names = StaffNames(type);
    for (uint32_t row = 0; row < names.size(); ++row) language.Text(kStaffNameTables[type], row, names[row]);
  }
}

}  // namespace kvl::kit
