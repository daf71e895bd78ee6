// The park's ground without a GL context: a 128 x 128 terrain chosen, textured from the landscape
// and batched per frame onto a back end that draws nothing, with the sky and its cloud shadows; and how
// many 64 x 64 ground tiles one ground-cache run makes inside its 3 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/bench_timing.h"
#include "engine/core/engine_util.h"
#include "engine/terrain/proc_texture.h"
#include "engine/terrain/sky.h"
#include "tests/engine/recording_frame.h"
#include "tests/engine/terrain_fixture.h"
#include "tests/kit/ground_sky.h"

int main() {
  // The game installs the engine's memory callbacks at start-up; the ground's textures need them.
  gMalloc = [](uint32_t bytes) { return std::calloc(1, bytes); };
  gFree = [](void*& block) {
    std::free(block);
    block = nullptr;
  };
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kvl-terrain-bench";
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> land = kvl::kit::Landscape(kvl::kit::PlainLandscape(128, 128));
  const std::string path = (folder / "base.lnd").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(land.data()), land.size());

  gei_System.ms_Memory = 0x40000000;
  gei_TextureSettings.mMemoryGranted = 64 << 20;
  gei_Display.md_ScreenWidth = gei_Display.md_WindowWidth = 1024;
  gei_Display.md_ScreenHeight = gei_Display.md_WindowHeight = 768;
  gei_Display.md_Flags = 0x10000;  // cloud shadows
  TerrainFixture t(128, 128);
  for (int i = 0; i < 129 * 129; ++i) t.heights[i] = float((i * 37) % 11) * 0.2f;
  CHField field;
  field.InitField(t.record, nullptr, 0);
  field.LoadProcTextures(path.c_str(), 64);
  CSky sky;
  sky.Init();
  PlaceCamera({64, 40, -10}, {64, 0, 50});
  RecordingFrame window;
  window.back.mKeep = false;

  // Each frame ends as the window does: what waits for the end is drawn too.
  int64_t drawn = 0;
  const auto draw = [&] {
    gei_System.ms_Flags = SYSTEM_SCENECHANGED | SYSTEM_LIGHTSCHANGED | 0x100;
    window.NewWindow(true);
    field.DivideAndConquer();
    field.Prepare();
    sky.Prepare();
    sky.Render();
    field.Execute();
    field.DrawSkyShadow();
    window.Flush();
    drawn = window.back.mCount;
  };
  const double frame = BestOf(20, draw);
  // One more frame, kept: the ground must be there, thousands of triangles of it before the camera.
  window.back.mKeep = true;
  draw();
  int64_t triangles = 0;
  for (const RecordingFrame::Record& r : window.Drawn()) triangles += r.primitive.md_NumIndices / 3;
  if (drawn == 0 || triangles < 1000) {
    std::fprintf(stderr, "terrain_bench: the ground was not drawn (%lld primitives, %lld triangles)\n",
                 static_cast<long long>(drawn), static_cast<long long>(triangles));
    return 1;
  }
  std::printf("terrain frame (no GL): %.2f ms against 16.7 ms, %lld primitives of %lld triangles\n", frame * 1000,
              static_cast<long long>(drawn), static_cast<long long>(triangles));

  CProcTextureHandler* handler = field.mProcHandler;
  std::vector<uint32_t> tile(64 * 64);
  const double one = BestOf(20, [&] { handler->mLandscape->generate_tile(tile.data(), 10, 10, nullptr); });
  BenchCheck(std::any_of(tile.begin(), tile.end(), [](uint32_t p) { return p != 0; }), "generate_tile made no pixel");
  std::printf("generate_tile 64 x 64: %.3f ms\n", one * 1000);
  PortGroundClear();
  for (uint32_t key = 0; key < 400; ++key) PortGroundAsk((key / 20) * 256 + key % 20, nullptr, 100);
  PortGroundRun(handler);
  BenchCheck(gPortGroundJobsRun > 0, "the ground-cache run made no tile");
  std::printf("one ground-cache run: %d tiles of 64 x 64 (pending %d)\n", gPortGroundJobsRun, gPortGroundPending);
  field.Close();
  std::filesystem::remove_all(folder);
  return BenchStatus();
}
