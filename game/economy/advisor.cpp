/*
 * Turns bus messages, direct calls and the scorers' best message of the turn into requests that
 * compete for a small queue. CanIQueueThis judges a newcomer against its message's history, Offer
 * finds it a slot, and UpdateTurn has the highest score said once the last speech has run out.
 * Saying or cancelling a message changes the history that the next judgement reads, so these ends
 * have to change together. The flat functions look the advisor up in gWorld and, when there is
 * none, at most log the call.
 */
#include "game/economy/advisor.h"

#include "game/economy/advisor_scoring.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/interface/MessageCentre.h"
#include "game/save/save_load.h"
#include "game/save/save_vars.h"
#include "game/shell/player_settings.h"
#include "game/world/world.h"

namespace {

uint32_t Now() { return gClock.ReadFixed(); }
uint32_t GameTick() { return gWorld ? gWorld->mGameTick : 0; }
// mHistory has kAdvisorMessages entries, so a message number has to pass this before it serves as
// an index.
bool Known(AdvisorMessage m) { return m >= 0 && m < kAdvisorMessages; }

// Reverses the byte order: 0x11223344 becomes 0x44332211.
uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// Research categories 0 to 4 and the messages their completion says.
constexpr AdvisorMessage kResearched[5] = {93, 95, 96, 97, 94};
// Staff kinds 0 to 4 (handyman, mechanic, entertainer, guard, researcher): the unhappy message.
constexpr AdvisorMessage kStaffBase[5] = {34, 33, 36, 35, 37};

}  // namespace

CAdvisor* Advisor() {
  CThing* t = gWorld ? gWorld->GetAdvisor() : nullptr;
  // The model number is checked before the cast, so a thing of another kind reads as no advisor.
  return t && t->mModel == CThing::MODEL_ADVISOR ? static_cast<CAdvisor*>(t) : nullptr;
}

std::vector<AdvisorCall> gAdvisorCalls;

namespace {
void Note(bool cancel, int32_t message, ThingId thing = 0, uint32_t secondary = 0) {
  // At 256 entries the oldest 128 go at once, so the log stays bounded and the shift happens once
  // in 128 calls.
  if (gAdvisorCalls.size() >= 256) gAdvisorCalls.erase(gAdvisorCalls.begin(), gAdvisorCalls.begin() + 128);
  gAdvisorCalls.push_back({cancel, message, thing, secondary});
}
}  // namespace

int CAdvisor_QueueRequest(const CAdvisorRequest& request) {
  Note(false, request.mMessage, request.mThingId, request.mSecondary);
  CAdvisor* advisor = Advisor();
  return advisor ? advisor->QueueRequest(request) : 0;
}
int CAdvisor_QueueRequest(int32_t message) {
  // The other overload makes its own note, so only the path without an advisor notes here; that
  // path also builds no request and asks for no score.
  if (Advisor()) return CAdvisor_QueueRequest(CAdvisorRequest(message));
  Note(false, message);
  return 0;
}
bool CAdvisor_CancelMessage(int32_t message) {
  Note(true, message);
  CAdvisor* advisor = Advisor();
  return advisor && advisor->CancelMessage(message);
}
int CAdvisor_PlayLastTutorialMessage() {
  CAdvisor* advisor = Advisor();
  return advisor ? advisor->PlayLastTutorialMessage() : 0;
}

// ---- Requests ----

CAdvisorRequest::CAdvisorRequest(AdvisorMessage message, ThingId thing, uint32_t secondary, int32_t response,
                                 bool overrideOnlyOnce, int32_t score)
    : mThingId(thing), mSecondary(secondary), mResponseNo(response), mMessage(message), mScore(score),
      mValid(true), mOverrideOnlyOnce(overrideOnlyOnce), mScoreOverridden(score >= 0) {
  // A negative score asks for the scorers' own figure. A score of 0 or more is kept and sets
  // mScoreOverridden, which makes UpdateTurn skip the last check that Play does.
  if (score < 0) mScore = TheScoring().GetScoreFor(message);
}

