/*
 * Runs the park's challenges: it fills a table of slots from the level's list, offers one at a
 * time, measures progress and pays or records the outcome. UpdateTurn drives it, moving from an
 * idle wait to an offer awaiting a reply, then to a running challenge that ends in a win or a
 * loss. One time stamp, mNextChallengeEventTime, is the date of the next offer while idle and the
 * deadline while a challenge runs. Progress gathers in mValue, from messages and direct counter
 * calls, or is measured afresh by the win test. A win may lead to a follow-up, which can be tied
 * to one particular thing through mActualThing.
 */
#include "game/economy/challenges.h"

#include "base/log.h"
#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/save/save_vars.h"
#include "game/shell/balance_rows.h"
#include "game/shell/game_type.h"
#include "game/world/world.h"
#include "studio/QdFile.h"

using namespace balance_rows;

// Row finds a value by its field number, so the columns here must stay in the order of the Field
// enum.
const BalanceDescription gChallengeBalanceDescription[kChallengeFields + 3] = {
    T0(),
    I("Type"), I("FollowupType"), I("TargetTime"), I("TargetVal"), I("TargetObj"), I("TargetObj2"),
    I("TargetStaffType"), I("Prize"), I("CheckAtEndOnly"), I("Independent"),
    T1("Challenges", kChallengeRows),
    END(),
};

int32_t CChallengeBalance::Row(int row, Field field) const {
  // Values start at slot 1, one run of the ten fields per row.
  if (row < 0 || row >= kChallengeRows) return 0;
  // Row 2, field 3 is read from slot 1 + 2 x 10 + 3 = 24.
  return Int(1 + row * kChallengeFields + field);
}

namespace {

constexpr int64_t kDay = 864000000000LL;
constexpr int kNoRow = 383;
constexpr const char* kChallengesFile = "data:challenges.sam";
// Indexed by type less one, and holding each number from 247 to 279 once. The active, win and lose
// rows follow in equal blocks of 33: type 17 has 255, 288, 321 and 354.
constexpr int kOfferRows[33] = {247, 248, 249, 250, 251, 252, 253, 254, 258, 259, 260, 264, 265, 267, 268, 270, 255,
                                273, 274, 275, 276, 279, 256, 257, 263, 266, 262, 269, 271, 272, 277, 278, 261};

XnTimeStamp Now() { return gWorld ? gWorld->mMacroAI.mParkTime.GetFunnyTime() : XnTimeStamp(); }

int32_t Setting(const char* field) { return EconomyBalanceValue("Challenges", field, -1); }

uint8_t StaffModel(int32_t staffType) {
  static const uint8_t kModels[5] = {CThing::MODEL_HANDYMAN, CThing::MODEL_MECHANIC, CThing::MODEL_ENTERTAINER,
                                     CThing::MODEL_GUARD, CThing::MODEL_RESEARCHER};
  if (staffType >= 0 && staffType < 5) return kModels[staffType];
  kvl::LogLine("debug: ", "There really ought to be a staff type here!!!!!");
  return 0;
}

void Pay(int32_t amount) {
  CThing* bank = gWorld ? gWorld->GetBankAccount() : nullptr;
  // Prizes of zero or less are dropped, since a negative amount would become a huge unsigned
  // deposit.
  if (bank && bank->mModel == CThing::MODEL_BANKACCOUNT && amount > 0)
    static_cast<CBankAccount*>(bank)->MakeDeposit(static_cast<uint32_t>(amount));
}

bool NormalGame() { return gGameType == kGameTypeNormal; }

}  // namespace

int CChallenge::GetOfferId() const { return mType >= 1 && mType <= 33 ? kOfferRows[mType - 1] : kNoRow; }
int CChallenge::GetActiveId() const { return mType >= 1 && mType <= 33 ? GetOfferId() + 33 : kNoRow; }
int CChallenge::GetWinId() const { return mType >= 1 && mType <= 33 ? GetOfferId() + 66 : kNoRow; }
int CChallenge::GetLoseId() const { return mType >= 1 && mType <= 33 ? GetOfferId() + 99 : kNoRow; }

