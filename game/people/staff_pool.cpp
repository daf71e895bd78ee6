/*
 * Keeps a pool of candidates for hire in line with the staff already in the park. Update drops
 * candidates whose time has run out and, once the refresh interval has passed, recounts the park's
 * staff, draws newcomers weighted by what each kind still wants, then tops up kinds below their
 * minimum. CountStaffTypes fills the per-kind counts and stop flags; generation, withdrawal and
 * the top-up read them without recounting. Hiring only marks a candidate as on the pointer, and
 * FateOfPickedUpStaff later removes or releases it.
 */
#include "game/people/staff_pool.h"

#include <string>

#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/interface/UIInterface.h"
#include "game/save/save_vars.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/world.h"
#include "studio/XnITable.h"

namespace {

constexpr int kNameRows = 35;
constexpr int kNameDraws = 15;
constexpr int kFirstNameTable = 9;
constexpr int32_t kSpriteSets[5] = {5, 6, 4, 7, 8};
constexpr uint8_t kModels[5] = {5, 4, 6, 7, 8};
const char* const kPlural[5] = {"Handymen", "Mechanics", "Entertainers", "Guards", "Researchers"};
// The order the minimum top-up passes over the kinds.
constexpr int32_t kTopUpOrder[5] = {1, 0, 2, 3, 4};

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }
uint32_t Draw() { return gWorld ? static_cast<uint32_t>(gWorld->GetRand()) : 0u; }

void Changed(int slot) { gUIInterface.StaffDBChange(slot); }

int32_t Pool(const char* field) { return StaffValue("StaffPoolInfo", field); }

bool SameText(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (!*a) return true;
  }
}

}  // namespace

// The key is built from the plural: "Min" with kind 0 gives MinHandymenInPool, "MaxInPark" with 3
// gives MaxGuardsInPark, and other words simply go in front, as in AvgGradeOfMechanics.
int32_t StaffPoolValue(const char* what, int32_t kind) {
  if (kind < 0 || kind > 4) return 0;
  const std::string k = kPlural[kind];
  const std::string w = what;
  std::string key;
  if (w == "Min")
    key = "Min" + k + "InPool";
  else if (w == "MaxInPark")
    key = "Max" + k + "InPark";
  else
    key = w + k;
  return Pool(key.c_str());
}

CStaffDB* StaffPool() { return gWorld ? &gWorld->mMacroAI.mStaffDB : nullptr; }

// ---- Candidates ----

void CStaffInfo::Generate(int32_t kind, int slot) {
  mType = kind;
  if (kind >= 0 && kind <= 4) {
    mSubType = static_cast<uint8_t>(ESP_GetRandomSpritesFrom(kSpriteSets[kind]));
    // The value is dropped, but the call still takes a number from the world's generator; without
    // it, the draws that follow would come out differently.
    Draw();
    const uint32_t r = Draw();
    // The grade lands one below, at or one above the kind's average: average 3 with r = 8 gives 3
    // + 2 - 1 = 4, while average 4 gives 5, held to 4.
    int32_t grade = StaffPoolValue("AvgGradeOf", kind) + static_cast<int32_t>(r % 3) - 1;
    mPayGrade = static_cast<uint8_t>(grade < 0 ? 0 : grade > 4 ? 4 : grade);
  } else {
    mPayGrade = 0;
  }
  // The slot must still be invalid here, or IsNameInUse would find the candidate's own name and
  // refuse each draw.
  GenerateName();
  mValid = 1;
  Changed(slot);
  mTimeSig = Tick();
  // With a StaffTimeoutTime of 100, mTimeoutTime falls between 100 and 149. Update multiplies it
  // by 4, so the candidate lapses once its age passes 400 to 596 ticks.
  const uint32_t timeout = static_cast<uint32_t>(Pool("StaffTimeoutTime"));
  const uint32_t r = Draw();
  // A timeout below 2 leaves no range for the random part.
  mTimeoutTime = timeout + (timeout / 2 ? r % (timeout / 2) : 0u);
}

// Needs mType set, as it picks the table. If all 15 draws hit names in use, the last one stays, so
// a name can occur twice.
void CStaffInfo::GenerateName() {
  if (mType < 0 || mType > 4) return;
  const CStaffDB* pool = StaffPool();
  for (int i = 0; i < kNameDraws; ++i) {
    mName = static_cast<int32_t>(Draw() % kNameRows);
    char16_t buffer[128] = {};
    GetName(buffer, 128);
    if (!pool || !pool->IsNameInUse(buffer)) break;
  }
}

int32_t CStaffInfo::GetName(char16_t* buffer, uint32_t size) const {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (mType < 0 || mType > 4 || mName < 0 || mName >= kNameRows) return 0;
  XnITable* table = gText.mTables[kFirstNameTable + mType];
  return table ? table->FormatString(buffer, size, static_cast<uint32_t>(mName)) : 0;
}

