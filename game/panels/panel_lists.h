// What the park's lists and the hire panel share: their layout scripts written from tables of
// windows, the row height of a list font, the lists' memory of which thing each row shows, and
// the bar value of a percentage.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/interface/UI_ScriptWords.h"
#include "game/world/thing.h"

class InterfaceListControl2;
class InterfaceWindow;

// One window of a panel's table. `kind` is a window kind (1 to 13) or one of the list pieces below,
// which the script makes by their own commands; `depth` is its level in the tree (0 a top window).
struct UIScriptRow {
  int depth;
  int16_t kind;
  uint32_t attributes;
  int32_t id;
  UIScriptWords::Rect rect;
  int32_t help = -1;
  uint32_t frameHash = 0;
  const char* frameName = nullptr;
  const char* clientName = nullptr;
  UIScriptWords::Rect client{};  // a client rectangle, and the list area of a list control
  std::vector<std::pair<int16_t, int16_t>> columns = {};
};
enum : int16_t {
  kRowScrollUp = -6,
  kRowScrollDown = -7,
  kRowThumb = -8,
  kRowListScrollBar = -9,
  kRowColumnButton = -12,  // the column is the id less 16
};
std::vector<int16_t> UI_ScriptOfRows(const std::vector<UIScriptRow>& rows);

// The child list control with that id, null when missing or another kind.
InterfaceListControl2* UI_FindList(InterfaceWindow* window, int32_t id);
// The height of a font of the table in units of a 1536-unit screen, plus 6.
int16_t UI_ListFontRowHeight(int32_t fontIndex);
// p x 1024 / 100 with integer division.
inline int32_t UI_BarOfPercent(int32_t percent) { return percent * 1024 / 100; }
// A float percentage truncated to an integer, low 8 bits, as a bar value.
int32_t UI_BarOfFloatPercent(float percent);
// The 32-bit word a row keeps for a thing: its arena offset.
int32_t UI_RowWordOf(const CThing* thing);

// Which thing each row's word names. A row whose thing died (or whose word now names another
// thing) answers null, so a refresh never reads a freed thing.
class UIListThings {
 public:
  void Note(const CThing* thing);
  void Forget(int32_t word) { ids_.erase(static_cast<uint32_t>(word)); }
  // The word of the row that shows the thing with that id (alive or gone), 0 when none.
  int32_t WordOfId(ThingId id) const;
  void Clear() { ids_.clear(); }
  // The live thing the word names when `wanted` accepts its model, else null.
  CThing* Live(int32_t word, bool (*wanted)(uint8_t model)) const;

 private:
  std::unordered_map<uint32_t, ThingId> ids_;
};
