#include "launcher/hooks.h"

#include "base/game_switches.h"
#include "base/log.h"
#include "game/input/key_tables.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/save/file_paths.h"
#include "game/view/camera.h"
#include "launcher/app_icon.h"

uint8_t gSeveralKeysSetting = 0;
std::string gGameIconFolder;

namespace {

using namespace kvl::keys;

constexpr int kTextFieldKind = 5;
constexpr int kGlErrorsLogged = 8;

struct FreeKey {
  int key;
  int slot;  // also the flag bit
};
// The free camera's places by Mac key code: the real Page Up (116) reaches the game as the extended
// key 0x22 and holds place 9, the real Page Down (121) as 0x21 and holds place 10 (the game's tables
// pair the page keys the other way round from their names).
constexpr FreeKey kFreeKeys[] = {{kQ, 0}, {kE, 1},  {kZ, 2},      {kX, 3},        {kW, 4},  {kA, 5},
                                 {kS, 6}, {kD, 7}, {kTab, 8}, {kPageUp, 9}, {kPageDown, 10}};
constexpr FreeKey kWasdKeys[] = {{kW, 0}, {kA, 1}, {kS, 2}, {kD, 3}};

void ReleaseSlot(uint16_t& slot) {
  if (slot == 0) return;
  if (gKeyTableCamera) gKeyTableCamera->KeyUp(static_cast<int16_t>(slot), 0);
  slot = 0;
}

}  // namespace

uint8_t PortKeyTogether(int key) {
  if (gUIKeyboardWindow && gUIKeyboardWindow->WhatAmI() == kTextFieldKind) return 0;
  if (gSeveralKeysSetting) return gSeveralKeysSetting;
  if (gPortWasdCamera)
    for (const FreeKey& k : kWasdKeys)
      if (k.key == key) return gPortWasdCamera;
  if (gPortFreeCamera)
    for (const FreeKey& k : kFreeKeys)
      if (k.key == key) return gPortFreeCamera;
  return 0;
}

bool PortKeyTogetherHook(uint8_t macKey) { return PortKeyTogether(macKey) != 0; }

void PortWasdStrayKeyUpHook(uint8_t macKey) { PortWasdStrayKeyUp(macKey); }

void PortWasdStrayKeyUp(int key) {
  for (const FreeKey& k : kFreeKeys) {
    if (k.key != key) continue;
    const bool held = ((gPortFree.heldBits >> k.slot) & 1) || gPortFree.heldKeys[k.slot];
    if (gPortFreeCamera)
      kvl::Log("free camera: a stray release of key %d lets go of place %d%s", key, k.slot, held ? ", which was held" : "");
    gPortFree.heldBits &= ~(1u << k.slot);
    ReleaseSlot(gPortFree.heldKeys[k.slot]);
  }
  for (const FreeKey& k : kWasdKeys)
    if (k.key == key) ReleaseSlot(gPortWasdHeld[k.slot]);
}

void DressGameWindow(SDL_Window* window) { kvl::launcher::ApplyAppIcon(gGameIconFolder, window); }

void LogGlErrorTaken(uint32_t error, int count) {
  kvl::Log("gl_error_drain: OpenGL error 0x%04x was pending before a texture bind (%d so far%s)", error, count,
           count == kGlErrorsLogged ? "; no more are logged" : "");
}
