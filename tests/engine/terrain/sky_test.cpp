// The sky's dome, layers, ring and objects, and the cloud-shadow layer over the terrain.
#include "engine/terrain/sky.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/engine_util.h"
#include "engine/core/file_callbacks.h"
#include "engine/draw/texture_cache.h"
#include "engine/draw/texture_load.h"
#include "engine/terrain/rain.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/file_callbacks_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/engine/terrain_fixture.h"
#include "tests/engine/texture_fakes.h"
#include "tests/kit/ground_sky.h"

namespace fs = std::filesystem;

namespace {

// Game paths separate folders with colons, so each one becomes a slash before fopen. The caller
// gets the open FILE as a plain pointer, or null when fopen fails.
void* OpenSkyGamePath(const char* path, const char* mode) {
  std::string p = path;
  for (char& c : p)
    if (c == ':') c = '/';
  return std::fopen(p.c_str(), mode);
}
// The result points into one static string, so it holds only until the next call. A path with no
// file behind it gives null.
const char* GamePathName(const char* path, int32_t) {
  static std::string name;
  name = path;
  for (char& c : name)
    if (c == ':') c = '/';
  return fs::exists(name) ? name.c_str() : nullptr;
}

// Fixture for a sky over freshly written pictures. Members are destroyed in reverse order, so the
// sky and the recording frame go before the file callbacks and the engine modules they were built
// on.
class SkyTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  FileCallbacksScope files_{OpenSkyGamePath, GamePathName};
  void SetUp() override {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder, which TearDown deletes whole.
    folder_ = fs::temp_directory_path() / ("sky-" + std::to_string(::getpid()));
    kvl::kit::WriteSkyPictures(folder_);
    TextureLoadManager_Init();
    gei_Display.md_Flags = 0;
    gei_System.ms_Flags = 0;
    Rain_Init();
    // The sky takes its time step from the rain's clock, so Rain_Init has to come first. At zero
    // seconds Prepare scrolls nothing until a test sets a step.
    gei_Rain->mf_FrameSeconds = 0;
    PlaceCamera({0, 5, 0}, {0, 5, 10});
  }
  // Objects are removed from the end until none is left, while the texture manager is still open.
  // The loop ends only because each RemoveAdd lowers mObjectCount.
  void TearDown() override {
    while (sky.mObjectCount) sky.RemoveAdd(sky.mObjects[sky.mObjectCount - 1].texture);
    sky.Close();
    Rain_Close();
    TextureLoadManager_Close();
    fs::remove_all(folder_);
  }
  std::string Picture(const char* name) { return (folder_ / "sky" / name).string(); }
  fs::path folder_;
  RecordingFrame frame;
  CSky sky;
};

// 1350 indices are 450 triangles. The ring's 288 indices start 0, 5, 4 and end at 36 + 28 + 2 + 5
// = 71. Moving the sphere down by 400 rebuilds the dome's list with fewer triangles.
TEST_F(SkyTest, TheDefaultDomeKeepsAllItsTriangles) {
  sky.Init();
  EXPECT_EQ(sky.mDomeIndexCount, 1350);
  EXPECT_EQ(sky.mRingIndexes[0], 0);
  EXPECT_EQ(sky.mRingIndexes[1], 5);
  EXPECT_EQ(sky.mRingIndexes[2], 4);
  EXPECT_EQ(sky.mRingIndexes[287], 9 * 4 + 7 * 4 + 2 + 5);
  const float low[3] = {0, -400, 0};
  sky.SetSpherePos(low);
  EXPECT_LT(sky.mDomeIndexCount, 1350);
}

TEST_F(SkyTest, SkyLoadReadsTheThreePicturesAndTheColours) {
  ASSERT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  ASSERT_NE(sky.GetSkyTEntry(), nullptr);
  EXPECT_NE(sky.mTextures[SKY_RING], nullptr);
  // The colours picture leaves no texture entry behind; what was read from it is checked in
  // mColours below.
  EXPECT_EQ(sky.mTextures[SKY_COLOURS], nullptr);
  // The mask picks out the blend and repeat bits. The square sky picture has 0x30000 on top of the
  // 0x200 it shares with the ring.
  EXPECT_EQ(sky.GetSkyTEntry()->md_Flags & 0x30300, 0x30200u);
  // The ring picture is 32 x 16: it cannot wrap, so it is only semi-transparent.
  EXPECT_EQ(sky.mTextures[SKY_RING]->md_Flags & 0x30300, 0x200u);
  for (int r : {0, 5, 15}) {
    // Entry 3 of row r in a table 16 wide. The channel value is 16 * r + 8, so its high nibble is
    // r and its low nibble 8: row 5 gives 88, or 0x58.
    const uint32_t colour = sky.mColours[2][16 * r + 3];
    EXPECT_EQ(colour >> 28, uint32_t(8 * (1 + 2 * r)) >> 4) << r;
    EXPECT_EQ(colour & 0x0F0F0FFF, 0x080808FFu);
  }
  // Emptied so that the count of one below can only come from the missing ring picture. The load
  // still succeeds, with a null ring texture and the error recorded.
  gei_ErrorHandler.Clear();
  fs::remove(folder_ / "sky" / "sky_cyl.tga");
  EXPECT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  EXPECT_EQ(sky.mTextures[SKY_RING], nullptr);
  ASSERT_EQ(gei_ErrorHandler.mCount, 1);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, kErrFileNotFound);
}

