/*
 * Lists the loans on offer or the loans already taken, and lets the player take one or pay one
 * off. CreateLoansPanel builds the window, works out the monthly summary and has FillLenderList
 * add the rows, each tagged with a signed lender number. A chosen row reaches LoansPanelMsg, where
 * the sign decides between Payback and the question about taking the loan. The okay button of that
 * question calls the bank and fills the list again. gLenderListMode holds the view, 0 for offers
 * and 1 for loans taken, and LenderListCallback changes it.
 */
#include "game/panels/loans_panel.h"

#include <cstdint>
#include <iterator>
#include <vector>

#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/finance_panel.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/game_type.h"
#include "game/world/world.h"

// Null while the panel is closed. LenderList and UpdateListHeadings reach the windows through it.
InterfaceWindow* gLoansPanel = nullptr;
// Not reset when the panel closes, so it opens again in the view last used.
int32_t gLenderListMode = 0;

namespace {

using Rect = UIScriptWords::Rect;

constexpr int32_t kLoansAdvice = 195;
constexpr int32_t kLenderFontIndex = 7, kLenderColumnColour = 8;
// In layout units; 0 until LenderLCFormat has made its first row.
int32_t gLenderRowHeight = 0;

const PanelRow kLoansTop[] = {
    {0, 1230009, 1, 0x1, {186, 30, 2018, 1007}, -1, -1, 0xf76e4200},
    {1, 1230026, 1, 0x1, {805, 80, 1277, 159}},
    {1, 1230011, 2, 0x1, {1866, 360, 1969, 462}, 235, -1, 0x3ac6e793},
    {1, 1230010, 2, 0x1, {1866, 467, 1969, 570}, 236, -1, 0x2b68915d},
    {1, 1230012, 2, 0x1, {1866, 575, 1969, 677}, 237, -1, 0xec5faf42},
    {1, -2, 2, 0x1, {1889, 820, 1972, 903}, 2, -1, 0x16ac3f4f},
};
const PanelRow kLoansViews[] = {
    {2, 1230014, 8, 0x11, {1455, 141, 1688, 244}},
    {3, 1230016, 2, 0x11, {1455, 141, 1557, 244}, 220, -1, 0x34f001ba},
    {3, 1230015, 2, 0x11, {1585, 141, 1688, 244}, 221, -1, 0x820a28e3},
};
const PanelRow kLoansSummary[] = {
    {1, 1230017, 1, 0x1, {792, 736, 1290, 964}, -1, -1, 0x9b7c3c40},
    {2, 1230020, 1, 0x1, {816, 748, 1094, 793}},
    {2, 1230021, 1, 0x1, {1115, 748, 1280, 793}},
    {2, 1230025, 1, 0x1, {816, 799, 1094, 844}},
    {2, 1230024, 1, 0x1, {1115, 799, 1280, 844}},
    {2, 1230022, 1, 0x1, {816, 850, 1094, 895}},
    {2, 1230023, 1, 0x1, {1115, 850, 1280, 895}},
    {2, 1230018, 1, 0x1, {816, 902, 1094, 946}},
    {2, 1230019, 1, 0x1, {1115, 902, 1280, 946}},
};
const Rect kHeaders[6] = {{327, 264, 652, 370},   {657, 264, 868, 370},   {873, 264, 1084, 370},
                          {1089, 264, 1286, 370}, {1291, 264, 1488, 370}, {1493, 264, 1704, 370}};

// Column headings: text and help rows by view (the same in both for 16, 19 and 20).
struct Heading {
  int32_t id;
  int32_t row[2];
  int32_t help[2];
};
// Heading 17, for example, shows row 174 in view 0 and row 178 in view 1. A heading with equal
// rows is given its text once, by MakeColumnButton; the others get theirs from UpdateListHeadings.
const Heading kHeadings[] = {
    {16, {172, 172}, {222, 222}}, {17, {174, 178}, {223, 229}}, {18, {173, 179}, {224, 230}},
    {19, {175, 175}, {225, 225}}, {20, {176, 176}, {226, 226}}, {21, {177, 180}, {227, 231}},
};

// Built on the first call and kept. The pieces are appended in nesting order: the panel with its
// buttons, the list with the view buttons inside it, then the summary box.
const std::vector<int16_t>& LoansScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    PanelRowsWords(s, kLoansTop, std::size(kLoansTop), 1);
    // The list control with its scroll bar, rectangles, columns, headings and view buttons.
    s.Create(7, 0x91, kLenderListId, {292, 131, 1804, 727}).Help(-1).Help2(-1).FrameHash(0x5fe2243a);
    s.ListScrollBar({1738, 335, 1797, 629}).Word(2).Long(static_cast<int32_t>(0x9cd2985eu));
    s.ScrollUp({1737, 270, 1797, 330}).FrameHash(0x1bf11a8a).End();
    s.ScrollDown({1737, 636, 1797, 697}).FrameHash(0x17d4fb0f).End();
    s.Thumb({1730, 562, 1797, 629}).FrameHash(0x86cb3e31).End();
    s.End();
    s.ClientRect({326, 387, 1704, 704});
    s.ListRect({326, 387, 1704, 704});
    s.Columns({{332, 647}, {663, 862}, {880, 1078}, {1092, 1283}, {1306, 1484}, {1507, 1701}});
    for (int16_t c = 0; c < 6; ++c) s.Header(c, kHeaders[c]).End();
    PanelRowsWords(s, kLoansViews, std::size(kLoansViews), 2);
    s.End();  // the list
    PanelRowsWords(s, kLoansSummary, std::size(kLoansSummary), 0);
    s.End();
    return s.words;
  }();
  return words;
}

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647. The totals are worked out in 64
// bits and pass through here before they go into a 32-bit number.
int32_t Saturated(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Null without a world, without an account, or when the thing is of another model; that check is
// what makes the cast valid. The callers test the result each time.
CBankAccount* Bank() {
  CThing* bank = gWorld ? gWorld->GetBankAccount() : nullptr;
  return bank && bank->GetModel() == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bank) : nullptr;
}

