// One park frame at 1024 x 768 through the real engine (render and present): a kit park of 64 x 64
// cells under the theme's sky with 200 rides (every fourth closed behind its raised fence), 1,500
// visitor sprites and the weather's rain with a bolt, against the same window's frame with the view
// empty; seen from the park camera (the cells within the engine's usual reach) and from the free
// camera high above (every cell). Needs a display: run it under tests/support/xvfb-run.sh for llvmpipe (or lavapipe).
// Usage: park_frame_bench [frames] [opengl|vulkan] [a name to keep the checked frames under]
#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "engine/draw/direct_draw.h"
#include "engine/core/display.h"
#include "engine/scene/engine_add.h"
#include "engine/draw/light_manager.h"
#include "engine/terrain/map_who.h"
#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/scene/mesh.h"
#include "engine/models/mesh_load.h"
#include "engine/draw/opengl.h"
#include "engine/terrain/rain.h"
#include "engine/terrain/sky.h"
#include "engine/scene/sprite_manager.h"
#include "engine/core/system.h"
#include "game/view/mesh_instancing.h"
#include "game/view/mesh_wrappers.h"
#include "game/rides/ride_types.h"
#include "game/shell/shell_balance.h"
#include "game/world/ride_hoardings.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "base/config.h"
#include "base/game_switches.h"
#include "platform/gfx.h"
#include "platform/renderer_choice.h"
#include "platform/window.h"
#include "tests/engine/v3e2_support.h"
#include "tests/kit/models.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/pictures.h"