TEST_F(SkyTest, OffsetsKeepTheirFractionAndLongFramesStandStill) {
  ASSERT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  // Prepare drops the whole part toward zero and keeps the sign: 1.25 becomes 0.25 and -1.5
  // becomes -0.5.
  sky.mScrollOffset[0][0] = 1.25f;
  sky.mScrollOffset[0][2] = -1.5f;
  sky.Prepare();
  EXPECT_FLOAT_EQ(sky.mScrollOffset[0][0], 0.25f);
  EXPECT_FLOAT_EQ(sky.mScrollOffset[0][2], -0.5f);
  // A frame of 1.5 s counts as too long and adds nothing. The half second after it therefore
  // starts from 0 and gives exactly one step, 0.01625.
  gei_Rain->mf_FrameSeconds = 1.5f;
  sky.Prepare();
  EXPECT_FLOAT_EQ(sky.mScrollOffset[1][0], 0);
  gei_Rain->mf_FrameSeconds = 0.5f;
  sky.Prepare();
  EXPECT_FLOAT_EQ(sky.mScrollOffset[1][0], 0.0013f * 12.5f);
  gei_System.ms_Flags = 4;  // paused
  sky.Prepare();
  EXPECT_FLOAT_EQ(sky.mScrollOffset[1][0], 0.0013f * 12.5f);
}

TEST_F(SkyTest, TheSeventeenthObjectFailsAndRemovalMovesTheLast) {
  const float at[3] = {0, 100, 50};
  CTextureEntry* handles[16];
  for (int i = 0; i < 16; ++i) ASSERT_EQ(sky.LoadAdd(&handles[i], Picture("sky.tga").c_str(), at, 10, 0, 2), 1);
  // Cleared so that entry 0 is the error of the seventeenth object.
  gei_ErrorHandler.Clear();
  CTextureEntry* extra = nullptr;
  EXPECT_EQ(sky.LoadAdd(&extra, Picture("sky.tga").c_str(), at, 10, 0, 2), 0);
  EXPECT_EQ(gei_ErrorHandler.mEntries[0].code, kErrSkyLayer);
  // The last object fills the freed slot, so the array stays without gaps but changes its order:
  // slot 3 now holds handles[15]. A handle already removed is no longer found and gives 0.
  EXPECT_EQ(sky.RemoveAdd(handles[3]), 1);
  EXPECT_EQ(sky.mObjectCount, 15);
  EXPECT_EQ(sky.mObjects[3].texture, handles[15]);
  EXPECT_EQ(sky.RemoveAdd(handles[3]), 0);
}

TEST_F(SkyTest, LayersRingAndObjectsAreDrawnInTheirPasses) {
  sky.Init();
  ASSERT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  const float at[3] = {0, 20, 100};  // ahead of the camera, a little above the horizon
  CTextureEntry* behind = nullptr;
  ASSERT_EQ(sky.LoadAdd(&behind, Picture("sky.tga").c_str(), at, 10, 0, 2), 1);
  gei_Display.md_Flags = 0x400000;
  gei_Display.ZSetup(1000, 500, 10);
  ASSERT_EQ(sky.Render(), 1);
  // The object behind the layers, four layers and the ring, all drawn at once in that order.
  const auto& drawn = frame.Flush();
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(drawn[0].primitive.md_NumVertices, 4);
  // Record 0 is the object, so the layers are records 1 to 4. Dividing the expected z by w leaves
  // 2 * md_DepthFar - 1, in which the vertex's distance no longer appears.
  for (int layer = 1; layer <= 4; ++layer) {
    const SPrimitive& p = drawn[layer].primitive;
    EXPECT_EQ(p.md_BlendMode, 0x401d56u);
    EXPECT_EQ(p.md_Flags, 0x21u) << "projected at close, fixed depth";
    EXPECT_EQ(p.md_NumIndices, 1350);
    // Fixed depth: every vertex lies at the far plane's depth whatever its distance.
    for (const SFVF_TLCTEX& v : drawn[layer].vertices)
      ASSERT_FLOAT_EQ(v.z, 2 * gei_Display.md_DepthFar * v.w - v.w) << layer;
  }
  EXPECT_EQ(drawn[4].vertices[0].diffuse & 0xFF, 0x27u);  // alpha 39 on the last layer
  EXPECT_EQ(drawn[5].primitive.md_BlendMode, 0x1d56u);
  EXPECT_EQ(drawn[5].primitive.md_NumIndices, 288);
  // A new window keeps the first render's records out of the second check. With no active layers
  // the ring and the object, though still loaded, are not drawn either.
  frame.NewWindow(true);
  sky.SetActiveLayers(0);
  sky.Render();
  EXPECT_TRUE(frame.Flush().empty());
}