// The value is both input and result. Counted types compare the sum already gathered, while
// measured types overwrite it with a fresh reading, which the progress messages then show.
bool CChallenge::DidThisWinIt(int32_t& value, bool atEnd) {
  if (mCheckAtEndOnly && !atEnd) return false;
  CParkAnalyser* a = ParkAnalyser();
  if (!a) return false;
  ThingId thing = 0;
  switch (mType) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 11: case 12: case 13: case 16:
    case 17: case 20: case 22:
      return value >= mTargetVal;
    case 9:
    case 10: {
      const int inside = a->NumberOfVisitorsInPark();
      if (inside <= 0) return false;
      // A percentage of the visitors inside, multiplied before dividing so that it isn't cut to 0:
      // 12 of 30 gives 40. An empty park was turned away above, which also avoids dividing by
      // zero.
      value = (mType == 9 ? a->NumberOfVisitorsWithBalloons() : a->NumberOfVisitorsWithCostumes()) * 100 / inside;
      return value >= mTargetVal;
    }
    case 14:
      value = static_cast<int32_t>(a->GetCoasterWithMostLoops(&thing, 0));
      if (value < mTargetVal) return false;
      // The ride that met the target is remembered, so that a follow-up can be tied to it.
      mThingIdForFollowup = thing;
      return true;
    case 15:
      value = a->GetGokartWithMostCrossRoads(&thing);
      if (value < mTargetVal) return false;
      mThingIdForFollowup = thing;
      return true;
    case 18:
    case 19:
      value = static_cast<int32_t>(a->GetCoasterWithMostLoops(&thing, mTargetObj));
      // Type 19 needs at least 3 loops whatever the target value says, and it leaves the follow-up
      // thing unset.
      if (mType == 19 ? value <= 2 : value < mTargetVal) return false;
      if (mType == 18) mThingIdForFollowup = thing;
      return true;
    case 21:
      value = a->GetLongestTrackRide(&thing, mTargetObj);
      return value >= mTargetVal;
    case 24: case 25: case 27:
      // The value is a sum of readings taken on message 11, and dividing by the length in days
      // gives the average: 2100 over 30 days is 70. The full length is used even before the end,
      // so an early win needs the whole sum.
      return (mTargetTime != 0 ? value / mTargetTime : value) >= mTargetVal;
    case 28:
      value = a->GetHighestUpgradeLevelForObject(mTargetObj);
      return value >= mTargetVal;
    case 29:
      value = a->AverageQualityOfStaffType(StaffModel(mTargetStaffType));
      return value >= mTargetVal;
    case 30: case 31: case 32:
      return a->NumberOfObjectInPark(mTargetObj) >= 1;
    case 33:
      return a->NumberOfObjectInPark(mTargetObj) >= 1 && a->NumberOfObjectInPark(mTargetObj2) >= 1;
    default:
      return false;
  }
}

CChallengeHQ::CChallengeHQ() : CThing(1, MODEL_CHALLENGEHQ) {
  Subscribe();
  Init();
}

void CChallengeHQ::Subscribe() {
  if (mId == 0) return;
  CMessageCentre* bus = CMessageCentre::Get();
  for (int type : {26, 11, 17}) bus->Subscribe(mId, type);
}

