// The two lighter staff kinds: entertainers, who cheer the cells around them and perform when
// visitors are near, and researchers, who feed points to the research lab.
#include <strings.h>

#include <cstring>

#include "base/mod_flags.h"
#include "game/economy/park_analyser.h"
#include "game/economy/research_lab.h"
#include "game/people/staff.h"
#include "game/save/save_vars.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/map.h"
#include "game/world/world.h"

// Both staff kinds are small state machines on top of CStaff. ModelState gives SharedState the
// first say, then times the working state by game tick against a per-grade duration, and
// ChooseNextAction picks what follows. Entertainers also keep a regional effector on their cell,
// which UpdateTurn moves and FinalDestroy takes off. Researchers feed the lab from UpdateTurn on a
// fixed tick beat, whether or not they are in the Researching state. The costume counter here
// serves entertainers made without an explicit costume and runs 0, 1, 2, 0.
int32_t gEntertainerCostume = 0;

namespace {

constexpr int32_t kStandScript = 3, kResearchScript = 10, kFirstAct = 13;
constexpr int32_t kEntertainerSprites = 4, kResearcherSprites = 8;

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }
int32_t Draw() { return gWorld ? gWorld->GetRand() : 0; }
// A grade outside 0 to 4 falls back to grade 0, so the per-grade lookups below get an index from 0
// to 4.
int32_t GradeOf(const CStaff& s) { return s.mCurrentPayGrade >= 0 && s.mCurrentPayGrade <= 4 ? s.mCurrentPayGrade : 0; }

// Costumes whose second custom animation is finished in the game's files but never chosen: the
// costume's sprite file name and the animation that is its second act.
struct SecondAct {
  // Compared as a whole name without its directory, ignoring case.
  const char* name;
  int32_t animation;
};
constexpr SecondAct kSecondActs[] = {{"spr_dr", 10}, {"spr_fk", 10}, {"spr_hu", 10}, {"spr_di", 10},
                                     {"spr_ex", 10}, {"spr_na", 10}, {"spr_sm", 10}, {"spr_mo", 11}};

// Adding and removing go in pairs, so one effector follows each staff member. Nothing happens
// while the cell is unchanged.
void MoveEffector(CStaff& staff, RegionEffector effector) {
  const MapId last = staff.LastCellVisited();
  if (last == staff.GetMapId() || !gWorldMap) return;
  gWorldMap->RemoveRegionalEffector(effector, last);
  gWorldMap->AddRegionalEffector(effector, staff.GetMapId());
}

}  // namespace

// Returns the second act's animation for a sprite path, or -1 for null or a name not in the table.
// "art/SPR_MO" is cut to "SPR_MO" and gives 11; "spr_mo.x" differs in length and gives -1.
int32_t EntertainerSecondActOfName(const char* path) {
  if (!path) return -1;
  const char* name = path;
  // The last separator of any of the three kinds wins. A path that ends in one leaves an empty
  // name, which matches no entry.
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == ':' || *c == '\\') name = c + 1;
  const size_t length = std::strlen(name);
  for (const SecondAct& act : kSecondActs)
    if (std::strlen(act.name) == length && strcasecmp(act.name, name) == 0) return act.animation;
  return -1;
}

// ---- Entertainer ----

CEntertainer::CEntertainer(MapId cell) : CStaff(cell, MODEL_ENTERTAINER) {
  if (!mId) return;
  const int32_t costume = gEntertainerCostume;
  gEntertainerCostume = (gEntertainerCostume + 1) % 3;
  Init(costume);
}

CEntertainer::CEntertainer(MapId cell, int grade, int costume, int nameIndex)
    : CStaff(cell, MODEL_ENTERTAINER, grade, costume) {
  if (!mId) return;
  NameFromTable(nameIndex);
  Init(costume);
}

// The sprite script has to be spawned before ChooseNextAction, which may enter Entertaining at
// once and set an act on it.
void CEntertainer::Init(int costume) {
  mNext = 0;
  if (gWorld) gWorld->Register(CWorld::LIST_ENTERTAINER, this);
  mSpriteID = static_cast<uint32_t>(costume);
  mESPSprite = kEntertainerSprites;
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, costume);
  mBaseSpeed = 60;
  if (gWorldMap) gWorldMap->AddRegionalEffector(REGION_ENTERTAINER, GetMapId());
  mTimeStartedEntertaining = 0;
  ChooseNextAction();
}

