#include <SDL3/SDL_hints.h>

#include <cstdlib>

#include "launcher/config.h"
#include "launcher/log.h"
#include "launcher/log_file.h"
#include "launcher/startup.h"

namespace kvl::launcher {

bool ChooseStartMode(const StartupOptions& options, StartMode& mode, int& exitCode) {
  auto refuse = [&](const char* message) {
    LogRawF("%s", message);
    exitCode = 2;
    return false;
  };
  if (!options.importPaths.empty()) {
    if (options.verify) return refuse("launcher: --import and --verify are separate runs\n");
    if (options.gameGiven || !options.playEdition.empty())
      return refuse("launcher: --import fills the launcher's data folder and exits; it takes no --game or --play\n");
    mode = StartMode::Import;
    return true;
  }
  if (options.verify) {
    if (options.gameGiven || !options.playEdition.empty())
      return refuse("launcher: --verify checks the launcher's data folder and exits; it takes no --game or --play\n");
    mode = StartMode::Verify;
    return true;
  }
  if (!config().background) SDL_SetHint("SDL_MAC_BACKGROUND_APP", "0");
  if (!options.gameAppTest.empty()) {
    mode = StartMode::GameAppTest;
    return true;
  }
  if (!config().gameFolder.empty()) {
    if (!options.playEdition.empty() || !options.dataFolder.empty())
      return refuse(
          "launcher: --data and --play start from the launcher's data folder; --game names the game itself\n");
    mode = StartMode::GameFolder;
    return true;
  }
  mode = StartMode::DataFolder;
  return true;
}

}  // namespace kvl::launcher

int LauncherMain(int argc, char** argv) {
  using namespace kvl::launcher;
  kvl::EnsureScrubIdentity();
  kvl::Config& settings = kvl::config();
  if (const char* gameDir = getenv("KVL_GAME_DIR")) settings.gameFolder = gameDir;
  StartupOptions options;
  const int parsed = ParseCommandLine(argc, argv, options);
  if (parsed != kGoOn) return parsed;
  RegisterSamTables();
  StartMode mode = StartMode::DataFolder;
  int exitCode = 0;
  if (!ChooseStartMode(options, mode, exitCode)) return exitCode;
  return RunStartMode(mode, options);
}
