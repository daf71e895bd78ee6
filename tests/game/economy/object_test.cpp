#include "game/economy/object.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/economy/bank_account.h"
#include "game/economy/challenges.h"
#include "game/people/person.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/save/action_recorder.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"
#include "game/world/map_cell.h"
#include "host/content_overlays.h"
#include "studio/FileSystem.h"
#include "tests/game/economy/economy_fixture.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/kit/attraction_sam.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/park_harness.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::test {
namespace {

constexpr ObjectId kRide = 900, kShop = 901, kToilet = 902, kFeature = 903;

class Attraction : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    kit::SamText sam;
    kit::BankAccountSam(sam);
    std::string text = sam.Render();
    ASSERT_EQ(gMainBalance.Parse("bank.sam", text.data(), LOAD_REPLACE), 1);
    bank_ = MakeThing<CBankAccount>();
    world().mBankAccount = bank_->GetThingId();
    RideTypeValues ride = RideTypeValuesOf(kit::QueuedRide2x2());
    ride.entryDx = 0, ride.entryDy = 2;  // below the 2 x 2 footprint
    ride.exitDx = 1, ride.exitDy = 2;
    ride.signA = u"Big--";
    ride.signB = u"Wheel";
    gTestRideTypes[kRide] = ride;
    gTestRideTypes[kShop] = RideTypeValuesOf(kit::Shop());
    gTestRideTypes[kToilet] = RideTypeValuesOf(kit::Toilet());
    gTestRideTypes[kFeature] = RideTypeValuesOf(kit::StaffRoom());
    PutRideTypes();
    ClearRideInstanceTable();
    for (ObjectId type : {kRide, kShop, kToilet, kFeature}) AddBareRideType(type, 1);
  }
  void TearDown() override {
    EconomyTest::TearDown();
    ClearRideInstanceTable();
    ClearRideTypes();
  }
  CObject* Build(ObjectId type, MapId cell, int angle = 0) {
    return MakeThing<CObject>(cell, type, static_cast<int32_t>(angle), 0);
  }
  CPerson* Visitor(int state) {
    CPerson* v = MakeThing<CPerson>(static_cast<MapId>(1));
    v->mState = static_cast<CPerson::PersonState>(state);
    return v;
  }
  // A visitor that stays in its queue through whole turns: it plays a spot animation that lasts.
  CPerson* WaitingVisitor() {
    CPerson* v = Visitor(CPerson::DoingSpotAnim);
    v->mSavedState = CPerson::StandingInQueue;
    v->mTimeOfLastSpotAnim = 1000000;
    return v;
  }
  static CMapCell* Cell(int x, int y) { return CCellBase::MapCellOf(static_cast<MapId>(1 + x + 128 * y)); }
  static MapId Id(int x, int y) { return static_cast<MapId>(1 + x + 128 * y); }

  // A straight queue of n cells running north from the ride's entrance at (x, y), ending on a path.
  static void LayQueue(int x, int y, int n) {
    Cell(x, y)->mType = CELL_RIDE_ENTRANCE;
    Cell(x, y)->ModifyNeighbours(DIR_PLUS_Y);
    for (int i = 1; i <= n; ++i) {
      CMapCell* c = Cell(x, y + i);
      c->mType = CELL_QUEUE;
      c->ModifyDirection(DIR_MINUS_Y);
      c->ModifyNeighbours(DIR_MINUS_Y | DIR_PLUS_Y);
    }
    CMapCell* path = Cell(x, y + n + 1);
    path->mType = CELL_PATH;
    path->ModifyNeighbours(DIR_MINUS_Y);
  }

  CBankAccount* bank_ = nullptr;
};

