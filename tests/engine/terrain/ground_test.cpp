// Landscape tiles, the pool of full-size tiles and the ground cache with its budget.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/file_callbacks.h"
#include "engine/terrain/landscape.h"
#include "engine/terrain/proc_texture.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/engine/terrain_fixture.h"
#include "tests/kit/ground_sky.h"

namespace fs = std::filesystem;
using kvl::kit::LandscapeFile;
using kvl::kit::PlainLandscape;

namespace {

uint64_t StillClock() { return 0; }

// The ground runs read a clock that stands still unless a test moves it, so a loaded machine never
// cuts a run short.
class GroundTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  void SetUp() override {
    gPortGroundClock = StillClock;
    folder_ = fs::temp_directory_path() / ("ground-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    gei_TextureSettings.mTexelFormat = 3;  // 4-byte texels: tiles keep their bytes
  }
  void TearDown() override {
    gei_TextureSettings.mTexelFormat = 4;
    gPortGroundClock = PortGroundSteadyClock;
    fs::remove_all(folder_);
  }
  std::string Write(const LandscapeFile& land, size_t cut = 0) {
    std::vector<uint8_t> bytes = kvl::kit::Landscape(land);
    if (cut) bytes.resize(bytes.size() - cut);
    const std::string path = (folder_ / "base.lnd").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  std::vector<uint32_t> Tile(Landscape& land, int x, int y, const sTileOverlay* overlay = nullptr) {
    std::vector<uint32_t> out(land.tilesize * land.tilesize, 0x12345678);
    land.generate_tile(out.data(), x, y, overlay);
    return out;
  }
  fs::path folder_;
};

TEST_F(GroundTest, OnlyVersionThreeWholeFilesLoad) {
  Landscape land;
  land.set_tilesize(16);
  LandscapeFile file = PlainLandscape(4, 4);
  EXPECT_TRUE(land.load_landscape(Write(file).c_str()));
  EXPECT_EQ(land.cellsAcross, 4);
  for (uint8_t version : {2, 4}) {
    file.version = version;
    EXPECT_FALSE(land.load_landscape(Write(file).c_str())) << int(version);
  }
  file.version = 3;
  EXPECT_FALSE(land.load_landscape(Write(file, 1).c_str()));
  EXPECT_FALSE(land.load_landscape((folder_ / "none.lnd").c_str()));
  LandscapeFile small = PlainLandscape(4, 4);
  small.tilesets[2].slots[5] = kvl::kit::LandPicture::Flat(16, 40, 1, {255});  // not wider than the tile
  EXPECT_FALSE(land.load_landscape(Write(small).c_str()));
  LandscapeFile wrongBytes = PlainLandscape(4, 4);
  wrongBytes.tilesets[0].slots[2] = kvl::kit::LandPicture::Flat(72, 72, 4, {255, 255, 255, 255});
  EXPECT_FALSE(land.load_landscape(Write(wrongBytes).c_str()));
}

TEST_F(GroundTest, TileSizesFallBackToThirtyTwo) {
  Landscape land;
  const struct {
    int32_t asked, size, set;
  } cases[] = {{64, 64, 0}, {32, 32, 1}, {16, 16, 2}, {48, 32, 1}, {0, 32, 1}};
  for (const auto& c : cases) {
    land.set_tilesize(c.asked);
    EXPECT_EQ(land.tilesize, c.size) << c.asked;
    EXPECT_EQ(land.selected, c.set) << c.asked;
  }
}

TEST_F(GroundTest, CellsOutsideTheInsideMarkAreWhiteEvenWithAnOverlay) {
  LandscapeFile file = PlainLandscape(3, 3);
  file.control.Set(4 * 1 + 2, 4 * 1 + 1, {0, 128, 128, 128});  // cell (1, control row 1) = terrain row 1
  Landscape land;
  land.set_tilesize(16);
  ASSERT_TRUE(land.load_landscape(Write(file).c_str()));
  std::vector<uint32_t> overlayPixels(16 * 16, 0xFF0000FF);
  sTileOverlay overlay = {overlayPixels.data(), 16, 16, 4, 0};
  for (const sTileOverlay* o : {static_cast<const sTileOverlay*>(nullptr), static_cast<const sTileOverlay*>(&overlay)}) {
    std::vector<uint32_t> tile = Tile(land, 1, 1, o);
    EXPECT_TRUE(std::all_of(tile.begin(), tile.end(), [](uint32_t v) { return v == 0xFFFFFF00; }));
  }
  EXPECT_NE(Tile(land, 0, 1)[0], 0xFFFFFF00u);
  for (int cell : {-1, 3, 200}) EXPECT_EQ(Tile(land, cell, 0)[5], 0xFFFFFF00u) << cell;
}

TEST_F(GroundTest, TheControlMapRunsOppositeToTheRows) {
  LandscapeFile file = PlainLandscape(1, 128);
  for (uint32_t y = 0; y < 513; ++y)
    for (uint32_t x = 0; x < 5; ++x) file.control.Set(x, y, {uint8_t(y >= 508 ? 255 : 0), 128, 128, 128});
  Landscape land;
  land.set_tilesize(32);
  ASSERT_TRUE(land.load_landscape(Write(file).c_str()));
  EXPECT_NE(Tile(land, 0, 0)[0], 0xFFFFFF00u);
  EXPECT_EQ(Tile(land, 0, 1)[0], 0xFFFFFF00u);
}

TEST_F(GroundTest, AFullyCoveredSpanShowsOnlyTheTopLayer) {
  LandscapeFile file = PlainLandscape(2, 2);
  for (int s : {11, 12}) file.tilesets[2].slots[s] = kvl::kit::LandPicture::Flat(24, 24, 1, {255});
  file.tilesets[2].slots[8] = kvl::kit::LandPicture::Flat(24, 24, 4, {0, 40, 50, 60});
  file.tilesets[2].slots[9] = kvl::kit::LandPicture::Flat(24, 24, 4, {0, 40, 50, 60});
  file.ramps[8] = 0;  // top cover: full from 1 up
  file.ramps[9] = 0;
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 9; ++x) file.control.Set(x, y, {255, 128, 128, 255});
  Landscape land;
  land.set_tilesize(16);
  ASSERT_TRUE(land.load_landscape(Write(file).c_str()));
  std::vector<uint32_t> tile = Tile(land, 1, 0);
  EXPECT_TRUE(std::all_of(tile.begin(), tile.end(), [](uint32_t v) { return v == 0x3C322800u; }));
}

TEST_F(GroundTest, OverlayOpacityZeroKeepsTheGroundAndFullShowsTheOverlay) {
  Landscape land;
  land.set_tilesize(16);
  ASSERT_TRUE(land.load_landscape(Write(PlainLandscape(2, 2)).c_str()));
  const std::vector<uint32_t> ground = Tile(land, 0, 0);
  std::vector<uint8_t> clear(16 * 16 * 4), solid(16 * 16 * 4);
  for (int i = 0; i < 256; ++i) {
    uint8_t texel[4] = {0, 200, 150, 100};  // opacity, then the channels for bytes 3, 2, 1
    std::memcpy(&clear[4 * i], texel, 4);
    texel[0] = 255;
    std::memcpy(&solid[4 * i], texel, 4);
  }
  sTileOverlay overlay = {clear.data(), 16, 16, 4, 0};
  EXPECT_EQ(Tile(land, 0, 0, &overlay), ground);
  overlay.texture = solid.data();
  const std::vector<uint32_t> shown = Tile(land, 0, 0, &overlay);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&shown[7]);
  EXPECT_EQ(b[0], 0);
  EXPECT_NEAR(b[1], 100, 1);
  EXPECT_NEAR(b[2], 150, 1);
  EXPECT_NEAR(b[3], 200, 1);
  overlay.bpp = 3;
  std::vector<uint32_t> untouched = Tile(land, 0, 0, &overlay);
  EXPECT_EQ(untouched[0], 0x12345678u);
}