int CAdvisorRequest::Play(uint32_t& length, int32_t response) {
  length = 0;
  if (!mValid) return 0;
  // Spent before the check, so a request that fails it is gone as well and its slot is free again.
  mValid = false;
  CAdvisorScoring& scoring = TheScoring();
  ThingId thing = 0;
  uint32_t value = 0;
  // The park may have changed since queueing, so the message is scored once more. The check can
  // also hand back a newer thing and value; 0 leaves the stored one in place.
  if (scoring.LastMinuteCheck(mMessage, thing, value) < scoring.MinScoreForConsideration()) return 0;
  if (thing) mThingId = thing;
  if (value) mSecondary = value;
  return Say(length, response);
}

int CAdvisorRequest::PlayWithoutScore(uint32_t& length, int32_t response) {
  length = 0;
  if (!mValid) return 0;
  mValid = false;
  return Say(length, response);
}

int CAdvisorRequest::Say(uint32_t& length, int32_t r) {
  CAdvisorScoring& scoring = TheScoring();
  const int32_t first = scoring.GetFirstResponseFor(mMessage);
  // Responses of a message are numbered in a row: with first 40 and 3 responses, r = 2 gives 42,
  // while r = 3 is out of range and falls back to 40.
  const AdvisorResponse x = r < scoring.GetNumResponsesFor(mMessage) ? first + r : first;
  length = 0;
  if (x == kNoAdvisorResponse) return 0;
  length = static_cast<uint32_t>(ADV_Call(x));
  CMsgTagObj tag(ADV_GetTag(x), mThingId, -1, static_cast<int32_t>(mSecondary));
  CMessageCentre::Get()->PostMessage(&tag);
  return 1;
}

int CAdvisorRequest::Serialise(void* s, int saving, int saveKind, uint32_t) {
  if (saveKind > 1) return 0;
  // The order of these fields is the save layout, for reading and writing alike; moving, adding or
  // dropping one misreads existing saves.
  if (MOVEVAR(s, mThingId, "mThingId", saving) || MOVEVAR(s, mSecondary, "mSecondary", saving) ||
      MOVEVAR(s, mMessage, "mMessage", saving) || MOVEVAR(s, mScore, "mScore", saving) ||
      MOVEVAR(s, mValid, "mValid", saving) || MOVEVAR(s, mResponseNo, "mResponseNo", saving) ||
      MOVEVAR(s, mOverrideOnlyOnce, "mOverrideOnlyOnce", saving) ||
      MOVEVAR(s, mScoreOverridden, "mScoreOverridden", saving))
    return 1;
  // A message past the history is no message: the slot cannot be said.
  if (!saving && !Known(mMessage)) {
    mMessage = kNoAdvisorMessage;
    mValid = false;
  }
  return 0;
}

// ---- The advisor ----

CAdvisor::CAdvisor() : CThing(1, MODEL_ADVISOR) { Init(); }

int CAdvisor::Init() {
  CMessageCentre* bus = CMessageCentre::Get();
  // Each type here has its case in ReceiveMessage; a new one needs both, since the switch ignores
  // what it doesn't know.
  for (int type : {5, 17, 19, 23, 14, 8, 25}) bus->Subscribe(this, type);
  mSoundId = 0;
  mNextAvailableQueuePos = 0;
  mLastActionStarted = 0;
  mLastActionDuration = 0;
  return 1;
}

// A duration of 0 makes this false at once, which is how CancelMessage ends a speech.
bool CAdvisor::IsPlaying() const { return Now() < mLastActionStarted + mLastActionDuration; }

void CAdvisor::SetPlayingFor(uint32_t ms) {
  mLastActionStarted = Now();
  mLastActionDuration = ms;
}

