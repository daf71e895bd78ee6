// Track cells: tiles, fence variants, bridges, segment numbers, mode changes, reset and their record.
#include <gtest/gtest.h>

#include <cstring>

#include "game/rides/ride_instances.h"
#include "game/world/cell_tools.h"
#include "game/world/map_tile_tables.h"
#include "studio/FileSystem.h"
#include "tests/game/world/map_fixture.h"

namespace {

using kvl::test::MapFixture;

class TrackCells : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    gLLCC4818 = 0;
    gLLCC4858 = 0;
    gTrackCostFree = 0;
    gHoardingLeft = gHoardingRight = gHoardingTop = gHoardingBottom = -1;
  }
  void TearDown() override {
    gLLCC4818 = 0;
    MapFixture::TearDown();
  }
  static int Number(int32_t code) { return code & 0xFFFF; }
  static int Set(int32_t code) { return static_cast<uint32_t>(code) >> 16; }
};

TEST_F(TrackCells, StraightFenceTilesNeverRepeatAVariant) {
  world().SeedRand(12345);
  int last = -1, variants = 0;
  for (int i = 0; i < 400; ++i) {
    CTrackCell& t = track(10 + (i % 50) * 2, 40);
    t.mType = CELL_HOARDING;
    t.mNeighbours = DIR_MINUS_X | DIR_PLUS_X;
    t.mDirection = DIR_PLUS_X;
    int32_t rotation = 0;
    const int32_t code = t.GetTile(&rotation);
    ASSERT_EQ(Set(code), 5);
    const int variant = Number(code) - 2;  // the straight tile is number 2
    ASSERT_TRUE(variant == 0 || variant == 20 || variant == 23) << variant;
    if (variant != 0) {
      EXPECT_NE(variant, last) << "tile " << i;
      ++variants;
    }
    last = variant;
  }
  EXPECT_GT(variants, 0);
}

TEST_F(TrackCells, BridgesAndCorners) {
  CTrackCell& t = track(20, 20);
  t.mType = CELL_KART_TRACK;
  t.mNeighbours = DIR_MINUS_Y | DIR_PLUS_Y;
  t.mDirection = DIR_PLUS_Y;
  int32_t rotation = 0;
  int32_t code = t.GetTile(&rotation);
  EXPECT_EQ(Set(code), 3);
  EXPECT_EQ(Number(code), 2);
  EXPECT_EQ(rotation, 180);  // a straight piece heading +y is turned round
  const struct {
    uint16_t flags;
    int number;
  } bridges[] = {{1, 2 + 9}, {2, 2 + 12}, {8, 2 + 15}, {4, 18}};
  for (const auto& b : bridges) {
    t.mFlags = b.flags;
    EXPECT_EQ(Number(t.GetTile(&rotation)), b.number) << b.flags;
  }

  t.mFlags = 0;
  t.mNeighbours = DIR_PLUS_X | DIR_PLUS_Y;  // a corner
  t.mDirection = DIR_PLUS_Y;
  code = t.GetTile(&rotation);
  EXPECT_EQ(Number(code), 3 + 16);  // (16, 0x14) takes the mirrored corner
  t.mFlags = 1;
  EXPECT_EQ(Number(t.GetTile(&rotation)), 3 + 16);  // corners carry no bridge tile

  // Footprints, entrances and extension cells show the ground tile.
  t.mType = CELL_KART_BLOCK;
  EXPECT_EQ(t.GetTile(&rotation), TileCode(0, 8));
}

TEST_F(TrackCells, ExtensionsAnswerForTheirOrigin) {
  CTrackCell& origin = track(30, 30);
  origin.mType = CELL_KART_START;
  origin.SetSegmentNumber(7);
  origin.mMeshInstance = 99;
  CTrackCell& part = track(31, 31);
  part.mType = CELL_KART_BLOCK;
  part.mParentID = origin.mId;
  EXPECT_EQ(part.GetSegmentNumber(), 7);
  EXPECT_TRUE(part.IsTrackStartBlock());
  EXPECT_EQ(LLCC_GetTrackMeshAt(31, 31), 99u);
  part.mParentID = 0;
  EXPECT_EQ(LLCC_GetTrackMeshAt(31, 31), 0u);
  EXPECT_FALSE(part.IsTrackStartBlock());
}

TEST_F(TrackCells, LayingTrackChargesAndClearsTheGround) {
  bank().mBalance = 1000;
  CTrackCell& t = track(40, 40);
  for (int dx = 0; dx < 2; ++dx)
    for (int dy = 0; dy < 2; ++dy) cell(40 + dx, 40 + dy).mType = dy ? CELL_PATH : CELL_GRASS;
  cell(41, 41).mNeighbours = DIR_PLUS_X;
  gLLCC4858 = 1;
  EXPECT_TRUE(t.ModifyTypeBody(CELL_KART_TRACK));
  EXPECT_EQ(t.mType, CELL_KART_TRACK);
  EXPECT_EQ(cell(41, 41).mType, CELL_GRASS);
  EXPECT_EQ(cell(41, 41).mNeighbours, 0);
  EXPECT_GT(map().GetTimeStamp(t.mId), 0u);

  EXPECT_TRUE(t.ModifyTypeBody(CELL_KART_TRACK));  // the same mode again only counts the overlap
  EXPECT_EQ(t.GetOverlapCounter(), 1);
  EXPECT_FALSE(t.ModifyTypeBody(CELL_WATER_TRACK));  // another mode over a piece is refused
  EXPECT_TRUE(t.ModifyTypeBody(CELL_HOARDING));  // ... but answers yes for the fence, changing nothing
  EXPECT_EQ(t.mType, CELL_KART_TRACK);

  bank().mBalance = -1;
  EXPECT_FALSE(track(50, 50).ModifyTypeBody(CELL_KART_TRACK));
  EXPECT_EQ(track(50, 50).mType, CELL_GRASS);
  gActionRecorder.mReplaying = 1;  // a replay skips the money check
  EXPECT_TRUE(track(50, 50).ModifyTypeBody(CELL_KART_TRACK));
}

