// The year-end panel: five monthly figures of the most recently closed month beside the same month
// a year earlier.
#pragma once

#include <cstdint>

#include "game/economy/history.h"

class InterfaceWindow;

inline constexpr int32_t kYearEndPanelId = 44444, kYearEndTitleId = 44467, kYearEndTableId = 44449,
                         kYearEndParkStatusButtonId = 44468, kYearEndFinanceButtonId = 44469;

extern InterfaceWindow* gYearEndPanel;

void CreateYearEndPanel();
void RemoveYearEndPanel();
int32_t YearEndPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// A number object in font 6, right-justified, showing the history's value that many months back
// (0 for a month it does not hold).
void NumberWindow(InterfaceWindow* table, int32_t id, const CHistory<int, 144>& history, int32_t monthsBack);