bool CAdvisor::CanIQueueThis(AdvisorMessage m, bool overrideOnlyOnce) const {
  if (!Known(m)) return false;
  const CAdvisorScoring& scoring = TheScoring();
  if (!gPlayerSettings.mCurrent.TutorialOn && scoring.IsThisATutorialMessage(m)) return false;
  const AdvisorMessageState& h = mHistory[m];
  // Both ticks are divided by 4 before they are compared. Last said at 40 with a minimum of 5:
  // tick 57 gives 14 - 10 = 4 and is refused, tick 60 gives 5 and passes. A last tick below 4
  // counts as not said yet.
  if (h.mLastSaidTurn / 4 != 0 &&
      GameTick() / 4 - h.mLastSaidTurn / 4 < static_cast<uint32_t>(scoring.GetMinTimeFor(m)))
    return false;
  // The override lifts only these two rules; the minimum time above and the duplicate and response
  // limits below still apply.
  if (!overrideOnlyOnce) {
    if (scoring.SayOnlyOnce(m) && h.mSaid) return false;
    if (scoring.HasThisBeenKilledTooManyTimes(m, h.mTimesKilled)) return false;
  }
  int duplicates = 0;
  // A spent slot keeps its old message number, so mValid has to be part of the count.
  for (const CAdvisorRequest& slot : mQueue) duplicates += slot.mValid && slot.mMessage == m;
  if (duplicates >= scoring.GetMaxDuplicatesInQueueFor(m)) return false;
  if (scoring.GetCyclingFor(m) != 0) return true;
  // Without cycling the responses run through once: with 3 of them the message is refused after
  // response 2, until event 10 sets the last response back to -1. With no responses, -1 equals 0 -
  // 1 and it is refused from the start.
  return h.mLastResponse != scoring.GetNumResponsesFor(m) - 1;
}

int CAdvisor::FindFirstInvalidSlotInQueue() const {
  for (int i = 0; i < kQueueSlots; ++i)
    if (!mQueue[i].mValid) return i;
  return -1;
}

int CAdvisor::FindLowestScoringSlotInQueue() const {
  // The strict comparison leaves ties to the earlier slot; -1 comes back only when no slot is
  // valid.
  int best = -1;
  for (int i = 0; i < kQueueSlots; ++i)
    if (mQueue[i].mValid && (best < 0 || mQueue[i].mScore < mQueue[best].mScore)) best = i;
  return best;
}

int CAdvisor::FindHighestScoringSlotInQueue() const {
  int best = -1;
  for (int i = 0; i < kQueueSlots; ++i)
    if (mQueue[i].mValid && (best < 0 || mQueue[i].mScore > mQueue[best].mScore)) best = i;
  return best;
}

// Returns 0 when the rules refuse the message. A 1 doesn't prove it was queued: a full queue that
// drops the newcomer answers 1 too.
int CAdvisor::Offer(const CAdvisorRequest& request) {
  if (!CanIQueueThis(request.mMessage, request.mOverrideOnlyOnce)) return 0;
  int slot = FindFirstInvalidSlotInQueue();
  if (slot < 0) {
    slot = FindLowestScoringSlotInQueue();
    // A full queue keeps its slots unless the newcomer beats the weakest.
    if (slot < 0 || request.mScore <= mQueue[slot].mScore) return 1;
  }
  // Replaces the weakest request for good. Against a weakest score of 50, a newcomer with 50 has
  // been dropped above and one with 51 gets here.
  mQueue[slot] = request;
  mQueue[slot].mValid = true;
  return 1;
}

int CAdvisor::QueueRequest(const CAdvisorRequest& request) {
  // Copied before the rules are asked, so a tutorial message they refuse can still be replayed
  // later.
  if (TheScoring().IsThisATutorialMessage(request.mMessage)) mLastTutorialRequest = request;
  return Offer(request);
}

void CAdvisor::OfferOwn(AdvisorMessage m, ThingId thing, uint32_t secondary) {
  QueueRequest(CAdvisorRequest(m, thing, secondary));
}

