// The status panels of attractions: rides (with the upgrade sub-panel), shops, sideshows,
// features, placed upgrades and toilets; their create functions and the game events they follow.
#pragma once

#include <cstdint>

#include "game/panels/ui_StatusPanel.h"

class CThing;
class CObject;
class InterfaceWindow;
class InterfaceListControl2;

// The per-kind methods are not declared virtual here. The toilet panel shows how such methods are
// reached: a table function puts them into operation slots, and Call runs the slot.
class RideStatusPanel : public UIStatusPanel {
 public:
  // A handle, not a pointer; UpgradePanel() turns it into a window.
  uint32_t mUpgradePanel;
  int32_t mSpeed;
  int32_t mCapacity;
  int32_t mDuration;

  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void InitViewWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void ApplyChanges();
  void BreakDown(uint16_t id);
  void Condemned(uint16_t id);
  void UpdateWhichButtons();
  void InitKnobsWindow();
  void UpdateKnobsWindow();
  void UpdateKnobsTitles(uint32_t mask);
  void DoDial(int32_t id, int32_t value);
  void Edit(bool track);
  void ShowUpgradePanel();
  bool Upgrade(int32_t choice, bool cancel);
  void UpgradePanelByeBye();
  // Resolves the handle afresh on each call instead of keeping a window pointer in the panel.
  InterfaceWindow* UpgradePanel() const { return Window(mUpgradePanel); }
};

class ShopStatusPanel : public UIStatusPanel {
 public:
  int32_t mQualityStep;
  int32_t mIngredient;
  int32_t mPrice;

  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void InitViewWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void ApplyChanges();
  void ApplyTo(CObject* shop);
  // A member needs a panel object to run on, so it cannot itself be passed where a plain
  // int32_t(CThing*) callback is expected; _applytoall_shop has that plain shape.
  int32_t applytoallcallback(CThing* thing);
};

class ShowStatusPanel : public UIStatusPanel {
 public:
  int32_t mChance;
  int32_t mPrize;
  int32_t mPrice;

  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void InitViewWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void ApplyChanges();
  void ApplyTo(CObject* sideshow);
  int32_t applytoallcallback(CThing* thing);
};

// The feature and upgrade panels share their code; the ids and texts differ.
class FeatureStatusPanel : public UIStatusPanel {
 public:
  // This class declares no InitViewWindow of its own, unlike the ride, shop, sideshow and toilet
  // panels.
  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
  void RideIt();
};
// Adds no members, but being a separate type gives the upgrade panel an object and state of its
// own while it inherits the feature methods.
class UpgradeStatusPanel : public FeatureStatusPanel {};

// Adds no fields: what it keeps between messages, such as the last displayed state, lies in the
// base. BogStatusPanelTable connects its methods to the operation slots.
class BogStatusPanel : public UIStatusPanel {
 public:
  void InitWindow();
  void UpdateWindow();
  void InitStatusWindow();
  void InitViewWindow();
  void UpdateStatusWindow();
  void UpdateViewWindow();
  void DeInitViewWindow();
  void Show(CThing* thing);
  void Remove();
};

// One long-lived object per kind, reused for each opening. AttractionStatusPanel_RideGone goes
// through these six and the staff room panel to find the open one, so a new kind of attraction
// panel must be added there too.
extern RideStatusPanel gRideStatusPanel;
extern ShopStatusPanel gShopStatusPanel;
extern ShowStatusPanel gShowStatusPanel;
extern FeatureStatusPanel gFeatureStatusPanel;
extern UpgradeStatusPanel gUpgradeStatusPanel;
extern BogStatusPanel gBogStatusPanel;
extern CThing* gRideStatusShowThing;
extern CThing* gShopStatusObject;
extern CThing* gShowStatusThing;
extern CThing* gFeatureStatusThing;
extern CThing* gUpgradeStatusThing;
// Written by BogStatusPanel::Show before the window opens, because InitWindow fills the object
// list from it.
extern CThing* gBogStatusThing;

uint32_t RideStatusPanelTable();
uint32_t ShopStatusPanelTable();
uint32_t ShowStatusPanelTable();
uint32_t FeatureStatusPanelTable();
uint32_t UpgradeStatusPanelTable();
// Returns the value kept in the panel's mOperations. The table is built on the first call and the
// same value comes back afterwards; a panel whose mOperations is 0 has not been set up.
uint32_t BogStatusPanelTable();

int32_t RideStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UpgradePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ShopStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ShowStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t FeatureStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t UpgradeStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// Has the window handler signature and is given to OpenWindow by Show. It works on the global
// panel, so it compares `window` with that panel's own window before default handling.
int32_t BogStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// A free function with the signature UI_IterateThingList's callbacks have, as
// FillAllStaffListCallback does for the staff list.
int32_t _applytoall_shop(CThing* thing);
int32_t _applytoall(CThing* thing);
// The upgrade choices of a ride type for the attraction into the list.
void FillUpgradeBox(int32_t rideType, InterfaceListControl2* list, bool clear, CObject* object);

// Opening a panel for an attraction.
void CreateRideStatusPanel(CObject* object);
void CreateUpgradeStatusPanel(CObject* object);
void CreateShopStatusPanel(CObject* object);
void CreateShowStatusPanel(CObject* object);
// Also works before the start-up routine has run: it calls __sinit_ui_bogStatus_cpp itself when
// the operations are missing.
void CreateToiletStatusPanel(CObject* object);
void CreateFeatureStatusPanel(CObject* object);

// Game events for the open panel.
void RideStatusPanel_BreakDown(uint16_t id);
void RideStatusPanel_Condemned(uint16_t id);
// A deleted attraction closes the panel that shows it.
void AttractionStatusPanel_RideGone(uint16_t id);

// The panels' start-up routines, run in the start-up's fixed order.
void __sinit_ui_StatusPanel_cpp();
void __sinit_ui_RideStatus_cpp();
void __sinit_ui_shopStatus_cpp();
void __sinit_ui_showStatus_cpp();
void __sinit_ui_FeatureStatus_cpp();
void __sinit_ui_upgradeStatus_cpp();
// Fills in the toilet panel's operations and kind, without which Call has no table to work from.
void __sinit_ui_bogStatus_cpp();
