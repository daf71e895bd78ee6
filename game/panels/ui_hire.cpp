/*
 * Builds the hire panel from a script of layout rows, fills its list with the staff pool's
 * applicants of one kind and answers the panel's messages. Each list row carries its pool slot as
 * data, so a picked row leads back to an applicant whatever the sort order. Picking a row updates
 * the pay grade bar, the accounts and the preview; choosing one hires from the pool and closes the
 * panel. The state lives in globals: the window pointer is null while no panel is open, and the
 * lookup helpers test it, so pool changes may be reported at any time. The account figures are
 * read once per opening and only combined with a wage afterwards.
 */
#include "game/panels/ui_hire.h"

#include <cstdlib>

#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/people/staff_pool.h"
#include "game/sprites/sprite_script.h"
#include "game/world/world.h"

// Set once Build has returned and cleared by message 20. List, Box and InBox find nothing while it
// is null.
InterfaceWindow* gHirePanelWindow = nullptr;
int32_t gHirePanelType = 0;
int32_t gHireSortColumn = 1;
// The row height of the list font, 0 until HireListLCFormat first measures it.
int16_t gHireListFormat = 0;
int32_t gHireListScript = 0, gHireListSelA = -1, gHireListSelB = -1;
int32_t gHireListDeposits = 0, gHireListWord10 = 0, gHireListWithdrawals = 0, gHireListWord14 = 0;

namespace {

constexpr int32_t kBankTimer = 524416;
constexpr int32_t kAdvice = 189, kHiredAdvice = 309;
constexpr uint32_t kPreviewCode = 857;

// What differs between the kinds: the window id of the kind's button, the text row of its title
// and the sprite handed to the preview script.
struct KindRow {
  int32_t button, title, sprite;
};
// The index is an applicant's mType, 0 to 4. The button ids do not follow that order: kind 1 has
// button 9363 and kind 4 has 9361, so a button must be searched for, not computed.
constexpr KindRow kKinds[5] = {{9360, 139, 5}, {9363, 140, 6}, {9362, 141, 4}, {9364, 142, 7}, {9361, 143, 8}};

// The rows are converted on the first call and kept. The ids used here are the ones the lookups
// below ask for, so a row's id and the box it sits in must change together with them.
const std::vector<int16_t>& HirePanelScript() {
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kHirePanelId, {186, 30, 2018, 1007}, -1, 0xf76e4200u},
      {1, 1, 0x1, kHireTitleId, {805, 74, 1277, 153}},
      {1, 2, 0x1, -2, {1889, 818, 1972, 901}, 2, 0, "b_exit"},
      {1, 1, 0x1, kHireGradeBox, {259, 521, 971, 600}, -1, 0xd8607062u},
      {2, 9, 0x1, kHireGradeBar, {722, 536, 957, 575}},
      {2, 1, 0x1, kHireGradeLabel, {283, 536, 679, 575}},
      {1, 1, 0x1, kHireViewId, {484, 179, 748, 443}, -1, 0xa283e3cau, nullptr, nullptr, {513, 202, 723, 415}},
      {1, 1, 0x1, kHireAccountsBox, {259, 702, 971, 930}, 163, 0xdab3a3b8u},
      {2, 1, 0x3, kHireBalanceLabel, {283, 868, 679, 912}},
      {2, 1, 0x3, kHireBalance, {722, 868, 957, 912}},
      {2, 1, 0x3, kHireIncomeLabel, {283, 714, 679, 759}},
      {2, 1, 0x3, kHireIncome, {722, 714, 957, 759}},
      {2, 1, 0x3, kHireOtherLabel, {283, 816, 679, 861}},
      {2, 1, 0x3, kHireOther, {722, 816, 957, 861}},
      {2, 1, 0x3, kHireWages, {722, 765, 957, 810}},
      {2, 1, 0x3, kHireWagesLabel, {283, 765, 679, 810}},
      {1, 7, 0x291, kHireListId, {1017, 179, 1813, 930}, -1, 0xd0b85328u, nullptr, nullptr, {1043, 441, 1729, 911},
       {{1043, 1456}, {1477, 1724}}},
      {2, 8, 0x11, kHireKindsId, {1161, 192, 1770, 300}},
      {3, 2, 0x11, 9360, {1164, 195, 1267, 297}, 154, 0x1351d418u},
      {3, 2, 0x11, 9361, {1640, 195, 1742, 297}, 158, 0x52aebd3cu},
      {3, 2, 0x11, 9362, {1402, 195, 1504, 297}, 156, 0x7917aabeu},
      {3, 2, 0x11, 9363, {1283, 195, 1386, 297}, 155, 0x35f859d5u},
      {3, 2, 0x11, 9364, {1521, 195, 1623, 297}, 157, 0x63685151u},
      {2, kRowColumnButton, 0x1, 17, {1471, 331, 1731, 436}},
      {2, kRowColumnButton, 0x1, 16, {1039, 331, 1460, 436}},
      {2, kRowListScrollBar, 0, 1, {1743, 398, 1802, 843}, -1, 0, nullptr, "!slider"},
      {3, kRowScrollDown, 0, 2, {1742, 850, 1803, 910}, -1, 0x17d4fb0fu},
      {3, kRowThumb, 0, 3, {1735, 651, 1802, 718}, -1, 0x86cb3e31u},
      {3, kRowScrollUp, 0, 1, {1742, 331, 1803, 391}, -1, 0x1bf11a8au},
      {1, 2, 0x1, kHireRideButton, {1866, 583, 1968, 686}, 162, 0xcdda680fu},
      {1, 1, 0x1, kHireBankId, {1297, 74, 1769, 153}},
  });
  return words;
}

