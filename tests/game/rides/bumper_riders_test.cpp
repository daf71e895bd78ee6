// Track rides: visitors boarding and leaving cars, placing cars for a frame, their sounds, and the
// lake rides of imported worlds.
#include "game/rides/rsse.h"
#include "game/world/park_sounds.h"
#include "game/world/ride_height_maps.h"
#include "host/content_overlays.h"
#include "tests/game/rides/bumper_support.h"
#include "tests/game/rides/test_script.h"
#include "tests/game/sound_fake.h"
#include "tests/kit/rse_files.h"

namespace kvl::test {
namespace {

constexpr uint32_t kCarMesh = 41;

using BumperRiders = BumperTest;

std::vector<int32_t> Riders(const tagBUMP* car) {
  std::vector<int32_t> seats;
  for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders); p; p = BumpAt<tagPEEPOFF>(p->next))
    seats.push_back(p->peep * 10 + p->seat);
  return seats;
}

TEST_F(BumperRiders, VisitorsSitInReverseQueueOrderAndLeaveFirstComeFirst) {
  const int32_t id = Make(-3);
  BMP_OpenRide(id);
  tagBUMP* car = C(BMP_LAUNCH(id, 0));
  ASSERT_NE(car, nullptr);
  car->mesh = static_cast<int32_t>(CarMesh(kCarMesh));
  for (int32_t peep : {1, 2, 3}) EXPECT_EQ(BMP_AddPeepToRideJoiningList(id, peep), 1);  // A, B, C
  EXPECT_EQ(BMP_AddJoiningListToBump(id), 1);
  EXPECT_EQ(Riders(car), (std::vector<int32_t>{31, 22, 13}));  // C in seat 1, B in 2, A in 3
  EXPECT_EQ(R(id)->riderCount, 3);
  EXPECT_EQ(car->flags & (BUMP_POWERED | BUMP_HELD), BUMP_POWERED | BUMP_HELD);
  for (const tagPEEPOFF* p = BumpAt<tagPEEPOFF>(car->riders); p; p = BumpAt<tagPEEPOFF>(p->next))
    EXPECT_EQ(p->headNode, p->seat - 1);  // the seat records come first in the mesh
  const sDataNodeState* nodes = gRideAnimSets[kCarMesh]->mesh->dataNodes;
  EXPECT_TRUE(nodes->entries[0].flags & DNODE_HEAD_ON);
  // No empty car is left for a second queue.
  BMP_AddPeepToRideJoiningList(id, 4);
  EXPECT_EQ(BMP_AddJoiningListToBump(id), 0);
  // Hiding the car hides the heads; showing it shows them again.
  BMP_MaskCar(car, 1);
  EXPECT_FALSE(nodes->entries[0].flags & DNODE_HEAD_ON);
  BMP_MaskCar(car, 0);
  EXPECT_TRUE(nodes->entries[0].flags & DNODE_HEAD_ON);

  EXPECT_EQ(RemovePeepsFromBump(car, 0), 0);
  EXPECT_FALSE(nodes->entries[0].flags & DNODE_HEAD_ON);
  EXPECT_EQ(BMP_PollForPeeps(id), 1);
  EXPECT_EQ(BMP_PollForPeeps(id), 2);
  EXPECT_EQ(BMP_PollForPeeps(id), 3);
  EXPECT_EQ(BMP_PollForPeeps(id), 0);
}

