/*
 * Runs the park entrance screen: the admission fee, the gates, the ways to the loans, staff costs
 * and finance screens, and the park's name. CreateEntryPricePanel copies the bank's fee into
 * gEntryPriceFee. The fee box changes only that copy, and it is written back to the bank when the
 * window goes. A click on the title opens the name editor as a child of the screen, and its two
 * lines are stored on the park gates as their sign. Both window pointers stop a second copy from
 * opening and are cleared on message 20.
 */
#include "game/panels/entry_price_panel.h"

#include <iterator>
#include <vector>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_time.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/finance_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/rides/ride_signs.h"
#include "game/shell/game_type.h"
#include "game/world/world.h"

InterfaceWindow* gParkScreenWindow = nullptr;
int32_t gEntryPriceFee = 0;
bool gEntryPriceClosed = false;
InterfaceWindow* gEditParkNamePanel = nullptr;

namespace {

constexpr int32_t kEntryAdvice = 303;
constexpr int32_t kEditorTitleId = 234558;

const PanelRow kEntryRows[] = {
    {0, 324522, 1, 0x1, {328, 130, 1720, 901}, -1, -1, 0xf76e42eb},
    {1, 324527, 1, 0x1, {749, 174, 1221, 253}, 191},
    {1, 324525, 2, 0x1, {1568, 303, 1670, 406}, 195, -1, 0xec5faf42},
    {1, 324524, 2, 0x1, {1568, 411, 1670, 513}, 196, -1, 0xee3a66fe},
    {1, 324523, 2, 0x1, {1568, 518, 1670, 620}, 197, -1, 0x3ac6e793},
    {1, -1, 2, 0x1, {1591, 714, 1674, 797}, 1, -1, 0x14a7e48b},
    {1, 324526, 12, 0x1, {773, 446, 1197, 619}, 192, -1, 0x257b71f9, nullptr, {873, 477, 1106, 521}},
    {2, 2, 0, 0, {789, 468, 849, 529}, -1, -1, 0xbc10d389, nullptr, {}, 15},
    {2, 1, 0, 0, {1127, 468, 1188, 529}, -1, -1, 0x1d49f387, nullptr, {}, 14},
    {1, 324528, 1, 0x3, {796, 551, 1182, 596}},
    {1, 324529, 2, 0x11, {1350, 678, 1555, 847}, 194, 193, 0x17d5d52b},
};

const std::vector<int16_t>& EntryScript() {
  static const std::vector<int16_t> words = PanelRowsScript(kEntryRows, std::size(kEntryRows));
  return words;
}

const std::vector<int16_t>& EditParkNameScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kParkNameEditorId, {500, 233, 1516, 830}).FrameHash(0xcd93131e).HitRect({248, 30, 1800, 1007});
    s.Window(1, 0x1, kEditorTitleId, {655, 285, 1315, 365}).End();
    s.Window(5, 0x1, kParkNameFirstLineId, {619, 412, 1342, 495}).FrameHash(0x9b7c3c40).ClientRect({642, 429, 1328, 474}).End();
    s.Window(5, 0x1, kParkNameSecondLineId, {619, 542, 1342, 625}).FrameHash(0x9b7c3c40).ClientRect({642, 559, 1328, 604}).End();
    // The ids -1 and -2 are the two answers TwoEditsMsg tells apart: store both lines, or close
    // without storing them.
    s.Window(2, 0x1, -1, {1376, 524, 1460, 608}).FrameHash(0x14a7e48b).End();
    s.Window(2, 0x1, -2, {1387, 613, 1470, 696}).FrameHash(0x16ac3f4f).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// The two texts that switch the win cheat on, each character XORed with its position.
const char16_t kCheatA[] = {0x6f, 0x71, 0x67, 0x6d, 0x24, 0x76, 0x63, 0x74, 0x69, 0x64, 0x6f, 0};
const char16_t kCheatB[] = {0x67, 0x6e, 0x6e, 0x67, 0x24, 0x77, 0x73, 0x74, 0x60, 0};

// Undoes the scramble by XORing each typed character with its position, counted from 0, before
// comparing. Both texts must end together, so a mere beginning or a longer text doesn't match.
// Upper and lower case count as different.
bool MatchesScrambled(const char16_t* text, const char16_t* scrambled) {
  int i = 0;
  for (; text[i] && scrambled[i]; ++i)
    if (static_cast<char16_t>(text[i] ^ i) != scrambled[i]) return false;
  return text[i] == 0 && scrambled[i] == 0;
}

// Null without a world or when the thing found isn't a bank account. The model test is what makes
// the cast valid, so callers only have to check for null.
CBankAccount* Bank() {
  CThing* bank = gWorld ? gWorld->GetBankAccount() : nullptr;
  return bank && bank->GetModel() == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bank) : nullptr;
}

