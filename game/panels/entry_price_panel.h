// The entry price panel (the admission fee, the gates, and the way to the other money panels) with
// the park's name as its title, and the park name editor for the two lines of the gates' sign.
#pragma once

#include <cstdint>

class InterfaceWindow;

inline constexpr int32_t kEntryPricePanelId = 324522, kEntryPriceTitleId = 324527,
                         kEntryStaffCostsButtonId = 324525, kEntryLoansButtonId = 324524,
                         kEntryFinanceButtonId = 324523, kEntryFeeBoxId = 324526, kEntryGatesButtonId = 324529,
                         kParkNameEditorId = 234555, kParkNameFirstLineId = 234556, kParkNameSecondLineId = 234557;

extern InterfaceWindow* gParkScreenWindow;
// The fee being edited; the bank account takes it when the panel goes.
extern int32_t gEntryPriceFee;
extern bool gEntryPriceClosed;
extern InterfaceWindow* gEditParkNamePanel;
// The sign editor's two lines, shared with the attractions' sign-name editor (ui_StatusPanel).
extern char16_t gEditSignBufA[16], gEditSignBufB[16];

void CreateEntryPricePanel();
void RemoveEntryPricePanel();
void ShowEditParkNamePanel();
int32_t EntryPricePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t EntryPricePanelTitleMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t TwoEditsMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_entryPricePanel_cpp();
