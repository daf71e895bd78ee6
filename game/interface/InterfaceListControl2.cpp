/*
 * Keeps rows of typed columns, optionally nested and sorted, and shows a stretch of them in a set
 * of reused row windows. Rows live in one growing word array and are named by word offset, while
 * callers use display indexes; GetIndexedEntry and AdvanceIndex lead from one to the other. Live
 * top-level rows and free rows share one Next chain, live ones first, and mTopRows mirrors the
 * live part for searching and sorting. Columns must be set before rows are added. The callback
 * turns input into changes of mTop or mCurrent, which refresh the windows and inform the parent.
 */
#include "game/interface/InterfaceListControl2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceWidgets.h"
#include "host/msl_string.h"

// Handed to CaptureKeys. The callback compares the low word of message 65546 with the same codes:
// 0x2300 goes to the last entry, 0x2400 to the first, 0x2600 one up and 0x2800 one down.
const int16_t gListControl2Keys[] = {0x2300, 0, 0x2400, 0, 0x2600, 0, 0x2800, 0, 0, -1};

namespace {

// Keeps the low 16 bits, so a coordinate beyond the range wraps: 40000 becomes -25536.
int16_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// Code unit by code unit, unsigned; a text that ends first is the lower. Null reads as empty.
bool TextLess(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b);
    if (*a == 0) return false;
  }
}

// Null equals nothing, not even another null, unlike TextLess, which reads null as empty.
// FindString with a null text therefore finds no row.
bool TextEqual(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

const char16_t* Chars(const LCString* s) {
  return s && s->body ? static_cast<const char16_t*>(s->body->text) : nullptr;
}

uint32_t Length(const char16_t* t) {
  uint32_t n = 0;
  if (t) {
    while (t[n]) ++n;
  }
  return n;
}

// The bar is optional, so callers test for null. Window 1 is checked to be of kind 3 before the
// cast.
InterfaceScrollBar* Bar(const InterfaceWindow* list) {
  InterfaceWindow* w = list->GetWindow(1);
  return w && w->WhatAmI() == 3 ? static_cast<InterfaceScrollBar*>(w) : nullptr;
}

}  // namespace

InterfaceListControl2::InterfaceListControl2(InterfaceWindow* parent, uint32_t attributes, int32_t id, int16_t x1,
                                             int16_t y1, int16_t x2, int16_t y2)
    : InterfaceWindow(parent, attributes, id, x1, y1, x2, y2) {
  mListRect = mPosition;
  mClientRect = mPosition;
  if (attributes & UIATTR_LC_SCROLLBAR) {
    const uint32_t barAttributes = (attributes & UIATTR_BUTTLESS_SCROLL) ? 80 : 16;
    if (InterfaceWindow* bar = CreateObject(3, barAttributes, 1, W16(mPosition.right + 4), mPosition.top,
                                            mPosition.right, mPosition.bottom)) {
      bar->Enable(0);
      bar->Show(1);
      static_cast<InterfaceScrollBar*>(bar)->SetMinMax(0, 0);
    }
  }
  mHandler = UI_DefaultListControl2Callback;
  mDefaultHandler = UI_DefaultListControl2Callback;
}

InterfaceListControl2::~InterfaceListControl2() {
  if (mWords && mCount > 0) {
    for (int32_t r = 0; r < mAllocated; r += Stride()) {
      // A free row has Parent -2 and its cells are zero, so there are no strings to release in it.
      if (Parent(r) != -2) FreeRowStrings(r);
    }
  }
  mCount = 0;
  if (mRowWindows) {
    // Goes over the whole room rather than mVisibleRows, because a later, shorter layout can leave
    // windows beyond the visible count.
    for (int32_t j = 0; j < mRowWindowRoom; ++j) delete mRowWindows[j];
    delete[] mRowWindows;
    mRowWindows = nullptr;
  }
  // The row store comes from realloc, so it goes back through free and not delete.
  std::free(mWords);
  mWords = nullptr;
  delete[] mTopRows;
  mTopRows = nullptr;
  delete[] mColumns;
  mColumns = nullptr;
  UI_ReleaseMarker(mSelection);
}

void InterfaceListControl2::CalcClientArea() {
  mClientRect = mPosition;
  mListRect = mPosition;
}

// ---- Columns

void InterfaceListControl2::SetColumns(int32_t count) {
  // The columns can be laid out once; later calls do nothing. The upper limit keeps the count
  // within the 16 bits of mColumnCount.
  if (mColumns || count <= 0 || count > 0x7FFF) return;
  mColumns = new LCColumn[count];
  // Columns start 32 wide, side by side: column 2 spans 64 to 96.
  for (int32_t i = 0; i < count; ++i) mColumns[i] = {W16(32 * i), W16(32 * i + 32), LCTYPE_NUMBER};
  mColumnCount = static_cast<int16_t>(count);
}

void InterfaceListControl2::SetColumnPos(int32_t column, int16_t left, int16_t right) {
  if (!mColumns || column < 0 || column >= mColumnCount) return;
  if (mColumns[column].type != LCTYPE_NUMBER) mOrderColumn = -1;
  // Setting a position also puts the type back to number, so SetColumnType has to follow
  // SetColumnPos for a text column.
  mColumns[column] = {left, right, LCTYPE_NUMBER};
}

void InterfaceListControl2::SetColumnType(int32_t column, uint16_t type) {
  if (!mColumns || column < 0 || column >= mColumnCount) return;
  if (mColumns[column].type != type) mOrderColumn = -1;
  // Stored cells are not converted. The type decides whether a cell is read as a string pointer or
  // a number, so it must be settled before rows are added.
  mColumns[column].type = type;
}

uint16_t InterfaceListControl2::GetColumnType(int32_t column) const {
  return mColumns && column >= 0 && column < mColumnCount ? mColumns[column].type : uint16_t{LCTYPE_NUMBER};
}

