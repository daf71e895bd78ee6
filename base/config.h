// The run's settings: the record the game and its back ends read, and the run-wide switches
// that the command line sets beside it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl {

struct Config {
  struct ScriptedClick {
    int32_t pass = 0;
    int32_t x = 0;
    int32_t y = 0;
  };
  struct ScriptedMove {
    int32_t pass = 0;
    int32_t x = 0;
    int32_t y = 0;
  };
  struct ScriptedTyping {
    int32_t pass = 0;
    std::string text;
    uint8_t secret = 0;  // logged masked, as for a password
  };
  struct ScriptedDrag {
    int32_t pass = 0;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t steps = 0;
  };
  struct ScriptedWheel {
    int32_t pass = 0;
    float dx = 0, dy = 0;
  };
  struct ScriptedCamDrag {
    int32_t pass = 0;
    int32_t button = 0;  // 0 left, 1 right, 2 middle
    float dx = 0, dy = 0;
    int32_t steps = 0;
  };
  struct ScriptedPad {
    int32_t pass = 0;
    int32_t kind = 0;  // 0 attach, 1 detach, 2 axis, 3 button
    int32_t index = 0;
    int32_t value = 0;
  };
  struct ScriptedKey {
    int32_t scancode = 0;
    int32_t downPass = 0;
    int32_t upPass = 0;
  };
  struct ScriptedSpan {
    int32_t from = 0;
    int32_t to = 0;
  };

  std::filesystem::path gameFolder;
  std::filesystem::path userFolder;
  std::string edition;  // "vla" or "kvl"; empty until told
  // The game's debug-options resource: all 0xFF means no debug-options file. Byte 1 is the
  // full-screen switch, byte 3 the intro switch.
  std::array<uint8_t, 4> debugOptions = {0xFF, 0xFF, 0xFF, 0xFF};
  int32_t frames = 0;  // main-loop pass limit, 0 for none
  uint8_t probe = 0;
  std::filesystem::path dumpFolder;
  int32_t dumpEvery = 1;
  int32_t dumpLimit = 200;
  uint8_t movies = 1;
  uint8_t mute = 0;
  std::string display;
  uint8_t fit = 1;
  uint8_t background = 0;
  std::vector<ScriptedClick> clicks;
  std::vector<ScriptedTyping> typing;
  std::vector<ScriptedDrag> drags;
  std::vector<ScriptedMove> moves;
  std::vector<ScriptedClick> rightClicks;
  std::vector<ScriptedWheel> wheels;
  std::vector<ScriptedCamDrag> camDrags;
  std::vector<ScriptedPad> pads;
  std::vector<ScriptedKey> keys;
  // Passes on which the window system asks the game window to close, as its close button does.
  std::vector<int32_t> closes;
  // Passes that begin only once the sound device has kept up with the game's fixed clock, so that a
  // sound capture holds what those passes played however busy the machine is (--capture-wait).
  std::vector<ScriptedSpan> captureWaits;
};

// The one record of the process, built on first use from any thread.
Config& config();

}  // namespace kvl

namespace kvl_probe {
// Probe lines of the game, set only when the command line asks for probing.
extern void (*gLog)(const char* line);
}  // namespace kvl_probe

extern std::string gOnlineServer;  // --online-server
extern std::string gFromLauncher;  // --from-launcher
extern bool gAbortOnStub;          // --stub-abort
extern bool gTraceStubs;           // --stub-trace