// Slots are cleared first, so it can run again on a used headquarters. The level's list gives row
// numbers in the challenge file; a number of 0 leaves no entry.
void CChallengeHQ::Init() {
  for (CChallenge& c : mChallenges) c = CChallenge();
  CChallengeBalance table;
  table.Init();
  // A missing file leaves every row 0; the balance loader would count it a fatal error.
  if (QdFile_GetLength(kChallengesFile) >= 0) table.Load(kChallengesFile, LOAD_REPLACE);
  for (int i = 0; i < kChallenges; ++i) {
    const int32_t n = EconomyBalanceValue("ChallengesInThisLevel", "ChallengeType", i);
    // The file has rows 0 to 59; other row numbers name nothing.
    if (n <= 0 || n >= kChallengeRows) continue;
    CChallenge c;
    c.mType = table.Row(n, CChallengeBalance::TYPE);
    c.mTargetTime = table.Row(n, CChallengeBalance::TIME);
    c.mTargetVal = table.Row(n, CChallengeBalance::VALUE);
    c.mTargetObj = static_cast<ObjectId>(table.Row(n, CChallengeBalance::OBJ));
    c.mTargetObj2 = static_cast<ObjectId>(table.Row(n, CChallengeBalance::OBJ2));
    c.mTargetStaffType = table.Row(n, CChallengeBalance::STAFF);
    c.mPrize = table.Row(n, CChallengeBalance::PRIZE);
    c.mDoubleOrNothingFollowup = table.Row(n, CChallengeBalance::FOLLOWUP);
    c.mCheckAtEndOnly = table.Row(n, CChallengeBalance::AT_END) != 0;
    c.mIndependent = table.Row(n, CChallengeBalance::INDEPENDENT) != 0;
    AddChallenge(c);
  }
  // This waits until the whole list is in, because a challenge may name a follow-up that stands
  // after it.
  ClearInvalidFollowups();
}

void CChallengeHQ::AddChallenge(const CChallenge& challenge) {
  // Type 0 marks a free slot. The first one is taken, and with none left the challenge is dropped.
  for (CChallenge& c : mChallenges)
    if (c.mType == 0) {
      c = challenge;
      return;
    }
}

void CChallengeHQ::ClearInvalidFollowups() {
  for (CChallenge& c : mChallenges) {
    if (c.mType == 0 || c.mDoubleOrNothingFollowup == 0) continue;
    bool found = false;
    for (const CChallenge& other : mChallenges)
      if (&other != &c && other.mType != 0 && other.mType == c.mDoubleOrNothingFollowup) found = true;
    // A single pass in slot order: if A leads to B and B to a type not present, A survives when it
    // stands before B. WonCurrentChallenge covers that by paying A's prize when no follow-up can
    // be offered.
    if (!found) c.mType = 0;
  }
}

CChallenge* CChallengeHQ::GetCurrentChallenge() {
  return mCurrentChallenge >= 0 && mCurrentChallenge < kChallenges ? &mChallenges[mCurrentChallenge] : nullptr;
}

void CChallengeHQ::CheckSystemStart() {
  if (mSystemSwitchedOn || !gWorld) return;
  CParkAnalyser* a = ParkAnalyser();
  if (!a || !a->GatesOpen()) return;
  // Whole days since turn 0 are compared, so a setting of 10 is met once ten full days have
  // passed.
  if (gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceGameTurn(0) / kDay < Setting("DaysUntilFirstChallenge")) return;
  // Once set, the switch stays on even if the gates close later, and it is saved with the game.
  mSystemSwitchedOn = true;
  if (!mChallengeOn && !mWaitingForReply) OfferNextChallenge(true);
}

// Asking can itself switch the system on and send out the first offer.
bool CChallengeHQ::IsSystemOn() {
  if (!NormalGame()) return false;
  CheckSystemStart();
  return mSystemSwitchedOn;
}

// Part days are cut off, so this reads 0 through the last day before the deadline.
int32_t CChallengeHQ::DaysLeft() const { return static_cast<int32_t>((mNextChallengeEventTime - Now()).m_time / kDay); }

void CChallengeHQ::NextOfferIn(int32_t days) {
  mNextChallengeEventTime = Now() + XnTimeDiff(static_cast<int64_t>(days) * kDay);
}

void CChallengeHQ::Post(const CChallenge& c, int row, int advisor, bool offer, int32_t daysLeft) {
  // The order is fixed for the receiver: prize, length, target, days left, progress. Callers must
  // set mValue before posting.
  const int32_t numbers[5] = {c.mPrize, c.mTargetTime, c.mTargetVal, daysLeft, mValue};
  CMsgChallenge msg(row, numbers, c.mTargetObj, c.mTargetObj2, c.mTargetStaffType, advisor, offer);
  CMessageCentre::Get()->PostMessage(&msg);
}

