// The track walk numbering a ride's track, cutting stretches of it, the bridge kinds, the fence walk
// and the cell mesh instances, over track blocks laid straight into the map.
#include "game/world/track_walks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/economy/object.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/data_nodes.h"
#include "game/world/cell_tools.h"
#include "game/world/map_cell.h"
#include "game/world/park_fence.h"
#include "host/content_overlays.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/world/map_edit_fixture.h"
#include "tests/kit/models.h"

namespace {

using kvl::test::MapEditFixture;

class TrackWalks : public MapEditFixture {
 protected:
  void SetUp() override {
    MapEditFixture::SetUp();
    BMP_InitSystem();
    LLCC_SetRideRotation(0, false);
  }
  void TearDown() override {
    if (capped_) {
      gRideAnimSets[kCappedInstance] = nullptr;
      DestroyMesh(capped_->mesh);
      kvl::ArenaFree(capped_);
      capped_ = nullptr;
    }
    BMP_CloseSystem();
    MapEditFixture::TearDown();
  }

  // A ride standing on (x, y) whose instance's model has the station's two caps: data nodes 1 and 2
  // with disable codes 1 and 16.
  void CappedRideOn(int x, int y) {
    kvl::kit::Mesh kit("station");
    const uint16_t paint = kit.Texture({"paint.tga"});
    kit.Node("station").Box("station", {0, 0, 0}, {4, 2, 4}, 1, paint);
    kit.Mini("capAgainst", "station", {0, 1, 0});
    kit.Mini("capAlong", "station", {4, 1, 0});
    kit.FirstDataNode(1);
    for (uint32_t code : {1u, 16u}) {
      kvl::kit::Embedded data;
      data.flags = 0x1;
      data.identifier = code;
      data.disableCode = code;
      kit.AddEmbedded(data);
    }
    models_.Add("station.md2", kit.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("station.md2", 2);
    ASSERT_NE(model, nullptr);
    auto* mesh = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
    mesh->model = model;
    capped_ = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet)));
    capped_->mesh = mesh;
    gRideAnimSets[kCappedInstance] = capped_;
    cell(x, y).mType = CELL_RIDE;
    CObject* ride = MakeThing<CObject>(CMap::IdOf(x, y), ObjectId{1}, int32_t{0}, int32_t{0});
    ASSERT_NE(ride, nullptr);
    ride->MeshInstanceID = kCappedInstance;
  }
  // A cap's node: hidden (1) or shown (0).
  int CapHidden(uint32_t code) {
    const tag_sV3E2Header* model = capped_->mesh->model;
    const tag_sMiniNode* node = DataNodeOfRecord(model, FindDataNodeIndexByDisableCode(model, 1, code));
    return node->ul_Flags & 0x10 ? 1 : 0;
  }

  static constexpr uint32_t kCappedInstance = 9000;
  kvl::test::MemoryModels models_;
  tag_sRideAnimSet* capped_ = nullptr;

  // One block: mode, links, direction and ride parent on its anchor cell.
  CTrackCell& Block(int x, int y, int32_t mode, uint8_t links, uint8_t direction, uint16_t parent = 7) {
    CTrackCell& c = track(x, y);
    c.mType = static_cast<CELL_MODES>(mode);
    c.mNeighbours = links;
    c.mDirection = direction;
    c.mParentID = parent;
    c.mFlags = 0;
    c.mMeshInstance = 0;
    return c;
  }

  // A closed oval of kart track from (20, 20) to (28, 26), clockwise; the start block at (22, 20).
  void Oval() {
    for (int x = 22; x <= 26; x += 2) Block(x, 20, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X);
    for (int x = 22; x <= 26; x += 2) Block(x, 26, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_X, DIR_MINUS_X);
    Block(28, 22, CELL_KART_TRACK, DIR_MINUS_Y | DIR_PLUS_Y, DIR_PLUS_Y);
    Block(28, 24, CELL_KART_TRACK, DIR_MINUS_Y | DIR_PLUS_Y, DIR_PLUS_Y);
    Block(20, 22, CELL_KART_TRACK, DIR_MINUS_Y | DIR_PLUS_Y, DIR_MINUS_Y);
    Block(20, 24, CELL_KART_TRACK, DIR_MINUS_Y | DIR_PLUS_Y, DIR_MINUS_Y);
    Block(28, 20, CELL_KART_TRACK, DIR_MINUS_X | DIR_PLUS_Y, DIR_PLUS_Y);
    Block(28, 26, CELL_KART_TRACK, DIR_MINUS_Y | DIR_MINUS_X, DIR_MINUS_X);
    Block(20, 26, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_Y, DIR_MINUS_Y);
    Block(20, 20, CELL_KART_TRACK, DIR_PLUS_Y | DIR_PLUS_X, DIR_PLUS_X);
    Block(22, 20, CELL_KART_START, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X);
    gLLCCFirstBlockX = 26;  // the start block lies four cells back from the first block
    gLLCCFirstBlockY = 20;
    gLLCCTrackStartDir = DIR_PLUS_X;
  }

  // A kart ride whose attraction stands on the blocks' parent cell (7).
  int32_t KartRide() {
    const int32_t id = BMP_CreateRide(-4, 22 * 3072, 20 * 3072, 1, 0, 0);
    MakeThing<CObject>(MapId{7}, ObjectId{1}, int32_t{0}, id);
    return id;
  }
  static std::vector<const tabTRACKSECTION*> Sections(int32_t id) {
    std::vector<const tabTRACKSECTION*> out;
    for (const tabTRACKSECTION* s = BumpAt<tabTRACKSECTION>(BumpRideOfId(id)->sectionList); s;
         s = BumpAt<tabTRACKSECTION>(s->next))
      out.push_back(s);
    return out;
  }
  static std::vector<int32_t> Kinds(int32_t id) {
    std::vector<int32_t> kinds;
    for (const tabTRACKSECTION* s : Sections(id)) kinds.push_back(s->kind);
    return kinds;
  }
};

