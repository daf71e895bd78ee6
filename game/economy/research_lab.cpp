/*
 * Runs a park's research through a table of projects and a set of categories that point into it by
 * index. Setup fills the table first, because the categories then pick their current projects from
 * it. Incoming points are split over the categories that have an unfinished project; a project
 * that completes updates its ObjectControl and posts a message, which comes back to the lab to
 * append the ride's next upgrade, open further groups and test for the win. Slots are appended and
 * not removed, so stored indexes stay valid as the table grows.
 */
#include "game/economy/research_lab.h"

#include <cstdio>

#include "base/log.h"
#include "game/economy/advisor.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/rides/ride_db.h"
#include "game/save/master_save.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

extern int32_t gGameType;

namespace {

constexpr int kResearchCompleted = 17;
constexpr int kAllResearched = 167;
constexpr int kNewTechnology = 133;  // 133 rides, 134 shops, 135 sideshows, 136 features

int32_t Value(const RideInfo& info, const char* group, const char* field, int row = 0) {
  return info.mBalance.Int(group, field, row);
}

ObjectControl* ControlOf(ObjectId type) { return gWorld ? gWorld->mControls.GetObjectControl(type, 0) : nullptr; }

// Row -1 asks for a single value and reads element 0; otherwise row times stride picks the
// element, so row 3 with stride 2 reads value[6]. A balance that is not ready or a field not found
// gives 0, which callers cannot tell from a stored 0.
int32_t MainValue(const char* group, const char* field, int row) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row))
    return 0;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value[(row < 0 ? 0 : row) * ref.stride].i;
}

void Advise(int message) {
  CAdvisor_QueueRequest(CAdvisorRequest(message));
}

bool ValidCategory(int32_t c) { return c >= 0 && c < CResearchLab::kCategories; }

}  // namespace

RideInfo* ResearchRideInfo(ObjectId type) { return gRideDatabase.GetRideInfo(type); }

CResearchLab* ResearchLab() {
  CThing* t = gWorld ? gWorld->GetResearchLab() : nullptr;
  // The model tag is checked before the downcast because the world hands out a plain CThing. A
  // dead lab counts as none, so callers must be ready for null.
  return t && t->mModel == CThing::MODEL_RESEARCHLAB && !t->mDead ? static_cast<CResearchLab*>(t) : nullptr;
}

// ---- Projects ----

bool CResearchProject::SetupProject(const RideInfo& info) {
  const int32_t cost = Value(info, "Upgrades", "CostOfResearch", 0);
  // Returns before any field is written, so the caller can use the same slot for another project.
  if (cost == 0) return false;
  mObjId = info.mId;
  mResearchGroup = static_cast<uint8_t>(Value(info, "Research", "Group"));
  mCost = static_cast<float>(cost);
  mCat = Value(info, "Research", "Category");
  mUpgradeLevel = 0;
  mResearchDone = 0;
  return true;
}

// Finds the next upgrade level, 2 at most, that costs research. Levels without a cost are granted
// on the way by raising the control: from level 0, with level 1 free and level 2 at 500, the
// control goes to 1 and the project is for level 2. The control may therefore have changed even
// when the result is false.
bool CResearchProject::SetupStatUpgrade(const RideInfo& info) {
  // Types that are upgrades themselves get no levels of their own.
  if (Value(info, "Research", "Category") == RESEARCH_UPGRADE) return false;
  ObjectControl* control = ControlOf(info.mId);
  const int32_t from = control ? control->mUpgradeLevel + 1 : 1;
  for (int32_t level = from < 1 ? 1 : from; level <= 2; ++level) {
    const int32_t cost = Value(info, "Upgrades", "CostOfResearch", level);
    if (cost > 0) {
      mObjId = info.mId;
      mCat = RESEARCH_UPGRADE;
      mResearchGroup = 0;
      mUpgradeLevel = static_cast<uint8_t>(level);
      mCost = static_cast<float>(cost);
      mResearchDone = 0;
      return true;
    }
    if (control) control->mUpgradeLevel = level;
  }
  return false;
}

