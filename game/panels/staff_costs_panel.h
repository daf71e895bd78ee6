// The staff costs panel: the monthly training budget of each staff kind with the kind's average
// training, beside last month's income, wages, other spending and balance.
#pragma once

#include <cstdint>

class InterfaceWindow;
class InterfaceListControl2;

inline constexpr int32_t kStaffCostsPanelId = 729, kStaffCostsTitleId = 730, kStaffCostsEntryButtonId = 731,
                         kStaffCostsFinanceButtonId = 732, kStaffCostsLoansButtonId = 733,
                         kStaffCostsAccountsId = 734, kStaffCostsWagesId = 735, kStaffCostsOtherId = 736,
                         kStaffCostsIncomeId = 738, kStaffCostsBalanceId = 740, kStaffCostsBarId = 744;

extern InterfaceWindow* gStaffCostsPanel;
// Last month's accounts as the panel read them on opening.
extern int32_t gStaffCostsDeposits, gStaffCostsWord10, gStaffCostsWithdrawals, gStaffCostsWord14;

void CreateStaffCostsPanel();
void RemoveStaffCostsPanel();
// A budget box's value into its kind's budget (negative values as 0); other ids are ignored.
void UpdateStaffCost(int32_t box, int32_t value);
int32_t StaffCostsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// One row window of a two-column list (the ride status panel's upgrade list).
InterfaceWindow* ResearchListLCFormat(InterfaceListControl2* list);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_StaffCostsPanel_cpp();