namespace {

namespace fs = std::filesystem;
using kvl::kit::Rgba;

constexpr int kWidth = 1024, kHeight = 768, kCells = 64, kRideColumns = 20, kRideRows = 10, kVisitors = 1500;
// Pictures at 4-bit steps, as the engine's textures keep them.
constexpr Rgba kSky{0x44, 0x88, 0xCC, 255};
constexpr Rgba kVisitor{0xFF, 0x77, 0x11, 255};

std::vector<uint8_t> Plain(int w, int h, Rgba c, int bits = 24) {
  return kvl::kit::Tga(w, h, bits, true, std::vector<Rgba>(static_cast<size_t>(w) * h, c));
}

// The full name when asked for it (flag set), else the data root that holds it: none for the bench's files.
const char* FileNameOfBench(const char* path, int32_t fullName) {
  if (!kvl::test::MemoryFiles().count(path)) return nullptr;
  return fullName ? path : "";
}

// Rides stand on cells (3i + 2, 3j + 4) to (3i + 3, 3j + 5).
bool OnARide(int column, int row) {
  return column >= 2 && column < 2 + 3 * kRideColumns && (column - 2) % 3 < 2 && row >= 4 && row < 4 + 3 * kRideRows &&
         (row - 4) % 3 < 2;
}

uint64_t gNow = 1000000;
uint64_t BenchMicros() { return gNow; }

void PlaceCamera(const _D3DVECTOR& eye, const _D3DVECTOR& target) {
  CMatrix view;
  view.View(eye, target, {0, 1, 0}, 0);
  view.Inverse();  // the engine keeps the camera's place and turn, not the world's
  gei_InternalViewMatrix[0] = view;
  gei_ProjectionMatrix.Projection(1, 900, 60);
  PreprocessMatrices();
}

struct Timing {
  double render = 0, present = 0, best = 1e9;
};

Timing Frames(int frames) {
  Timing t;
  for (int i = 0; i < frames; ++i) {
    gNow += 16700;
    gei_System.ms_Flags |= SYSTEM_SCENECHANGED;
    const auto start = std::chrono::steady_clock::now();
    gei_ErrorHandler.Clear();
    if (RenderSystem_Render() != 0) std::fprintf(stderr, "render failed\n");
    const auto drawn = std::chrono::steady_clock::now();
    RenderSystem_FlipScreen();
    const auto end = std::chrono::steady_clock::now();
    const double r = std::chrono::duration<double, std::milli>(drawn - start).count();
    const double p = std::chrono::duration<double, std::milli>(end - drawn).count();
    t.render += r / frames;
    t.present += p / frames;
    t.best = std::min(t.best, r + p);
  }
  return t;
}

void Print(const char* what, const Timing& t) {
  std::printf("%-12s %7.2f ms a frame (render %.2f + present %.2f), best %.2f\n", what, t.render + t.present, t.render,
              t.present, t.best);
}

struct Seen {
  int sky = 0, visitors = 0;
};

// One frame dumped and its pixels counted: the sky's colour in the top quarter and the visitors'
// anywhere. With `keep`, the frame is kept as `keep` with "-<name>.bmp" added.
Seen Check(const char* keep, const char* name) {
  kvl::Config& config = kvl::config();
  const fs::path folder = fs::temp_directory_path() / ("park_frame_bench_" + std::to_string(getpid()));
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  config.dumpFolder = folder;
  Frames(1);
  config.dumpFolder.clear();
  Seen seen;
  fs::path frame;  // the window numbers its dumps on from the last
  for (const auto& entry : fs::directory_iterator(folder, ignored)) frame = std::max(frame, entry.path());
  if (SDL_Surface* shot = SDL_LoadBMP(frame.string().c_str())) {
    if (SDL_Surface* rgb = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGB24)) {
      for (int y = 0; y < rgb->h; ++y)
        for (int x = 0; x < rgb->w; ++x) {
          const uint8_t* p = static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch + 3 * x;
          const auto near = [&](Rgba c) {
            return std::abs(p[0] - c.r) < 12 && std::abs(p[1] - c.g) < 12 && std::abs(p[2] - c.b) < 12;
          };
          seen.sky += y < rgb->h / 4 && near(kSky);
          seen.visitors += near(kVisitor);
        }
      SDL_DestroySurface(rgb);
    }
    SDL_DestroySurface(shot);
  }
  if (keep) fs::copy_file(frame, std::string(keep) + "-" + name + ".bmp", fs::copy_options::overwrite_existing, ignored);
  fs::remove_all(folder, ignored);
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : BenchSize(200, 3);
  const bool vulkan = argc > 2 && std::strcmp(argv[2], "vulkan") == 0;
  kvl::Config& config = kvl::config();
  config.edition = "kvl";
  kvl::gfx::Request(vulkan ? kvl::gfx::Api::Vulkan : kvl::gfx::Api::OpenGL);
  Rect bounds{0, 0, kHeight, kWidth};
  const unsigned char title[] = "\x05" "bench";
  GrafPort* port = NewCWindow(nullptr, &bounds, title, true, 0, nullptr, false, 0);
  if (!port || !IdxMakeOpenGLImplementation(DeviceKind{}, port, nullptr) || DDraw_Init(port, kWidth, kHeight, 32, 0, 0) != 1 ||
      RenderSystem_Init(1) != 1) {
    std::fprintf(stderr, "no window or renderer\n");
    return 1;
  }
  kvl::test::MemoryModels files;
  std::vector<std::pair<uint32_t, uint32_t>> rideCells;
  for (int j = 0; j < kRideRows; ++j)
    for (int i = 0; i < kRideColumns; ++i)
      for (int d = 0; d < 4; ++d) rideCells.emplace_back(3 * i + 2 + d % 2, 3 * j + 4 + d / 2);
  files.Add("land.md2", kvl::kit::RideBaseTerrainModel(kCells, kCells, rideCells));
  files.Add("ride.md2", kvl::kit::BoxRideModel({14, 9, 14}));
  for (auto& [name, bytes] : kvl::kit::WeatherPictures()) files.Add(name, bytes);
  files.Add("park:sky:sky.tga", Plain(32, 32, {255, 255, 255, 255}, 32));
  files.Add("park:sky:sky_rgb.tga", Plain(32, 32, kSky));
  files.Add("park:sky:sky_cyl.tga", Plain(64, 16, kSky));
  for (const char* name : {"Closed.tga", "Hoarding.tga", "Condemn.tga", "Upgrade.tga"})
    files.Add(std::string("data:levels:park:MiscMesh:textures:") + name, Plain(32, 32, {0xF0, 0xD0, 0x20, 255}));
  files.Add("visitor.tga", Plain(16, 32, kVisitor, 32));
  files.Add("grass.tga", Plain(16, 16, {0x30, 0xA0, 0x30, 255}));
  files.Add("ridebase.tga", Plain(16, 16, {0x80, 0x80, 0x80, 255}));
  gFileName = FileNameOfBench;
  if (EngineAdd_Init(4, 154083942, nullptr) != 1) return 1;
  gei_MapWho->Init(kCells, kCells);
  BuildGeometryTables(4096);
  Rain_SeedRandom(1234);
  gRainMicros = BenchMicros;
  GlobalDiffuse[0] = GlobalDiffuse[1] = GlobalDiffuse[2] = GlobalDiffuse[3] = 1;

  // The park camera above the near edge, looking in and down: the engine draws the cells within
  // its usual reach.
  PlaceCamera({320, 110, -40}, {320, 0, 230});

  Frames(10);
  const Timing empty = Frames(frames);