TEST_F(BumperRiders, LaunchingTakesTheQueueUntilTheRideIsFull) {
  const int32_t id = Make(-3);
  EXPECT_EQ(BMP_LAUNCH(id, 0), 0u);  // closed
  BMP_OpenRide(id);
  BMP_AddPeepToRideJoiningList(id, 5);
  tagBUMP* first = C(BMP_LAUNCH(id, 0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Riders(first), (std::vector<int32_t>{51}));
  EXPECT_EQ(first->flags & (BUMP_LEAD | BUMP_SPLASH | BUMP_NEW), BUMP_LEAD | BUMP_SPLASH);
  EXPECT_EQ(R(id)->leadCar, BumpOff(first));
  for (int i = 1; i < R(id)->maxCars; ++i) ASSERT_NE(BMP_LAUNCH(id, 0), 0u) << i;
  BMP_AddPeepToRideJoiningList(id, 6);
  EXPECT_EQ(BMP_LAUNCH(id, 0), 0u);
  EXPECT_NE(R(id)->joining, 0u);
  EXPECT_EQ(BumpAt<tagPEEPOFF>(R(id)->joining)->peep, 6);
  // The arena spread its cars without overlaps.
  tagBUMP* cars = BumpCars();
  for (int a = 0; a < 8; ++a)
    for (int b = a + 1; b < 8; ++b)
      EXPECT_GE(BMP_Distance(cars[a].x - cars[b].x, cars[a].z - cars[b].z), 2 * 768) << a << " " << b;
}

TEST_F(BumperRiders, CarsSitOnTheirGroundOrKeepTheirLastHeight) {
  const int32_t id = Make(-3);
  tagBUMP* car = Loose(id, 30720, 30720);
  car->mesh = static_cast<int32_t>(CarMesh(kCarMesh));
  car->height = 3.5f;
  car->vx = 3072;
  car->facing = 0;
  auto ground = gBumpGroundAt;
  gBumpGroundAt = [](int32_t, int32_t) -> uint32_t { return 0; };
  BMP_DrawCarsForRide(id, -1.0f);
  EXPECT_FLOAT_EQ(car->height, 3.5f);
  EXPECT_FLOAT_EQ(Root(kCarMesh).m[12], 90.0f);  // one momentum step behind: (30720 - 3072) / 307.2
  EXPECT_FLOAT_EQ(Root(kCarMesh).m[13], 3.5f);
  EXPECT_FLOAT_EQ(Root(kCarMesh).m[14], 100.0f);
  BMP_DrawCarsForRide(id, 5.0f);  // clamped to one step ahead
  EXPECT_FLOAT_EQ(Root(kCarMesh).m[12], 110.0f);

  // On a flat walkable surface at height 2 every probe point finds it.
  static RideSurface floor;
  floor.main.faces = {{{{0, 2, 0}, {1000, 2, 0}, {1000, 2, 1000}}}, {{{0, 2, 0}, {1000, 2, 1000}, {0, 2, 1000}}}};
  floor.main.normals = {{0, 1, 0}, {0, 1, 0}};
  auto surface = gBumpSurfaceOf;
  gBumpGroundAt = [](int32_t, int32_t) -> uint32_t { return 9; };
  gBumpSurfaceOf = [](uint32_t instance) -> const RideSurface* { return instance == 9 ? &floor : nullptr; };
  BMP_DrawCarsForRide(id, 0.0f);
  EXPECT_FLOAT_EQ(car->height, 2.0f);
  gBumpGroundAt = ground;
  gBumpSurfaceOf = surface;
}

// One-shots of the rides' bank (category 3) and the attraction's own events (category 8, through its
// ride script's sound table) both reach the sound layer.
int AttractionEvents(const kvl::test::RecordingAudio& audio, uint32_t event) {
  int n = 0;
  for (const auto& e : audio.events) n += e.category == 8u && e.event == event;
  return n;
}
int RideBankEvents(const kvl::test::RecordingAudio& audio) {
  int n = 0;
  for (const auto& e : audio.events) n += e.category == 3u;
  return n;
}

TEST_F(BumperRiders, AHornSoundsOnceInEightAndTheHigherCodeWins) {
  SoundOnScope sound;
  gSoundBanks[2] = 3;
  gSoundBanks[7] = 8;
  // The ride's script, whose sound script maps the attraction's events 0 to 4 onto 100 to 104.
  kvl::test::ResetRideScripts();
  const std::vector<uint8_t> rse = kvl::kit::RseFile{}.Bytes();
  const uint32_t script = RSSE_InitScriptFromBytes(rse.data(), rse.size(), "ride.rse", 0, 1);
  const uint32_t table = RSSE_InitScriptFromBytes(rse.data(), rse.size(), "sounds.rse", 0, 1);
  ASSERT_NE(script, 0u);
  ASSERT_NE(table, 0u);
  RSSE_GetScriptPointer(script)->soundScriptId = table;
  for (uint32_t i = 0; i < 5; ++i) RsseVars(RSSE_GetScriptPointer(table))[i] = 100 + i;
  const int32_t id = Make(-4);
  CObject* attraction = MakeAttraction(ObjectId{1});
  attraction->mTrackRideHandle = id;
  attraction->mRideScriptHandle = script;
  tagBUMP* car = Loose(id, 30720, 30720);
  gColList.seed = 99;
  const int requests = 800;
  for (int i = 0; i < requests; ++i) {
    car->soundRequest = 2;
    BMP_ControlSound(car);
  }
  const int horns = AttractionEvents(sound.audio, 103);
  EXPECT_GT(horns, requests / 8 / 2);
  EXPECT_LT(horns, requests / 8 * 3 / 2);
  EXPECT_EQ(car->soundPending, 0);
  EXPECT_EQ(RideBankEvents(sound.audio), 0);

  struct Case {
    int32_t pending, request;
    uint32_t event;  // of the rides' bank; 0: the attraction's event 4
  } cases[] = {{1, 3, 12}, {3, 1, 12}, {4, 5, 12}, {5, 4, 12}, {0, 4, 0}, {0, 1, 24}};
  for (const Case& c : cases) {
    sound.audio.events.clear();
    car->soundPending = c.pending;
    car->soundRequest = c.request;
    BMP_ControlSound(car);
    if (c.event) {
      ASSERT_EQ(sound.audio.events.size(), 1u) << c.pending << " " << c.request;
      EXPECT_EQ(sound.audio.events[0].event, c.event) << c.pending << " " << c.request;
      EXPECT_EQ(sound.audio.events[0].category, 3u);
      // The position is the track position over 302.7.
      EXPECT_FLOAT_EQ(sound.audio.events[0].position.mX, 101.0f);
    } else {
      EXPECT_EQ(RideBankEvents(sound.audio), 0);
      EXPECT_EQ(AttractionEvents(sound.audio, 104), 1);
    }
  }
  kvl::test::ResetRideScripts();
  gSoundBanks[2] = gSoundBanks[7] = 0;
}

class BumperLake : public BumperTest {
 protected:
  static int32_t Centre(int cell) { return cell * 3072 + 1536; }
  void SetUp() override {
    BumperTest::SetUp();
    kvl::gBkwLake = kvl::BkwLake{};
    kvl::gBkwLake.present = 1;
    kvl::gBkwLake.rideTypeId = 77;
    kvl::gBkwLake.waterLevel = 2.0f;
    for (int row = 11; row < 128; ++row)
      for (int col = 0; col < 128; ++col) kvl::gBkwLake.water[row * 128 + col] = 1;
    kvl::gBkwLake.circles.push_back({Centre(10), Centre(13), 4000});
    kvl::gBkwLake.buoys.push_back({Centre(10), Centre(13)});
    gModBkwWorlds = kvl::gBkwThemeIsMod = true;
  }
  void TearDown() override {
    gModBkwWorlds = kvl::gBkwThemeIsMod = false;
    kvl::gBkwLake = kvl::BkwLake{};
    BumperTest::TearDown();
  }
};

TEST_F(BumperLake, ALakeRideFollowsTheNetsNextHops) {
  const int32_t id = BMP_CreateRide(-11, 10 * 3072, 10 * 3072, 0, 0, 77);
  const kvl::BkwLakeRide* slot = BumpLakeSlotOf(R(id));
  ASSERT_NE(slot, nullptr);
  ASSERT_EQ(slot->objects.size(), 3u);  // the arena, the mouth and the lake circle
  std::vector<uint32_t> list;
  for (tabCOLOBJECT* o = BumpAt<tabCOLOBJECT>(R(id)->areaList); o; o = BumpAt<tabCOLOBJECT>(o->next))
    list.push_back(BumpOff(o));
  EXPECT_EQ(list, slot->objects);
  EXPECT_EQ(BumpAt<tabCOLOBJECT>(list[2])->flags, 0x1000009F);
  for (tabBUOY* b : Buoys(id)) EXPECT_EQ(b->z, Centre(13));  // every buoy on the one route point

  tagBUMP* car = Loose(id, Centre(10), Centre(10));
  ASSERT_EQ(car->area, list[0]);
  car->flags |= BUMP_REPLAN;
  SetNavRoute(car, Centre(10), Centre(13));
  // Through the mouth (circle 1) toward the lake circle: half way between the far circle's edge
  // and the near circle's rim.
  EXPECT_EQ(car->routeX, Centre(10));
  EXPECT_EQ(car->routeZ, Centre(11) + (6144 - 4000 + 3072) / 2);
  EXPECT_TRUE(car->flags & BUMP_VIA);

  // Net circles belong to their own ride only.
  const int32_t other = BMP_CreateRide(-3, 40 * 3072, 40 * 3072, 0, 0, 0);
  tagBUMP* stranger = Loose(other, Centre(10), Centre(13));
  stranger->area = R(other)->areaList;
  BMP_InsideArea(stranger);
  EXPECT_NE(stranger->area, list[2]);
}

TEST_F(BumperLake, ItsWaterCellsDrawAtWaterLevelAndAThirdAbove) {
  const int32_t id = BMP_CreateRide(-11, 10 * 3072, 10 * 3072, 0, 0, 77);
  ASSERT_NE(BumpLakeSlotOf(R(id)), nullptr);
  auto ground = gBumpGroundAt;
  gBumpGroundAt = [](int32_t, int32_t) -> uint32_t { return 0; };
  tagBUMP* wet = Loose(id, Centre(10), Centre(13));
  tagBUMP* dry = Loose(id, Centre(10), Centre(9));
  dry->height = 1.0f;
  BMP_DrawCarsForRide(id, 0.0f);
  EXPECT_FLOAT_EQ(wet->height, 2.3f);
  EXPECT_FLOAT_EQ(dry->height, 1.3f);
  gBumpGroundAt = ground;
}

}  // namespace
}  // namespace kvl::test