void CAdvisor::ReceiveMessage(const CMsg& msg) {
  switch (msg.GetType()) {
    case 5: {
      const auto& carried = static_cast<const CMsgAdvisor&>(msg).mRequest;
      if (carried.mValid) QueueRequest(carried);
      break;
    }
    case 8: OfferOwn(258, static_cast<const CMsgRideCondemned&>(msg).mThingId, 0); break;
    case 14: {
      const auto& idle = static_cast<const CMsgPersonIdle&>(msg);
      if (idle.mKind < 0 || idle.mKind > 2) break;
      CThing* person = GetThing(idle.mThingId);
      // Packs the person's cell into one number, raised by 1 so that 0 can mean no person: x 5, y
      // 2 gives 1 + 5 + 256 = 262.
      const uint32_t cell = person ? 1u + person->mX.cell + 128u * person->mY.cell : 0;
      OfferOwn(125 + idle.mKind, idle.mThingId, cell);
      break;
    }
    case 17: {
      const auto& done = static_cast<const CMsgResearchCompleted&>(msg);
      if (done.mCategory >= 0 && done.mCategory < 5) OfferOwn(kResearched[done.mCategory], 0, done.mObjectId);
      break;
    }
    case 19:
      switch (static_cast<const CMsgEvent&>(msg).mEventType) {
        case 0:
          OfferOwn(0, 0, 0);
          if (AdvisorGameType() == 2) OfferOwn(323, 0, 0);
          break;
        case 2: OfferOwn(106, 0, 0); break;
        case 3: OfferOwn(128, 0, 0); break;
        case 4: OfferOwn(129, 0, 0); break;
        case 10:
          // A fresh start of an easy game: everything may be said again, minimum times still count.
          for (AdvisorMessageState& h : mHistory) {
            h.mLastResponse = -1;
            h.mSaid = false;
            h.mTimesKilled = 0;
          }
          break;
        default: break;
      }
      break;
    case 23: {
      const auto& info = static_cast<const CMsgStaffInfo&>(msg);
      if (info.mStaffType < 0 || info.mStaffType > 4 || info.mSituation < 0 || info.mSituation > 4) break;
      // Situations lie 5 messages apart, one per staff kind: staff 1 in situation 2 gives 33 + 10
      // = 43.
      OfferOwn(kStaffBase[info.mStaffType] + 5 * info.mSituation, 0, 0);
      break;
    }
    case 25: {
      const int32_t m = static_cast<const CMsgChallenge&>(msg).mAdvisorMessage;
      if (m != kNoAdvisorMessage) OfferOwn(m, 0, 0);
      break;
    }
    default: break;
  }
}

void CAdvisor::UpdateTurn() {
  CAdvisorScoring& scoring = TheScoring();
  const AdvisorMessage best = scoring.GetHighestScoringFromNext(1);
  // Offered even during a speech, so that it is waiting when the speech ends; the queue rules keep
  // it from piling up.
  if (scoring.GetScoreFor(best) > scoring.MinScoreForConsideration()) OfferOwn(best, 0, 0);

  if (IsPlaying()) return;
  if (mRequestedLastTutorial) {
    mRequestedLastTutorial = false;
    return;
  }
  const int slot = FindHighestScoringSlotInQueue();
  if (slot < 0 || mQueue[slot].mScore <= scoring.MinScoreForConsideration()) return;
  CAdvisorRequest& request = mQueue[slot];
  const AdvisorMessage m = request.mMessage;
  // Checked before mHistory is indexed; the slot is freed, or it would be picked again next turn.
  if (!Known(m)) {
    request.mValid = false;
    return;
  }
  AdvisorMessageState& h = mHistory[m];
  const int32_t n = scoring.GetNumResponsesFor(m);
  const int32_t l = h.mLastResponse;
  int32_t r = request.mResponseNo;
  if (r < 0) {
    // With 3 responses and number 2 said last, kind 0 wraps to 0, kind 1 stays at 2, and kind 2
    // gives 3, which the range check below turns into 0. Kind 3 draws at random and avoids a
    // division by zero.
    switch (scoring.GetCyclingFor(m)) {
      case 0: r = l == n - 1 ? 0 : l + 1; break;
      case 1: r = l < n - 1 ? l + 1 : l; break;
      case 2: r = l + 1; break;
      case 3: r = n > 0 ? static_cast<int32_t>(static_cast<uint32_t>(gWorld ? gWorld->GetRand() : 0) %
                                                 static_cast<uint32_t>(n))
                        : 0;
        break;
      default: r = 0; break;
    }
  }
  if (r < 0 || r >= n) r = 0;
  uint32_t length = 0;
  // Either call spends the request, so one that stays unsaid leaves the history alone and the next
  // best gets its chance next turn.
  const int started = request.mScoreOverridden ? request.PlayWithoutScore(length, r) : request.Play(length, r);
  if (!started) return;
  mLastActionStarted = Now();
  // The extra 1000 keeps a pause between this speech and the next.
  mLastActionDuration = length + 1000;
  h.mLastSaidTurn = GameTick();
  h.mLastResponse = r;
  h.mSaid = true;
  mMessagePlaying = m;
}

