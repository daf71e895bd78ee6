// The lobby's own work in one frame of the theme islands: CLBLobby::Tick and Render with ten
// islands (each with rain, lightning and a flying-mesh group of 20) and the lobby-objects setting at
// 100, a player logged in and the camera circling; time per frame against the 31 ms step. The whole
// frame, drawing and presenting included, is lobby_frame_bench's.
#include <cstdio>

#include "bench/bench_timing.h"
#include "engine/terrain/rain.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_islands.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_view.h"
#include "game/save/user_info.h"
#include "game/shell/shell_balance.h"

int main() {
  gOptionsBalance.SetInt(OPTIONS_LOBBYOBJECTS, 100);
  Rain_Init();
  UserInfo()->mCurrentSlot = static_cast<EFSUserInfoGameUser>(0);
  gLobby = new CLBLobby;
  gLobby->Init();
  gLobby->mGlobals->mSpinSpeed = 0.01f;
  gLobby->mGlobals->mSpinRadius = 40;
  gLobby->mGlobals->mVerticalOffset = 12;
  CLBScreenComponentThemeIslands* screen = gLobbyScreens->mThemeIslands;
  for (int i = 0; i < 10; ++i) {
    auto* island = new CLBIsland(screen, i, "jungle", "data:lobby:jungle", "jungle_isle", "jungle_gate",
                                 static_cast<float>(36 * i), s3DPoint{100.0f * static_cast<float>(i), 2, 500},
                                 u"Jungle", nullptr, nullptr, nullptr);
    island->mRainy = 1;
    island->mLightning = 1;
    island->Show();
    (new CLBFlyingMeshGroup(20, "data:lobby:birds", "gull", island->mPosition, s3DPoint{50, 20, 50}, 1.0f, 500.0f))
        ->Show();
  }
  screen->mCurrentIsland = screen->IslandAt(0);
  const int frames = 2000;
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
  return 0;
}
