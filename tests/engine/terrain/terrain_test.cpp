// The terrain: taking the grid from the model, the frustum search and its band, vertex lighting,
// and drawing through the real batcher to a recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/light.h"
#include "engine/draw/light_manager.h"
#include "engine/terrain/hfield.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/proc_texture.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/engine/terrain_fixture.h"
#include "tests/kit/models.h"

namespace {

class TerrainTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  void SetUp() override {
    gei_Display.md_Flags = 0;
    gei_System.ms_Flags = SYSTEM_SCENECHANGED | 0x100;
    screenWidth_ = gei_Display.md_ScreenWidth;
    windowWidth_ = gei_Display.md_WindowWidth;
    gei_Display.md_ScreenWidth = gei_Display.md_WindowWidth = 640;
    gei_TextureSettings.mFlags &= ~4u;
    gev_LightChain = nullptr;
  }
  void TearDown() override {
    field.Close();
    gei_System.ms_Flags = 0;
    gei_Display.md_Flags = 0;
    // The sky's projection takes its shape from the screen's size: a width left behind turned a
    // later test's sky picture around.
    gei_Display.md_ScreenWidth = screenWidth_;
    gei_Display.md_WindowWidth = windowWidth_;
  }
  decltype(gei_Display.md_ScreenWidth) screenWidth_ = 0;
  decltype(gei_Display.md_WindowWidth) windowWidth_ = 0;
  // A camera above the field's middle looking down at it from the near side.
  void LookAtField(TerrainFixture& t) {
    const float w = t.record->across, d = t.record->down;
    PlaceCamera({w / 2, 6, -4}, {w / 2, 0, d / 2});
  }
  RecordingFrame frame;
  CHField field;
};

TEST_F(TerrainTest, TheGridIsTakenOnlyWhenItsSizesHold) {
  TerrainFixture t(4, 3);
  MapWho_Close();
  ASSERT_EQ(MapWho_Init(), 1);
  t.record->lowest = t.record->highest = 2;
  EXPECT_EQ(field.InitField(t.record, nullptr, 0), 1);
  EXPECT_FLOAT_EQ(field.mNormalScale, 0.0625f);
  EXPECT_EQ(field.mVerticesPerRow, 5);
  EXPECT_EQ(gei_MapWho->md_Width, 4);
  EXPECT_EQ(gei_MapWho->md_Height, 3);
  t.record->vertexCount = 19;
  EXPECT_EQ(field.InitField(t.record, nullptr, 0), 0);
  EXPECT_FALSE(field.Ready());
  for (uint32_t across : {0u, 129u}) {
    TerrainFixture bad(1, 1);
    bad.record->across = across;
    bad.record->vertexCount = static_cast<uint16_t>((across + 1) * 2);
    EXPECT_EQ(field.InitField(bad.record, nullptr, 0), 0) << across;
  }
}

TEST_F(TerrainTest, ATextureIndexBeyondTheTableMeansNoTexture) {
  TerrainFixture t(2, 1);
  t.Textures(1);
  t.Cell(1, 0).texture = 5;
  ASSERT_EQ(field.InitField(t.record, t.table, t.textureCount), 1);
  EXPECT_EQ(field.CellTexture(0, 0), t.textures[0].get());
  EXPECT_EQ(field.CellTexture(1, 0), nullptr);
}

TEST_F(TerrainTest, AModelFileHoldsItsHeightFieldOrIsRefused) {
  kvl::kit::Mesh mesh("park");
  mesh.Node("park");
  const uint16_t grass = mesh.Texture({"grass.tga"});
  kvl::kit::Terrain land;
  land.quadTextures.assign(6, grass);
  land.across = 3;
  land.down = 2;
  mesh.Land(land);
  std::vector<uint8_t> bytes = mesh.Bytes();
  EXPECT_TRUE(HFieldInFile(bytes.data(), bytes.size()));
  uint32_t at;
  std::memcpy(&at, bytes.data() + 0x6C, 4);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + at + 48 + 8);
  EXPECT_FALSE(HFieldInFile(cut.data(), cut.size()));
  std::vector<uint8_t> wide = bytes;
  wide[at + 24] = 200;  // 200 cells across
  EXPECT_FALSE(HFieldInFile(wide.data(), wide.size()));
}

