/*
 * Gathers park events into counters, time stamps and history rings, and rolls them into monthly
 * series. Direct calls and bus messages feed the running figures; message 12 runs
 * UpdateEndOfMonth, which stores them and clears the ones counted by month. Counts that are costly
 * to repeat sit in CParkAnalyserVal caches, some of them in a grid of map blocks. A new analyser
 * subscribes to the bus on construction, while one built for loading does so at the end of a full
 * Serialise.
 */
#include "game/economy/park_analyser.h"

#include <cmath>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/interface/MessageCentre.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/world/world.h"

namespace {

// One day in the units of XnTimeStamp: 86,400 seconds of 10,000,000 units each.
constexpr int64_t kDay = 864000000000LL;

XnTimeStamp Now() { return gWorld ? gWorld->mMacroAI.mParkTime.GetFunnyTime() : XnTimeStamp(); }
uint32_t Turn() { return gWorld ? gWorld->mGameTick : 0; }

// Part days are dropped, so 1.9 days count as 1.
int DaysSince(const XnTimeStamp& then) { return static_cast<int>((Now() - then).m_time / kDay); }

// Moves a 64-bit stamp as two 32-bit halves, low half first; that order is part of the save
// format. The unsigned casts keep a negative time from spreading its sign bits into the other
// half. On a failed load the stamp keeps its old value.
int MoveStamp(void* s, XnTimeStamp& t, const char* name, int saving) {
  uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(t.m_time));
  uint32_t high = static_cast<uint32_t>(static_cast<uint64_t>(t.m_time) >> 32);
  if (MOVEVAR(s, low, name, saving) || MOVEVAR(s, high, name, saving)) return 1;
  if (!saving) t.m_time = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
  return 0;
}

}  // namespace

template <typename T>
void CParkAnalyserVal<T>::Set(T value) {
  mVal = value;
  mWorkedOut = true;
  mTurnWorkedOut = Turn();
}

// Age is counted in blocks of four turns, not single turns. A value from turn 7 has age 1 at turn
// 8, since 8 / 4 - 7 / 4 = 1, while one from turn 4 still has age 0 at turn 7. If the stored turn
// lies ahead of the present one by a block or more, the unsigned difference wraps to a huge number
// and the value is stale.
template <typename T>
bool CParkAnalyserVal<T>::IsFresh(uint32_t maxAge) const {
  return mWorkedOut && Turn() / 4u - mTurnWorkedOut / 4u <= maxAge;
}

template <typename T>
int CParkAnalyserVal<T>::Serialise(void* stream, int saving) {
  if (MOVEVAR(stream, mVal, "mVal", saving) || MOVEVAR(stream, mWorkedOut, "mWorkedOut", saving)) return 1;
  // The turn the value was worked out is not saved, so a loaded value is due to be worked out
  // again; the saved park's value is made due too, or the two would count from different maps.
  mTurnWorkedOut = 0;
  return 0;
}

template class CParkAnalyserVal<int>;
template class CParkAnalyserVal<float>;

// Sets the bounds and leaves the cached counts alone. It returns 1 for success, the opposite of
// Serialise.
int CParkAnalyserCell::Init(int32_t startX, int32_t startY, int32_t sizeX, int32_t sizeY) {
  mStartX = startX, mStartY = startY, mSizeX = sizeX, mSizeY = sizeY;
  return 1;
}

void CParkAnalyserCell::Reset() {
  for (auto& v : mFloats) v.Reset();
  for (auto& v : mInts) v.Reset();
}

// The range check runs after the whole block has been read, so a rejected block already holds the
// bad bounds and the caller must give up the load.
int CParkAnalyserCell::Serialise(void* stream, int saving) {
  if (MOVEVAR(stream, mStartX, "mStartX", saving) || MOVEVAR(stream, mStartY, "mStartY", saving) ||
      MOVEVAR(stream, mSizeX, "mSizeX", saving) || MOVEVAR(stream, mSizeY, "mSizeY", saving))
    return 1;
  for (auto& v : mFloats)
    if (v.Serialise(stream, saving)) return 1;
  for (auto& v : mInts)
    if (v.Serialise(stream, saving)) return 1;
  // A block outside the map would send the counts past its edge.
  if (!saving && (mStartX < 0 || mStartY < 0 || mSizeX < 0 || mSizeY < 0 || mSizeX > 4 || mSizeY > 4 ||
                  mStartX + mSizeX > 128 || mStartY + mSizeY > 128))
    return 1;
  return 0;
}

CParkAnalyser::CParkAnalyser() : CThing(1, MODEL_PARKANALYSER) {
  for (auto& c : mCells) c.Reset();
  const XnTimeStamp now = Now();
  // A new park starts its stamps at the present, so the days-since queries begin at 0.
  mLastStrike = mLastPuke = mLastPrank = mParkLastOpened = mLastObjectBuilt = mLastStaffHired = now;
  Init();
}

