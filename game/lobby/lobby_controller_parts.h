// What the lobby controllers share: their window tables turned into layout scripts, a search for a
// window anywhere in a controller's tree, the frames a controller's picture windows keep, and the
// move to the download globe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class InterfaceWindow;

// One window of a controller: kind, attributes, id, rectangle, help row (-1 none), depth in the
// tree (0 the root), and a client rectangle when hasClient is set.
struct LobbyControllerRow {
  int16_t kind;
  uint32_t attributes;
  int32_t id;
  int16_t rect[4];
  int32_t help;
  int depth;
  bool hasClient = false;
  int16_t client[4] = {};
  int32_t help2 = -1;
};

std::vector<int16_t> LobbyControllerScript(const LobbyControllerRow* rows, size_t count, const void* unused);
// The window of that id in the tree under root (root itself included), or null.
InterfaceWindow* LobbyFindWindow(InterfaceWindow* root, int32_t id);
// Gives the window a plain picture object with that many frames, showing the frame given; the
// pictures themselves come with the interface's models.
void LobbyGiveFrames(InterfaceWindow* window, int16_t frames, int16_t shown);
// The frame the window's picture shows, -1 without one.
int32_t LobbyShownFrame(InterfaceWindow* window);
// Shows the download globe of the lobby's screens.
void LobbyShowDownloadGlobe();
