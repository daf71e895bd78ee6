/*
 * Builds a hidden three-button panel once the root window exists, then turns each button press
 * into opening another panel. InitCashPanel must run after gUIRootWindow is set, or it leaves
 * gCashPanel null. Presses reach CashPanelMsg, which creates the chosen panel and then removes the
 * slide-out. The same script words serve both the window build and the layout note at the end.
 */
#include "game/panels/cash_panel.h"

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/loans_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/year_end_panel.h"

InterfaceWindow* gCashPanel = nullptr;

namespace {

struct ButtonRow {
  int32_t id;
  UIScriptWords::Rect rect;
  uint32_t look;
};
const ButtonRow kCashButtons[] = {
    {7001, {788, 1159, 941, 1313}, 0x3AC6E793u},
    {7002, {474, 1159, 627, 1313}, 0xEE3A66FEu},
    {7003, {632, 1159, 785, 1313}, 0xEC5FAF42u},
};

const std::vector<int16_t>& CashPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 1, kCashPanelId, {474, 1159, 941, 1313});
    for (const ButtonRow& b : kCashButtons) s.Window(2, 1, b.id, b.rect).FrameHash(b.look).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

}  // namespace

void InitCashPanel() {
  if (!gUIRootWindow) return;
  const std::vector<int16_t>& script = CashPanelScript();
  gCashPanel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), CashPanelMsg);
  if (!gCashPanel) return;
  gCashPanel->unlink();
  gCashPanel->setExtraParam(0, nullptr);
  gCashPanel->Show(0);
}

void DeInitCashPanel() {
  if (gCashPanel) delete gCashPanel;
  gCashPanel = nullptr;
}

int32_t CashPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 256) {
    // Stays true for the three known buttons, so a press with another id opens nothing and leaves
    // the slide-out where it is.
    bool opened = true;
    switch (first) {
      case kYearEndButtonId: CreateYearEndPanel(); break;
      case kLoansButtonId: CreateLoansPanel(); break;
      case kStaffCostsButtonId: CreateStaffCostsPanel(); break;
      default: opened = false; break;
    }
    if (opened) RemoveSlideoutPanel(1);
  } else if (message == 20 && gCashPanel == window) {
    gCashPanel = nullptr;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kCashPanelLayoutNote{"cash", [] {
  return std::vector<std::vector<int16_t>>{
      CashPanelScript()};
}};
