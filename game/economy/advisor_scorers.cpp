// The advisor's scorers: one rule per message (shared rules serve ranges told by number), each
// reading the park through its figures and its own keys of the advisor balance file.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "game/economy/advisor_scoring.h"

namespace {

// Staff figures take these model numbers as their argument. A few rules pass 0 instead, where the
// question is about staff as a whole and not one model.
constexpr int kMechanic = 4, kHandyman = 5, kEntertainer = 6, kGuard = 7, kResearcher = 8;
// Argument for the object and research figures. kUpgrades is used here only with TypesAvailable
// and ResearchSpeed; the first four also go to the figures for built types and remaining research.
constexpr int kRides = 0, kShops = 1, kSideshows = 2, kFeatures = 3, kUpgrades = 4;
// Staff kinds by thing model (the training budgets and the hiring pool count by kind).
int KindOf(int model) {
  // This order differs from the model numbers: handyman 5 becomes 0 and mechanic 4 becomes 1.
  // Anything unlisted, researchers included, becomes 4, so a kind and a model must never be
  // swapped in a figure call.
  switch (model) {
    case kHandyman: return 0;
    case kMechanic: return 1;
    case kEntertainer: return 2;
    case kGuard: return 3;
    default: return 4;
  }
}

// Passes no place for an object, so rules that must hand on a ride, shop or toilet call Figure
// directly instead.
double F(ParkFigure f, int a = 0) { return AdvisorPark().Figure(f, a, nullptr); }
// Drops the fraction towards zero, so 79.9 reads as 79. The cast has no range check, which is why
// a figure that can outgrow 32 bits, such as RedSpan100ns, is read through F.
int32_t N(ParkFigure f, int a = 0) { return static_cast<int32_t>(F(f, a)); }

// A single-precision product compared with a whole number: truncated, held at the 32-bit limits.
int32_t Whole(float v) {
  // NaN fails both comparisons below, and casting it to an integer is undefined, so it has to be
  // caught first.
  if (std::isnan(v)) return 0;
  // As a float this constant rounds up to 2147483648, so the test catches every value too large
  // for the cast; the largest float below it still fits.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The five staff groups in the message order: mechanics, handymen, guards, entertainers, researchers.
constexpr const char* kStaffNames[5] = {"Mechanics", "Handymen", "Guards", "Entertainers", "Researchers"};
// Parallel to kStaffNames: both are indexed by the same offset from message 28, so reordering one
// without the other would pair a group name with the wrong staff.
constexpr int kStaffModels[5] = {kMechanic, kHandyman, kGuard, kEntertainer, kResearcher};

}  // namespace

// Judges one message against the park as it stands now; 0 means there is nothing to say. Single
// messages are settled in the switch, and regular ranges after it by arithmetic on the number.
// Rules about a particular object or bus stop also leave it in mFoundThing or mFoundSecondary.
// Those two are not cleared here, so after a rule that doesn't write them they still hold what an
// earlier call left.
int32_t CAdvisorScoring::Score(AdvisorMessage m) {
  // ParkOpen and GatesOpen are separate figures. Rules that use this flag and rules that read
  // GatesOpen themselves are not interchangeable.
  const bool open = F(ParkFigure::ParkOpen) != 0;
  auto staff = [](int model) { return N(ParkFigure::Staff, model); };
  auto built = [](int kind) { return N(ParkFigure::TypesBuilt, kind); };
  auto count = [](int kind) { return N(ParkFigure::ObjectsOfKind, kind); };
  // Keeps hiring advice back until DaysForStaff have passed since the last hire, so that it
  // doesn't follow straight on the player's own action. Exactly that many days is enough.
  auto waitedStaff = [this] { return N(ParkFigure::DaysSinceStaffHired) >= V("WaitingTimes", "DaysForStaff"); };
  // The same delay for building advice, counted from the last object built.
  auto waitedObjects = [this] {
    return N(ParkFigure::DaysSinceObjectBuilt) >= V("WaitingTimes", "DaysForObjects");
  };
  auto days = [] { return N(ParkFigure::DaysInGame); };
  auto months = [] { return N(ParkFigure::MonthsInGame); };
  // Shared scratch space for group names put together at run time. Each user formats it before
  // reading it, so nothing may rely on its content across rules. The longest name built here,
  // StaffVeryUnhappyEntertainers, takes 28 characters and the terminator.
  char group[64];

  // Patrol areas of one kind: the share of the kind that has one (18, 20, 23, 26).
  auto setArea = [&](const char* g, int model) -> int32_t {
    const int32_t n = staff(model);
    // The test for no staff stands on its own because AtLeastThisMany may be 0, and the next line
    // divides by n.
    if (months() < V(g, "MonthsIntoGameForConsideration") || n < V(g, "AtLeastThisMany") || n == 0) return 0;
    const int32_t pct = N(ParkFigure::StaffWithPatrol, model) * 100 / n;
    if (pct > V(g, "DontBotherIfPatrolledUp")) return 0;
    // The score grows with the share lacking an area: 3 of 10 mechanics with patrols gives 30
    // percent, so at 2 points each the result is 70 * 2 = 140.
    return V(g, "ScorePerUnpatrolledPct") * (100 - pct);
  };
  // Here the Score key is a floor and not the result. With 40 percent patrolled and 2 points per
  // uncovered percent the product is 120; a Score of 100 lets 120 through, while 150 turns it into
  // 0.
  auto coverage = [&](const char* g, int model) -> int32_t {
    const int32_t s = (100 - N(ParkFigure::PatrolledPercent, model)) * V(g, "ScorePerNonCoveredPercent");
    return s >= V(g, "Score") ? s : 0;
  };
  // Few types of a kind built among those available (60, 71, 75, 79).
  auto poorSelection = [&](const char* g, const char* more, int kind) -> int32_t {
    const int32_t a = N(ParkFigure::TypesAvailable, kind);
    // No available types would mean dividing by zero below. The count of objects is tested as well
    // as the types, so a park with few objects of the kind isn't told that its selection is poor.
    if (a == 0 || !waitedObjects() || count(kind) < V(g, more)) return 0;
    // A whole percentage: 3 types built of 8 available gives 37, which scores when PoorerThan is
    // 38 or more. The comparison is unsigned, so that key must not be negative.
    return static_cast<uint32_t>(built(kind) * 100) / static_cast<uint32_t>(a) <
                   static_cast<uint32_t>(V(g, "PoorerThan"))
               ? V(g, "Score")
               : 0;
  };
  // Every available type of a kind built and more to research, but nobody researching (61, 72, 76).
  auto researchMore = [&](const char* g, int kind) -> int32_t {
    const int32_t b = built(kind);
    // Without the test on b, a kind with nothing built and nothing available would pass the
    // equality on the next line as 0 == 0.
    if (staff(kResearcher) < 1 || b == 0 || N(ParkFigure::TypesLeftToResearch, kind) == 0) return 0;
    if (N(ParkFigure::ResearchSpeed, kind) != 0 || b != N(ParkFigure::TypesAvailable, kind)) return 0;
    return V(g, "Score");
  };
  auto closedShare = [&](const char* g, int kind) -> int32_t {
    const int32_t n = count(kind);
    if (n < 1) return 0;
    // The share is truncated and must exceed the limit: 3 closed of 8 is 37 percent, so a limit of
    // 37 stays silent and 36 scores.
    return N(ParkFigure::ClosedOfKind, kind) * 100 / n > V(g, "MoreThanThisPercentClosed") ? V(g, "Score") : 0;
  };
  // The worst or best priced object of a kind (238 to 257): the object and its value are handed on.
  auto pricing = [&](ParkFigure figure, int kindIndex, const char* suffix, const char* bound, int sign) -> int32_t {
    // Both tables follow the message order inside each range of five, so 238, 243, 248 and 253 are
    // all about food. Sideshows have no shop type, so -1 is passed for them.
    static constexpr const char* kKinds[5] = {"Food", "Shops", "Restaurant", "Drinks", "Sideshows"};
    static constexpr int kShopTypes[5] = {2, 0, 3, 4, -1};
    snprintf(group, sizeof group, "%s%s", kKinds[kindIndex], suffix);
    ThingId object = 0;
    const int32_t v = static_cast<int32_t>(AdvisorPark().Figure(figure, kShopTypes[kindIndex], &object));
    if (object == 0) return 0;
    const int32_t limit = V(group, bound);
    // A negative sign looks for values below the limit, a positive one for values above it. A
    // value equal to the limit scores nothing either way.
    if (sign < 0 ? !(v < limit) : !(v > limit)) return 0;
    // Handed on only once the bound is passed, so a silent rule leaves both fields as they were.
    mFoundSecondary = static_cast<uint32_t>(v);
    mFoundThing = object;
    // Points are paid for the distance from the limit: a limit of 40, a value of 25 and 2 points
    // each gives 15 * 2 = 30.
    return (sign < 0 ? limit - v : v - limit) * V(group, "ScorePerPoint");
  };
  // The filthiest toilet is handed on whatever the score (86 to 89).
  auto dirty = [&](bool withHandyman, const char* g, int32_t low, int32_t high) -> int32_t {
    // Messages come in pairs, with and without a handyman, so at most one of each pair can pass.
    // When this test fails, mFoundThing is left untouched.
    if (!open || (staff(kHandyman) > 0) != withHandyman) return 0;
    ThingId toilet = 0;
    // Only the object is wanted from this call, so its number is ignored; the filth itself comes
    // from ToiletFilth below.
    AdvisorPark().Figure(ParkFigure::FilthiestToilet, 0, &toilet);
    // Written before the null test on purpose of the rule above: with no toilet to report, an
    // object left by an earlier rule is replaced by 0.
    mFoundThing = toilet;
    if (toilet == 0) return 0;
    const int32_t a = N(ParkFigure::ToiletFilth);
    if (a < low || a > high) return 0;
    return a * V(g, "PointsPerFilthPct");
  };
  // Requires that no loan is left to take. While one is available, a negative balance belongs to
  // message 102 instead, so 102 and 103 to 105 never score together.
  auto inTheRed = [&]() { return N(ParkFigure::Balance) < 0 && N(ParkFigure::LoanAvailable) == 0; };
  auto mainKey = [](MainKey k) { return N(ParkFigure::MainBalance, k); };

  // Every case returns; only the default breaks out, to the number ranges below. A number listed
  // here therefore never reaches those ranges.
  switch (m) {
    case 0: return V("Welcome", "Score");
    case 1:
      // Opening is only suggested when there is at least one ride or sideshow for the visitors to
      // use. The score is per person outside, so with nobody waiting it is 0.
      if (F(ParkFigure::GatesOpen) != 0 || (count(kRides) < 1 && count(kSideshows) < 1)) return 0;
      return N(ParkFigure::VisitorsOutside) * V("OpenPark", "ScorePerWaitingPerson");
    case 2:
      if (F(ParkFigure::GatesOpen) == 0 || count(kRides) != 0 || count(kSideshows) != 0) return 0;
      return V("ClosePark", "Score");
    case 3:
      // The threshold is narrowed to 8 bits before the figure sees it, so the key has to stay
      // within 0 to 255; 300 would arrive as 44.
      return N(ParkFigure::Thirsty, static_cast<uint8_t>(V("VisitorsThirsty", "ThirstierThan"))) *
             V("VisitorsThirsty", "ScorePerThirstyPerson");
    case 4:
      return N(ParkFigure::Hungry, static_cast<uint8_t>(V("VisitorsHungry", "HungrierThan"))) *
             V("VisitorsHungry", "ScorePerHungryPerson");
    case 5:
      if (staff(kMechanic) != 0) return 0;
      return N(ParkFigure::WornRides, V("StaffHireMechanics1", "PoorerStateThan")) *
             V("StaffHireMechanics1", "ScorePerWornRide");
    case 6:
      if (staff(kMechanic) != 0) return 0;
      return N(ParkFigure::BrokenRides) * V("StaffHireMechanics2", "ScorePerBrokenRide");
    case 7: {
      if (!waitedStaff()) return 0;
      // 12 rides and 2 mechanics at an ideal of 5 each leave 2 extra rides to score. With no
      // mechanics, every ride counts as extra.
      const int32_t extra =
          count(kRides) - staff(kMechanic) * V("StaffHireMechanics3", "IdealNumberOfRidesPerMechanic");
      return extra > 0 ? extra * V("StaffHireMechanics3", "ScorePerExtraRide") : 0;
    }
    case 8: {
      if (!open || staff(kHandyman) != 0) return 0;
      const int32_t p = N(ParkFigure::LitteredPercent);
      // Message 8 speaks up to its high cutoff and message 9 from its own low one, both ends
      // included. Whether the two bands meet, overlap or leave a gap is decided by the balance
      // keys alone.
      if (p > V("StaffHireHandymen1", "LitterPointCutoffHigh")) return 0;
      return p * V("StaffHireHandymen1", "ScorePerLitterPoint") - V("StaffHireHandymen1", "LitterPointCutoffLow");
    }
    case 9: {
      if (!open || staff(kHandyman) != 0) return 0;
      const int32_t p = N(ParkFigure::LitteredPercent);
      if (p < V("StaffHireHandymen2", "LitterPointCutoffLow")) return 0;
      return p * V("StaffHireHandymen2", "ScorePerLitterPoint") - V("StaffHireHandymen2", "LitterPointCutoffLow");
    }
    case 10: {
      if (!open || staff(kHandyman) < 1) return 0;
      const int32_t c = N(ParkFigure::DevelopedCells);
      if (c < V("StaffHireHandymen3", "MinCellsForConsideration")) return 0;
      // 500 developed cells and 3 handymen at an ideal of 150 leave 50 extra cells; at 2 points
      // that scores 100.
      const int32_t extra = c - staff(kHandyman) * V("StaffHireHandymen3", "IdealDevelopedCellsPerHandyman");
      return extra > 0 ? extra * V("StaffHireHandymen3", "ScorePerExtra10Cells") : 0;
    }
    case 11:
      if (!open || !waitedStaff() || staff(kGuard) != 0) return 0;
      // Scored by how far Busy exceeds the threshold: 70 against 60 at 5 points gives 50, and
      // exactly 60 gives 0.
      return (N(ParkFigure::Busy) - V("StaffHireGuards1", "AtLeastThisBusy")) *
             V("StaffHireGuards1", "ScorePerExtraBusyPoint");
    case 12:
      if (!open || staff(kGuard) != 0) return 0;
      // Score is a flat base here, so the message scores even when nobody misbehaves, and each
      // misbehaving visitor adds to it.
      return N(ParkFigure::Misbehaving, 0) * V("StaffHireGuards2", "AdditionalPerMisbehavingKid") +
             V("StaffHireGuards2", "Score");
    case 13: {
      if (!open || !waitedStaff()) return 0;
      const int32_t c = N(ParkFigure::DevelopedCells);
      if (c < V("StaffHireGuards3", "MinCellsForConsideration")) return 0;
      // Unlike message 10 this doesn't ask for an existing guard, so in a park with none the whole
      // developed area counts as extra.
      const int32_t extra = c - staff(kGuard) * V("StaffHireGuards3", "IdealDevelopedCellsPerGuard");
      return extra > 0 ? extra * V("StaffHireGuards3", "ScorePerExtra10Cells") : 0;
    }
    case 14:
      // The first 30 is the argument of the figure and the second is the bound on its answer; they
      // are independent, and an answer of exactly 30 is not enough.
      if (!open || staff(kEntertainer) != 0 || N(ParkFigure::HappinessUnder, 30) <= 30) return 0;
      return (N(ParkFigure::Busy) - V("StaffHireEntertainers1", "AtLeastThisBusy")) *
             V("StaffHireEntertainers1", "ScorePerExtraBusyPoint");
    case 15: {
      if (!open || staff(kResearcher) != 0 || N(ParkFigure::TypesLeftToResearch, kRides) == 0) return 0;
      const int32_t a = N(ParkFigure::TypesAvailable, kRides);
      const int32_t b = built(kRides);
      // The first test protects the division. Having everything built is left to message 16, so
      // the two never score together.
      if (a == 0 || b == a) return 0;
      const int32_t pct = b * 100 / a;
      const int32_t most = V("StaffHireResearchers1", "Most");
      // 7 of 8 types built is 87 percent; with Most at 80 the 7 points above it are scored.
      return pct > most ? (pct - most) * V("StaffHireResearchers1", "PointsPerExtraPct") : 0;
    }
    case 16:
      if (!open || staff(kResearcher) != 0 || N(ParkFigure::TypesLeftToResearch, kRides) == 0) return 0;
      return built(kRides) == N(ParkFigure::TypesAvailable, kRides) ? V("StaffHireResearchers2", "Score") : 0;
    case 17: {
      const int32_t most = N(ParkFigure::MaxResearcherAbility);
      if (!open || most == 0 || months() < V("StaffHireResearchers3", "MonthsIntoGameForConsideration")) return 0;
      // The 4 is the researchers' staff kind, as KindOf gives it, not the model number 4, which is
      // the mechanic.
      if (staff(kResearcher) < 1 || N(ParkFigure::StaffForHire, 4) == 0) return 0;
      // Ability as a percentage of the maximum: 30 of 80 gives 37. The test for a zero maximum
      // above protects this division.
      const uint32_t pace = static_cast<uint32_t>(N(ParkFigure::ResearcherAbility) * 100) / static_cast<uint32_t>(most);
      return pace < static_cast<uint32_t>(V("StaffHireResearchers3", "SlowerThan")) ? V("StaffHireResearchers3", "Score")
                                                                                     : 0;
    }
    case 18: return setArea("StaffSetMechanicArea", kMechanic);
    case 19:
      // Shares the entry keys of message 18, so changing them moves both. It also needs one
      // mechanic with a patrol already, which 21 and 27 don't ask of their own staff.
      if (months() < V("StaffSetMechanicArea", "MonthsIntoGameForConsideration") ||
          staff(kMechanic) < V("StaffSetMechanicArea", "AtLeastThisMany") ||
          N(ParkFigure::StaffWithPatrol, kMechanic) < 1)
        return 0;
      return coverage("StaffMechanicCoverage", kMechanic);
    case 20: return setArea("StaffSetHandymanArea", kHandyman);
    case 21:
      if (months() < V("StaffSetHandymanArea", "MonthsIntoGameForConsideration") || staff(kHandyman) < 1) return 0;
      return coverage("StaffHandymanCoverage", kHandyman);
    case 22:
      // Asked with 1 here and for message 98, but with 0 for 12 and 264; changing the argument
      // changes what is being judged.
      if (staff(kGuard) < 1 || N(ParkFigure::Misbehaving, 1) <= V("StaffGuardBuildCamera", "AcceptableTrouble"))
        return 0;
      return V("StaffGuardBuildCamera", "Score");
    case 23: return setArea("StaffSetGuardArea", kGuard);
    case 24:
    case 25: return 0;
    case 26: return setArea("StaffSetEntertainerArea", kEntertainer);
    case 27:
      if (months() < V("StaffSetEntertainerArea", "MonthsIntoGameForConsideration") || staff(kEntertainer) < 1)
        return 0;
      return coverage("StaffEntertainerCoverage", kEntertainer);
    case 28: case 29: case 30: case 31: case 32: {
      const int i = m - 28;
      const int model = kStaffModels[i];
      snprintf(group, sizeof group, "StaffTrain%s", kStaffNames[i]);
      // Staff is asked by model but the budget by kind, hence KindOf. Any budget at all silences
      // the message, even if quality is poor.
      if (staff(model) < 1 || N(ParkFigure::TrainingBudget, KindOf(model)) >= 1) return 0;
      return N(ParkFigure::StaffQuality, model) < V(group, "WorseThan") ? V(group, "Score") : 0;
    }
    case 58: case 59: return 0;
    case 60: return poorSelection("RidesPoorSelection", "MoreRidesThan", kRides);
    case 61: return researchMore("RidesResearchMore", kRides);
    case 62:
      if (N(ParkFigure::TypesBuiltAll, kRides) != 0) return 0;
      // Urgency rises while nothing is built: 10 days at 5 points on a base of 100 gives 150.
      return days() * V("RidesBuildRides", "AdditionalPerDay") + V("RidesBuildRides", "Score");
    case 63:
      if (months() < V("RidesNoUpgrades", "MonthsIntoGameForConsideration") || staff(kResearcher) < 1) return 0;
      // Speaks only while no upgrade is available; from the first one on, message 64 takes over,
      // up to and including its LessAvailableThan.
      if (N(ParkFigure::TypesAvailable, kUpgrades) >= 1 || N(ParkFigure::ResearchSpeed, kUpgrades) != 0) return 0;
      return V("RidesNoUpgrades", "Score");
    case 64: {
      const int32_t u = N(ParkFigure::TypesAvailable, kUpgrades);
      if (staff(kResearcher) < 1 || u <= 0 || u > V("RidesMoreUpgrades", "LessAvailableThan")) return 0;
      return N(ParkFigure::ResearchSpeed, kUpgrades) == 0 ? V("RidesMoreUpgrades", "Score") : 0;
    }
    case 65: return 0;
    // Flat scores like this one check nothing in the park, so whoever asks for the message must
    // already know that its event has happened.
    case 66: return V("RidesBreakdownImminent", "Score");
    case 68: return V("RidesBreakdownNoMechanics", "Score");
    case 69: return V("RidesBreakdownBusyMechanics", "Score");
    case 70: return V("RidesBreakdownMechanicOnIt", "Score");
    case 67: case 83: case 177: case 178: case 277: return 0;
    case 71: return poorSelection("ShopsPoorSelection", "MoreShopsThan", kShops);
    case 72: return researchMore("ShopsResearchMore", kShops);
    case 73:
      // The build advice forms a chain: shops wait for a first ride, sideshows for a first shop
      // (77) and features for a first sideshow (81).
      if (built(kRides) < 1 || !waitedObjects() || built(kShops) != 0) return 0;
      return days() * V("ShopsBuildShops", "AdditionalPerDay") + V("ShopsBuildShops", "Score");
    case 74: {
      const int32_t s = built(kShops);
      if (s == 0 || !waitedObjects()) return 0;
      // Compared as floats so that the fraction of the ratio counts: with 5 rides at 0.5 the
      // target is 2.5, so 2 shop types are too few and 3 are enough. Written as a negated
      // less-than, it also gives 0 for a NaN ratio.
      if (!(static_cast<float>(s) < static_cast<float>(built(kRides)) * mBalance.Real("ShopsBuildMoreShops", "ShopsPerRideRatio")))
        return 0;
      return N(ParkFigure::Balance) > V("ShopsBuildMoreShops", "WealthMoreThan") ? V("ShopsBuildMoreShops", "Score") : 0;
    }
    case 75: return poorSelection("SideshowsPoorSelection", "MoreSideshowsThan", kSideshows);
    case 76: return researchMore("SideshowsResearchMore", kSideshows);
    case 77:
      if (built(kShops) < 1 || !waitedObjects() || built(kSideshows) != 0) return 0;
      return days() * V("SideshowsBuildSideshows", "AdditionalPerDay") + V("SideshowsBuildSideshows", "Score");
    case 78: {
      const int32_t s = built(kSideshows);
      if (s == 0 || !waitedObjects()) return 0;
      if (!(static_cast<float>(s) <
            static_cast<float>(built(kRides)) * mBalance.Real("SideshowsBuildMoreSideshows", "SideshowsPerRideRatio")))
        return 0;
      return N(ParkFigure::Balance) > V("SideshowsBuildMoreSideshows", "WealthMoreThan")
                 ? V("SideshowsBuildMoreSideshows", "Score")
                 : 0;
    }
    case 79: return poorSelection("FeaturesPoorSelection", "MoreFeaturesThan", kFeatures);
    case 80: {
      const int32_t b = built(kFeatures);
      // Unlike researchMore, this doesn't read ResearchSpeed, so putting the helper here would
      // change when the message speaks.
      if (staff(kResearcher) < 1 || b == 0 || N(ParkFigure::TypesLeftToResearch, kFeatures) == 0) return 0;
      return b == N(ParkFigure::TypesAvailable, kFeatures) ? V("FeaturesResearchMore", "Score") : 0;
    }
    case 81:
      if (built(kSideshows) < 1 || !waitedObjects() || built(kFeatures) != 0) return 0;
      return days() * V("FeaturesBuildFeatures", "AdditionalPerDay") + V("FeaturesBuildFeatures", "Score");
    case 82: {
      const int32_t v = N(ParkFigure::VisitorsInPark);
      // The test for an empty park also protects the percentage below from dividing by zero.
      if (F(ParkFigure::GatesOpen) == 0 || N(ParkFigure::Toilets) != 0 || v == 0) return 0;
      const int32_t needing =
          N(ParkFigure::NeedingToilet, static_cast<uint8_t>(V("FeaturesNoToilets", "NeedingMoreThan")));
      return needing * 100 / v > V("FeaturesNoToilets", "MorePeopleThanThisNeeding") ? V("FeaturesNoToilets", "Score")
                                                                                     : 0;
    }
    case 84: return V("FeaturesFarToToilets", "Score");
    case 85: return 0;
    case 86:
      // The upper end is the starting point of message 88, so the milder message stops where the
      // stronger one begins. Both ends are inclusive, so at exactly that filth both can score.
      // Messages 87 and 89 are tied in the same way.
      return dirty(false, "FeaturesDirtyToilets1", V("FeaturesDirtyToilets1", "FilthierThan"),
                   V("FeaturesDirtyToilets3", "FilthierThan"));
    case 87:
      return dirty(true, "FeaturesDirtyToilets2", V("FeaturesDirtyToilets2", "FilthierThan"),
                   V("FeaturesDirtyToilets4", "FilthierThan"));
    case 88: return dirty(false, "FeaturesDirtyToilets3", V("FeaturesDirtyToilets3", "FilthierThan"), INT32_MAX);
    case 89: return dirty(true, "FeaturesDirtyToilets4", V("FeaturesDirtyToilets4", "FilthierThan"), INT32_MAX);
    case 90: return 0;
    case 91:
      // The average is only judged once at least one opinion is complete.
      if (N(ParkFigure::CompleteOpinions, 0) == 0) return 0;
      return N(ParkFigure::AverageOpinion, 0) < V("PricingTicketTooExpensive", "TicketSatisfactionUnder")
                 ? V("PricingTicketTooExpensive", "Score")
                 : 0;
    case 92:
      if (N(ParkFigure::CompleteOpinions, 0) == 0) return 0;
      return N(ParkFigure::AverageOpinion, 0) > V("PricingTicketTooCheap", "TicketSatisfactionOver")
                 ? V("PricingTicketTooCheap", "Score")
                 : 0;
    case 93: return V("ResearchRideResearched", "Score");
    case 94: return V("ResearchAddonResearched", "Score");
    case 95: return V("ResearchShopResearched", "Score");
    case 96: return V("ResearchSideshowResearched", "Score");
    case 97: return V("ResearchFeatureResearched", "Score");
    case 98: {
      const int32_t n = N(ParkFigure::Misbehaving, 1);
      return n > V("GeneralLaxSecurity", "MoreThanThisGotAway") ? n * V("GeneralLaxSecurity", "ScorePerGetAway") : 0;
    }
    case 100:
      if (N(ParkFigure::Balance) <= V("WealthHigh", "MoreMoneyThan") || N(ParkFigure::LoansBought) != 0) return 0;
      return V("WealthHigh", "Score");
    case 101: {
      const int32_t loan = N(ParkFigure::CheapestLoan);
      // A negative answer means there is no loan to repay; otherwise it is the index handed to
      // OutstandingOnLoan.
      if (loan < 0) return 0;
      // Margin sets how comfortable repayment must be: 10000 outstanding at 1.5 needs more than
      // 15000 left in the balance after subtracting the total outstanding.
      const float owed = static_cast<float>(F(ParkFigure::OutstandingOnLoan, loan)) * mBalance.Real("WealthHighRepayLoan", "Margin");
      const float spare = static_cast<float>(F(ParkFigure::Balance) - F(ParkFigure::TotalOutstanding));
      return owed < spare ? V("WealthHighRepayLoan", "Score") : 0;
    }
    case 102:
      return N(ParkFigure::Balance) < 0 && N(ParkFigure::LoanAvailable) != 0 ? V("TakeLoan", "Score") : 0;
    case 103:
      // The span is in units of 100 ns, of which 864000000000 make a day, so this is the band
      // below 90 days. Messages 104 and 105 continue it without a gap or overlap.
      return inTheRed() && F(ParkFigure::RedSpan100ns) < 90.0 * 864000000000.0 ? V("InTheRedSixMonths", "Score") : 0;
    case 104: {
      if (!inTheRed()) return 0;
      // The divisor is 30 days, so 3 or 4 whole periods cover 90 days up to just under 150, where
      // message 105 takes over until 180.
      const int64_t whole = static_cast<int64_t>(F(ParkFigure::RedSpan100ns)) / 25920000000000LL;
      return whole == 3 || whole == 4 ? V("InTheRedThreeMonths", "Score") : 0;
    }
    case 105: {
      if (!inTheRed()) return 0;
      const double span = F(ParkFigure::RedSpan100ns);
      return span >= 150.0 * 864000000000.0 && span < 180.0 * 864000000000.0 ? V("InTheRedMonthLeft", "Score") : 0;
    }
    case 106: return V("Bankrupted", "Score");
    case 107: {
      if (days() < 90) return 0;
      const int n = V("WagesHigh", "AverageOverMonths");
      // Both averages need at least one month behind them before they can be compared.
      if (N(ParkFigure::WagesMonths, n) < 1 || N(ParkFigure::IncomeMonths, n) < 1) return 0;
      const double w = F(ParkFigure::WagesAverage, n);
      const double i = F(ParkFigure::IncomeAverage, n);
      // With an average income of 1000 and a factor of 2, wages must exceed 2000. With no income,
      // any wages at all are enough.
      return i * V("WagesHigh", "WagesTimesHigherThanIncome") < w ? V("WagesHigh", "Score") : 0;
    }
    case 108: case 109: case 110: case 111: case 112: {
      // These tables have an order of their own, different from kStaffNames, and must match each
      // other and the numbers 108 to 112.
      static constexpr const char* kGroups[5] = {"LotsHandyman", "LotsEntertainers", "LotsMechanics", "LotsSecurity",
                                                 "LotsResearchers"};
      static constexpr int kModels[5] = {kHandyman, kEntertainer, kMechanic, kGuard, kResearcher};
      const char* g = kGroups[m - 108];
      // Staff is measured against the number of rides: with 10 rides and a FudgeFactor of 3, the
      // fourteenth member triggers it.
      return staff(kModels[m - 108]) > count(kRides) + V(g, "FudgeFactor") ? V(g, "Score") : 0;
    }
    case 113: {
      ThingId ride = 0;
      AdvisorPark().Figure(ParkFigure::UnconnectedQueue, 0, &ride);
      // Stored even when no ride was found, so an object from an earlier rule can't stay behind.
      mFoundThing = ride;
      return ride ? V("QueueUnconnected", "Score") : 0;
    }
    case 114: case 115: case 116: case 117: case 118: case 119: case 120: case 121: case 122: case 123: {
      static constexpr const char* kGroups[5] = {"MaxHandymen", "MaxEntertainers", "MaxMechanics", "MaxGuards",
                                                 "MaxResearchers"};
      static constexpr int kModels[5] = {kHandyman, kEntertainer, kMechanic, kGuard, kResearcher};
      static constexpr MainKey kCaps[5] = {MAX_HANDYMEN, MAX_ENTERTAINERS, MAX_MECHANICS, MAX_GUARDS, MAX_RESEARCHERS};
      // Messages come in pairs per staff kind. For 117 the offset 3 gives index 1, entertainers,
      // and being odd it takes the V2 branch.
      const int i = (m - 114) / 2;
      const char* g = kGroups[i];
      const int32_t cap = mainKey(kCaps[i]);
      const int32_t more = V(g, "MoreThan");
      const int32_t n = staff(kModels[i]);
      // The plain message applies when MoreThan equals the hiring cap, the V2 one when they
      // differ, so only one of a pair can score. MoreThan is read from the plain group for both;
      // only the V2 score comes from the suffixed group.
      if ((m - 114) % 2 == 0) return more == cap && n >= more ? V(g, "Score") : 0;
      snprintf(group, sizeof group, "%sV2", g);
      return more != cap && n == cap ? V(group, "Score") : 0;
    }
    case 124: {
      if (N(ParkFigure::BusLoadsHeld) <= 1 || months() >= V("HypeNewpark", "MaxMonths")) return 0;
      const int32_t l = N(ParkFigure::BusLoad, 0), p = N(ParkFigure::BusLoad, 1);
      // Two real loads are needed, and the second must be above zero because it is the divisor. A
      // load that didn't fall says nothing.
      if (l < 0 || p <= 0 || l >= p) return 0;
      // Load 0 is measured against load 1: 30 after 50 is 60 percent, a drop of 40.
      return 100 - l * 100 / p > V("HypeNewpark", "DroppedPercent") ? V("HypeNewpark", "Score") : 0;
    }
    case 125: return V("PrankSbomb", "Score");
    case 126: return V("PrankLitter", "Score");
    case 127: return V("PrankBalloon", "Score");
    case 128: return V("ParkNowOpen", "Score");
    case 129: return V("ParkNowClosed", "Score");
    case 130: return V("UpgradeHireMechanic", "Score");
    case 131: return V("UpgradeStikingMechanics", "Score");
    case 132: return V("NewUpgradeNoMechanic", "Score");
    case 133: return V("NewResearchGroupRide", "Score");
    case 134: return V("NewResearchGroupShop", "Score");
    case 135: return V("NewResearchGroupSideshow", "Score");
    case 136: return V("NewResearchGroupFeature", "Score");
    case 137: return V("BusArrived", "Score");
    case 138: return V("PlaneArrived", "Score");
    case 139: return V("BoatArrived", "Score");
    case 140:
      if (N(ParkFigure::BusLoadsHeld) < 1 || N(ParkFigure::BusLoad, 0) <= V("BigBusloadArrived", "HowBigIsBig")) return 0;
      // The bus stop is handed on only when the load was big enough to score.
      mFoundSecondary = static_cast<uint32_t>(N(ParkFigure::BusStop));
      return V("BigBusloadArrived", "Score");
    case 141:
      if (F(ParkFigure::GatesOpen) == 0 || count(kRides) < V("VisitorsTooScared", "MinimumRides")) return 0;
      if (N(ParkFigure::AverageExcitement) <= V("VisitorsTooScared", "AverageScarierThan")) return 0;
      {
        // The inner braces keep this variable out of the later cases; without them their labels
        // would jump over its initialisation, which C++ doesn't allow.
        ThingId ride = 0;
        AdvisorPark().Figure(ParkFigure::ScariestRide, 0, &ride);
        mFoundThing = ride;
      }
      return V("VisitorsTooScared", "Score");
    case 142: return V("OnlineNewItem", "Score");
    case 143: return V("OnlineMessage", "Score");
    case 144:
      if (staff(0) < V("CongratStaffHappy", "MinimumStaff")) return 0;
      // Read through F, so the fraction counts: 79.5 doesn't reach a limit of 80, while 80 exactly
      // does.
      return F(ParkFigure::StaffHappiness) >= V("CongratStaffHappy", "HappierThan") ? V("CongratStaffHappy", "Score") : 0;
    case 145:
      if (N(ParkFigure::VisitorsInPark) < V("CongratVisitorsHappy", "MinimumVisitors")) return 0;
      return F(ParkFigure::Happiness) >= V("CongratVisitorsHappy", "HappierThan") ? V("CongratVisitorsHappy", "Score")
                                                                                  : 0;
    case 146: case 147: case 148: case 149: case 150: {
      static constexpr const char* kGroups[5] = {"CongratSecurityTrained", "CongratResearchersTrained",
                                                 "CongratHandymenTrained", "CongratEntertainersTrained",
                                                 "CongratMechanicsTrained"};
      static constexpr const char* kMinimum[5] = {"MinimumGuards", "MinimumResearchers", "MinimumHandymen",
                                                  "MinimumEntertainers", "MinimumMechanics"};
      // Yet another staff order, matching messages 146 to 150 and the two name tables above.
      static constexpr int kModels[5] = {kGuard, kResearcher, kHandyman, kEntertainer, kMechanic};
      const int i = m - 146;
      const char* g = kGroups[i];
      // Praise needs a training budget above zero, while the training advice of 28 to 32 needs one
      // below 1, so the two never score for the same staff together.
      if (N(ParkFigure::TrainingBudget, KindOf(kModels[i])) <= 0 || staff(kModels[i]) <= V(g, kMinimum[i])) return 0;
      return N(ParkFigure::StaffQuality, kModels[i]) > V(g, "BetterThan") ? V(g, "Score") : 0;
    }
    case 151: case 152: case 153: case 154: case 155: return 0;
    case 156: case 157: {
      const char* g = m == 156 ? "CongratPublishPark" : "CongratSendPostcard";
      if (N(ParkFigure::ParkValue) <= V(g, "ValueBetterThan") || N(ParkFigure::VisitorsInPark) <= V(g, "VisitorsMoreThan"))
        return 0;
      return F(ParkFigure::Happiness) > V(g, "HappinessGreaterThan") ? V(g, "Score") : 0;
    }
    case 158: return N(ParkFigure::WithBalloons) > V("CongratBalloons", "MoreThan") ? V("CongratBalloons", "Score") : 0;
    case 159: return N(ParkFigure::WithCostumes) > V("CongratCostumes", "MoreThan") ? V("CongratCostumes", "Score") : 0;
    // This score and the next are fixed here and don't come from the balance file; 167 outranks
    // 168 by one point.
    case 167: return 10000;
    case 168: return 9999;
    case 169: {
      const int32_t n = staff(0);
      // With no staff the percentage below would divide by zero.
      if (days() < 90 || n == 0) return 0;
      return N(ParkFigure::StaffTooTired) * 100 / n > V("NeedStaffRoom", "PctOfStaffTired") ? V("NeedStaffRoom", "Score")
                                                                                            : 0;
    }
    case 170:
      if (!open || N(ParkFigure::VisitorsEver) < V("HireStaffGeneral", "MinVisitorsEver") || staff(0) != 0) return 0;
      return V("HireStaffGeneral", "Score");
    case 171:
      return staff(0) > V("SetPatrolsGeneral", "MinStaffForMessage") && N(ParkFigure::StaffWithPatrol, 0) == 0
                 ? V("SetPatrolsGeneral", "Score")
                 : 0;
    case 172:
      return staff(0) > V("TrainStaffGeneral", "MinStaffForMessage") && N(ParkFigure::HaveEverTrained) == 0
                 ? V("TrainStaffGeneral", "Score")
                 : 0;
    case 99:
    case 215: case 216: case 217: case 218: case 219: case 220: case 221: case 222: case 223: case 224: case 225:
    case 226: case 227: case 228: case 229:
      return V("GeneralWonGoldenTicket", "Score");
    case 230: case 231: case 232: case 233: return V("AwardGiven", "Score");
    case 234: case 235: case 236: case 237: return V("AwardMoved", "Score");
    case 238: case 239: case 240: case 241: case 242:
      return pricing(ParkFigure::WorstValue, m - 238, "PoorValue", "ValueWorseThan", -1);
    case 243: case 244: case 245: case 246: case 247:
      return pricing(ParkFigure::WorstSatisfaction, m - 243, "PoorSatisfaction", "SatisfactionWorseThan", -1);
    case 248: case 249: case 250: case 251: case 252:
      return pricing(ParkFigure::BestValue, m - 248, "GreatValue", "ValueBetterThan", 1);
    case 253: case 254: case 255: case 256: case 257:
      return pricing(ParkFigure::BestSatisfaction, m - 253, "GreatSatisfaction", "SatisfactionBetterThan", 1);
    case 258: return V("RideCondemned", "Score");
    case 259: {
      const int32_t r = count(kRides);
      // Rides don't use closedShare because they also need open gates and a minimum count. The
      // separate zero test protects the division when that minimum is 0.
      if (F(ParkFigure::GatesOpen) == 0 || r < V("RidesClosed", "AtLeastThisManyRides") || r == 0) return 0;
      return N(ParkFigure::ClosedOfKind, kRides) * 100 / r > V("RidesClosed", "MoreThanThisPercentClosed")
                 ? V("RidesClosed", "Score")
                 : 0;
    }
    case 260: return closedShare("ShopsClosed", kShops);
    case 261: return closedShare("SideshowsClosed", kSideshows);
    case 262: {
      const int32_t n = N(ParkFigure::Toilets);
      if (n < 1) return 0;
      return N(ParkFigure::ClosedToilets) * 100 / n > V("ToiletsClosed", "MoreThanThisPercentClosed")
                 ? V("ToiletsClosed", "Score")
                 : 0;
    }
    case 263: {
      const int32_t n = N(ParkFigure::StaffRooms);
      if (n == 0) return 0;
      return N(ParkFigure::ClosedStaffRooms) * 100 / n > V("StaffroomClosed", "MoreThanThisPercentClosed")
                 ? V("StaffroomClosed", "Score")
                 : 0;
    }
    case 264:
      return N(ParkFigure::Misbehaving, 0) > V("LotsOfPranks", "MorePrankstersThan") ? V("LotsOfPranks", "Score") : 0;
    case 265: return 0;
    case 270: case 271: case 272: case 273: case 319: case 320: return V("Challenge", "Score");
    case 274: case 275: case 276: {
      static constexpr const char* kGroups[3] = {"GTAmountVisitorsA", "GTAmountVisitorsB", "GTAmountVisitorsC"};
      const int32_t people = mainKey(GT_PEOPLE_IN_PARK);
      if (!open || people == 0) return 0;
      int32_t pct = N(ParkFigure::VisitorsInPark) * 100 / people;
      // Held at 100, so a HigherPctThanThis of 100 or more can never be passed. Several of these
      // three messages can score at once, unlike 278 to 280.
      if (pct > 100) pct = 100;
      const char* g = kGroups[m - 274];
      return pct > V(g, "HigherPctThanThis") ? V(g, "Score") : 0;
    }
    case 278: case 279: case 280: {
      if (!open) return 0;
      const int32_t p = N(ParkFigure::ObjectsPercent);
      const int32_t a = V("GTAllResearchedA", "HigherPctThanThis"), b = V("GTAllResearchedB", "HigherPctThanThis"),
                    c = V("GTAllResearchedC", "HigherPctThanThis");
      // The three messages split the percentage into bands, which needs the keys in rising order.
      // With 50, 70 and 90, a value of 70 belongs to 278, 71 to 279 and 91 to 280.
      if (m == 278) return p > a && p <= b ? V("GTAllResearchedA", "Score") : 0;
      if (m == 279) return p > b && p <= c ? V("GTAllResearchedB", "Score") : 0;
      return p > c ? V("GTAllResearchedC", "Score") : 0;
    }
    // Exactly one, so the explanation falls silent again when a second bus load is held.
    case 281: return N(ParkFigure::BusLoadsHeld) == 1 ? V("GoldTicketExplanation", "Score") : 0;
    case 311: return V("WonFirstGoldenTicket", "Score");
    case 314:
      if (N(ParkFigure::TicketsHeld) > 0) return 0;
      // The goal is scaled and then truncated: 500 visitors at 0.75 gives 375, so the message
      // scores from 376.
      return N(ParkFigure::VisitorsEver) >
                     Whole(static_cast<float>(mainKey(GT_VISITORS)) * mBalance.Real("GoldTicketNearToFirstOne", "PeopleMultiplier"))
                 ? V("GoldTicketNearToFirstOne", "Score")
                 : 0;
    case 315: return V("GoldTicketCluesForRemainder", "Score");
    case 316:
      if (N(ParkFigure::VisitorsEver) <=
          Whole(static_cast<float>(mainKey(GT_VISITORS)) * mBalance.Real("GoldTicketNearToXPeeps", "PeopleMultiplier")))
        return 0;
      // The ticket index goes with the goal: 0 for visitors, 2 for happiness and 4 for the year's
      // profit. A ticket already held silences its hint.
      return N(ParkFigure::HaveLocalTicket, 0) == 0 ? V("GoldTicketNearToXPeeps", "Score") : 0;
    case 317:
      // Happiness keeps its fraction while the goal is truncated, so 60.5 passes a goal of 60.
      if (F(ParkFigure::Happiness) <=
          Whole(static_cast<float>(mainKey(GT_HAPPINESS)) * mBalance.Real("GoldTicketNearToXHappiness", "HappinessMultiplier")))
        return 0;
      // Only the happiness goal is scaled by the multiplier; the number of people must exceed its
      // full value.
      if (N(ParkFigure::VisitorsInPark) <= mainKey(GT_HAPPY_PEOPLE)) return 0;
      return N(ParkFigure::HaveLocalTicket, 2) == 0 ? V("GoldTicketNearToXHappiness", "Score") : 0;
    case 318:
      if (N(ParkFigure::ProfitThisYear) <=
          Whole(static_cast<float>(mainKey(GT_PROFIT_YEAR)) * mBalance.Real("GoldTicketNearToXProfit", "ProfitMultiplier")))
        return 0;
      return N(ParkFigure::HaveLocalTicket, 4) == 0 ? V("GoldTicketNearToXProfit", "Score") : 0;
    case 185: case 282: {
      const char* g = m == 185 ? "TutorialUIPanel" : "TutorialExplainTooltips";
      const int32_t d = days();
      // Both ends are excluded: with AfterTime 5 and CutoffTime 20 it scores on days 6 to 19.
      return d > V(g, "AfterTime") && d < V(g, "CutoffTime") ? V(g, "Score") : 0;
    }
    case 323: return V("PrebuiltPark", "Score");
    default: break;
  }
  if (m >= 33 && m <= 57) {
    static constexpr const char* kSets[5] = {"StaffUnhappy", "StaffVeryUnhappy", "StaffStriking", "StaffHappier",
                                             "StrikeEndBad"};
    // Five sets of five in kStaffNames order: for message 46 the offset is 13, so set 2 and name 3
    // give StaffStrikingEntertainers. The order of kSets is therefore tied to the message numbers.
    snprintf(group, sizeof group, "%s%s", kSets[(m - 33) / 5], kStaffNames[(m - 33) % 5]);
    return V(group, "Score");
  }
  // 185 is left out of the range because the switch has already settled it with its own time
  // window.
  if (m == 184 || (m >= 186 && m <= 214) || m == 266 || (m >= 283 && m <= 309) || m == 322 || (m >= 324 && m <= 346))
    return V("HelpMessage", "Score");
  // Every other message (congratulations never reached, welcomes, weather jokes...) scores nothing.
  return 0;
}
