/*
 * Turns a controller's flat window rows into a nested layout script and offers small helpers for
 * the windows built from it. Nesting comes from row order and depth alone, so a parent's row must
 * stand before those of its children.
 */
#include "game/lobby/lobby_controller_parts.h"

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_screens.h"

std::vector<int16_t> LobbyControllerScript(const LobbyControllerRow* rows, size_t count, const void*) {
  UIScriptWords s;
  std::vector<int> open;  // depths of the windows still open
  for (size_t i = 0; i < count; ++i) {
    const LobbyControllerRow& r = rows[i];
    // Closes windows at the same depth or deeper, leaving the parent open. For depths 0, 1, 1, 2
    // the third row closes the second, and the fourth closes nothing and lands inside the third.
    while (!open.empty() && open.back() >= r.depth) {
      s.End();
      open.pop_back();
    }
    s.Create(r.kind, r.attributes, r.id, {r.rect[0], r.rect[1], r.rect[2], r.rect[3]}).Help(r.help).Help2(r.help2);
    if (r.hasClient) s.ClientRect({r.client[0], r.client[1], r.client[2], r.client[3]});
    open.push_back(r.depth);
  }
  while (!open.empty()) {
    s.End();
    open.pop_back();
  }
  // One End beyond those of the windows closes the script.
  s.End();
  return s.words;
}

InterfaceWindow* LobbyFindWindow(InterfaceWindow* root, int32_t id) {
  if (!root) return nullptr;
  if (root->GetID() == id) return root;
  // A child's whole subtree is searched before its next sibling, so the first match in that order
  // wins if an id is repeated.
  for (InterfaceWindow* c = root->GetChild(); c; c = c->GetNext())
    if (InterfaceWindow* found = LobbyFindWindow(c, id)) return found;
  return nullptr;
}

void LobbyGiveFrames(InterfaceWindow* window, int16_t frames, int16_t shown) {
  if (!window) return;
  auto* picture = new InterfaceDrawObject(nullptr);
  picture->mFrameCount = frames;
  window->SetDrawObject(picture);
  window->SetFrame(shown);
}

int32_t LobbyShownFrame(InterfaceWindow* window) {
  InterfaceDrawObject* picture = window ? window->GetDrawObject() : nullptr;
  return picture ? picture->mFrame : -1;
}

void LobbyShowDownloadGlobe() {
  if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->Show();
}