// A ring picture that is not square loads without the repeat bits, goes through the texture cache
// and is drawn with the page the cache put it in.
TEST_F(SkyTest, ANonSquareRingIsCachedAndDrawn) {
  FakeRenderScope renderer;
  InitFrequencyTable();
  ASSERT_EQ(TCache_Init(4), 1);
  sky.Init();
  ASSERT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  CTextureEntry* ring = sky.mTextures[SKY_RING];
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->mSrcWidth, 32);
  ASSERT_EQ(ring->mSrcHeight, 16);
  EXPECT_FALSE(ring->IsWrapping());
  EXPECT_TRUE(sky.GetSkyTEntry()->IsWrapping());
  // The order matters: the sky prepares between the cache's Refresh and Execute, and the held flag
  // and page texture are read only after Execute.
  gei_TCache->Refresh();
  sky.Prepare();
  ASSERT_EQ(gei_TCache->Execute(), 1);
  ASSERT_TRUE(ring->md_Flags & TEFLAG_HELD);
  ASSERT_EQ(sky.Render(), 1);
  const auto& drawn = frame.Flush();
  ASSERT_FALSE(drawn.empty());
  // The ring is drawn after the layers, so it is the last record; its 288 indices confirm that.
  const auto& last = drawn.back();
  EXPECT_EQ(last.primitive.md_NumIndices, 288);
  EXPECT_EQ(last.primitive.mp_Texture, ring->mPageTexture);
  // Closed here and not in TearDown, because the fake renderer is a local that is gone by then.
  EXPECT_EQ(TCache_Close(), 1);
}

// A sky object is drawn with its own picture: the quad's corners run over the picture's place on the
// cache's page, the picture upright, whatever else the page holds.
TEST_F(SkyTest, AnObjectShowsItsPictureFromTheCachesPage) {
  FakeRenderScope renderer;
  InitFrequencyTable();
  CreateSineTable();
  ASSERT_EQ(TCache_Init(4), 1);
  sky.Init();
  ASSERT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  const float at[3] = {0, 20, 100};
  CTextureEntry* object = nullptr;
  ASSERT_EQ(sky.LoadAdd(&object, Picture("sky_rgb.tga").c_str(), at, 10, 0, 2), 1);
  gei_TCache->Refresh();
  sky.Prepare();
  ASSERT_EQ(gei_TCache->Execute(), 1);
  ASSERT_TRUE(object->md_Flags & TEFLAG_HELD);
  gei_Display.md_Flags = 0x400000;
  gei_Display.ZSetup(1000, 500, 10);
  ASSERT_EQ(sky.Render(), 1);
  const auto& drawn = frame.Flush();
  ASSERT_FALSE(drawn.empty());
  // An object behind the layers is drawn first, so its quad is record 0.
  const auto& quad = drawn[0];
  ASSERT_EQ(quad.vertices.size(), 4u);
  EXPECT_EQ(quad.primitive.mp_Texture, object->mPageTexture);
  // The mean of the four corners is the quad's centre. Each corner is then judged by its side of
  // it, so the check does not depend on the order of the vertices.
  float x = 0, y = 0;
  for (const SFVF_TLCTEX& v : quad.vertices) x += v.x / 4, y += v.y / 4;
  // The place on the page is an origin plus an extent. With origin 0.25 and extent 0.5, left
  // corners must read 0.25 and right ones 0.75.
  const float u0 = object->mUVOriginU, v0 = object->mUVOriginV;
  for (const SFVF_TLCTEX& v : quad.vertices) {
    // Projected, up is the larger y: the picture's first row at the top, its first column at the left.
    EXPECT_FLOAT_EQ(v.uv[0][0], v.x < x ? u0 : u0 + object->mUVExtentU) << v.x << "," << v.y;
    EXPECT_FLOAT_EQ(v.uv[0][1], v.y > y ? v0 : v0 + object->mUVExtentV) << v.x << "," << v.y;
  }
  EXPECT_EQ(TCache_Close(), 1);
}

