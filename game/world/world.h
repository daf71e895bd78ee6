// The park world: macro simulation, map, object controls and the park-wide tail (random seed, turn
// counter, the ids of the park's single services and fixed features, per-kind list heads), with the
// thing table's operations and the game turn.
#pragma once

#include <cstdint>

#include "game/input/object_controls.h"
#include "game/world/macro_ai.h"
#include "game/world/map.h"
#include "game/world/thing.h"

class CWorld {
 public:
  enum WorldState : uint32_t { WORLD_RUNNING = 0, WORLD_NOLEVEL = 1, WORLD_TEARDOWN = 2, WORLD_BANKRUPT = 4 };

  CWorld();
  int Allocate();
  void Free() {}

  // The thing table.
  void AllocateThingHeap();
  void InitThingHeap();
  void FreeThingHeap() {}
  ThingId AddThingToThingList(CThing* thing);
  void ReconstructFreeList();
  ThingId GetUsedThingHead() const;
  ThingId GetNextUsedThing(const CThing* thing) const;
  ThingId GetPrevUsedThing(const CThing* thing) const;
  void AddToPendingDeleteList(ThingId id);
  void DeletePendingThings();
  void DeleteAllThings();

  // Random numbers, one generator for everything that must replay alike.
  void SeedRand(uint32_t seed) { mRandomSeed = static_cast<int32_t>(seed); }
  int32_t GetRand();

  void DoGameTurn();
  void DoOnlineGameTurn();
  void UpdateThingsInEngine(float fraction);
  void UpdateBumperCarsInEngine(float fraction);
  void RestoreEngineObjects();
  void DeleteEngineObjects();
  void ExitLevel();

  // 1 when both balance files of the level loaded.
  int SetupNewLevel(const char* levelFolder);
  // The level's height field as its map information gives it: first cell and extent, in cells.
  static int32_t GetHeightfieldXStart();
  static int32_t GetHeightfieldYStart();
  static int32_t GetHeightfieldWidth();
  static int32_t GetHeightfieldHeight();
  // 1 on success, 0 on failure.
  int Save(void* stream);
  int Load(void* stream);

  // Singletons.
  CThing* GetStaffHQ() const { return GetThing(mStaffHQ); }
  CThing* GetMechanicHQ() const { return GetThing(mMechanicHQ); }
  CThing* GetAdvisor() const { return GetThing(mAdvisor); }
  CThing* GetParkAnalyser() const { return GetThing(mParkAnalyser); }
  CThing* GetResearchLab() const { return GetThing(mResearchLab); }
  CThing* GetWeather() const { return GetThing(mWeather); }
  CThing* GetBankAccount() const { return GetThing(mBankAccount); }
  CThing* GetChallengeHQ() const { return GetThing(mChallengeHQ); }

  // Per-kind lists, linked through the members' next ids; newest at the head.
  enum ListKind { LIST_HANDYMAN, LIST_MECHANIC, LIST_ENTERTAINER, LIST_GUARD, LIST_RESEARCHER, LIST_OBJECT };
  void Register(ListKind kind, CThing* thing);
  void Unregister(ListKind kind, CThing* thing);
  ThingId& ListHead(ListKind kind);

  int IsParkClosed() const { return mParkClosed; }
  uint32_t GetNewPersonIndex() { return ++mNumberOfVisitorsToDate; }
  uint32_t GetGameTick() const { return mGameTick; }
  WorldState GetWorldState() const { return mWorldState; }
  void SetWorldState(WorldState state) { mWorldState = state; }
  CMap& GetMap() { return mMap; }

  // Gates, arrival vehicles and end sequences.
  int32_t ParkGates_GetStatus();
  void ParkGates_Open();
  void ParkGates_Close(int mode);
  void SetParkOpenOrClosed(int open, int closeMode);
  int32_t ArrivalVehicle_GetStatus();
  ThingId ArrivalVehicle_DoNextLeg(int kind);
  int ArrivalVehicle_CrossingIsClear();
  int ArrivalVehicle_PeopleWaitingToLeave();
  int32_t ArrivalVehicle_PeopleLeftToDropOff() const { return mMacroAI.mArrival.mPeopleOnBus; }
  int ArrivalVehicle_IsSeagoing() const;
  void StartWinningSequence();
  void EndWinningSequence();
  int IsPlayingWinningAnim() const;
  void StartBankruptcySequence();
  void PopulatePark();
  void StartingPopulationForOnline();

  // The downloaded rides a park needs, by their numbers 1 to 256 (bit n - 1 of the sets below).
  // Marks the type's number as needed by this park when it has one.
  static void FlagItemAsSelected(ObjectId type);
  // 1 when this game has every ride the set names; a full load leaves preview rides out of what
  // it has. The first missing number is reported on the standard error stream.
  static int DoIHaveTheseRides(const uint8_t* required, int fullLoad);
  // The park's needed rides as the numbers in their ride files' names, in ascending ride number.
  static void ConvertDLRidesUsedToIndices(uint16_t* indices);

  CMacroAI mMacroAI;
  CMap mMap;
  CControlManager mControls;

  int32_t mRandomSeed = 0;
  uint32_t mGameTick = 0;
  int32_t mParkClosed = 1;
  uint32_t mNumberOfVisitorsToDate = 0;
  ThingId mStaffHQ = 0;
  ThingId mMechanicHQ = 0;
  ThingId mAdvisor = 0;
  ThingId mTagSystem = 0;
  ThingId mParkAnalyser = 0;
  ThingId mResearchLab = 0;
  ThingId mWeather = 0;
  ThingId mBankAccount = 0;
  ThingId mUIMsgReceiver = 0;
  ThingId mCurrentArrivalVehicle = 0;
  ThingId mArrivalVehicle_Size1 = 0;
  ThingId mArrivalVehicle_Size2 = 0;
  ThingId mArrivalVehicle_Size3 = 0;
  ThingId mParkGates = 0;
  ThingId mTrafficLights = 0;
  ThingId mChallengeHQ = 0;
  WorldState mWorldState = WORLD_NOLEVEL;
  ThingId mFirstHandyman = 0;
  ThingId mFirstMechanic = 0;
  ThingId mFirstEntertainer = 0;
  ThingId mFirstResearcher = 0;
  ThingId mFirstGuard = 0;
  ThingId mFirstObject = 0;
};

extern CWorld* gGameWorld;
// Bits of the downloadable rides the park needs and those this edition owns.
extern uint8_t gParkRequiredRides[32];
extern uint8_t gRidesOwned[32];
extern ThingId gWinningAnimThing;
// The next member of the per-kind list the thing stands in (staff or attractions), 0 at the end.
ThingId WORLD_NextInList(const CThing* thing);
// The ride type of a fixed feature (u"gates", u"bus"...): the first record of the ride database whose
// name matches, ignoring case; 0 when there is none.
ObjectId WORLD_FeatureType(const char16_t* name);

// Puts the module's globals into their start state before a game starts.
void __sinit_World_cpp();
