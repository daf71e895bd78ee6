#include "launcher/play_road_standin.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "launcher/log.h"
#include "launcher/updater.h"

namespace kvl::ui {

OnlineServerChoice ChooseOnlineServer(const std::string& commandLine, const std::string& setting,
                                      const std::string& found) {
  if (!commandLine.empty()) return {commandLine, "--online-server", {}};
  if (!setting.empty()) return {setting, "launcher.ini", {}};
  if (!found.empty()) return {found, "online.txt", {}};
  return {online::kBuiltInServer, "the built-in default", {}};
}

bool GameFileLock::Take(const std::filesystem::path& userFolder, int milliseconds) {
  Release();
  const std::string path = (userFolder / "game-running.lock").string();
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= until) {
      close(fd);
      fd = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  held = true;
  return true;
}

void GameFileLock::Release() {
  if (fd >= 0) close(fd);
  fd = -1;
  held = false;
}

}  // namespace kvl::ui

namespace kvl::online::loom {
void SetServer(const std::string&) {}
}

namespace kvl {
void SoundDevice::StopWatchers() {}
}  // namespace kvl

namespace kvl::launcher {

void UsePacks(const std::string&) {}
void StartGame() {}
void ApplyAppIcon(const std::string&, SDL_Window*) {}

bool OpenDataFolder(const std::string&, std::string& error) {
  error = "the importer is not part of this build yet";
  LogRawF("launcher: %s\n", error.c_str());
  return false;
}

int ChooseFromDataFolder(Config&, StartupOptions& options) {
  Log("launcher: this build has no launcher window yet; it would open %s",
      options.playEdition.empty() ? "the launcher window on the data folder"
                                  : ("the data folder's " + options.playEdition + " edition (--play)").c_str());
  return 0;
}

}  // namespace kvl::launcher

namespace kvl::launcher {
std::string IconDataFolder(const std::string& dataFolder) { return dataFolder; }
}  // namespace kvl::launcher
