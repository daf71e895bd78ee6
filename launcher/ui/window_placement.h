// What the start-up hands to the launcher window.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "launcher/ui/launch_choice.h"

namespace kvl::ui {

struct WindowPlacement {
  // Scripted input for the launcher window; a frame is one drawn frame, counted from 1.
  struct Click {
    int frame = 0;
    float x = 0;
    float y = 0;
  };
  struct Wheel {
    float x = 0;
    float y = 0;
    float notches = 0;  // below 0 turns down
    int frame = 0;
  };
  struct Drop {
    std::string path;
    int frame = 0;
  };
  // The script stops at frame `frame` until a line the window or its update check logs holds
  // `text`: a scripted run waits for work done off the window's loop (a script, a thread).
  struct Wait {
    std::string text;
    int frame = 0;
  };

  SDL_DisplayID display = 0;  // 0: the primary display and SDL's own placement
  bool background = false;
  int32_t frameLimit = 0;  // 0 or less: no limit
  std::string dumpFolder;
  int32_t dumpEvery = 1;
  int32_t dumpLimit = 200;
  std::vector<Click> clicks;
  std::vector<Wheel> wheels;
  std::vector<Drop> drops;
  std::vector<Wait> waits;
  int32_t width = 0, height = 0;  // points; 0 or less: the default
  void (*log)(const char* line) = nullptr;
  void (*videoStarted)() = nullptr;
  void (*windowShown)() = nullptr;
  void (*dressWindow)(SDL_Window* window, const char* dataFolder, bool changed) = nullptr;
  std::string programFolder;
  std::string logPath;
  std::function<bool(const std::string& path)> showLogs;
  std::function<std::string(const std::string& path)> exportLogs;
  bool modsGiven = false;
  std::vector<ModRow> mods;
  std::function<std::vector<ModRow>()> modsReader;
  bool settingsGiven = false;
  GameSettingsSource settings;
};

}  // namespace kvl::ui