TEST_F(TrackWalks, AClosedOvalIsNumberedFromItsStartBlock) {
  Oval();
  const int32_t ride = KartRide();
  EXPECT_TRUE(LLCC_BuildTrackDB(false));
  EXPECT_EQ(track(22, 20).GetSegmentNumber(), 0);
  EXPECT_EQ(track(24, 20).GetSegmentNumber(), 1);
  EXPECT_EQ(track(28, 20).GetSegmentNumber(), 3);
  EXPECT_EQ(track(20, 20).GetSegmentNumber(), 13);
  const std::vector<int32_t> kinds = Kinds(ride);
  ASSERT_EQ(kinds.size(), 14u);
  EXPECT_EQ(kinds[0], 9 + 65536);
  EXPECT_EQ(kinds[1], 9 + 65536);
  EXPECT_EQ(kinds[2], 9);
  EXPECT_EQ(kinds[3], 7);   // the corner joining 64 and 16
  EXPECT_EQ(kinds[4], 10);  // straight along y
  EXPECT_EQ(Sections(ride)[1]->x, 24 * 3072);
  EXPECT_EQ(Sections(ride)[1]->z, 20 * 3072);

  // Building again frees the track first; renumbering alone places no section.
  EXPECT_TRUE(LLCC_BuildTrackDB(false));
  EXPECT_EQ(gColList.sectionCount, 14u);
  BMP_FreeTrack(ride);
  EXPECT_TRUE(LLCC_BuildTrackDB(true));
  EXPECT_EQ(gColList.sectionCount, 0u);
}

TEST_F(TrackWalks, AnOpenTrackOrAJunctionIntoGrassEndsFalse) {
  Oval();
  track(20, 24).mType = CELL_GRASS;
  EXPECT_FALSE(LLCC_BuildTrackDB(true));
  EXPECT_EQ(track(20, 26).GetSegmentNumber(), 10);  // numbered up to the gap

  Oval();
  // A T-junction on the top row whose branch ahead is grass.
  track(26, 20).mNeighbours = DIR_PLUS_X | DIR_MINUS_X | DIR_PLUS_Y;
  track(28, 20).mType = CELL_GRASS;
  EXPECT_FALSE(LLCC_BuildTrackDB(true));
  EXPECT_EQ(track(26, 20).GetSegmentNumber(), 2);
}

