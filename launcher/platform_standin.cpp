#include "launcher/platform_standin.h"

#include "launcher/log.h"

namespace kvl {

char PlainKeyCharacter(int) { return 0; }
void StartupStamp(const char* what) { LogLine("startup: ", what); }
void OnStartupProgress() {}
void SetGameWindowMadeHook(void (*)(SDL_Window*)) {}

uint8_t (*gPortKeyTogether)(int) = nullptr;
void (*gPortStrayKeyUp)(int) = nullptr;

}  // namespace kvl