// Null while the panel is closed, so a dialog answered after that refills nothing: FillLenderList
// returns at once on null.
InterfaceListControl2* LenderList() {
  InterfaceWindow* w = gLoansPanel ? gLoansPanel->GetWindow(kLenderListId) : nullptr;
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

// Sets the headings that differ between the views, and the title. Needed after each change of
// gLenderListMode and once when the panel is built.
void UpdateListHeadings() {
  InterfaceListControl2* list = LenderList();
  const int view = gLenderListMode == 1 ? 1 : 0;
  for (const Heading& h : kHeadings) {
    if (h.row[0] == h.row[1]) continue;
    if (InterfaceWindow* b = list ? list->GetWindow(h.id) : nullptr) {
      b->SetClientDrawText(PanelText(h.row[view]));
      b->mHelpId = h.help[view];
    }
  }
  UIMain_SetTitleText(gLoansPanel, kLoansTitleId, PanelText(view ? 171 : 170));
}

// Without text the button gets row -1 here and no help row; UpdateListHeadings must follow to
// supply both.
void MakeColumnButton(InterfaceWindow* button, const Heading& h, bool withText) {
  if (!button) return;
  PanelDressText(button, new InterfaceTextObjectSprite, kLenderColumnColour, 1, 1, 255, 239, 0,
                 withText ? h.row[0] : -1);
  if (withText) button->mHelpId = h.help[0];
}

// The dialog's user data carries the lender's number in the pointer value itself, as packed by
// Ask. It is never an address to follow.
int32_t TakeLoanThunk(void* lender) { return TakeLoanOK(static_cast<int32_t>(reinterpret_cast<intptr_t>(lender))); }
int32_t PaybackThunk(void* lender) { return PaybackLoanOK(static_cast<int32_t>(reinterpret_cast<intptr_t>(lender))); }

// Puts value into the text of the given row. With a callback the box has okay and exit; without
// one it is a notice whose okay button calls nothing. The lender travels in the user data and
// comes back through the thunks.
void Ask(int32_t row, int32_t value, int32_t lender, DialogButtonCallback okay) {
  char16_t text[256];
  UIMain_RowText(text, 256, row, 1, value);
  dlgboxparams params;
  params.text = text;
  params.font = 4;
  params.userData = reinterpret_cast<void*>(static_cast<intptr_t>(lender));
  if (okay)
    UI_DialogBox(params, kDlgExit, nullptr, kDlgOkay, okay, kDlgHidden, nullptr, false);
  else
    UI_DialogBox(params, kDlgOkay, nullptr, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
}

}  // namespace

InterfaceWindow* LenderLCFormat(InterfaceListControl2* list) {
  if (!list) return nullptr;
  // Pixels to layout units plus 6 of spacing, worked out once: a font 16 pixels high on a screen
  // of 768 gives 16 * 1536 / 768 + 6 = 38. If the screen height is not known, the pixels are used
  // as they are.
  if (gLenderRowHeight == 0) {
    InterfaceFontWrapper* font = GetFontTableEntry(kLenderFontIndex);
    const int32_t pixels = font ? font->GetHeight() : 0;
    gLenderRowHeight = (gUIRealScreenHeight > 0 ? pixels * 1536 / gUIRealScreenHeight : pixels) + 6;
  }
  const int16_t h = static_cast<int16_t>(gLenderRowHeight);
  // The row belongs to the list but is not one of its children: a click on it falls through to the
  // list, which picks the lender, as the load panel's rows do.
  InterfaceWindow* row = new InterfaceWindow(list, UIATTR_SHOWN, 0, 0, 0, 100, h);
  if (!row) return nullptr;
  // The row window shows the lender's name, column 0, and these five children show columns 1 to 5.
  // The child for column c has id c + 1, which LenderLCPostFormat relies on.
  for (int32_t id = 2; id <= 6; ++id) row->CreateObject(1, UIATTR_SHOWN, id, 0, 0, 100, h);
  return row;
}

void LenderLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  PanelDressText(row, new InterfaceTextObjectSprite, kLenderFontIndex, 0, 1, 255, 255, 255, -1);
  row->SetCallbackFunction(LendersItemsCallback);
  for (InterfaceWindow* cell = row->GetChild(); cell; cell = cell->GetNext()) {
    InterfaceDrawObject* object;
    uint8_t just = 1;
    // Id 3 is the column of months and id 4 the rate. The rest, the amount, the monthly repayment
    // and the total, are money. The kinds must stay in step with the cells filled in
    // FillLenderList.
    switch (cell->GetID()) {
      case 3: object = new InterfaceNumberTextObject; break;
      case 4: object = new InterfacePercentTextObject; break;
      default: object = new InterfaceCashTextObject; just = 2; break;
    }
    PanelDressValue(cell, object, kLenderFontIndex, just, 0, 255, 255, 255);
    cell->SetCallbackFunction(LendersItemsCallback);
  }
}

