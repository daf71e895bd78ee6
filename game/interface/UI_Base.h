// The interface system: start and stop, device input, activation, cursors, help hooks and the clock.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

// The interface clock; ticks are milliseconds and run on while the game is paused.
class clockTickFunction {
 public:
  virtual ~clockTickFunction() = default;
  virtual uint32_t tickyticky() { return 0; }
};
class timeGetTimeClockTickFunction : public clockTickFunction {
 public:
  uint32_t tickyticky() override;
};
class QdTimeClockTickFunction : public clockTickFunction {
 public:
  uint32_t tickyticky() override;
};

#include "game/interface/InterfaceCursor.h"

extern int16_t gUIPointerX, gUIPointerY;
extern uint8_t gUIPointerOut;
extern uint16_t gUIButtonFlags;
extern int32_t gUIActive;
extern uint8_t gUIHebrew;
extern CursorTable* gUICursorTable;
extern InterfaceCursor* gUICursor;
extern int16_t gUICursorNumber;
extern uint16_t gUIStandardCursor;
extern InterfaceHelpText* gUIHelpText;
extern InterfaceHelpText gUIDefaultHelpText;
extern clockTickFunction* gUIClock;
extern timeGetTimeClockTickFunction gUIDefaultClock;
extern QdTimeClockTickFunction gUIClockTick;
extern int32_t gUIHighestZ;
// The size of the interface in units: 2048 x 1536 until the game size widens it.
extern int16_t gUIUnitWidth, gUIUnitHeight;

void UI_InitSystem(int32_t unused, int32_t capacity, uint8_t rightToLeft);
int32_t UI_CloseSystem();

void UI_DevicePointerMove(int16_t x, int16_t y);
void UI_UpdatePointerIn();
void UI_DevicePointerOut();
void UI_GetMouseXY(int16_t* x, int16_t* y);
uint16_t UI_DeviceButtonDown(int16_t button, int16_t x, int16_t y);
uint16_t UI_DeviceButtonUp(int16_t button, int16_t x, int16_t y);
uint16_t UI_GetButtonFlags();
void UI_DeviceMouseWheel(int32_t amount, int16_t x, int16_t y, int16_t unused);
int32_t UI_Keydown(int16_t key, int32_t modifiers);
int32_t UI_Keyup(int16_t key, int32_t modifiers);
int32_t UI_KeyChar(int16_t character, int32_t modifiers);

void UI_Activate();
void UI_DeActivate();

void UI_SetCursor(int16_t number);
void UI_SetStandardCursor(uint16_t number);
void UI_UseCursorTable(CursorTable* table);
void UI_HideCursor();
void UI_ShowCursor();

void UI_SetHelpTextHandler(InterfaceHelpText* handler);
void UI_EnableHelpText();
void UI_DisableHelpText();
void UI_ToggleHelpText();
int32_t UI_HelpTextEnabled();

void UI_SetClockTickFunction(clockTickFunction* clock);
uint32_t IveGotTicks();

int32_t UI_GetHighestZ(InterfaceWindow* window, const CoolRect* rect);

// Puts the module's globals into their start state before a game starts.
void __sinit_UI_Base_cpp();
