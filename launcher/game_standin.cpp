// Stand-in game: starts, runs a few passes (or the launcher's pass limit) and shuts down.
#include "launcher/game_standin.h"

#include "launcher/config.h"
#include "launcher/log.h"

namespace {
constexpr int kStandInPasses = 3;
}

Korvoland::~Korvoland() = default;
bool Korvoland::Initialise() { return true; }
void Korvoland::Shutdown() {}
// Always true here, so unless a derived class overrides it, Run ends at the pass limit.
bool Korvoland::Process() { return true; }

// Returns 1 without calling Shutdown when Initialise fails; otherwise Shutdown follows the last
// pass and the result is 0.
int Korvoland::Run() {
  if (!Initialise()) return 1;
  const int limit = kvl::config().frames > 0 ? kvl::config().frames : kStandInPasses;
  int pass = 0;
  while (pass < limit && Process()) ++pass;
  // Logged only when a limit was set and reached. If Process returns false on its third call, pass
  // stays at 2 and nothing is logged.
  if (kvl::config().frames > 0 && pass == limit)
    kvl::Log("stopping after %d passes (the launcher's limit)", pass);
  Shutdown();
  return 0;
}

int KorvolandMain() {
  Korvoland game;
  return game.Run();
}

CPlayerSettings gPlayerSettings;
CResolutionBalance gResolutionBalance;
CKeyTable gKeyTableCamera;
// Keeps every release in order, repeats included, and ignores the flag.
void CKeyTable::KeyUp(uint16_t key, int) { released.push_back(key); }
PortFreeKeys gPortFree;
uint16_t gPortWasdHeld[4] = {};
uint8_t gPortWasdCamera = 0;
uint8_t gPortFreeCamera = 0;
// Null until something sets it, like the other pointers and hooks defined below, so users must
// test before following it.
InterfaceWindow* gUIKeyboardWindow = nullptr;
void UI_DevicePointerOut() {}

float gUIWideAspect = 0.0f;
PortFullScreenHooks gPortFullScreenHooks;
uint8_t gUIHighPresets = 0;
uint8_t gPortNoWorldAdvisorGuard = 0;
char (*gPortPlainKey)(uint8_t) = nullptr;
uint8_t gPortAdvisorAspect = 0, gPortWidePanel = 0, gPortSignText = 0, gPortScriptCode = 0, gPortRideCtx = 0,
        gPortWideMap = 0;
uint32_t gPortSignCodePage = 0;
uint8_t gPortPackPictures = 0;
int32_t gPortStartWide = 0, gPortStartHigh = 0;
int32_t gPortScreenWide = 0, gPortScreenHigh = 0;
uint8_t gPortLiveResolution = 0;
std::unordered_map<uint32_t, void*>* gUIFullWindows = nullptr;
int32_t gPortLargestGameSize = 0;
uint8_t gStartAtSavedSize = 1;
uint8_t gStartAtSavedShape = 1;

namespace kvl {
namespace spritefringe {
uint8_t enabled = 0;
}
namespace groundpad {
int nearerSteps = 0;
}
namespace glerrors {
uint8_t drain = 0;
void (*log)(uint32_t, int) = nullptr;
}  // namespace glerrors
}  // namespace kvl
