/*
 * Drives two parts of the game world and reads back the state they leave behind. The tag tests
 * post messages to the message centre and look at the tags pinned in gStaticTags, or call the tag
 * table and the formatter directly. The gate tests put a gates attraction into the world, call
 * CWorld to open, close, bring vehicles, end the game or populate an online park, then check ride
 * script variables, posted messages and the things made. Script variables are set by hand where a
 * test needs the gates or a vehicle in a certain state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "game/economy/park_analyser.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Units.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_tags.h"
#include "game/people/person.h"
#include "game/shell/shell_balance.h"
#include "game/view/engine_files.h"
#include "game/world/map_cell.h"
#include "game/world/tag_system.h"
#include "host/content_overlays.h"
#include "tests/game/world/world_fixture.h"

namespace kvl::test {
namespace {

// The tag system over a park screen, so the tags it hands over are pinned on the aerial.
class Tags : public WorldTest {
 protected:
  // The general part of the interface comes up before the game part, and TearDown takes them down
  // in reverse. Messages are dispatched after InitGame and again after DeInitGame, so those queued
  // by either step are handled while the general part is still up.
  void SetUp() override {
    WorldTest::SetUp();
    gSelectedObject = 0;
    UI_SetRealScreenRez(1024, 768);
    InstallEngineFileCallbacks();
    InitialiseKeytables();
    gUIInterface.InitGeneral();
    gUIInterface.InitGame();
    UI_DispatchMessages(4096);
    tags_ = MakeThing<CTagSystem>();
  }
  void TearDown() override {
    gUIInterface.DeInitGame();
    UI_DispatchMessages(4096);
    gUIInterface.DeInitGeneral();
    DeInitialiseKeyTables();
    WorldTest::TearDown();
  }
  // The pinned tags in entry order, with their texts.
  static std::vector<CTagParams> Pinned() {
    std::vector<CTagParams> out;
    // A slot needs a window as well as its in-use mark, because the parameters are read through
    // the window.
    for (const StaticTag& e : gStaticTags)
      if (e.inUse && e.window) out.push_back(TagParamsOf(e.window));
    return out;
  }
  CTagSystem* tags_ = nullptr;
};

// Id 0 is real in slot 0 but marks an unused slot anywhere else, hence the i > 0 test. Starting
// previous at -1 lets id 0 pass the strictly rising check, which also rules out duplicates.
TEST_F(Tags, TheTableHoldsItsUsedIdsInOrder) {
  int used = 0;
  int previous = -1;
  for (int i = 0; i < CTagTable::kEntries; ++i) {
    const TagTableElement& e = CTagTable::Entry(i);
    if (i > 0 && e.id == 0) continue;
    ++used;
    EXPECT_GT(e.id, previous);
    previous = e.id;
    if (e.id <= 113) {
      EXPECT_EQ(e.id, i);
    }
  }
  EXPECT_EQ(used, 308);
  // Expected values are spelled as base plus offset: id 274 has text row 200 + 108 = 308 and
  // format 10, and id 366 has text row 196 + 80 + 3 = 279.
  const TagTableElement* offer = CTagTable::GetElement(247 + 27);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->relatedTag, 306);
  EXPECT_EQ(offer->textRow, 200 + 4 * 27);
  EXPECT_EQ(offer->formatType, 9 + 1);
  EXPECT_EQ(CTagTable::GetElement(346 + 20)->textRow, 196 + 4 * 20 + 3);
  EXPECT_EQ(CTagTable::GetElement(29)->textRow, 32);
}

TEST_F(Tags, SubscribedToItsSixEventTypes) {
  for (int type : {7, 12, 20, 24, 25, 19}) EXPECT_TRUE(CMessageCentre::Get()->IsSubscribed(tags_->GetThingId(), type));
}

// Only the -1 case falls back to the table's 30000. A given 0 is a time like any other and must
// reach the tag unchanged.
TEST_F(Tags, DisplayTimeFromTheMessageOrTheTable) {
  const struct {
    int32_t given;
    int32_t shown;
  } cases[] = {{-1, 30000}, {5000, 5000}, {0, 0}};
  for (const auto& c : cases) {
    // Each case starts with nothing pinned, otherwise the tag of the case before could upset the
    // count of one.
    InstantRemoveAllTags();
    CMsgTagObj tag(3, 7, c.given, 11);
    CMessageCentre::Get()->PostMessage(&tag);
    const std::vector<CTagParams> pinned = Pinned();
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0].tagId, 3);
    EXPECT_EQ(pinned[0].displayTime, c.shown);
    EXPECT_EQ(pinned[0].value1, 24);
    EXPECT_EQ(pinned[0].thingId, 7);
    EXPECT_EQ(pinned[0].number, 11);
  }
  // What it replaces comes from the table.
  EXPECT_EQ(CTagTable::GetElement(3)->relatedTag, 4);
}

// Everything is posted before the single check, so a tag pinned by any of these ids, negative and
// far too large ones included, fails the test.
TEST_F(Tags, UnknownIdsShowNothing) {
  for (int id : {382, 383, 200, -1, 5000}) {
    CMsgTagObj tag(id, 0, -1, 0);
    CMessageCentre::Get()->PostMessage(&tag);
  }
  EXPECT_TRUE(Pinned().empty());
}

// Three events leave two tags. Pinned() returns them in slot order, which is why 380 is expected
// ahead of 379.
TEST_F(Tags, PostcardEventsShowTheirTags) {
  for (int event : {8, 3, 7}) {
    CMsgEvent e(event);
    CMessageCentre::Get()->PostMessage(&e);
  }
  const std::vector<CTagParams> pinned = Pinned();
  ASSERT_EQ(pinned.size(), 2u);
  EXPECT_EQ(pinned[0].tagId, 380);
  EXPECT_EQ(pinned[0].displayTime, 30000);
  EXPECT_EQ(pinned[0].category, 5);
  EXPECT_EQ(pinned[1].tagId, 379);
}

// A format type selects which variables a text gets and in what order; the challenge supplies the
// values. Variables 3, 2, 1, 5 and 4 take the numbers 10, 20, 30, 40 and 50, while 6 and 7 are
// texts. Format 16 lists 3, 1, 4, 5 and so yields 10, 30, 50, 40. Formats 0 and 40 have no
// variables.
TEST_F(Tags, FormatTypesFillTheirVariables) {
  const int32_t numbers[5] = {10, 20, 30, 40, 50};
  CMsgChallenge challenge(0, numbers, 1601, 1602, 2);
  const struct {
    int format;
    std::vector<int> variables;
    std::vector<int32_t> values;  // of the integers, in order
  } cases[] = {
      {15, {3, 2, 6, 7}, {10, 20}},
      {9, {3, 1, 2}, {10, 30, 20}},
      {12, {3, 1, 2, 6}, {10, 30, 20}},
      {16, {3, 1, 4, 5}, {10, 30, 50, 40}},
      {22, {3, 5, 6, 7}, {10, 40}},
      {25, {3}, {10}},
      {33, {1, 4}, {30, 50}},
      {0, {}, {}},
      {40, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TagTableElement e{};
    e.formatType = c.format;
    CTagTable::TagVariable vars[CTagTable::kMaxVariables];
    // The return value is the number of entries filled, so nothing past n may be read from vars.
    const int n = CTagTable::Variables(&e, 0, &challenge, vars);
    std::vector<int> variables;
    std::vector<int32_t> values;
    for (int i = 0; i < n; ++i) {
      variables.push_back(vars[i].variable);
      // Text variables stay in the list of codes but carry no integer to compare, so format 15 has
      // four codes and two values.
      if (!vars[i].text) values.push_back(vars[i].value);
    }
    EXPECT_EQ(variables, c.variables);
    EXPECT_EQ(values, c.values);
  }
}

// Format 1 needs an existing thing: id 0 gives 0, while the tag system's own id is enough to
// succeed. The last check matters because the success in between left a text in mText, which the
// failed calls must have emptied.
TEST_F(Tags, FormatWithoutWhatItNeedsGivesZero) {
  TagTableElement e{};
  e.formatType = 1;
  EXPECT_EQ(tags_->FormatTagText(&e, 0, 0, nullptr), 0);
  EXPECT_EQ(tags_->FormatTagText(&e, tags_->GetThingId(), 0, nullptr), 1);
  EXPECT_EQ(std::u16string(tags_->mText), u"A string needs to be put in here");
  e.formatType = 2;
  EXPECT_EQ(tags_->FormatTagText(&e, 0, 0, nullptr), 0);
  EXPECT_EQ(tags_->FormatTagText(nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(tags_->mText[0], 0);
}

// Puts real gates in the world and registers them by id, since CWorld reaches the gates through
// mParkGates. The posted messages are cleared last so that each test counts its own.
class Gates : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gates_ = MakeAttraction(WORLD_FeatureType(u"gates"));
    world().mParkGates = gates_->GetThingId();
    world().mParkAnalyser = MakeThing<CParkAnalyser>()->GetThingId();  // counts the visitors inside
    CMessageCentre::Get()->posted.clear();  // the new-ride message of the gates
  }
  // Returns a reference into the script's variables, so a test can set the state as well as read
  // it.
  int32_t& Var(int var) { return RsseVars(gates_->Script())[var]; }
  // An event travels as a message of type 19 with the event number as its value; each match adds
  // one.
  int EventsPosted(int event) {
    int n = 0;
    for (const auto& p : CMessageCentre::Get()->posted) n += p.type == 19 && p.value == event;
    return n;
  }
  CObject* gates_ = nullptr;
};

// With a visitor inside, the park counts as closed at once (mParkClosed is 1) while the gates'
// variable 0 keeps its 1. Asking again is not swallowed: two calls give two events of number 4.
TEST_F(Gates, ClosingWithVisitorsInsideLeavesTheCommandAndPostsEachTime) {
  world().mParkClosed = 0;
  Var(0) = 1;
  Var(1) = 1;
  // A visitor on a path is inside the park.
  const MapId at = CMap::IdOf(30, 30);
  CCellBase::MapCellOf(at)->mType = CELL_PATH;
  ASSERT_NE(MakeThing<CPerson>(at), nullptr);
  world().SetParkOpenOrClosed(0, 0);
  EXPECT_EQ(Var(0), 1);
  EXPECT_EQ(world().mParkClosed, 1);
  world().SetParkOpenOrClosed(0, 0);
  EXPECT_EQ(EventsPosted(4), 2);
}

TEST_F(Gates, ClosingAnEmptyParkShutsAndOpeningReopensChoosables) {
  gTestRideTypes[900].ints["Info.IsChoosable"] = 1;
  gTestRideTypes[901].ints["Info.IsChoosable"] = 1;
  PutRideTypes();
  // The carousel's entrance (its own cell at rotation 0) joins a path on its -y side; the swing's
  // joins nothing.
  const MapId at = 1 + 40 + 128 * 5;
  CObject* carousel = MakeAttraction(900, at);
  CObject* swing = MakeAttraction(901, at + 10);
  CMapCell* path = CCellBase::MapCellOf(at - 128);
  // The join is recorded on both sides: the entrance cell gets the -y direction and the path cell
  // the opposite one.
  CCellBase::MapCellOf(at)->ModifyNeighbours(DIR_MINUS_Y);
  path->mType = CELL_PATH;
  path->ModifyNeighbours(DIR_PLUS_Y);
  world().mParkClosed = 0;
  Var(1) = 1;
  // Nobody is inside, so variable 0 drops to 0 straight away and both choosable rides close.
  // Opening again brings back only the ride whose entrance joins a path.
  world().SetParkOpenOrClosed(0, 0);
  EXPECT_EQ(Var(0), 0);
  EXPECT_TRUE(carousel->IsClosed());
  EXPECT_TRUE(swing->IsClosed());
  EXPECT_FALSE(gates_->IsClosed());  // not choosable
  world().SetParkOpenOrClosed(1, 0);
  EXPECT_EQ(Var(0), 1);
  EXPECT_FALSE(carousel->IsClosed());
  EXPECT_TRUE(swing->IsClosed());  // not openable
  EXPECT_EQ(EventsPosted(3), 1);
}

// A nonzero second argument takes another route from the plain close: variable 0 becomes 2 and no
// message is posted. The status is -1 once no gates are registered, which differs from the 0 read
// just before.
TEST_F(Gates, ACloseModeWritesTwoAndPostsNothing) {
  world().SetParkOpenOrClosed(0, 1);
  EXPECT_EQ(Var(0), 2);
  EXPECT_TRUE(CMessageCentre::Get()->posted.empty());
  EXPECT_EQ(world().ParkGates_GetStatus(), 0);
  world().mParkGates = 0;
  EXPECT_EQ(world().ParkGates_GetStatus(), -1);
}

// The records are cleared first so that 700 is the first match. Both names match when case is
// ignored, and the whole name has to match: "gate" finds nothing and gives 0.
TEST_F(Gates, FeaturesAreFoundByNameIgnoringCaseTheFirstRecordFirst) {
  ClearRideRecords();
  AddNamedRideRecord(700, u"GaTeS");
  AddNamedRideRecord(701, u"gates");
  EXPECT_EQ(WORLD_FeatureType(u"gates"), 700);
  EXPECT_EQ(WORLD_FeatureType(u"gate"), 0);
}

TEST_F(Gates, VehiclesFallBackInPreferenceOrder) {
  // Without a bus type the request for leg 1 cannot be met by the bus, and the size 3 vehicle
  // comes instead.
  RemoveRideRecord(WORLD_FeatureType(u"bus"));
  const ThingId ferry = world().ArrivalVehicle_DoNextLeg(1);
  ASSERT_NE(ferry, 0);
  EXPECT_EQ(ferry, world().mArrivalVehicle_Size3);
  EXPECT_EQ(RSSE_Getvar(ScriptOfAttraction(ferry), 1), 1);
  EXPECT_EQ(world().ArrivalVehicle_IsSeagoing(), 1);
  // A current vehicle is started again.
  EXPECT_EQ(world().ArrivalVehicle_DoNextLeg(2), ferry);
  EXPECT_EQ(RSSE_Getvar(ScriptOfAttraction(ferry), 0), 1);
  // Its leg over, it is no longer current.
  RSSE_Setvar(ScriptOfAttraction(ferry), 1, 6);
  EXPECT_EQ(world().ArrivalVehicle_GetStatus(), -1);
  EXPECT_EQ(world().mCurrentArrivalVehicle, 0);
  // A size outside the known ones gives no vehicle, even with none current.
  EXPECT_EQ(world().ArrivalVehicle_DoNextLeg(7), 0);
}

TEST_F(Gates, ARandomLegAlwaysFindsAVehicle) {
  // The seed whose next state is 0x80000000: the generator gives INT32_MIN.
  uint32_t inverse = 1664525u;
  // Newton's iteration for the inverse modulo 2^32. An odd number is its own inverse in the lowest
  // 3 bits, and each round doubles the correct bits: 3, 6, 12, 24, 48, so five rounds are more
  // than enough. The seed below then satisfies 1664525 * seed + 1013904223 = 0x80000000.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1664525u * inverse;
  world().SeedRand((0x80000000u - 1013904223u) * inverse);
  const ThingId vehicle = world().ArrivalVehicle_DoNextLeg(0);
  EXPECT_NE(vehicle, 0);
  EXPECT_EQ(vehicle, world().mArrivalVehicle_Size2);  // the remainder -2 counts as 1, the seaplane
}

// Two conditions have to hold together: script variable 1 at 1 and at least ten people on the bus.
// The last case keeps the ten and changes only the variable to 3.
TEST_F(Gates, TheCrossingClearsWithTenPeopleLeftNotNine) {
  const ThingId bus = world().ArrivalVehicle_DoNextLeg(1);
  ASSERT_EQ(bus, world().mArrivalVehicle_Size1);
  EXPECT_EQ(world().ArrivalVehicle_IsSeagoing(), 0);
  RSSE_Setvar(ScriptOfAttraction(bus), 1, 1);
  world().mMacroAI.mArrival.mPeopleOnBus = 10;
  EXPECT_EQ(world().ArrivalVehicle_CrossingIsClear(), 1);
  world().mMacroAI.mArrival.mPeopleOnBus = 9;
  EXPECT_EQ(world().ArrivalVehicle_CrossingIsClear(), 0);
  RSSE_Setvar(ScriptOfAttraction(bus), 1, 3);
  world().mMacroAI.mArrival.mPeopleOnBus = 10;
  EXPECT_EQ(world().ArrivalVehicle_CrossingIsClear(), 0);
}

TEST_F(Gates, WinningAndBankruptcy) {
  world().StartWinningSequence();
  EXPECT_EQ(world().IsPlayingWinningAnim(), 1);
  // The id is kept so the feature can still be looked up after the sequence has ended.
  const ThingId end = gWinningAnimThing;
  world().EndWinningSequence();
  EXPECT_EQ(world().IsPlayingWinningAnim(), 0);
  EXPECT_TRUE(GetThing(end)->IsDead());
  world().EndWinningSequence();  // without a sequence: nothing
  gTestRideTypes[900].ints["Info.IsChoosable"] = 1;
  PutRideTypes();
  CObject* carousel = MakeAttraction(900, 40);
  world().StartBankruptcySequence();
  EXPECT_EQ(world().mWorldState, CWorld::WORLD_BANKRUPT);
  EXPECT_EQ(RSSE_Getvar(carousel->Script(), 4), 1);  // asked to break down
  EXPECT_EQ(Var(4), 0);
  EXPECT_EQ(Var(0), 2);
  // Ending the sequence only marked the feature dead, and it could still be found by id then; by
  // this point it has been deleted.
  EXPECT_EQ(GetThing(end), nullptr);

  // A world emptied during a sequence ends it: the feature has gone with the other things.
  world().StartWinningSequence();
  ASSERT_EQ(world().IsPlayingWinningAnim(), 1);
  world().DeleteAllThings();
  EXPECT_EQ(world().IsPlayingWinningAnim(), 0);
}

// Visitors waiting to leave are looked for on the stop's four cells: in a converted world the
// seagoing two lie on the row after the stop, in the game's own worlds two rows before it.
TEST_F(Gates, VisitorsWaitingToLeaveAreSoughtOnTheWorldsOwnStopCells) {
  // The stop at (42, 5) for this test alone.
  const bool balanceWasUp = gMainBalance.Initialised();
  // The balance tables are brought up only if they were down, and the end of the test undoes just
  // that, leaving later tests the state they expect.
  if (!balanceWasUp) gMainBalance.Init();
  int32_t* stopAt[2] = {};
  int32_t kept[2] = {};
  const char* fields[2] = {"BusStopAPosX", "BusStopAPosY"};
  for (int i = 0; i < 2; ++i) {
    int entry = -1;
    ASSERT_TRUE(gMainBalance.LocateBalanceTableRow("FixedItemInfo", fields[i], &entry, 0, 0));
    // Points at the live balance value, so writing through it moves the stop. The old value is
    // kept to be put back.
    stopAt[i] = &gMainBalance.Refs()[entry].value->i;
    kept[i] = *stopAt[i];
  }
  *stopAt[0] = 42;
  *stopAt[1] = 5;
  const int stop = world().mMap.GetBusStopPos(0);
  ASSERT_EQ(stop, CMap::IdOf(42, 5));
  // Puts one waiting visitor on a cell, asks the world, then removes the visitor completely so
  // that the next case does not find it too.
  const auto waitingAt = [&](int cell) {
    CPerson* visitor = MakeThing<CPerson>(static_cast<MapId>(cell));
    visitor->mState = CPerson::WaitingForBusOuttaHere;
    const int answer = world().ArrivalVehicle_PeopleWaitingToLeave();
    visitor->KillMe();
    world().DeletePendingThings();
    return answer;
  };
  const bool savedWorlds = gModBkwWorlds, savedTheme = kvl::gBkwThemeIsMod;
  const struct {
    bool converted;
    // Added to the stop's cell id, where 128 is one row: from (42, 5), 129 is (43, 6) and -255 is
    // (43, 3).
    int offset;
    int answer;
  } cases[] = {
      {false, 0, 1},   {false, 1, 1},   {false, -256, 1}, {false, -255, 1}, {false, 128, 0}, {false, 129, 0},
      {true, 0, 1},    {true, 1, 1},    {true, 128, 1},   {true, 129, 1},   {true, -256, 0}, {true, -255, 0},
  };
  for (const auto& c : cases) {
    // Both switches change together, as a converted world needs the two of them on.
    gModBkwWorlds = kvl::gBkwThemeIsMod = c.converted;
    EXPECT_EQ(waitingAt(stop + c.offset), c.answer) << c.converted << " " << c.offset;
  }
  gModBkwWorlds = savedWorlds;
  kvl::gBkwThemeIsMod = savedTheme;
  *stopAt[0] = kept[0];
  *stopAt[1] = kept[1];
  if (!balanceWasUp) gMainBalance.UnInit();
}

// An online park's starting staff: a mechanic and an entertainer for each ride the analyser counts,
// none for a shop.
TEST_F(Gates, AnOnlineParkStartsWithStaffForItsRidesAlone) {
  gTestRideTypes[900].ints["Info.WhichUIType"] = 0;
  gTestRideTypes[901].ints["Info.WhichUIType"] = 0;
  gTestRideTypes[902].ints["Info.WhichUIType"] = 1;
  PutRideTypes();
  MakeAttraction(900, 1 + 40 + 128 * 5);
  MakeAttraction(901, 1 + 50 + 128 * 5);
  MakeAttraction(902, 1 + 60 + 128 * 5);
  const int rides = ParkAnalyser()->NumberOfObjectTypeInPark(0, 0);
  int attractions = 0;
  for (ThingId id = world().GetUsedThingHead(); id; id = world().GetNextUsedThing(GetThing(id)))
    attractions += GetThing(id)->mModel == CThing::MODEL_OBJECT;
  // These guards keep the test meaningful: with fewer rides than objects, a count that wrongly
  // took in the shop or the gates would give too many staff.
  ASSERT_GE(rides, 2);
  ASSERT_LT(rides, attractions);
  world().StartingPopulationForOnline();
  int visitors = 0, mechanics = 0, entertainers = 0;
  for (ThingId id = world().GetUsedThingHead(); id; id = world().GetNextUsedThing(GetThing(id))) {
    const uint8_t model = GetThing(id)->mModel;
    visitors += model == CThing::MODEL_PERSON;
    mechanics += model == CThing::MODEL_MECHANIC;
    entertainers += model == CThing::MODEL_ENTERTAINER;
  }
  EXPECT_EQ(visitors, 25);
  EXPECT_EQ(mechanics, rides);
  EXPECT_EQ(entertainers, rides);
}

}  // namespace
}  // namespace kvl::test
