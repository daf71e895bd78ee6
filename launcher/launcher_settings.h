// The launcher's Settings and Mods, as launcher.ini keeps them, turned into the game's switches.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/files/manifest.h"
#include "base/config.h"
#include "base/game_switches.h"
#include "content/Ps2Characters.h"
#include "content/mods.h"
#include "content/ride_badges.h"
#include "host/bkw_content.h"
#include "launcher/ui/game_settings.h"
#include "launcher/ui/launch_choice.h"

namespace kvl::ui {
class ImporterBackend;
}  // namespace kvl::ui

namespace kvl::launcher {

inline bool UsEdition(assets::Edition edition) {
  return edition == assets::Edition::Us || edition == assets::Edition::UsPc;
}

// Carries the launcher's settings and the mods' switches over into the launch folder's launcher.ini.
void KeepLauncherSettings(const ui::ImporterBackend& backend, const std::string& launchFolder);
// data folder/assets/<content>, or empty for a mod without content.
std::string ModContentFolder(const ui::ImporterBackend& backend, const mods::Mod& mod);
bool ModContentReady(const ui::ImporterBackend& backend, const mods::Mod& mod);
// launcher.ini's language of the edition; empty for the edition's own.
std::string SettingsLanguage(const ui::ImporterBackend& backend, assets::Edition edition);
// The Mods panel's rows, one per catalogue mod.
std::vector<ui::ModRow> ReadModRows(const ui::ImporterBackend& backend);

// The settings applied before play, each reported with its line.
void ApplyGameSettings(const ui::ImporterBackend& backend, Config& settings, bool rendererGiven);
// The bonus rides, the mods with their content and the ride badges.
void SetUpRidesAndMods(const ui::ImporterBackend& backend, const ui::LaunchChoice& choice,
                       const std::string& gameFolder);

}  // namespace kvl::launcher
