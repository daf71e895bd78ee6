// Stand-ins for the window back end's key and start-up services that the start-up uses, until key
// delivery, the start-up clock and the start-up preload land.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

char PlainKeyCharacter(int key);
void StartupStamp(const char* what);
void OnStartupProgress();
void SetGameWindowMadeHook(void (*hook)(SDL_Window* window));

extern uint8_t (*gPortKeyTogether)(int key);
extern void (*gPortStrayKeyUp)(int key);

// Host paths read ahead, in order, on a thread of their own.
using PreloadPlan = std::vector<std::string>;
void StartPreload(PreloadPlan plan);
void CancelPreload();
void WaitPreload();
// Waits up to 1500 ms for the preload, then cancels what is left and joins it.
void FinishPreload();
bool PreloadRunning();
uint64_t PreloadedBytes();

// The start-up clock: begun once, with the expected bytes (0: the bar has no number).
void StartupBegin(uint64_t expectedBytes);
bool StartupBegun();
void SetStartupPump(void (*pump)(float progress));
void SetGameWindowShownHook(void (*hook)(uint64_t bytesRead));
void (*GameWindowShownHook())(uint64_t);
void (*StartupPump())(float);

}  // namespace kvl