TEST_F(TerrainTest, AStraddlingCellIsAcceptedWhole) {
  TerrainFixture t(1, 1, 10);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  PlaceCamera({0, 5, -5}, {0, 0, 5});  // the left frustum plane cuts the cell
  for (int i = 0; i < kHFieldRows; ++i) field.mVertexSpans.first[i] = 127, field.mVertexSpans.last[i] = -1;
  field.mVertexSpans.firstRow = 127;
  field.mVertexSpans.lastRow = -1;
  field.TestConQuad(0, 0, 1, 1);
  EXPECT_EQ(field.mVertexSpans.firstRow, 0);
  EXPECT_EQ(field.mVertexSpans.lastRow, 1);
  EXPECT_EQ(field.mVertexSpans.first[0], 0);
  EXPECT_EQ(field.mVertexSpans.last[1], 1);
}

TEST_F(TerrainTest, TheBandRoundTheCameraShowsWhenLookingAway) {
  TerrainFixture t(64, 64);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  PlaceCamera({20, 5, 20}, {20, 100, 20.01f});  // straight up: the frustum holds no ground
  field.DivideAndConquer();
  EXPECT_LE(field.mVertexSpans.firstRow, 15);
  EXPECT_GE(field.mVertexSpans.lastRow, 26);
  EXPECT_LE(field.mCellSpans.first[20], 15);
  EXPECT_GE(field.mCellSpans.last[20], 25);
}

TEST_F(TerrainTest, ASearchWhollyOffTheFieldShowsNothing) {
  TerrainFixture t(8, 8);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  PlaceCamera({-900, 5, -900}, {-900, 0, -890});
  field.DivideAndConquer();
  EXPECT_GT(field.mVertexSpans.firstRow, field.mVertexSpans.lastRow);
  EXPECT_EQ(field.Prepare(), 1);
  EXPECT_EQ(field.Execute(), 1);
  EXPECT_TRUE(frame.Flush().empty());
}

TEST_F(TerrainTest, AnEmptyRowTakesThePreviousSpan) {
  TerrainFixture t(8, 8);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  SSpans& v = field.mVertexSpans;
  for (int i = 0; i < kHFieldRows; ++i) v.first[i] = 127, v.last[i] = -1;
  v.firstRow = 2;
  v.lastRow = 5;
  v.first[2] = 1, v.last[2] = 6;
  v.first[3] = 2, v.last[3] = 5;
  v.first[5] = 0, v.last[5] = 4;
  field.CloseSpans();
  EXPECT_EQ(v.first[4], 2);
  EXPECT_EQ(v.last[4], 5);
  EXPECT_EQ(field.mCellSpans.first[2], 2);
  EXPECT_EQ(field.mCellSpans.last[2], 5);
  EXPECT_EQ(field.mCellSpans.first[4], 2);
  EXPECT_EQ(field.mCellSpans.last[4], 4);
}

TEST_F(TerrainTest, CheckGamutAreaMeetsTheCellSpans) {
  TerrainFixture t(8, 8);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  SSpans& c = field.mCellSpans;
  c.firstRow = 2;
  c.lastRow = 6;
  for (int r = 2; r < 6; ++r) c.first[r] = 3, c.last[r] = 6;
  struct Case {
    int8_t area[4];
    int expected;
  } cases[] = {{{4, 3, 7, 0}, 1}, {{1, 5, 7, 0}, 0}, {{1, 0, 7, 0}, 0}, {{4, 3, 2, 0}, 0}, {{4, 3, 9, 7}, 0},
               {{9, 7, 7, 0}, 0}, {{3, 3, 3, 5}, 1}};
  for (const Case& k : cases) EXPECT_EQ(field.CheckGamutArea(k.area), k.expected) << int(k.area[0]) << " " << int(k.area[1]);
}

