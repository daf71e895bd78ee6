/*
 * Dresses titles and column buttons with text, and passes panel requests on to the advisor and the
 * camera. A window first gets its text object, font and colour, then its text. Missing panels,
 * buttons, walkers and output buffers are turned away before use.
 */
#include "game/panels/ui_main_helpers_standin.h"

#include "game/camera.h"
#include "game/game_system.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/panels/ui_text.h"
#include "game/people/peep.h"
#include "game/world/cell_tools_standin.h"
#include "game/world/world.h"

void UIMain_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text) {
  InterfaceWindow* title = panel ? panel->GetWindow(id) : nullptr;
  if (!title) return;
  // The client draw object doubles as the mark that the title is already dressed, so later calls
  // change only the text. Without this test the window would widen at every call: a title from 100
  // to 300 has a half of 100 and becomes 0 to 400 about the same centre.
  if (!title->GetClientDrawObject()) {
    const int32_t half = (title->mPosition.right - title->mPosition.left) / 2;
    title->SetPosition(static_cast<int16_t>(title->mPosition.left - half), title->mPosition.top,
                       static_cast<int16_t>(title->mPosition.right + half), title->mPosition.bottom);
    title->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
  }
  title->SetClientDrawText(text);
}

int32_t MAKECOLUMNBUTTON(InterfaceWindow* button, const char16_t* text, int32_t font, int32_t red, int32_t green,
                         int32_t blue, int32_t help) {
  if (!button) return help;
  button->SetClientDrawObject(new InterfaceTextObjectSprite);
  button->SetDrawObject(DrawObjectLibrary::FindDrawObject("!cbut"));
  button->SetFontJust(1, 1);
  button->SetFontWrap(1, 1);
  button->SetFont(font <= 12 ? GetFontTableEntry(font) : nullptr);
  button->SetFontColour(red, green, blue, 255);
  // The cast to a button relies on this type check. Red 255, green 128, blue 0 packs to
  // 0xFF0080FF.
  if (button->WhatAmI() == 2) {
    // UI_RGBA: red, green, blue, alpha from the low byte up.
    const uint32_t colour = static_cast<uint32_t>(red & 255) | static_cast<uint32_t>(green & 255) << 8 |
                            static_cast<uint32_t>(blue & 255) << 16 | 0xFF000000u;
    static_cast<InterfaceButton*>(button)->SetTextUpColour(colour);
    static_cast<InterfaceButton*>(button)->SetTextDownColour(colour);
  }
  button->SetClientDrawText(text);
  button->mHelpId = help;
  return help;
}

void UIMain_AdvisorMessage(int32_t message) { CAdvisor_QueueRequest(message); }

void UIMain_CancelAdvisorMessage(int32_t message) {
  if (gWorld) CAdvisor_CancelMessage(message);
}

void UIMain_ZoomToPeep(CPeep* peep) {
  if (!peep) return;
  float x = 0, y = 0, z = 0;
  uint32_t angle = 0;
  // The fraction is how much of a 248-tick turn has gone: 124 ticks after the last turn gives 0.5.
  // Height and angle are filled in but not passed on.
  peep->GetInterpolatedPeepPosition(static_cast<float>(gTickNow - gLastTurnTime) / 248.0f, 1, x, y, z, angle);
  SetCameraPOI(&x, &z, nullptr, nullptr, nullptr);
}

void UIMain_RowText(char16_t* out, uint32_t capacity, int32_t row, bool variable, int32_t value) {
  if (!out || capacity == 0) return;
  // Ending the string first gives a negative row empty text.
  out[0] = 0;
  if (row >= 0) gUIRowFormatter(out, capacity, static_cast<uint32_t>(row), variable ? 1 : -1, value);
}
