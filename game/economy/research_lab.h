// The park's research lab: one project per ride type that must be researched before it can be
// bought and one per next statistics upgrade, sorted into five categories with the player's effort
// and a current project each. Researchers' points become progress; completed projects make types
// and upgrades available, open technology groups and, at the very end, win the level.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CMsg;
struct RideInfo;

enum ResearchCat : int32_t {
  RESEARCH_RIDE = 0,
  RESEARCH_SHOP = 1,
  RESEARCH_SIDESHOW = 2,
  RESEARCH_FEATURE = 3,
  RESEARCH_UPGRADE = 4,
  RESEARCH_ALL = 5,
};

struct CResearchProject {
  // Makes the project of a type that must be researched; false when it costs nothing.
  bool SetupProject(const RideInfo& info);
  // Makes the project of the type's next statistics upgrade; false when none remains.
  bool SetupStatUpgrade(const RideInfo& info);
  // Adds the points; completes the project on reaching its cost.
  void ContributeResearch(float points);
  bool IsProjectCompleted() const { return mResearchDone >= mCost; }
  uint32_t GetRemainingPoints(float maxCost) const;

  uint16_t mObjId = 0;
  int32_t mCat = 0;
  uint8_t mResearchGroup = 0;
  uint8_t mUpgradeLevel = 0;
  float mCost = 0;
  float mResearchDone = 0;
};

struct CResearchCategory {
  uint32_t effort = 0;
  uint32_t output = 0;
  int32_t currentProject = -1;
  uint8_t highestGroupAvailable = 1;
};

class CResearchLab : public CThing {
 public:
  static constexpr int kMaxProjects = 256;
  static constexpr int kCategories = 5;

  CResearchLab();
  explicit CResearchLab(const CSerialise* s) : CThing(s) {}

  void Init();
  void SetupProjects();
  void SetupCategories();
  void ContributeResearch(uint32_t points);
  uint32_t SetEffort(int32_t category, uint32_t value);
  uint32_t GetEffort(int32_t category) const;
  void SetWorkLoad(uint32_t value);
  void CalculateOutputs();
  uint32_t GetResearchOutputFromCategory(int32_t category) const;
  uint32_t GetTotalEffortFromActiveCategories() const;
  uint32_t GetResearchSpeed(int32_t category) const;
  ObjectId GetCurrentProject(int32_t category) const;
  bool IsCategoryActive(int32_t category) const;
  int32_t GetEstimatedCostForCurrentProject(int32_t category) const;
  uint32_t GetRemainingPoints(int32_t category) const;
  int GetNumberLeftToResearch(int32_t category) const;
  bool IsAllResearchDone() const { return GetNumberLeftToResearch(RESEARCH_ALL) == 0; }
  void NextProject(int32_t category);
  void PreviousProject(int32_t category);
  void UpdateHighestGroup(int32_t category);
  void ReceiveMessage(CMsg* msg);
  void UpdateActiveStatus();
  void CheatCompleteAll();
  void CheatCompleteOnlyPaidFor();
  void FinalDestroy() { CThing::FinalDestroy(); }
  int Serialise(void* stream, int saving, int kind, int version);

  CResearchProject mProjects[kMaxProjects];
  CResearchCategory mCategories[kCategories];
  int32_t mNumProjects = 0;
  uint32_t mWorkLoad = 0;
  int32_t mMostExpensiveProject = -1;
  uint8_t mLabActive = 0;

 private:
  bool IsOpen(int index, int32_t category) const;
  void ResearchCompleted(ObjectId type, int32_t category);
};

CResearchLab* ResearchLab();
// The ride type's record in the world's ride database, or null.
RideInfo* ResearchRideInfo(ObjectId type);
// What the analyser, the cheats and the golden tickets ask of the lab (0 or nothing without one).
int CResearchLab_GetNumberLeftToResearch(int category);
void CResearchLab_CheatCompleteAll();
void CResearchLab_CheatCompleteOnlyPaidFor();

namespace kvl {
// After a park is loaded: a project for every ride type of the theme the lab has none of (types that
// came with a newer game or content than the park), then the stopped categories take up work.
void AddResearchForNewRides();
}  // namespace kvl

// Puts the module's globals into their start state before a game starts.
void __sinit_ResearchLab_cpp();