TEST_F(Attraction, ConstructionPaysClosesQueuedTypesAndIdlesFeatures) {
  CObject* ride = Build(kRide, Id(10, 10));
  ASSERT_NE(ride, nullptr);
  EXPECT_EQ(bank_->GetBalance(), 48000);
  EXPECT_EQ(ride->mState, CObject::FUNCTIONING);
  EXPECT_TRUE(ride->IsClosed());
  EXPECT_EQ(ride->mFlags, CObject::FLAG_CHOOSABLE | CObject::FLAG_QUEUE);
  EXPECT_EQ(ride->mOperatingSpeed, 10u);
  EXPECT_EQ(ride->mOperatingCapacity, 8);
  EXPECT_EQ(RSSE_Getvar(ride->Script(), 6), 1);
  EXPECT_STREQ(RsseAt<char>(ride->Script()->folder), "Data:TestScript:");  // the fallback script
  EXPECT_EQ(ride->Script()->thingId, ride->GetThingId());
  EXPECT_EQ(ride->Script()->rideSpeed, 10);
  EXPECT_EQ(world().mFirstObject, ride->GetThingId());
  EXPECT_EQ(Posted(), (std::vector<int>{6}));

  CObject* feature = Build(kFeature, Id(20, 20));
  EXPECT_EQ(feature->mState, CObject::IDLE);
  EXPECT_FALSE(feature->IsClosed());
  EXPECT_EQ(feature->mNext, ride->GetThingId());
  feature->UpdateTurn();
  EXPECT_EQ(feature->mState, CObject::IDLE);

  CObject* shop = Build(kShop, Id(30, 30));
  EXPECT_FALSE(shop->IsClosed());
  EXPECT_EQ(shop->mPricePerUse, 3);
}

TEST_F(Attraction, TheOriginLiesAHalfTurnFromTheFootprintOffsetAtEveryAngle) {
  gTestRideTypes[kRide].footprintDx = 1;
  gTestRideTypes[kRide].footprintDy = 2;
  PutRideTypes();
  const struct {
    int angle, dx, dy;
  } cases[] = {{0, -1, -2}, {90, -2, 1}, {180, 1, 2}, {270, 2, -1}};
  for (const auto& c : cases) {
    CObject* ride = Build(kRide, Id(40, 40), c.angle);
    ASSERT_NE(ride, nullptr);
    EXPECT_EQ(ride->mTopLeft, Id(40 + c.dx, 40 + c.dy)) << c.angle;
  }
}

TEST_F(Attraction, GoldenTicketTypesArePaidInTicketsThenMoney) {
  gTestRideTypes[kShop].ints["UsageInfo.GoldenTicketCost"] = 2;
  PutRideTypes();
  MasterSave()->mEarnedSecretTicket[0] = MasterSave()->mEarnedSecretTicket[1] = 1;  // two to spend
  Build(kShop, Id(5, 5));
  EXPECT_EQ(bank_->GetBalance(), 50000);
  EXPECT_EQ(MasterSave()->mSpentTickets, 2);
  EXPECT_TRUE(MasterSave()->HasBeenBought(kShop));
  Build(kShop, Id(6, 5));
  EXPECT_EQ(bank_->GetBalance(), 49500);
  EXPECT_EQ(MasterSave()->mSpentTickets, 2);
}

TEST_F(Attraction, BreakdownsStopAndPostBeforeTheStateChanges) {
  CObject* shop = Build(kShop, Id(5, 5));
  ClearPosted();
  RSSE_Setvar(shop->Script(), 7, 1);
  shop->ModelState();
  EXPECT_EQ(shop->mState, CObject::BROKEN_DOWN);
  EXPECT_TRUE(shop->IsClosed());
  EXPECT_EQ(Posted(), (std::vector<int>{7}));
  EXPECT_FALSE(shop->IsOpenable());
  shop->Reopen();
  EXPECT_EQ(shop->mState, CObject::FUNCTIONING);

  // With no life left the same report condemns.
  shop->mRemainingLife = 0.5f;
  shop->ModelState();
  EXPECT_EQ(shop->mState, CObject::CONDEMNED);
  EXPECT_EQ(Posted().back(), 8);

  // A condemned attraction sends its queue away one visitor a turn.
  CPerson* a = Visitor(11);
  CPerson* b = Visitor(11);
  shop->AddPersonToQueue(a->GetThingId());
  shop->AddPersonToQueue(b->GetThingId());
  shop->mState = CObject::BROKEN_DOWN;
  shop->ModelState();
  EXPECT_EQ(shop->mFirstInQ, b->GetThingId());
  EXPECT_EQ(a->mState, CPerson::Idle);  // sent away
  EXPECT_EQ(b->mState, CPerson::StandingInQueue);
}