TEST_F(TrackWalks, StationCapsFollowWhatIsAttachedAtBothEnds) {
  // Track at both ends of the station (the start block behind, a piece with a mesh ahead): both hidden.
  // The caps belong to the ride standing on the second start piece.
  CappedRideOn(24, 20);
  cell(26, 20).mType = CELL_RIDE;
  cell(26, 20).mParentID = static_cast<uint16_t>(CMap::IdOf(24, 20));
  Oval();
  track(28, 20).mMeshInstance = 5;
  track(24, 20).SetFlag(TRACKFLAG_UNDER_RIDE);
  track(26, 20).SetFlag(TRACKFLAG_UNDER_RIDE);
  LLCC_BuildTrackDB(false);
  EXPECT_EQ(CapHidden(1), 1);
  EXPECT_EQ(CapHidden(16), 1);

  // Nothing attached at either end: both shown again.
  Oval();
  Block(22, 20, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X).SetFlag(TRACKFLAG_UNDER_RIDE);
  track(24, 20).SetFlag(TRACKFLAG_UNDER_RIDE);
  LLCC_BuildTrackDB(false);
  EXPECT_EQ(CapHidden(1), 0);
  EXPECT_EQ(CapHidden(16), 0);
}

TEST_F(TrackWalks, CuttingTakesOutAStretchOnlyFromLowerToHigher) {
  Oval();
  ASSERT_TRUE(LLCC_BuildTrackDB(true));
  gLLCCFirstBlockX = gLLCCFirstBlockY = 100;  // no cell of the oval is the ride's first block
  // Lower to higher: the pieces from one to the other go.
  EXPECT_EQ(LLCC_TraceTrack(&track(24, 20), &track(28, 20), 1), 3);
  for (int x : {24, 26, 28}) EXPECT_FALSE(track(x, 20).IsTrack()) << x;
  EXPECT_TRUE(track(28, 22).IsTrack());

  Oval();
  ASSERT_TRUE(LLCC_BuildTrackDB(true));
  gLLCCFirstBlockX = gLLCCFirstBlockY = 100;
  // Higher to lower: nothing goes, the track breaks at `from`.
  EXPECT_EQ(LLCC_TraceTrack(&track(26, 20), &track(24, 20), 1), 0);
  EXPECT_TRUE(track(24, 20).IsTrack());
  EXPECT_TRUE(track(26, 20).IsTrack());
  EXPECT_FALSE(track(26, 20).GetNeighbours() & DIR_PLUS_X);

  Oval();
  ASSERT_TRUE(LLCC_BuildTrackDB(true));
  gLLCCFirstBlockX = gLLCCFirstBlockY = 100;
  // A piece to itself: one piece walked, and it goes.
  EXPECT_EQ(LLCC_TraceTrack(&track(24, 20), &track(24, 20), 1), 1);
  EXPECT_FALSE(track(24, 20).IsTrack());

  // Highlighting to a piece the directions never reach on a ring ends at the walk's bound.
  Oval();
  track(30, 30).mType = CELL_KART_TRACK;
  EXPECT_EQ(LLCC_TraceTrack(&track(24, 20), &track(30, 30), 0), -1);
  EXPECT_TRUE(track(24, 20).IsTrack());
}

// A kart ride at rotation 0 whose track starts at (x + 4, y + 1) heading +x.
class Bridges : public TrackWalks {
 protected:
  CObject* Ride(int x, int y) { return MakeThing<CObject>(CMap::IdOf(x, y), ObjectId{1}, int32_t{0}, int32_t{0}); }
};

TEST_F(Bridges, RampsAndSpansFollowTheirNeighbours) {
  // The ride object stands on (16, 19): its track starts at (20, 20).
  struct Case {
    std::vector<int> bridges;    // which of the pieces (22 .. 30 step 2) are bridges
    std::vector<uint16_t> want;  // their kinds afterwards
  } cases[] = {{{24, 26, 28}, {2, 4, 8}}, {{26}, {1}}};
  for (const Case& c : cases) {
    for (int x = 20; x <= 32; x += 2) Block(x, 20, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X);
    Block(20, 20, CELL_KART_TRACK, DIR_PLUS_X, DIR_PLUS_X);
    Block(32, 20, CELL_KART_TRACK, DIR_MINUS_X, DIR_PLUS_X);
    for (int x : c.bridges) track(x, 20).SetFlag(1);
    CObject* ride = Ride(16, 19);
    EXPECT_FALSE(LLCR_FixBridges(ride, false, false, false));
    for (size_t i = 0; i < c.bridges.size(); ++i) EXPECT_EQ(track(c.bridges[i], 20).GetFlag(), c.want[i]) << i;
  }
}