TEST_F(GroundTest, RampsRiseAcrossTheirWidth) {
  Landscape land;
  land.ramps[0] = 100;  // bottom mix: centre 100, width 11
  land.ramps[1] = 10;
  land.precalc_tables();
  EXPECT_EQ(gRampC[94], 0);
  EXPECT_EQ(gRampC[95], 0);
  EXPECT_EQ(gRampC[100], 255 * 5 / 11);
  EXPECT_EQ(gRampC[105], 255 * 10 / 11);
  EXPECT_EQ(gRampC[106], 255);
}

TEST_F(GroundTest, MoreVisibleCellsThanNodesChoosesTheNearest) {
  TerrainFixture t(20, 1);
  CHField field;
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  CProcTextureHandler handler;
  handler.mNodeCount = 5;
  field.mProcHandler = &handler;
  PlaceCamera({6.25f, 3, 0.5f}, {6.25f, 0, 5});
  SSpans spans = {};
  spans.firstRow = 0;
  spans.lastRow = 1;
  spans.first[0] = 0;
  spans.last[0] = 20;
  EXPECT_TRUE(PortChooseProcCells(&field, &spans));
  EXPECT_TRUE(gPortProcCapped);
  int chosen = 0;
  for (int c = 0; c < 20; ++c) chosen += gPortProcChosen[c];
  EXPECT_EQ(chosen, 5);
  // Distances 0 (cells 5, 6), 1 (4, 7), then 2 (3, 8) of which the first in scan order.
  for (int c : {3, 4, 5, 6, 7}) EXPECT_TRUE(gPortProcChosen[c]) << c;
  EXPECT_FALSE(gPortProcChosen[8]);
  handler.mNodeCount = 40;
  EXPECT_FALSE(PortChooseProcCells(&field, &spans));
  field.mProcHandler = nullptr;
  handler.mNodeCount = 0;
}

