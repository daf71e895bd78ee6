// The locator: a tab sliding out from behind the main panel with one button per staff kind (or one
// for visitors), and a name strip over the main panel. A kind button jumps to the next person of
// that kind; the camera then follows the person every frame and a staff member's patrol area is
// outlined on the map.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CThing;
class InterfaceWindow;

extern InterfaceWindow* gStaffPanelA;  // the staff tab
extern InterfaceWindow* gStaffPanelB;  // the visitor tab
extern InterfaceWindow* gStaffPanelC;  // the name strip
// 0 no tab out, 1 the staff tab, 2 the visitor tab.
extern int32_t gStaffPanelState;
// 0 none, 1 handymen, 2 mechanics, 3 guards, 4 entertainers, 5 researchers, 6 visitors.
extern int32_t gStaffPanelLocation;
// The followed person by thing id (0 none): one that died is let go, never read.
extern ThingId gStaffPanelThing;
extern int32_t gStaffPanelFrame;
// How the patrol outline is drawn (the cell tools' line, cell mode 310).
extern bool (*gLocatorDrawLine)(int32_t mode, int x0, int y0, int* x1, int* y1);

enum : int32_t {
  kLocatorStaffTab = 2396, kLocatorGroup = 2397, kLocatorVisitorTab = 2403, kLocatorVisitorButton = 2404,
  kLocatorStrip = 326, kLocatorName = 327, kLocatorStaffIcon = 328, kLocatorHover = 329, kLocatorThoughtIcon = 330,
};

void InitStaffPanel();
void DeInitStaffPanel();
// The park screen's tear-down of the locator.
void RemoveStaffLocatorPanel();
void ShowStaffPanel(CThing* person);
void ShowKidLocatorPanel();
void RemoveStaffPanel();
int32_t StaffPanelUp();
int32_t LocatorPanelUp();
int32_t LocatorPanelState();
// A followed visitor or member of staff who died is let go and the tab slides back.
void LocatorByeByeKid(uint16_t id);
void LocatorByeByeStaff(uint16_t id);
void UpdateLocator();
CThing* GetNextStaffMember();
void StaffLocationSwitch(int32_t location);
CThing* LocatorFollowed();

int32_t StaffPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t StaffLocMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ModifiedCheckButtonsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
