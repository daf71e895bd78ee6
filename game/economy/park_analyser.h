// The park analyser: the one thing that keeps the park's statistics. Other parts report events into
// it, the end of each month pushes sixteen monthly series, and the queries answer questions about
// visitors, staff, attractions and the map, a few of them through values cached for some turns.
#pragma once

#include <cstdint>

#include "game/economy/history.h"
#include "game/world/thing.h"
#include "studio/XnTimeStamp.h"

class CObject;
class CMapCell;

// A value worked out at some game turn. Reused while (turn / 4) - (worked-out turn / 4) is at most
// the maximum age asked for; only the value and its flag are saved.
template <typename T>
class CParkAnalyserVal {
 public:
  T Get() const { return mVal; }
  void Set(T value);
  bool IsFresh(uint32_t maxAge) const;
  void Reset() {
    mTurnWorkedOut = 0;
    mVal = static_cast<T>(-999);
    mWorkedOut = false;
  }
  int Serialise(void* stream, int saving);

  uint32_t mTurnWorkedOut = 0;
  T mVal = static_cast<T>(-999);
  bool mWorkedOut = false;
};

// One 4 x 4 block of map squares with its cached counts.
class CParkAnalyserCell {
 public:
  enum { kWalkable = 3, kLittered = 4, kDeveloped = 5 };
  int Init(int32_t startX, int32_t startY, int32_t sizeX, int32_t sizeY);
  void Reset();
  int GetNumWalkableCells(uint32_t maxAge);
  int GetNumLitteredCells(uint32_t maxAge);
  int GetNumDevelopedCells(uint32_t maxAge);
  int Serialise(void* stream, int saving);

  int32_t mStartX = 0, mStartY = 0, mSizeX = 0, mSizeY = 0;
  CParkAnalyserVal<float> mFloats[2];
  CParkAnalyserVal<int> mInts[7];

 private:
  template <typename Test>
  int Count(int slot, uint32_t maxAge, Test test);
};

using RideTypeRing = CHistory<uint16_t, 3>;

class CParkAnalyser : public CThing {
 public:
  static constexpr int kGridCells = 32 * 32;
  enum AreaType { AREA_LAND = 0, AREA_DEVELOPED = 1, AREA_ENTRANCES = 2, AREA_PATHS = 3 };

  CParkAnalyser();
  // Before loading: an empty record with the sizes set, not subscribed.
  explicit CParkAnalyser(const CSerialise* s);
  int Init();
  void UpdateTurn() {}
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy() { CThing::FinalDestroy(); }
  // 0 on success, 1 at the first field that failed or a loaded grid of another size.
  int Serialise(void* stream, int saving, int loadKind, int flags);
  void UpdateEndOfMonth();
  CParkAnalyserCell* GetAnalyserCell(MapId cell);

  // Events.
  void OfferOpinionOn(int category, uint8_t opinion);
  void IveMisbehaved(int caught);
  void PersonPaidAdmission(int fee);
  void PersonLeftPark(int turns);
  void BuiltSomething();
  void HiredSomeone();
  void AddBusLoad(int32_t load) { mBusLoads.SetAtEnd(load); }
  void SetLastOfObjectTypeResearched(int uiType, ObjectId type);
  ObjectId LastOfObjectTypeResearched(int uiType, int n) const;
  int GetDaysSinceLastObjectBuilt() const;
  int GetDaysSinceLastStaffHired() const;
  int MisbehavingVisitorsLastMonth(bool gotAway) const;
  int NumberOfVisitorsSinceBeginning() const { return mLifetimeVisitors; }
  int NumberOfVisitorsInLastMonths(int n) const;
  int GetAverageOpinionOn(int category) const;
  bool HaveCompleteSetOfOpinions(int category) const;