InterfaceListControl2* List() { return gHirePanelWindow ? UI_FindList(gHirePanelWindow, kHireListId) : nullptr; }
InterfaceWindow* Box(int32_t id) { return gHirePanelWindow ? gHirePanelWindow->GetWindow(id) : nullptr; }
// Looks a window up inside one of the panel's boxes; null when the panel, the box or the window is
// absent, which Label and CashText accept.
InterfaceWindow* InBox(int32_t box, int32_t id) {
  InterfaceWindow* b = Box(box);
  return b ? b->GetWindow(id) : nullptr;
}

// The model is tested before the cast, since the world hands out a plain CThing. Without a world
// or an account the balance reads 0.
int32_t Balance() {
  CThing* bank = gWorld ? gWorld->GetBankAccount() : nullptr;
  return bank && bank->GetModel() == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bank)->GetBalance() : 0;
}

// A debt is shown by its own text row with a positive amount: -250 uses row 459 with 250.
// INT32_MIN has no positive counterpart in 32 bits, so INT32_MAX stands in for it and the negation
// cannot overflow.
void ShowBalance() {
  InterfaceWindow* window = Box(kHireBankId);
  if (!window) return;
  const int32_t balance = Balance();
  char16_t text[256];
  // Rows 458 and 459 name the amount as variable 13, as the ride list formats them.
  if (balance < 0)
    UIMain_RowText(text, 256, 459, 13, balance == INT32_MIN ? INT32_MAX : -balance);
  else
    UIMain_RowText(text, 256, 458, 13, balance);
  window->SetClientDrawText(text);
}

// The range test keeps the table index valid; any other kind leaves the old title standing.
void SetTitle(int32_t kind) {
  if (kind < 0 || kind > 4) return;
  char16_t text[256];
  UIMain_RowText(text, 256, kKinds[kind].title);
  UIMain_SetTitleText(gHirePanelWindow, kHireTitleId, text);
}

