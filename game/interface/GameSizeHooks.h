// What a live game-size change asks of the shell, the text system, the display and the park view:
// the interface calls them through hooks the game sets when it starts; unset hooks are skipped.
#pragma once

#include <cstdint>

class InterfaceWindow;

struct PortGameSizeHooks {
  // Stores the new game size and the view and screen centres (w / 2, h / 2).
  void (*storeGameSize)(int32_t width, int32_t height) = nullptr;
  void (*textSetRez)(int32_t width) = nullptr;
  void (*directDrawResize)(int32_t width, int32_t height) = nullptr;
  void (*refreshScreenMatrix)() = nullptr;
  // The game view's centre and half size in pixels.
  void (*setGameView)(int32_t centreX, int32_t centreY, int32_t halfWidth, int32_t halfHeight) = nullptr;
  // The online panel is shown: the view takes the screen centre.
  int32_t (*onlinePanelShown)() = nullptr;
  InterfaceWindow* (*gameWindow)() = nullptr;
};
extern PortGameSizeHooks gPortGameSizeHooks;