TEST_F(TerrainTest, LightingRunsOnlyWhenTheLightsChange) {
  TerrainFixture t(3, 3);
  ASSERT_EQ(LightManager_Init(), 1);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  gei_System.ms_Flags = 0;
  gei_System.ms_LightsFrame = 7;
  field.CalcFullLighting();
  EXPECT_EQ(field.mVertexColours[1][1], 0x262626FFu);  // the ambient colour alone
  GlobalDiffuse[1] = 1;
  field.CalcFullLighting();
  EXPECT_EQ(field.mVertexColours[1][1], 0x262626FFu);  // same stamp: kept
  gei_System.ms_Flags = SYSTEM_LIGHTSCHANGED;
  field.CalcFullLighting();
  EXPECT_EQ(field.mVertexColours[1][1], 0xFF2626FFu);
  GlobalDiffuse[1] = 0.15f;
  // A field set up after the lights were last changed, on the engine's very first frame, is lit
  // when first drawn: a new level's ground is never left unlit.
  gei_System.ms_Flags = 0;
  gei_System.ms_LightsFrame = 0;
  field.Close();
  std::memset(field.mVertexColours, 0, sizeof field.mVertexColours);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  field.CalcFullLighting();
  EXPECT_EQ(field.mVertexColours[1][1], 0x262626FFu);
  gei_System.ms_LightsFrame = -1;
  LightManager_Close();
}

// Reads the x part of each vertex normal the terrain lights with back from its colours: a light
// along -x lights red for a positive part, one along +x green for a negative one.
class TerrainNormalProbe {
 public:
  explicit TerrainNormalProbe(float scale) : k(scale) {
    LightManager_Init();
    std::copy(GlobalDiffuse, GlobalDiffuse + 4, saved);
    std::fill(GlobalDiffuse, GlobalDiffuse + 4, 0.0f);
    plus.mDirection[0] = -1, minus.mDirection[0] = 1;
    plus.mColour[1] = k, minus.mColour[2] = k;
  }
  ~TerrainNormalProbe() {
    std::copy(saved, saved + 4, GlobalDiffuse);
    gev_LightChain = nullptr;
    LightManager_Close();
  }
  void Light(CHField& field) {
    gev_LightChain = nullptr;
    plus.Prepare();
    minus.Prepare();
    CMatrix world;
    SetMatrixIdentity(&world);
    gei_LightManager->PrepareLighting(&world, nullptr);
    gei_System.ms_Flags = SYSTEM_LIGHTSCHANGED;
    field.CalcFullLighting();
  }
  static int Read(uint32_t colour) { return int(colour >> 24) - int((colour >> 16) & 0xFF); }
  int Expect(float dx) const {
    return dx > 0 ? int(LightLevel(dx * k)) : -int(LightLevel(-dx * k));
  }
  float k;
  float saved[4];
  CLightParallel plus, minus;
};

TEST_F(TerrainTest, NextToAnOpenTunnelTheRimLooksOnlyTowardTheHole) {
  TerrainFixture t(6, 6);
  for (int i = 0; i < 49; ++i) t.heights[i] = float(i % 7) * 0.5f + float(i / 7);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  const float scale = field.mNormalScale;
  TerrainNormalProbe probe(0.1f / scale);
  auto h = [&](int x, int z) { return t.heights[z * 7 + x]; };
  probe.Light(field);
  const int plain22 = TerrainNormalProbe::Read(field.mVertexColours[2][2]);
  const int plain55 = TerrainNormalProbe::Read(field.mVertexColours[5][5]);
  kvl::gBkwTunnelTop = {};
  kvl::gBkwTunnelTop.holeX = 2, kvl::gBkwTunnelTop.holeZ = 2;
  kvl::gBkwTunnelTop.holeWidth = 2, kvl::gBkwTunnelTop.holeHeight = 2;
  kvl::gBkwTunnelTop.holeMask = 0x1;  // cell (2, 2) open
  kvl::gBkwTunnelTopOpen = true;
  kvl::gBkwTunnelTopField = t.record;
  probe.Light(field);
  kvl::gBkwTunnelTopOpen = false;
  // Vertex (2, 2) is a corner of the open cell; its left neighbour (1, 2) is not.
  EXPECT_EQ(TerrainNormalProbe::Read(field.mVertexColours[2][2]), probe.Expect((h(2, 2) - h(3, 2)) * scale));
  EXPECT_EQ(plain22, probe.Expect((h(1, 2) - h(3, 2)) * scale));
  EXPECT_NE(plain22, TerrainNormalProbe::Read(field.mVertexColours[2][2]));
  // Far from the hole nothing changes.
  EXPECT_EQ(TerrainNormalProbe::Read(field.mVertexColours[5][5]), plain55);
}

