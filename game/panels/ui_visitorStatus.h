// The visitor status panel: one visitor's number, turning picture, cash, time in the park, what
// the visitor has used and won, happiness, what the visitor is doing and thinking; stepping to the
// previous or next visitor, the locator on the visitor and the visitor list.
#pragma once

#include <cstdint>

#include "game/panels/ui_StatusPanel.h"

class CThing;
class CPerson;
class InterfaceWindow;

class VisitorStatusPanel : public UIStatusPanel {
 public:
  // The visitor number last put in the title (0 none yet).
  int32_t mTitleNumber;

  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void KidGone(CThing* thing);
  void Locate();
};

extern VisitorStatusPanel gVisitorStatusPanel;
extern CThing* gVisitorStatusThing;

enum : int32_t {
  kVisitorPanelId = 14111, kVisitorPrevious = 14112, kVisitorNext = 14113, kVisitorView = 14114,
  kVisitorStatus = 14115, kVisitorCash = 14116, kVisitorTime = 14125, kVisitorRides = 14126,
  kVisitorShops = 14127, kVisitorSideshows = 14128, kVisitorPrizes = 14129, kVisitorHappiness = 14130,
  kVisitorActivity = 14131, kVisitorThought = 14132, kVisitorThoughtIcon = 14133, kVisitorTitle = 14134,
  kVisitorLocate = 14135, kVisitorList = 14136,
};

uint32_t VisitorStatusPanelTable();
int32_t VisitorStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Opens the panel on a live visitor; anything else is refused.
void CreateVisitorStatusPanel(CThing* thing);
// A visitor's thing died: the panel closes when it shows that visitor.
void VisitorStatusPanel_KidGone(uint16_t id);
// The live visitor the open panel shows, or null.
CPerson* VisitorStatusPanel_Shown();

void __sinit_ui_visitorStatus_cpp();