// The button group sits inside the list window, so it is looked up there. Its control type is
// tested before the cast to InterfaceCheckButtons.
void SelectKindButton(int32_t kind) {
  InterfaceListControl2* list = List();
  InterfaceWindow* group = list ? list->GetWindow(kHireKindsId) : nullptr;
  if (group && group->WhatAmI() == 8 && kind >= 0 && kind <= 4)
    static_cast<InterfaceCheckButtons*>(group)->SetCurrent(kKinds[kind].button);
}

// The shown kind and look go back to -1 as well. Otherwise HireUpdateViewWindow would take the
// next applicant with the same look for one already on show and leave the view empty.
void KillPreview() {
  if (gHireListScript) SCR_KillScript(gHireListScript);
  gHireListScript = 0;
  gHireListSelA = gHireListSelB = -1;
}

// The slot goes in as the row's data, which FindData and SlotOfRow rely on. Both cells are zeroed
// whole before the text or number is set.
void AddApplicant(InterfaceListControl2* list, int32_t slot, const CStaffInfo& applicant, int16_t redraw) {
  char16_t name[40] = {};
  applicant.GetName(name, 40);
  LCWord cells[2];
  cells[0].whole = cells[1].whole = 0;
  cells[0].text = name;
  cells[1].number = applicant.GetSalary();
  list->AddItem(cells, slot, -1, redraw);
}

// Builds one row: the row window itself holds the name and its single child holds the wage.
// HirePanelLCPostFormat counts on that shape when it takes the first child as the wage cell.
InterfaceWindow* HireListLCFormat(InterfaceListControl2*) {
  if (gHireListFormat == 0) gHireListFormat = UI_ListFontRowHeight(gHireLCFontIndex);
  auto* row = new InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, gHireListFormat);
  row->CreateObject(1, 0x1, 1, 100, 0, 200, 50);
  return row;
}

void HirePanelLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  row->SetClientDrawObject(new InterfaceTextObjectSprite);
  row->SetFont(GetFontTableEntry(gHireLCFontIndex));
  if (InterfaceWindow* wage = row->GetChild()) {
    wage->SetClientDrawObject(new InterfaceCashTextObject);
    wage->SetFont(GetFontTableEntry(gHireLCFontIndex));
    wage->SetFontJust(2, 1);
    wage->SetValue(0);
  }
}

// Shows the applicant of a slot in the view window. Applicants with the same kind and look share a
// picture, so moving between them leaves the running script alone.
void HireUpdateViewWindow(int32_t slot) {
  const CStaffDB* pool = StaffPool();
  const CStaffInfo* applicant = pool ? pool->GetStaff(slot) : nullptr;
  InterfaceWindow* view = Box(kHireViewId);
  if (!applicant || !view) return;
  if (applicant->mType == gHireListSelA && applicant->mSubType == gHireListSelB) return;
  gHireListSelA = applicant->mType;
  gHireListSelB = applicant->mSubType;
  // The old script goes before its handle is overwritten; afterwards nothing here could stop it.
  if (gHireListScript) SCR_KillScript(gHireListScript);
  const CoolRect& r = view->mClientRect;
  // Half the interface size, so that dividing by it turns interface units into offsets from the
  // middle, with y growing upwards.
  const float W = gUIUnitWidth / 2, H = gUIUnitHeight / 2;
  // The middle of the view, 8 units to the right. With edges 513 and 723 and W 1024 this is 513 +
  // 105 - 1024 + 8 = -398, or about -0.39.
  const float x = static_cast<float>(r.left + ((r.right - r.left) >> 1) - W + 8) / W;
  // A quarter of the view's height above its bottom edge. With top 202, bottom 415 and H 512 this
  // is 53 + 512 - 415 = 150, or about 0.29.
  const float y = static_cast<float>(((r.bottom - r.top) >> 2) + H - r.bottom) / H;
  const int32_t kind = applicant->mType;
  const int32_t sprite = kind >= 0 && kind <= 4 ? kKinds[kind].sprite : 0;
  // The depth is one more than the view's own, and the handle may come back 0, which the next line
  // and KillPreview both test.
  gHireListScript =
      ESP_SpawnScript(kPreviewCode, sprite, applicant->mSubType, 1, x, y, CalcZTrans(static_cast<float>(view->mDepth + 1)));
  if (gHireListScript) SCR_SetFloatVariable(gHireListScript, 8, 8.0f);
}

