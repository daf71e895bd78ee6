/*
 * Builds the year-end panel from a list of rows turned into a layout script, then dresses that
 * script's windows with text and figures. The figure table drives both halves: the script takes
 * window ids and vertical spans from it, and creation takes the labels, series and number formats.
 * One global pointer holds the open panel; creation sets it and the panel's message handler clears
 * it on message 20, so closing goes through messages. Values are read once at creation.
 */
#include "game/panels/year_end_panel.h"

#include <iterator>
#include <vector>

#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/finance_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"

// Doubles as the guard against a second panel: creation returns at once while this is set.
InterfaceWindow* gYearEndPanel = nullptr;

namespace {

// A figure's label window and row, its value windows this year and a year earlier, its series and
// whether it is money.
struct YearEndFigure {
  int32_t label, row, thisYear, yearEarlier;
  // A pointer to member, so the constant table can name a series without an analyser; it is
  // applied to one when the panel is built.
  CHistory<int, 144> CParkAnalyser::*history;
  bool cash;
  // The row's vertical span in the layout, shared by its three windows.
  int16_t top, bottom;
};
// Each span starts 7 units below the end of the one before, and the last ends at 628, inside the
// table window's bottom edge of 673.
const YearEndFigure kFigures[] = {
    {44457, 189, 44456, 44460, &CParkAnalyser::mMonthlyParkValue, true, 376, 420},
    {44451, 190, 44450, 44461, &CParkAnalyser::mMonthlyParkRating, false, 427, 472},
    {44452, 191, 44455, 44458, &CParkAnalyser::mMonthlyIncome, true, 479, 524},
    {44453, 192, 44454, 44459, &CParkAnalyser::mMonthlyExpenditure, true, 531, 576},
    {44464, 193, 44465, 44466, &CParkAnalyser::mMonthlyBalance, true, 583, 628},
};

const std::vector<int16_t>& YearEndScript() {
  // Built on the first call and then kept, so the returned reference and the data pointer given to
  // Build stay valid.
  static const std::vector<int16_t> words = [] {
    std::vector<PanelRow> rows = {
        {0, 44444, 1, 0x1, {248, 30, 1800, 1007}, -1, -1, 0xf76e431a},
        {1, 44467, 1, 0x1, {809, 74, 1281, 153}},
        {1, 44445, 1, 0x1, {449, 736, 942, 889}, -1, -1, 0x9b7c3c40},
        {2, 44446, 6, 0x1, {498, 761, 601, 863}},
        {2, 44447, 6, 0x1, {637, 761, 739, 863}},
        {2, 44448, 6, 0x1, {776, 761, 878, 863}},
        {1, 44449, 1, 0x1, {437, 220, 1559, 673}, -1, -1, 0x9b7c3c40},
        {2, 44462, 1, 0x1, {851, 244, 1187, 355}},
        {2, 44463, 1, 0x1, {1189, 244, 1525, 355}},
    };
    // The figure rows go between the table's headings and the buttons, because creation looks them
    // up through the table window.
    for (const YearEndFigure& f : kFigures) {
      rows.push_back({2, f.label, 1, 0x1, {462, f.top, 859, f.bottom}});
      rows.push_back({2, f.thisYear, 1, 0x1, {901, f.top, 1136, f.bottom}});
      rows.push_back({2, f.yearEarlier, 1, 0x1, {1244, f.top, 1479, f.bottom}});
    }
    rows.push_back({1, 44468, 2, 0x1, {1222, 735, 1375, 889}, -1, -1, 0xfddc001b});
    rows.push_back({1, 44469, 2, 0x1, {1407, 735, 1560, 889}, -1, -1, 0x3ac6e793});
    rows.push_back({1, -2, 2, 0x1, {1666, 772, 1775, 881}, -1, -1, 0x16ac3f4f});
    return PanelRowsScript(rows.data(), rows.size());
  }();
  return words;
}

int32_t ValueBack(const CHistory<int, 144>& history, int32_t monthsBack) {
  int32_t value = 0;
  return history.GetValue(value, monthsBack) ? value : 0;
}

}  // namespace

void NumberWindow(InterfaceWindow* table, int32_t id, const CHistory<int, 144>& history, int32_t monthsBack) {
  // A missing table or window ends the call before the number object is allocated.
  InterfaceWindow* w = table ? table->GetWindow(id) : nullptr;
  if (!w) return;
  PanelDressValue(w, new InterfaceNumberTextObject, 6, 2, 0);
  w->SetValue(ValueBack(history, monthsBack));
}

void CreateYearEndPanel() {
  if (gYearEndPanel || !gGameWindow) return;
  UIMain_CheckPanel();
  const std::vector<int16_t>& script = YearEndScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), YearEndPanelMsg);
  if (!panel) return;
  // Set before the contents are dressed, so the early return for a missing table still leaves a
  // panel that RemoveYearEndPanel can close.
  gYearEndPanel = panel;
  UIMain_SetPanel(panel);
  UIMain_SetTitleText(panel, kYearEndTitleId, PanelText(186));
  InterfaceWindow* table = panel->GetWindow(kYearEndTableId);
  if (!table) return;
  PanelDressText(table->GetWindow(44462), new InterfaceTextObjectSprite, 8, 1, 1, 0, 0, 0, 188);
  PanelDressText(table->GetWindow(44463), new InterfaceTextObjectSprite, 8, 1, 1, 0, 0, 0, 187);
  CParkAnalyser* analyser = ParkAnalyser();
  for (const YearEndFigure& f : kFigures) {
    PanelDressText(table->GetWindow(f.label), new InterfaceTextObjectSprite, 6, 0, 1, 0, 0, 0, f.row);
    if (!f.cash) {
      // Stands in for a missing analyser, so both number windows are still dressed.
      static const CHistory<int, 144> kEmpty{};
      const CHistory<int, 144>& history = analyser ? analyser->*(f.history) : kEmpty;
      NumberWindow(table, f.thisYear, history, 0);
      NumberWindow(table, f.yearEarlier, history, 12);
      continue;
    }
    for (auto [id, back] : {std::pair{f.thisYear, 0}, std::pair{f.yearEarlier, 12}}) {
      const int32_t value = analyser ? ValueBack(analyser->*(f.history), back) : 0;
      PanelDressValue(table->GetWindow(id), new InterfaceCashTextObject, 6, 1, value);
    }
  }
}

void RemoveYearEndPanel() {
  // The pointer is not cleared here; that waits for message 20 in the handler.
  if (gYearEndPanel) UI_SendMessage(gYearEndPanel, 4, 0, 0);
}

int32_t YearEndPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // The comparison keeps the pointer when some other window sends this. The message then still
      // reaches the default handler.
      if (gYearEndPanel == window) gYearEndPanel = nullptr;
      break;
    case 256:
      // The button's id arrives in first; -2 is the id of the script's last row. Ids not listed go
      // on to the default handler.
      switch (first) {
        case kYearEndParkStatusButtonId: CreateParkStatusPanel(); return 0;
        case kYearEndFinanceButtonId: CreateFinancePanel(); return 0;
        case -1:
        case -2: UI_SendMessage(window, 4, 0, 0); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kYearEndLayoutNote{"year end", [] {
  // Copies the script into the list, building it first if the panel has not been opened yet.
  return std::vector<std::vector<int16_t>>{
      YearEndScript()};
}};