TEST_F(GroundTest, RequestsWithKeysOutsideTheRangeAreIgnored) {
  PortGroundClear();
  for (uint32_t key : {0x80u, 0x0180u, 0x8000u, 0xFFFFu}) PortGroundAsk(key, nullptr, 10);
  EXPECT_TRUE(gPortGroundAsks.empty());
  PortGroundAsk(0x7F7F, nullptr, 10);
  EXPECT_EQ(gPortGroundAsks.size(), 1u);
  PortGroundClear();
}

class GroundCacheTest : public GroundTest {
 protected:
  void Load(int32_t size) {
    gei_System.ms_Memory = 0x40000000;
    gei_TextureSettings.mMemoryGranted = 64 << 20;
    ASSERT_EQ(handler.Init(4, size), 1);
    ASSERT_TRUE(handler.Load(Write(PlainLandscape(8, 8)).c_str()));
  }
  void TearDown() override {
    handler.Close();
    GroundTest::TearDown();
  }
  CProcTextureHandler handler;
};

uint64_t gFakeNow = 0;
uint64_t gFakeStep = 2000;
uint64_t FakeClock() { return gFakeNow += gFakeStep; }

TEST_F(GroundCacheTest, SmallCellsGetSmallerTiles) {
  Load(64);
  ASSERT_EQ(handler.mLandscape->tilesize, 64);
  PortGroundAsk(0x0001, nullptr, 100);  // larger than half a tile: full size
  PortGroundAsk(0x0002, nullptr, 12);   // a quarter
  PortGroundAsk(0x0003, nullptr, 2);    // an eighth
  PortGroundRun(&handler);
  EXPECT_FALSE(gPortGroundPending);
  ASSERT_NE(PortGroundTexture(1), nullptr);
  EXPECT_EQ(PortGroundTexture(1)->mSrcWidth, 64);
  EXPECT_EQ(PortGroundTexture(2)->mSrcWidth, 16);
  EXPECT_EQ(PortGroundTexture(3)->mSrcWidth, 8);
  EXPECT_EQ(gPortGroundBytes, int64_t(64 * 64 + 16 * 16 + 8 * 8) * 4);
  PortGroundDirty(3);
  PortGroundAsk(0x0003, nullptr, 2);
  PortGroundRun(&handler);
  EXPECT_EQ(gPortGroundJobsRun, 1);
}