void CResearchProject::ContributeResearch(float points) {
  // A finished project takes no more points, so its completion message is not posted a second
  // time.
  if (IsProjectCompleted()) return;
  mResearchDone += points;
  if (!IsProjectCompleted()) return;
  // The control is written before the message goes out: the lab's handler reads mUpgradeLevel from
  // it to find the next level to research.
  if (ObjectControl* control = ControlOf(mObjId)) {
    control->mAvailable = 1;
    control->mUpgradeLevel = mUpgradeLevel;
  }
  CMsgResearchCompleted done(mObjId, mCat);
  CMessageCentre::Get()->PostMessage(&done);
}

// What is left, as a percentage of maxCost and not of the project's own cost: cost 400 with 100
// done against 1000 gives 30. Fractions are cut off, and progress beyond the cost gives 0.
uint32_t CResearchProject::GetRemainingPoints(float maxCost) const {
  if (mCost <= 0.1f || maxCost <= 1.0f) return 0;
  const float left = (mCost - mResearchDone) * 100.0f / maxCost;
  return left > 0.0f ? static_cast<uint32_t>(left) : 0u;
}

// ---- The lab ----

CResearchLab::CResearchLab() : CThing(MapId{1}, MODEL_RESEARCHLAB) {
  for (CResearchCategory& c : mCategories) c = CResearchCategory{};
}

void CResearchLab::Init() {
  mNumProjects = 0;
  mMostExpensiveProject = -1;
  // The work load scales the outputs computed during both setup steps below, so it has to be known
  // first.
  mWorkLoad = static_cast<uint32_t>(MainValue("Research", "StartingWorkLoad", -1));
  const CParkAnalyser* a = ParkAnalyser();
  // Set without posting an event; UpdateActiveStatus() announces only later changes from this
  // state.
  mLabActive = a && a->NumberOfStaffType(MODEL_RESEARCHER) > 0 ? 1 : 0;
  SetupProjects();
  SetupCategories();
  CMessageCentre::Get()->Subscribe(mId, kResearchCompleted);
}

// A ride with a research cost becomes a project; one without is available at once and gets a
// project only if one of its upgrade levels costs something. The database holds the position of
// the walk, so the loop body must not start another one.
void CResearchLab::SetupProjects() {
  for (RideInfo* info = gRideDatabase.GetFirstRide(); info; info = gRideDatabase.GetNextRide()) {
    if (Value(*info, "Info", "IsPreviewRide") || Value(*info, "Info", "WhichUIType") > 3) continue;
    if (mNumProjects >= kMaxProjects) break;
    const int i = mNumProjects;
    bool made;
    if (Value(*info, "Upgrades", "CostOfResearch", 0) != 0) {
      made = mProjects[i].SetupProject(*info);
    } else {
      if (ObjectControl* control = ControlOf(info->mId)) control->mAvailable = 1;
      made = mProjects[i].SetupStatUpgrade(*info);
    }
    // mNumProjects moves on only when a project was made, so a refused slot is used again for the
    // next ride.
    if (!made) continue;
    if (mMostExpensiveProject == -1 || mProjects[i].mCost > mProjects[mMostExpensiveProject].mCost)
      mMostExpensiveProject = i;
    mNumProjects = i + 1;
  }
  CalculateOutputs();
}

void CResearchLab::SetupCategories() {
  for (int32_t c = 0; c < kCategories; ++c) {
    const uint32_t effort = static_cast<uint32_t>(MainValue("ResearchCategories", "Effort", c));
    // A negative balance value becomes a huge number in the unsigned cast and ends up capped at
    // 100 as well.
    mCategories[c].effort = effort <= 100 ? effort : 100;
  }
  CalculateOutputs();
  for (int32_t c = 0; c < kCategories; ++c) {
    for (int i = 0; i < mNumProjects; ++i) {
      const CResearchProject& p = mProjects[i];
      if (p.mCat == c && p.mResearchGroup <= mCategories[c].highestGroupAvailable && !p.IsProjectCompleted()) {
        mCategories[c].currentProject = i;
        break;
      }
    }
    // Groups are raised after the pick above, so the first project comes from the groups open at
    // the start, even if this call opens more.
    UpdateHighestGroup(c);
  }
}