TEST_F(Attraction, NamesJoinAndAreCutTo32Units) {
  CObject* ride = Build(kRide, Id(10, 10));
  char16_t out[80];
  ride->GetUIName(out, 80);
  EXPECT_EQ(std::u16string(out), u"Big-Wheel");
  ride->GetSignNameA(out, 80);
  EXPECT_EQ(std::u16string(out), u"Big-");
  // The recording's newest record: code, place (2 bytes), count.
  auto lastRecord = [](uint32_t from) {
    std::vector<uint8_t> bytes(gActionRecorder.RecordingSize());
    gActionRecorder.CopyRecording(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return std::vector<uint8_t>(bytes.begin() + from, bytes.end());
  };
  uint32_t before = gActionRecorder.RecordingSize();
  ride->SetSignNameA(u"Ghost");
  ride->GetUIName(out, 80);
  EXPECT_EQ(std::u16string(out), u"Ghost Wheel");
  EXPECT_EQ(lastRecord(before).at(0), 80);
  std::u16string longName(40, u'x');
  before = gActionRecorder.RecordingSize();
  ride->SetSignNameB(longName.c_str());
  EXPECT_EQ(ride->mNameB[31], u'x');
  EXPECT_EQ(ride->mNameB[32], 0);
  const std::vector<uint8_t> record = lastRecord(before);
  ASSERT_EQ(record.size(), 4u + 64u);
  EXPECT_EQ(record[0], 85);
  EXPECT_EQ(record[3], 32);
}

TEST_F(Attraction, TheRecordRoundTripsClampsAndRejectsBadValues) {
  CObject* ride = Build(kRide, Id(10, 10), 90);
  ride->mPricePerUse = 900;
  ride->mCondition = 73.6f;
  ride->mCustomersHistory.mTemp = 7;
  ride->ReceiveMessage(&*std::make_unique<CMsgEndOfDay>());
  ride->SetSignNameA(u"Loop");
  ASSERT_EQ(ride->Serialise(Open("wb"), 1, 0, 2), 0);
  const std::string bytes = Close();

  CObject loaded(static_cast<const CSerialise*>(nullptr));
  ASSERT_EQ(loaded.Serialise(Open("rb"), 0, 0, 2), 0);
  Close();
  EXPECT_EQ(loaded.mPricePerUse, 500);
  EXPECT_EQ(loaded.mCondition, 73.6f);  // wear comes back exactly, so it goes on as it would have
  EXPECT_EQ(loaded.mAngle, 90);
  EXPECT_EQ(loaded.mId, kRide);
  EXPECT_EQ(std::u16string(loaded.mNameA), u"Loop");
  unsigned customers = 0;
  ASSERT_TRUE(loaded.mCustomersHistory.GetValue(customers, 0));
  EXPECT_EQ(customers, 7u);

  // The state, the upgrade level (last byte) and an unknown type fail the load.
  auto reload = [this](std::string b) {
    Write(b);
    CObject o(static_cast<const CSerialise*>(nullptr));
    int result = o.Serialise(Open("rb"), 0, 0, 2);
    Close();
    return result;
  };
  std::string bad = bytes;
  bad.back() = 3;
  EXPECT_EQ(reload(bad), 1);
  bad = bytes;
  bad[12] = 0x7F;  // the type id after the head (8) and the angle (4)
  EXPECT_EQ(reload(bad), 1);
  // The state follows head, angle, type, time, mesh, flags, names and two handles.
  size_t stateAt = 8 + 4 + 2 + 32 + 4 + 2 + 132 + 8;
  bad = bytes;
  bad[stateAt] = 5;
  EXPECT_EQ(reload(bad), 1);
  EXPECT_EQ(reload(bytes), 0);
}

TEST_F(Attraction, SavedLinksMustNameLiveThingsOfTheRightModel) {
  CObject* ride = Build(kRide, Id(10, 10));
  CPerson* visitor = Visitor(11);
  ride->mFirstInQ = visitor->GetThingId();
  ride->mPersonBeingLoaded = ride->GetThingId();  // not a visitor
  ride->mAssignedStaffMember = 9000;               // nothing there
  ride->mNext = visitor->GetThingId();             // not an attraction
  ride->CheckLinksAfterLoad();
  EXPECT_EQ(ride->mFirstInQ, visitor->GetThingId());
  EXPECT_EQ(ride->mPersonBeingLoaded, 0);
  EXPECT_EQ(ride->mAssignedStaffMember, 0);
  EXPECT_EQ(ride->mNext, 0);
}

TEST_F(Attraction, QueueCellsPlacesAndIdealLength) {
  // The ride's entrance is at (10, 12); its queue runs south from there.
  CObject* ride = Build(kRide, Id(10, 10));
  ASSERT_EQ(ride->mEntryPos, Id(10, 12));
  LayQueue(10, 12, 3);
  ride->RecalculateBackOfQueue();
  EXPECT_EQ(ride->mQueueSizeInCells, 3u);
  EXPECT_EQ(ride->mBackOfQueue, Id(10, 15));
  EXPECT_TRUE(ride->IsBOQConnected());
  EXPECT_FALSE(ride->IsClosed());  // the finished queue opened it

  std::vector<CPerson*> visitors;
  for (int i = 0; i < 13; ++i) {
    visitors.push_back(Visitor(11));
    if (ride->HasFreeQueueSpace()) ride->AddPersonToQueue(visitors.back()->GetThingId());
  }
  EXPECT_EQ(ride->GetNumPeopleInQueue(), 12);
  EXPECT_EQ(ride->GetPositionInQueue(visitors[4]->GetThingId()), 4);
  EXPECT_EQ(ride->GetPositionInQueue(visitors[12]->GetThingId()), -1);

  MapId cell = 0;
  uint8_t fx = 0, fy = 0;
  ASSERT_TRUE(ride->ConvertQPositionToMapPos(5, &cell, &fx, &fy));
  EXPECT_EQ(cell, Id(10, 14));
  EXPECT_GE(fx, 114);
  EXPECT_LE(fx, 141);
  EXPECT_EQ(fy, 63);  // the cell points north: a = 63 from the front
  EXPECT_FALSE(ride->ConvertQPositionToMapPos(12, &cell, &fx, &fy));
  EXPECT_EQ(cell, 0);

  EXPECT_EQ(ride->GetIdealQueueLength(), 4u);
  ride->mOperatingCapacity = 20;
  EXPECT_EQ(ride->GetIdealQueueLength(), 10u);
  ride->mOperatingDuration = 0;
  EXPECT_EQ(ride->GetIdealQueueLength(), 4294967295u);
  ride->mOperatingDuration = 20;
  gTestRideTypes[kRide].ints["Upgrades[0].InitSpeed"] = 0;
  PutRideTypes();
  EXPECT_EQ(ride->GetIdealQueueLength(), 10u);

  // The count stops after the first visitor not queueing.
  visitors[2]->mState = CPerson::WaitingForParkToOpen;
  EXPECT_EQ(ride->GetNumPeopleInQueue(), 3);
  visitors[2]->mState = CPerson::StandingInQueue;

  // A loop in a saved chain ends the walk.
  visitors[11]->mQNext = visitors[0]->GetThingId();
  EXPECT_EQ(ride->GetNumPeopleInQueue(), CObject::kMaxQueueLinks);
  EXPECT_EQ(ride->GetPositionInQueue(9999), -1);
  ride->RecalculateBackOfQueue();
}

TEST_F(Attraction, ACoasterWithoutAUsableTrackIsNeitherOfferedNorReopened) {
  // A queued ride whose track is a coaster, but no finished track stands behind it.
  gTestRideTypes[kRide].ints["Bumper.WhichTrackType"] = 3;
  PutRideTypes();
  CObject* ride = Build(kRide, Id(10, 10));
  ride->mIsTrackRideValid = 1;
  LayQueue(10, 12, 3);
  ride->RecalculateBackOfQueue();
  EXPECT_TRUE(ride->IsClosed()) << "a queue reaching a path must not open a coaster that cannot run";
  ride->Reopen();
  ASSERT_FALSE(ride->IsClosed());
  ride->RecalculateBackOfQueue();
  EXPECT_FALSE(ride->IsAvailableToChoose()) << "visitors must not choose a coaster that cannot run";
}

TEST_F(Attraction, PlacesOnASouthPointingCellAndStandPoints) {
  CObject* ride = Build(kRide, Id(40, 40));
  // Turn the queue round: the cells lead north, so the entrance lies to their... south.
  MapId entry = ride->mEntryPos;
  CMapCell* e = CCellBase::MapCellOf(entry);
  e->mType = CELL_RIDE_ENTRANCE;
  e->ModifyNeighbours(DIR_MINUS_Y);
  for (int i = 1; i <= 2; ++i) {
    CMapCell* c = CCellBase::MapCellOf(static_cast<MapId>(entry - 128 * i));
    c->mType = CELL_QUEUE;
    c->ModifyDirection(DIR_PLUS_Y);
    c->ModifyNeighbours(DIR_MINUS_Y | DIR_PLUS_Y);
  }
  ride->RecalculateBackOfQueue();
  MapId cell = 0;
  uint8_t fx = 0, fy = 0;
  ASSERT_TRUE(ride->ConvertQPositionToMapPos(5, &cell, &fx, &fy));
  EXPECT_EQ(cell, entry - 256);
  EXPECT_EQ(fy, 192);

  CObject* turned = Build(kRide, Id(60, 60), 270);
  MapPos x, y;
  turned->GetStandPoint(false, &x, &y);
  EXPECT_EQ(x.fine, 127);
  EXPECT_EQ(y.fine, 63);
}

TEST_F(Attraction, TheWorldTurnsTellsAndDeletesAttractions) {
  CObject* shop = Build(kShop, Id(5, 5));
  CObject* toilet = Build(kToilet, Id(8, 5));
  EXPECT_EQ(world().mFirstObject, toilet->GetThingId());
  // The turn runs the dismissal step of a condemned attraction too: one visitor a turn.
  CPerson* a = WaitingVisitor();
  CPerson* b = WaitingVisitor();
  shop->AddPersonToQueue(a->GetThingId());
  shop->AddPersonToQueue(b->GetThingId());
  shop->mState = CObject::CONDEMNED;
  world().DoGameTurn();
  EXPECT_EQ(a->mState, CPerson::Idle);  // sent away
  EXPECT_EQ(b->mState, CPerson::DoingSpotAnim);
  EXPECT_EQ(shop->mFirstInQ, b->GetThingId());
  // The day's customers reach the ring through the calendar's end of day.
  shop->mCustomersHistory.mTemp = 4;
  world().mMacroAI.mParkTime.mDayAtLastUpdate = -1;  // the next update ends a day
  world().DoGameTurn();
  unsigned customers = 0;
  ASSERT_TRUE(shop->mCustomersHistory.GetValue(customers, 0));
  EXPECT_EQ(customers, 4u);
  // A killed attraction leaves the list and the engine.
  ClearPosted();
  const uint32_t toiletInstance = toilet->MeshInstanceID;
  ASSERT_NE(gRideAnimSets[toiletInstance], nullptr);
  toilet->KillMe();
  EXPECT_EQ(world().mFirstObject, shop->GetThingId());
  EXPECT_EQ(Posted(), (std::vector<int>{27, 10}));
  EXPECT_EQ(gRideAnimSets[toiletInstance], nullptr);
}

TEST_F(Attraction, TheWorldChecksSavedLinksAndRestoresInstances) {
  CObject* shop = Build(kShop, Id(5, 5));
  CPerson* visitor = Visitor(11);
  shop->mAssignedStaffMember = visitor->GetThingId();  // a visitor, not staff
  shop->mFirstInQ = visitor->GetThingId();
  visitor->mQNext = visitor->mQPrev = 0;
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(4096), 0);
  ASSERT_EQ(world().Save(&file), 1);
  const uint32_t instance = shop->MeshInstanceID;
  const ThingId id = shop->GetThingId();
  world().DeleteAllThings();
  world().InitThingHeap();
  file.Seek(0, 0);
  ASSERT_EQ(world().Load(&file), 1);
  auto* loaded = static_cast<CObject*>(GetThing(id));
  ASSERT_EQ(loaded->mModel, CThing::MODEL_OBJECT);
  EXPECT_EQ(loaded->mAssignedStaffMember, 0);
  EXPECT_EQ(loaded->mFirstInQ, visitor->GetThingId());
  EXPECT_EQ(world().mBankAccount, bank_->GetThingId());
  world().RestoreEngineObjects();
  EXPECT_EQ(loaded->MeshInstanceID, instance);
  ASSERT_NE(gRideAnimSets[instance], nullptr);
  EXPECT_EQ(gRideAnimSets[instance]->instanceFlags, 815u);
}

