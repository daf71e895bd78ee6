// Small functions the start-up installs into hooks of the main loop, the game window and the engine.
#pragma once

#include <SDL3/SDL_video.h>

#include <cstdint>
#include <string>

// The launcher's several-keys setting; nonzero lets every key be held with others.
extern uint8_t gSeveralKeysSetting;
// The folder whose icon the game window shows.
extern std::string gGameIconFolder;

// Mac virtual key codes of the camera keys.
namespace kvl::keys {
inline constexpr int kA = 0, kS = 1, kD = 2, kZ = 6, kX = 7, kQ = 12, kW = 13, kE = 14, kTab = 48, kPageUp = 116,
                     kPageDown = 121;
}

// Nonzero when the key may be held together with others.
uint8_t PortKeyTogether(int key);
// Releases what the cameras hold for a key whose release the main loop did not expect.
void PortWasdStrayKeyUp(int key);
// The two above in the shape of the key-delivery hooks.
bool PortKeyTogetherHook(uint8_t macKey);
void PortWasdStrayKeyUpHook(uint8_t macKey);
void DressGameWindow(SDL_Window* window);
// Logs the first eight OpenGL errors the drain takes before texture binds.
void LogGlErrorTaken(uint32_t error, int count);