// Turns efforts into whole-number shares of the work load: efforts 50, 30 and 20 with a work load
// of 80 give 40, 24 and 16. Both divisions round down, so the outputs can add up to less than the
// work load. With no effort anywhere all outputs are 0.
void CResearchLab::CalculateOutputs() {
  uint32_t total = 0;
  for (const CResearchCategory& c : mCategories) total += c.effort;
  for (CResearchCategory& c : mCategories) c.output = total ? mWorkLoad * (c.effort * 100u / total) / 100u : 0u;
}

// Efforts count relative to their sum, so changing one category shifts the output of the others
// too. The return value is the effort as stored, after the cap at 100.
uint32_t CResearchLab::SetEffort(int32_t category, uint32_t value) {
  if (!ValidCategory(category)) return 0;
  mCategories[category].effort = value < 100 ? value : 100;
  CalculateOutputs();
  return mCategories[category].effort;
}

uint32_t CResearchLab::GetEffort(int32_t category) const {
  return ValidCategory(category) ? mCategories[category].effort : 0;
}

void CResearchLab::SetWorkLoad(uint32_t value) {
  mWorkLoad = value < 100 ? value : 100;
  CalculateOutputs();
}

uint32_t CResearchLab::GetResearchOutputFromCategory(int32_t category) const {
  return ValidCategory(category) ? mCategories[category].output : 0;
}

// An index alone is not enough: currentProject is -1 for none, and it can still point at a
// finished project until another is chosen.
bool CResearchLab::IsCategoryActive(int32_t category) const {
  if (!ValidCategory(category)) return false;
  const int32_t p = mCategories[category].currentProject;
  return p >= 0 && p < mNumProjects && !mProjects[p].IsProjectCompleted();
}

// Sums outputs, not raw efforts, because ContributeResearch() divides by this total to get each
// share.
uint32_t CResearchLab::GetTotalEffortFromActiveCategories() const {
  uint32_t total = 0;
  for (int32_t c = 0; c < kCategories; ++c)
    if (IsCategoryActive(c)) total += mCategories[c].output;
  return total;
}

uint32_t CResearchLab::GetResearchSpeed(int32_t category) const {
  const CParkAnalyser* a = ParkAnalyser();
  const int max = a ? a->MaxResearcherAbility() : 0;
  if (max <= 0 || !ValidCategory(category)) return 0;
  const uint32_t current = static_cast<uint32_t>(a->CurrentResearcherAbility());
  // The staff's ability as a whole percentage of the maximum, applied to the output: ability 30 of
  // 40 gives 75, and with output 40 the speed is 30.
  return current * 100u / static_cast<uint32_t>(max) * mCategories[category].output / 100u;
}

ObjectId CResearchLab::GetCurrentProject(int32_t category) const {
  if (!ValidCategory(category)) return 0;
  const int32_t p = mCategories[category].currentProject;
  return p >= 0 && p < mNumProjects ? mProjects[p].mObjId : 0;
}

// The figure comes from the ride's balance row for an upgrade and from its control for other
// projects. The project's own mCost is the research needed and is not used here.
int32_t CResearchLab::GetEstimatedCostForCurrentProject(int32_t category) const {
  if (!ValidCategory(category)) return 0;
  const int32_t p = mCategories[category].currentProject;
  if (p < 0 || p >= mNumProjects) return 0;
  const CResearchProject& project = mProjects[p];
  if (category == RESEARCH_UPGRADE) {
    const RideInfo* info = ResearchRideInfo(project.mObjId);
    return info ? Value(*info, "Upgrades", "CostOfUpgrade", project.mUpgradeLevel) : 0;
  }
  const ObjectControl* control = ControlOf(project.mObjId);
  return control ? control->mCost : 0;
}

uint32_t CResearchLab::GetRemainingPoints(int32_t category) const {
  if (!ValidCategory(category)) return 0;
  const int32_t p = mCategories[category].currentProject;
  if (p < 0 || p >= mNumProjects || mMostExpensiveProject < 0 || mMostExpensiveProject >= mNumProjects) return 0;
  // Measured against the dearest project in the table, so figures from different categories share
  // one scale.
  return mProjects[p].GetRemainingPoints(mProjects[mMostExpensiveProject].mCost);
}