bool CAdvisor::CancelMessage(AdvisorMessage m) {
  bool any = false;
  if (mLastTutorialRequest.mValid && mLastTutorialRequest.mMessage == m && TheScoring().IsThisATutorialMessage(m))
    mLastTutorialRequest.mValid = false;
  for (CAdvisorRequest& slot : mQueue)
    if (slot.mValid && slot.mMessage == m) {
      slot.mValid = false;
      any = true;
    }
  if (IsPlaying() && mMessagePlaying == m && Known(m)) {
    ADV_Slap();
    ++mHistory[m].mTimesKilled;
    // Lets a say-only-once message come back, though the raised kill count and the unchanged
    // mLastSaidTurn can still hold it off.
    mHistory[m].mSaid = false;
    mLastActionDuration = 0;
    any = true;
  }
  return any;
}

int CAdvisor::PlayLastTutorialMessage() {
  if (!mLastTutorialRequest.mValid) return 0;
  // Works on a copy and goes to Offer, not QueueRequest, so the stored request keeps its own score
  // and stays valid for the next time. The 1 returned means there was one to replay, not that the
  // rules took it.
  CAdvisorRequest again = mLastTutorialRequest;
  again.SetScore(TheScoring().mBalance.Value("HelpMessage", "ContextHelpScore"));
  again.mOverrideOnlyOnce = true;
  Offer(again);
  return 1;
}

int CAdvisor::Serialise(void* s, int saving, int saveKind, uint32_t spare) {
  if (CThing::Serialise(s, saving, saveKind, static_cast<int>(spare))) return 1;
  if (saveKind > 1) return 0;
  if (MOVEVAR(s, mTimeSig, "mTimeSig", saving) || MOVEVAR(s, mSoundId, "mSoundId", saving)) return 1;
  for (CAdvisorRequest& slot : mQueue)
    if (slot.Serialise(s, saving, saveKind, spare)) return 1;
  if (MOVEVAR(s, mNextAvailableQueuePos, "mNextAvailableQueuePos", saving) ||
      MOVEVAR(s, mLastActionStarted, "mLastActionStarted", saving) ||
      MOVEVAR(s, mLastActionDuration, "mLastActionDuration", saving))
    return 1;
  for (AdvisorMessageState& h : mHistory) {
    // Fills the gap after the one-byte flag, so a record takes 4 + 4 + 1 + 3 + 4 = 16 bytes in the
    // save.
    uint8_t pad[3] = {0, 0, 0};
    if (MOVEVAR(s, h.mLastSaidTurn, "mLastSaidTurn", saving) || MOVEVAR(s, h.mLastResponse, "mLastResponse", saving) ||
        MOVEVAR(s, h.mSaid, "mSaid", saving) || MOVEVAR(s, pad, "pad", saving) ||
        MOVEVAR(s, h.mTimesKilled, "mTimesKilled", saving))
      return 1;
    // Early saves hold these numbers in the opposite byte order: a stored 5 reads as 0x05000000
    // until swapped. The single-byte flag needs no swap.
    if (!saving && gPortEarlySave) {
      h.mLastSaidTurn = Swap32(h.mLastSaidTurn);
      h.mLastResponse = static_cast<int32_t>(Swap32(static_cast<uint32_t>(h.mLastResponse)));
      h.mTimesKilled = static_cast<int32_t>(Swap32(static_cast<uint32_t>(h.mTimesKilled)));
    }
  }
  if (mLastTutorialRequest.Serialise(s, saving, saveKind, spare) ||
      MOVEVAR(s, mRequestedLastTutorial, "mRequestedLastTutorial", saving) ||
      MOVEVAR(s, mMessagePlaying, "mMessagePlaying", saving))
    return 1;
  if (!saving && !Known(mMessagePlaying)) mMessagePlaying = kNoAdvisorMessage;
  return 0;
}

void __sinit_Advisor_cpp() {
  // The module's fixed texts are constants here.
}