  // Visitors.
  int NumberOfVisitorsInPark() const;
  int GetVisitorsInPark(uint32_t maxAge);
  int NumberOfVisitorsOutsidePark();
  int NumberOfThirstyVisitors(uint8_t level) const;
  int NumberOfHungryVisitors(uint8_t level) const;
  int NumberOfVisitorsNeedingToilet(uint8_t level) const;
  int NumberOfVisitorsWithBalloons() const;
  int NumberOfVisitorsWithCostumes() const;
  int PercentageOfVisitorsWithHappinessOver(int level) const;
  int PercentageOfVisitorsWithHappinessUnder(int level) const;
  float GetHappinessLevel(uint32_t ignored = 0) const;
  void GetThreeMostDominantThoughts(uint8_t* first, uint8_t* second, uint8_t* third) const;
  int HowBusyIsPark();
  bool GatesOpen() const;

  // Staff.
  int NumberOfStaffType(uint8_t model) const;
  int NumberOfStaff() const;
  int NumberOfStaffTooTiredToWork() const;
  int NumberOfStaffTypeWithPatrolArea(uint8_t model) const;
  int AverageQualityOfStaffType(uint8_t model) const;
  int AverageHappinessOfStaffType(uint8_t model) const;
  int AverageHappinessOfStaff() const;
  float GetStaffHappinessLevel(uint32_t ignored = 0) const;
  int CurrentNumberOfStaffTypeForHire(int staffType) const;
  int CurrentResearcherAbility() const;
  int MaxResearcherAbility() const;

  // Objects, research and availability.
  int GetRidesInPark(uint32_t maxAge);
  int NumberOfObjectTypeInPark(int uiType, int minimumUpgrade) const;
  int NumberOfClosedObjectTypeInPark(int uiType) const;
  int NumberOfObjectInPark(ObjectId type) const;
  int GetHighestUpgradeLevelForObject(ObjectId type) const;
  int TypesOfRidesAvailable(bool all) const;
  int TypesOfShopsAvailable(bool ignored) const;
  int TypesOfSideshowsAvailable(bool ignored) const;
  int TypesOfFeaturesAvailable(bool ignored) const;
  int TypesOfUpgradesAvailable(bool ignored) const;
  int TypesOfRidesLeftToResearch() const;
  int TypesOfShopsLeftToResearch() const;
  int TypesOfSideshowsLeftToResearch() const;
  int TypesOfFeaturesLeftToResearch() const;
  bool AllObjectsResearchedAndPresent() const;
  int PercentageOfTotalObjectsInPark() const;
  int TypesOfParticularObjectTypeInPark(int uiType, bool all) const;

  // Toilets and staff rooms.
  int NumberOfToiletsInPark();
  int NumberOfClosedToiletsInPark() const;
  int NumberOfStaffRoomsInPark() const;
  int NumberOfClosedStaffRoomsInPark() const;
  int AvgFilthLevelOfToilets() const;
  ThingId FilthiestToilet(int& filth) const;
  float GetAverageToiletQueueLenght() const;

  // Rides.
  int NumberOfBrokenDownRidesInPark() const;
  int NumberOfWornRidesInPark(int level) const;
  int GetAverageExcitementLevelOfAllRides(uint32_t maxAge);
  int GetScariestRide(ThingId* out) const;
  ThingId FindRideWithUnconnectedQueue(bool includeCurrent) const;

  // Shops and sideshows: the value figure is walk-aways x 100 / customers over the newest 30 days.
  uint32_t GetShopWithBestValue(int shopType, ThingId* out) const;
  uint32_t GetShopWithBestValue(ThingId* out) const;
  uint32_t GetShopWithWorstValue(int shopType, ThingId* out) const;
  uint32_t GetShopWithWorstValue(ThingId* out) const;
  int GetShopWithBestSatisfaction(int shopType, ThingId* out) const;
  int GetShopWithBestSatisfaction(ThingId* out) const;
  int GetShopWithWorstSatisfaction(int shopType, ThingId* out) const;
  int GetShopWithWorstSatisfaction(ThingId* out) const;
  uint32_t GetSideshowWithBestValue(ThingId* out) const;
  uint32_t GetSideshowWithWorstValue(ThingId* out) const;
  int GetSideshowWithBestSatisfaction(ThingId* out) const;
  int GetSideshowWithWorstSatisfaction(ThingId* out) const;