void CStaffInfo::SetValid(bool valid, int slot) {
  mValid = valid ? 1 : 0;
  Changed(slot);
}

int CStaffInfo::Serialise(void* s, int saving, int, uint32_t) {
  if (MOVEVAR(s, mType, "mType", saving) || MOVEVAR(s, mName, "mName", saving) ||
      MOVEVAR(s, mPayGrade, "mPayGrade", saving) || MOVEVAR(s, mSubType, "mSubType", saving) ||
      MOVEVAR(s, mValid, "mValid", saving) || MOVEVAR(s, mOnPointer, "mOnPointer", saving) ||
      MOVEVAR(s, mTimeSig, "mTimeSig", saving) || MOVEVAR(s, mTimeoutTime, "mTimeoutTime", saving))
    return 1;
  // The row indexes a name table of 35 rows.
  return !saving && (mName < 0 || mName >= kNameRows) ? 1 : 0;
}

// ---- The pool ----

void CStaffDB::Init() {
  GenerateOpeningStaffPool();
  mTimeSig = Tick();
}

const CStaffInfo* CStaffDB::GetStaff(int slot) const {
  return slot >= 0 && slot < kSlots && mStaff[slot].mValid ? &mStaff[slot] : nullptr;
}

int CStaffDB::GetNumStaff() const {
  int n = 0;
  for (const CStaffInfo& c : mStaff) n += c.mValid != 0;
  return n;
}

int CStaffDB::GetNumStaffOfType(int32_t kind) const {
  int n = 0;
  for (const CStaffInfo& c : mStaff) n += c.mValid && c.mType == kind;
  return n;
}

int CStaffDB::GetFirstFreeSlot() const {
  for (int i = 0; i < kSlots; ++i)
    if (!mStaff[i].mValid) return i;
  return kSlots;
}

// Counts staff in the park, not candidates. With a maximum of 3 the third member sets the stop
// flag. Both arrays are rebuilt from zero, so a kind opens again when a later count finds fewer.
void CStaffDB::CountStaffTypes() {
  for (int k = 0; k < 5; ++k) mPeopleInCat[k] = 0, mStopProducing[k] = 0;
  if (!gWorld) return;
  for (ThingId id = gWorld->GetUsedThingHead(); id;) {
    CThing* t = GetThing(id);
    if (!t) break;
    if (!t->mDead && CThing::IsStaff(t->mModel)) {
      const StaffType k = CStaff::TypeOfModel(t->mModel);
      if (++mPeopleInCat[k] >= StaffPoolValue("MaxInPark", k)) mStopProducing[k] = 1;
    }
    id = gWorld->GetNextUsedThing(t);
  }
}

void CStaffDB::WithdrawStopped() {
  for (int i = 0; i < kSlots; ++i) {
    CStaffInfo& c = mStaff[i];
    if (c.mValid && !c.mOnPointer && c.mType >= 0 && c.mType <= 4 && mStopProducing[c.mType]) c.SetValid(false, i);
  }
}

void CStaffDB::EnforceCap() {
  CountStaffTypes();
  WithdrawStopped();
}

int CStaffDB::GenerateStaff(int32_t kind) {
  if (kind < 0 || kind > 4 || mStopProducing[kind]) return 0;
  const int slot = GetFirstFreeSlot();
  if (slot >= kSlots) return 0;
  mStaff[slot].Generate(kind, slot);
  return 1;
}

void CStaffDB::EnsureMinimumAmountInPool() {
  // Passes repeat while one finds a kind short and makes someone: a kind that cannot be topped up
  // (stopped, or the pool full) ends it.
  for (;;) {
    bool below = false, made = false;
    for (int32_t k : kTopUpOrder) {
      // People in the park count towards the minimum: with a minimum of 3, one candidate and two
      // employed are enough. A pass adds at most one per kind, so scarce slots are shared out.
      if (GetNumStaffOfType(k) + mPeopleInCat[k] >= StaffPoolValue("Min", k)) continue;
      below = true;
      made = GenerateStaff(k) != 0 || made;
    }
    if (!below || !made) return;
  }
}