int32_t InterfaceListControl2::GetColumnPos(int32_t column, int16_t* left, int16_t* right) const {
  if (!mColumns || !left || !right || column < 0 || column >= mColumnCount) return 0;
  *left = mColumns[column].left;
  *right = mColumns[column].right;
  return 1;
}

// ---- Row store

const char16_t* InterfaceListControl2::CellText(int32_t r, int32_t c) const { return Chars(Cell(r, c).string); }

void InterfaceListControl2::FreeRowStrings(int32_t r) {
  for (int32_t c = 0; c < mColumnCount; ++c) {
    if (mColumns[c].type == LCTYPE_TEXT && Cell(r, c).string) {
      online_callee::WStringDtor(Cell(r, c).string, 1);
    }
    // Clearing the cell keeps a later release of the same row from touching the string again.
    Cell(r, c).whole = 0;
  }
}

int32_t InterfaceListControl2::LastTopRow() const { return mTopCount > 0 ? mTopRows[mTopCount - 1] : -1; }

void InterfaceListControl2::FindFreeEntry(int32_t* firstFree, int32_t* lastTop) const {
  // The free rows follow the last top-level row in the chain.
  const int32_t last = LastTopRow();
  // With no top-level row the free chain starts at mFirstRow itself; -1 means that no free row is
  // left.
  if (firstFree) *firstFree = last >= 0 ? Next(last) : mFirstRow;
  if (lastTop) *lastTop = last;
}

// Adds the given number of free rows at the end of the chain. The array may move, so references
// from Cell, Next or Child must not be held across this call; row offsets stay good.
void InterfaceListControl2::AllocNewBlock(int32_t rows) {
  const int32_t stride = Stride();
  if (rows <= 0 || stride <= 0) return;
  // Reckoned in 64 bits so that the sum cannot overflow before it is compared with the limit.
  const int64_t wanted = static_cast<int64_t>(mAllocated) + static_cast<int64_t>(rows) * stride;
  if (wanted > INT32_MAX) return;
  const int32_t words = static_cast<int32_t>(wanted);
  if (words > mRoom) {
    // Doubling keeps repeated growth cheap: room for 100 words with 130 wanted becomes 200. Should
    // doubling pass the 32-bit limit, the exact size is taken.
    int64_t room = mRoom > 0 ? mRoom : words;
    while (room < words) room *= 2;
    if (room > INT32_MAX) room = words;
    // A large array is moved by the system rather than copied.
    auto* grown = static_cast<LCWord*>(std::realloc(mWords, sizeof(LCWord) * static_cast<size_t>(room)));
    // A failed realloc leaves the old block in place, and mWords still owns it when this throws.
    if (!grown) throw std::bad_alloc();
    mWords = grown;
    mRoom = static_cast<int32_t>(room);
  }
  const int32_t first = mAllocated;
  std::memset(static_cast<void*>(mWords + first), 0, sizeof(LCWord) * static_cast<size_t>(words - first));
  mAllocated = words;
  for (int32_t r = first; r < words; r += stride) {
    Next(r) = r + stride < words ? r + stride : -1;
    Child(r) = -1;
    Parent(r) = -2;
  }
  // Behind the last row of the chain (free or not): the last top-level row, then the free rows.
  int32_t last = LastTopRow();
  // The r < first test stops the walk at the new rows. On the first allocation first is 0, so the
  // walk does not start and the block becomes the head of the chain.
  for (int32_t r = last >= 0 ? Next(last) : mFirstRow; r >= 0 && r < first; r = Next(r)) last = r;
  if (last < 0) {
    mFirstRow = first;
  } else {
    Next(last) = first;
  }
}

// Steps to the next row in display order: first child, then next sibling, then the next sibling of
// the nearest ancestor that has one. depthChange gets 1 for a child, 0 for a sibling and -2 after
// climbing two levels. The end is -2.
int32_t InterfaceListControl2::AdvanceIndex(int32_t row, int32_t* depthChange) const {
  if (depthChange) *depthChange = 0;
  if (row < 0) return -2;
  if (Child(row) >= 0) {
    if (depthChange) *depthChange = 1;
    return Child(row);
  }
  int32_t climbed = 0;
  for (int32_t r = row; r >= 0; r = Parent(r), ++climbed) {
    const int32_t next = Next(r);
    // The last top-level row's Next leads into the free rows, so the Parent test is what ends the
    // list there.
    if (next >= 0 && Parent(next) != -2) {
      if (depthChange) *depthChange = -climbed;
      return next;
    }
  }
  return -2;
}

// Turns a display index into a row offset, or -1 when it is out of range. With nested rows it
// walks from the first row, so loops over many entries should step with AdvanceIndex instead.
int32_t InterfaceListControl2::GetIndexedEntry(int32_t index) const {
  if (!mWords || mCount <= 0 || index < 0 || index >= mCount) return -1;
  // Without child rows the display order is the top-level order.
  if (mTopCount == mCount) return mTopRows[index];
  int32_t r = mFirstRow;
  for (int32_t i = 0; i < index && r >= 0; ++i) r = AdvanceIndex(r, nullptr);
  return r >= 0 ? r : -1;
}

// Counts among siblings only: the nth child of the entry at display index parentIndex, or the nth
// top-level row when parentIndex is negative.
int32_t InterfaceListControl2::GetNonHierIndexedEntry(int32_t n, int32_t parentIndex) const {
  int32_t r;
  if (parentIndex < 0) {
    r = mCount > 0 ? mFirstRow : -1;
  } else {
    const int32_t p = GetIndexedEntry(parentIndex);
    r = p >= 0 ? Child(p) : -1;
  }
  for (int32_t i = 0; i < n && r >= 0; ++i) {
    r = Next(r);
    // Running past the last top-level row lands on a free row, which counts as the end.
    if (r >= 0 && Parent(r) == -2) r = -1;
  }
  return r;
}