TEST_F(Bridges, TheOpenEndBecomesARampAndFlashes) {
  for (int x = 20; x <= 24; x += 2) Block(x, 20, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X);
  Block(20, 20, CELL_KART_TRACK, DIR_PLUS_X, DIR_PLUS_X);
  Block(24, 20, CELL_KART_TRACK, DIR_MINUS_X, DIR_PLUS_X);
  track(24, 20).SetFlag(8);
  const sFixedRideParams at{24, 20, 0, nullptr};
  const uint32_t end = InstanceRide(gLLCMKTrackMeshes[2].mesh, 826, &at, 0, 0, nullptr, 0, 0, -1, 0);
  ASSERT_NE(end, 0u);
  track(24, 20).mMeshInstance = end;
  CObject* ride = Ride(16, 19);
  EXPECT_FALSE(LLCR_FixBridges(ride, true, false, false));
  EXPECT_EQ(track(24, 20).GetFlag(), 2);
  EXPECT_NE(gRideAnimSets[end]->flags & 0x4000000u, 0u) << "flashing";
  EXPECT_FALSE(LLCR_FixBridgesReverse(ride, false, false, false));
}

// A path laid under a bridge of a kart track re-fits the track's bridges: they are set running when
// the track is a closed circuit, and asked to stand still on an open track, whatever track ride the
// attraction has. The bridge piece's model has a running animation (slot 5) that moves a lamp.
TEST_F(Bridges, APathUnderAnOpenTracksBridgeAsksItToStandStill) {
  kvl::kit::Mesh piece("bridge");
  const uint16_t paint = piece.Texture({"paint.tga"});
  piece.Node("bridge").Box("bridge", {0, 0, 0}, {20, 0.3f, 20}, 20, paint);
  piece.Node("lamp", "bridge", {10, -4, 10}).Box("lamp", {-2, 0, -2}, {2, 2, 2}, 4, paint);
  kvl::kit::Animation lift;
  lift.lastFrame = 30;
  lift.shapes.push_back({{{10, -4, 10}, {10, 3, 10}}, {{0, 0}, {30, 1}}, 0x8});
  kvl::kit::NodeAnimation lamp;
  lamp.target = 1;
  lamp.shape = 0;
  lift.nodes.push_back(lamp);
  models_.Add("bridge.md2", piece.Bytes());
  models_.Add("bridgeM.md2", kvl::kit::AnimationFile(piece, lift));
  tag_sRideAnimSet* type = nullptr;
  ASSERT_EQ(LoadRideAnimSet("bridge.md2", 0x202, &type, nullptr, 1), 1);
  type->flags |= RSET_TYPE;
  gRideTypes[++gRideTypeCount] = type;
  // The straight bridge pieces of the kart set.
  for (int entry = 9; entry <= 11; ++entry) gLLCMKTrackMeshes[entry].mesh = gRideTypeCount;

  const struct {
    int row;
    int32_t complete;
    uint32_t slot;
  } cases[] = {{20, 1, 5}, {30, 0, ANIM_NONE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.complete ? "closed" : "open");
    // The attraction on (16, row - 1), with a track ride: its track starts at (20, row).
    const uint16_t parent = CMap::IdOf(16, c.row - 1);
    Block(20, c.row, CELL_KART_TRACK, DIR_PLUS_X, DIR_PLUS_X, parent);
    Block(22, c.row, CELL_KART_TRACK, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X, parent).SetFlag(1);
    Block(24, c.row, CELL_KART_TRACK, DIR_MINUS_X, DIR_PLUS_X, parent);
    CObject* ride = MakeThing<CObject>(MapId{parent}, ObjectId{1}, int32_t{0}, int32_t{1});
    ASSERT_NE(ride, nullptr);
    ride->mIsTrackRideValid = c.complete;
    cell(22, c.row).mType = CELL_PATH;
    EXPECT_TRUE(cell(22, c.row).Modify(OP_FIX_BRIDGES, 0, 0));
    const uint32_t instance = track(22, c.row).mMeshInstance;
    ASSERT_NE(instance, 0u);
    const tag_sRideAnimSet* set = gRideAnimSets[instance];
    EXPECT_EQ(set->master, type);
    EXPECT_EQ(set->channels[0].slot, c.slot);
  }
  ClearRideInstanceTable();
  gRideTypes[gRideTypeCount--] = nullptr;
  DestroyRideAnimSet(type, 0);
}

