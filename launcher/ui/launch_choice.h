// What passes between the start-up and the launcher screens: Play's choice, the Mods panel's rows and
// the game's own settings files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/files/manifest.h"

namespace kvl::ui {

struct LaunchChoice {
  assets::Edition edition = assets::Edition::Us;
  bool saffronRides = false;
  bool skipIntro = false;
  bool backToLauncher = false;
  std::string language;  // empty: the edition's own
};

struct ModRow {
  std::string key, title, version, author, description, category, summary;
  bool forUs = false, forEur = false, forSaffron = false;  // edition bits 1, 2 and 4
  bool changesSaves = false;
  std::vector<std::string> conflicts;
  std::string locked;  // what unlocks the content; empty when ready
  std::string content;
  std::vector<std::string> contents;  // worlds or rides found in the content folder
  bool stale = false;
};

struct GameSettingsSource {
  struct Size {
    int32_t width = 0, height = 0;
  };
  std::vector<std::string> shapes;
  std::function<Size(int32_t code)> sizeOfCode;
  std::function<std::vector<Size>(int32_t shape)> sizesForShape;
  std::function<int32_t(int32_t shape, Size size)> closestIndex;
  std::function<int32_t(Size size)> codeOfSize;
  std::function<std::filesystem::path(int32_t slot)> slotUserFolder;  // 0 US, 1 European
  std::function<std::filesystem::path(int32_t slot)> soundSettings;
};

}  // namespace kvl::ui