int CResearchLab::GetNumberLeftToResearch(int32_t category) const {
  int n = 0;
  for (int i = 0; i < mNumProjects; ++i)
    n += (category == RESEARCH_ALL || mProjects[i].mCat == category) && !mProjects[i].IsProjectCompleted();
  return n;
}

// Active categories share the points by output, so idle ones leave theirs to the rest, and the
// work load then scales the result. With outputs 40 and 20, a work load of 80 and 30 points, the
// projects get 16 and 8. The total is taken once before the loop, so a project finishing midway
// does not change the later shares.
void CResearchLab::ContributeResearch(uint32_t points) {
  const uint32_t total = GetTotalEffortFromActiveCategories();
  if (total == 0) return;  // no category can take them: the points are lost
  for (int32_t c = 0; c < kCategories; ++c) {
    if (!IsCategoryActive(c) || mCategories[c].output == 0) continue;
    const float share = static_cast<float>(mCategories[c].output) / static_cast<float>(total);
    const float add = static_cast<float>(mWorkLoad) * (share * static_cast<float>(points)) / 100.0f;
    mProjects[mCategories[c].currentProject].ContributeResearch(add);
  }
}

// Decides whether a category may switch to a project: right category, group already open, not
// finished. The index must lie inside the table, as it is not checked here.
bool CResearchLab::IsOpen(int index, int32_t category) const {
  const CResearchProject& p = mProjects[index];
  if (p.mCat != category || p.mResearchGroup > mCategories[category].highestGroupAvailable || p.IsProjectCompleted())
    return false;
  if (category != RESEARCH_UPGRADE) return true;
  // A statistics upgrade opens once its base type is researched and, when it costs tickets, bought.
  const RideInfo* info = ResearchRideInfo(p.mObjId);
  // An UpgradesId of 0 makes the type its own base, as with a level upgrade of the ride itself.
  ObjectId base = info ? static_cast<ObjectId>(Value(*info, "AddOn", "UpgradesId")) : 0;
  if (base == 0) base = p.mObjId;
  const ObjectControl* control = ControlOf(base);
  if (!control || !control->mAvailable) return false;
  const RideInfo* baseInfo = ResearchRideInfo(base);
  return !baseInfo || Value(*baseInfo, "UsageInfo", "GoldenTicketCost") <= 0 || GoldenTicketControl().HasBeenBought(base);
}

// Searches forward from the current project and wraps round: with 5 projects and current 3 it
// tries 4, 0, 1, 2. If nothing else is open an unfinished current project stays, while a finished
// one is replaced by -1.
void CResearchLab::NextProject(int32_t category) {
  if (!ValidCategory(category)) return;
  int32_t& current = mCategories[category].currentProject;
  for (int i = current + 1; i < mNumProjects; ++i)
    if (IsOpen(i, category)) return void(current = i);
  for (int i = 0; i < current && i < mNumProjects; ++i)
    if (IsOpen(i, category)) return void(current = i);
  if (current >= 0 && current < mNumProjects && mProjects[current].IsProjectCompleted()) current = -1;
}

void CResearchLab::PreviousProject(int32_t category) {
  if (!ValidCategory(category)) return;
  int32_t& current = mCategories[category].currentProject;
  // The same search backwards: with 5 projects and current 1 it tries 0, 4, 3, 2. From -1 it
  // starts at the last project.
  for (int i = (current < 0 ? mNumProjects : current) - 1; i >= 0; --i)
    if (IsOpen(i, category)) return void(current = i);
  for (int i = mNumProjects - 1; i > current; --i)
    if (IsOpen(i, category)) return void(current = i);
  if (current >= 0 && current < mNumProjects && mProjects[current].IsProjectCompleted()) current = -1;
}