// The comparison is strict, so a new row goes behind rows with an equal key. With direction 0, a 5
// goes before a 7 but not before another 5.
bool InterfaceListControl2::ShouldIInsertEntryHere(const LCWord* cells, int32_t existing) const {
  const int32_t c = mSortColumn;
  if (c < 0 || c >= mColumnCount) return false;
  if (mColumns[c].type == LCTYPE_TEXT) {
    const char16_t* mine = cells[c].text;
    const char16_t* theirs = CellText(existing, c);
    if (!theirs) return true;
    return mSortDirection == 0 ? TextLess(mine, theirs) : TextLess(theirs, mine);
  }
  const int32_t mine = cells[c].number, theirs = Cell(existing, c).number;
  return mSortDirection == 0 ? mine < theirs : theirs < mine;
}

// The sort key of the row is a text column's missing string (which every new row sorts before).
bool InterfaceListControl2::MissingKey(int32_t r) const {
  // Uses mSortColumn unchecked. TopRowsInOrder, AddItem and Sort make sure that the column is in
  // range before they ask.
  return mColumns[mSortColumn].type == LCTYPE_TEXT && !CellText(r, mSortColumn);
}

// Whether the top-level rows are in order by the present sort key, so that the rows a new row sorts
// before are all behind those it does not: then its place can be searched by halves.
bool InterfaceListControl2::TopRowsInOrder() const {
  if (mSortColumn < 0 || mSortColumn >= mColumnCount || mSortDirection > 1) return false;
  if (mTopCount == 0) return true;
  // A single row is in order under whichever key is current, unless it has no string to compare.
  if (mTopCount == 1) return !MissingKey(mTopRows[0]);
  // The order counts as known only for the column and direction it was made with; a change of
  // either sends SortedPlace to the linear search.
  return mOrderColumn == mSortColumn && mOrderDirection == mSortDirection;
}

// The place among the top-level rows of a new row with these cells: before the first row it sorts
// before, else behind the last.
int32_t InterfaceListControl2::SortedPlace(const LCWord* cells) const {
  // Finds the first row the new one sorts before. With keys 2, 5, 5, 9 and a new 5, the middle is
  // row 2, not before it, so low becomes 3; row 3 holds 9, so high becomes 3, and the new row goes
  // behind both fives.
  if (TopRowsInOrder()) {
    int32_t low = 0, high = mTopCount;
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (ShouldIInsertEntryHere(cells, mTopRows[middle])) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return low;
  }
  // Without a known order the rows have to be tried one after another, since halving could skip
  // the first match.
  for (int32_t at = 0; at < mTopCount; ++at) {
    if (ShouldIInsertEntryHere(cells, mTopRows[at])) return at;
  }
  return mTopCount;
}

// Changes mTopRows alone; the caller keeps the Next chain in step. at may equal mTopCount, which
// appends. Room starts at 32 and doubles.
void InterfaceListControl2::TopInsert(int32_t at, int32_t r) {
  if (mTopCount == mTopRoom) {
    const int32_t room = mTopRoom > 0 ? mTopRoom * 2 : 32;
    auto* grown = new int32_t[room];
    if (mTopCount > 0) std::memcpy(grown, mTopRows, sizeof(int32_t) * static_cast<size_t>(mTopCount));
    delete[] mTopRows;
    mTopRows = grown;
    mTopRoom = room;
  }
  std::memmove(mTopRows + at + 1, mTopRows + at, sizeof(int32_t) * static_cast<size_t>(mTopCount - at));
  mTopRows[at] = r;
  ++mTopCount;
}

void InterfaceListControl2::TopErase(int32_t at) {
  std::memmove(mTopRows + at, mTopRows + at + 1, sizeof(int32_t) * static_cast<size_t>(mTopCount - at - 1));
  --mTopCount;
}

// The word that points at the row: the list's first-row index, the parent's first child, or the
// previous sibling's next.
int32_t* InterfaceListControl2::LinkTo(int32_t r) {
  // The result points into the row store, so it is good only until the next AllocNewBlock. Null
  // means that the row is not in the chain where its parent says it is.
  const int32_t p = Parent(r);
  int32_t* link = p >= 0 ? &Child(p) : &mFirstRow;
  while (*link >= 0 && *link != r) link = &Next(*link);
  return *link == r ? link : nullptr;
}