// Prepares an amount cell once, when the panel opens. Message 1025 later changes only the value,
// so font and colour stay as set here.
void CashText(InterfaceWindow* window, int32_t value, bool red) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceCashTextObject);
  window->SetFont(GetFontTableEntry(6));
  window->SetFontJust(2, 1);
  if (red) window->SetFontColour(255, 0, 0, 255);
  window->SetValue(value);
}

void Label(InterfaceWindow* window, int32_t row, bool red) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceTextObjectSprite);
  window->SetFont(GetFontTableEntry(6));
  if (red) window->SetFontColour(255, 0, 0, 255);
  char16_t text[256];
  UIMain_RowText(text, 256, row);
  window->SetClientDrawText(text);
}

CParkAnalyser* Analyser() {
  CThing* analyser = gWorld ? gWorld->GetParkAnalyser() : nullptr;
  return analyser && analyser->GetModel() == CThing::MODEL_PARKANALYSER ? static_cast<CParkAnalyser*>(analyser)
                                                                          : nullptr;
}

// Figures stay 0 when there is no analyser, so the panel still opens with an empty account.
void ReadAccounts() {
  int32_t income = 0, wages = 0, spending = 0;
  if (CParkAnalyser* analyser = Analyser()) {
    analyser->mMonthlyIncome.GetValue(income, 0);
    analyser->mMonthlyWages.GetValue(wages, 0);
    analyser->mMonthlyExpenditure.GetValue(spending, 0);
  }
  gHireListDeposits = income;
  gHireListWord10 = wages;
  gHireListWithdrawals = spending;
  // The month's spending includes the wages, so they are taken out to give the remaining costs:
  // 900 spent with 300 in wages leaves 600.
  gHireListWord14 = spending - wages;
}

// The slot of a list row, −1 for none.
int32_t SlotOfRow(int32_t row) {
  InterfaceListControl2* list = List();
  if (!list || row < 0 || row >= list->GetCount()) return -1;
  // Starts as none, so a row without data does not pass for slot 0.
  int32_t slot = -1;
  list->GetData(row, &slot);
  return slot;
}

}  // namespace

// Lists the applicants of a kind and makes it the current one, which UI_HirePanelStateChange
// compares against. Pass clear as true for a list that already has rows, or they would appear
// twice.
void FillHireList(int32_t kind, bool clear) {
  InterfaceListControl2* list = List();
  if (!list) return;
  gHirePanelType = kind;
  if (clear) list->RemoveAllItems();
  if (const CStaffDB* pool = StaffPool()) {
    for (int32_t slot = 0; slot < CStaffDB::kSlots; ++slot) {
      const CStaffInfo* applicant = pool->GetStaff(slot);
      // Rows are added without a redraw; the single UpdateDisplay after the loop covers them all.
      if (applicant && applicant->mType == kind) AddApplicant(list, slot, *applicant, 0);
    }
  }
  list->UpdateDisplay();
}

