// The main panel: the round panel in the lower left with the happiness gauge, the date, the six main
// buttons and the rails; the cash display with the running building cost; the golden-ticket and key
// counters; and the aerial the tags are pinned on. One layout script builds them all.
#pragma once

#include <cstdint>
#include <vector>

class InterfaceWindow;

extern InterfaceWindow* gMainPanel;
extern InterfaceWindow* gGoldenStuffPanel;
extern InterfaceWindow* gAerialWindow;
extern int32_t gLastPanelLists, gLastPanelPark, gLastPanelFinance;
extern int32_t gCashWindowWord, gCashSessionCost, gCashColourIndex, gCashFontCurrent, gCashWindowFrames;
extern int32_t gGoldenLastKeys, gGoldenLastSpending;

struct CashPace {
  uint64_t last = 0;  // microseconds of the last on-frame message
  double fraction = 0;
};
extern CashPace gCashWindowPace;

struct UIColour {
  uint8_t red, green, blue;
};
extern const UIColour gCashFontColours[6];
inline constexpr char16_t kWidestNumber[] = u"999999999";
inline constexpr char16_t kCounterText[] = u"0  x";

// Window ids of the main panel's script.
enum : int32_t {
  kMainPanelId = 29, kHappyGaugeId = 30, kHappyBarId = 31, kDateId = 32, kMainButtonsId = 37,
  kListsButtonId = 38, kControlButtonId = 39, kParkButtonId = 40, kMapButtonId = 41, kFinanceButtonId = 42,
  kResearchButtonId = 43, kAerialId = 45, kBobbleId = 46, kCashId = 47, kCostId = 48, kTrendId = 49,
  kCashPictureId = 50, kGoldenId = 51, kKeysPictureId = 52, kTicketPictureId = 53, kKeysCounterId = 54,
  kTicketCounterId = 55,
};

// The script's words, made from its table.
const std::vector<int16_t>& MainPanelScript();
void CreateMainPanel();
// The date as last handed to the panel (day, month 1 to 12, year less 1900), kept for a panel
// made after it.
struct MainPanelDate {
  int32_t day = 0, month = 0, year = 0;
};
extern MainPanelDate gMainPanelDate;
void UI_MainPanelDateChange(int32_t day, int32_t month, int32_t year);
void SetLastPanel(int32_t group, int32_t panel);
void GotoLastUsedPanel(int32_t group);
// Research events reach the main panel, whose research button stays as it is.
void MainPanel_EnableResearchButton(bool on);
// A window of the main panel's four trees by id, null when missing.
InterfaceWindow* MainPanelWindow(int32_t id);
// The balance class: 0 for 0 or less, then one class per thousand up to 5 above 4000.
int32_t CashClass(int32_t balance);
void DoCashWin(InterfaceWindow* window);

int32_t MainPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t HappyGaugeCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t HappyBarMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t DateWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t MainPanelButtonsMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t AerialCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t BobbleCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t CashWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t GoldenStuffMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_mainpanel2_cpp();
