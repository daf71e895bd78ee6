// A kit park drawn by the frame render on a real context under Xvfb (KVL_ENGINE_TEST_API=vulkan:
// the Vulkan renderer, so both renderers must give the same lit colour): a 16 x 16 terrain with a
// ride base, two box meshes, ambient light, rain and a bolt, presented at 1024 x 768 and read back.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/opengl.h"
#include "engine/scene/engine_add.h"
#include "engine/scene/mesh.h"
#include "engine/terrain/map_who.h"
#include "engine/terrain/rain.h"
#include "platform/gfx.h"
#include "platform/gl_entry.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "tests/engine/v3e2_support.h"
#include "tests/host/fresh_process.h"
#include "tests/kit/models.h"
#include "tests/kit/pictures.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

bool Vulkan() {
  const char* api = std::getenv("KVL_ENGINE_TEST_API");
  return api && std::strcmp(api, "vulkan") == 0;
}

struct Shot {
  explicit Shot(const std::filesystem::path& path) : surface(SDL_LoadBMP(path.string().c_str())) {}
  ~Shot() {
    if (surface) SDL_DestroySurface(surface);
  }
  SDL_Color At(int x, int y) const {
    SDL_Color c = {0, 0, 0, 0};
    SDL_ReadSurfacePixel(surface, x, y, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  SDL_Surface* surface;
};

TEST(ParkFrame, KitParkIsDrawnWithItsMeshLit) {
  // The platform makes one game window a process: a run after another in this process (a repeated
  // run) takes a fresh one.
  if (kvl::MainWindow() && kvl::test::RanInFreshProcess()) return;
  kvl::test::TempDir dir;
  kvl::Config& config = kvl::config();
  config.dumpFolder = dir / "frames";
  config.edition = "kvl";
  kvl::gfx::Request(Vulkan() ? kvl::gfx::Api::Vulkan : kvl::gfx::Api::OpenGL);
  Rect bounds{0, 0, kHeight, kWidth};
  const unsigned char title[] = "\x04" "park";
  GrafPort* port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
  ASSERT_NE(port, nullptr);
  ASSERT_NE(IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr), nullptr);
  ASSERT_EQ(DDraw_Init(port, kWidth, kHeight, 32, 0, 0), 1);
  ASSERT_EQ(RenderSystem_Init(1), 1);
  kvl::test::MemoryModels models;
  testing::internal::CaptureStderr();
  ASSERT_EQ(EngineAdd_Init(4, 154083942, nullptr), 1);
  testing::internal::GetCapturedStderr();

  models.Add("land.md2", kvl::kit::RideBaseTerrainModel(16, 16, {{7, 7}}));
  models.Add("box.md2", kvl::kit::BoxRideModel({2, 2, 2}));
  for (auto& [name, bytes] : kvl::kit::WeatherPictures()) models.Add(name, bytes);
  tag_sV3E2Header* land = LoadV3E2Header("land.md2", 2);
  tag_sV3E2Header* box = LoadV3E2Header("box.md2", 2);
  ASSERT_TRUE(land && box);
  land->ul_Flags |= MODEL_HFIELD;
  CMesh terrain, first, second;
  ASSERT_EQ(terrain.Init(land), 1);
  ASSERT_EQ(first.Init(box), 1);
  ASSERT_EQ(second.Init(box), 1);
  CMatrix place;
  for (int i = 0; i < 16; ++i) place.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
  place.m[12] = 40, place.m[13] = 0, place.m[14] = 30;
  second.SetLocalMatrix(1, place);
  // The first box stands in front of the camera in the world list; the second in its cell.
  ASSERT_EQ(gei_MapWho->Link(&first, 0x70), 1);
  ASSERT_EQ(gei_MapWho->Link(4, 3, 4, 3, &second, 0), 1);
  GlobalDiffuse[0] = 1, GlobalDiffuse[1] = 0.8f, GlobalDiffuse[2] = 0.5f, GlobalDiffuse[3] = 0.2f;
  ASSERT_EQ(gei_Rain->GameLoad(), 1);
  gei_Rain->SetRaindrops(300);
  gei_Rain->AddLightning({-6, 8, 14}, {-6, -1, 14}, 10000, 1);

  // The camera 8 units before the first box, looking along +z.
  for (int i = 0; i < 16; ++i) gei_InternalViewMatrix[0].m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
  gei_InternalViewMatrix[0].m[12] = 1, gei_InternalViewMatrix[0].m[13] = 1, gei_InternalViewMatrix[0].m[14] = -8;
  gei_ProjectionMatrix.Projection(1, 500, 60);
  PreprocessMatrices();
  gei_ErrorHandler.Clear();
  ASSERT_EQ(RenderSystem_Render(), 0);
  EXPECT_EQ(gei_ErrorHandler.mCount, 0);
  ASSERT_EQ(RenderSystem_FlipScreen(), 1);

  int dumped = 0;
  for (const auto& entry : std::filesystem::directory_iterator(config.dumpFolder)) dumped += entry.is_regular_file();
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04d.bmp", dumped - 1);
  Shot shot(config.dumpFolder / name);
  ASSERT_NE(shot.surface, nullptr);
  // The box's face at the centre has the ambient colour: red over green over blue.
  const SDL_Color c = shot.At(kWidth / 2, kHeight / 2);
  EXPECT_GT(c.r, c.g) << int(c.r) << " " << int(c.g) << " " << int(c.b);
  EXPECT_GT(c.g, c.b) << int(c.r) << " " << int(c.g) << " " << int(c.b);
  EXPECT_GT(c.r, 60);

  gei_MapWho->Unlink(&first, 0x70);
  gei_MapWho->Unlink(4, 3, 4, 3, &second);
  first.Close();
  second.Close();
  terrain.Close();
  FreeV3E2Header(box);
  FreeV3E2Header(land);
  EXPECT_EQ(EngineAdd_Close(), 1);
  EXPECT_EQ(RenderSystem_Close(), 1);
  EXPECT_EQ(DDraw_Close(), 1);
}

}  // namespace
