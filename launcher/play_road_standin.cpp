#include "launcher/play_road_standin.h"



#include "launcher/updater.h"

namespace kvl::ui {

OnlineServerChoice ChooseOnlineServer(const std::string& commandLine, const std::string& setting,
                                      const std::string& found) {
  if (!commandLine.empty()) return {commandLine, "--online-server", {}};
  if (!setting.empty()) return {setting, "launcher.ini", {}};
  if (!found.empty()) return {found, "online.txt", {}};
  return {online::kBuiltInServer, "the built-in default", {}};
}

}  // namespace kvl::ui

namespace kvl::launcher {

void UsePacks(const std::string&) {}
void ApplyAppIcon(const std::string&, SDL_Window*) {}
void RefreshInstalledIcon(const std::string&) {}

}  // namespace kvl::launcher
