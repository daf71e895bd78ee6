// Until the park screen's remaining helpers land: the panel title, the list column headings, the
// advisor lines a panel raises and withdraws, and the camera following a walker. Each does the
// least the lists, the hire panel and the locator need.
#pragma once

#include <cstdint>

class InterfaceWindow;
class CPeep;

// The child `id` of the panel shows the text as its title (widened the first time).
void UIMain_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text);
// Dresses a list's column button with a heading; answers the help id.
int32_t MAKECOLUMNBUTTON(InterfaceWindow* button, const char16_t* text, int32_t font, int32_t red, int32_t green,
                         int32_t blue, int32_t help);
void UIMain_AdvisorMessage(int32_t message);
void UIMain_CancelAdvisorMessage(int32_t message);
// The camera's point of interest moves to the walker, between turns as it is drawn.
void UIMain_ZoomToPeep(CPeep* peep);
// Row `row` of the interface texts with an integer variable (1) when `variable` is set.
void UIMain_RowText(char16_t* out, uint32_t capacity, int32_t row, bool variable = false, int32_t value = 0);