TEST_F(Bridges, AClosedCircuitComesBackToItsStartBlock) {
  Oval();
  // Rotation 0 puts the track start four cells right and one down of the ride's cell.
  // Track start (22, 20): the start block, stepped over, then round to it again.
  EXPECT_TRUE(LLCR_FixBridges(Ride(18, 19), false, false, false));
  // A start with no track at all answers true.
  EXPECT_TRUE(LLCR_FixBridges(Ride(60, 59), false, false, false));
}

TEST_F(TrackWalks, AFenceJunctionKeepsTheBranchTurningLeftFirst) {
  gLLCC4818 = 1;
  // From (20, 20) heading +x: a junction at (24, 20) with branches up, on and down.
  Block(20, 20, CELL_HOARDING, DIR_PLUS_X, DIR_PLUS_X, 0);
  Block(22, 20, CELL_HOARDING, DIR_PLUS_X | DIR_MINUS_X, DIR_PLUS_X, 0);
  Block(24, 20, CELL_HOARDING, DIR_MINUS_X | DIR_MINUS_Y | DIR_PLUS_X | DIR_PLUS_Y, DIR_PLUS_X, 0);
  for (CTrackCell* c : {&track(20, 20), &track(22, 20), &track(24, 20)}) c->mHoardingNeighbours = c->mNeighbours;
  Block(24, 18, CELL_HOARDING, DIR_PLUS_Y, DIR_MINUS_Y, 0).mHoardingNeighbours = DIR_PLUS_Y;
  EXPECT_EQ(LLCC_BuildHoardingDB(20, 20, 24, 18, DIR_PLUS_X, true), 1);
  EXPECT_EQ(track(24, 20).mHoardingNeighbours, DIR_MINUS_X | DIR_MINUS_Y);
  EXPECT_EQ(track(24, 20).GetDirection(), DIR_MINUS_Y);
  EXPECT_EQ(track(25, 21).mType, CELL_KART_BLOCK);
  EXPECT_EQ(track(25, 21).mParentID, CMap::IdOf(24, 20));
  int minX, minY, maxX, maxY;
  LLCR_GetHoardingExtents(&minX, &minY, &maxX, &maxY);
  EXPECT_EQ(minX, 22);  // the start is not counted; the cell after the end is
  EXPECT_EQ(minY, 16);
  EXPECT_EQ(maxX, 24);
  gLLCC4818 = 0;

  // The read-only walk follows the same choice without changing the map.
  track(24, 20).mHoardingNeighbours = DIR_MINUS_X | DIR_MINUS_Y | DIR_PLUS_X | DIR_PLUS_Y;
  kvl::HoardingExtents e{};
  ASSERT_TRUE(kvl::HoardingWalkExtents(20, 20, 24, 18, &e));
  EXPECT_EQ(track(24, 20).mHoardingNeighbours, DIR_MINUS_X | DIR_MINUS_Y | DIR_PLUS_X | DIR_PLUS_Y);
  EXPECT_EQ(e.minY, 16);
  EXPECT_FALSE(kvl::HoardingWalkExtents(20, 20, 40, 40, &e));
  EXPECT_FALSE(kvl::HoardingWalkExtents(128, 20, 24, 18, &e));
}

