// The ride buying panel: what the park can build in one of four categories with prices, marks and
// golden-ticket prices, the figures and the turning preview of the highlighted item, and the hand
// over to the placing mode.
#pragma once

#include <cstdint>
#include <string>

class CMouseMode;
class InterfaceWindow;

extern InterfaceWindow* gRideListPanel;
extern int32_t gRideListType;
extern int32_t gRideListSortColumn;
extern int32_t gRideListF8C, gRideListF8A, gRideListF88, gHelpTextState;
extern uint32_t gRideListF90;
extern int32_t gPs1PickTurn;

inline constexpr int32_t kRideListPanelId = 489, kRideListId = 504, kRideListButtonsId = 505,
                         kRideViewPictureId = 491, kRideViewNameId = 492, kRideBalanceId = 512;

void CreateRideListPanel(int32_t category, int32_t item);
void RemoveRideListPanel();
void FillRideList(int32_t category, bool clear);
int32_t PlaceRide(CMouseMode* mode, int32_t type);
void SetMouseMode(CMouseMode* mode);
void UpdateViewWindow(int32_t item);
void UpdateInfoWindow(int32_t item);
void UpdateHelpText(int32_t item);
// The colour of a list row's cells for its item, as 0xRRGGBB.
uint32_t RideListItemColour(int32_t item);
// A ride key as the badge and turn lists hold it: lower case, '/' between parts, no ".wad".
std::string NormaliseRideKey(const std::string& key);
// The badge a ride type gets in the view box (0 none, 1 console edition, 2 bonus edition).
uint8_t RideBadgeOf(int32_t type);
int32_t RidePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_ridepanel_cpp();
