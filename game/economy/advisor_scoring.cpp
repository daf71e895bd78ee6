/*
 * Picks the advisor's next message and answers the queueing rules' questions about a message from
 * its table row and the balance file. GetHighestScoringFromNext scores a batch of rows per call,
 * starting at mNextToScore, which lives on between calls and is the value Save and Load carry.
 * Scores come through GetScoreFor, which turns away rows meant for another game type before Score
 * runs. A message outside the table gets a fixed fallback answer.
 */
#include "game/economy/advisor_scoring.h"

#include <cstring>

#include "base/log.h"
#include "game/economy/advisor.h"
#include "game/world/world.h"
#include "studio/QdFile.h"

extern int32_t gGameType;

namespace {

CAdvisorScoring* gScoring = nullptr;

// What a message outside the table answers.
constexpr int32_t kUnknownCategory = 10;
constexpr int32_t kUnknownCycling = 5;

// Swaps the byte order, so 0x05000000 becomes 5; Load uses it for a position stored the other way
// round.
uint32_t Reversed(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

int32_t AdvisorGameType() { return gGameType; }

// A negative row asks for a plain key and reads its first cell. Otherwise the rows of a key lie
// stride cells apart: row 3 with a stride of 2 reads value[6].
int32_t CAdvisorBalance::Value(const char* group, const char* field, int row) const {
  int entry = -1;
  if (!Initialised() || !LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row)) return 0;
  const BalanceValueRef& ref = Refs()[entry];
  return ref.value[(row < 0 ? 0 : row) * ref.stride].i;
}

float CAdvisorBalance::Real(const char* group, const char* field) const {
  int entry = -1;
  if (!Initialised() || !LocateBalanceTableRow(group, field, &entry, 0, 0)) return 0.0f;
  return Refs()[entry].value->f;
}

CAdvisorScoring::CAdvisorScoring() {
  mBalance.Init();
  mNextToScore = 0;
  // A missing file leaves the table's initial values and the advisor still runs: it is no reason to
  // stop the game, so the loader is only asked when the file is there.
  static const char* const kFile = "data:advisor:advisor.sam";
  if (QdFile_GetLength(kFile) >= 0) mBalance.Load(kFile, LOAD_REPLACE);
}

CAdvisorScoring::~CAdvisorScoring() = default;

CAdvisorScoring& TheScoring() {
  if (!gScoring) gScoring = new CAdvisorScoring();
  return *gScoring;
}

void ResetTheScoring() {
  delete gScoring;
  gScoring = nullptr;
}

const AdvisorMessageRow* CAdvisorScoring::Row(AdvisorMessage m) const {
  if (m < 0 || m >= kAdvisorMessages) return nullptr;
  return &AdvisorMessageTable()[m];
}

bool CAdvisorScoring::IsThisValidInTheCurrentMode(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  if (!row) return false;
  const int32_t type = AdvisorGameType();
  // Type 1 matches neither of the narrower cases, so it gets only the rows marked 2.
  switch (row->gameTypes) {
    case 2: return true;
    case 0: return type == 0;
    case 1: return type == 2;
    default: return false;
  }
}

int32_t CAdvisorScoring::GetScoreFor(AdvisorMessage m) {
  if (!IsThisValidInTheCurrentMode(m)) return -1;
  return Score(m);
}

int32_t CAdvisorScoring::LastMinuteCheck(AdvisorMessage m, ThingId& thing, uint32_t& value) {
  // Cleared first so a find left by an earlier scoring isn't handed back with this one.
  mFoundThing = 0;
  mFoundSecondary = 0;
  const int32_t score = GetScoreFor(m);
  thing = mFoundThing;
  value = mFoundSecondary;
  return score;
}

// Counts scored rows only: a skipped row moves the position but not the count, so at least one row
// must have skip clear for the loop to end. Best starts at 0 and must be beaten, so scores of 0,
// 4, 7 and 7 return the third message, and nothing above 0 returns kNoAdvisorMessage.
AdvisorMessage CAdvisorScoring::GetHighestScoringFromNext(int32_t count) {
  AdvisorMessage result = kNoAdvisorMessage;
  if (count < 1) return result;
  int32_t best = 0;
  CAdvisor* advisor = Advisor();
  for (int32_t scored = 0; scored < count;) {
    if (mNextToScore >= kAdvisorMessages || mNextToScore < 0) mNextToScore = 0;
    const AdvisorMessage m = mNextToScore;
    if (Row(m)->skip) {
      ++mNextToScore;
      continue;
    }
    const int32_t score = GetScoreFor(m);
    // The queue is asked last, and a refused message leaves best alone, so a lower score later can
    // still win.
    if (score > best && (!advisor || advisor->CanIQueueThis(m, false))) {
      best = score;
      result = m;
    }
    ++mNextToScore;
    ++scored;
  }
  return result;
}

int32_t CAdvisorScoring::GetFirstResponseFor(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row ? row->firstResponse : kNoAdvisorResponse;
}
int32_t CAdvisorScoring::GetNumResponsesFor(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row ? row->numResponses : 0;
}
int32_t CAdvisorScoring::GetMaxDuplicatesInQueueFor(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row ? row->maxInQueue : 0;
}
int32_t CAdvisorScoring::GetCyclingFor(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row ? row->cycling : kUnknownCycling;
}
int32_t CAdvisorScoring::GetMessageCategory(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row ? row->category : kUnknownCategory;
}
int32_t CAdvisorScoring::GetMinTimeFor(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row ? mBalance.Value("MessageGroups", "MinTimeSameMessage", row->category) : 0;
}
bool CAdvisorScoring::SayOnlyOnce(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row && mBalance.Value("MessageGroups", "SayOnlyOnce", row->category) != 0;
}
bool CAdvisorScoring::HasThisBeenKilledTooManyTimes(AdvisorMessage m, int32_t timesKilled) const {
  const AdvisorMessageRow* row = Row(m);
  if (!row) return false;
  const int32_t limit = mBalance.Value("MessageGroups", "DiscardAfterSlaps", row->category);
  // A limit of 0 means no discarding; a limit of 3 is reached when timesKilled is 3.
  return limit != 0 && timesKilled >= limit;
}
bool CAdvisorScoring::IsThisATutorialMessage(AdvisorMessage m) const {
  const AdvisorMessageRow* row = Row(m);
  return row && row->category == 1;
}

int CAdvisorScoring::Save(void* stream) {
  int32_t done = 0;
  if (QdFile_Write(stream, &mNextToScore, 4, &done) && done == 4) return 1;
  KellsUtilities::UDebug("write failed");
  return 0;
}

int CAdvisorScoring::Load(void* stream) {
  uint32_t value = 0;
  int32_t done = 0;
  if (!QdFile_Read(stream, &value, 4, &done) || done != 4) {
    KellsUtilities::UDebug("read failed");
    return 0;
  }
  // 351 passes, as the walk can stop one past the last row, 350, and wraps on its next call. A
  // larger value is tried in the other byte order and falls back to 0 if that is out of range too.
  if (value > 351) {
    const uint32_t swapped = Reversed(value);
    value = swapped < 352 ? swapped : 0;
  }
  mNextToScore = static_cast<int32_t>(value);
  return 1;
}

void __sinit_AdvisorScoring_cpp() {
  // The scoring is made again, with the scorers' table, when the advisor first asks for it.
  ResetTheScoring();
}
