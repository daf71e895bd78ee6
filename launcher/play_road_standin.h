// Stand-ins for what the play road asks of the online client, content overlays, language packs,
// start-up window, launcher settings, sound device and data-folder road, until those land.
#pragma once

#include <SDL3/SDL_video.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/config.h"

namespace kvl::ui {

struct OnlineServerChoice {
  std::string host;
  std::string source;
  std::vector<std::string> passedOver;
  std::string Describe() const { return source; }
};
OnlineServerChoice ChooseOnlineServer(const std::string& commandLine, const std::string& setting,
                                      const std::string& found);

// "game-running.lock" in a user folder, held while a game runs.
struct GameFileLock {
  bool held = false;
  int fd = -1;
  bool Take(const std::filesystem::path& userFolder, int milliseconds);
  void Release();
};

}  // namespace kvl::ui

namespace kvl::online::loom {
void SetServer(const std::string& host);
}

namespace kvl {
struct SoundDevice {
  static void StopWatchers();
};
}  // namespace kvl

namespace kvl::launcher {
void UsePacks(const std::string& packsFolder);
void StartGame();
void ApplyAppIcon(const std::string& folder, SDL_Window* window);
// Opens the importer on a data folder; false with the reason when it cannot.
bool OpenDataFolder(const std::string& dataFolder, std::string& error);
// The data-folder road: below 0 asks for the game, anything else is the run's result.
int ChooseFromDataFolder(Config& settings, StartupOptions& options);
}  // namespace kvl::launcher
