// The staff status panel: one member of staff of any kind with a turning picture, the name (which
// the player can change), time employed, wage, skill, happiness, energy and state, and buttons to
// fire, pick up, draw a patrol area, step through all staff, open the staff list and the locator.
#pragma once

#include <cstdint>

#include "game/panels/ui_StatusPanel.h"

class CThing;
class CStaff;
class InterfaceWindow;

class StaffStatusPanel : public UIStatusPanel {
 public:
  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void ChangeName(const char16_t* name);
  const char16_t* GetName();
  void ShowEditNamePanel();
  void SetSelected();
  void FireMe();
  // The shown member of staff while alive, else null.
  static CStaff* Person();
};

extern StaffStatusPanel gStaffStatusPanel;
extern CThing* gStaffStatusThing;
inline constexpr int32_t kStaffEditNameUnits = 32;
extern char16_t gStaffEditName[kStaffEditNameUnits];

enum : int32_t {
  kStaffPanelId = 1290, kStaffListButton = 1291, kStaffFireButton = 1292, kStaffPreviousButton = 1293,
  kStaffPickUpButton = 1294, kStaffNextButton = 1295, kStaffPatrolButton = 1296, kStaffViewId = 1297,
  kStaffStatusId = 1298, kStaffHappinessBar = 1299, kStaffSkillBar = 1300, kStaffEnergyBar = 1301,
  kStaffStateText = 1303, kStaffEmployedText = 1307, kStaffSalary = 1310, kStaffStateIcon = 1311,
  kStaffNameId = 1312, kStaffLocateButton = 1313,
  kStaffEditNameId = 23977, kStaffEditNameTitle = 23978, kStaffEditNameBox = 23979,
};

uint32_t StaffStatusPanelTable();
void __sinit_ui_staffStatus_cpp();

void CreateStaffStatusPanel(CThing* thing);
// A member of staff died: the panel showing them closes.
void StaffStatusPanel_StaffGone(uint16_t id);

int32_t StaffStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t StaffStatusViewWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t OneEditMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// The firing question's okay action: the data is the member of staff's thing id.
int32_t fireme(void* data);