TEST_F(Attraction, EnginePlacementAndTheFirstPersonView) {
  CObject* shop = Build(kShop, Id(5, 7), 90);
  ASSERT_NE(gRideAnimSets[shop->MeshInstanceID], nullptr);
  const tag_sRideAnimSet& placed = *gRideAnimSets[shop->MeshInstanceID];
  EXPECT_EQ(placed.instanceFlags, 815u);
  EXPECT_EQ(placed.cellX, (shop->mTopLeft - 1) % 128);
  EXPECT_EQ(placed.cellY, (shop->mTopLeft - 1) / 128);
  EXPECT_EQ(placed.scriptId, static_cast<uint32_t>(shop->mRideScriptHandle));  // told after the script starts

  // Placed by engine offsets; a zero offset takes the balance's fixed-item origin.
  kit::SamText sam;
  sam.Set("MapInfo.FixedItemOriginX", 33).Set("MapInfo.FixedItemOriginY", 44);
  std::string text = sam.Render();
  ASSERT_EQ(gMainBalance.Parse("map.sam", text.data(), LOAD_OVERLAY), 1);
  RideTypeValues& fixed = gTestRideTypes[kFeature];
  fixed.ints["Info.DontApplyOffset"] = 1;
  fixed.ints["Info.EngineMapOffsetOverrideY"] = 9;
  fixed.ints["Info.EngineFootprintWidthOverride"] = 3;
  PutRideTypes();
  CObject* gates = Build(kFeature, Id(1, 1));
  ASSERT_NE(gRideAnimSets[gates->MeshInstanceID], nullptr);
  const tag_sRideAnimSet& fixedSet = *gRideAnimSets[gates->MeshInstanceID];
  EXPECT_EQ(fixedSet.instanceFlags, 865u);
  EXPECT_EQ(fixedSet.cellX, 33);
  EXPECT_EQ(fixedSet.cellY, 9);
  EXPECT_EQ(fixedSet.footprintWidth, 3);
  gates->UpdateEngine(true);

  // None of the meshes it may ride in (its own, the tour's, the track ride's car) has a seat here:
  // the view stays in orbit.
  gTestRideTypes[kShop].ints["Info.FirstPersonSprites"] = 1;
  gTestRideTypes[kShop].ints["UsageInfo.ConstrainCamera"] = 1;
  PutRideTypes();
  EXPECT_FALSE(shop->GoFirstPerson(5));
  shop->Script()->flyingBaseId = 3;  // no base of that number, so no car
  EXPECT_FALSE(shop->GoFirstPerson(5));
  gTestRideTypes[kShop].ints["Bumper.WhichTrackType"] = 1;
  PutRideTypes();
  shop->mTrackRideHandle = 12;  // no track ride of that id, so no car
  EXPECT_FALSE(shop->GoFirstPerson(5));
  EXPECT_EQ(gFirstPersonFlags, 0);
}