TEST_F(TrackWalks, ALoadedParkWithoutAClosedFenceTakesTheSavedFlyZone) {
  gHoardingRight = gHoardingBottom = 40;
  gHoardingLeft = gHoardingTop = 50;
  FLY_Init();
  gFlyZoneB = 3 * 3000 + 10500;
  gFlyZoneC = 4 * 3000 + 10500;
  gFlyZoneD = 20 * 3000 - 10500;
  gFlyZoneA = 21 * 3000 - 10500;
  kvl::RecalculateHoardingExtents();
  int minX, minY, maxX, maxY;
  LLCR_GetHoardingExtents(&minX, &minY, &maxX, &maxY);
  EXPECT_EQ(minX, 3);
  EXPECT_EQ(minY, 4);
  EXPECT_EQ(maxX, 20);
  EXPECT_EQ(maxY, 21);
  EXPECT_EQ(gFlyZoneB, 3 * 3000 + 10500);  // set again from the recovered extents
  EXPECT_EQ(gFlyZoneA, 21 * 3000 - 10500);
  // A zone not made from whole cells keeps the extents, and the zone is not set from them.
  gFlyZoneB += 1;
  kvl::RecalculateHoardingExtents();
  LLCR_GetHoardingExtents(&minX, &minY, &maxX, &maxY);
  EXPECT_EQ(gFlyZoneB, 3 * 3000 + 10501);
  EXPECT_EQ(minX, 3);
  FLY_Close();
}

TEST_F(TrackWalks, CellMeshesFollowTheirSetsAndRotations) {
  auto tile = [](uint32_t set, uint32_t number) {
    CCellBase::CELL_IndexType data{};
    TILE_Set(data, {set, number, 0});
    return data;
  };
  const auto k0 = tile(3, 0), q0 = tile(2, 0), q1 = tile(2, 1), f4 = tile(5, 4);
  EXPECT_EQ(LLCCM_CreateKTrackMesh(10, 10, &k0, 0, 0), 0u);  // tile 0 of a track set shows nothing
  const uint32_t a = LLCCM_CreateQMesh(10, 10, &q0, 0, 0), b = LLCCM_CreateQMesh(11, 10, &q1, 0, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Both show the dead-end mesh: tile 1 loads the same file as tile 0.
  EXPECT_EQ(gRideAnimSets[a]->master, GetRideType(gLLCMQMeshes[0].mesh));
  EXPECT_EQ(gRideAnimSets[b]->master, GetRideType(gLLCMQMeshes[1].mesh));
  EXPECT_STREQ(gLLCMQMeshes[0].file, "quedead.md2");
  EXPECT_STREQ(gLLCMQMeshes[1].file, "quedead.md2");
  struct Rotation {
    int32_t degrees, x, y;
  } rotations[] = {{0, 10, 10}, {90, 11, 10}, {180, 11, 11}, {270, 10, 11}};
  uint32_t unrotated = 0;
  for (const Rotation& r : rotations) {
    const uint32_t n = LLCCM_CreateHoardingMesh(10, 10, &f4, r.degrees, 0);
    ASSERT_NE(n, 0u);
    if (r.degrees == 0) unrotated = n;
    EXPECT_EQ(gRideAnimSets[n]->cellX, r.x) << r.degrees;
    EXPECT_EQ(gRideAnimSets[n]->cellY, r.y) << r.degrees;
    EXPECT_EQ(gRideAnimSets[n]->instanceFlags, 826u) << r.degrees;
  }
  // A converted world draws no fence instance: none is made, and one a loaded game recreated (the
  // unrotated one above stands for it) is claimed and goes at once.
  gModBkwWorlds = kvl::gBkwThemeIsMod = true;
  const int32_t before = gRideCountB;
  EXPECT_EQ(LLCCM_CreateHoardingMesh(10, 10, &f4, 0, 0), 0u);
  EXPECT_EQ(gRideCountB, before);
  EXPECT_EQ(LLCCM_CreateHoardingMesh(10, 10, &f4, 0, 1), 0u);
  EXPECT_EQ(gRideCountB, before - 1);
  EXPECT_EQ(gRideAnimSets[unrotated], nullptr);
  gModBkwWorlds = kvl::gBkwThemeIsMod = false;
}

}  // namespace
