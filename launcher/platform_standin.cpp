#include "launcher/platform_standin.h"

#include "launcher/log.h"

namespace kvl {

SDL_DisplayID ChosenDisplay() { return 0; }
int LargestGameSize() { return 0; }
bool IsFullScreen() { return false; }
bool CanToggleFullScreen() { return false; }
char PlainKeyCharacter(int) { return 0; }
void StartupStamp(const char* what) { LogLine("startup: ", what); }
void OnStartupProgress() {}
void SetGameWindowMadeHook(void (*)(SDL_Window*)) {}

uint8_t (*gPortKeyTogether)(int) = nullptr;
void (*gPortStrayKeyUp)(int) = nullptr;

}  // namespace kvl

void ToggleFullScreen() {}
