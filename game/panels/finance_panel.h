// The finance panel: the park's money over the last 12, 36 or 144 months as a line graph of up to
// eight monthly series in two groups that never show together; and the graph helpers it shares
// with the park status panel (preparing a grapher for a window, drawing into the window's pixels,
// a history as a series, a series' highest and lowest values over a span).
#pragma once

#include <cstdint>

#include "game/economy/history.h"
#include "game/interface/CoolRegion.h"
#include "game/interface/UIGrapher.h"

class InterfaceWindow;

inline constexpr int32_t kFinancePanelId = 74352, kFinanceTitleId = 74353, kFinanceGraphId = 74354,
                         kFinanceSpanGroupId = 74355, kFinanceSpan12Id = 74357, kFinanceSpan36Id = 74358,
                         kFinanceSpan144Id = 74356, kFinanceBalanceButtonId = 74359, kFinanceValueButtonId = 74363,
                         kFinanceIncomeButtonId = 74361, kFinanceAdmissionButtonId = 74360,
                         kFinanceShopButtonId = 74364, kFinanceSideshowButtonId = 74365,
                         kFinanceSpendingButtonId = 74362, kFinanceWagesButtonId = 74366,
                         kFinanceEntryPriceButtonId = 74369, kFinanceStaffCostsButtonId = 74368,
                         kFinanceLoansButtonId = 74367;

extern InterfaceWindow* gFinanceGraphPanel;
// One bit per series: 0x01 balance and 0x02 park value (amounts), 0x04 to 0x80 the monthly flows.
extern uint32_t gFinanceGraphFlags;
// The span: 0 12 months, 1 36, 2 144.
extern int32_t gFinanceGraphMode;
extern CUIGrapher gFinanceGrapher;

void CreateFinancePanel();
void RemoveFinancePanelPanel();
// The calendar's month change: a fresh vertical range and a redraw while the panel is open.
void UI_FinancePanelPanelDateChange(int month);
int32_t FinancePanelPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t FinanceGraphPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// The finance graph's vertical range: the selected series' lowest and highest values with 0.
void FinanceGraphRange(int32_t* minimum, int32_t* maximum);

// Graph helpers.
using GraphSeriesCallback = void (*)(CUIGrapher* grapher);
// 12, 36 or 144 months for the spans 0, 1 and 2; 0 for any other.
int32_t SpanMonths(int32_t mode);
// An opaque colour with its nearest index in the global palette.
XnColour GraphColour(uint8_t red, uint8_t green, uint8_t blue);
void SetupGraph(CUIGrapher* grapher, const CoolRect& units, int32_t yMin, int32_t yMax, int32_t ySteps, int32_t xMin,
                int32_t xMax, int32_t xSteps);
void DrawMeGraph(InterfaceWindow* window, CUIGrapher* grapher, GraphSeriesCallback callback);
void GraphLine(CUIGrapher* grapher, const CHistory<int, 144>& history, const XnColour& colour, int32_t stride,
               int32_t mode);
void GraphLine(CUIGrapher* grapher, const CHistory<float, 144>& history, const XnColour& colour, int32_t stride,
               int32_t mode);
void MaxAnalyserValue(const CHistory<int, 144>& history, int32_t& maximum, int32_t mode);
void MaxAnalyserValue(const CHistory<float, 144>& history, int32_t& maximum, int32_t mode);
void MinAnalyserValue(const CHistory<int, 144>& history, int32_t& minimum, int32_t mode);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_FinancePanel_cpp();
