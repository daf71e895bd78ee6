// The all-visitors list (number, cash, time in the park, rides, thought and happiness of every
// visitor, kept up to date as visitors arrive and leave) and the selection: the thing, walker and
// attraction the player last selected.
#pragma once

#include <cstdint>

class CThing;
class CObject;
class InterfaceWindow;
class InterfaceListControl2;
class CPerson;

extern InterfaceWindow* gAllKidsMsgWindow;
extern InterfaceListControl2* gAllKidsListControl;
// The table's sort code, kept between openings.
extern int32_t gAllKidsSelectedIndex;
extern int16_t gAllKidsListFormat;
inline constexpr int32_t gAllKidsFontIndex = 7;
inline constexpr int32_t gAllKidsColumnFont = 8;

enum : int32_t {
  kAllKidsPanelId = 124054, kAllKidsListId = 124055, kAllKidsTitleId = 124056, kAllKidsParkStatusButton = 124057,
  kAllKidsStaffButton = 124058, kAllKidsItemsButton = 124059,
};

void CreateAllKidsPanel(CThing* thing);
void RemoveAllKidsPanel();
void AllKidsPanel_KidAdded(uint16_t id);
void AllKidsPanel_KidGone(uint16_t id);
int32_t AllKidsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// One visitor's six row values, as added and as refreshed.
struct AllKidsRow {
  int32_t number, cash, hours, rides, thought, happiness;
};
AllKidsRow AllKidsRowOf(const CPerson* visitor);

// The selection. Walkers and attractions are kept by thing id, so one that died reads as none.
// The selected attraction's thing id, 0 for none.
extern uint16_t gSelectedObject;
CThing* UI_GetSelectedPeep();
CObject* UI_GetSelectedObject();
CThing* UI_GetSelectedThing();
void UI_SetSelectedPeep(CThing* peep);
void UI_SetSelectedObject(CObject* object);
void UI_ClearSelected();
// Copies the pointed thing, walker and attraction of the park view, null ones included.
void UI_CheckSelected();

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_allKidsPanel_cpp();
