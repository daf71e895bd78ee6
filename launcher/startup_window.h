// The launcher window with the start-up preload, and the same window as the progress window while
// the game starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/files/manifest.h"

namespace kvl::ui {
class ImporterBackend;
struct LaunchChoice;
struct WindowPlacement;
}  // namespace kvl::ui

namespace kvl::launcher {

// The files the game reads first, in the order it reads them, under its game folder.
std::vector<std::string> FirstFiles(assets::Edition edition, const std::string& gameFolder);

// 0 after Play (the clock begun), else the window's answer with the preload cancelled and ended.
int OpenLauncherWindow(ui::ImporterBackend& backend, ui::LaunchChoice& choice, std::string& error,
                       const ui::WindowPlacement& placement);
void BeginStartup(ui::ImporterBackend& backend, assets::Edition edition);
// Makes sure the clock runs and ends the preload; called once just before the game is set up.
void StartGame();

// The hooks the window layer calls; exposed for tests.
void StartupShown(uint64_t bytesRead);
void StartupPumpStep(float progress);

}  // namespace kvl::launcher