class SkyShadowTest : public SkyTest {
 protected:
  // The field closes and the display flags are cleared before the base class takes down the sky,
  // the rain and the textures.
  void TearDown() override {
    field.Close();
    gei_Display.md_Flags = 0;
    SkyTest::TearDown();
  }
  CHField field;
};

TEST_F(SkyShadowTest, TheFixedRectanglesRaiseTheCopy) {
  // With this display flag set, InitField makes the raised copy of the heights that the test
  // reads.
  gei_Display.md_Flags = 0x10000;
  TerrainFixture t(80, 20);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  ASSERT_NE(field.mAdjustedHeights, nullptr);
  // 80 cells across means 81 vertices in a row, so row r, column 29 is at r * 81 + 29. Rows 0 to
  // 12 are raised by 8 and row 13 is back at 0.
  for (int r = 0; r <= 12; ++r) EXPECT_FLOAT_EQ(field.mAdjustedHeights[r * 81 + 29], 8) << r;
  EXPECT_FLOAT_EQ(field.mAdjustedHeights[13 * 81 + 29], 0);
  EXPECT_FLOAT_EQ(field.mAdjustedHeights[0 * 81 + 67], 8);
  EXPECT_FLOAT_EQ(field.mAdjustedHeights[17 * 81 + 45], 0);

  // A field of 30 x 4 vertices ends inside a raised rectangle, which must be cut at the border:
  // column 28 gets 4, column 29 gets 8 and the others stay 0.
  TerrainFixture small(29, 3);
  CHField other;
  ASSERT_EQ(other.InitField(small.record, nullptr, 0), 1);
  for (int r = 0; r <= 3; ++r)
    for (int c = 0; c <= 29; ++c)
      EXPECT_FLOAT_EQ(other.mAdjustedHeights[r * 30 + c], c >= 28 ? (c == 29 ? 8 : 4) : 0) << r << " " << c;
  other.Close();
}

TEST_F(SkyShadowTest, TheLayerFollowsTheSkyBetweenPreparedFrames) {
  gei_Display.md_Flags = 0x10000;
  gei_Display.md_SkyShadowValue = static_cast<int32_t>(0x40404080);
  ASSERT_EQ(sky.SkyLoad(folder_.c_str()), 1);
  // The shadow layer reads its scroll through gei_Sky, so the fixture's sky stands in for it. The
  // old pointer is put back at the end, since this sky dies with the test.
  CSky* saved = gei_Sky;
  gei_Sky = &sky;
  TerrainFixture t(4, 4);
  ASSERT_EQ(field.InitField(t.record, nullptr, 0), 1);
  PlaceCamera({2, 6, -4}, {2, 0, 2});
  // These flags make the frame a prepared one. DivideAndConquer must run before the layer is
  // drawn, as it finds the visible cells.
  gei_System.ms_Flags = SYSTEM_SCENECHANGED | 0x100;
  field.DivideAndConquer();
  ASSERT_EQ(field.DrawSkyShadow(), 1);
  ASSERT_EQ(frame.Flush().size(), 1u);
  const auto& drawn = frame.Drawn()[0];
  EXPECT_EQ(drawn.primitive.md_Flags & 0xFF, 32u);
  bool rowZero = false;
  for (const SFVF_TLCTEX& v : drawn.vertices) {
    // Vertices carry the shadow value either as set, with alpha 0x80, or with alpha 0; at least
    // one must have alpha 0.
    EXPECT_TRUE(v.diffuse == 0x40404080u || v.diffuse == 0x40404000u);
    rowZero = rowZero || v.diffuse == 0x40404000u;
  }
  EXPECT_TRUE(rowZero);
  SPrimitive* layer = field.mShadowBatch;
  ASSERT_NE(layer, nullptr);
  // This points at the batch's own vertices, not a copy, so later changes to the coordinates show
  // through it.
  const auto* kept = static_cast<const SFVF_TLCTEX*>(layer->mps_Vertices);
  const float u = kept[0].uv[0][0];
  // From here on frames are not prepared. With the sky still, the coordinates stay as they were;
  // moving the first layer's offset by 0.125 shifts them by the same amount, in place.
  gei_System.ms_Flags = 0;
  frame.NewWindow(false);
  field.DrawSkyShadow();
  EXPECT_FLOAT_EQ(kept[0].uv[0][0], u);
  sky.mScrollOffset[0][0] += 0.125f;
  field.DrawSkyShadow();
  EXPECT_FLOAT_EQ(kept[0].uv[0][0], u + 0.125f);
  // The unprepared frame draws the kept layer again with its moved coordinates.
  const auto& again = frame.Flush();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_FLOAT_EQ(again[0].vertices[0].uv[0][0], u + 0.125f);
  gei_Sky = saved;
}

}  // namespace