bool CChallengeHQ::TellPlayerChallengeOffered(CChallenge* c, bool firstOffer) {
  if (!c) return false;
  Post(*c, c->GetOfferId(), firstOffer ? 344 : 270, true, c->mTargetTime);
  return true;
}

void CChallengeHQ::OfferNextChallenge(bool firstOffer) {
  if (mChallengeOn || mWaitingForReply) return;
  mValue = 0;
  // The search begins after the current slot and goes once round the table, so the current one is
  // tried last. From the last slot, the modulo brings it back to 0.
  const int start = mCurrentChallenge < 0 || mCurrentChallenge >= kChallenges ? 0 : mCurrentChallenge + 1;
  const int32_t forfeit = Setting("DeclinesToForfeit");
  for (int k = 0; k < kChallenges; ++k) {
    const int i = (start + k) % kChallenges;
    const CChallenge& c = mChallenges[i];
    // Challenges that are not independent are left for OfferFollowup. If nothing qualifies no
    // state but mValue changes, and UpdateTurn tries again on a later turn.
    if (c.mType == 0 || c.mHaveWon || c.mChallengeDeclined >= forfeit || !c.mIndependent) continue;
    mCurrentChallenge = i;
    TellPlayerChallengeOffered(&mChallenges[i], firstOffer);
    mWaitingForReply = true;
    return;
  }
}

bool CChallengeHQ::OfferFollowup(ChallengeType kind) {
  const int32_t forfeit = Setting("DeclinesToForfeit");
  for (int i = 0; i < kChallenges; ++i) {
    const CChallenge& c = mChallenges[i];
    // Independence is not required here. Kind 0 is refused because it would match the empty slots.
    if (c.mType != kind || kind == 0 || c.mHaveWon || c.mChallengeDeclined >= forfeit) continue;
    mCurrentChallenge = i;
    mValue = 0;
    TellPlayerChallengeOffered(&mChallenges[i], false);
    mWaitingForReply = true;
    return true;
  }
  return false;
}

void CChallengeHQ::ChallengeAccepted() {
  CChallenge* c = GetCurrentChallenge();
  if (!mWaitingForReply || !c) return;
  mChallengeOn = true;
  mWaitingForReply = false;
  // The deadline counts from acceptance, so time spent on the reply costs the player nothing.
  NextOfferIn(c->mTargetTime);
}

void CChallengeHQ::ChallengeDeclined() {
  if (!mWaitingForReply) return;
  mChallengeOn = false;
  mWaitingForReply = false;
  if (CChallenge* c = GetCurrentChallenge()) {
    ++c->mChallengeDeclined;
    if (!c->mIndependent) {
      // A challenge that is not independent comes as a follow-up, with the earlier prize held
      // back. Declining it pays half of the follow-up's own prize, 2500 for one of 5000, and
      // releases the tie to a thing.
      Pay(c->mPrize / 2);
      mActualThing = 0;
    }
  }
  NextOfferIn(Setting("DaysAfterDeclinedChallenge"));
}

void CChallengeHQ::WonCurrentChallenge() {
  mChallengeOn = false;
  NextOfferIn(Setting("DaysAfterCompletedChallenge"));
  CChallenge* c = GetCurrentChallenge();
  if (!c) return;
  // The challenge just met is done either way: its prize is paid now or carried into the follow-up.
  c->mHaveWon = true;
  if (c->mDoubleOrNothingFollowup != 0) {
    // The thing is copied first, since after a successful offer the current challenge is the
    // follow-up. Handing it on keeps the tie through a longer chain.
    const ThingId thing = c->mThingIdForFollowup;
    mActualThing = thing;
    if (OfferFollowup(c->mDoubleOrNothingFollowup)) {
      GetCurrentChallenge()->mThingIdForFollowup = thing;
      return;
    }
  }
  // No follow-up, or none that can be offered: the prize is paid and the win told.
  mActualThing = 0;
  Pay(c->mPrize);
  // mValue still holds the winning count here, because OfferFollowup resets it just when it makes
  // an offer.
  Post(*c, c->GetWinId(), 272, false, 0);
}