// Opens the next group while the finished share of all projects up to the present group meets that
// group's percentage. With 3 of 4 done the share is 75, so a threshold of 70 opens the group, and
// its projects then join the count for the next step. Groups do not close again, and 7 is the
// highest this loop reaches.
void CResearchLab::UpdateHighestGroup(int32_t category) {
  if (!ValidCategory(category)) return;
  const uint8_t start = mCategories[category].highestGroupAvailable;
  uint8_t h = start;
  while (h <= 6) {
    int count = 0, completed = 0;
    for (int i = 0; i < mNumProjects; ++i) {
      if (mProjects[i].mCat != category || mProjects[i].mResearchGroup > h) continue;
      ++count;
      completed += mProjects[i].IsProjectCompleted();
    }
    // No projects count as 0 percent, so only a threshold of 0 or less, which a missing balance
    // value also gives, lets the loop pass.
    const int p = count ? completed * 100 / count : 0;
    if (p < MainValue("ResearchTech", "PercentageForThisTech", h + 1)) break;
    ++h;
  }
  mCategories[category].highestGroupAvailable = h;
  // One message goes out however many groups opened, and only if the category still has something
  // to research. Upgrades have no such message.
  if (h > start && category < RESEARCH_UPGRADE && mNumProjects > 0 && GetNumberLeftToResearch(category) > 0)
    Advise(kNewTechnology + category);
}

void CResearchLab::ReceiveMessage(CMsg* msg) {
  if (msg && msg->GetType() == kResearchCompleted) {
    auto* done = static_cast<CMsgResearchCompleted*>(msg);
    ResearchCompleted(done->mObjectId, done->mCategory);
  }
}

// The finished project keeps its slot, and the category still points at it until NextProject() or
// PreviousProject() moves on.
void CResearchLab::ResearchCompleted(ObjectId type, int32_t category) {
  const ObjectControl* control = ControlOf(type);
  KellsUtilities::UDebug("research completed: ride type %u in category %d, upgrade level %d researched\n",
                         static_cast<unsigned>(type), static_cast<int>(category),
                         control ? static_cast<int>(control->mUpgradeLevel) : -1);
  // The follow-up upgrade has to be in the table before the count below, or research would look
  // complete while a level is still to come.
  if (const RideInfo* info = ResearchRideInfo(type))
    if (mNumProjects < kMaxProjects && mProjects[mNumProjects].SetupStatUpgrade(*info)) ++mNumProjects;
  UpdateHighestGroup(category);
  CMsgResearchCategoryUpdated updated(category);
  CMessageCentre::Get()->PostMessage(&updated);
  if (GetNumberLeftToResearch(RESEARCH_ALL) != 0) return;
  // This theme is recorded first, because game type 0 wins only when the master save reports all
  // research complete. Game type 2 wins on this park alone.
  MasterSave()->SetAllResearchCompletedInCurrentTheme();
  const bool win = gGameType == 2 || (gGameType == 0 && MasterSave()->HasAllResearchBeenCompleted());
  if (!win) return;
  Advise(kAllResearched);
  if (gWorld) gWorld->StartWinningSequence();
}

void CResearchLab::UpdateActiveStatus() {
  if (!gWorld) return;
  const bool any = gWorld->mFirstResearcher != 0;
  // Only a change between some researchers and none is announced: event 5 when the first appears,
  // 6 when the last is gone.
  if (any == (mLabActive != 0)) return;
  mLabActive = any ? 1 : 0;
  CMsgEvent event(any ? 5 : 6);
  CMessageCentre::Get()->PostMessage(&event);
}

// Opens the types without touching project progress, so they still count as left to research and
// no completion message is posted.
void CResearchLab::CheatCompleteAll() {
  for (int i = 0; i < mNumProjects; ++i)
    if (ObjectControl* control = ControlOf(mProjects[i].mObjId)) control->mAvailable = 1;
}

void CResearchLab::CheatCompleteOnlyPaidFor() {
  for (int i = 0; i < mNumProjects; ++i)
    if (ObjectControl* control = ControlOf(mProjects[i].mObjId))
      control->mAvailable = mProjects[i].IsProjectCompleted() ? 1 : 0;
}

