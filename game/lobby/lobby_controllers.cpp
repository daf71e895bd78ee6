/*
 * Builds and drives the button panel of the theme islands. CreateIslandLobbyController builds it
 * under the lobby window, and clicks come back through IslandLobbyControllerMsg, which passes them
 * to the theme islands screen. The two update functions refill the name, cost and key count from
 * the master save. They share gIslandLobbyKeysShown, so the key display must be refreshed before
 * UpdateIslandLobbyUI weighs a cost against it. While gIslandLobbyController is null there is no
 * panel, and part lookups find nothing.
 */
#include "game/lobby/lobby_controllers.h"

#include <cstdio>
#include <vector>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_controller_parts.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/media/sound_layer.h"
#include "game/panels/ui_text.h"
#include "game/postcards/outbox_panel.h"
#include "game/save/master_save.h"
#include "game/sprites/particles.h"
#include "game/world/park_sounds.h"

InterfaceWindow* gIslandLobbyController = nullptr;
int32_t gIslandLobbyKeysShown = 0;
// Handle of the held-key emitter, 0 when there is none; at most one is tracked at a time.
int32_t gIslandLobbyKeyEmitter = 0;

namespace {

constexpr int32_t kKeyEffectEvent = 4;

// The island controller's windows: the root, then its children; the digit lies in the cost panel,
// the key picture and the key count in the keys-held window.
const LobbyControllerRow kIslandRows[] = {
    {1, 1, kIslandLobbyRootId, {28, 855, 476, 1521}, -1, 0},
    {2, 1, kIslandLobbyEnterId, {68, 1114, 221, 1267}, 345, 1},
    {2, 1, kIslandLobbyOnlineId, {68, 946, 221, 1099}, 346, 1},
    {1, 3, kIslandLobbyCostId, {554, 170, 990, 437}, -1, 1},
    {1, 3, kIslandLobbyDigitId, {1045, 191, 1405, 416}, -1, 2},
    {1, 3, kIslandLobbyKeysId, {1688, 68, 1963, 186}, -1, 1},
    {1, 1, kIslandLobbyKeyPictureId, {1853, 76, 1955, 178}, -1, 2},
    {1, 1, kIslandLobbyKeyCountId, {1688, 82, 1829, 172}, -1, 2},
    {1, 3, kIslandLobbyNameId, {477, 1303, 1571, 1437}, -1, 1},
    {2, 1, kIslandLobbyPreviousId, {97, 1299, 250, 1453}, 343, 1},
    {2, 1, kIslandLobbyNextId, {260, 1299, 413, 1453}, 344, 1},
};

CLBScreenComponentThemeIslands* ThemeIslands() { return gLobbyScreens ? gLobbyScreens->mThemeIslands : nullptr; }

CLBIsland* CurrentThemeIsland() {
  CLBScreenComponentThemeIslands* theme = ThemeIslands();
  return theme ? theme->mCurrentIsland : nullptr;
}

// Parts are looked up afresh on each use, so no child pointer is kept that could outlive the
// panel.
InterfaceWindow* Part(int32_t id) { return LobbyFindWindow(gIslandLobbyController, id); }

void KillKeyEmitter() {
  if (gIslandLobbyKeyEmitter) PAR_KillEmitter(gIslandLobbyKeyEmitter);
  gIslandLobbyKeyEmitter = 0;
}

// The emitters stand at the key cost panel's height on the particles' screen plane.
int32_t PanelParticleZ(InterfaceWindow* panel) {
  CoolRect at;
  if (!panel || !panel->GetPosition(&at)) return 0;
  // Scales the panel's middle from the 1536-high layout to particle units: top 170 and bottom 437
  // give 303, then 14794. Multiplying before dividing keeps the precision, and layout heights stay
  // well inside 32 bits.
  return ((at.top + at.bottom) / 2) * 75000 / 1536;
}

void ShowPart(int32_t id, bool on) {
  if (InterfaceWindow* w = Part(id)) w->Show(on ? 1 : 0);
}

void ShowKeyCost(bool affordable, int32_t cost) {
  InterfaceWindow* panel = Part(kIslandLobbyCostId);
  if (panel) panel->SetFrame(affordable ? 0 : 1);
  // The ten digit frames are two sets of five, affordable first: cost 3 shows frame 2 when it can
  // be paid and frame 7 when it can't. Only costs 1 to 5 have a frame in both sets.
  if (InterfaceWindow* digit = Part(kIslandLobbyDigitId)) digit->SetFrame(affordable ? cost - 1 : cost + 4);
  UpdateKeyParticles(panel, affordable);
}

}  // namespace

