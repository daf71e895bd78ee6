// The hire panel: the staff pool's applicants of one kind with name and wage, a turning preview of
// the one picked, its pay grade and last month's accounts with its wage added, and the bank balance
// in the title bar. Choosing an applicant hires it: the mouse then places the new member of staff.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gHirePanelWindow;
// The kind shown and the sort code, kept between openings.
extern int32_t gHirePanelType;
extern int32_t gHireSortColumn;
extern int16_t gHireListFormat;
inline constexpr int32_t gHireLCFontIndex = 7;
// The preview's sprite script (0 none) and the kind and look it shows (−1 none).
extern int32_t gHireListScript, gHireListSelA, gHireListSelB;
// Last month's income, wages, spending and other spending, read when the panel opens.
extern int32_t gHireListDeposits, gHireListWord10, gHireListWithdrawals, gHireListWord14;

enum : int32_t {
  kHirePanelId = 9343, kHireTitleId = 9344, kHireGradeBox = 9345, kHireGradeBar = 9346, kHireGradeLabel = 9347,
  kHireViewId = 9348, kHireAccountsBox = 9349, kHireBalanceLabel = 9350, kHireBalance = 9351,
  kHireIncomeLabel = 9352, kHireIncome = 9353, kHireOtherLabel = 9354, kHireOther = 9355, kHireWages = 9356,
  kHireWagesLabel = 9357, kHireListId = 9358, kHireKindsId = 9359, kHireRideButton = 9365, kHireBankId = 9366,
};

// `kind` −1 shows the last kind.
void CreateHireListPanel(int32_t kind);
void RemoveHireListPanel();
void FillHireList(int32_t kind, bool clear);
// A pool slot became valid or invalid; answers 0.
int32_t UI_HirePanelStateChange(int32_t slot);

int32_t HirePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t HirePanelLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_staffPanel_cpp();
