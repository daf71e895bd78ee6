/*
 * Draws a tree of text entries as indented rows and turns pointer messages into a selection that
 * is reported to the parent window. Entries go by display index, counted along the order of
 * NextInOrder, so drawing, selection and scrolling agree on the numbering. mTop is taken from the
 * scroll bar on message 2048; it is the first entry drawn, and a clicked row is added to it to get
 * the entry.
 */
#include "game/interface/InterfaceListBox.h"

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceWidgets.h"

namespace {
int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// The next entry in display order: children first, then siblings, then the ancestors' siblings.
tagLBEntry* NextInOrder(tagLBEntry* e) {
  if (e->child) return e->child;
  for (; e; e = e->parent) {
    if (e->next) return e->next;
  }
  return nullptr;
}
}  // namespace

InterfaceListBox::InterfaceListBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1,
                                   int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  // A virtual call made by the base constructor could not reach this override, so the rectangles
  // are set here.
  CalcClientArea();
  if (attributes & UIATTR_LIST_SCROLLBAR) {
    const uint32_t barAttributes = (attributes & UIATTR_BUTTLESS_SCROLL) ? 208 : 144;
    if (InterfaceWindow* bar = CreateObject(3, barAttributes, 1, W16(mPosition.right - 44), mPosition.top,
                                            mPosition.right, mPosition.bottom)) {
      bar->Enable(0);
      bar->Show(1);
      static_cast<InterfaceScrollBar*>(bar)->SetMinMax(0, 0);
    }
  }
  mHandler = UI_DefaultListBoxCallback;
}

InterfaceListBox::~InterfaceListBox() { RemoveAllItems(); }

// With a right edge of 300 the rows end at 248 and the client area at 252, and the constructor's
// scroll bar starts at 256.
void InterfaceListBox::CalcClientArea() {
  const CoolRect& p = mPosition;
  mListRect.Set(W16(p.left + 4), W16(p.top + 4), W16(p.right - 52), W16(p.bottom - 4));
  mClientRect.Set(p.left, p.top, W16(p.right - 48), p.bottom);
}

int32_t recurseDelete(tagLBEntry* entry) {
  int32_t freed = 0;
  while (entry) {
    // Read before the entry is deleted. Siblings are looped over and children recursed into, so
    // the stack grows with nesting, not with the length of the list.
    tagLBEntry* next = entry->next;
    freed += recurseDelete(entry->child);
    delete entry;
    ++freed;
    entry = next;
  }
  return freed;
}

tagLBEntry* InterfaceListBox::GetIndexedEntry(int32_t n) const {
  if (n >= mCount) return nullptr;
  tagLBEntry* e = mEntries;
  for (int32_t i = 0; e && i < n; ++i) e = NextInOrder(e);
  return e;
}

void InterfaceListBox::RemoveAllItems() {
  recurseDelete(mEntries);
  mEntries = nullptr;
  mSelected = -1;
  mCount = 0;
  UI_AutoRedraw(this, 3);
  if (InterfaceWindow* bar = GetWindow(1); bar && bar->WhatAmI() == 3) {
    bar->Enable(0);
    static_cast<InterfaceScrollBar*>(bar)->SetMinMax(0, 0);
  }
}

void InterfaceListBox::ClientDraw() {
  if (!mClientObject || mRowHeight <= 0) return;
  // One row per shown entry, indented by its depth.
  tagLBEntry* e = GetIndexedEntry(mTop);
  for (int32_t row = 0; e && row < mVisibleRows; ++row, e = NextInOrder(e)) {
    int32_t depth = 0;
    for (tagLBEntry* a = e->parent; a; a = a->parent) ++depth;
    CoolRect area(W16(mListRect.left + 20 * depth), W16(mListRect.top + row * mRowHeight), mListRect.right,
                  W16(mListRect.top + (row + 1) * mRowHeight));
    mClientObject->Draw(mTop + row == mSelected ? 1 : 0, &area, W16(mDepth + 1), e->text);
  }
}

// With the list's top at 100, rows 20 high and mTop 3, a y of 130 is row 1 and so entry 4. A row
// past the entries or the visible rows clears the selection.
void InterfaceListBox::SelectRow(int16_t y) {
  if (mRowHeight == 0) return;
  const int32_t row = (y - mListRect.top) / mRowHeight;
  if (row < mVisibleRows && row < mCount) {
    const int32_t entry = mTop + row;
    // Stops repeated moves within one row from posting 513 again and again.
    if (entry == mSelected) return;
    mSelected = entry;
    if (entry >= 0) UI_PostMessage(mParent, 513, mId, entry);
    UI_AutoRedraw(this, 3);
  } else if (mSelected != -1) {
    mSelected = -1;
    UI_AutoRedraw(this, 3);
  }
}

int32_t UI_DefaultListBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* list = static_cast<InterfaceListBox*>(window);
  if (!list) return 0;
  switch (message) {
    case 19:
      list->mListRect.Shift(static_cast<int16_t>(first), static_cast<int16_t>(second));
      break;
    case 2048:
      if (InterfaceWindow* bar = list->GetWindow(1); bar && bar->WhatAmI() == 3) {
        const int32_t value = bar->GetValue();
        if (value != list->mTop) {
          list->mTop = value;
          UI_AutoRedraw(list, 3);
        }
      }
      break;
    case 65539:
      if ((list->mAttributes & UIATTR_LIST_HOVER) && list->mClientRect.PointIn(UI_PositionX(first), UI_PositionY(first))) {
        list->SelectRow(UI_PositionY(first));
      }
      break;
    // Without the hover attribute this message selects and 69639 reports the entry with 512. With
    // it, the row is already selected by 65539, so this message reports at once by falling
    // through.
    case 69638:
      if (!(list->mAttributes & UIATTR_LIST_HOVER)) {
        list->SelectRow(UI_PositionY(second));
        break;
      }
      [[fallthrough]];
    case 69639:
      if (list->mSelected >= 0) UI_PostMessage(list->mParent, 512, list->GetID(), list->mSelected);
      break;
    default:
      break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}
