/*
 * Runs the lobby through gLobby and a list of systems that add themselves to it from their base
 * constructor. Init builds the window, makes the four global systems and walks the list; Tick,
 * Render and the window's messages reach the systems through that same list, and Close closes them
 * before deleting them. gLobby must be set before a system is made, or the system is left out. The
 * frame calls return mState, which is how SendQuit's kLobbyQuit reaches the caller.
 */
#include "game/lobby/lobby.h"

#include <vector>

#include "game/economy/clock.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/lobby/lobby_view.h"
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/player_login_panel.h"
#include "game/panels/ui_text.h"
#include "game/postcards/outbox_panel.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/world/park_sounds.h"
#include "host/kells_core.h"

CLBLobby* gLobby = nullptr;
CLBLobbyMeshes* gLobbyMeshes = nullptr;
CLBLobbyView* gLobbyView = nullptr;
CLBFlyingMeshSystem* gLobbyFlyingMeshes = nullptr;
CLBScreenSystem* gLobbyScreens = nullptr;
int32_t gLobbyReturnFlag = 0;
char gOnlineUploadFile[260] = {};

namespace {

constexpr int kShownNotice = 17;
constexpr int kBeingDestroyed = 20;
constexpr int kPointerMoved = 65539;
constexpr int kButtonReleased = 65540;
constexpr int kButtonPressed = 65541;
constexpr int kClick = 65542;
constexpr int kMailLoggedOutRow = 473;

template <typename T>
void DeleteSystem(T*& system) {
  delete system;
  system = nullptr;
}

}  // namespace

// The words are built on the first call and kept in a static, so the pointer stays valid for later
// callers. The icon's End and the next one close the two windows; the last closes the script
// itself.
const int16_t* LobbyWindowData(int32_t* length) {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, UIATTR_SHOWN, kLobbyWindowId, {0, 0, 2048, 1536});
    s.Window(1, UIATTR_SHOWN, kLobbyMailIconId, {1904, 1402, 2007, 1504}).End();
    s.End();
    s.End();
    return s.words;
  }();
  if (length) *length = static_cast<int32_t>(words.size());
  return words.data();
}

CLBLobbySystem::CLBLobbySystem() {
  // This runs before the derived part is built, so Register may store the pointer but must not
  // call the system's virtual methods.
  if (gLobby) gLobby->Register(this);
}

CLBLobbySystem::~CLBLobbySystem() {
  if (gLobby) gLobby->UnRegister(this);
}

CLBLobby::CLBLobby()
    : mSystems(new XnPtrList<CLBLobbySystem>),
      mSeed(static_cast<uint32_t>(KellsUtilities::UTimer::GetWallSeconds())) {}

CLBLobby::~CLBLobby() { DeleteSystemList(); }

void CLBLobby::DeleteSystemList() {
  // Each entry is taken off the list before it is deleted, so the UnRegister call from its
  // destructor finds nothing to remove. Clearing mSystems afterwards turns later Register and
  // UnRegister calls into no-ops.
  if (!mSystems) return;
  while (mSystems->GetCount() > 0) delete mSystems->RemoveHead();
  delete mSystems;
  mSystems = nullptr;
}

void CLBLobby::Register(CLBLobbySystem* system) {
  if (mSystems && system) mSystems->AddTail(system);
}

void CLBLobby::UnRegister(CLBLobbySystem* system) { LobbyRemoveFirst(mSystems, system); }

int CLBLobby::GetRand() {
  // Unsigned arithmetic wraps at 32 bits, and the cast can give a negative number: seed 1000 gives
  // 2678429223, returned as -1616538073. Callers that need a range must allow for the sign.
  mSeed = mSeed * 1664525u + 1013904223u;
  return static_cast<int>(mSeed);
}