TEST_F(TerrainTest, OnlyTheFieldBorderKeepsItsDifferencesNextToTheHole) {
  TerrainFixture t(4, 4);
  for (int i = 0; i < 25; ++i) t.heights[i] = float((i * 7) % 5);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  TerrainNormalProbe probe(0.1f / field.mNormalScale);
  kvl::gBkwTunnelTop = {};
  kvl::gBkwTunnelTop.holeWidth = kvl::gBkwTunnelTop.holeHeight = 1;
  kvl::gBkwTunnelTop.holeMask = 1;  // cell (0, 0): its corners lie on the border but (1, 1)
  kvl::gBkwTunnelTopOpen = true;
  kvl::gBkwTunnelTopField = t.record;
  probe.Light(field);
  kvl::gBkwTunnelTopOpen = false;
  auto h = [&](int x, int z) { return t.heights[z * 5 + x]; };
  const float scale = field.mNormalScale;
  // (1, 0): border, ordinary; (1, 1): rim, toward the hole.
  EXPECT_EQ(TerrainNormalProbe::Read(field.mVertexColours[0][1]), probe.Expect((h(0, 0) - h(2, 0)) * scale));
  EXPECT_EQ(TerrainNormalProbe::Read(field.mVertexColours[1][1]), probe.Expect((h(0, 1) - h(1, 1)) * scale));
}

class TerrainDrawTest : public TerrainTest {
 protected:
  void Frame() {
    gei_System.ms_Flags = SYSTEM_SCENECHANGED | SYSTEM_LIGHTSCHANGED | 0x100;
    frame.NewWindow(true);
    field.DivideAndConquer();
    ASSERT_EQ(field.Prepare(), 1);
    ASSERT_EQ(field.Execute(), 1);
  }
  int32_t Vertices() {
    int32_t n = 0;
    for (const auto& r : frame.Flush()) n = std::max(n, r.primitive.md_NumVertices);
    return n;
  }
};

// The ground is lit by the world's lights, gathered afresh when it is drawn: a chain left behind by
// whatever was lit last (here the interface's white light) does not light it.
TEST_F(TerrainDrawTest, TheGroundIsLitByTheWorldsLightsOnly) {
  TerrainFixture t(3, 3);
  ASSERT_EQ(LightManager_Init(), 1);
  ASSERT_EQ(MapWho_Init(), 1);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  LookAtField(t);
  CLightParallel sun, interface;
  sun.SetColor(1, 1, 0, 0);
  sun.SetNormal(0, -1, 0);
  interface.SetColor(1, 1, 1, 1);
  interface.SetNormal(0, -1, 0);
  ASSERT_EQ(gei_MapWho->Link(&sun, 0x70), 1);  // the world list
  gev_LightChain = nullptr;
  interface.Prepare();  // the chain as the interface's models left it
  Frame();
  // The ambient 0.15 on every channel, and the red sun straight above.
  EXPECT_EQ(field.mVertexColours[1][1], 0xFF2626FFu);
  gei_MapWho->Unlink(&sun, 0x70);
  gev_LightChain = nullptr;
}