  // Track rides and coasters.
  uint8_t GetMostExcitingGokart(ThingId* out) const;
  int GetGokartWithMostCrossRoads(ThingId* out) const;
  int GetLongestTrackRide(ThingId* out, ObjectId type) const;
  int GetLongestTrackRideOfTrackType(ThingId* out, int trackType) const;
  unsigned GetCoasterWithMostLoops(ThingId* out, ObjectId type) const;
  unsigned GetHighestCoaster(ThingId* out, ObjectId type) const;

  // Rating, value and the map.
  int GetOverallParkRating();
  int GetParkValue(uint32_t maxAge);
  int GetTotalParkAttractionPoints() const;
  int GetNumWalkableCells(uint32_t maxAge);
  int GetNumLitteredCells(uint32_t maxAge);
  int GetNumDevelopedCells(uint32_t maxAge);
  int GetPercentageLitteredCells() const;
  int NumberOfCellsCoveredByObjects() const;
  void MarkAreaPatrolledBy(uint8_t model);
  int PercentageOfAreaPatrolledBy(uint8_t model, int areaType);
  int PercentageOfParkCoveredByCameras() const;
  void ClearMapData();
  int GetAverageHappinessAroundPoint(MapId cell, uint32_t radius) const;
  int CountNeighboursOfType(uint8_t model, MapId cell, int radius, int any) const;
  bool IsNearbyThingOfType(uint8_t model, MapId cell, int radius) const;
  MapId GetNearbyLitteredCell(ThingId handyman, MapId cell, int radius) const;

  int32_t mMapSquaresPerCell = 4;
  int32_t mGridSizeX = 32, mGridSizeY = 32;
  int32_t mMapSizeX = 128, mMapSizeY = 128;
  CParkAnalyserCell mCells[kGridCells];
  RideTypeRing mLastResearched[4];
  CParkAnalyserVal<int> mVisitorsInPark, mRidesInPark, mVisitorsOutsidePark, mToiletsInPark, mParkValue,
      mAverageExcitement;
  CHistory<int, 144> mMonthlyBalance, mMonthlyParkValue, mMonthlyExpenditure, mMonthlyWages, mMonthlyTraining,
      mMonthlyIncome, mMonthlyAdmission, mMonthlyShopTakings, mMonthlySideshowTakings, mMonthlyVisitorsInPark,
      mMonthlyLifetimeVisitors, mMonthlyRidesInPark, mMonthlyArrivals;
  CHistory<float, 144> mMonthlyHappiness;
  CHistory<int, 144> mMonthlyStayLength, mMonthlyParkRating;
  CHistory<int, 50> mStayLengths;
  CHistory<int, 5> mBusLoads;
  CHistory<unsigned char, 50> mOpinions[20];
  int32_t mMisbehavingKids = 0, mMisbehavingKidsThatGotAwayWithIt = 0, mMisbehavingKidsEver = 0;
  int32_t mLifetimeVisitors = 0;
  XnTimeStamp mLastStrike, mLastPuke, mLastPrank, mParkLastOpened, mLastObjectBuilt, mLastStaffHired;
  int32_t mMostPaidForTicket = 0, mLargestBusLoad = 0, mLongestStay = 0;

 private:
  void LayOutGrid();
  void Subscribe();
};

// The world's analyser, or null when there is none (no world, or no analyser in it).
CParkAnalyser* ParkAnalyser();
// Plain-function form of GetHappinessLevel for the interface's happiness bar.
float CParkAnalyser_GetHappinessLevel(CParkAnalyser* analyser, int ignored);

// The byte value of a float: NaN and very low values 0, very high ones 255, else the whole part's
// low byte.
uint8_t AnalyserByte(float v);
// The ride type's interface object type (0 ride, 1 shop, 2 sideshow, 3 feature, 4 fixed items).
int32_t AnalyserUIType(const CObject* object);

// The frame's questions every 32nd step: how busy the park is, and how many visitors stand within
// four cells of a map cell (the one under the pointer).
int CParkAnalyser_HowBusyIsPark();
int CParkAnalyser_CountNeighboursOfType(MapId cell);
