// List boxes (kind 4): a tree of one-column text entries shown as rows. Nothing adds entries, so
// every list box of the game stays empty; the multi-column list control is the one panels fill.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

struct tagLBEntry {
  char16_t text[32];
  uint8_t unused[8];
  tagLBEntry* next;
  tagLBEntry* child;
  tagLBEntry* parent;
};

// A list box's attribute bits; plain numbers, as they are or-ed with the window's own.
inline constexpr uint32_t UIATTR_LIST_SCROLLBAR = 0x1000, UIATTR_LIST_HOVER = 0x80;

class InterfaceListBox : public InterfaceWindow {
 public:
  InterfaceListBox(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                   int16_t y2);
  ~InterfaceListBox() override;
  void CalcClientArea() override;
  int32_t WhatAmI() override { return 4; }
  void ClientDraw() override;

  tagLBEntry* GetIndexedEntry(int32_t n) const;
  void RemoveAllItems();
  void SetListRect(int16_t left, int16_t top, int16_t right, int16_t bottom) { mListRect.Set(left, top, right, bottom); }
  void SelectRow(int16_t y);

  CoolRect mListRect;
  tagLBEntry* mEntries = nullptr;
  int32_t mSelected = -1;
  int32_t mCount = 0;
  int32_t mTop = 0;
  int16_t mRowHeight = 0;
  int16_t mVisibleRows = 0;
};

// Frees an entry chain with all its descendants; answers how many entries went.
int32_t recurseDelete(tagLBEntry* entry);
int32_t UI_DefaultListBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