// Takes a row from the free chain, fills it, links it and then updates selection and scroll bar.
// parent is a display index, with -1 for a top-level row. Answers 0 when added and -1 without
// cells or columns.
int32_t InterfaceListControl2::AddItem(const LCWord* cells, int32_t data, int32_t parent, int16_t redraw) {
  if (!cells) return -1;
  if (mColumnCount <= 0 || !mColumns) return -1;
  int32_t freeRow = -1, lastTop = -1;
  if (!mWords) AllocNewBlock(20);
  // Asked again after each allocation, because the new block changes where the free chain starts.
  FindFreeEntry(&freeRow, &lastTop);
  if (freeRow < 0) {
    AllocNewBlock(10);
    FindFreeEntry(&freeRow, &lastTop);
  }
  const int32_t r = freeRow;
  for (int32_t c = 0; c < mColumnCount; ++c) {
    if (mColumns[c].type == LCTYPE_TEXT) {
      Cell(r, c).whole = 0;
      // A null text leaves the cell without a string, which MissingKey later reports if this is
      // the sort column.
      if (cells[c].text) Cell(r, c).string = new LCString(cells[c].text);
    } else {
      Cell(r, c).whole = cells[c].whole;
    }
  }
  Data(r) = data;
  Child(r) = -1;
  const bool sorted = (mAttributes & UIATTR_LC_SORTABLE) != 0;
  const bool wasEmpty = mCount == 0;
  // Below -1 the parent is taken as the first entry. An index at or past mCount, such as 0 in an
  // empty list, gives a top-level row.
  if (parent < -1) parent = 0;
  const int32_t parentRow = (parent >= 0 && parent < mCount) ? GetIndexedEntry(parent) : -1;

  if (parentRow < 0) {
    Parent(r) = -1;
    // Asked before the row goes in, because TopInsert changes the count the answer depends on.
    const bool inOrder = sorted && TopRowsInOrder();
    const int32_t at = sorted && !wasEmpty ? SortedPlace(cells) : mTopCount;
    // The order of the steps matters: Next(r) is handed to the free chain before it is
    // overwritten, and mTopRows[at] is read before TopInsert shifts it.
    if (at < mTopCount) {
      // Out of the free chain, in front of the row it sorts before.
      *(lastTop >= 0 ? &Next(lastTop) : &mFirstRow) = Next(r);
      *(at > 0 ? &Next(mTopRows[at - 1]) : &mFirstRow) = r;
      Next(r) = mTopRows[at];
    }
    // Otherwise it already sits right behind the last top-level row.
    TopInsert(at, r);
    // A row put in its place among ordered rows keeps them ordered, so the next insertion can
    // search by halves again.
    if (inOrder && !MissingKey(r)) {
      mOrderColumn = mSortColumn;
      mOrderDirection = mSortDirection;
    } else {
      mOrderColumn = -1;
    }
  } else {
    *(lastTop >= 0 ? &Next(lastTop) : &mFirstRow) = Next(r);
    Parent(r) = parentRow;
    // Children are placed by a walk along their chain: in front of the first one the row sorts
    // before, or at the end. Unsorted lists append.
    int32_t* link = &Child(parentRow);
    while (*link >= 0 && !(sorted && ShouldIInsertEntryHere(cells, *link))) link = &Next(*link);
    Next(r) = *link;
    *link = r;
  }
  ++mCount;
  // The first row becomes the current one. ChangeCurEntry tests against mCount, so the count must
  // already be raised.
  if (wasEmpty) ChangeCurEntry(0);
  if (redraw) {
    UpdateDisplay();
    UI_AutoRedraw(this, 3);
  }
  TellRowCount();
  return 0;
}

// Bit c of mask selects column c, so 5 changes columns 0 and 2. A negative index means the first
// entry. The row keeps its place even when its sort key changes.
void InterfaceListControl2::ChangeItem(int32_t index, const LCWord* cells, uint32_t mask, int16_t redraw) {
  if (!cells || index >= mCount || mCount <= 0) return;
  const int32_t r = GetIndexedEntry(index < 0 ? 0 : index);
  if (r < 0) return;
  ChangeEntry(r, cells, mask);
  bool any = false;
  for (int32_t c = 0; c < mColumnCount && c < 32; ++c) any = any || (mask & (1u << c));
  if (redraw && any) UpdateDisplay();
}

// Takes a row offset, not a display index. A text cell changes only when it already has a string
// and the new text is not null.
void InterfaceListControl2::ChangeEntry(int32_t r, const LCWord* cells, uint32_t mask) {
  if (!cells || r < 0 || r >= mAllocated) return;
  for (int32_t c = 0; c < mColumnCount && c < 32; ++c) {
    if (!(mask & (1u << c))) continue;
    // A top-level row's new key may break the known order.
    const bool orderKey = c == mOrderColumn && Parent(r) == -1;
    if (mColumns[c].type == LCTYPE_TEXT) {
      LCString* s = Cell(r, c).string;
      if (cells[c].text && s) {
        // An equal text keeps the known order; any other drops it, and the next sorted insertion
        // then searches row by row.
        if (orderKey && !TextEqual(Chars(s), cells[c].text)) mOrderColumn = -1;
        s->assign(cells[c].text, Length(cells[c].text));
      }
    } else {
      if (orderKey && Cell(r, c).number != cells[c].number) mOrderColumn = -1;
      Cell(r, c).whole = cells[c].whole;
    }
  }
}

void InterfaceListControl2::SetData(int32_t index, int32_t value) {
  if (mCount <= 0) return;
  // An index out of range falls back to the first entry here, in GetData and in GetItem.
  const int32_t r = GetIndexedEntry(index < 0 || index >= mCount ? 0 : index);
  if (r >= 0) Data(r) = value;
}

int32_t InterfaceListControl2::GetData(int32_t index, int32_t* value) const {
  if (mCount <= 0) return 0;
  const int32_t r = GetIndexedEntry(index < 0 || index >= mCount ? 0 : index);
  if (r >= 0 && value) *value = Data(r);
  return 1;
}

void InterfaceListControl2::GetItem(int32_t index, int32_t column, LCWord* out) const {
  if (!out || mCount <= 0 || column < 0 || column >= mColumnCount) return;
  const int32_t r = GetIndexedEntry(index < 0 || index >= mCount ? 0 : index);
  if (r < 0) return;
  if (mColumns[column].type == LCTYPE_TEXT) {
    out->whole = 0;
    // The caller gets a pointer to the row's own characters, so it must not be kept after the row
    // is changed or removed.
    out->text = CellText(r, column);
  } else {
    out->whole = Cell(r, column).whole;
  }
}

// Answers the display index of the first match, not its row offset, so the result can go straight
// to SetCurrent or GetItem.
int32_t InterfaceListControl2::FindData(int32_t value) const {
  int32_t r = mCount > 0 ? mFirstRow : -1;
  for (int32_t i = 0; i < mCount && r >= 0; ++i, r = AdvanceIndex(r, nullptr)) {
    if (Data(r) == value) return i;
  }
  return -1;
}

int32_t InterfaceListControl2::FindString(const char16_t* text, int32_t column) const {
  if (mCount <= 0 || mColumnCount <= 0) return -1;
  // The column counts from 1 and is held within the range, so 0 means the first column.
  if (column < 1) column = 1;
  if (column > mColumnCount) column = mColumnCount;
  const int32_t c = column - 1;
  if (mColumns[c].type != LCTYPE_TEXT) return -1;
  int32_t r = mFirstRow;
  for (int32_t i = 0; i < mCount && r >= 0; ++i, r = AdvanceIndex(r, nullptr)) {
    if (TextEqual(CellText(r, c), text)) return i;
  }
  return -1;
}