CParkAnalyser::CParkAnalyser(const CSerialise* s) : CThing(s) {
  for (auto& c : mCells) c.Reset();
  LayOutGrid();
}

// Without an id there is nothing to subscribe. These types must match the cases in ReceiveMessage,
// or a case would get no messages from here.
void CParkAnalyser::Subscribe() {
  if (mId == 0) return;
  CMessageCentre* bus = CMessageCentre::Get();
  for (int type : {12, 17, 19, 23}) bus->Subscribe(mId, type);
}

// Blocks are laid out row by row: index 33 is row 1, column 1, starting at square 4, 4. A block
// over the map's edge is trimmed, though 32 blocks of 4 fit 128 squares exactly. The literal 4 has
// to agree with mMapSquaresPerCell, which GetAnalyserCell divides by.
void CParkAnalyser::LayOutGrid() {
  for (int i = 0; i < mGridSizeX * mGridSizeY && i < kGridCells; ++i) {
    const int row = i / mGridSizeX, column = i % mGridSizeX;
    const int sx = (column + 1) * 4 > mMapSizeX ? mMapSizeX - column * 4 : 4;
    const int sy = (row + 1) * 4 > mMapSizeY ? mMapSizeY - row * 4 : 4;
    mCells[i].Init(column * 4, row * 4, sx, sy);
  }
}

int CParkAnalyser::Init() {
  Subscribe();
  LayOutGrid();
  return 1;
}

// Map ids start at 1 and run along rows of 128, with 0 meaning no cell. Id 1290 is x 9, y 10, so
// the block is 10 / 4 * 32 + 9 / 4 = 66.
CParkAnalyserCell* CParkAnalyser::GetAnalyserCell(MapId cell) {
  if (cell == 0 || cell > 128 * 128) return nullptr;
  const int x = (cell - 1) % 128, y = (cell - 1) / 128;
  const int index = y / mMapSquaresPerCell * mGridSizeX + x / mMapSquaresPerCell;
  return index >= 0 && index < kGridCells ? &mCells[index] : nullptr;
}

void CParkAnalyser::OfferOpinionOn(int category, uint8_t opinion) {
  if (category >= 0 && category < 20) mOpinions[category].SetAtEnd(opinion);
}

// A caught value of 0 means the visitor got away with it. The first and third counters are cleared
// at month end; mMisbehavingKidsEver keeps running.
void CParkAnalyser::IveMisbehaved(int caught) {
  ++mMisbehavingKids;
  ++mMisbehavingKidsEver;
  if (caught == 0) ++mMisbehavingKidsThatGotAwayWithIt;
}

// Any admission counts as a visitor, even at a fee of 0; the record fee moves on a strictly higher
// one.
void CParkAnalyser::PersonPaidAdmission(int fee) {
  ++mLifetimeVisitors;
  if (fee > mMostPaidForTicket) mMostPaidForTicket = fee;
  CMsgAddToChallenge paid(11, 1, 0, 0);
  CMessageCentre::Get()->PostMessage(&paid);
}

// The turns are converted to park time and cut to whole days, so a stay shorter than a day is
// stored as 0.
void CParkAnalyser::PersonLeftPark(int turns) {
  const int64_t span = gWorld ? gWorld->mMacroAI.mParkTime.GetFunnyTimeForGameTurns(static_cast<uint32_t>(turns)) : 0;
  mStayLengths.SetAtEnd(static_cast<int>(span / kDay));
}

void CParkAnalyser::BuiltSomething() { mLastObjectBuilt = Now(); }
void CParkAnalyser::HiredSomeone() { mLastStaffHired = Now(); }

void CParkAnalyser::SetLastOfObjectTypeResearched(int uiType, ObjectId type) {
  if (uiType >= 0 && uiType < 4) mLastResearched[uiType].SetAtEnd(type);
}

// 0 stands for no such type: a bad index, or a ring with no value at n.
ObjectId CParkAnalyser::LastOfObjectTypeResearched(int uiType, int n) const {
  uint16_t id = 0;
  if (uiType < 0 || uiType >= 4 || n < 0 || !mLastResearched[uiType].GetValue(id, n)) return 0;
  return id;
}

int CParkAnalyser::GetDaysSinceLastObjectBuilt() const { return DaysSince(mLastObjectBuilt); }
int CParkAnalyser::GetDaysSinceLastStaffHired() const { return DaysSince(mLastStaffHired); }

// Both counters are cleared by UpdateEndOfMonth, so this covers the time since the last month end
// rather than a full month.
int CParkAnalyser::MisbehavingVisitorsLastMonth(bool gotAway) const {
  return gotAway ? mMisbehavingKidsThatGotAwayWithIt : mMisbehavingKids;
}

