// Stand-ins for the window back end's key and start-up services that the start-up uses, until key
// delivery and the start-up preload land.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>

namespace kvl {

char PlainKeyCharacter(int key);
void StartupStamp(const char* what);
void OnStartupProgress();
void SetGameWindowMadeHook(void (*hook)(SDL_Window* window));

extern uint8_t (*gPortKeyTogether)(int key);
extern void (*gPortStrayKeyUp)(int key);

}  // namespace kvl