void CEntertainer::UpdateTurn() {
  // Runs before the base turn, so the last visited cell is still the one the previous turn left.
  MoveEffector(*this, REGION_ENTERTAINER);
  CStaff::UpdateTurn();
}

void CEntertainer::ChooseNextAction() {
  if (!DoGeneralStaffThing()) ChooseWork();
}

// An entertainer that is not tired performs on one draw in three if a visitor is near. Otherwise
// it idles on every fourth tick and walks on the rest. A tired one skips the draw altogether.
void CEntertainer::ChooseWork() {
  if (!TooTiredToWork() && Draw() % 3 == 0) {
    const CParkAnalyser* a = ParkAnalyser();
    const int32_t distance = StaffValue("EntertainerConstsPerGrade", "ActivationDistance", GradeOf(*this));
    if (a && a->IsNearbyThingOfType(MODEL_PERSON, GetMapId(), distance)) {
      SetState(Entertaining);
      return;
    }
  }
  if ((Tick() & 3) == 0) {
    // The result is dropped; the call only advances the world's random sequence, so removing it
    // would shift later draws.
    Draw();
    SetState(Idle);
    return;
  }
  // A walk that cannot be planned keeps the state it had.
  if (SetRandomDestination()) {
    Draw();
    SetState(Patrolling);
  }
}

void CEntertainer::SetState(int32_t state) {
  // Drawn for every state, not just Entertaining, so each state change uses up one random number.
  const int32_t r = Draw();
  if (state != Entertaining) {
    CStaff::SetState(state);
    return;
  }
  // With four custom animations r % 3 gives 0 to 2, hence scripts 13 to 15. With a single one the
  // first act is set, and bit 16 of the same draw may swap in the second act.
  const int32_t n = ESP_GetNumberOfCustomAnims(mESPSprite, static_cast<int32_t>(mSpriteID));
  if (n >= 2)
    mSpriteScript.SetSpriteScript(kFirstAct + r % (n - 1));
  else if (n == 1) {
    mSpriteScript.SetSpriteScript(kFirstAct);
    if (gModEntertainerSecondActs && (r & 0x10000) && mSpriteScript.mSpriteScript) PlaySecondAct();
  }
  mTimeStartedEntertaining = Tick();
  mState = state;
}

// Each early return leaves the first act in place, as SetState has already set it.
void CEntertainer::PlaySecondAct() {
  const ESP_CSprite* costume = ESP_GetSprite(mESPSprite, static_cast<int32_t>(mSpriteID));
  if (!costume) return;
  const int32_t act = EntertainerSecondActOfName(costume->name);
  if (act < 0) return;
  const int32_t length = costume->GetActionFrames(act);
  if (length == 0) return;
  // The act is started at once rather than at the next script pass, which would start the first act
  // over it.
  const int32_t slot = mSpriteScript.mSpriteScript;
  ESP_ForceGoto(slot, ScriptStart(kFirstAct));
  mSpriteScript.mNextAnim = 0;
  // The first act's script is reused: variables 12 and 14 take the animation and its frame count,
  // for example 10 and its length for spr_dr.
  SCR_SetVariable(slot, 12, act);
  SCR_SetVariable(slot, 14, length);
}

void CEntertainer::ModelState() {
  if (SharedState(165, [](CStaff& s) { static_cast<CEntertainer&>(s).ChooseNextAction(); })) return;
  switch (mState) {
    case Entertaining:
      GetTiredWorking();
      // The unsigned difference stays right when the tick counter wraps. The test is strict, so a
      // duration of 100 ends at a difference of 101.
      if (Tick() - mTimeStartedEntertaining >
          static_cast<uint32_t>(StaffValue("EntertainerConstsPerGrade", "WorkDuration", GradeOf(*this)))) {
        PlaySound(135, 0);
        ChooseNextAction();
      }
      break;
    default: CStaff::ModelState(); break;
  }
}

void CEntertainer::FinalDestroy() {
  if (gWorld) gWorld->Unregister(CWorld::LIST_ENTERTAINER, this);
  // Goes by the last recorded cell, since GetMapId may have moved on after the effector was
  // placed.
  if (gWorldMap) gWorldMap->RemoveRegionalEffector(REGION_ENTERTAINER, mLastRecordedMapId);
  CStaff::FinalDestroy();
}