// Frees the row with its descendants, each put at the front of the free chain; answers how many.
int32_t InterfaceListControl2::FreeTree(int32_t r) {
  int32_t freed = 0;
  for (int32_t c = Child(r); c >= 0;) {
    // Read before the recursive call, which links the child into the free chain and overwrites its
    // Next.
    const int32_t next = Next(c);
    freed += FreeTree(c);
    c = next;
  }
  FreeRowStrings(r);
  Child(r) = -1;
  Parent(r) = -2;
  // The free chain begins behind the last live top-level row, so the row being freed must already
  // be out of mTopRows; RemoveItem sees to that.
  const int32_t lastTop = LastTopRow();
  int32_t* link = lastTop >= 0 ? &Next(lastTop) : &mFirstRow;
  Next(r) = *link;
  *link = r;
  return freed + 1;
}

// Unlinks the entry, frees it with its descendants and then settles selection, scroll bar and
// display. Answers 1 when a row went and 0 for a bad index.
int32_t InterfaceListControl2::RemoveItem(int32_t index) {
  if (index < 0 || index >= mCount) return 0;
  const int32_t r = GetIndexedEntry(index);
  if (r < 0) return 0;
  int32_t at = -1;
  if (Parent(r) == -1) {
    // Without nested rows the display index is also the place in mTopRows, which saves the search.
    at = mTopCount == mCount ? index : static_cast<int32_t>(std::find(mTopRows, mTopRows + mTopCount, r) - mTopRows);
    if (at >= mTopCount || mTopRows[at] != r) at = -1;
  }
  if (at >= 0) {
    *(at > 0 ? &Next(mTopRows[at - 1]) : &mFirstRow) = Next(r);
    TopErase(at);
  } else if (int32_t* link = LinkTo(r)) {
    *link = Next(r);
  }
  // The count falls by the whole subtree: an entry with two children takes three off.
  mCount -= FreeTree(r);
  if (mCount < 0) mCount = 0;
  if (index == mCurrent) {
    if (mCount == 0) {
      ChangeCurEntry(-1);
    } else {
      // The selection stays at the same index, or moves to the new last entry: removing entry 4 of
      // five leaves 3. ChangeCurEntry takes a row of the view, hence the subtraction of mTop.
      const int32_t n = index >= mCount ? mCount - 1 : index;
      ChangeCurEntry(n - mTop);
    }
  }
  if (index >= mTop && index < mTop + mVisibleRows) UI_AutoRedraw(this, 3);
  TellRowCount();
  UpdateDisplay();
  return 1;
}

void InterfaceListControl2::RemoveAllItems() {
  if (mCount <= 0 || !mWords) return;
  const int32_t stride = Stride();
  for (int32_t r = 0; r < mAllocated; r += stride) {
    if (Parent(r) != -2) FreeRowStrings(r);
    // Chains all rows again in storage order as free rows, so the memory is kept for the next
    // filling.
    Next(r) = r + stride < mAllocated ? r + stride : -1;
    Child(r) = -1;
    Parent(r) = -2;
  }
  mFirstRow = 0;
  mTopCount = 0;
  mCount = 0;
  mTop = 0;
  // Set directly and not through ChangeCurEntry, so the parent gets no 1025 for it.
  mCurrent = -1;
  if (InterfaceScrollBar* bar = Bar(this)) {
    bar->Show(0);
    bar->SetMinMax(0, 0);
  }
  if (mSelection) mSelection->Show(0);
  UI_AutoRedraw(this, 3);
  UpdateDisplay();
}

// ---- Sorting

bool InterfaceListControl2::KeyBefore(int32_t a, int32_t b) const {
  const int32_t c = mSortColumn;
  if (mColumns[c].type == LCTYPE_TEXT) {
    return mSortDirection == 0 ? TextLess(CellText(a, c), CellText(b, c)) : TextLess(CellText(b, c), CellText(a, c));
  }
  const int32_t x = Cell(a, c).number, y = Cell(b, c).number;
  return mSortDirection == 0 ? x < y : y < x;
}

// The code is the column plus one, negative for direction 1: 3 is column 2 forwards and -3 is
// column 2 reversed. Code 0 gives column -1, which no row is compared by, so new rows go last.
void InterfaceListControl2::SetSort(int32_t code, bool resort) {
  const int32_t column = (code < 0 ? -code : code) - 1;
  const uint16_t direction = code < 0 ? 1 : 0;
  if (column == mSortColumn && direction == mSortDirection) return;
  if (column == mSortColumn) {
    mSortDirection = direction;
    UI_SendMessage(mParent, 1030, mId, direction ? -(column + 1) : column + 1);
  } else {
    mSortColumn = static_cast<int16_t>(column);
    // When both parts change the parent hears of each in turn: from column 0 forwards, a code of
    // -3 sends 3 and then -3.
    UI_SendMessage(mParent, 1030, mId, mSortDirection ? -(column + 1) : column + 1);
    if (direction != mSortDirection) {
      mSortDirection = direction;
      UI_SendMessage(mParent, 1030, mId, direction ? -(column + 1) : column + 1);
    }
  }
  if (resort) Sort();
}

