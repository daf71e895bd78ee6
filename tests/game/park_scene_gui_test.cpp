// A park frame drawn by the real engine and game parts under Xvfb, on the OpenGL renderer over
// llvmpipe and on the Vulkan renderer over lavapipe: a kit terrain under the theme's sky, a pool of
// water, a ride inside its raised fence, a visitor sprite, and the weather's rain and bolt. Each
// renderer draws in a process of its own (one game window a process); the parent checks both
// frames and that they agree.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/config.h"
#include "engine/core/display.h"
#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/opengl.h"
#include "engine/models/mesh_load.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/mesh.h"
#include "engine/scene/sprite_manager.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/rain.h"
#include "engine/terrain/sky.h"
#include "game/interface/MessageCentre.h"
#include "game/rides/ride_types.h"
#include "game/shell/shell_balance.h"
#include "game/view/mesh_instancing.h"
#include "game/view/mesh_wrappers.h"
#include "game/world/ride_hoardings.h"
#include "game/world/weather.h"
#include "game/world/world.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "tests/engine/v3e2_support.h"
#include "tests/host/fresh_process.h"
#include "tests/kit/models.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/pictures.h"
#include "tests/support/frame_shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Rgba;

constexpr int kWidth = 640, kHeight = 480;

// The scene's colours: a sky of one colour (pictures at 4-bit steps, as the engine's textures keep
// them), the water, the fence's "Hoarding.tga" and the visitor.
constexpr Rgba kSky{0x40, 0x80, 0xC0, 255};
constexpr Rgba kWater{0x30, 0x50, 0xE0, 255};
constexpr Rgba kFence{0xF0, 0xD0, 0x20, 255};
constexpr Rgba kVisitor{0xF0, 0x70, 0x10, 255};
constexpr Rgba kGrass{0x30, 0xA0, 0x30, 255};

std::vector<uint8_t> Plain(int w, int h, Rgba c, int bits = 24) {
  return kvl::kit::Tga(w, h, bits, true, std::vector<Rgba>(static_cast<size_t>(w) * h, c));
}

// The kit's models and pictures as the engine and the game ask for them.
void AddFiles(kvl::test::MemoryModels& files) {
  files.Add("land.md2", kvl::kit::RideBaseTerrainModel(16, 16, {{7, 3}, {8, 3}, {7, 4}, {8, 4}}));
  files.Add("ride.md2", kvl::kit::BoxRideModel({14, 9, 14}));
  for (auto& [name, bytes] : kvl::kit::WeatherPictures()) files.Add(name, bytes);
  files.Add("park:sky:sky.tga", Plain(32, 32, {255, 255, 255, 255}, 32));
  files.Add("park:sky:sky_rgb.tga", Plain(32, 32, kSky));
  files.Add("park:sky:sky_cyl.tga", Plain(32, 16, kSky));  // a ring picture that is not square
  const char* const fence[4] = {"Closed.tga", "Hoarding.tga", "Condemn.tga", "Upgrade.tga"};
  for (const char* name : fence) files.Add(std::string("data:levels:park:MiscMesh:textures:") + name, Plain(32, 32, kFence));
  files.Add("Data:Generic:Dynamic:Textures:water.tga", Plain(16, 16, kWater));
  files.Add("visitor.tga", Plain(16, 32, kVisitor, 32));
  files.Add("grass.tga", Plain(16, 16, kGrass));
  files.Add("ridebase.tga", Plain(16, 16, kGrass));
  files.Add("Data:Generic:Dynamic:Textures:paint.tga", Plain(16, 16, {0xC0, 0x20, 0x20, 255}));
}

// The game's file layer the dynamic meshes look their textures up through: every name the test
// holds, and nothing else. Asked for the full name (flag set) it gives the name; asked for the
// data root that holds it, the empty root, as the test's files lie under none.
const char* FileNameOfTest(const char* path, int32_t fullName) {
  if (!kvl::test::MemoryFiles().count(path)) return nullptr;
  return fullName ? path : "";
}

