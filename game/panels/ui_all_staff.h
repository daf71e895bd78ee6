// The all-staff list: the park's staff of one kind as a sortable table (name, state, wage, skill,
// happiness) with the kind's and all staff's happiness below it, refreshed every 2000 ticks.
#pragma once

#include <cstdint>

class CThing;
class CStaff;
class InterfaceWindow;
class InterfaceListControl2;

extern InterfaceWindow* gStaffPanel;
extern InterfaceListControl2* gStaffListControl;
// The kind shown (StaffType), kept between openings; the sort code, likewise.
extern int32_t gStaffType;
extern int32_t gStaffSort;
extern int16_t gStaffListFormat;
inline constexpr int32_t gStaffListFont = 7;
inline constexpr int32_t gStaffColumnFont = 8;

enum : int32_t {
  kAllStaffPanelId = 800, kAllStaffListId = 801, kAllStaffKindsId = 802, kAllStaffTitleId = 808,
  kAllStaffHappinessBox = 809, kAllStaffKindName = 810, kAllStaffLabel = 811, kAllStaffAllBar = 812,
  kAllStaffKindBar = 813, kAllStaffParkStatusButton = 814, kAllStaffVisitorsButton = 815, kAllStaffItemsButton = 816,
};

// `kind` −1 shows the last kind; the person's row becomes current when listed.
void CreateAllStaffPanel(int32_t kind, CThing* thing);
void FillAllStaffList(int32_t kind, bool clear);
void RemoveAllStaffPanel();
// A member of staff left the park (sacked or gone): its row goes.
void AllStaffPanel_StaffGone(uint16_t id);
// The row of the staff-state texts shown for the person: its general state, where state 1 counts
// only with a patrol area and reads as 0 without one.
int32_t AllStaffStateRow(const CStaff* staff);

int32_t AllStaffPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t AllStaffPanelLCHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_allStaffPanel_cpp();
