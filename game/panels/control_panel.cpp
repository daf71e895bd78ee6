/*
 * Builds a two-button tray from a layout script and answers its presses by starting the postcard
 * or the camcorder. InitControlPanel needs the root window to exist, and leaves the tray unlinked
 * and hidden. ShowControlPanel then hands it to the slide-out code and queues the advisor's line,
 * and RemoveControlPanel takes both back. The pointer gControlPanel ties these together and goes
 * back to null when the window is destroyed.
 */
#include "game/panels/control_panel.h"

#include "game/economy/advisor.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/slideout_panels.h"
#include "game/postcards/postcard_panel.h"
#include "game/world/world.h"

InterfaceWindow* gControlPanel = nullptr;

namespace {

struct ButtonRow {
  int32_t id;
  UIScriptWords::Rect rect;
  int32_t help;
  uint32_t look;
};
const ButtonRow kControlButtons[] = {
    {99, {474, 1316, 627, 1469}, 479, 0x9FAD5ED7u},
    {100, {632, 1316, 785, 1469}, 480, 0x5336EE23u},
};

const std::vector<int16_t>& ControlPanelScript() {
  // Built on the first call and kept for the whole run, so the pointer handed to Build stays
  // valid.
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 1, kControlPanelId, {466, 1316, 785, 1469});
    for (const ButtonRow& b : kControlButtons)
      s.Create(2, 1, b.id, b.rect).Help(b.help).Help2(-1).FrameHash(b.look).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// Withdrawing advice needs a world to withdraw it from.
void CancelAdvice() {
  if (gWorld) CAdvisor_CancelMessage(kControlAdvice);
}

}  // namespace

void InitControlPanel() {
  if (!gUIRootWindow) return;
  const std::vector<int16_t>& script = ControlPanelScript();
  gControlPanel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), ControlPanelMsg);
  if (!gControlPanel) return;
  gControlPanel->unlink();
  gControlPanel->setExtraParam(0, reinterpret_cast<void*>(intptr_t{1}));
  gControlPanel->Show(0);
}

void DeInitControlPanel() {
  if (gControlPanel) delete gControlPanel;
  gControlPanel = nullptr;
}

int32_t ControlPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // Message 256 carries the pressed button's id in first. Whichever button it was, the advice is
  // withdrawn and the tray is put away.
  if (message == 256) {
    if (first == kPostcardButtonId) UI_DoPostcard();
    if (first == kCamcorderButtonId) gUIInterface.CamcorderMode();
    CancelAdvice();
    RemoveSlideoutPanel(1);
  } else if (message == 20 && gControlPanel == window) {
    // Only the recorded window clears the pointer, so no later call reaches a destroyed tray.
    gControlPanel = nullptr;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void ShowControlPanel() {
  LinkSlideoutPanel(gControlPanel, 0);
  CAdvisor_QueueRequest(kControlAdvice);
}

void RemoveControlPanel() {
  RemoveSlideoutPanel(0);
  CancelAdvice();
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kControlPanelLayoutNote{"control panel", [] {
  return std::vector<std::vector<int16_t>>{
      ControlPanelScript()};
}};