// Subtracts a lifetime total stored at a month end from the present one: 500 now and 420 then
// gives 80. Without such an entry the answer is 0, not the lifetime total.
int CParkAnalyser::NumberOfVisitorsInLastMonths(int n) const {
  int then = 0;
  if (n < 0 || n >= mMonthlyLifetimeVisitors.mNumEntries || !mMonthlyLifetimeVisitors.GetValue(then, n)) return 0;
  return mLifetimeVisitors - then;
}

int CParkAnalyser::GetAverageOpinionOn(int category) const {
  if (category < 0 || category >= 20) return 0;
  unsigned char average = 0;
  mOpinions[category].GetAverageOfLast(average, 50);
  return average;
}

// A full set is 50 opinions. Before the ring wraps, the position of the current entry gives the
// count, so entry 48 means 49 opinions and entry 49 completes the set.
bool CParkAnalyser::HaveCompleteSetOfOpinions(int category) const {
  if (category < 0 || category >= 20) return false;
  const auto& ring = mOpinions[category];
  return ring.mWrappedAround ? ring.mNumEntries > 49 : ring.mCurrentEntry + 1 > 49;
}

// The type number decides which message class the pointer is cast to, so each case must stay
// paired with its class.
void CParkAnalyser::ReceiveMessage(CMsg* msg) {
  if (!msg) return;
  switch (msg->GetType()) {
    case 12: UpdateEndOfMonth(); break;
    case 17: {
      const ObjectId type = static_cast<CMsgResearchCompleted*>(msg)->mObjectId;
      const RideInfo* info = gRideDatabase.GetRideInfo(static_cast<uint16_t>(type));
      // A finished type missing from the ride database is skipped, because its interface type
      // can't be known.
      if (info) SetLastOfObjectTypeResearched(info->mBalance.Int("Info", "WhichUIType"), type);
      break;
    }
    case 19:
      if (static_cast<CMsgEvent*>(msg)->mEventType == 3) mParkLastOpened = Now();
      break;
    case 23:
      if (static_cast<CMsgStaffInfo*>(msg)->mSituation == 2) mLastStrike = Now();
      break;
    default: break;
  }
}

void CParkAnalyser::UpdateEndOfMonth() {
  auto* bank = gWorld ? static_cast<CBankAccount*>(gWorld->GetBankAccount()) : nullptr;
  // The model is checked before the balance is read, as the cast alone doesn't prove the thing is
  // a bank account. Without one the month records 0, which keeps this series in step with the
  // others.
  mMonthlyBalance.SetAtEnd(bank && bank->mModel == MODEL_BANKACCOUNT ? bank->GetBalance() : 0);
  // These eight series build up in mTemp during the month. It must be zeroed after being stored,
  // or the next month would include this one.
  for (CHistory<int, 144>* sum : {&mMonthlyExpenditure, &mMonthlyWages, &mMonthlyTraining, &mMonthlyIncome,
                                  &mMonthlyAdmission, &mMonthlyShopTakings, &mMonthlySideshowTakings,
                                  &mMonthlyArrivals}) {
    sum->SetFromTemp();
    sum->mTemp = 0;
  }
  // A maximum age of 0 asks for a figure from the current block of four turns, so the month end
  // doesn't store an older cached count.
  mMonthlyVisitorsInPark.SetAtEnd(GetVisitorsInPark(0));
  mMonthlyLifetimeVisitors.SetAtEnd(mLifetimeVisitors);
  mMonthlyRidesInPark.SetAtEnd(GetRidesInPark(0));
  mMonthlyHappiness.SetAtEnd(GetHappinessLevel());
  mMonthlyParkValue.SetAtEnd(GetParkValue(0));
  mMisbehavingKids = 0;
  mMisbehavingKidsThatGotAwayWithIt = 0;
  int stay = 0;
  // Averages the newest stays, up to 50; stay starts at 0 for a park nobody has left yet.
  mStayLengths.GetAverageOfLast(stay, 50);
  mMonthlyStayLength.SetAtEnd(stay);
  mMonthlyParkRating.SetAtEnd(GetOverallParkRating());
}