// Looks the gates up afresh on each call instead of keeping a pointer, and gives null when there
// is no world or the thing isn't an object.
CObject* Gates() {
  CThing* gates = gWorld ? GetThing(gWorld->mParkGates) : nullptr;
  return gates && gates->GetModel() == CThing::MODEL_OBJECT ? static_cast<CObject*>(gates) : nullptr;
}

InterfaceEditBox* EditBox(int32_t id) {
  InterfaceWindow* w = gEditParkNamePanel ? gEditParkNamePanel->GetWindow(id) : nullptr;
  // Kind 5 is the edit box, the same number the editor's script uses for its two lines. Another
  // kind gives null rather than a wrong cast.
  return w && w->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(w) : nullptr;
}

void ShowParkName() {
  if (gParkScreenWindow) UIMain_SetTitleText(gParkScreenWindow, kEntryPriceTitleId, UIMain_GetObjectName(Gates()));
}

void DressEditBox(InterfaceEditBox* box, char16_t* buffer, const char16_t* text) {
  if (!box) return;
  box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
  box->SetFont(GetFontTableEntry(7));
  box->SetFontColour(255, 255, 255, 255);
  // The box gets the shared sign buffer before its starting text. TwoEditsMsg later reads the
  // edited line straight from that buffer and not from the box.
  box->SetStaticTextArea(buffer, 14);
  box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
  box->_SetText(text, 0);
}

}  // namespace

void CreateEntryPricePanel() {
  if (gParkScreenWindow || !gGameWindow) return;
  UIMain_CheckPanel();
  SetLastPanel(3, 10);
  const std::vector<int16_t>& script = EntryScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), EntryPricePanelMsg);
  if (!panel) return;
  // Recorded before the title is filled in, because ShowParkName does nothing while this pointer
  // is null.
  gParkScreenWindow = panel;
  UIMain_SetPanel(panel);
  if (InterfaceWindow* title = panel->GetWindow(kEntryPriceTitleId)) title->SetCallbackFunction(EntryPricePanelTitleMsg);
  ShowParkName();
  PanelDressText(panel->GetWindow(324528), new InterfaceTextObjectSprite, 6, 1, 1, 0, 0, 0, 160);
  CBankAccount* bank = Bank();
  // The working copy starts at 0 when there is no bank account.
  gEntryPriceFee = bank ? static_cast<int32_t>(bank->mAdmissionFee) : 0;
  if (InterfaceWindow* w = panel->GetWindow(kEntryFeeBoxId); w && w->WhatAmI() == 12) {
    auto* fee = static_cast<InterfaceVaryBox*>(w);
    fee->SetClientDrawObject(new InterfaceCashTextObject);
    // The fee runs from 0 to 10000 in steps of 1. It is in the bank's own unit, as it is copied
    // both ways without scaling.
    const int32_t low = 0, high = 10000, step = 1;
    fee->SetMinMaxValues(&low, &high);
    fee->SetInc(&step);
    fee->SetFont(GetFontTableEntry(6));
    fee->SetFontJust(1, 1);
    fee->SetFontColour(0, 0, 0, 255);
    fee->SetValue(gEntryPriceFee);
  }
  // Without a world the park counts as open. State 1 of the gates button stands for closed, which
  // the press handler relies on.
  gEntryPriceClosed = gWorld && gWorld->IsParkClosed();
  if (InterfaceWindow* w = panel->GetWindow(kEntryGatesButtonId); w && w->WhatAmI() == 2)
    static_cast<InterfaceButton*>(w)->SetState(gEntryPriceClosed ? 1 : 0, 1);
  // The easy game offers no way to the loans screen from here.
  if (gGameType == kGameTypeEasy)
    if (InterfaceWindow* loans = panel->GetWindow(kEntryLoansButtonId)) loans->Enable(0);
  UIMain_AdvisorMessage(kEntryAdvice);
}

void RemoveEntryPricePanel() {
  // Closing goes through the window's messages, so the fee is stored and the advice withdrawn in
  // one place, the message 20 branch.
  if (gParkScreenWindow) UI_SendMessage(gParkScreenWindow, 4, 0, 0);
}

