// What the widget kinds share: the redraw switch, telling draw objects, marker objects and the
// factory behind CreateObject.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceWindow.h"

// When set, widgets post redraw messages (1 and 3) to themselves as their looks change. The
// engine draws the retained draw objects every frame, so it starts off.
extern uint8_t gUIAutoRedraw;

// Window ids of the children the widgets make or expect.
enum : int32_t {
  UIID_SCROLLUP = 1,
  UIID_SCROLLDN = 2,
  UIID_SCROLLTHUMB = 3,
  UIID_VARYBOXPLUSBUT = 1,
  UIID_VARYBOXMINUSBUT = 2,
  UIID_LIGHTBASE = 0x11100000,
};

// A copy of the change goes to the object (nothing for null).
void UI_TellObject(InterfaceDrawObject* object, uint32_t mask, const DOChange& change);
inline void UI_TellFrame(InterfaceDrawObject* object, int16_t frame) {
  DOChange c{};
  c.frame = frame;
  UI_TellObject(object, 0x1, c);
}
// Posts message to the window when the redraw switch is on.
void UI_AutoRedraw(InterfaceWindow* window, int32_t message);
// True when the window and all its ancestors are shown.
bool UI_IsShownTree(const InterfaceWindow* window);

// A marker object (list selection, edit caret) owned by a widget: the old one loses a user and is
// hidden, and deleted when nobody uses it; the new one gets frame, depth, rotation and place.
void UI_ReleaseMarker(InterfaceDrawObject*& slot);
void UI_TakeMarker(InterfaceDrawObject*& slot, InterfaceDrawObject* object, int16_t depth, int16_t zRot,
                   const CoolRect& place, bool show);
void UI_PlaceMarker(InterfaceDrawObject* object, const CoolRect& place);

// Makes the window of a widget kind (2 to 13); null for any other kind.
InterfaceWindow* UI_NewWidget(InterfaceWindow* parent, int32_t kind, uint32_t attributes, int32_t id, int16_t x1,
                              int16_t y1, int16_t x2, int16_t y2);