// Message 1027 colours the window by the sign of its second value and then goes on to the default
// handler like any other message.
int32_t LendersItemsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 1027) {
    if (second < 0)
      window->SetFontColour(140, 0, 60, 255);
    else
      window->SetFontColour(255, 255, 255, 255);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Empties the list first, so it can be called again after any change. Without a bank account the
// list stays empty.
void FillLenderList(InterfaceListControl2* list) {
  if (!list) return;
  list->RemoveAllItems();
  CBankAccount* bank = Bank();
  if (!bank) return;
  for (int32_t i = 0; i < CBankAccount::kLoans; ++i) {
    const LoanRecord loan = bank->GetLoanInfo(i);
    const bool view1 = gLenderListMode == 1;
    // View 1 keeps the loans taken; view 0 keeps those that are available and not yet taken.
    if (view1 ? !loan.loan_bought : (loan.loan_bought || !loan.loan_available)) continue;
    // Static, so the names outlive this call, with one slot for each lender so that no two rows
    // share a buffer.
    static char16_t names[CBankAccount::kLoans][128];
    UI_TableRow("mLenderNames", loan.lenderNameIndex, names[i], 128);
    // With 24 months at 100 a month and 6 months repaid, view 1 shows 18 months and a total of
    // 1800; view 0 shows the full term, for a new loan of the same size 24 months and 2400.
    const int32_t left = loan.repayment_period_in_months - loan.months_repaid;
    LCWord cells[6];
    cells[0].whole = 0;
    cells[0].text = names[i];
    cells[1].whole = 0;
    cells[1].number = loan.amount_available;
    cells[2].whole = 0;
    cells[2].number = view1 ? left : loan.repayment_period_in_months;
    cells[3].whole = 0;
    cells[3].number = loan.APR_in_percent;
    cells[4].whole = 0;
    cells[4].number = loan.monthly_repayment;
    cells[5].whole = 0;
    cells[5].number = Saturated(int64_t{view1 ? left : loan.repayment_period_in_months} * loan.monthly_repayment);
    // The row's data holds both lender and view: lender 2 is 3 as an offer and -3 as a loan taken.
    // The added 1 gives lender 0 a sign too, and leaves 0 free to mean no lender.
    list->AddItem(cells, view1 ? -(i + 1) : i + 1, -1, 1);
  }
}

// Does nothing if the panel is already open, in the easy game type, or without a game window.
void CreateLoansPanel() {
  if (gLoansPanel || gGameType == kGameTypeEasy || !gGameWindow) return;
  UIMain_CheckPanel();
  SetLastPanel(3, 8);
  const std::vector<int16_t>& script = LoansScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), LoansPanelMsg);
  if (!panel) return;
  // Set before the list is touched, since LenderList and UpdateListHeadings look the panel up
  // here.
  gLoansPanel = panel;
  UIMain_SetPanel(panel);
  UIMain_SetTitleText(panel, kLoansTitleId, PanelText(170));

  if (InterfaceWindow* box = panel->GetWindow(1230017)) {
    PanelDressText(box->GetWindow(1230020), new InterfaceTextObjectSprite, 6, 0, 1, 0, 0, 0, 357);
    PanelDressText(box->GetWindow(1230025), new InterfaceTextObjectSprite, 6, 0, 1, 255, 0, 0, 360);
    PanelDressText(box->GetWindow(1230022), new InterfaceTextObjectSprite, 6, 0, 1, 255, 0, 0, 359);
    PanelDressText(box->GetWindow(1230018), new InterfaceTextObjectSprite, 6, 0, 1, 0, 0, 0, 361);
    // These stay 0 if there is no analyser or no account, and the summary then shows zeros.
    int32_t moneyIn = 0, moneyOut = 0, repayments = 0;
    if (CParkAnalyser* analyser = ParkAnalyser()) {
      analyser->mMonthlyIncome.GetValue(moneyIn, 0);
      analyser->mMonthlyExpenditure.GetValue(moneyOut, 0);
    }
    if (CBankAccount* bank = Bank())
      for (int32_t i = 0; i < CBankAccount::kLoans; ++i) {
        const LoanRecord loan = bank->GetLoanInfo(i);
        if (loan.loan_bought) repayments += loan.monthly_repayment;
      }
    PanelDressValue(box->GetWindow(kLoansMoneyInId), new InterfaceCashTextObject, 6, 2, moneyIn);
    PanelDressValue(box->GetWindow(kLoansRepaymentsId), new InterfaceCashTextObject, 6, 2, repayments, 255, 0, 0);
    // The expenditure figure is taken to include the repayments, so they are subtracted to get the
    // other costs. With 7000 in, 5000 out and 1200 of repayments, this shows 3800 and the net line
    // shows 7000 - 5000 = 2000.
    PanelDressValue(box->GetWindow(kLoansOtherOutId), new InterfaceCashTextObject, 6, 2, moneyOut - repayments, 255, 0,
                    0);
    PanelDressValue(box->GetWindow(kLoansNetId), new InterfaceCashTextObject, 6, 2, moneyIn - moneyOut);
  }

  if (InterfaceListControl2* list = LenderList()) {
    list->SetColumnType(0, LCTYPE_TEXT);
    for (int32_t c = 1; c < 6; ++c) list->SetColumnType(c, LCTYPE_NUMBER);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
    list->SetCallbackFunction(LenderListCallback);
    // Must come before FillLenderList, which makes rows through these two functions.
    list->SetColumnFormatsAll(LenderLCFormat, LenderLCPostFormat);
    FillLenderList(list);
    for (const Heading& h : kHeadings) MakeColumnButton(list->GetWindow(h.id), h, h.row[0] == h.row[1]);
    // Brings the view buttons into line with the mode kept from the last time the panel was open.
    if (InterfaceWindow* group = list->GetWindow(kLenderViewGroupId); group && group->WhatAmI() == 8)
      static_cast<InterfaceCheckButtons*>(group)->SetCurrent(gLenderListMode == 1 ? kLenderView1ButtonId
                                                                                  : kLenderView0ButtonId);
    UpdateListHeadings();
  }
  UIMain_AdvisorMessage(kLoansAdvice);
}