// Reorders the top-level rows only. Row offsets do not change, so children stay with their
// parents. The row windows are not refreshed here.
void InterfaceListControl2::Sort() {
  if (!mColumns || !mWords || mCount < 2 || mFirstRow < 0 || Parent(mFirstRow) == -2) return;
  if (mSortColumn < 0 || mSortColumn >= mColumnCount || mSortDirection > 1) return;
  if (mTopCount < 2) return;
  int32_t* rows = mTopRows;
  const int32_t count = mTopCount;
  // The start of the free chain, which hangs on the last row. It is put behind the new last row
  // below; otherwise the free rows would be lost.
  const int32_t tail = Next(rows[count - 1]);
  // Stable: equal keys keep their order.
  std::stable_sort(rows, rows + count, [this](int32_t a, int32_t b) { return KeyBefore(a, b); });
  mFirstRow = rows[0];
  for (int32_t i = 0; i + 1 < count; ++i) Next(rows[i]) = rows[i + 1];
  Next(rows[count - 1]) = tail;
  bool missing = false;
  // One row without a string spoils the halving search, because ShouldIInsertEntryHere puts every
  // new row before it whatever the key.
  for (int32_t i = 0; i < count && !missing; ++i) missing = MissingKey(rows[i]);
  mOrderColumn = missing ? -1 : mSortColumn;
  mOrderDirection = mSortDirection;
}

// ---- Display

InterfaceWindow* InterfaceListControl2::RowCell(InterfaceWindow* rowWindow, int32_t column) const {
  if (!rowWindow || column < 0) return nullptr;
  // Column 0 is the row window itself and the others are its children in order, so column 3 is the
  // third child.
  if (column == 0) return rowWindow;
  InterfaceWindow* cell = rowWindow->GetChild();
  for (int32_t c = 1; cell && c < column; ++c) cell = cell->GetNext();
  return cell;
}

// Creates one window for each visible row. The first one is made early because its height decides
// how many rows fit: a list 200 high with rows of 24 shows 8.
void InterfaceListControl2::SetColumnFormatsAll(LCCreateFunction create, LCPostFunction post) {
  if (!create) return;
  InterfaceWindow* first = create(this);
  if (first) {
    mRowHeight = static_cast<int16_t>(first->mPosition.bottom - first->mPosition.top);
    mVisibleRows = mRowHeight ? static_cast<int16_t>((mListRect.bottom - mListRect.top) / mRowHeight) : 0;
    if (mVisibleRows < 0) mVisibleRows = 0;
    if (mVisibleRows > mRowWindowRoom) {
      // A taller list than at the first call gets room for its extra rows.
      auto** grown = new InterfaceWindow*[mVisibleRows];
      for (int32_t j = 0; j < mVisibleRows; ++j) grown[j] = j < mRowWindowRoom ? mRowWindows[j] : nullptr;
      delete[] mRowWindows;
      mRowWindows = grown;
      mRowWindowRoom = mVisibleRows;
    }
    if (mSelection) {
      UI_PlaceMarker(mSelection, CoolRect(mListRect.left, mListRect.top, mListRect.right,
                                          W16(mListRect.top + mRowHeight)));
    }
  }
  if (InterfaceScrollBar* bar = Bar(this)) bar->SetPageValue(mVisibleRows);
  if (first && mVisibleRows >= 1) {
    SetColumnFormat(0, first);
    // post runs after SetColumnFormat, so it finds the cells already at their positions and can
    // adjust them.
    if (post) post(this, first);
    for (int32_t row = mVisibleRows - 1; row >= 1; --row) {
      InterfaceWindow* w = create(this);
      SetColumnFormat(row, w);
      if (post && w) post(this, w);
    }
  }
  UpdateDisplay();
}

void InterfaceListControl2::SetColumnFormat(int32_t row, InterfaceWindow* window) {
  if (!window || !mRowWindows || !mColumns || row < 0 || row >= mVisibleRows) return;
  mRowWindows[row] = window;
  const int16_t top = W16(mListRect.top + row * mRowHeight);
  for (int32_t c = 0; c < mColumnCount; ++c) {
    InterfaceWindow* cell = RowCell(window, c);
    if (!cell) break;
    // Column edges are used as they are, without adding the list's left edge; the callback
    // therefore shifts them when the list moves.
    cell->SetPosition(mColumns[c].left, top, mColumns[c].right, W16(top + mRowHeight));
    // One step beyond the selection object, which SetSelectionObject puts at mDepth + 2.
    cell->setZ(W16(mDepth + 3));
  }
}

void InterfaceListControl2::SetSelectionObject(InterfaceDrawObject* object) {
  if (object == mSelection) return;
  const CoolRect first(mListRect.left, mListRect.top, mListRect.right, W16(mListRect.top + mRowHeight));
  UI_TakeMarker(mSelection, object, W16(mDepth + 2), mZRot, first, UI_IsShownTree(this) && mCurrent != -1);
}

// Fills the row windows from the entry at mTop onwards. It has to be called after changes to rows,
// order or mTop, as the windows keep copies of what they show.
void InterfaceListControl2::UpdateDisplay() {
  if (!mRowWindows) return;
  int32_t r = GetIndexedEntry(mTop);
  int32_t depth = 0;
  // Counts the depth of the first visible entry by climbing; from there on the depth follows
  // AdvanceIndex.
  for (int32_t a = r >= 0 ? Parent(r) : -1; a >= 0; a = Parent(a)) ++depth;
  const bool shown = UI_IsShownTree(this);
  for (int32_t j = 0; j < mVisibleRows; ++j) {
    InterfaceWindow* window = mRowWindows[j];
    if (mTop + j < mCount && r >= 0) {
      if (window) {
        window->Show(shown ? 1 : 0);
        for (int32_t c = 0; c < mColumnCount; ++c) {
          InterfaceWindow* cell = RowCell(window, c);
          if (!cell) break;
          // Each cell gets the row's data before its text or value.
          UI_SendMessage(cell, 1027, 0, Data(r));
          if (mColumns[c].type == LCTYPE_TEXT) {
            // Nesting is shown by indenting a text first column by 20 for each level.
            if (c == 0) cell->SetTextOffset(W16(20 * depth), 0);
            const char16_t* text = CellText(r, c);
            cell->SetText(text ? text : u"");
          } else {
            cell->SetValue(Cell(r, c).number);
          }
        }
      }
      int32_t change = 0;
      r = AdvanceIndex(r, &change);
      depth += change;
    } else if (window) {
      // Windows beyond the last entry are hidden: with 5 entries and mTop 3, those from the third
      // on.
      window->Show(0);
    }
  }
}