const int16_t* IslandLobbyWindowData(int32_t* length) {
  static const std::vector<int16_t> words = LobbyControllerScript(kIslandRows, std::size(kIslandRows), nullptr);
  if (length) *length = static_cast<int32_t>(words.size());
  return words.data();
}

void CreateIslandLobbyController() {
  // A second call while the panel exists does nothing, and the lobby window must have been built
  // first because the panel is its child.
  if (gIslandLobbyController || !gLobby || !gLobby->mWindow) return;
  int32_t length = 0;
  const int16_t* script = IslandLobbyWindowData(&length);
  gIslandLobbyController = gLobby->mWindow->Build(script, length, IslandLobbyControllerMsg);
  if (!gIslandLobbyController) return;
  if (InterfaceWindow* count = Part(kIslandLobbyKeyCountId)) {
    count->SetClientDrawObject(new InterfaceTextObjectSprite);
    count->SetFont(GetFontTableEntry(2));
    count->SetClientDrawText(u"");
    count->SetFontJust(2, 1);
  }
  LobbyGiveFrames(Part(kIslandLobbyKeyPictureId), 4, 3);
  ShowPart(kIslandLobbyKeysId, false);
  // The cost panel starts in its unaffordable look, and digit frame 5 is the matching cost of 1,
  // until an update replaces them.
  LobbyGiveFrames(Part(kIslandLobbyCostId), 2, 1);
  LobbyGiveFrames(Part(kIslandLobbyDigitId), 10, 5);
  // Both values are reset before the first refresh, which stores the real key count and may start
  // an emitter.
  gIslandLobbyKeysShown = 0;
  gIslandLobbyKeyEmitter = 0;
  UpdateIslandLobbyKeyDisplay();
  if (InterfaceWindow* name = Part(kIslandLobbyNameId)) {
    name->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    name->SetFont(GetFontTableEntry(0));
    name->SetFontJust(1, 1);
    name->SetClientDrawText(u"Park Name !");
    name->SetFontColour(252, 232, 7, 255);
  }
  UpdateOutboxMailIcon();
}

void RemoveIslandLobbyController() {
  // The pointer is not cleared here; the handler does that when message 20 arrives, and until then
  // CreateIslandLobbyController makes no new panel.
  if (gIslandLobbyController) UI_SendMessage(gIslandLobbyController, 4, 0, 0);
}

void ShowIslandLobbyController() {
  if (!gIslandLobbyController) return;
  UI_SendMessage(gIslandLobbyController, 6, 1, 0);
  UpdateOutboxMailIcon();
}

void HideIslandLobbyController() {
  if (gIslandLobbyController) UI_SendMessage(gIslandLobbyController, 6, 0, 0);
}

// Besides enabling the previous and next buttons, this shows or hides the cost and keys windows,
// so callers that want those in another state must set them afterwards.
void EnableIslandLobbyButtons(bool on) {
  for (int32_t id : {kIslandLobbyPreviousId, kIslandLobbyNextId})
    if (InterfaceWindow* button = Part(id)) button->Enable(on ? 1 : 0);
  ShowPart(kIslandLobbyCostId, on);
  ShowPart(kIslandLobbyKeysId, on);
}

void UpdateIslandLobbyUI() {
  CLBIsland* island = CurrentThemeIsland();
  if (!island || !gIslandLobbyController) return;
  CFSGlobalParkData* data = MasterSave()->GetInfoOn(island->Name());
  InterfaceWindow* name = Part(kIslandLobbyNameId);
  // An island without save data shows its own display name, or an empty text if it has none, and
  // the cost panel is left as it was.
  if (!data) {
    if (name) name->SetClientDrawText(island->mDisplayName.m_text ? island->mDisplayName.m_text : u"");
    return;
  }
  if (LobbyEasyGame()) {
    ShowPart(kIslandLobbyCostId, false);
  } else {
    const int32_t cost = data->KeyCostToEnter();
    // Compares with the key count last shown, not with the save, so the cost's look always agrees
    // with the number on screen.
    ShowKeyCost(gIslandLobbyKeysShown >= cost, cost);
  }
  char16_t full[256] = {};
  data->GetFullName(full, 256);
  if (name) name->SetClientDrawText(full);
}