TEST_F(TerrainDrawTest, HiddenCellsAreNeverDrawn) {
  TerrainFixture t(2, 2);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  LookAtField(t);
  Frame();
  const int32_t all = Vertices();
  EXPECT_EQ(all, 16);
  t.Cell(0, 0).flags = HFQ_HIDDEN;
  t.Cell(1, 1).flags = HFQ_HIDDEN;
  Frame();
  EXPECT_EQ(Vertices(), 8);
}

TEST_F(TerrainDrawTest, CellsSeenFromBelowGiveNoRecord) {
  TerrainFixture t(2, 2);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  PlaceCamera({1, -6, -4}, {1, 0, 1});
  Frame();
  EXPECT_TRUE(frame.Flush().empty());
}

TEST_F(TerrainDrawTest, OneBatchPerPageDrawnAsFans) {
  TerrainFixture t(2, 1);
  t.Textures(2);
  CTextureBase* pages[2] = {reinterpret_cast<CTextureBase*>(0x1000), reinterpret_cast<CTextureBase*>(0x2000)};
  t.textures[0]->mPageTexture = pages[1];
  t.textures[1]->mPageTexture = pages[0];
  t.textures[0]->mSpare = 11;
  t.textures[1]->mSpare = 22;
  t.Cell(1, 0).texture = 1;
  ASSERT_EQ(field.InitField(t.record, t.table, t.textureCount), 1);
  LookAtField(t);
  Frame();
  // Opaque terrain is drawn at once, both pages from one shared block of vertices.
  ASSERT_EQ(frame.Drawn().size(), 2u);
  const auto& first = frame.Drawn()[0];
  EXPECT_EQ(first.primitive.mp_Texture, pages[0]);
  EXPECT_EQ(first.primitive.md_TextureTag, 22);
  EXPECT_EQ(first.primitive.md_BlendMode, 0x1256u);
  EXPECT_EQ(first.primitive.md_Flags & 0x110, 0x100u);
  EXPECT_EQ(first.primitive.md_NumVertices, 8);
  EXPECT_EQ(first.primitive.mps_Vertices, frame.Drawn()[1].primitive.mps_Vertices);
  // The depth key, total vertices x 2,000,000, becomes the mean over the vertices.
  EXPECT_FLOAT_EQ(first.primitive.mf_Depth, 2000000.0f);
  ASSERT_EQ(first.indices.size(), 6u);
  const uint16_t base = first.indices[0];
  EXPECT_EQ(std::vector<uint16_t>(first.indices.begin(), first.indices.end()),
            (std::vector<uint16_t>{base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                   uint16_t(base + 3)}));
  EXPECT_EQ(frame.Drawn()[1].primitive.mp_Texture, pages[1]);
  EXPECT_EQ(frame.Drawn()[1].primitive.md_TextureTag, 11);
}

TEST_F(TerrainDrawTest, ShadedCornersAreHalvedUnlessTheDisplaySaysNot) {
  TerrainFixture t(1, 1);
  t.Cell(0, 0).flags = HFQ_SHADED;
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  LookAtField(t);
  Frame();
  ASSERT_FALSE(frame.Drawn().empty());
  EXPECT_EQ(frame.Drawn()[0].vertices[0].diffuse, 0x7F7F7F00u);
  gei_Display.md_Flags = 0x0800;
  Frame();
  ASSERT_FALSE(frame.Drawn().empty());
  EXPECT_EQ(frame.Drawn()[0].vertices[0].diffuse, 0xFFFFFFFFu);
}

TEST_F(TerrainDrawTest, OrientationBitsChooseTheCornerUVs) {
  int32_t order[4];
  const struct {
    uint32_t flags;
    int32_t expected[4];
  } cases[] = {{0, {0, 1, 2, 3}}, {0x40, {0, 3, 2, 1}}, {0x08, {3, 0, 1, 2}}, {0x48, {1, 0, 3, 2}},
               {0x10, {2, 3, 0, 1}}, {0x50, {2, 1, 0, 3}}, {0x20, {1, 2, 3, 0}}, {0x60, {3, 2, 1, 0}},
               {0x18, {3, 0, 1, 2}}};
  for (const auto& c : cases) {
    CornerOrder(c.flags, order);
    EXPECT_EQ(std::vector<int32_t>(order, order + 4), std::vector<int32_t>(c.expected, c.expected + 4)) << c.flags;
  }
  EXPECT_EQ(CHField::ProcessTextureParameters(0x44332211, 0x08), 0x33221144u);
  EXPECT_EQ(CHField::ProcessTextureParameters(0x44332211, 0x40), 0x22334411u);
  EXPECT_EQ(CHField::ProcessTextureParameters(0x44332211, 0x01), 0x44332211u);
}

