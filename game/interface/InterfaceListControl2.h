// List controls (kind 7): the multi-column list of the game screens. The row store keeps every
// row as (columns + 4) words in one array: next sibling, data value, first child, parent, cells.
#pragma once

#include <cstdint>

#include "game/interface/InterfaceWindow.h"

class LCString;

enum LCDataType : uint16_t { LCTYPE_TEXT = 0, LCTYPE_NUMBER = 1 };

// One cell: a number, or (in a text column) the row's own string; AddItem takes text pointers.
union LCWord {
  int32_t number;
  LCString* string;
  const char16_t* text;
  int64_t whole;
};

struct LCColumn {
  int16_t left, right;
  uint16_t type;
};

enum : uint32_t {
  UIATTR_LC_SORTABLE = 0x10,
  UIATTR_LC_HOVER = 0x80,
  UIATTR_LC_CLEAR_OUTSIDE = 0x100,
  UIATTR_LC_KEYS = 0x200,
  UIATTR_LC_SCROLLBAR = 0x1000,
};

class InterfaceDrawObject;
class InterfaceListControl2;
// Makes one row window (with its column cells under it) for the list.
using LCCreateFunction = InterfaceWindow* (*)(InterfaceListControl2* list);
using LCPostFunction = void (*)(InterfaceListControl2* list, InterfaceWindow* rowWindow);

extern const int16_t gListControl2Keys[];

class InterfaceListControl2 : public InterfaceWindow {
 public:
  InterfaceListControl2(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1, int16_t y1, int16_t x2,
                        int16_t y2);
  ~InterfaceListControl2() override;
  void CalcClientArea() override;
  int32_t WhatAmI() override { return 7; }
  void ClientDraw() override;

  // Columns.
  void SetColumns(int32_t count);
  void SetColumnPos(int32_t column, int16_t left, int16_t right);
  void SetColumnType(int32_t column, uint16_t type);
  uint16_t GetColumnType(int32_t column) const;
  int32_t GetColumnPos(int32_t column, int16_t* left, int16_t* right) const;

  // Rows.
  int32_t AddItem(const LCWord* cells, int32_t data, int32_t parent, int16_t redraw);
  void ChangeItem(int32_t index, const LCWord* cells, uint32_t mask, int16_t redraw);
  void SetData(int32_t index, int32_t value);
  int32_t GetData(int32_t index, int32_t* value) const;
  void GetItem(int32_t index, int32_t column, LCWord* out) const;
  int32_t FindData(int32_t value) const;
  int32_t FindString(const char16_t* text, int32_t column) const;
  int32_t RemoveItem(int32_t index);
  void RemoveAllItems();
  int32_t GetCount() const { return mCount; }
  // Every row by its entry in the store, in display order: the first (−1 for none), then
  // AdvanceIndex until it answers a negative entry; a walk over all rows without index lookups.
  int32_t FirstEntry() const { return mCount > 0 && mWords ? mFirstRow : -1; }
  int32_t EntryData(int32_t entry) const { return mWords[entry + 1].number; }
  void ChangeEntry(int32_t entry, const LCWord* cells, uint32_t mask);

  // Store internals.
  int32_t GetIndexedEntry(int32_t index) const;
  int32_t AdvanceIndex(int32_t row, int32_t* depthChange) const;
  int32_t GetNonHierIndexedEntry(int32_t n, int32_t parentIndex) const;
  void FindFreeEntry(int32_t* firstFree, int32_t* lastTop) const;
  void AllocNewBlock(int32_t rows);
  bool ShouldIInsertEntryHere(const LCWord* cells, int32_t existing) const;

  // Sorting.
  void SetSort(int32_t code, bool resort);
  void Sort();

  // Display.
  void SetListRect(int16_t left, int16_t top, int16_t right, int16_t bottom) { mListRect.Set(left, top, right, bottom); }
  void SetColumnFormatsAll(LCCreateFunction create, LCPostFunction post);
  void SetColumnFormat(int32_t row, InterfaceWindow* window);
  void SetSelectionObject(InterfaceDrawObject* object);
  void UpdateDisplay();
  void ChangeCurEntry(int32_t row);
  void SetCurrent(int32_t index);
  int32_t GetCurrent() const { return mCurrent; }
  void SelectClick(int16_t x, int16_t y);
  void ColumnButtonClick(int32_t id);
  void PropagateMessage(int32_t message, int32_t first, int32_t second);
  int16_t GetZOfEntries() const;
  // The scroll bar and the parent hear about the row count.
  void TellRowCount();
  InterfaceWindow* RowCell(InterfaceWindow* rowWindow, int32_t column) const;

  CoolRect mListRect;
  LCWord* mWords = nullptr;
  InterfaceWindow** mRowWindows = nullptr;
  int32_t mCurrent = -1;
  int32_t mCount = 0;
  int32_t mTop = 0;
  int32_t mAllocated = 0;  // words
  int32_t mFirstRow = -1;
  int16_t mColumnCount = 0;
  int16_t mSortColumn = 0;
  uint16_t mSortDirection = 0;
  LCColumn* mColumns = nullptr;
  int16_t mRowHeight = 0;
  int16_t mVisibleRows = 0;
  InterfaceDrawObject* mSelection = nullptr;
  int32_t mRowWindowRoom = 0;  // entries in the row-window array

 private:
  int32_t Stride() const { return mColumnCount + 4; }
  int32_t& Next(int32_t r) const { return mWords[r].number; }
  int32_t& Data(int32_t r) const { return mWords[r + 1].number; }
  int32_t& Child(int32_t r) const { return mWords[r + 2].number; }
  int32_t& Parent(int32_t r) const { return mWords[r + 3].number; }
  LCWord& Cell(int32_t r, int32_t c) const { return mWords[r + 4 + c]; }
  const char16_t* CellText(int32_t r, int32_t c) const;
  void FreeRowStrings(int32_t r);
  int32_t FreeTree(int32_t r);
  int32_t* LinkTo(int32_t r);
  int32_t LastTopRow() const;
  bool KeyBefore(int32_t a, int32_t b) const;
  bool MissingKey(int32_t r) const;
  bool TopRowsInOrder() const;
  int32_t SortedPlace(const LCWord* cells) const;
  void TopInsert(int32_t at, int32_t r);
  void TopErase(int32_t at);
  void PlaceSelection();

  // The array's room in words (it is a malloc block): it doubles, so growing by a few rows seldom
  // moves it; the words past mAllocated are not rows yet and are zeroed when they become rows.
  int32_t mRoom = 0;
  // The top-level rows in chain order, kept in step with the chain, so a row at a display index,
  // the last top-level row and the neighbours of an insertion are found without walking it.
  int32_t* mTopRows = nullptr;
  int32_t mTopCount = 0;
  int32_t mTopRoom = 0;
  // The sort key (column, direction) the top-level rows are known to be in order by, with no
  // missing text in that column; column −1 when unknown. Sorted insertion then searches by halves.
  int16_t mOrderColumn = -1;
  uint16_t mOrderDirection = 0;
};

int32_t UI_DefaultListControl2Callback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
