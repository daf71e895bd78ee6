// The hand-off from the launcher to the game: the first game files read ahead on a thread of their
// own, and the start-up progress that keeps the launcher's window drawn until the game window shows.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kvl {

// Host files to read ahead, in order.
struct PreloadPlan {
  std::vector<std::filesystem::path> paths;
};

// Once per process; a second call does nothing.
void StartPreload(const PreloadPlan& plan);
// Asks the thread to stop early; returns whether it had been asked before.
bool CancelPreload();
// Waits for the thread without a time limit and joins it.
void WaitPreload();
// Waits up to 1500 ms, then stops the thread after its current block; joins it.
void FinishPreload();
// A file whose size cannot be had counts 0.
uint64_t PreloadPlanBytes(const PreloadPlan& plan);
uint64_t PreloadBytesDone();
uint64_t PreloadBytesTotal();

void StartupBegin(uint64_t expected);
bool StartupBegun();
uint64_t StartupGameBytes();
// Bytes of game data just read, from any thread.
void CountStartupRead(uint64_t n);
void OnStartupProgress();
// The launcher's bar: 0 to 0.99 while starting, 1 once shown, -1 without a total.
float StartupProgress();
float StartupFraction(uint64_t done, uint64_t expected, bool shown);
void StartupStamp(const char* label);
void SetStartupPump(void (*pump)(float fraction));
void SetGameWindowShownHook(void (*shown)(uint64_t gameBytes));
void SetGameWindowMadeHook(void (*made)(SDL_Window* window));
void OnGameWindowMade(SDL_Window* window);
void OnGameWindowShown();

}  // namespace kvl
