// The launcher's Settings and Mods, as launcher.ini keeps them, turned into the game's switches.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/manifest.h"
#include "content/bkw_content.h"
#include "content/mods.h"
#include "content/ride_badges.h"
#include "base/config.h"
#include "content/Ps2Characters.h"
#include "content/bkw_content.h"
#include "content/mods.h"
#include "launcher/ui/launch_choice.h"

namespace kvl::ui {
class ImporterBackend;
// Quarters of the free camera's factors: 0.25 to 4 in steps of a quarter, 4 (1.0) when unreadable.
int32_t FreeQuarters(std::string_view text);
}  // namespace kvl::ui

extern uint8_t gUISmoothWheelZoom, gPortFarZoom, gPortPcSoundPicks, gPortNoLightningFlash;
extern int32_t gPortDrawDistance;
extern float gUIScale;
extern uint8_t gPortFreeSwipeZooms, gPortFreeInvertLook, gPortFreeSmoothing, gPortFreeThroughGround, gPortFreePadOn;
extern float gPortFreeLookSensitivity, gPortFreeFlySpeed;
extern uint16_t (*gPortFreeModifiers)();
// The key-table query the keyboard camera asks: true when a game key table binds the key.
extern bool (*gPortFreeTableKey)(int key, int modifiers);
extern std::array<int32_t, 8> gPortSamOptions;

namespace kvl {
extern uint8_t gPortSoundPan;
extern bool gPortReleaseKeyA;
}  // namespace kvl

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