// A flat quad of water as a dynamic mesh over its own texture, the way the game's water is drawn.
struct WaterPool {
  sDTextureName name{"water.tga", 3, 0};
  sDTextureSet textures{};
  sDSubMesh sub{};
  tag_sDMeshSet set{};
  bool Make(float x0, float z0, float x1, float z1) {
    textures.textureCount = 1;
    textures.names = &name;
    textures.folder = "Data:Generic:Dynamic:Textures";
    sub.flags = DSUBMESH_NORMALS_UNCOUNTED;
    sub.numVertices = sub.numUVs = sub.numNormals = 4;
    sub.numFaces = 2;
    sub.numFaceSets = 1;
    sub.numTextures = 1;
    sub.tail.box = {{x0, -1, z0}, {x1, 1, z1}};
    set.numSubMeshes = 1;
    set.subMeshes = &sub;
    if (!DMCreateMesh(&set, &textures, "WaterPool", DMBUILD_IDENTITY_LISTS)) return false;
    const float xs[4] = {x0, x1, x1, x0}, zs[4] = {z0, z0, z1, z1}, us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int v = 0; v < 4; ++v) {
      set.positions[0].x[v] = xs[v], set.positions[0].y[v] = 0.4f, set.positions[0].z[v] = zs[v];
      set.uvs[v] = us[v], set.uvs[4 + v] = vs[v];
      set.normals[v] = {0, 1, 0};
    }
    set.faces[0] = {0, {0, 2, 1}};
    set.faces[1] = {0, {0, 3, 2}};
    sFaceSet& faces = set.subMeshes[0].faceSets[0];
    faces = sFaceSet{};
    faces.p_Texture = set.model->p_Textures;
    faces.us_NumFaces = 2;
    faces.us_LastVertex = 3;
    set.model->s_Box = sub.tail.box;
    const int16_t low[2] = {static_cast<int16_t>(z0 / 10), static_cast<int16_t>(x0 / 10)};
    const int16_t high[2] = {static_cast<int16_t>(z1 / 10), static_cast<int16_t>(x1 / 10)};
    DMEnableMeshRender(&set, low, high);
    return true;
  }
};

// The newest frame the window dumped into the folder, copied to `name` beside it.
void KeepLastDump(const fs::path& folder, const char* name) {
  fs::path last;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("frame-", 0) == 0 && entry.path() > last) last = entry.path();
  ASSERT_FALSE(last.empty()) << folder;
  fs::copy_file(last, folder / name, fs::copy_options::overwrite_existing);
}

// The weather's timer in 31 ms steps, one a call: the bolts' held shapes renew the same way in
// every run, however fast the renderer draws.
uint64_t StepTimer() {
  static uint64_t now = 1000000;
  return now += 31000;
}