TEST_F(Attraction, ConvertedWorldBinsKeepTheirFillInTheScript) {
  RideTypeValues bin;
  bin.ints["UsageInfo.HoldsLitter"] = 1;
  bin.ints["Info.IsChoosable"] = 1;
  PutRideType(904, bin);
  // The bin's model asks its converted-world script for the special start.
  gRideTypes[AddBareRideType(904, 1)]->flags |= 0x2;
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  CObject* b = Build(904, Id(20, 20));
  int32_t* vars = RsseVars(b->Script());
  EXPECT_EQ(vars[3], 20);
  EXPECT_EQ(vars[11], 15);
  EXPECT_EQ(vars[12], 5);
  EXPECT_EQ(vars[10], 1);
  b->RequestBreakdown();
  EXPECT_EQ(vars[4], 0);  // the fill level, not a request

  const MapId cell = b->GetMapId();
  world().mMap.mEffectors[REGION_DIRTY_TOILET].strength[0] = 100;
  auto dirt = [cell] { return gWorldMap->GetRegionalEffectCell(cell)->mpEffect[0]; };
  vars[4] = 15;
  b->UpdateTurn();
  EXPECT_EQ(vars[15], 1);
  EXPECT_GT(dirt(), 0);
  vars[4] = 14;
  b->UpdateTurn();
  EXPECT_EQ(vars[15], 0);
  EXPECT_EQ(dirt(), 0);
  vars[4] = 30;
  b->UpdateTurn();
  b->KillMe();
  EXPECT_EQ(dirt(), 0);

  // Outside a converted world the bin is an ordinary attraction.
  gModBkwWorlds = false;
  kvl::gBkwThemeIsMod = false;
  CObject* plain = Build(904, Id(22, 20));
  EXPECT_EQ(RsseVars(plain->Script())[3], 0);
  plain->RequestBreakdown();
  EXPECT_EQ(RsseVars(plain->Script())[4], 1);
}

