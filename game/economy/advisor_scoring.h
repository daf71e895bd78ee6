// The advisor's scoring rules: the message table (one row per message: skip, category, game types,
// scorer, queue limit, responses, cycling), the advisor balance file, and the one shared scoring
// object that walks the table round robin, one scorer per turn, and answers the per-message
// questions of the queueing rules.
#pragma once

#include <cstdint>

#include "game/economy/advisor_request.h"
#include "game/shell/balance.h"

// One row of the message table.
struct AdvisorMessageRow {
  uint8_t skip;      // 1: the round robin passes it over
  uint8_t category;  // the balance file's MessageGroups entry
  uint8_t gameTypes; // 0 normal only, 1 easy only, 2 every game
  uint8_t maxInQueue;
  int16_t firstResponse;
  uint8_t numResponses;
  uint8_t cycling;
};
// The rows of messages 0 to 350; the writable form lets tests change a row's rules.
const AdvisorMessageRow* AdvisorMessageTable();
AdvisorMessageRow* AdvisorMessageRows();

// The advisor balance file's description ("data:advisor:advisor.sam").
extern const BalanceDescription gAdvisorBalanceDescription[];
extern const int gAdvisorBalanceDescriptionRows;
inline constexpr int kAdvisorBalanceSlots = 400;

class CAdvisorBalance : public CBalanceTableOf<kAdvisorBalanceSlots> {
 public:
  CAdvisorBalance() : CBalanceTableOf(gAdvisorBalanceDescription) {}
  // A key's value; 0 when the table has no such key.
  int32_t Value(const char* group, const char* field, int row = -1) const;
  float Real(const char* group, const char* field) const;
};

// What the scorers read of the park, asked by figure. The park's own answers come from the world;
// tests put a park of their own in its place.
enum class ParkFigure {
  ParkOpen,              // the world's park-closed flag is clear
  GatesOpen,
  DaysInGame,            // whole days since the session started
  MonthsInGame,          // whole months (30 days)
  ObjectsOfKind,         // a: the kind (0 rides, 1 shops, 2 sideshows, 3 features)
  TypesBuilt,            // a: the kind; built types of it (not all)
  TypesBuiltAll,         // a: the kind; built types counting every object
  ClosedOfKind,          // a: the kind
  TypesAvailable,        // a: the kind, 4 upgrades
  TypesLeftToResearch,   // a: the kind
  Staff,                 // a: the staff thing model, 0 every kind
  StaffWithPatrol,       // a: the model, 0 every kind
  StaffQuality,          // a: the model
  StaffTooTired,
  StaffForHire,          // a: the staff kind
  StaffHappiness,
  PatrolledPercent,      // a: the model; the area kind comes with it
  ResearcherAbility,
  MaxResearcherAbility,
  ResearchSpeed,         // a: the research category
  TrainingBudget,        // a: the staff kind
  HaveEverTrained,
  DaysSinceStaffHired,
  DaysSinceObjectBuilt,
  VisitorsInPark,
  VisitorsOutside,
  VisitorsEver,
  Thirsty,               // a: the threshold
  Hungry,                // a: the threshold
  NeedingToilet,         // a: the threshold
  WithBalloons,
  WithCostumes,
  HappinessUnder,        // a: the level; percentage of visitors
  Happiness,
  Busy,
  Misbehaving,           // a: 1 those that got away
  WornRides,             // a: the condition
  BrokenRides,
  LitteredPercent,
  DevelopedCells,
  Toilets,
  ClosedToilets,
  StaffRooms,
  ClosedStaffRooms,
  ToiletFilth,           // the average
  FilthiestToilet,       // found: the toilet
  CompleteOpinions,      // a: the category
  AverageOpinion,        // a: the category
  WorstValue,            // a: shop type 2, 3, 4, 0 every shop, -1 sideshows; found: the object
  WorstSatisfaction,
  BestValue,
  BestSatisfaction,
  UnconnectedQueue,      // found: the ride
  AverageExcitement,
  ScariestRide,          // found: the ride
  ParkValue,
  ObjectsPercent,        // of every object type, in the park
  BusLoadsHeld,
  BusLoad,               // a: steps back; -1 when not held
  WagesAverage,          // a: months; the average of the last a monthly wages
  IncomeAverage,         // a: months; likewise of the monthly income
  WagesMonths,           // a: months; the entries that average holds
  IncomeMonths,
  Balance,
  LoansBought,
  CheapestLoan,          // -1 none
  OutstandingOnLoan,     // a: the loan
  TotalOutstanding,
  LoanAvailable,
  DaysInRed,             // the span in the red, in days (fractions dropped)
  RedSpan100ns,          // the span in the red in 100-ns units, as a real
  ProfitThisYear,
  TicketsHeld,
  HaveLocalTicket,       // a: the local ticket
  MainBalance,           // a: see MainKey
  BusStop,
};
// The main balance keys the scorers read, for MainBalance.
enum MainKey { GT_VISITORS, GT_HAPPINESS, GT_HAPPY_PEOPLE, GT_PEOPLE_IN_PARK, GT_PROFIT_YEAR, MAX_HANDYMEN,
               MAX_MECHANICS, MAX_ENTERTAINERS, MAX_GUARDS, MAX_RESEARCHERS };

