// Stand-ins for the start-up's modes until the dispatch, the data-folder road and the balance-table
// registry are built: each mode only says what it would do.
#include <string>

#include "launcher/config.h"
#include "launcher/log.h"
#include "launcher/startup.h"

void RegisterSamTables() {}

namespace kvl::launcher {

std::string IconDataFolder(const std::string& dataFolder) { return dataFolder; }

int RunStartMode(StartMode mode, const StartupOptions& options) {
  std::string what;
  switch (mode) {
    case StartMode::Import:
      what = "the command-line import of " + std::to_string(options.importPaths.size()) + " path(s)";
      break;
    case StartMode::Verify:
      what = "the command-line verify of the data folder";
      break;
    case StartMode::GameAppTest:
      what = "the game-app test of " + options.gameAppTest;
      break;
    case StartMode::GameFolder:
      what = "the game from " + config().gameFolder.string();
      break;
    case StartMode::DataFolder:
      what = options.playEdition.empty() ? "the launcher window on the data folder"
                                         : "the data folder's " + options.playEdition + " edition (--play)";
      break;
  }
  Log("launcher: this build stops after reading its settings; it would run %s", what.c_str());
  return 0;
}

}  // namespace kvl::launcher