// The child: draws the scene in fine weather, then when the weather has turned to rain with
// lightning, keeping a frame of each as "fine.bmp" and "rain.bmp" in the folder KVL_SCENE_FRAMES
// names.
TEST(ParkScene, Child) {
  const char* out = std::getenv("KVL_SCENE_FRAMES");
  if (!out) GTEST_SKIP() << "run by ParkScene.BothRenderersDrawIt";
  const char* api = std::getenv("KVL_ENGINE_TEST_API");
  const bool vulkan = api && std::strcmp(api, "vulkan") == 0;
  kvl::Config& config = kvl::config();
  config.dumpFolder = out;
  config.edition = "kvl";
  kvl::gfx::Request(vulkan ? kvl::gfx::Api::Vulkan : kvl::gfx::Api::OpenGL);
  Rect bounds{0, 0, kHeight, kWidth};
  const unsigned char title[] = "\x04" "park";
  GrafPort* port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
  ASSERT_NE(port, nullptr);
  ASSERT_NE(IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr), nullptr);
  ASSERT_EQ(DDraw_Init(port, kWidth, kHeight, 32, 0, 0), 1);
  ASSERT_EQ(RenderSystem_Init(1), 1);
  kvl::test::MemoryModels files;
  AddFiles(files);
  gFileName = FileNameOfTest;

  testing::internal::CaptureStderr();
  ASSERT_EQ(EngineAdd_Init(4, 154083942, nullptr), 1);
  testing::internal::GetCapturedStderr();
  gei_MapWho->Init(16, 16);
  BuildGeometryTables(4096);  // as the game's start-up builds them
  Rain_SeedRandom(1234);
  gRainMicros = StepTimer;

  // The ground.
  tag_sV3E2Header* land = LoadV3E2Header("land.md2", 2);
  ASSERT_NE(land, nullptr);
  land->ul_Flags |= MODEL_HFIELD;
  CMesh terrain;
  ASSERT_EQ(terrain.Init(land), 1);
  // The theme's sky.
  ASSERT_EQ(gei_Sky->SkyLoad("park"), 1);
  ASSERT_NE(gei_Sky->mTextures[SKY_RING], nullptr);
  // A pool of water.
  WaterPool water;
  ASSERT_TRUE(water.Make(100, 20, 140, 60));
  // A ride of 2 x 2 cells, closed for a breakdown: its fence raised.
  tag_sMesh* rideMesh = LoadMesh("ride.md2", nullptr, 0, 0, 0);
  ASSERT_NE(rideMesh, nullptr);
  SetMeshPosition(rideMesh, 72, 0, 32);
  SetWorldBoundingArea(rideMesh->model, rideMesh->model);  // as a ride placed over its cells
  tag_sRideAnimSet type{}, ride{};
  kvl::kit::WeatherBalance calm;
  auto shape = std::make_unique<RideShape>();
  shape->width = shape->height = 2;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      shape->cells[r][c] = {1, static_cast<uint8_t>((r == 1 ? 0x1 : 0x10) | (c == 1 ? 0x4 : 0x40))};
  BuildHoardingMeshes("data:levels:park", &type, shape.get(), nullptr, 0);
  ASSERT_TRUE(type.flags & HOARD_HAS_MESH);
  ASSERT_EQ(InstanceHoardings(&type, &ride), 1);
  ride.mesh = rideMesh;
  ride.cellMin = {3, 7};
  ride.cellMax = {4, 8};
  const int16_t low[2] = {3, 7}, high[2] = {4, 8};
  EnableMeshDraw(rideMesh, low, high);
  ActivateHoardings(&ride, 2);
  SetRideHoardingLevel(&ride, 1);
  // A visitor on the path in front of the ride.
  SSpriteEngineData look;
  ASSERT_EQ(look.Init("visitor.tga"), 1);
  SSpriteGameData visitor;
  visitor.mFrame = &look;
  visitor.mX = 72, visitor.mY = 0, visitor.mZ = 24;
  visitor.mSize = 0.3f;
  visitor.mColour = 0xFFFFFFFF;
  visitor.mFlags = SPRITE_ON_TERRAIN;
  CSpriteList visitors;
  ASSERT_NE(visitors.Init(1), nullptr);
  visitors.mSprites[0] = &visitor;
  visitors.mCount = 1;
  ASSERT_EQ(gei_MapWho->Link(7, 2, 7, 2, &visitors, 0), 1);
  GlobalDiffuse[0] = GlobalDiffuse[1] = GlobalDiffuse[2] = GlobalDiffuse[3] = 1;  // white light (a, r, g, b)

  // The park's weather, fine at first.
  CMessageCentre::Destroy();
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  world->mMap.Init();
  world->mMacroAI.Init();
  world->SeedRand(12345);
  kvl::kit::SamText balance;
  kvl::kit::WeatherSam(balance, calm);
  std::string text = balance.Render();
  ASSERT_EQ(gMainBalance.Parse("scene balance", text.data(), LOAD_REPLACE), 1);
  CWeather* weather = MakeThing<CWeather>();
  ASSERT_NE(weather, nullptr);
  weather->SetQuality(100);

  // The camera on the near edge of the park, looking in.
  for (int i = 0; i < 16; ++i) gei_InternalViewMatrix[0].m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
  gei_InternalViewMatrix[0].m[12] = 80, gei_InternalViewMatrix[0].m[13] = 6, gei_InternalViewMatrix[0].m[14] = -20;
  gei_ProjectionMatrix.Projection(1, 500, 60);
  PreprocessMatrices();
  auto frame = [&] {
    gei_System.ms_Flags |= SYSTEM_SCENECHANGED;
    gei_ErrorHandler.Clear();
    ASSERT_EQ(RenderSystem_Render(), 0);
    EXPECT_EQ(gei_ErrorHandler.mCount, 0);
    ASSERT_EQ(RenderSystem_FlipScreen(), 1);
  };
  msl_srand(777);
  const int nextShared = msl_rand();
  msl_srand(777);
  for (int i = 0; i < 4; ++i) frame();
  KeepLastDump(out, "fine.bmp");
  // Now it pours: the drops build up over a few turns, and a bolt strikes where the camera looks.
  weather->SetQuality(1);
  for (int turn = 0; turn < 8; ++turn) weather->UpdateTurn();
  weather->mLightningCountdown = 0;
  weather->UpdateTurn();
  ASSERT_GT(gei_Rain->md_Drops, 0);
  ASSERT_GE(gei_Rain->md_LightningsUsed, 1);
  gei_Rain->ms_Bolts[0].ms_Start = {95, 0, 70};
  gei_Rain->ms_Bolts[0].ms_End = {100, 60, 75};
  frame();
  frame();
  KeepLastDump(out, "rain.bmp");
  // Drawing the frames took nothing from the game's shared generator.
  EXPECT_EQ(msl_rand(), nextShared);

  gei_MapWho->Unlink(7, 2, 7, 2, &visitors);
  world->DeleteAllThings();
  gWorld = nullptr;
  gWorldMap = nullptr;
  CMessageCentre::Destroy();
  DestroyHoardingMeshes(&ride);
  DestroyHoardingMeshes(&type);
  ClosedownRideHoardings();
  DisableMeshDraw(rideMesh, low, high);
  DMFreeMesh(&water.set);
  terrain.Close();
  FreeV3E2Header(land);
  EXPECT_EQ(EngineAdd_Close(), 1);
  EXPECT_EQ(RenderSystem_Close(), 1);
  EXPECT_EQ(DDraw_Close(), 1);
  gRainMicros = KellsUtilities::UTimer::GetAbsolute;
}