// Returns 1 on failure and stops at the first field that fails. The order of the fields is their
// order in the save, and from kind 2 up only the base part is handled.
int CEntertainer::Serialise(void* s, int saving, int kind, int version) {
  if (CStaff::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  return MOVEVAR(s, mTimeStartedEntertaining, "mTimeStartedEntertaining", saving) || MOVEVAR(s, mNext, "mNext", saving)
             ? 1
             : 0;
}

// ---- Researcher ----

CResearcher::CResearcher(MapId cell) : CStaff(cell, MODEL_RESEARCHER) {
  if (mId) Init(ESP_GetRandomSpritesFrom(kResearcherSprites));
}

CResearcher::CResearcher(MapId cell, int grade, int spriteVariant, int nameIndex)
    : CStaff(cell, MODEL_RESEARCHER, grade, spriteVariant) {
  if (!mId) return;
  NameFromTable(nameIndex);
  Init(spriteVariant);
}

void CResearcher::Init(int spriteVariant) {
  mNext = 0;
  if (gWorld) gWorld->Register(CWorld::LIST_RESEARCHER, this);
  mTimeStartedResearching = 0;
  mSpriteID = static_cast<uint32_t>(spriteVariant);
  mESPSprite = kResearcherSprites;
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, spriteVariant);
  ChooseNextAction();
  // Refreshed after registering, so the lab can count this researcher; FinalDestroy does the same
  // after unregistering.
  if (CResearchLab* lab = ResearchLab()) lab->UpdateActiveStatus();
}

void CResearcher::DoSomeResearch() {
  if (CResearchLab* lab = ResearchLab())
    lab->ContributeResearch(static_cast<uint32_t>(StaffValue("ResearcherConstsPerGrade", "ResearchAbility", GradeOf(*this))));
}

void CResearcher::UpdateTurn() {
  const int32_t general = GetGeneralStaffState();
  // General states 3, 4 and 5 contribute nothing. In other states points go in on every tick
  // divisible by 20, also while patrolling.
  if (general != 3 && general != 4 && general != 5 && Tick() % 20 == 0) DoSomeResearch();
  CStaff::UpdateTurn();
}

void CResearcher::ChooseNextAction() {
  if (DoGeneralStaffThing()) return;
  // Three draws in four try a walk. The fourth, or a walk that cannot be planned, leads to
  // research unless the researcher is too tired.
  if ((Draw() & 3) != 0 && SetRandomDestination()) {
    SetState(Patrolling);
    return;
  }
  // Too tired, and no walk planned: it keeps the state it had.
  if (TooTiredToWork()) return;
  mTimeStartedResearching = Tick();
  mSpriteScript.SetSpriteScript(kResearchScript);
  mState = Researching;
}

void CResearcher::ModelState() {
  if (SharedState(169, [](CStaff& s) { static_cast<CResearcher&>(s).ChooseNextAction(); })) return;
  switch (mState) {
    case Researching:
      GetTiredWorking();
      if (Tick() - mTimeStartedResearching >
          static_cast<uint32_t>(StaffValue("ResearcherConstsPerGrade", "WorkDuration", GradeOf(*this)))) {
        // A finished stint tries a walk first. If none can be planned, the clock restarts and
        // research goes on for another full WorkDuration.
        if (SetRandomDestination())
          SetState(Patrolling);
        else
          mTimeStartedResearching = Tick();
      } else if ((Draw() & 15) == 0) {
        PlaySound(138, 0);
      }
      break;
    default: CStaff::ModelState(); break;
  }
}

void CResearcher::FinalDestroy() {
  if (gWorld) gWorld->Unregister(CWorld::LIST_RESEARCHER, this);
  CStaff::FinalDestroy();
  if (CResearchLab* lab = ResearchLab()) lab->UpdateActiveStatus();
}

// Same contract as the entertainer's: 1 means failure, and the field order is part of the save
// layout.
int CResearcher::Serialise(void* s, int saving, int kind, int version) {
  if (CStaff::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  return MOVEVAR(s, mTimeStartedResearching, "mTimeStartedResearching", saving) || MOVEVAR(s, mNext, "mNext", saving)
             ? 1
             : 0;
}
