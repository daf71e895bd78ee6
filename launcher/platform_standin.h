// Stand-ins for the window back end's services that the start-up uses, until the game window and
// its main loop land.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>

namespace kvl {

SDL_DisplayID ChosenDisplay();
// The largest game size the renderer allows; 0 or less: no limit known.
int LargestGameSize();
bool IsFullScreen();
bool CanToggleFullScreen();
char PlainKeyCharacter(int key);
void StartupStamp(const char* what);
void OnStartupProgress();
void SetGameWindowMadeHook(void (*hook)(SDL_Window* window));

extern uint8_t (*gPortKeyTogether)(int key);
extern void (*gPortStrayKeyUp)(int key);

}  // namespace kvl

void ToggleFullScreen();