void InterfaceListControl2::PlaceSelection() {
  if (mCurrent == -1) return;
  // With the list's top at 100, rows 20 high, mTop 5 and mCurrent 7, the marker goes to 140.
  const int32_t top = mListRect.top + mRowHeight * (mCurrent - mTop);
  UI_PlaceMarker(mSelection, CoolRect(mListRect.left, W16(top), mListRect.right, W16(top + mRowHeight)));
}

// Takes a row of the view, not an entry; mTop is added to get the entry. A negative row clears the
// selection, and the parent hears of a real change through 1025.
void InterfaceListControl2::ChangeCurEntry(int32_t row) {
  if (row >= 0 && row < mVisibleRows && row < mCount) {
    const int32_t chosen = mTop + row;
    if (chosen != mCurrent) {
      if (mSelection && mCurrent == -1 && UI_IsShownTree(this)) mSelection->Show(1);
      mCurrent = chosen;
      UI_PostMessage(mParent, 1025, mId, mCurrent);
      UI_AutoRedraw(this, 3);
    }
  } else {
    // A row outside the entries leaves the selection alone unless the attribute asks for it to be
    // cleared.
    if (row >= 0 && !(mAttributes & UIATTR_LC_CLEAR_OUTSIDE)) return;
    if (mCurrent != -1) {
      if (mSelection) mSelection->Show(0);
      mCurrent = -1;
      UI_PostMessage(mParent, 1025, mId, -1);
      UI_AutoRedraw(this, 3);
    }
  }
  // Done even when the entry is unchanged, because SetCurrent may have moved mTop and with it the
  // row the entry is on.
  PlaceSelection();
}

// Selects by display index and scrolls when needed. With 50 entries and 10 rows at mTop 0, entry
// 30 becomes the top row; entry 45 would leave empty rows, so mTop becomes 40 and it shows in row
// 5.
void InterfaceListControl2::SetCurrent(int32_t n) {
  if (!mWords) return;
  const int32_t oldTop = mTop;
  int32_t viewRow;
  if (n < 0) {
    viewRow = -1;
  } else {
    if (n > mCount - 1) n = mCount - 1;
    if (n >= mTop && n < mTop + mVisibleRows) {
      viewRow = n - mTop;
    } else if (mCount < n + mVisibleRows) {
      mTop = mCount - mVisibleRows;
      if (mTop < 0) mTop = 0;
      viewRow = n - mTop;
    } else {
      mTop = n;
      viewRow = 0;
    }
  }
  ChangeCurEntry(viewRow);
  UpdateDisplay();
  InterfaceScrollBar* bar = Bar(this);
  // mTop already has this value, so a 2048 that reads it back changes nothing.
  if (bar) bar->SetValue(mTop);
  if (mTop != oldTop) {
    const int32_t last = mTop + mVisibleRows < mCount ? mTop + mVisibleRows : mCount - 1;
    UI_SendMessage(mParent, 1029, mTop, last);
  }
}

// Fits the scroll bar to the count: 30 entries in 10 rows give a range up to 20, the last mTop
// that still fills the view. When everything fits, the bar is hidden.
void InterfaceListControl2::TellRowCount() {
  if (InterfaceScrollBar* bar = Bar(this)) {
    if (mCount > mVisibleRows) {
      bar->Show(1);
      bar->SetMinMax(mCount - mVisibleRows, 0);
      bar->SetValue(mTop);
    } else {
      bar->Show(0);
      bar->SetMinMax(0, 0);
    }
  }
  // The end of the reported range is mTop + mVisibleRows, held to the last index: with 20 entries,
  // 8 rows and mTop 5 it is 13, and with mTop 12 it is 19.
  const int32_t last = mTop + mVisibleRows < mCount ? mTop + mVisibleRows : mCount - 1;
  UI_SendMessage(mParent, 1029, mTop, last);
}

void InterfaceListControl2::SelectClick(int16_t x, int16_t y) {
  // A click outside the rows keeps the current entry, and the column is still looked up below.
  if (mRowHeight != 0 && mListRect.PointIn(x, y)) ChangeCurEntry((y - mListRect.top) / mRowHeight);
  if (mCurrent == -1) return;
  for (int32_t c = 0; c < mColumnCount; ++c) {
    // The edges belong to no column: one from 32 to 64 takes 33 to 63.
    if (mColumns[c].left < x && x < mColumns[c].right) {
      UI_PostMessage(mParent, 1028, mId, c);
      if (mAttributes & UIATTR_LC_HOVER) UI_PostMessage(mParent, 1024, mId, mCurrent);
      return;
    }
  }
  if (mAttributes & UIATTR_LC_HOVER) UI_PostMessage(mParent, 1024, mId, mCurrent);
}

void InterfaceListControl2::ColumnButtonClick(int32_t id) {
  if (!(mAttributes & UIATTR_LC_SORTABLE)) return;
  // Button ids start at 16, so id 18 is column 2.
  const int32_t column = id - 16;
  if (column < 0 || column >= mColumnCount) return;
  if (column != mSortColumn) {
    // A new column starts forwards. The old column is reported with its direction reset before the
    // new one is named.
    if (mSortDirection == 1) {
      mSortDirection = 0;
      UI_SendMessage(mParent, 1030, mId, mSortColumn + 1);
    }
    mSortColumn = static_cast<int16_t>(column);
    UI_SendMessage(mParent, 1030, mId, column + 1);
  } else if (mSortDirection != 0xFFFF) {
    mSortDirection = mSortDirection == 0 ? 1 : 0;
    UI_SendMessage(mParent, 1030, mId, mSortDirection ? -(column + 1) : column + 1);
  }
  Sort();
  UpdateDisplay();
  // mCurrent is an index and stays, but another row may now be at it, so the parent is told again.
  if (mCurrent != -1) UI_PostMessage(mParent, 1025, mId, mCurrent);
}

