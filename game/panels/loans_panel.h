// The loans panel: the bank account's eight lenders in two views (the loans the park can take now,
// the loans it has taken), taking and paying back with a confirmation, and last month's summary.
#pragma once

#include <cstdint>

class InterfaceWindow;
class InterfaceListControl2;

inline constexpr int32_t kLoansPanelId = 1230009, kLoansTitleId = 1230026, kLoansFinanceButtonId = 1230011,
                         kLoansEntryPriceButtonId = 1230010, kLoansStaffCostsButtonId = 1230012,
                         kLenderListId = 1230013, kLenderViewGroupId = 1230014, kLenderView0ButtonId = 1230016,
                         kLenderView1ButtonId = 1230015, kLoansMoneyInId = 1230021, kLoansRepaymentsId = 1230024,
                         kLoansOtherOutId = 1230023, kLoansNetId = 1230019;

extern InterfaceWindow* gLoansPanel;
// 0 the loans that can be taken, 1 the loans taken.
extern int32_t gLenderListMode;

void CreateLoansPanel();
void RemoveLoansPanel();
// In view 1 the months still to repay change with the month: the list is refilled.
void UI_LoansPanelDateChange(int month);
void FillLenderList(InterfaceListControl2* list);
void Payback(int32_t lender);
int32_t PaybackLoanOK(int32_t lender);
int32_t TakeLoanOK(int32_t lender);
int32_t LoansPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t LenderListCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t LendersItemsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
InterfaceWindow* LenderLCFormat(InterfaceListControl2* list);
void LenderLCPostFormat(InterfaceListControl2* list, InterfaceWindow* row);