// The money rules of an attraction, one table each: what goods cost, what a sold attraction pays
// back (the item files name no residual values, so the built-in ones hold, but where a file names
// one), how a day's satisfaction reports average, and the shops' and sideshows' challenge counters.
TEST_F(Attraction, MoneyRulesOfGoodsResaleSatisfactionAndChallengeCounters) {
  constexpr ObjectId kFatShop = 905, kSaltShop = 906, kSideshow = 907, kOwnScrap = 908;
  gTestRideTypes[kFatShop] = RideTypeValuesOf(kit::IngredientShop(1).type);
  gTestRideTypes[kSaltShop] = RideTypeValuesOf(kit::IngredientShop(2).type);
  gTestRideTypes[kSideshow] = RideTypeValuesOf(kit::Sideshow());
  gTestRideTypes[kOwnScrap] = RideTypeValuesOf(kit::QueuedRide2x2());
  gTestRideTypes[kOwnScrap].ints["Upgrades[1].ScrapValueYear2"] = 77;
  PutRideTypes();
  for (ObjectId type : {kFatShop, kSaltShop, kSideshow, kOwnScrap}) AddBareRideType(type, 1);

  const struct {
    ObjectId type;
    int32_t base, quality, amount, cost;
  } goods[] = {
      {kShop, 5, 50, 50, 5},       {kShop, 5, 150, 50, 7},       {kShop, 5, 250, 50, 7},  // at most half again
      {kShop, 8, 0, 50, 6},        {kFatShop, 10, 50, 150, 5},   {kFatShop, 10, 50, 0, 12},
      {kSaltShop, 10, 50, 150, 15}, {kSaltShop, 10, 50, 0, 7},   {kShop, 10, 50, 300, 9},  // 300 is 44 as a byte
  };
  int x = 10;
  for (const auto& g : goods) {
    CObject* shop = Build(g.type, Id(x, 40));
    x += 4;
    ASSERT_NE(shop, nullptr);
    shop->mCostOfGoods = g.base;
    shop->SetProductQuality(static_cast<uint8_t>(std::min(g.quality, 255)));
    shop->SetAmountOfSpecialIngredient(g.amount);
    EXPECT_EQ(shop->GetCostOfGoods(), g.cost) << g.type << " " << g.base << " " << g.quality << " " << g.amount;
  }

  // Bought at 2,000 whatever the level; a day is 864,000,000,000 in the calendar's units.
  const struct {
    ObjectId type;
    int32_t days, customers, level;
    uint32_t percent, value;
  } resale[] = {
      {kRide, 10, 0, 0, 100, 2000}, {kRide, 10, 1, 0, 50, 1000},  {kRide, 31, 0, 0, 50, 1000},
      {kRide, 400, 3, 0, 30, 600},  {kRide, 400, 3, 1, 40, 800},  {kRide, 800, 3, 2, 35, 700},
      {kRide, 1200, 3, 1, 15, 300}, {kRide, 5000, 3, 2, 20, 400}, {kOwnScrap, 400, 3, 1, 77, 1540},
      {kOwnScrap, 400, 3, 0, 30, 600},
  };
  const int64_t now = world().mMacroAI.mParkTime.GetFunnyTime().m_time;
  x = 10;
  for (const auto& r : resale) {
    CObject* a = Build(r.type, Id(x, 60));
    x += 4;
    ASSERT_NE(a, nullptr);
    a->mBuildTime = XnTimeStamp(now - r.days * 864000000000LL);
    a->mNumCustomers = static_cast<uint32_t>(r.customers);
    a->mUpgradeLevel = static_cast<uint8_t>(r.level);
    EXPECT_EQ(a->GetResidualValuePercentage(), r.percent) << r.type << " " << r.days << " " << r.level;
    EXPECT_EQ(a->GetCurrentResidualValue(), r.value) << r.type << " " << r.days << " " << r.level;
  }
  // Selling one pays its residual value into the account.
  CObject* sold = Build(kRide, Id(10, 80));
  sold->mBuildTime = XnTimeStamp(now - 400 * 864000000000LL);
  sold->mNumCustomers = 1;
  const int64_t before = bank_->GetBalance();
  sold->KillMe();
  EXPECT_EQ(bank_->GetBalance() - before, 600);

  const struct {
    std::vector<int32_t> reports;
    int32_t day;
  } satisfaction[] = {{{80}, 80}, {{80, 40, 60}, 60}, {{10, -10, 70}, 70}, {{-20, 40}, 10}, {{}, 0}};
  for (const auto& t : satisfaction) {
    CObject* a = Build(kRide, Id(50, 50));
    for (int32_t v : t.reports) a->ExpressSatisfaction(v);
    EXPECT_EQ(a->mSatisfactionHistory.mTemp, t.day) << t.reports.size();
    a->KillMe();
  }

  // Counter 12 follows the shops' takings less their costs, 13 the sideshows'; rides feed neither.
  CChallengeHQ* hq = MakeThing<CChallengeHQ>();
  world().mChallengeHQ = hq->GetThingId();
  hq->mCurrentChallenge = 0;
  hq->mChallengeOn = true;
  CObject* shop = Build(kShop, Id(70, 20));
  CObject* sideshow = Build(kSideshow, Id(74, 20));
  CObject* ride = Build(kRide, Id(78, 20));
  const struct {
    int32_t counter;
    int32_t value;
  } counters[] = {{12, 3 + 3 - 1}, {13, 4 - 20}};
  for (const auto& c : counters) {
    hq->mChallenges[0].mType = c.counter;
    hq->mValue = 0;
    for (CObject* a : {shop, sideshow, ride}) a->RecordNewTakings(a == shop ? 3 : 4);
    shop->RecordNewTakings(3);
    shop->RecordACost(1);
    sideshow->RecordACost(20);
    ride->RecordACost(7);
    EXPECT_EQ(hq->mValue, c.value) << c.counter;
  }
}

}  // namespace
}  // namespace kvl::test
