// The whole lobby frame of the real program at 1024 x 768 on the display it is given (Xvfb with
// Mesa's llvmpipe when run through tests/support/xvfb-run.sh): the kit's game logs its player in,
// the islands screen circles the jungle island, and the game runs a short and a long number of
// passes. The difference of the two runs' times over the difference of their passes is one frame,
// start-up and shutdown left out. Each figure is the best of three. The runs must reach the
// islands screen and their pass limit, or nothing is reported.
// Usage: tests/support/xvfb-run.sh lobby_frame_bench [opengl|vulkan]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const int kShort = BenchSize(60, 30);
const int kLong = BenchSize(360, 60);

// A click on the first slot's name, at (1328, 119) of the 2048 x 1536 units, logs the kit player in.
const std::vector<std::string> kLogin = {"--click", "664,59@20"};

}  // namespace

int main(int argc, char** argv) {
  const std::string renderer = argc > 1 ? argv[1] : "opengl";
  if (getenv("DISPLAY") == nullptr) {
    fprintf(stderr, "no display: run it as tests/support/xvfb-run.sh %s\n", argv[0]);
    return 1;
  }
  kvl::test::TempDir dir;
  kvl::kit::GameData kit = kvl::kit::Minimal();
  kvl::kit::ThemeDescriptor jungle;
  jungle.Island(3, "data\\lobby\\jungle", "jungle_isle", "jungle_gate", "Jungle", 180, 2);
  kvl::kit::AddLobby(kit, kvl::kit::StandardLobby(), {{"jungle", jungle}});
  kit.WriteDataFolder(dir / "data", kvl::kit::Edition::Eur);
  fs::create_directories(dir / "data" / "saves" / "eur" / "save" / "users" / "1Kit");
  fs::create_directories(dir / "home");

  auto run = [&](int passes) {
    std::vector<std::string> args = {"--data", (dir / "data").string(), "--play", "eur", "--frames",
                                     std::to_string(passes), "--renderer", renderer, "--resolution", "1024x768",
                                     "--windowed", "--window-size", "1024x768"};
    args.insert(args.end(), kLogin.begin(), kLogin.end());
    fs::remove(dir / "data" / "logs" / "launcher.log");
    const auto start = std::chrono::steady_clock::now();
    const kvl::test::ChildResult r = kvl::test::RunChild(KVL_LAUNCHER_KIT_EXE, args,
                                                         {{"SDL_AUDIO_DRIVER", "dummy"},
                                                          {"HOME", (dir / "home").string()},
                                                          {"XDG_DATA_HOME", (dir / "xdg").string()},
                                                          {"KVL_GAME_DIR", ""}},
                                                         600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string log = kvl::test::ReadFile(dir / "data" / "logs" / "launcher.log");
    const bool reached = r.exitCode == 0 && log.find("stopping after " + std::to_string(passes) + " passes") !=
                                                std::string::npos;
    if (!reached) {
      fprintf(stderr, "the run of %d passes did not reach its limit (exit %d)\n%s\n", passes, r.exitCode,
              r.err.c_str());
      exit(1);
    }
    // The player logged in and the islands screen circled the jungle island: the frames measured are
    // the islands screen's, not the login panel's.
    if (log.find("lobby: islands screen, circling the jungle island") == std::string::npos) {
      fprintf(stderr, "the run of %d passes did not reach the islands screen\n%s\n", passes, log.c_str());
      exit(1);
    }
    return seconds;
  };
  double shortest = 1e30, longest = 1e30;
  for (int i = 0; i < BenchRuns(3); ++i) {
    shortest = std::min(shortest, run(kShort));
    longest = std::min(longest, run(kLong));
  }
  const double frame = (longest - shortest) / (kLong - kShort);
  printf("lobby frame, %s at 1024 x 768: %.2f ms (%d passes %.2f s, %d passes %.2f s)\n", renderer.c_str(),
         frame * 1000.0, kShort, shortest, kLong, longest);
  return 0;
}