// Pixels of the area (every second one) near a colour, its hue and brightness within `tolerance` a
// channel.
int Near(const kvl::test::FrameShot& shot, int x0, int y0, int x1, int y1, Rgba c, int tolerance) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const uint8_t* p = shot.At(x, y);
      n += std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
    }
  return n;
}
// Pixels of the area (every second one) of a colour's hue, however bright the light made them.
int OfHue(const kvl::test::FrameShot& shot, int x0, int y0, int x1, int y1, Rgba c) {
  int n = 0;
  const float cs = static_cast<float>(c.r + c.g + c.b);
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const uint8_t* p = shot.At(x, y);
      const float sum = static_cast<float>(p[0] + p[1] + p[2]);
      if (sum < 60) continue;
      const float d = std::fabs(p[0] / sum - c.r / cs) + std::fabs(p[1] / sum - c.g / cs) + std::fabs(p[2] / sum - c.b / cs);
      n += d < 0.06f;
    }
  return n;
}
// Pixels of the two frames more than `tolerance` apart in some channel.
int Differing(const kvl::test::FrameShot& a, const kvl::test::FrameShot& b, int tolerance) {
  int n = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      n += std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance || std::abs(p[2] - q[2]) > tolerance;
    }
  return n;
}

// Both renderers draw the park: the sky's rows in the sky pictures' colour, the ground lit grass, the
// fence raised round the ride where the camera looks, the visitor before it, the water to the right;
// when the weather turns, rain streaks and a white bolt. The OpenGL and Vulkan frames agree.
TEST(ParkScene, BothRenderersDrawIt) {
  kvl::test::TempDir dir;
  std::map<std::string, kvl::test::FrameShot> fine, rain;
  for (const char* api : {"opengl", "vulkan"}) {
    const fs::path folder = dir / api;
    fs::create_directories(folder);
    const kvl::test::ChildResult r = kvl::test::RunFreshChild(
        "ParkScene.Child", {{"KVL_SCENE_FRAMES", folder.string()}, {"KVL_ENGINE_TEST_API", api}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out << r.err;
    fine[api] = kvl::test::LoadFrameShot(folder / "fine.bmp");
    rain[api] = kvl::test::LoadFrameShot(folder / "rain.bmp");
    ASSERT_EQ(fine[api].w, kWidth) << api;
    ASSERT_EQ(rain[api].w, kWidth) << api;
  }
  // The engine keeps textures at four bits a channel.
  auto stepped = [](Rgba c) { return Rgba{uint8_t((c.r >> 4) * 17), uint8_t((c.g >> 4) * 17), uint8_t((c.b >> 4) * 17), 255}; };
  for (const char* api : {"opengl", "vulkan"}) {
    const kvl::test::FrameShot& f = fine[api];
    const kvl::test::FrameShot& w = rain[api];
    // The sky: the ring in its picture's colour round the horizon, and above it the cloud layers
    // in the colour picture's (its 4-bit steps with the half step the engine adds).
    EXPECT_GE(Near(f, 0, 60, kWidth, 170, stepped(kSky), 4), 320 * 55 * 98 / 100) << api;
    EXPECT_GE(Near(f, 0, 4, kWidth, 30, {0x48, 0x88, 0xC8, 255}, 10), 320 * 13 * 85 / 100) << api;
    // The ground in the lower corners: lit grass.
    EXPECT_GE(OfHue(f, 0, 400, 120, 480, kGrass), 60 * 40 * 95 / 100) << api;
    EXPECT_GE(OfHue(f, 520, 400, 640, 480, kGrass), 60 * 40 * 95 / 100) << api;
    // The ride's fence, raised, where the camera looks, in its texture's colour under the white
    // light; the visitor before it; the water to the right.
    EXPECT_GE(Near(f, 240, 220, 400, 300, stepped(kFence), 4), 80 * 40 * 98 / 100) << api;
    EXPECT_GE(Near(f, 140, 312, 198, 348, stepped(kVisitor), 4), 29 * 18 * 95 / 100) << api;
    EXPECT_GE(OfHue(f, 600, 302, 640, 318, kWater), 20 * 8 * 9 / 10) << api;
    // Fine weather draws no rain and no bolt; the storm draws both.
    EXPECT_EQ(Near(f, 0, 0, kWidth, kHeight, {255, 255, 255, 255}, 24), 0) << api;
    EXPECT_GE(Near(w, 0, 0, kWidth, kHeight, {255, 255, 255, 255}, 24), 300) << api << ": no bolt";
    int streaks = 0;
    for (int y = 60; y < 170; ++y)
      for (int x = 0; x < 400; ++x) streaks += !std::equal(f.At(x, y), f.At(x, y) + 3, w.At(x, y));
    EXPECT_GE(streaks, 40) << api << ": no rain";
  }
  // The renderers agree: the same frame within a little rounding at the edges.
  EXPECT_LE(Differing(fine["opengl"], fine["vulkan"], 24), kWidth * kHeight / 200);
  EXPECT_LE(Differing(rain["opengl"], rain["vulkan"], 24), kWidth * kHeight / 100);
}

}  // namespace
