// Until the park screen's text helpers land in ui_main: a row of the interface text table and a
// panel's title.
#pragma once

#include <cstdint>

class InterfaceWindow;

// The row's text (shared buffers, four in turn), or null when the table or row is missing.
const char16_t* UIMain_GetString(int32_t row);
// The first time, the title window widens by half its width each side and takes a title text object
// in font 5, centred, in the title colour; then it shows the text.
void UIMain_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text);