void RemoveLoansPanel() {
  if (gLoansPanel) UI_SendMessage(gLoansPanel, 4, 0, 0);
}

// View 1 shows the months left and the total still owed, which go down as months are repaid. View
// 0 shows full terms and is left alone.
void UI_LoansPanelDateChange(int) {
  if (gLoansPanel && gLenderListMode == 1) FillLenderList(LenderList());
}

void Payback(int32_t lender) {
  CBankAccount* bank = Bank();
  if (!bank || lender < 0 || lender >= CBankAccount::kLoans) return;
  const LoanRecord loan = bank->GetLoanInfo(lender);
  // The months left times the monthly repayment, in 64 bits. This exact figure is compared with
  // the balance, and the clamped one is just for the text.
  const int64_t outstanding =
      int64_t{loan.repayment_period_in_months - loan.months_repaid} * loan.monthly_repayment;
  const int32_t shown = Saturated(outstanding);
  // The balance has to be greater than the debt: 1800 owed with 1800 in the bank gets the notice
  // of row 182, which has no callback and so pays nothing.
  if (outstanding < bank->GetBalance())
    Ask(181, shown, lender, PaybackThunk);
  else
    Ask(182, shown, lender, nullptr);
}

// The account is looked up again, as the question is answered later than it was asked. The refill
// that follows brings the rows up to date with the bank.
int32_t PaybackLoanOK(int32_t lender) {
  if (CBankAccount* bank = Bank()) bank->PayOffLoan(lender);
  FillLenderList(LenderList());
  return 1;
}