int32_t EntryPricePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // The fee reaches the bank here, however the screen was closed. A window that isn't the
      // recorded one leaves both the pointer and the bank alone.
      if (gParkScreenWindow == window) {
        gParkScreenWindow = nullptr;
        if (CBankAccount* bank = Bank()) bank->SetAdmissionFee(static_cast<uint32_t>(gEntryPriceFee));
      }
      UIMain_CancelAdvisorMessage(kEntryAdvice);
      break;
    case 256:
      switch (first) {
        // These return at once, without going on to the default handler, since opening another
        // screen may close this one.
        case kEntryLoansButtonId: CreateLoansPanel(); return 0;
        case kEntryStaffCostsButtonId: CreateStaffCostsPanel(); return 0;
        case kEntryFinanceButtonId: CreateFinancePanel(); return 0;
        case -1:
        case -2: UI_SendMessage(window, 4, 0, 0); return 0;
        case kEntryGatesButtonId:
          // The button's state arrives in second and is turned round for the world: state 1,
          // closed, passes 0, and state 0 passes 1.
          if (gWorld) gWorld->SetParkOpenOrClosed(second != 1 ? 1 : 0, 0);
          break;
        default: break;
      }
      break;
    case 2048:
      // Only the copy changes while the player adjusts the fee, so the bank sees one final value
      // instead of each step.
      if (first == kEntryFeeBoxId) gEntryPriceFee = second;
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Makes the title work like a button: 65537 turns it white, 65538 gives it back the title colour,
// and 65542 with first at 0 opens the name editor. The default handler still gets each message.
int32_t EntryPricePanelTitleMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 65537) {
    window->SetFontColour(255, 255, 255, 255);
  } else if (message == 65538) {
    UI_TITLE_COLOUR(window);
  } else if (message == 65542 && first == 0) {
    ShowEditParkNamePanel();
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void ShowEditParkNamePanel() {
  // The editor is built inside the entrance screen, so it needs that screen open, and only one
  // editor can be up.
  if (gEditParkNamePanel || !gParkScreenWindow) return;
  const std::vector<int16_t>& script = EditParkNameScript();
  InterfaceWindow* editor = gParkScreenWindow->Build(script.data(), static_cast<int32_t>(script.size()), TwoEditsMsg);
  if (!editor) return;
  gEditParkNamePanel = editor;
  // Seven above the screen's own depth: a screen at 3 puts the editor at 10.
  editor->setZ(static_cast<int16_t>(gParkScreenWindow->mDepth + 7));
  if (InterfaceWindow* title = editor->GetWindow(kEditorTitleId)) {
    title->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
    title->SetClientDrawText(PanelText(194));
  }
  // Zeroed, so both boxes start empty if the gates can't be found.
  char16_t lineA[64] = {}, lineB[64] = {};
  if (CObject* gates = Gates()) {
    gates->GetSignNameA(lineA, 64);
    gates->GetSignNameB(lineB, 64);
  }
  DressEditBox(EditBox(kParkNameFirstLineId), gEditSignBufA, lineA);
  DressEditBox(EditBox(kParkNameSecondLineId), gEditSignBufB, lineB);
  InterfaceEditBox* first = EditBox(kParkNameFirstLineId);
  if (first) first->SelectAll();
  // With the key tables off, typing a name doesn't set off the keys they hold. TwoEditsMsg turns
  // them on again on message 20, so the two calls must stay paired.
  UIMain_DisableAllKeyTables();
  if (first) first->CaptureKb(0);
}

int32_t TwoEditsMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 20:
      UIMain_EnableAllKeyTables();
      if (gEditParkNamePanel == window) gEditParkNamePanel = nullptr;
      UIMain_DecideKbCapture();
      break;
    case 256:
      // Storing is tied to this answer alone. The lines go to the gates first and the ride sign is
      // then regenerated from the same two buffers.
      if (first == -1) {
        if (CObject* gates = Gates()) {
          gates->SetSignNameA(gEditSignBufA);
          gates->SetSignNameB(gEditSignBufB);
          RegenerateRideSign(gates, gEditSignBufA, gEditSignBufB);
        }
        // Each line must match its own text, the first against A and the second against B; swapped
        // lines do nothing. The lines have been stored as the park's name by then either way.
        if (MatchesScrambled(gEditSignBufA, kCheatA) && MatchesScrambled(gEditSignBufB, kCheatB))
          gCheat.SetCheatStatus(true);
        UI_SendMessage(window, 4, 0, 0);
        // Refreshed after the gates have the new lines, so the title on the screen behind shows
        // the new name.
        ShowParkName();
        return 0;
      }
      if (first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    // Closes the editor without storing, just as button -2 does.
    case 2052:
      UI_SendMessage(window, 4, 0, 0);
      return 0;
    case 2050:
      // From the first line this moves on to the second. From the second it stands for pressing
      // -1, posted so that the edit box finishes handling its own message before the editor
      // closes.
      if (first == kParkNameFirstLineId) {
        if (InterfaceEditBox* next = EditBox(kParkNameSecondLineId)) next->CaptureKb(0);
      } else {
        UI_PostMessage(window, 256, -1, 0);
      }
      break;
    case 2051:
      // Moves the keyboard to the other line, whichever of the two sent the message, so repeating
      // it goes back and forth.
      if (InterfaceEditBox* other =
              EditBox(first == kParkNameFirstLineId ? kParkNameSecondLineId : kParkNameFirstLineId))
        other->CaptureKb(0);
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void __sinit_ui_entryPricePanel_cpp() {
  // The module's fixed texts are constants here.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kEntryPriceLayoutNote{"entry price", [] {
  return std::vector<std::vector<int16_t>>{
      EntryScript(),
      EditParkNameScript()};
}};