int CLBLobby::Init() {
  mState = kLobbyRunning;
  if (gUIRootWindow) {
    int32_t length = 0;
    const int16_t* script = LobbyWindowData(&length);
    mWindow = gUIRootWindow->Build(script, length, LB_Lobby_WindowMessagesFn);
    if (mWindow) {
      UI_HearWholeScreen(mWindow);
      mWindow->CaptureKb(0);
      if (InterfaceWindow* icon = mWindow->GetWindow(kLobbyMailIconId)) {
        icon->SetCallbackFunction(LB_Lobby_MailIconMessagesFn);
        // With no mail waiting, the icon gets message 6 with 0, the pair HideIslandLobbyController
        // also uses to hide its panel.
        if (OutboxMailCount() == 0) UI_SendMessage(icon, 6, 0, 0);
      }
    }
    UI_CreateVersionNumber(false);
  }
  mPreviousClock = mCurrentClock = gClock.Read();
  mButtonsHeld = 0;
  SND_RegisterGlobalLobbySounds();
  // The descriptor is parsed before the systems are made, so its values are there for their
  // constructors and Init.
  mGlobals = new CLBLobbyGlobals;
  mGlobals->ParseLobbyDescriptor();
  gLobbyMeshes = new CLBLobbyMeshes;
  gLobbyView = new CLBLobbyView;
  gLobbyFlyingMeshes = new CLBFlyingMeshSystem;
  gLobbyScreens = new CLBScreenSystem;
  // Init is called only once all four globals are set, so one system's Init can reach another
  // through them.
  LobbyWalk(mSystems, [](CLBLobbySystem* s) { s->Init(); });
  ChooseFirstScreen();
  if (gLobbyScreens && gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->Show();
  return mState;
}

// Publishing wins over a return from an online park, and the theme islands are the fallback. The
// return flag is cleared only in the branch that acts on it.
void CLBLobby::ChooseFirstScreen() {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  CLBScreenSystem* screens = gLobbyScreens;
  if (!screens) return;
  if (online && online->mPublishing) {
    if (screens->mPublishGlobe) screens->mPublishGlobe->Show();
  } else if (gLobbyReturnFlag) {
    if (screens->mDownloadGlobe) screens->mDownloadGlobe->Show();
    gLobbyReturnFlag = 0;
  } else {
    if (!CFSUserInfo_LoggedIn()) CreateLoginPanel();
    if (screens->mThemeIslands) screens->mThemeIslands->Show();
  }
}

int CLBLobby::Tick() {
  mPreviousClock = mCurrentClock;
  mCurrentClock = gClock.ReadFixed();
  mClockDelta = mCurrentClock - mPreviousClock;
  // A long stall is cut to 500: a gap of 800 becomes 500 and a frame step of 5.0, while a gap of
  // 100 gives 1.0. mCurrentClock keeps the true reading, so the excess is dropped and not carried
  // into the next frame.
  if (mClockDelta > kLobbyMaxDelta) mClockDelta = kLobbyMaxDelta;
  mFrameStep = static_cast<float>(mClockDelta) / 100.0f;
  LobbyWalk(mSystems, [](CLBLobbySystem* s) { s->Tick(); });
  return mState;
}

int CLBLobby::Render() {
  LobbyWalk(mSystems, [](CLBLobbySystem* s) { s->Render(); });
  return mState;
}

int CLBLobby::Close() {
  // Systems close while the others still exist; the deletes below then take them out of the list
  // one by one through ~CLBLobbySystem.
  LobbyWalk(mSystems, [](CLBLobbySystem* s) { s->Close(); });
  DeleteSystem(gLobbyFlyingMeshes);
  DeleteSystem(gLobbyView);
  DeleteSystem(gLobbyMeshes);
  DeleteSystem(gLobbyScreens);
  delete mGlobals;
  mGlobals = nullptr;
  SND_FreeGlobalLobbySounds();
  if (mWindow) UI_SendMessage(mWindow, 4, 0, 0);
  mWindow = nullptr;
  return mState;
}

void CLBLobby::SendQuit() {
  gGame.quitRequested = 1;
  if (gLobby) gLobby->mState = kLobbyQuit;
}

int CLBLobby::WindowMessagesFn(InterfaceWindow* window, int message, int a, int b) {
  switch (message) {
    case kShownNotice:
      if (a == 1) UpdateOutboxMailIcon();
      break;
    case kBeingDestroyed:
      if (window == mWindow) mWindow = nullptr;
      break;
    case kPointerMoved:
      // The pointer comes packed in one word, x in the high half and y in the low: 0x04000300 is
      // 1024, 768. The unsigned cast keeps a high bit in x from being spread as a sign.
      mPointerX = static_cast<int32_t>(static_cast<uint32_t>(a) >> 16);
      mPointerY = a & 0xFFFF;
      break;
    case kButtonReleased:
      // The range test keeps the shift valid. Button 2 is mask 4, the form IsKeyDown expects.
      if (a >= 0 && a <= 2) mButtonsHeld &= ~(1u << a);
      break;
    case kButtonPressed:
      if (a >= 0 && a <= 2) mButtonsHeld |= 1u << a;
      break;
    default:
      break;
  }
  // Systems hear the message after the pointer and buttons are updated, so what they read from
  // gLobby already includes it.
  LobbyWalk(mSystems, [&](CLBLobbySystem* s) { s->WindowMessagesFn(message, a, b); });
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

int32_t LB_Lobby_WindowMessagesFn(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  if (!gLobby) return 0;
  return gLobby->WindowMessagesFn(window, message, a, b);
}

int32_t LB_Lobby_MailIconMessagesFn(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  if (message == kClick) {
    if (CFSOnlineSystem::Instance()->AreWeLoggedIn())
      CreateOnlineOutboxPanel();
    else
      UI_TextRowBox(kMailLoggedOutRow, kDlgOkay, nullptr, kDlgHidden, nullptr);
  }
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

void __sinit_lobby_cpp() {
  // The module's fixed texts are constants here.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kLobbyLayoutNote{"lobby", [] {
  // LobbyWindowData builds its words on demand, so this works whichever global is initialised
  // first.
  int32_t length0 = 0;
  const int16_t* words0 = LobbyWindowData(&length0);
  return std::vector<std::vector<int16_t>>{
      std::vector<int16_t>(words0, words0 + length0)};
}};