// Opens the panel, or switches an open one to another kind. The switch refills the list and drops
// the preview but keeps the window, its accounts and its timer.
void CreateHireListPanel(int32_t kind) {
  // Another kind asked of the open panel switches it in place: closing it first would leave nothing.
  if (gHirePanelWindow && gHirePanelWindow == gUIPanelWindow && kind >= 0 && kind <= 4 && kind != gHirePanelType) {
    SetLastPanel(1, 2);
    SelectKindButton(kind);
    SetTitle(kind);
    FillHireList(kind, true);
    KillPreview();
    return;
  }
  UIMain_CheckPanel();
  SetLastPanel(1, 2);
  if (!gGameWindow) return;
  const std::vector<int16_t>& script = HirePanelScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), HirePanelMsg);
  if (!panel) return;
  // Only -1 is replaced by the last kind. The switch above has already let it through, as it
  // accepts kinds 0 to 4 alone.
  if (kind == -1) kind = gHirePanelType;
  // Must be stored before the code below, because Box, InBox and List search through this pointer.
  gHirePanelWindow = panel;
  UIMain_SetPanel(panel);

  if (InterfaceWindow* bank = Box(kHireBankId)) {
    bank->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    bank->SetFontJust(2, 1);
    bank->SetFont(GetFontTableEntry(5));
    bank->SetFontColour(255, 255, 255, 255);
    ShowBalance();
  }
  if (InterfaceListControl2* list = List()) {
    // Row formats, column types and sort order are set before FillHireList adds the first row, so
    // the rows are built and ordered by them.
    list->SetColumnFormatsAll(HireListLCFormat, HirePanelLCPostFormat);
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetColumnType(1, LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    list->SetCallbackFunction(HirePanelLCHandler);
    list->SetSort(gHireSortColumn, true);
    // Column c uses header window 16 + c and text row 144 + c, so the wage column, 1, has window
    // 17 and row 145. The script's two column buttons carry these ids.
    for (int32_t c = 0; c < 2; ++c) {
      char16_t text[256];
      UIMain_RowText(text, 256, 144 + c);
      MAKECOLUMNBUTTON(list->GetWindow(16 + c), text, 8, 255, 239, 0, 159 + c);
    }
    SetTitle(kind);
    FillHireList(kind, false);
    SelectKindButton(kind);
  }
  if (Box(kHireGradeBox)) {
    Label(InBox(kHireGradeBox, kHireGradeLabel), 146, false);
    if (InterfaceWindow* bar = InBox(kHireGradeBox, kHireGradeBar)) {
      UIMain_IndentClient(bar, 0, 10);
      bar->SetClientDrawObject(new InterfaceDrawEngineHGradient("ridestatbar.wct"));
      bar->SetValue(0);
    }
  }
  if (Box(kHireAccountsBox)) {
    Label(InBox(kHireAccountsBox, kHireIncomeLabel), 357, false);
    Label(InBox(kHireAccountsBox, kHireWagesLabel), 358, true);
    Label(InBox(kHireAccountsBox, kHireOtherLabel), 359, true);
    Label(InBox(kHireAccountsBox, kHireBalanceLabel), 361, false);
    // Has to run before the amounts below, which show the globals it fills.
    ReadAccounts();
    CashText(InBox(kHireAccountsBox, kHireIncome), gHireListDeposits, false);
    CashText(InBox(kHireAccountsBox, kHireWages), gHireListWord10, true);
    CashText(InBox(kHireAccountsBox, kHireOther), gHireListWord14, true);
    // Last month's result before anyone is picked: income 1000 and spending 900 show 100.
    CashText(InBox(kHireAccountsBox, kHireBalance), gHireListDeposits - gHireListWithdrawals, false);
  }
  UIMain_AdvisorMessage(kAdvice);
}

void RemoveHireListPanel() {
  if (gHirePanelWindow) UI_SendMessage(gHirePanelWindow, 4, 0, 0);
}

// Brings one slot of an open list up to date. A listed slot loses its row and gets a fresh one if
// it still holds the right kind; an unlisted one is added if it now does. With the panel closed
// nothing is needed, as the next opening reads the pool again.
int32_t UI_HirePanelStateChange(int32_t slot) {
  InterfaceListControl2* list = List();
  if (!list) return 0;
  const CStaffDB* pool = StaffPool();
  const CStaffInfo* applicant = pool ? pool->GetStaff(slot) : nullptr;
  const int32_t row = list->FindData(slot);
  if (row >= 0) {
    list->RemoveItem(row);
    // A slot refilled with another kind's applicant no longer belongs to this list.
    if (applicant && applicant->mType == gHirePanelType) AddApplicant(list, slot, *applicant, 0);
  } else if (applicant && applicant->mType == gHirePanelType) {
    AddApplicant(list, slot, *applicant, 1);
  }
  return 0;
}