  // The park.
  tag_sV3E2Header* land = LoadV3E2Header("land.md2", 2);
  if (!land) return 1;
  land->ul_Flags |= MODEL_HFIELD;
  CMesh terrain;
  if (terrain.Init(land) != 1 || gei_Sky->SkyLoad("park") != 1) return 1;
  tag_sRideAnimSet type{};
  auto shape = std::make_unique<RideShape>();
  shape->width = shape->height = 2;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      shape->cells[r][c] = {1, static_cast<uint8_t>((r == 1 ? 0x1 : 0x10) | (c == 1 ? 0x4 : 0x40))};
  BuildHoardingMeshes("data:levels:park", &type, shape.get(), nullptr, 0);
  std::vector<tag_sRideAnimSet> rides(kRideColumns * kRideRows);
  for (int j = 0; j < kRideRows; ++j)
    for (int i = 0; i < kRideColumns; ++i) {
      tag_sRideAnimSet& ride = rides[j * kRideColumns + i];
      tag_sMesh* mesh = LoadMesh("ride.md2", nullptr, 0, 0, 0);
      if (!mesh) return 1;
      const int column = 3 * i + 2, row = 3 * j + 4;
      SetMeshPosition(mesh, 10.0f * column + 2, 0, 10.0f * row + 2);
      SetWorldBoundingArea(mesh->model, mesh->model);
      InstanceHoardings(&type, &ride);
      ride.mesh = mesh;
      ride.cellMin = {static_cast<int16_t>(row), static_cast<int16_t>(column)};
      ride.cellMax = {static_cast<int16_t>(row + 1), static_cast<int16_t>(column + 1)};
      const int16_t low[2] = {static_cast<int16_t>(row), static_cast<int16_t>(column)};
      const int16_t high[2] = {static_cast<int16_t>(row + 1), static_cast<int16_t>(column + 1)};
      EnableMeshDraw(mesh, low, high);
      ActivateHoardings(&ride, 2);
      if ((i + j) % 4 == 0) SetRideHoardingLevel(&ride, 1);
    }
  // The visitors, on the cells between the rides, sorted as the game sorts them: into sixteen
  // lists, one a block of a quarter of the park each way, each list linked over its block's cells.
  SSpriteEngineData look;
  if (look.Init("visitor.tga") != 1) return 1;
  constexpr int kBlock = kCells / 4;
  std::vector<SSpriteGameData> visitors(kVisitors);
  std::vector<SSpriteGameData*> byBlock[16];
  uint32_t seed = 99;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (SSpriteGameData& v : visitors) {
    int column, row;
    do {
      column = static_cast<int>(next() % kCells);
      row = static_cast<int>(next() % (3 * kRideRows + 8));
    } while (OnARide(column, row));
    v.mFrame = &look;
    v.mX = 10.0f * column + static_cast<float>(next() % 10), v.mY = 0, v.mZ = 10.0f * row + static_cast<float>(next() % 10);
    v.mSize = 0.3f;
    v.mColour = 0xFFFFFFFF;
    v.mFlags = SPRITE_ON_TERRAIN;
    byBlock[4 * (column / kBlock) + row / kBlock].push_back(&v);
  }
  CSpriteList lists[16];
  for (int b = 0; b < 16; ++b) {
    if (byBlock[b].empty()) continue;
    CSpriteList& list = lists[b];
    if (!list.Init(static_cast<int32_t>(byBlock[b].size()))) return 1;
    for (size_t k = 0; k < byBlock[b].size(); ++k) list.mSprites[k] = byBlock[b][k];
    list.mCount = static_cast<int32_t>(byBlock[b].size());
    const int x0 = kBlock * (b / 4), y0 = kBlock * (b % 4);
    gei_MapWho->Link(x0, y0, x0 + kBlock - 1, y0 + kBlock - 1, &list, 0);
  }
  // Pouring rain, as the weather sets it, and a bolt where the camera looks.
  gei_Rain->GameLoad();
  gei_Rain->SetRainType(1);
  gei_Rain->SetVelocity(2.5f);
  gei_Rain->SetWindParameters(0.4f, 0.5f);
  gei_Rain->SetRaindrops(600);
  gei_Rain->AddLightning({300, 0, 200}, {310, 90, 210}, 1000000, 1);

  Frames(10);
  const Timing park = Frames(frames);
  const Seen seenNear = Check(argc > 3 ? argv[3] : nullptr, "near");
  // The free camera high above, which draws every cell of the park.
  gPortFreeCamera = 1;
  PlaceCamera({320, 110, -40}, {320, 0, 230});
  Frames(10);
  const Timing whole = Frames(frames);
  const Seen seenWhole = Check(argc > 3 ? argv[3] : nullptr, "whole");
  gPortFreeCamera = 0;

  std::printf("park frame %d x %d on %s: %zu rides, %d visitors, %d raindrops\n", kWidth, kHeight,
              vulkan ? "Vulkan" : "OpenGL", rides.size(), kVisitors, gei_Rain->md_Drops);
  Print("empty view", empty);
  Print("park camera", park);
  Print("whole park", whole);
  std::printf("sky pixels in the top quarter %d and %d, visitor pixels %d and %d\n", seenNear.sky, seenWhole.sky,
              seenNear.visitors, seenWhole.visitors);
  // The work happened: the frames show the sky above and visitors below.
  if (seenNear.sky < kWidth * kHeight / 16 || seenNear.visitors < 500 || seenWhole.visitors < 500) {
    std::fprintf(stderr, "the park was not drawn\n");
    return 1;
  }
  EngineAdd_Close();
  RenderSystem_Close();
  DDraw_Close();
  return 0;
}
