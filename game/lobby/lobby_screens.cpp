/*
 * Creates the lobby's five screens and passes the lobby's events on to them. Screens add
 * themselves to the list of gLobbyScreens when built and leave it when destroyed. Init and Close
 * reach every listed screen, while ticks, rendering, cancels and window messages reach only the
 * visible ones.
 */
#include "game/lobby/lobby_screens.h"

#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/panels/main_menus.h"

CLBScreenComponent::CLBScreenComponent() {
  if (gLobbyScreens) gLobbyScreens->Register(this);
}

CLBScreenComponent::~CLBScreenComponent() {
  if (gLobbyScreens) gLobbyScreens->UnRegister(this);
}

CLBScreenSystem::CLBScreenSystem() : mComponents(new XnPtrList<CLBScreenComponent>) {}

CLBScreenSystem::~CLBScreenSystem() {
  if (!mComponents) return;
  // Components unregister themselves as they go.
  while (mComponents->GetCount() > 0) {
    // Taken off the list before the delete, so the loop ends even if the destructor finds nothing
    // to unregister.
    CLBScreenComponent* component = mComponents->RemoveHead();
    delete component;
  }
  delete mComponents;
  mComponents = nullptr;
}

void CLBScreenSystem::Register(CLBScreenComponent* component) {
  if (mComponents && component) mComponents->AddTail(component);
}

void CLBScreenSystem::UnRegister(CLBScreenComponent* component) { LobbyRemoveFirst(mComponents, component); }

void CLBScreenSystem::Init() {
  // The components register with gLobbyScreens; a screen system that is not the lobby's takes them
  // by hand.
  CLBScreenSystem* previous = gLobbyScreens;
  gLobbyScreens = this;
  mThemeIslands = new CLBScreenComponentThemeIslands;
  mDownloadGlobe = new CLBScreenComponentDownloadGlobe;
  mPublishGlobe = new CLBScreenComponentPublishGlobe;
  mOnlineIslands = new CLBScreenComponentOnlineIslands;
  mAdvisor = new CLBScreenComponentAdvisor;
  // Without a previous system this one stays the global one. The Init calls below run only after
  // all five screens exist.
  if (previous) gLobbyScreens = previous;
  LobbyWalk(mComponents, [](CLBScreenComponent* c) { c->Init(); });
}

void CLBScreenSystem::Tick() {
  LobbyWalk(mComponents, [](CLBScreenComponent* c) {
    if (c->IsVisible()) c->Tick();
  });
}

void CLBScreenSystem::Render() {
  LobbyWalk(mComponents, [](CLBScreenComponent* c) {
    if (c->IsVisible()) c->Render();
  });
}

int CLBScreenSystem::CancelVisible() {
  int handled = 0;
  LobbyWalk(mComponents, [&](CLBScreenComponent* c) {
    // Each visible screen is asked, even after one has handled the cancel.
    if (c->IsVisible()) handled |= c->ProcessCancel();
  });
  return handled;
}

void CLBScreenSystem::ProcessCancel() {
  // The main menu opens only when no visible screen had something to cancel.
  if (!CancelVisible()) CreateMainMenu(1);
}

void CLBScreenSystem::WindowMessagesFn(int message, int a, int b) {
  // Escape is handled first, and the message still goes on to the screens that are visible after
  // the cancel.
  if (message == kLobbyKeyReleased && a == kEscapeKey) ProcessCancel();
  LobbyWalk(mComponents, [&](CLBScreenComponent* c) {
    if (c->IsVisible()) c->WindowMessagesFn(message, a, b);
  });
}

void CLBScreenSystem::Close() {
  // Every screen closes while the others still exist. Deleting waits until the walk is over,
  // because each destructor changes the list, and the pointers are cleared because other code
  // tests them before use.
  LobbyWalk(mComponents, [](CLBScreenComponent* c) { c->Close(); });
  delete mAdvisor;
  mAdvisor = nullptr;
  delete mPublishGlobe;
  mPublishGlobe = nullptr;
  delete mDownloadGlobe;
  mDownloadGlobe = nullptr;
  delete mOnlineIslands;
  mOnlineIslands = nullptr;
  delete mThemeIslands;
  mThemeIslands = nullptr;
}

void __sinit_lobby_screen_cpp() {
  // The module's fixed texts are constants here.
}