// Turns a kind button's message 257 into a refill of the list. The message is passed on to the
// default list callback in either case.
int32_t HirePanelLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 257 && second == 1) {
    for (int32_t kind = 0; kind < 5; ++kind)
      if (kKinds[kind].button == first) {
        FillHireList(kind, true);
        SetTitle(kind);
        // The previewed applicant is no longer in the list, so the view is emptied until a new row
        // is picked.
        KillPreview();
      }
  }
  return UI_DefaultListControl2Callback(window, message, first, second);
}

// Cases that return keep the message to themselves; those that break also hand it to the common
// panel handler.
int32_t HirePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_PostMessage(window, 4, 0, 0);
      return 1;
    case 16:
      if (first == kBankTimer) {
        // The balance can change while the panel is open, so the timer started by message 21
        // redraws it. A window that is not the current panel is ignored.
        if (window == gHirePanelWindow) ShowBalance();
        return 0;
      }
      break;
    case 20:
      // Only the current panel may clear the shared state; an older window going away must not
      // wipe the pointer or preview of its successor.
      if (window == gHirePanelWindow) {
        gHirePanelWindow = nullptr;
        KillPreview();
        UIMain_CancelAdvisorMessage(kAdvice);
      }
      break;
    case 21:
      if (window->setAnimTimer(kBankTimer, 1000)) window->startAnimTimer(kBankTimer);
      break;
    case 256:
      // Id -2 is the exit button of the layout script, and it closes by the same message 5 as a
      // hire does.
      if (first == -2) {
        UI_SendMessage(window, 5, 0, 0);
        return 0;
      }
      if (first == kHireRideButton) {
        CreateRideListPanel(-1, 0);
        return 0;
      }
      break;
    case 1024:
      if (window == gHirePanelWindow && second != -1) {
        // The row is turned into a slot before message 5 goes out, since SlotOfRow needs the list
        // still open.
        const int32_t slot = SlotOfRow(second);
        if (CStaffDB* pool = StaffPool(); pool && slot >= 0) pool->HireStaff(slot);
        UI_SendMessage(window, 5, 0, 0);
        UIMain_AdvisorMessage(kHiredAdvice);
      }
      return 0;
    case 1025:
      if (window == gHirePanelWindow && second != -1) {
        const int32_t slot = SlotOfRow(second);
        const CStaffDB* pool = StaffPool();
        if (const CStaffInfo* applicant = pool && slot >= 0 ? pool->GetStaff(slot) : nullptr) {
          const int32_t wage = applicant->GetSalary();
          // Multiplied before dividing, because whole-number division would lose the fraction:
          // grade 3 gives 3072 / 5 = 614, and grade 5 fills the bar at 1024.
          if (InterfaceWindow* bar = InBox(kHireGradeBox, kHireGradeBar)) bar->SetValue(applicant->mPayGrade * 1024 / 5);
          // Starts from the stored figure, not the one on show, so picking several applicants in
          // turn does not add up their wages.
          if (InterfaceWindow* wages = InBox(kHireAccountsBox, kHireWages)) wages->SetValue(gHireListWord10 + wage);
          // Other spending and wages together make up all spending. With income 1000, other 600,
          // wages 300 and a new wage of 50 it shows 50.
          if (InterfaceWindow* balance = InBox(kHireAccountsBox, kHireBalance))
            balance->SetValue(gHireListDeposits - gHireListWord14 - gHireListWord10 - wage);
          HireUpdateViewWindow(slot);
        }
      }
      break;
    case 1030:
      // Remembered for SetSort at the next opening.
      gHireSortColumn = second;
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

void __sinit_ui_staffPanel_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kHireLayoutNote{"hire", [] {
  return std::vector<std::vector<int16_t>>{
      HirePanelScript()};
}};
