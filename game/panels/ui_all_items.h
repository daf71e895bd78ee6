// The all-items list: every ride (with its upgrades beneath it), shop, sideshow or feature of the
// park as a sortable table, one kind at a time, refreshed every 2000 interface ticks.
#pragma once

#include <cstdint>

class CThing;
class InterfaceWindow;
class InterfaceListControl2;

extern InterfaceWindow* gAllItemsPanel;
extern InterfaceListControl2* gAllItemsList;
// The kind shown (0 rides, 1 shops, 2 sideshows, 3 features), kept after closing.
extern int32_t gAllItemsListType;
// Sort codes per kind, kept between openings.
extern int32_t gAllRidesSort, gAllShopsSort, gAllShowsSort, gAllFeaturesSort;
extern int16_t gAllItemsRowHeight;
inline constexpr int32_t gAllItemsFontIndex = 7;
inline constexpr int32_t gAllColumnButtonFont = 8;

// Window ids.
enum : int32_t {
  kAllItemsPanelId = 1230007, kAllItemsFrameId = 1230008, kAllItemsKindsId = 1230009, kAllItemsRidesButton = 1230010,
  kAllItemsShowsButton = 1230011, kAllItemsShopsButton = 1230012, kAllItemsFeaturesButton = 1230013,
  kAllItemsTitleId = 1230014, kAllItemsParkStatusButton = 1230015, kAllItemsStaffButton = 1230016,
  kAllItemsVisitorsButton = 1230017, kAllItemsListId = 400,
};

// `kind` −1 shows the last kind; the thing's row becomes current when it is listed.
void CreateAllItemsPanel(int32_t kind, CThing* thing);
void CreateAllRidesPanel(CThing* thing);
void CreateAllShopsPanel(CThing* thing);
void CreateAllShowsPanel(CThing* thing);
void CreateAllFeaturesPanel(CThing* thing);
void RemoveAllItemsPanel();
// An attraction was removed from the park: its row goes (an upgrade's rows go with their ride).
void AllItemsPanel_ItemGone(uint16_t id);

int32_t MainWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ListTemplateCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t ActualListCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t AllItemsLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
