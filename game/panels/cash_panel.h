// The cash panel: three buttons (year end, loans, staff costs) that slide out of the main panel.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gCashPanel;
inline constexpr int32_t kCashPanelId = 7000, kYearEndButtonId = 7001, kLoansButtonId = 7002, kStaffCostsButtonId = 7003;

void InitCashPanel();
void DeInitCashPanel();
int32_t CashPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
