// Stand-ins for what the play road asks of the online-server choice, content overlays, language
// packs and application icon, until those land.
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

}  // namespace kvl::ui

namespace kvl::launcher {
void UsePacks(const std::string& packsFolder);
void ApplyAppIcon(const std::string& folder, SDL_Window* window);
// Nothing to refresh on this system.
void RefreshInstalledIcon(const std::string& folder);
}  // namespace kvl::launcher