// Returns 0 on success and 1 on failure. The order of the fields is the save format, and the whole
// project table is moved, used slots or not, so the record does not depend on mNumProjects. Kinds
// 2 and up carry only the CThing part.
int CResearchLab::Serialise(void* s, int saving, int kind, int version) {
  if (CThing::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  for (CResearchProject& p : mProjects)
    if (MOVEVAR(s, p.mObjId, "mObjId", saving) || MOVEVAR(s, p.mCat, "mCat", saving) ||
        MOVEVAR(s, p.mResearchGroup, "mResearchGroup", saving) || MOVEVAR(s, p.mUpgradeLevel, "mUpgradeLevel", saving) ||
        MOVEVAR(s, p.mCost, "mCost", saving) || MOVEVAR(s, p.mResearchDone, "mResearchDone", saving))
      return 1;
  for (CResearchCategory& c : mCategories)
    if (MOVEVAR(s, c.effort, "effort", saving) || MOVEVAR(s, c.output, "output", saving) ||
        MOVEVAR(s, c.currentProject, "currentProject", saving) ||
        MOVEVAR(s, c.highestGroupAvailable, "highestGroupAvailable", saving))
      return 1;
  if (MOVEVAR(s, mNumProjects, "mNumProjects", saving) || MOVEVAR(s, mWorkLoad, "mWorkLoad", saving) ||
      MOVEVAR(s, mMostExpensiveProject, "mMostExpensiveProject", saving) || MOVEVAR(s, mLabActive, "mLabActive", saving))
    return 1;
  if (saving) return 0;
  // Indexes from outside must name projects in the table.
  if (mNumProjects < 0 || mNumProjects > kMaxProjects || mMostExpensiveProject < -1 ||
      mMostExpensiveProject >= mNumProjects)
    return 1;
  for (const CResearchCategory& c : mCategories)
    if (c.currentProject < -1 || c.currentProject >= mNumProjects) return 1;
  // A loaded lab needs the subscription that Init() makes for a new one; without it finished
  // projects would not reach ResearchCompleted().
  CMessageCentre::Get()->Subscribe(mId, kResearchCompleted);
  return 0;
}

int CResearchLab_GetNumberLeftToResearch(int category) {
  const CResearchLab* lab = ResearchLab();
  // RESEARCH_ALL is accepted here as well. Without a lab the answer is 0, the same as when
  // everything is researched.
  return lab && category >= 0 && category <= RESEARCH_ALL ? lab->GetNumberLeftToResearch(category) : 0;
}

void CResearchLab_CheatCompleteAll() {
  if (CResearchLab* lab = ResearchLab()) lab->CheatCompleteAll();
}

void CResearchLab_CheatCompleteOnlyPaidFor() {
  if (CResearchLab* lab = ResearchLab()) lab->CheatCompleteOnlyPaidFor();
}

// Appends projects for rides the saved table does not know, leaving existing slots and their
// progress as they are. It needs a lab whose table is already set up or loaded.
void kvl::AddResearchForNewRides() {
  CResearchLab* lab = ResearchLab();
  if (!lab || (gModBkwWorlds && kvl::gBkwThemeIsMod)) return;
  const int32_t before = lab->mNumProjects;
  for (RideInfo* info = gRideDatabase.GetFirstRide(); info; info = gRideDatabase.GetNextRide()) {
    if (info->mLoadFailed || Value(*info, "Research", "Category") >= RESEARCH_UPGRADE) continue;
    if (lab->mNumProjects >= CResearchLab::kMaxProjects) break;
    bool known = false;
    // A project of either kind marks the ride as known, which keeps a repeated call from adding it
    // twice.
    for (int i = 0; i < lab->mNumProjects && !known; ++i) known = lab->mProjects[i].mObjId == info->mId;
    if (known) continue;
    const int i = lab->mNumProjects;
    CResearchProject& project = lab->mProjects[i];
    if (!project.SetupProject(*info) && !project.SetupStatUpgrade(*info)) continue;
    // Keeps the index of the dearest project right, since remaining points are measured against
    // it.
    if (lab->mMostExpensiveProject < 0 || project.mCost > lab->mProjects[lab->mMostExpensiveProject].mCost)
      lab->mMostExpensiveProject = i;
    lab->mNumProjects = i + 1;
  }
  if (lab->mNumProjects == before) return;
  std::fprintf(stderr, "port: %d research projects added for rides this park did not have when it began\n",
               lab->mNumProjects - before);
  // Only categories without a project choose one now; a choice already made is kept.
  for (int32_t category = 0; category < CResearchLab::kCategories; ++category)
    if (lab->mCategories[category].currentProject < 0) lab->NextProject(category);
}

void __sinit_ResearchLab_cpp() {
  // The module's fixed texts are constants here.
}