void CChallengeHQ::LostCurrentChallenge() {
  mChallengeOn = false;
  NextOfferIn(Setting("DaysAfterCompletedChallenge"));
  if (CChallenge* c = GetCurrentChallenge()) {
    // A loss is counted but does not bar the challenge from being offered again. The held-back
    // prize of an earlier win is not paid.
    ++c->mChallengeLost;
    Post(*c, c->GetLoseId(), 273, false, 0);
  }
  mActualThing = 0;
}

void CChallengeHQ::EndCurrentChallenge() {
  CChallenge* c = GetCurrentChallenge();
  // The final test passes true, which lets challenges judged at the end alone be won.
  if (c && c->DidThisWinIt(mValue, true))
    WonCurrentChallenge();
  else
    LostCurrentChallenge();
}

void CChallengeHQ::UpdateTurn() {
  if (!NormalGame() || !gWorld) return;
  if (!mSystemSwitchedOn) {
    CheckSystemStart();
    return;
  }
  if (!mChallengeOn) {
    if (!mWaitingForReply && Now().m_time > mNextChallengeEventTime.m_time) OfferNextChallenge(false);
    return;
  }
  CChallenge* c = GetCurrentChallenge();
  if (!c) {
    mChallengeOn = false;
    return;
  }
  // One tick in four goes to the progress message alone, so the deadline and win tests wait for
  // the next tick.
  if (gWorld->mGameTick % 4 == 0) {
    Post(*c, c->GetActiveId(), 352, false, DaysLeft());
    return;
  }
  // The deadline is tested before the running win test, so that the last check is made with the
  // at-end flag set.
  if (Now().m_time > mNextChallengeEventTime.m_time) {
    EndCurrentChallenge();
  } else if (c->DidThisWinIt(mValue, false)) {
    WonCurrentChallenge();
  } else if (c->mTargetTime != 0 && DaysLeft() * 100 / c->mTargetTime < Setting("ShortTimeLeftWarningAt")) {
    Post(*c, kNoRow, 271, false, DaysLeft());
  }
}

void CChallengeHQ::AddToCounter(ChallengeType kind, int32_t amount, ObjectId type, ThingId thing) {
  const CChallenge* c = GetCurrentChallenge();
  if (!mChallengeOn || !c || c->mType != kind || c->mTargetObj != type) return;
  // With mActualThing at 0 any thing of the right type counts; otherwise just the tied one does.
  if (mActualThing == 0 || mActualThing == thing) mValue += amount;
}

void CChallengeHQ::ReceiveMessage(CMsg* msg) {
  CChallenge* c = GetCurrentChallenge();
  if (!msg || !mChallengeOn || !c) return;
  switch (msg->GetType()) {
    case 26: {
      auto* add = static_cast<CMsgAddToChallenge*>(msg);
      // These messages are counted without a thing to compare, so they are ignored while the
      // challenge is tied to one.
      if (c->mType == add->mKind && c->mTargetObj == add->mObjectId && mActualThing == 0) mValue += add->mAmount;
      break;
    }
    case 17:
      if (static_cast<CMsgResearchCompleted*>(msg)->mCategory == 0 && c->mType == 16 && c->mTargetObj == 0 &&
          mActualThing == 0)
        ++mValue;
      break;
    case 11: {
      CParkAnalyser* a = ParkAnalyser();
      if (!a || c->mTargetObj != 0 || mActualThing != 0) break;
      // Filth is turned into cleanliness, so a level of 30 adds 70. DidThisWinIt later averages
      // these readings over the challenge's length.
      if (c->mType == 24) mValue += 100 - a->AvgFilthLevelOfToilets();
      if (c->mType == 25) mValue += a->AverageHappinessOfStaff();
      if (c->mType == 27) mValue += a->AverageHappinessOfStaffType(StaffModel(c->mTargetStaffType));
      break;
    }
    default: break;
  }
}