// The order of the fields is the save format, so moving, adding or dropping one changes how
// existing saves are read. A failure part way through leaves earlier fields already overwritten.
int CParkAnalyser::Serialise(void* s, int saving, int loadKind, int flags) {
  if (CThing::Serialise(s, saving, loadKind, flags)) return 1;
  // Load kinds above 1 carry just the CThing part; none of the statistics are moved and no
  // subscription is made.
  if (loadKind > 1) return 0;
  // The layout is moved ahead of the cells so that a load with another grid size is refused before
  // any cell is read.
  if (MOVEVAR(s, mMapSquaresPerCell, "mMapSquaresPerCell", saving) || MOVEVAR(s, mGridSizeX, "mGridSizeX", saving) ||
      MOVEVAR(s, mGridSizeY, "mGridSizeY", saving) || MOVEVAR(s, mMapSizeX, "mMapSizeX", saving) ||
      MOVEVAR(s, mMapSizeY, "mMapSizeY", saving))
    return 1;
  // The grid is fixed in size: any other layout would index past it.
  if (!saving && (mMapSquaresPerCell != 4 || mGridSizeX != 32 || mGridSizeY != 32 || mMapSizeX != 128 ||
                  mMapSizeY != 128))
    return 1;
  for (auto& c : mCells)
    if (c.Serialise(s, saving)) return 1;
  for (auto& ring : mLastResearched)
    if (ring.Serialise(s, saving, loadKind, flags)) return 1;
  for (CParkAnalyserVal<int>* v :
       {&mVisitorsInPark, &mRidesInPark, &mVisitorsOutsidePark, &mToiletsInPark, &mParkValue, &mAverageExcitement})
    if (v->Serialise(s, saving)) return 1;
  for (CHistory<int, 144>* ring : {&mMonthlyBalance, &mMonthlyParkValue, &mMonthlyExpenditure, &mMonthlyWages,
                                   &mMonthlyTraining, &mMonthlyIncome, &mMonthlyAdmission, &mMonthlyShopTakings,
                                   &mMonthlySideshowTakings, &mMonthlyVisitorsInPark, &mMonthlyLifetimeVisitors,
                                   &mMonthlyRidesInPark, &mMonthlyArrivals})
    if (ring->Serialise(s, saving, loadKind, flags)) return 1;
  if (mMonthlyHappiness.Serialise(s, saving, loadKind, flags) ||
      mMonthlyStayLength.Serialise(s, saving, loadKind, flags) ||
      mMonthlyParkRating.Serialise(s, saving, loadKind, flags) || mStayLengths.Serialise(s, saving, loadKind, flags) ||
      mBusLoads.Serialise(s, saving, loadKind, flags))
    return 1;
  for (auto& ring : mOpinions)
    if (ring.Serialise(s, saving, loadKind, flags)) return 1;
  // The stamps go through MoveStamp because they are 64 bits wide; the plain counters are moved
  // directly.
  if (MOVEVAR(s, mMisbehavingKids, "mMisbehavingKids", saving) ||
      MOVEVAR(s, mMisbehavingKidsThatGotAwayWithIt, "mMisbehavingKidsThatGotAwayWithIt", saving) ||
      MOVEVAR(s, mMisbehavingKidsEver, "mMisbehavingKidsEver", saving) ||
      MOVEVAR(s, mLifetimeVisitors, "mLifetimeVisitors", saving) || MoveStamp(s, mLastStrike, "mLastStrike", saving) ||
      MoveStamp(s, mLastPuke, "mLastPuke", saving) || MoveStamp(s, mLastPrank, "mLastPrank", saving) ||
      MoveStamp(s, mParkLastOpened, "mParkLastOpened", saving) ||
      MoveStamp(s, mLastObjectBuilt, "mLastObjectBuilt", saving) ||
      MoveStamp(s, mLastStaffHired, "mLastStaffHired", saving) ||
      MOVEVAR(s, mMostPaidForTicket, "mMostPaidForTicket", saving) ||
      MOVEVAR(s, mLargestBusLoad, "mLargestBusLoad", saving) || MOVEVAR(s, mLongestStay, "mLongestStay", saving))
    return 1;
  // A loaded analyser makes sure of its subscriptions; the bus ignores an id it already lists.
  if (!saving) Subscribe();
  return 0;
}

// The model is compared before the cast, so a thing of another kind gives null instead of a wrong
// pointer.
CParkAnalyser* ParkAnalyser() {
  CThing* thing = gWorld ? gWorld->GetParkAnalyser() : nullptr;
  return thing && thing->mModel == CThing::MODEL_PARKANALYSER ? static_cast<CParkAnalyser*>(thing) : nullptr;
}

float CParkAnalyser_GetHappinessLevel(CParkAnalyser* analyser, int) {
  return analyser ? analyser->GetHappinessLevel() : 0.0f;
}

// The limits are tested first because converting NaN or a huge float to an integer is undefined.
// Between them the low byte is kept rather than clamped: 300.7 becomes 44 and -1 becomes 255.
uint8_t AnalyserByte(float v) {
  if (std::isnan(v) || v <= -2147483649.0f) return 0;
  if (v >= 2147483648.0f) return 255;
  return static_cast<uint8_t>(static_cast<int64_t>(v) & 0xFF);
}

// A null object gives -1, which the range checks on interface types above turn away.
int32_t AnalyserUIType(const CObject* object) { return object ? object->Kind() : -1; }