// Reads the key count from the save and redraws all that depends on it. Without a current island
// that has save data, the cost panel and buttons are left alone and only the keys window is
// updated.
void UpdateIslandLobbyKeyDisplay() {
  if (!gIslandLobbyController) return;
  const bool easy = LobbyEasyGame();
  const int32_t keys = MasterSave()->HowManyKeys();
  CLBIsland* island = CurrentThemeIsland();
  if (CFSGlobalParkData* data = island ? MasterSave()->GetInfoOn(island->Name()) : nullptr) {
    if (easy) {
      ShowPart(kIslandLobbyCostId, false);
      EnableIslandLobbyButtons(false);
    } else {
      ShowPart(kIslandLobbyCostId, true);
      // This also shows the keys window, so the test on keys below must come later to hide it
      // again when none are held.
      EnableIslandLobbyButtons(true);
      const int32_t cost = data->KeyCostToEnter();
      // Uses the fresh count, since gIslandLobbyKeysShown still holds the old one until the end of
      // the function.
      ShowKeyCost(keys >= cost, cost);
    }
  }
  if (easy || keys <= 0) {
    ShowPart(kIslandLobbyKeysId, false);
  } else {
    ShowPart(kIslandLobbyKeysId, true);
    char16_t text[32] = {};
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "%d x", static_cast<int>(keys));
    // The text is plain ASCII, so each character widens directly. Stopping at 31 leaves the last
    // zero in place as the terminator; 7 keys read "7 x".
    for (int i = 0; narrow[i] && i < 31; ++i) text[i] = static_cast<char16_t>(narrow[i]);
    if (InterfaceWindow* count = Part(kIslandLobbyKeyCountId)) count->SetClientDrawText(text);
  }
  gIslandLobbyKeysShown = keys;
}

void UpdateKeyParticles(InterfaceWindow* panel, bool affordable) {
  if (!affordable) {
    KillKeyEmitter();
    return;
  }
  // Refreshes call this repeatedly, so a running emitter is kept and no second one is stacked on
  // it.
  if (gIslandLobbyKeyEmitter) return;
  const int32_t handle = PAR_InitEmitter(kKeyHeldEmitter, 50000, 0, PanelParticleZ(panel));
  // A handle of zero or less is stored as 0, which lets the next affordable refresh try again.
  gIslandLobbyKeyEmitter = handle > 0 ? handle : 0;
}

void KeyParticlePOUFFE() {
  if (!gIslandLobbyController || LobbyEasyGame()) return;
  // The burst's handle is not kept, so KillKeyEmitter never touches it and it can play beside the
  // held-key emitter.
  PAR_InitEmitter(kKeyBurstEmitter, 50000, 0, PanelParticleZ(Part(kIslandLobbyCostId)));
  SOUND_SendEvent(0, static_cast<uint32_t>(gLobbyThunderBank), kKeyEffectEvent, 0, 0, 0);
}

int32_t IslandLobbyControllerMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  CLBScreenComponentThemeIslands* theme = ThemeIslands();
  switch (message) {
    case 20:
      // The window is compared first, so a late notice from an earlier panel cannot clear the
      // pointer to a newer one.
      if (window == gIslandLobbyController) gIslandLobbyController = nullptr;
      KillKeyEmitter();
      break;
    case 17:
      // Being shown refreshes the display, which can start the emitter again; being hidden kills
      // it, because the particles are not part of the window and would stay behind.
      if (a)
        UpdateIslandLobbyKeyDisplay();
      else
        KillKeyEmitter();
      break;
    case 256:
      if (a == kIslandLobbyEnterId) {
        if (theme) theme->SelectCurrentIsland();
      } else if (a == kIslandLobbyOnlineId) {
        // The islands are hidden before the globe is shown. This branch returns 0 at once, while
        // the other buttons go on to the default handler.
        if (theme) theme->Hide();
        LobbyShowDownloadGlobe();
        return 0;
      } else if (a == kIslandLobbyPreviousId) {
        if (theme) theme->GotoPreviousIsland();
      } else if (a == kIslandLobbyNextId) {
        if (theme) theme->GotoNextIsland();
      }
      break;
    default:
      break;
  }
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

void __sinit_ui_cityLobbyController_cpp() {
  // The module's fixed texts are constants here.
}

void __sinit_ui_islandLobbyController_cpp() {
  // The module's fixed texts are constants here.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kIslandLobbyLayoutNote{"islands", [] {
  // The row table is constant data and the words are built on first use, so this does not depend
  // on the order in which globals are initialised.
  int32_t length0 = 0;
  const int16_t* words0 = IslandLobbyWindowData(&length0);
  return std::vector<std::vector<int16_t>>{
      std::vector<int16_t>(words0, words0 + length0)};
}};
