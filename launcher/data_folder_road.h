// The start-up road without a game folder: the launcher's data folder, the launcher window or
// --play, and the run's settings for the chosen edition.
#pragma once

#include <memory>
#include <string>

#include "base/config.h"
#include "launcher/command_line.h"

namespace kvl::ui {
class ImporterBackend;
}

namespace kvl::launcher {

// -1: play with the prepared settings; 0: the window was closed; 1: failure.
int ChooseFromDataFolder(Config& settings, StartupOptions& options);
// The importer over the opened data folder, or null after logging why.
std::unique_ptr<ui::ImporterBackend> OpenDataFolder(const std::string& dataFolder);
// The folder the launcher was started with: --data, else the per-user folder; empty without one.
std::string LaunchFolder(const std::string& dataFolder);
// A slot's user folder: 0 the US slot, any other the European one.
std::string SlotUserFolder(const std::string& launchFolder, const std::string& dataFolder, int slot);

}  // namespace kvl::launcher
