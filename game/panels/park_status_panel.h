// The park status panel: a line graph of up to five monthly visitor series, the visitor counts, a
// happiness meter of the unhappy and happy shares, and the visitors' three commonest thoughts.
#pragma once

#include <cstdint>

#include "game/interface/UIGrapher.h"

class InterfaceWindow;

inline constexpr int32_t kParkStatusPanelId = 4876474, kParkStatusTitleId = 4876485, kParkStatusGraphId = 4876475,
                         kParkStatusSpanGroupId = 4876481, kParkStatusSpan12Id = 4876483,
                         kParkStatusSpan36Id = 4876484, kParkStatusSpan144Id = 4876482,
                         kParkStatusArrivalsButtonId = 4876476, kParkStatusHappinessButtonId = 4876477,
                         kParkStatusStayButtonId = 4876478, kParkStatusVisitorsButtonId = 4876479,
                         kParkStatusRatingButtonId = 4876480, kParkStatusKidsButtonId = 4876486,
                         kParkStatusStaffButtonId = 4876487, kParkStatusItemsButtonId = 4876488,
                         kParkStatusInParkId = 4876492, kParkStatusSinceId = 4876490, kParkStatusUnhappyId = 4876496,
                         kParkStatusHappyId = 4876495, kParkStatusThirdThoughtId = 4876498,
                         kParkStatusSecondThoughtId = 4876499, kParkStatusFirstThoughtId = 4876500,
                         kParkStatusTimer = 524419;

extern InterfaceWindow* gParkStatusPanel;
// One bit per series: 0x01 arrivals, 0x02 happiness, 0x04 stay, 0x08 visitors in the park, 0x10 rating.
extern uint32_t gParkStatusFlags;
// The span: 0 12 months, 1 36, 2 144.
extern int32_t gParkStatusRange;
extern CUIGrapher gParkStatusGrapher;
extern int32_t gParkStatusLastInPark, gParkStatusLastTotal;

void CreateParkStatusPanel();
void RemoveParkStatusPanel();
// The calendar's month change: a fresh vertical range and a redraw while the panel is open.
void UI_ParkStatusPanelDateChange(int month);
void DoDominantThoughts();
void ParkInfoLines(CUIGrapher* grapher);
int32_t ParkStatusMaxValue();
// The meter's values for the unhappy and happy shares (percentages): bar values of 0 to 1024.
void ParkStatusMeterValues(int32_t unhappyPercent, int32_t happyPercent, int32_t* unhappy, int32_t* happy);
int32_t ParkStatusPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t GraphPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ThoughtMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_parkStatus_cpp();
