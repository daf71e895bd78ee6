// The lobby's own work in one frame of the theme islands: CLBLobby::Tick and Render with ten
// islands (each with rain, lightning and a flying-mesh group of 20) and the lobby-objects setting at
// 100, a player logged in and the camera circling; time per frame against the 31 ms step. The lobby,
// its sea and the islands' models come from a kit game folder in TMPDIR (or /tmp), removed afterwards,
// and the lobby reads them as the program does. The whole frame, drawing and presenting included, is
// lobby_frame_bench's.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "engine/terrain/rain.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_islands.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_view.h"
#include "game/save/file_paths.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/shell_balance.h"
#include "game/view/engine_files.h"
#include "game/world/height_field.h"
#include "host/code_pages.h"
#include "host/game_paths.h"
#include "tests/kit/lobby_files.h"

int main() {
  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path folder = fs::path(tmp ? tmp : "/tmp") / ("lobby_islands_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder / "user");
  kvl::config().userFolder = folder / "user";
  kvl::config().gameFolder = folder / "game";
  kvl::PackDirs().clear();
  kvl::SetGameCodePage(0);

  // Ten themes, an island each, every one rainy, with lightning and a flock of 20 gulls.
  constexpr int kIslands = 10, kFlock = 20;
  kvl::kit::GameData data;
  std::vector<std::pair<std::string, kvl::kit::ThemeDescriptor>> themes;
  for (int i = 0; i < kIslands; ++i) {
    const std::string name = "theme" + std::to_string(i);
    kvl::kit::ThemeDescriptor theme;
    theme.Island(i, "data\\lobby\\" + name, name + "_isle", name + "_gate", "Theme " + std::to_string(i), 36.0f * i, 2)
        .Rainy(1)
        .Lightning(1)
        .FlyingMesh("data\\lobby\\birds", "gull", kFlock, 50, 20, 50, 1.0f);
    themes.emplace_back(name, theme);
    gGame.AddThemeName(name.c_str());
  }
  kvl::kit::AddLobby(data, kvl::kit::StandardLobby(), themes);
  data.Model("data:lobby:birds:gull.md2", kvl::kit::LobbyModel("gull"));
  data.WriteGameFolder(kvl::config().gameFolder);

  // As the game's start-up: the engine's allocator and files, and the game's data folders.
  InstallEngineFileCallbacks();
  FS_ReadRegistry();
  gOptionsBalance.SetInt(OPTIONS_LOBBYOBJECTS, 100);
  Rain_Init();
  UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);
  gLobby = new CLBLobby;
  gLobby->Init();
  CLBScreenComponentThemeIslands* screen = gLobbyScreens->mThemeIslands;
  // What the frames are to draw: the lobby's descriptor, its sea, and every island with its model.
  BenchCheck(gLobby->mGlobals->mSpinRadius == 40, "the lobby descriptor was not read (spin radius %g)",
             gLobby->mGlobals->mSpinRadius);
  BenchCheck(gHeightfieldHeader != nullptr, "the lobby's sea (its terrain model) was not loaded");
  BenchCheck(screen->IslandCount() == kIslands, "%d islands, not %d", screen->IslandCount(), kIslands);
  for (int i = 0; i < screen->IslandCount(); ++i) {
    const CLBIsland* island = screen->IslandAt(i);
    BenchCheck(island->mIslandMesh && island->mIslandMesh->RootMatrix() && island->mGateMesh &&
                   island->mGateMesh->RootMatrix(),
               "island %s has no model", island->Name());
    BenchCheck(island->mRainy == 1 && island->mLightning == 1, "island %s has no weather", island->Name());
  }
  screen->mCurrentIsland = screen->IslandAt(0);
  const int frames = BenchSize(2000, 200);
  const double seconds = BestOf(5, [&] {
    for (int f = 0; f < frames; ++f) {
      gLobby->Tick();
      gLobby->Render();
    }
  });
  std::printf("lobby islands: %.3f ms a frame (the step is 31 ms)\n", seconds * 1000.0 / frames);
  gLobby->Close();
  delete gLobby;
  gLobby = nullptr;
  fs::remove_all(folder);
  return BenchStatus();
}