TEST_F(TrackCells, LinksJoinPiecesTwoSquaresApart) {
  track(60, 60).mType = CELL_KART_TRACK;
  track(62, 60).mType = CELL_KART_TRACK;
  track(64, 60).mType = CELL_HOARDING;
  gTrackNbrOn485C = 0;
  track(62, 60).CalculateNeighbours(CELL_KART_TRACK, 2, 0);  // came from x - 2
  EXPECT_EQ(track(62, 60).mNeighbours, DIR_MINUS_X);
  EXPECT_EQ(track(60, 60).mNeighbours, DIR_PLUS_X);
  track(64, 60).CalculateNeighbours(CELL_HOARDING, 2, 0);  // fences join only fences
  EXPECT_EQ(track(64, 60).mNeighbours, 0);
  track(62, 60).CalculateDirections(2, 0);
  EXPECT_EQ(track(62, 60).mDirection, DIR_PLUS_X);

  // While the fence is edited, links go to the fence byte.
  gLLCC4818 = 1;
  track(66, 60).mType = CELL_HOARDING;
  track(66, 60).CalculateNeighbours(CELL_HOARDING, 2, 0);
  EXPECT_EQ(track(66, 60).mHoardingNeighbours, DIR_MINUS_X);
  EXPECT_EQ(track(66, 60).mNeighbours, 0);
  gLLCC4818 = 0;
}

TEST_F(TrackCells, ResetAndQuickDelete) {
  CTrackCell& t = track(70, 70);
  t.mType = CELL_WATER_TRACK;
  t.mNeighbours = 0x11;
  t.mHoardingNeighbours = 0x44;
  t.mFlags = 3;
  t.SetSegmentNumber(4);
  t.Reset();
  EXPECT_EQ(t.mType, CELL_GRASS);
  EXPECT_EQ(t.mNeighbours, 0);
  EXPECT_EQ(t.mHoardingNeighbours, 0);
  EXPECT_EQ(t.mFlags, 0);
  EXPECT_EQ(t.mSegmentNumber, -1);
  EXPECT_EQ(gLLCC4818, 0);

  for (int dx = 0; dx < 2; ++dx)
    for (int dy = 0; dy < 2; ++dy) {
      track(80 + dx, 80 + dy).mType = dx || dy ? CELL_KART_BLOCK : CELL_KART_TRACK;
      track(80 + dx, 80 + dy).mParentID = dx || dy ? CMap::IdOf(80, 80) : 0;
    }
  track(80, 80).QuickDelete();
  for (int dx = 0; dx < 2; ++dx)
    for (int dy = 0; dy < 2; ++dy) {
      EXPECT_EQ(track(80 + dx, 80 + dy).mType, CELL_GRASS);
      EXPECT_EQ(track(80 + dx, 80 + dy).mParentID, 0);
    }
}

TEST_F(TrackCells, RecordMovesThirtyOneBytes) {
  CTrackCell& t = track(90, 90);
  t.mType = CELL_WATER_START;
  t.mSegmentNumber = -3;
  t.mParentID = 5;
  wml::FileSystem::CMemFile file;
  file.Open(512);
  ASSERT_EQ(t.Serialise(&file, 1, 1, 1), 0);
  EXPECT_EQ(file.GetSize(), 31);
  CTrackCell back;
  file.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(back.Serialise(&file, 0, 1, 1), 0);
  EXPECT_EQ(back.mType, CELL_WATER_START);
  EXPECT_EQ(back.mSegmentNumber, -3);
  EXPECT_EQ(back.mParentID, 5);
  EXPECT_EQ(back.Serialise(&file, 0, 1, 1), 1);  // nothing left to read
  EXPECT_EQ(back.Serialise(&file, 0, 2, 1), 0);  // detail 2 moves nothing
}

}  // namespace

namespace {

TEST_F(TrackCells, MeshesLeaveAndReturnWithTheMap) {
  const int before = gRideCountB;
  CTrackCell& t = track(100, 100);
  t.mType = CELL_KART_TRACK;
  t.mNeighbours = DIR_MINUS_Y | DIR_PLUS_Y;
  t.SetHFieldTile();
  EXPECT_NE(t.mMeshInstance, 0u);
  EXPECT_EQ(gRideCountB, before + 1);
  // A saved game: the ride instances go into the save, the level's meshes go with the level.
  wml::FileSystem::CMemFile saved;
  saved.Open(4096);
  ASSERT_EQ(SaveRides(&saved), 1);
  map().DeleteMapInEngine();
  EXPECT_EQ(t.mMeshInstance, 0u);
  EXPECT_EQ(gRideCountB, before);
  // Loading it recreates the instances; the map claims its own from the stored tile data.
  saved.Seek(0, 0);
  ASSERT_EQ(LoadRides(&saved), 1);
  map().UpdateMapInEngine();
  EXPECT_NE(t.mMeshInstance, 0u);
  EXPECT_EQ(gRideCountB, before + 1);
  t.mType = CELL_GRASS;
  t.SetHFieldTile();  // grass drops the piece's mesh
  EXPECT_EQ(t.mMeshInstance, 0u);
  EXPECT_EQ(gRideCountB, before);
}

}  // namespace