int CChallengeHQ::Serialise(void* s, int saving, int loadKind, int flags) {
  if (CThing::Serialise(s, saving, loadKind, flags)) return 1;
  if (loadKind > 1) return 0;
  for (CChallenge& c : mChallenges)
    if (MOVEVAR(s, c.mType, "mType", saving) || MOVEVAR(s, c.mTargetTime, "mTargetTime", saving) ||
        MOVEVAR(s, c.mTargetVal, "mTargetVal", saving) || MOVEVAR(s, c.mTargetObj, "mTargetObj", saving) ||
        MOVEVAR(s, c.mTargetObj2, "mTargetObj2", saving) ||
        MOVEVAR(s, c.mTargetStaffType, "mTargetStaffType", saving) || MOVEVAR(s, c.mPrize, "mPrize", saving) ||
        MOVEVAR(s, c.mDoubleOrNothingFollowup, "mDoubleOrNothingFollowup", saving) ||
        MOVEVAR(s, c.mCheckAtEndOnly, "mCheckAtEndOnly", saving) ||
        MOVEVAR(s, c.mChallengeOffered, "mChallengeOffered", saving) ||
        MOVEVAR(s, c.mChallengeLost, "mChallengeLost", saving) ||
        MOVEVAR(s, c.mChallengeDeclined, "mChallengeDeclined", saving) ||
        MOVEVAR(s, c.mHaveWon, "mHaveWon", saving) || MOVEVAR(s, c.mIndependent, "mIndependent", saving) ||
        MOVEVAR(s, c.mThingIdForFollowup, "mThingIdForFollowup", saving))
      return 1;
  // The 64-bit time is stored as two 32-bit words, low half first. Going through unsigned keeps
  // the split and the later shift well defined for negative times.
  uint32_t halves[2] = {static_cast<uint32_t>(static_cast<uint64_t>(mNextChallengeEventTime.m_time)),
                        static_cast<uint32_t>(static_cast<uint64_t>(mNextChallengeEventTime.m_time) >> 32)};
  if (MOVEVAR(s, mCurrentChallenge, "mCurrentChallenge", saving) ||
      MOVEVAR(s, halves[0], "mNextChallengeEventTime", saving) ||
      MOVEVAR(s, halves[1], "mNextChallengeEventTime", saving) ||
      MOVEVAR(s, mSystemSwitchedOn, "mSystemSwitchedOn", saving) || MOVEVAR(s, mChallengeOn, "mChallengeOn", saving) ||
      MOVEVAR(s, mWaitingForReply, "mWaitingForReply", saving) || MOVEVAR(s, mValue, "mValue", saving) ||
      MOVEVAR(s, mActualThing, "mActualThing", saving))
    return 1;
  if (!saving) {
    mNextChallengeEventTime.m_time = static_cast<int64_t>(static_cast<uint64_t>(halves[1]) << 32 | halves[0]);
    // A slot number outside the table names no challenge.
    if (mCurrentChallenge < -1 || mCurrentChallenge >= kChallenges) mCurrentChallenge = -1;
    // A loaded headquarters makes sure of its subscriptions; the bus ignores an id it already lists.
    Subscribe();
  }
  return 0;
}

CChallengeHQ* ChallengeHQ() {
  CThing* thing = gWorld ? gWorld->GetChallengeHQ() : nullptr;
  return thing && thing->mModel == CThing::MODEL_CHALLENGEHQ ? static_cast<CChallengeHQ*>(thing) : nullptr;
}

// Lets other code report progress without holding the headquarters; with none in the world the
// count is dropped.
void CChallengeHQ_AddToCounter(int kind, int32_t amount, ObjectId type, ThingId thing) {
  if (CChallengeHQ* hq = ChallengeHQ()) hq->AddToCounter(kind, amount, type, thing);
}