TEST_F(GroundCacheTest, BelowSixteenEveryTileIsFullSize) {
  Load(16);
  handler.mLandscape->tilesize = 8;
  PortGroundAsk(0x0001, nullptr, 1);
  PortGroundAsk(0x0102, nullptr, 0.5f);
  PortGroundRun(&handler);
  ASSERT_NE(PortGroundTexture(0x0102), nullptr);
  EXPECT_EQ(PortGroundTexture(1)->mSrcWidth, 8);
  EXPECT_EQ(PortGroundTexture(0x0102)->mSrcWidth, 8);
}

// The clock is read once at the start and once after each job. At 2 ms a read the second job ends
// past 3 ms; on a machine so slow that one job takes 5 ms the frame still makes its first tile rather
// than none, so the ground fills in however slow the frames are.
TEST_F(GroundCacheTest, ARunCutAtThreeMillisecondsLeavesWorkPending) {
  const struct {
    uint64_t step;
    int32_t firstRun;
  } cases[] = {{2000, 2}, {5000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    PortGroundClear();
    Load(32);
    gFakeStep = c.step;
    gPortGroundClock = FakeClock;
    for (uint32_t key = 0; key < 4; ++key) PortGroundAsk(key, nullptr, 40);
    PortGroundRun(&handler);
    EXPECT_TRUE(gPortGroundPending);
    EXPECT_EQ(gPortGroundJobsRun, c.firstRun);
    gPortGroundClock = StillClock;  // no cut: the rest runs, however loaded the machine
    for (uint32_t key = 0; key < 4; ++key) PortGroundAsk(key, nullptr, 40);
    PortGroundRun(&handler);
    EXPECT_FALSE(gPortGroundPending);
    EXPECT_EQ(gPortGroundJobsRun, 4 - c.firstRun);
    handler.Close();
  }
}

TEST_F(GroundCacheTest, MemoryDecidesTheTileSize) {
  gei_System.ms_Memory = 0x2000000;
  gei_TextureSettings.mMemoryGranted = 64 << 20;
  ASSERT_EQ(handler.Init(2, 64), 1);
  EXPECT_EQ(handler.mTileSize, 16);
  handler.Close();
  gei_System.ms_Memory = 0x3000000;
  ASSERT_EQ(handler.Init(2, 64), 1);
  EXPECT_EQ(handler.mTileSize, 32);
}

TEST_F(GroundCacheTest, PoolHitsMoveToTheFrontAndMissesTakeTheOldest) {
  Load(16);
  SHandlerEntry entries[3];
  sTileOverlay overlays[3] = {};
  for (int i = 0; i < 3; ++i) entries[i].key = uint32_t(i);
  gei_System.ms_Flags = SYSTEM_SCENECHANGED;
  handler.PrepareList(entries, overlays, 3);
  CTextureEntry* first = entries[0].texture;
  EXPECT_EQ(handler.PoolTexture(0), first);
  EXPECT_TRUE(first->IsLocked());
  // Two new cells: the one node never used and then the least recently used (cell 0's) go.
  SHandlerEntry more[2];
  more[0].key = 0x0100;
  more[1].key = 0x0101;
  handler.PrepareList(more, overlays, 2);
  EXPECT_EQ(handler.PoolTexture(0), nullptr);
  EXPECT_NE(handler.PoolTexture(1), nullptr);
  EXPECT_EQ(more[1].texture, first);
  gei_System.ms_Flags = 0;
}

TEST_F(GroundTest, ADirtyCellGetsANewTileAndLosesTheBitInTheSameFrame) {
  gei_System.ms_Memory = 0x40000000;
  gei_TextureSettings.mMemoryGranted = 64 << 20;
  TerrainFixture t(2, 2);
  t.Textures(1);
  CHField field;
  ASSERT_EQ(field.InitField(t.record, t.table, t.textureCount), 1);
  ASSERT_EQ(field.LoadProcTextures(Write(PlainLandscape(2, 2)).c_str(), 16), 1);
  EXPECT_TRUE(gei_TextureSettings.mFlags & 4);
  PlaceCamera({1, 6, -4}, {1, 0, 1});
  RecordingFrame window;
  auto frame = [&] {
    gei_System.ms_Flags = SYSTEM_SCENECHANGED | SYSTEM_LIGHTSCHANGED | 0x100;
    window.NewWindow(true);
    field.DivideAndConquer();
    field.Prepare();
    field.Execute();
  };
  frame();
  CTextureEntry* tile = field.mProcHandler->PoolTexture(0);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(gQuadTextures[0], tile);
  auto* texels = static_cast<uint32_t*>(tile->GetData());
  const uint32_t painted = texels[0];
  std::fill(texels, texels + 16 * 16, 0u);
  frame();
  EXPECT_EQ(texels[0], 0u);  // a clean cell keeps its tile
  t.Cell(0, 0).flags |= HFQ_DIRTY;
  frame();
  EXPECT_EQ(texels[0], painted);
  EXPECT_FALSE(t.Cell(0, 0).flags & HFQ_DIRTY);
  PT_Disable();
  frame();
  EXPECT_EQ(gQuadTextures[0], t.textures[0].get());
  PT_Enable();
  frame();
  EXPECT_EQ(gQuadTextures[0], tile);
  field.Close();
  gei_System.ms_Flags = 0;
}

// The side-by-side stereo views: the display's window is 0.48 of the screen, but the picture is
// drawn across the whole screen (the projection and the viewport never take the window), so the
// ground is made for the screen's pixels as in a mono view. With more visible cells than the pool
// has nodes, the far cells' tiles come from the ground cache at the level their projected size asks
// for: the same levels in both views, not coarser ones in the stereo view.
TEST_F(GroundTest, SideBySideViewsGetTheMonoViewsGroundTiles) {
  gei_System.ms_Memory = 0x40000000;
  gei_TextureSettings.mMemoryGranted = 64 << 20;
  const int32_t savedBudget = gei_TextureSettings.mProcTextureBudget;
  gei_TextureSettings.mProcTextureBudget = 4;  // fewer nodes than visible cells: the cache serves the rest
  gei_Display.SetDisplay(640, 480, 32);
  TerrainFixture t(24, 24);
  t.Textures(1);
  CHField field;
  ASSERT_EQ(field.InitField(t.record, t.table, t.textureCount), 1);
  ASSERT_EQ(field.LoadProcTextures(Write(PlainLandscape(24, 24)).c_str(), 64), 1);
  PlaceCamera({12, 3, -2}, {12, 0, 10});
  RecordingFrame window;
  // The cache's level of every cell after one frame drawn in the window (x, y, w, h), from an empty cache.
  const auto levels = [&](float x, float y, float w, float h) {
    PortGroundClear();
    gei_Display.SetWindow(x, y, w, h);
    gei_System.ms_Flags = SYSTEM_SCENECHANGED | SYSTEM_LIGHTSCHANGED | 0x100;
    window.NewWindow(true);
    field.DivideAndConquer();
    field.Prepare();
    std::vector<int32_t> out;
    for (const SPortGroundCell& cell : gPortGround) out.push_back(cell.tile ? cell.level : -1);
    return out;
  };
  const std::vector<int32_t> mono = levels(-1, -1, 2, 2);
  const std::vector<int32_t> eye = levels(0.02f, -0.52f, 0.96f, 0.96f);
  int made = 0, differing = 0;
  for (size_t i = 0; i < mono.size(); ++i) {
    made += mono[i] >= 0 ? 1 : 0;
    differing += mono[i] != eye[i] ? 1 : 0;
  }
  EXPECT_GT(made, 20) << "the ground cache made no tiles";
  EXPECT_EQ(differing, 0) << "cells whose tile the side-by-side view makes at another level";
  gei_Display.ResetWindow();
  PortGroundClear();
  field.Close();
  gei_TextureSettings.mProcTextureBudget = savedBudget;
  gei_System.ms_Flags = 0;
}

}  // namespace