class CAdvisorPark {
 public:
  virtual ~CAdvisorPark() = default;
  virtual double Figure(ParkFigure figure, int a, ThingId* found);
};
// The park the scorers read: the world's unless a test set its own (null restores the world's).
CAdvisorPark& AdvisorPark();
void SetAdvisorPark(CAdvisorPark* park);

class CAdvisorScoring {
 public:
  CAdvisorScoring();
  ~CAdvisorScoring();
  CAdvisorScoring(const CAdvisorScoring&) = delete;
  CAdvisorScoring& operator=(const CAdvisorScoring&) = delete;

  int32_t GetScoreFor(AdvisorMessage m);
  int32_t LastMinuteCheck(AdvisorMessage m, ThingId& thing, uint32_t& value);
  AdvisorMessage GetHighestScoringFromNext(int32_t count);

  int32_t GetFirstResponseFor(AdvisorMessage m) const;
  int32_t GetNumResponsesFor(AdvisorMessage m) const;
  int32_t GetMaxDuplicatesInQueueFor(AdvisorMessage m) const;
  int32_t GetCyclingFor(AdvisorMessage m) const;
  int32_t GetMessageCategory(AdvisorMessage m) const;
  int32_t GetMinTimeFor(AdvisorMessage m) const;
  bool SayOnlyOnce(AdvisorMessage m) const;
  bool HasThisBeenKilledTooManyTimes(AdvisorMessage m, int32_t timesKilled) const;
  bool IsThisValidInTheCurrentMode(AdvisorMessage m) const;
  bool IsThisATutorialMessage(AdvisorMessage m) const;
  int32_t MinScoreForConsideration() const { return mBalance.Value("GeneralAdvisor", "MinScoreForConsideration"); }

  // The round robin's position as a module of a saved game: 1 on success, 0 on failure.
  int Save(void* stream);
  int Load(void* stream);

  // Scorers: one per message (shared ones serve ranges); 0 or less says nothing.
  int32_t Score(AdvisorMessage m);

  int32_t mNextToScore = 0;
  ThingId mFoundThing = 0;
  uint32_t mFoundSecondary = 0;
  CAdvisorBalance mBalance;

 private:
  const AdvisorMessageRow* Row(AdvisorMessage m) const;
  int32_t V(const char* group, const char* field) const { return mBalance.Value(group, field); }
};

// The shared scoring object, made (and "data:advisor:advisor.sam" loaded) on first use.
CAdvisorScoring& TheScoring();
// Drops the shared object so the next use makes it afresh (between parks in tests).
void ResetTheScoring();

// The game type the rules filter by (0 normal, 1 online, 2 easy).
int32_t AdvisorGameType();

// Puts the module's globals into their start state before a game starts.
void __sinit_AdvisorScoring_cpp();
