/*
 * Builds the advisor's test data from code: balance keys, lip timings, a small animated model and
 * speech files. The balance table and the speech files go into an object the caller passes in,
 * while lip data and model files come back as values. On the model side one mesh yields the base
 * file and then serves each animation, so a whole set shares one node numbering. On the speech
 * side one generated sample goes into one bank, the events reuse it, and the finished bytes are
 * stored under two folders. The functions keep no state between calls, so a test can use them in
 * whatever order it likes.
 */
#include "tests/kit/advisor_files.h"

#include "tests/kit/bytes.h"
#include "tests/kit/sound_maps.h"

namespace kvl::kit {

// Writes into the caller's text without clearing it first, so whatever `s` already holds is still
// there when the defaults are added. Each key joins a message name and a field name with a dot,
// and both halves are plain strings: a misspelt key compiles without complaint, so new ones need
// checking against the code that reads them.
void AdvisorSam(SamText& s) {
  s.Set("GeneralAdvisor.MinTimeAnyMessage", 5);
  s.Set("GeneralAdvisor.MinTimeSameMessage", 120);
  // Some default scores further down lie below this figure, such as ParkNowOpen.Score at 20 and
  // RidesMoreUpgrades.Score at 2, and LotsHandyman.Score equals it at 25. Changing it therefore
  // moves the bar past messages whose own keys were left alone.
  s.Set("GeneralAdvisor.MinScoreForConsideration", 25);
  s.Set("HelpMessage.Score", 1000);
  s.Set("HelpMessage.ContextHelpScore", 1000);
  s.Set("WaitingTimes.DaysForStaff", 30);
  s.Set("WaitingTimes.DaysForObjects", 30);
  // Shares the top score of the table with Bankrupted, also 100000; GeneralWonGoldenTicket follows
  // at 99000. A new message scored between 1000 and 99000 would rank under these three and above
  // the rest.
  s.Set("Welcome.Score", 100000);
  s.Set("OpenPark.ScorePerWaitingPerson", 20);
  s.Set("ClosePark.Score", 99);
  s.Set("VisitorsThirsty.ThirstierThan", 99);
  s.Set("VisitorsThirsty.ScorePerThirstyPerson", 1);
  s.Set("VisitorsHungry.HungrierThan", 99);
  s.Set("VisitorsHungry.ScorePerHungryPerson", 1);
  s.Set("StaffHireMechanics1.PoorerStateThan", 25);
  s.Set("StaffHireMechanics1.ScorePerWornRide", 5);
  s.Set("StaffHireMechanics2.ScorePerBrokenRide", 10);
  s.Set("StaffHireMechanics3.IdealNumberOfRidesPerMechanic", 4);
  s.Set("StaffHireMechanics3.ScorePerExtraRide", 10);
  // The two litter bands meet without overlapping: the first runs from its low cutoff of 3 to 25,
  // the second starts at 26. Both use 3 per point, so moving one edge means moving its neighbour
  // too if the bands are to stay adjacent.
  s.Set("StaffHireHandymen1.LitterPointCutoffHigh", 25);
  s.Set("StaffHireHandymen1.ScorePerLitterPoint", 3);
  s.Set("StaffHireHandymen1.LitterPointCutoffLow", 3);
  s.Set("StaffHireHandymen2.LitterPointCutoffLow", 26);
  s.Set("StaffHireHandymen2.ScorePerLitterPoint", 3);
  s.Set("StaffHireHandymen3.MinCellsForConsideration", 300);
  s.Set("StaffHireHandymen3.IdealDevelopedCellsPerHandyman", 400);
  s.Set("StaffHireHandymen3.ScorePerExtra10Cells", 2);
  s.Set("StaffHireGuards1.AtLeastThisBusy", 70);
  s.Set("StaffHireGuards1.ScorePerExtraBusyPoint", 1);
  s.Set("StaffHireGuards2.AdditionalPerMisbehavingKid", 5);
  s.Set("StaffHireGuards2.Score", 10);
  s.Set("StaffHireGuards3.MinCellsForConsideration", 500);
  s.Set("StaffHireGuards3.IdealDevelopedCellsPerGuard", 750);
  s.Set("StaffHireGuards3.ScorePerExtra10Cells", 1);
  s.Set("StaffHireEntertainers1.AtLeastThisBusy", 35);
  s.Set("StaffHireEntertainers1.ScorePerExtraBusyPoint", 3);
  s.Set("StaffHireResearchers1.Most", 70);
  s.Set("StaffHireResearchers1.PointsPerExtraPct", 5);
  s.Set("StaffHireResearchers2.Score", 90);
  s.Set("StaffHireResearchers3.MonthsIntoGameForConsideration", 15);
  s.Set("StaffHireResearchers3.SlowerThan", 14);
  s.Set("StaffHireResearchers3.Score", 50);
  s.Set("StaffSetMechanicArea.MonthsIntoGameForConsideration", 13);
  s.Set("StaffSetMechanicArea.AtLeastThisMany", 3);
  s.Set("StaffSetMechanicArea.DontBotherIfPatrolledUp", 10);
  s.Set("StaffSetMechanicArea.ScorePerUnpatrolledPct", 1);
  s.Set("StaffMechanicCoverage.ScorePerNonCoveredPercent", 5);
  s.Set("StaffMechanicCoverage.Score", 300);
  s.Set("StaffSetHandymanArea.MonthsIntoGameForConsideration", 15);
  s.Set("StaffSetHandymanArea.AtLeastThisMany", 3);
  s.Set("StaffSetHandymanArea.DontBotherIfPatrolledUp", 50);
  s.Set("StaffSetHandymanArea.ScorePerUnpatrolledPct", 1);
  s.Set("StaffHandymanCoverage.ScorePerNonCoveredPercent", 5);
  s.Set("StaffHandymanCoverage.Score", 100);
  s.Set("StaffGuardBuildCamera.AcceptableTrouble", 4);
  s.Set("StaffGuardBuildCamera.Score", 45);
  s.Set("StaffSetGuardArea.MonthsIntoGameForConsideration", 22);
  s.Set("StaffSetGuardArea.AtLeastThisMany", 3);
  s.Set("StaffSetGuardArea.DontBotherIfPatrolledUp", 15);
  s.Set("StaffSetGuardArea.ScorePerUnpatrolledPct", 2);
  // Guards are the exception among the coverage messages: both values are zero, where mechanics
  // have 5 and 300, handymen 5 and 100, entertainers 5 and 400. The zeros are written out, so the
  // keys are present in the text and not merely absent.
  s.Set("StaffGuardCoverage.ScorePerNonCoveredPercent", 0);
  s.Set("StaffGuardCoverage.Score", 0);
  s.Set("StaffSetEntertainerArea.MonthsIntoGameForConsideration", 18);
  s.Set("StaffSetEntertainerArea.AtLeastThisMany", 3);
  s.Set("StaffSetEntertainerArea.DontBotherIfPatrolledUp", 20);
  s.Set("StaffSetEntertainerArea.ScorePerUnpatrolledPct", 3);
  s.Set("StaffEntertainerCoverage.ScorePerNonCoveredPercent", 5);
  s.Set("StaffEntertainerCoverage.Score", 400);
  s.Set("StaffTrainMechanics.WorseThan", 1);
  s.Set("StaffTrainMechanics.Score", 30);
  s.Set("StaffTrainHandymen.WorseThan", 1);
  s.Set("StaffTrainHandymen.Score", 30);
  s.Set("StaffTrainGuards.WorseThan", 1);
  s.Set("StaffTrainGuards.Score", 30);
  s.Set("StaffTrainEntertainers.WorseThan", 1);
  s.Set("StaffTrainEntertainers.Score", 30);
  s.Set("StaffTrainResearchers.WorseThan", 1);
  s.Set("StaffTrainResearchers.Score", 30);
  // The scores double with each stage of discontent. Mechanics go from 70 to 140 to 280, handymen,
  // guards and entertainers from 50 to 100 to 200, and researchers from 30 to 60 to 120. Scaling
  // one stage alone breaks that ratio.
  s.Set("StaffUnhappyMechanics.Score", 70);
  s.Set("StaffUnhappyHandymen.Score", 50);
  s.Set("StaffUnhappyGuards.Score", 50);
  s.Set("StaffUnhappyEntertainers.Score", 50);
  s.Set("StaffUnhappyResearchers.Score", 30);
  s.Set("StaffVeryUnhappyMechanics.Score", 140);
  s.Set("StaffVeryUnhappyHandymen.Score", 100);
  s.Set("StaffVeryUnhappyGuards.Score", 100);
  s.Set("StaffVeryUnhappyEntertainers.Score", 100);
  s.Set("StaffVeryUnhappyResearchers.Score", 60);
  s.Set("StaffStrikingMechanics.Score", 280);
  s.Set("StaffStrikingHandymen.Score", 200);
  s.Set("StaffStrikingGuards.Score", 200);
  s.Set("StaffStrikingEntertainers.Score", 200);
  s.Set("StaffStrikingResearchers.Score", 120);
  // The happier scores repeat the unhappy ones for each kind of staff, and the StrikeEndBad scores
  // below repeat the striking ones, so mechanics have 70 here and 280 there.
  s.Set("StaffHappierMechanics.Score", 70);
  s.Set("StaffHappierHandymen.Score", 50);
  s.Set("StaffHappierGuards.Score", 50);
  s.Set("StaffHappierEntertainers.Score", 50);
  s.Set("StaffHappierResearchers.Score", 30);
  s.Set("StrikeEndBadMechanics.Score", 280);
  s.Set("StrikeEndBadHandymen.Score", 200);
  s.Set("StrikeEndBadGuards.Score", 200);
  s.Set("StrikeEndBadEntertainers.Score", 200);
  s.Set("StrikeEndBadResearchers.Score", 120);
  s.Set("RidesPoorSelection.MoreRidesThan", 3);
  s.Set("RidesPoorSelection.PoorerThan", 30);
  s.Set("RidesPoorSelection.Score", 30);
  s.Set("RidesResearchMore.Score", 100);
  s.Set("RidesBuildRides.AdditionalPerDay", 3);
  // A score can be negative, as here and for sideshows (-70) and features (-40), while the
  // matching shop message has +50. Code that handles these values has to keep the sign.
  s.Set("RidesBuildRides.Score", -50);
  s.Set("RidesNoUpgrades.MonthsIntoGameForConsideration", 18);
  s.Set("RidesNoUpgrades.Score", 80);
  s.Set("RidesMoreUpgrades.LessAvailableThan", 3);
  s.Set("RidesMoreUpgrades.Score", 2);
  // The four breakdown scores are close but distinct, 100, 105, 107 and 110, so comparing them
  // gives a strict order with no ties. Keep them apart when tuning.
  s.Set("RidesBreakdownImminent.Score", 100);
  s.Set("RidesBreakdownNoMechanics.Score", 105);
  s.Set("RidesBreakdownBusyMechanics.Score", 107);
  s.Set("RidesBreakdownMechanicOnIt.Score", 110);
  s.Set("ShopsPoorSelection.MoreShopsThan", 2);
  s.Set("ShopsPoorSelection.PoorerThan", 25);
  s.Set("ShopsPoorSelection.Score", 50);
  s.Set("ShopsResearchMore.Score", 100);
  s.Set("ShopsBuildShops.AdditionalPerDay", 2);
  s.Set("ShopsBuildShops.Score", 50);
  // One of the few fractional values; the others are the sideshow ratio, the loan margin and the
  // golden ticket multipliers. Storing them as whole numbers would turn 0.15 into 0.
  s.Set("ShopsBuildMoreShops.ShopsPerRideRatio", 0.15);
  s.Set("ShopsBuildMoreShops.WealthMoreThan", 20000);
  s.Set("ShopsBuildMoreShops.Score", 70);
  s.Set("SideshowsPoorSelection.MoreSideshowsThan", 2);
  s.Set("SideshowsPoorSelection.PoorerThan", 15);
  s.Set("SideshowsPoorSelection.Score", 45);
  s.Set("SideshowsResearchMore.Score", 75);
  s.Set("SideshowsBuildSideshows.AdditionalPerDay", 2);
  s.Set("SideshowsBuildSideshows.Score", -70);
  s.Set("SideshowsBuildMoreSideshows.SideshowsPerRideRatio", 0.2);
  s.Set("SideshowsBuildMoreSideshows.WealthMoreThan", 20000);
  s.Set("SideshowsBuildMoreSideshows.Score", 80);
  s.Set("FeaturesPoorSelection.MoreFeaturesThan", 5);
  s.Set("FeaturesPoorSelection.PoorerThan", 20);
  s.Set("FeaturesPoorSelection.Score", 20);
  s.Set("FeaturesResearchMore.Score", 60);
  s.Set("FeaturesBuildFeatures.AdditionalPerDay", 1);
  s.Set("FeaturesBuildFeatures.Score", -40);
  s.Set("FeaturesNoToilets.NeedingMoreThan", 60);
  s.Set("FeaturesNoToilets.MorePeopleThanThisNeeding", 25);
  s.Set("FeaturesNoToilets.Score", 90);
  s.Set("FeaturesFarToToilets.Score", 60);
  s.Set("FeaturesNotEnoughToilets.AverageQueueLongerThan", 0);
  s.Set("FeaturesNotEnoughToilets.Score", 0);
  // The four dirty toilet messages form two pairs with equal numbers: 1 and 2 start at 60 with one
  // point per percent, 3 and 4 at 90 with two. A test that has to tell the members of a pair apart
  // must change one of them first.
  s.Set("FeaturesDirtyToilets1.FilthierThan", 60);
  s.Set("FeaturesDirtyToilets1.PointsPerFilthPct", 1);
  s.Set("FeaturesDirtyToilets2.FilthierThan", 60);
  s.Set("FeaturesDirtyToilets2.PointsPerFilthPct", 1);
  s.Set("FeaturesDirtyToilets3.FilthierThan", 90);
  s.Set("FeaturesDirtyToilets3.PointsPerFilthPct", 2);
  s.Set("FeaturesDirtyToilets4.FilthierThan", 90);
  s.Set("FeaturesDirtyToilets4.PointsPerFilthPct", 2);
  s.Set("PricingTicketTooExpensive.TicketSatisfactionUnder", 30);
  s.Set("PricingTicketTooExpensive.Score", 150);
  s.Set("PricingTicketTooCheap.TicketSatisfactionOver", 80);
  s.Set("PricingTicketTooCheap.Score", 150);
  s.Set("ResearchRideResearched.Score", 150);
  s.Set("ResearchAddonResearched.Score", 130);
  s.Set("ResearchShopResearched.Score", 130);
  s.Set("ResearchSideshowResearched.Score", 110);
  s.Set("ResearchFeatureResearched.Score", 90);
  // From here the same four rules repeat for food, shops, restaurant, drinks and sideshows: poor
  // value and poor satisfaction below 50 at 10 a point, great value above 80 at 5, great
  // satisfaction above 70 at 4. The limits leave a neutral middle, so a value of 65 is neither
  // poor nor great.
  s.Set("FoodPoorValue.ValueWorseThan", 50);
  s.Set("FoodPoorValue.ScorePerPoint", 10);
  s.Set("ShopsPoorValue.ValueWorseThan", 50);
  s.Set("ShopsPoorValue.ScorePerPoint", 10);
  s.Set("RestaurantPoorValue.ValueWorseThan", 50);
  s.Set("RestaurantPoorValue.ScorePerPoint", 10);
  s.Set("DrinksPoorValue.ValueWorseThan", 50);
  s.Set("DrinksPoorValue.ScorePerPoint", 10);
  s.Set("SideshowsPoorValue.ValueWorseThan", 50);
  s.Set("SideshowsPoorValue.ScorePerPoint", 10);
  s.Set("FoodPoorSatisfaction.SatisfactionWorseThan", 50);
  s.Set("FoodPoorSatisfaction.ScorePerPoint", 10);
  s.Set("ShopsPoorSatisfaction.SatisfactionWorseThan", 50);
  s.Set("ShopsPoorSatisfaction.ScorePerPoint", 10);
  s.Set("RestaurantPoorSatisfaction.SatisfactionWorseThan", 50);
  s.Set("RestaurantPoorSatisfaction.ScorePerPoint", 10);
  s.Set("DrinksPoorSatisfaction.SatisfactionWorseThan", 50);
  s.Set("DrinksPoorSatisfaction.ScorePerPoint", 10);
  s.Set("SideshowsPoorSatisfaction.SatisfactionWorseThan", 50);
  s.Set("SideshowsPoorSatisfaction.ScorePerPoint", 10);
  s.Set("FoodGreatValue.ValueBetterThan", 80);
  s.Set("FoodGreatValue.ScorePerPoint", 5);
  s.Set("ShopsGreatValue.ValueBetterThan", 80);
  s.Set("ShopsGreatValue.ScorePerPoint", 5);
  s.Set("RestaurantGreatValue.ValueBetterThan", 80);
  s.Set("RestaurantGreatValue.ScorePerPoint", 5);
  s.Set("DrinksGreatValue.ValueBetterThan", 80);
  s.Set("DrinksGreatValue.ScorePerPoint", 5);
  s.Set("SideshowsGreatValue.ValueBetterThan", 80);
  s.Set("SideshowsGreatValue.ScorePerPoint", 5);
  s.Set("FoodGreatSatisfaction.SatisfactionBetterThan", 70);
  s.Set("FoodGreatSatisfaction.ScorePerPoint", 4);
  s.Set("ShopsGreatSatisfaction.SatisfactionBetterThan", 70);
  s.Set("ShopsGreatSatisfaction.ScorePerPoint", 4);
  s.Set("RestaurantGreatSatisfaction.SatisfactionBetterThan", 70);
  s.Set("RestaurantGreatSatisfaction.ScorePerPoint", 4);
  s.Set("DrinksGreatSatisfaction.SatisfactionBetterThan", 70);
  s.Set("DrinksGreatSatisfaction.ScorePerPoint", 4);
  s.Set("SideshowsGreatSatisfaction.SatisfactionBetterThan", 70);
  s.Set("SideshowsGreatSatisfaction.ScorePerPoint", 4);
  s.Set("RideCondemned.Score", 100);
  s.Set("RidesClosed.AtLeastThisManyRides", 3);
  s.Set("RidesClosed.MoreThanThisPercentClosed", 50);
  s.Set("RidesClosed.Score", 80);
  s.Set("ShopsClosed.MoreThanThisPercentClosed", 25);
  s.Set("ShopsClosed.Score", 75);
  s.Set("SideshowsClosed.MoreThanThisPercentClosed", 25);
  s.Set("SideshowsClosed.Score", 70);
  s.Set("ToiletsClosed.MoreThanThisPercentClosed", 20);
  s.Set("ToiletsClosed.Score", 75);
  s.Set("StaffroomClosed.MoreThanThisPercentClosed", 25);
  s.Set("StaffroomClosed.Score", 90);
  s.Set("QueueUnconnected.Score", 87);
  s.Set("VisitorsTooScared.MinimumRides", 5);
  s.Set("VisitorsTooScared.AverageScarierThan", 70);
  s.Set("VisitorsTooScared.Score", 50);
  s.Set("RideExitBlocked.Score", 0);
  s.Set("GeneralLaxSecurity.MoreThanThisGotAway", 1);
  s.Set("GeneralLaxSecurity.ScorePerGetAway", 20);
  s.Set("LotsOfPranks.MorePrankstersThan", 2);
  s.Set("LotsOfPranks.Score", 100);
  s.Set("WealthHigh.MoreMoneyThan", 200000);
  s.Set("WealthHigh.Score", 40);
  s.Set("WealthHighRepayLoan.Margin", 1.2);
  s.Set("WealthHighRepayLoan.Score", 90);
  s.Set("TakeLoan.Score", 70);
  s.Set("InTheRedSixMonths.Score", 75);
  s.Set("InTheRedThreeMonths.Score", 50);
  s.Set("InTheRedMonthLeft.Score", 110);
  s.Set("Bankrupted.Score", 100000);
  s.Set("WagesHigh.AverageOverMonths", 3);
  s.Set("WagesHigh.WagesTimesHigherThanIncome", 2);
  s.Set("WagesHigh.Score", 90);
  s.Set("LotsHandyman.FudgeFactor", 1);
  s.Set("LotsHandyman.Score", 25);
  s.Set("LotsEntertainers.FudgeFactor", 1);
  s.Set("LotsEntertainers.Score", 25);
  s.Set("LotsMechanics.FudgeFactor", 0);
  s.Set("LotsMechanics.Score", 25);
  s.Set("LotsSecurity.FudgeFactor", 0);
  s.Set("LotsSecurity.Score", 25);
  s.Set("LotsResearchers.FudgeFactor", 0);
  s.Set("LotsResearchers.Score", 25);
  // The five staff limits are alike, more than 10 with a score of 80. The V2 keys after them carry
  // the same score but no limit of their own.
  s.Set("MaxHandymen.MoreThan", 10);
  s.Set("MaxHandymen.Score", 80);
  s.Set("MaxEntertainers.MoreThan", 10);
  s.Set("MaxEntertainers.Score", 80);
  s.Set("MaxMechanics.MoreThan", 10);
  s.Set("MaxMechanics.Score", 80);
  s.Set("MaxGuards.MoreThan", 10);
  s.Set("MaxGuards.Score", 80);
  s.Set("MaxResearchers.MoreThan", 10);
  s.Set("MaxResearchers.Score", 80);
  s.Set("MaxHandymenV2.Score", 80);
  s.Set("MaxEntertainersV2.Score", 80);
  s.Set("MaxMechanicsV2.Score", 80);
  s.Set("MaxGuardsV2.Score", 80);
  s.Set("MaxResearchersV2.Score", 80);
  s.Set("NeedStaffRoom.PctOfStaffTired", 30);
  s.Set("NeedStaffRoom.Score", 140);
  s.Set("HireStaffGeneral.MinVisitorsEver", 40);
  s.Set("HireStaffGeneral.Score", 120);
  s.Set("SetPatrolsGeneral.MinStaffForMessage", 8);
  s.Set("SetPatrolsGeneral.Score", 50);
  s.Set("TrainStaffGeneral.MinStaffForMessage", 15);
  s.Set("TrainStaffGeneral.Score", 50);
  s.Set("HypeNewpark.MaxMonths", 4);
  s.Set("HypeNewpark.DroppedPercent", 15);
  s.Set("HypeNewpark.Score", 75);
  s.Set("PrankSbomb.Score", 35);
  s.Set("PrankLitter.Score", 35);
  s.Set("PrankBalloon.Score", 35);
  s.Set("ParkNowOpen.Score", 20);
  s.Set("ParkNowClosed.Score", 20);
  s.Set("UpgradeHireMechanic.Score", 100);
  s.Set("UpgradeStikingMechanics.Score", 110);
  s.Set("NewUpgradeNoMechanic.Score", 50);
  s.Set("NewResearchGroupRide.Score", 40);
  s.Set("NewResearchGroupShop.Score", 40);
  s.Set("NewResearchGroupSideshow.Score", 40);
  s.Set("NewResearchGroupFeature.Score", 40);
  s.Set("BusArrived.Score", 75);
  s.Set("PlaneArrived.Score", 75);
  s.Set("BoatArrived.Score", 75);
  s.Set("BigBusloadArrived.HowBigIsBig", 60);
  s.Set("BigBusloadArrived.Score", 100);
  s.Set("OnlineNewItem.Score", 100);
  s.Set("OnlineMessage.Score", 100);
  s.Set("CongratStaffHappy.MinimumStaff", 10);
  s.Set("CongratStaffHappy.HappierThan", 80);
  s.Set("CongratStaffHappy.Score", 85);
  s.Set("CongratVisitorsHappy.MinimumVisitors", 40);
  s.Set("CongratVisitorsHappy.HappierThan", 80);
  s.Set("CongratVisitorsHappy.Score", 90);
  s.Set("CongratSecurityTrained.MinimumGuards", 5);
  s.Set("CongratSecurityTrained.BetterThan", 80);
  s.Set("CongratSecurityTrained.Score", 60);
  s.Set("CongratResearchersTrained.MinimumResearchers", 5);
  s.Set("CongratResearchersTrained.BetterThan", 78);
  s.Set("CongratResearchersTrained.Score", 62);
  s.Set("CongratHandymenTrained.MinimumHandymen", 10);
  s.Set("CongratHandymenTrained.BetterThan", 75);
  s.Set("CongratHandymenTrained.Score", 68);
  s.Set("CongratEntertainersTrained.MinimumEntertainers", 7);
  s.Set("CongratEntertainersTrained.BetterThan", 82);
  s.Set("CongratEntertainersTrained.Score", 65);
  s.Set("CongratMechanicsTrained.MinimumMechanics", 6);
  s.Set("CongratMechanicsTrained.BetterThan", 90);
  s.Set("CongratMechanicsTrained.Score", 69);
  // Each publishing limit is stricter than the postcard's: 200000 against 100000 in value, 500
  // against 250 visitors, 80 against 75 in happiness. A park past all three publishing limits is
  // thus past the postcard ones too, and both messages score 130.
  s.Set("CongratPublishPark.ValueBetterThan", 200000);
  s.Set("CongratPublishPark.VisitorsMoreThan", 500);
  s.Set("CongratPublishPark.HappinessGreaterThan", 80);
  s.Set("CongratPublishPark.Score", 130);
  s.Set("CongratSendPostcard.ValueBetterThan", 100000);
  s.Set("CongratSendPostcard.VisitorsMoreThan", 250);
  s.Set("CongratSendPostcard.HappinessGreaterThan", 75);
  s.Set("CongratSendPostcard.Score", 130);
  s.Set("CongratBalloons.MoreThan", 20);
  s.Set("CongratBalloons.Score", 48);
  s.Set("CongratCostumes.MoreThan", 30);
  s.Set("CongratCostumes.Score", 48);
  s.Set("CongratAllComplete.Score", 0);
  s.Set("CongratAllCompleteLeaving.Score", 0);
  s.Set("GeneralWonGoldenTicket.Score", 99000);
  s.Set("AwardGiven.Score", 999);
  s.Set("AwardMoved.Score", 500);
  s.Set("Challenge.Score", 200);
  // Steps A, B and C rise together, 50, 60 and 80 percent with scores 90, 100 and 120, and the
  // research messages use the same ladder. At 85 percent all three limits are exceeded, and C has
  // the highest score.
  s.Set("GTAmountVisitorsA.HigherPctThanThis", 50);
  s.Set("GTAmountVisitorsA.Score", 90);
  s.Set("GTAmountVisitorsB.HigherPctThanThis", 60);
  s.Set("GTAmountVisitorsB.Score", 100);
  s.Set("GTAmountVisitorsC.HigherPctThanThis", 80);
  s.Set("GTAmountVisitorsC.Score", 120);
  s.Set("GTAllResearchedA.HigherPctThanThis", 50);
  s.Set("GTAllResearchedA.Score", 90);
  s.Set("GTAllResearchedB.HigherPctThanThis", 60);
  s.Set("GTAllResearchedB.Score", 100);
  s.Set("GTAllResearchedC.HigherPctThanThis", 80);
  s.Set("GTAllResearchedC.Score", 120);
  s.Set("GoldTicketExplanation.Score", 200);
  s.Set("WonFirstGoldenTicket.Score", 1000);
  s.Set("GoldTicketNearToFirstOne.PeopleMultiplier", 0.65);
  s.Set("GoldTicketNearToFirstOne.Score", 150);
  s.Set("GoldTicketCluesForRemainder.Score", 999);
  s.Set("GoldTicketNearToXPeeps.PeopleMultiplier", 0.9);
  s.Set("GoldTicketNearToXPeeps.Score", 100);
  s.Set("GoldTicketNearToXHappiness.HappinessMultiplier", 0.85);
  s.Set("GoldTicketNearToXHappiness.Score", 100);
  s.Set("GoldTicketNearToXProfit.ProfitMultiplier", 0.9);
  s.Set("GoldTicketNearToXProfit.Score", 100);
  // The two tutorial windows overlap: this one spans 10 to 60, the tooltip one 20 to 80. At time
  // 30 both are open, and this one has the higher score, 110 against 100.
  s.Set("TutorialUIPanel.AfterTime", 10);
  s.Set("TutorialUIPanel.CutoffTime", 60);
  s.Set("TutorialUIPanel.Score", 110);
  s.Set("TutorialExplainTooltips.AfterTime", 20);
  s.Set("TutorialExplainTooltips.CutoffTime", 80);
  s.Set("TutorialExplainTooltips.Score", 100);
  s.Set("PrebuiltPark.Score", 1000);
  // Message groups 0 to 5 and 9; 6 to 8 are used by no message and left out.
  const int32_t minTime[10] = {120, 0, 0, 1800, 900, 600, 0, 0, 0, 0};
  // The group number is also the index into `minTime`, which is why the array has ten entries
  // although seven rows are written; shortening it would make group 9 read past the end. Group 3
  // gets 1800, 0, 0, for example, while group 1 gets 0, 1, 3. Groups 1 and 9 are the ones said
  // only once, and group 1 alone is discarded after slaps.
  for (uint32_t n : {0u, 1u, 2u, 3u, 4u, 5u, 9u})
    s.Row("MessageGroups", n,
          {{"MinTimeSameMessage", std::to_string(minTime[n])},
           {"SayOnlyOnce", n == 1 || n == 9 ? "1" : "0"},
           {"DiscardAfterSlaps", n == 1 ? "3" : "0"}});
}

// The result is four bytes per time, plus four for the end mark. A single time of 500000 gives 20
// A1 07 00 FF FF FF FF in hex. An empty list gives just the end mark, or no bytes at all when
// `ended` is false. Times are written in the order given, neither sorted nor checked.
std::vector<uint8_t> LipFile(const std::vector<int32_t>& times, bool ended) {
  std::vector<uint8_t> bytes;
  // The cast keeps the bit pattern, so a -1 inside the list comes out identical to the end mark.
  for (int32_t t : times) Put32(bytes, static_cast<uint32_t>(t));
  if (ended) Put32(bytes, 0xFFFFFFFFu);
  return bytes;
}

// Nodes are numbered by the order in which they are added here, and the header's constants depend
// on it: body 0, head 1, mouths 2 to 6, accessories 7 to 19. Inserting or reordering a node means
// changing those constants as well.
Mesh AdvisorMesh(const std::string& name) {
  Mesh mesh(name);
  const uint16_t skin = mesh.Texture({"skin.tga"});
  mesh.Node("body").Box("body", {-1, 0, -1}, {1, 3, 1}, 1, skin);
  // The head's offset of 3 equals the height of the body box, so the head rests on top of it.
  // Mouths and accessories name "bug head" as their parent and are placed relative to it.
  mesh.Node("bug head", "body", {0, 3, 0}).Box("bug head", {-1, 0, -1}, {1, 2, 1}, 1, skin);
  for (const char* mouth : {"mouth - normal", "mouth - aah", "mouth - eee", "mouth - ooh", "mouth - sss"})
    mesh.Node(mouth, "bug head", {0, 0.5f, 1}).Quad(mouth, {0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.2f, 0}, {0, 0.2f, 0}, skin);
  // Node order follows the list and not the size of the id: id 19 is node 7, id 5 is node 10 and
  // id 14 is node 19. The data is added straight after its mini node, which keeps the two in step.
  for (uint32_t id : kAdvisorAccessories) {
    mesh.Mini("accessory " + std::to_string(id), "bug head", {0, 2, 0});
    Embedded data;
    data.flags = 1024;
    data.identifier = id;
    mesh.AddEmbedded(data);
  }
  mesh.FirstDataNode(kAdvisorFirstAccessoryNode);
  return mesh;
}

// Returns the base model and one file per entry of `frames`, up to twenty. Frames {30, 45} give
// "<name>.md2", "<name>M1.md2" and "<name>M2.md2"; an empty list gives the base model alone, and
// entries after the twentieth are ignored.
std::map<std::string, std::vector<uint8_t>> AdvisorModelFiles(const std::string& name,
                                                              const std::vector<uint32_t>& frames) {
  const Mesh mesh = AdvisorMesh(name);
  std::map<std::string, std::vector<uint8_t>> files;
  files[name + ".md2"] = mesh.Bytes();
  for (size_t k = 0; k < frames.size() && k < 20; ++k) {
    // The body sways along a two-point path over the animation's frames.
    Animation a;
    a.lastFrame = frames[k];
    // The path's second key sits on the last frame, so the sway fills the whole animation. Keys
    // hold 16 bits, which limits a frame count to 65535.
    a.shapes.push_back({{{0, 0, 0}, {0.1f, 0, 0}}, {{0, 0}, {static_cast<uint16_t>(frames[k]), 1}}, 0x8});
    NodeAnimation n;
    // Target 0 is the body, the root of the model, and shape 0 is the single shape added above.
    n.target = 0;
    n.shape = 0;
    a.nodes.push_back(n);
    files[name + "M" + std::to_string(k + 1) + ".md2"] = AnimationFile(mesh, a);
  }
  return files;
}

// Returns two bytes per sample, so the default 11,025 samples take 22,050 bytes; zero samples give
// a valid format with no data. The output depends only on the length, and a longer voice begins
// with exactly the bytes of a shorter one.
BankSample AdvisorVoiceSample(uint32_t samples) {
  BankSample sample;
  sample.rate = 22050;
  sample.bits = 16;
  // Triangle waves of 40 and 56 samples a period, switching every 1,470 samples.
  for (uint32_t i = 0; i < samples; ++i) {
    // At 22,050 samples a second the periods give about 551 and 394 Hz, and each tone lasts a
    // fifteenth of a second. The phase comes from the overall index and does not restart at a
    // switch. The whole pattern repeats every 5,880 samples, the smallest number divisible by
    // 2,940 (one pair of tones) and by both periods.
    const uint32_t period = (i / 1470) % 2 ? 56 : 40, phase = i % period;
    const int rise = static_cast<int>(phase < period / 2 ? phase : period - phase);
    // Scales both tones to the same range, -10000 to 10000. With period 40, phase 0 gives -10000,
    // phase 10 gives 0 and phase 20 gives the peak. The longer period peaks at a rise of 28, and
    // dividing by its own half brings that to 10000 too.
    const auto v = static_cast<int16_t>(rise * 20000 / static_cast<int>(period / 2) - 10000);
    // Low byte first: -10000 is stored as F0 D8 in hex.
    sample.data.push_back(static_cast<uint8_t>(v & 0xFF));
    sample.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return sample;
}

// All lines share one sample, so `length` sets the size of the bank once and not 612 times. Tests
// can tell that the advisor speaks, and through the event number which line was asked for, but the
// audio is the same for each line.
void AddAdvisorSpeech(GameData& data, uint32_t length) {
  SoundBank bank;
  bank.Add(AdvisorVoiceSample(length));
  MapSound voice;
  voice.samples = {{1, 65535, 500, 1}};
  MapRecord record;
  // The advisor speaks to the player wherever the park's camera stands: his lines are heard at the
  // listener (flag 0x200), not placed in the park.
  constexpr uint16_t kAtTheListener = 0x200;
  // Line numbers start at 1 and the upper bound is included. The record has to be filled before it
  // is pushed into `sfx` below, since that stores a copy and later events would not reach it.
  for (uint32_t line = 1; line <= 612; ++line) record.events.push_back({line, 20, kAtTheListener, 0, {voice}});
  SfxMap sfx;
  sfx.records.push_back(record);
  const std::vector<uint8_t> banks = BankMapBytes({{"speech\\advisor"}}), events = sfx.Bytes(), samples = bank.Bytes();
  // Both folders receive identical bytes, built once before the loop. Declaring `folder` as a
  // string is what lets the file names be appended with +; the folder names already end in the
  // colon that separates them.
  for (const std::string folder : {"data:global:speech:", "data:levels:jungle:speech:"}) {
    data.Put(folder + "cat_speechBANK.map", banks);
    data.Put(folder + "cat_speechSFX.map", events);
    data.Put(folder + "advisorHD.sdt", samples);
  }
}

}  // namespace kvl::kit