void CStaffDB::Update() {
  const uint32_t now = Tick();
  for (int i = 0; i < kSlots; ++i) {
    CStaffInfo& c = mStaff[i];
    if (c.mValid && !c.mOnPointer && now - c.mTimeSig > 4u * c.mTimeoutTime) c.SetValid(false, i);
  }
  if (now - mTimeSig <= 4u * static_cast<uint32_t>(Pool("TimeBetweenStaffUpdates"))) return;
  const int free = kSlots - GetNumStaff();
  const int perUpdate = Pool("MaxNumberOfStaffPerUpdate");
  const int n = free < perUpdate ? free : perUpdate;
  CountStaffTypes();
  // A kind with more candidates waiting than its maximum wants less than nothing, and that surplus
  // takes its share from the others: the total is the signed sum, so a pool crowded with one kind
  // offers fewer newcomers.
  int32_t want[5] = {};
  int32_t total = 0;
  for (int32_t k = 0; k < 5; ++k) {
    want[k] = mStopProducing[k] ? 0 : StaffPoolValue("Max", k) - GetNumStaffOfType(k);
    total += want[k];
  }
  int32_t kind = 0;  // when no kind matches the draw, the previous pick (handyman at first)
  for (int made = 0; made < n && total > 0;) {
    // Walks the wants as adjoining ranges. With wants 3, -1, 2, 0, 0 the total is 4; a draw of 3
    // misses the first and leaves 0, grows to 1 over the negative one, and lands in the third
    // since 1 < 2. The remainder never drops below 0, so a kind wanting 0 or less is not picked.
    int64_t t = static_cast<int64_t>(Draw() % static_cast<uint32_t>(total));
    for (int32_t k = 0; k < 5; ++k) {
      if (t < want[k]) {
        kind = k;
        break;
      }
      t -= want[k];
    }
    const int slot = GetFirstFreeSlot();
    if (mStopProducing[kind] || slot >= kSlots) break;
    mStaff[slot].Generate(kind, slot);
    --want[kind], --total, ++made;
  }
  EnsureMinimumAmountInPool();
  mTimeSig = now;
}

int CStaffDB::HireStaff(int slot) {
  if (slot < 0 || slot >= kSlots || !mStaff[slot].mValid) return 0;
  CStaffInfo& c = mStaff[slot];
  if (c.mType >= 0 && c.mType <= 4)
    CMouse::Get()->AssignMouseMode(new CMMPlaceStaff(kModels[c.mType], c.mPayGrade, c.mSubType, c.mName));
  // Set before WithdrawStopped, which would otherwise remove this candidate if its kind is
  // stopped. The slot stays valid while carried, so its name remains taken and the slot is not
  // refilled.
  c.mOnPointer = 1;
  CountStaffTypes();
  WithdrawStopped();
  return 1;
}

// Fate 0 takes the carried candidate out of the pool; another value puts it back on offer with its
// old timestamp, so it may lapse at the next Update.
void CStaffDB::FateOfPickedUpStaff(int fate) {
  for (int i = 0; i < kSlots; ++i) {
    CStaffInfo& c = mStaff[i];
    if (!c.mOnPointer) continue;
    if (fate == 0) c.SetValid(false, i);
    c.mOnPointer = 0;
  }
}

// Compares texts rather than row numbers, because staff in the park keep the text and two kinds'
// tables may hold the same name.
bool CStaffDB::IsNameInUse(const char16_t* text) const {
  if (!text) return false;
  for (const CStaffInfo& c : mStaff) {
    if (!c.mValid) continue;
    char16_t name[128] = {};
    c.GetName(name, 128);
    if (SameText(name, text)) return true;
  }
  if (!gWorld) return false;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (const CStaff* s = e->thing ? STAFF_Of(e->thing->mId) : nullptr)
      if (SameText(s->mName, text)) return true;
  return false;
}

// The flag is saved with the pool, so a loaded game does not fill it a second time. A failed
// attempt ends only its own kind's turn.
void CStaffDB::GenerateOpeningStaffPool() {
  if (mOpeningStaffPoolGenerated) return;
  for (int32_t k = 0; k < 5; ++k)
    for (int32_t i = 0; i < StaffPoolValue("BeginningNumberOf", k); ++i)
      if (!GenerateStaff(k)) break;
  mOpeningStaffPoolGenerated = 1;
}

// For kind 2 and above nothing is moved and the call succeeds. The order of the moves is the
// record's layout.
int CStaffDB::Serialise(void* s, int saving, int kind, uint32_t version) {
  if (kind >= 2) return 0;
  for (CStaffInfo& c : mStaff)
    if (c.Serialise(s, saving, kind, version)) return 1;
  for (int k = 0; k < 5; ++k)
    if (MOVEVAR(s, mPeopleInCat[k], "mPeopleInCat[i]", saving) ||
        MOVEVAR(s, mStopProducing[k], "mStopProducing[i]", saving))
      return 1;
  return MOVEVAR(s, mTimeSig, "mTimeSig", saving) ||
                 MOVEVAR(s, mOpeningStaffPoolGenerated, "mOpeningStaffPoolGenerated", saving)
             ? 1
             : 0;
}

void CStaffDB_FateOfPickedUpStaff(int fate) {
  if (CStaffDB* pool = StaffPool()) pool->FateOfPickedUpStaff(fate);
}

int CStaffDB_GetNumStaffOfType(int staffType) {
  const CStaffDB* pool = StaffPool();
  return pool && staffType >= 0 && staffType < 5 ? pool->GetNumStaffOfType(staffType) : 0;
}