TEST_F(TerrainDrawTest, ARefusedBatchEndsTheDrawWithItsResult) {
  TerrainFixture t(2, 2);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  LookAtField(t);
  gei_System.ms_Flags = SYSTEM_SCENECHANGED | SYSTEM_LIGHTSCHANGED | 0x100;
  field.DivideAndConquer();
  field.Prepare();
  frame.back.mRefuse = 1;
  EXPECT_EQ(field.Execute(), 0);
  frame.back.mRefuse = 0;
  gei_System.ms_Flags = 0x100;  // a frame that is not prepared emits nothing
  frame.NewWindow(false);
  EXPECT_EQ(field.Execute(), 1);
  EXPECT_EQ(frame.back.mCount, 0);
}

// A frame that is not prepared draws nothing new: the static batches of the last prepared frame
// are drawn again at the end of the window.
TEST_F(TerrainDrawTest, AnUnpreparedFrameDrawsTheLastPreparedBatches) {
  TerrainFixture t(2, 2);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  LookAtField(t);
  Frame();
  ASSERT_EQ(frame.Drawn().size(), 1u);
  const std::vector<SFVF_TLCTEX> prepared = frame.Drawn()[0].vertices;
  gei_System.ms_Flags = 0x100;
  frame.NewWindow(false);
  EXPECT_EQ(field.Execute(), 1);
  EXPECT_EQ(frame.back.mCount, 0);
  const auto& again = frame.Flush();
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(again[0].vertices.size(), prepared.size());
  EXPECT_EQ(std::memcmp(again[0].vertices.data(), prepared.data(), prepared.size() * sizeof(SFVF_TLCTEX)), 0);
}

// A field of 128 x 128 cells seen whole: its 129 x 129 vertices are lit, and every cell is drawn,
// its 65,536 vertices in blocks that 16-bit indices reach.
TEST_F(TerrainDrawTest, AFieldOf128CellsIsLitAndDrawnWhole) {
  TerrainFixture t(128, 128);
  for (int z = 0; z <= 128; ++z)
    for (int x = 0; x <= 128; ++x) t.heights[z * 129 + x] = static_cast<float>((x + z) % 3) * 0.25f;
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  PlaceCamera({64, 200, -60}, {64, 0, 64});
  Frame();
  // Lit to the far corner: the last row and column of the per-row tables hold colours too.
  EXPECT_NE(field.mVertexColours[128][128], 0u);
  EXPECT_EQ(field.mVertexColours[128][128] & 0xFF, field.mVertexColours[0][0] & 0xFF);
  EXPECT_EQ(field.mCellSpans.firstRow, 0);
  EXPECT_EQ(field.mCellSpans.lastRow, 128);
  const auto& drawn = frame.Flush();
  ASSERT_GE(drawn.size(), 2u);
  int64_t vertices = 0, triangles = 0;
  const void* block = nullptr;
  for (const auto& r : drawn) {
    if (r.primitive.mps_Vertices != block) vertices += r.primitive.md_NumVertices;
    block = r.primitive.mps_Vertices;
    triangles += r.primitive.md_NumIndices / 3;
    ASSERT_LE(r.primitive.md_NumVertices, 0x10000);
    for (uint16_t i : r.indices) ASSERT_LT(i, r.primitive.md_NumVertices);
  }
  EXPECT_EQ(vertices, 128 * 128 * 4);
  EXPECT_EQ(triangles, 128 * 128 * 2);
}

}  // namespace