int32_t TakeLoanOK(int32_t lender) {
  if (CBankAccount* bank = Bank()) bank->ApplyForLoan(lender);
  FillLenderList(LenderList());
  return 1;
}

int32_t LenderListCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // Comes from the view buttons, with the button's id in first. The mode is set before the refill
  // and the headings, as both read it.
  if (message == 257 && second == 1) {
    gLenderListMode = first == kLenderView1ButtonId ? 1 : 0;
    FillLenderList(LenderList());
    UpdateListHeadings();
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t LoansPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // Cleared only for the recorded panel, so another window's end does not lose it.
      if (gLoansPanel == window) gLoansPanel = nullptr;
      UIMain_CancelAdvisorMessage(kLoansAdvice);
      break;
    case 256:
      switch (first) {
        case kLoansEntryPriceButtonId: CreateEntryPricePanel(); return 0;
        case kLoansFinanceButtonId: CreateFinancePanel(); return 0;
        case kLoansStaffCostsButtonId: CreateStaffCostsPanel(); return 0;
        case -1:
        case -2: UI_SendMessage(window, 4, 0, 0); return 0;
        default: break;
      }
      break;
    case 1024: {
      InterfaceListControl2* list = LenderList();
      int32_t data = 0;
      // A row outside the list or without data goes to the default handler and asks nothing.
      if (!list || second < 0 || second >= list->GetCount() || !list->GetData(second, &data)) break;
      if (data < 0) {
        // Undoes the packing of FillLenderList: data of -3 gives lender 2.
        Payback(-data - 1);
      } else if (data > 0) {
        CBankAccount* bank = Bank();
        const int32_t amount = bank ? bank->GetLoanInfo(data - 1).amount_available : 0;
        // The amount is just for the question. The loan is taken in TakeLoanOK, once okay is
        // pressed.
        Ask(183, amount, data - 1, TakeLoanThunk);
      }
      break;
    }
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kLoansLayoutNote{"loans", [] {
  return std::vector<std::vector<int16_t>>{
      LoansScript()};
}};