void InterfaceListControl2::PropagateMessage(int32_t message, int32_t first, int32_t second) {
  if (!mRowWindows) return;
  int32_t r = mCount > 0 ? mFirstRow : -1;
  for (int32_t j = 0; j < mVisibleRows; ++j) {
    InterfaceWindow* window = mRowWindows[j];
    // Rows pair with row windows from the first row; windows without a row get data 0.
    const int32_t data = (j < mCount && r >= 0) ? Data(r) : 0;
    if (window) {
      for (int32_t c = 0; c < mColumnCount; ++c) {
        InterfaceWindow* cell = RowCell(window, c);
        if (!cell) break;
        // Message 30 is rewritten for each cell: row and column packed in one number, 131073 for
        // row 2 and column 1, along with the row's data. Other messages pass unchanged.
        if (message == 30) {
          UI_SendMessage(cell, message, j << 16 | c, data);
        } else {
          UI_SendMessage(cell, message, first, second);
        }
      }
    }
    if (r >= 0) r = AdvanceIndex(r, nullptr);
  }
}

int16_t InterfaceListControl2::GetZOfEntries() const {
  return mRowWindows && mVisibleRows > 0 && mRowWindows[0] ? mRowWindows[0]->mDepth : 0;
}

void InterfaceListControl2::ClientDraw() {
  if (!mRowWindows) return;
  for (int32_t j = 0; j < mVisibleRows; ++j) {
    if (mRowWindows[j]) mRowWindows[j]->DrawMe();
  }
}

// Handles the list's own messages and then passes on to the default window handler, except for
// 65539, which ends here.
int32_t UI_DefaultListControl2Callback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* list = static_cast<InterfaceListControl2*>(window);
  if (!list) return 0;
  const int16_t x = UI_PositionX(second), y = UI_PositionY(second);
  switch (message) {
    case 17:
      if (list->mRowWindows) {
        for (int32_t j = 0; j < list->mVisibleRows; ++j) {
          if (list->mRowWindows[j]) list->mRowWindows[j]->Show(first && list->mTop + j < list->mCount ? 1 : 0);
        }
      }
      if (list->mSelection) list->mSelection->Show(first && list->mCurrent != -1 ? 1 : 0);
      break;
    case 19:
      list->mListRect.Shift(static_cast<int16_t>(first), static_cast<int16_t>(second));
      // Columns hold window coordinates, so they move along with the list; they have no vertical
      // part, so second is not needed.
      for (int32_t c = 0; c < list->mColumnCount; ++c) {
        list->mColumns[c].left = W16(list->mColumns[c].left + first);
        list->mColumns[c].right = W16(list->mColumns[c].right + first);
      }
      break;
    case 21:
    case 26:
      if (list->mAttributes & UIATTR_LC_KEYS) list->CaptureKeys(gListControl2Keys);
      break;
    case 30:
      list->PropagateMessage(30, first, second);
      break;
    case 256:
      list->ColumnButtonClick(first);
      break;
    case 2048:
      if (InterfaceScrollBar* bar = Bar(list)) {
        const int32_t value = bar->GetValue();
        // Acts only on a real change, so the parent gets no repeated 1029 when the bar reports the
        // same value.
        if (value != list->mTop) {
          list->mTop = value;
          list->UpdateDisplay();
          const int32_t last =
              list->mTop + list->mVisibleRows < list->mCount ? list->mTop + list->mVisibleRows : list->mCount - 1;
          UI_SendMessage(list->mParent, 1029, list->mTop, last);
          UI_AutoRedraw(list, 3);
        }
      }
      break;
    case 65537:
    case 65539: {
      const int16_t px = UI_PositionX(first), py = UI_PositionY(first);
      // Hovering selects only while no button is held. The position comes in first here, unlike
      // 69638, which has it in second.
      if ((list->mAttributes & UIATTR_LC_HOVER) && list->mHeldButtons == 0 && list->mClientRect.PointIn(px, py) &&
          list->mListRect.PointIn(px, py) && list->mRowHeight != 0) {
        const int32_t row = (py - list->mListRect.top) / list->mRowHeight;
        if (row >= 0) list->ChangeCurEntry(row);
      }
      if (message == 65539) return 0;
      break;
    }
    case 65546:
      if (list->mAttributes & UIATTR_LC_KEYS) {
        switch (first & 0xFFFF) {
          case 0x2300: list->SetCurrent(list->mCount - 1); break;
          case 0x2400: list->SetCurrent(0); break;
          case 0x2600: list->SetCurrent(list->mCurrent - 1); break;
          // From no selection this gives entry 0, and past the end SetCurrent holds it to the last
          // entry.
          case 0x2800: list->SetCurrent(list->mCurrent + 1); break;
          default: break;
        }
      }
      break;
    case 65549:
      // Moves the bar alone: value 10 and first 3 give 7. mTop follows in the 2048 case, where the
      // bar's value is read back.
      if (InterfaceScrollBar* bar = Bar(list)) bar->SetValue(bar->GetValue() - first);
      break;
    case 69638:
      // first at 0 takes the full click path with its column message. Other values count only with
      // the hover attribute, and report the entry with 1026 instead.
      if (first == 0) {
        list->SelectClick(x, y);
      } else if (list->mAttributes & UIATTR_LC_HOVER) {
        if (list->mRowHeight != 0 && list->mListRect.PointIn(x, y)) {
          list->ChangeCurEntry((y - list->mListRect.top) / list->mRowHeight);
        }
        if (list->mCurrent != -1) UI_PostMessage(list->mParent, 1026, list->GetID(), list->mCurrent);
      }
      break;
    case 69639:
      if (first == 0 && list->mCurrent != -1) UI_PostMessage(list->mParent, 1024, list->GetID(), list->mCurrent);
      break;
    default:
      break;
  }
  return UI_DefaultWindowCallback(window, message, first, second);
}
