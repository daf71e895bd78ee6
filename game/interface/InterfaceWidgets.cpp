/*
 * Holds the helpers the widgets share for handling draw objects, and the factory that builds a
 * widget from its kind number. Changes reach a draw object as a record plus a mask naming the
 * valid fields. Marker objects are held through a caller's slot: UI_TakeMarker releases the old
 * one, sets up the new one and can show it, and UI_PlaceMarker moves it later.
 */
#include "game/interface/InterfaceWidgets.h"

#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceListBox.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceVaryBox.h"

uint8_t gUIAutoRedraw = 0;

void UI_TellObject(InterfaceDrawObject* object, uint32_t mask, const DOChange& change) {
  if (!object) return;
  // Change takes a pointer to a record it may write to, so the caller's const record is copied
  // first.
  DOChange copy = change;
  object->Change(mask, &copy);
}

void UI_AutoRedraw(InterfaceWindow* window, int32_t message) {
  if (gUIAutoRedraw && window) UI_PostMessage(window, message, 0, 0);
}

bool UI_IsShownTree(const InterfaceWindow* window) {
  for (; window; window = window->mParent) {
    if (!(window->mAttributes & UIATTR_SHOWN)) return false;
  }
  return true;
}

// The slot is emptied before the object is touched, so it never points at a deleted object. A
// nonzero mInLibrary keeps the object alive when its last user goes.
void UI_ReleaseMarker(InterfaceDrawObject*& slot) {
  InterfaceDrawObject* old = slot;
  slot = nullptr;
  if (!old) return;
  old->mUseCount = static_cast<int16_t>(old->mUseCount - 1);
  old->Show(0);
  if (old->mUseCount + old->mInLibrary <= 0) delete old;
}

void UI_TakeMarker(InterfaceDrawObject*& slot, InterfaceDrawObject* object, int16_t depth, int16_t zRot,
                   const CoolRect& place, bool show) {
  // Taking the same object again must not release it, since that could delete it.
  if (slot == object) return;
  UI_ReleaseMarker(slot);
  slot = object;
  if (!object) return;
  object->mUseCount = 1;
  CoolRect where = place;
  DOChange c{};
  c.frame = 0;
  c.depth = depth;
  c.zRot = zRot;
  c.position = &where;
  // Mask 0x17 is frame 0x1, depth 0x2, rotation 0x4 and position 0x10. The position points to a
  // local copy that lives just for this call.
  UI_TellObject(object, 0x17, c);
  if (show) object->Show(1);
}

void UI_PlaceMarker(InterfaceDrawObject* object, const CoolRect& place) {
  CoolRect where = place;
  DOChange c{};
  c.position = &where;
  UI_TellObject(object, 0x10, c);
}

// Constructs the window but does not put it in the parent's child list;
// InterfaceWindow::CreateObject does that and handles kind 1 itself.
InterfaceWindow* UI_NewWidget(InterfaceWindow* parent, int32_t kind, uint32_t attributes, int32_t id, int16_t x1,
                              int16_t y1, int16_t x2, int16_t y2) {
  switch (kind) {
    case 2: return new InterfaceButton(parent, attributes, id, x1, y1, x2, y2);
    case 3: return new InterfaceScrollBar(parent, attributes, id, x1, y1, x2, y2);
    case 4: return new InterfaceListBox(parent, attributes, id, x1, y1, x2, y2);
    case 5: return new InterfaceEditBox(parent, attributes, id, x1, y1, x2, y2);
    case 6: return new InterfaceImage(parent, attributes, id, x1, y1, x2, y2);
    case 7: return new InterfaceListControl2(parent, attributes, id, x1, y1, x2, y2);
    case 8: return new InterfaceCheckButtons(parent, attributes, id, x1, y1, x2, y2);
    case 9: return new InterfaceBar(parent, attributes, id, x1, y1, x2, y2);
    case 10: return new InterfaceTextBox(parent, attributes, id, x1, y1, x2, y2);
    case 11: return new InterfaceKnob(parent, attributes, id, x1, y1, x2, y2);
    case 12: return new InterfaceVaryBox(parent, attributes, id, x1, y1, x2, y2);
    case 13: return new InterfaceLightPanel(parent, attributes, id, x1, y1, x2, y2);
    default: return nullptr;
  }
}
