/*
 * Writes tables of windows as layout script words and lets list rows name things by a 32-bit word.
 * UIListThings maps that word to a thing id: Note records the pair while the thing exists, and
 * Live goes from word to id to thing, checking each step before it hands out a pointer.
 */
#include "game/panels/panel_lists.h"

#include <cmath>

#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/UI_Units.h"
#include "host/arena.h"

std::vector<int16_t> UI_ScriptOfRows(const std::vector<UIScriptRow>& rows) {
  UIScriptWords s;
  for (size_t i = 0; i < rows.size(); ++i) {
    const UIScriptRow& row = rows[i];
    switch (row.kind) {
      case kRowScrollUp:
      case kRowScrollDown:
      case kRowThumb:
      case kRowListScrollBar:
        // The enum holds these kinds negated, so kRowScrollUp (-6) writes command word 6 and then
        // the four edges.
        s.Word(static_cast<int16_t>(-row.kind)).Word(row.rect.x1).Word(row.rect.y1).Word(row.rect.x2).Word(row.rect.y2);
        break;
      case kRowColumnButton:
        s.Header(static_cast<int16_t>(row.id - 16), row.rect);
        break;
      default:
        s.Create(row.kind, row.attributes, row.id, row.rect);
        break;
    }
    if (row.help != -1) s.Help(row.help);
    if (row.frameHash) s.FrameHash(row.frameHash);
    if (row.frameName) s.Frame(row.frameName);
    if (row.clientName) s.Client(row.clientName);
    // A right edge of 0 marks a row without a client rectangle.
    if (row.client.x2) {
      s.ClientRect(row.client);
      if (row.kind == 7) s.ListRect(row.client);
    }
    if (!row.columns.empty()) {
      s.Word(11).Word(static_cast<int16_t>(row.columns.size()));
      for (auto [l, r] : row.columns) s.Word(l).Word(r);
    }
    // Close this window's level and every level the next row leaves.
    const int next = i + 1 < rows.size() ? rows[i + 1].depth : 0;
    // Depth 2 followed by depth 1 writes two ends, for the window and its parent; a deeper next
    // row writes none and becomes a child.
    for (int d = row.depth; d >= next; --d) s.End();
  }
  s.End();
  return s.words;
}

InterfaceListControl2* UI_FindList(InterfaceWindow* window, int32_t id) {
  InterfaceWindow* found = window ? window->GetWindow(id) : nullptr;
  return found && found->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(found) : nullptr;
}

int16_t UI_ListFontRowHeight(int32_t fontIndex) {
  const InterfaceFontWrapper* font = GetFontTableEntry(fontIndex);
  const int32_t height = font ? font->GetHeight() : 0;
  const int32_t screen = gUIRealScreenHeight;
  // A height of 20 on a 768-high screen gives 20 * 1536 / 768 + 6 = 46.
  return static_cast<int16_t>((screen > 0 ? height * 1536 / screen : height) + 6);
}

int32_t UI_BarOfFloatPercent(float percent) {
  int32_t whole = 0;
  // Casting NaN or a float beyond the int32_t range is undefined, so those count as 0.
  if (!std::isnan(percent) && percent > -2147483648.0f && percent < 2147483648.0f) whole = static_cast<int32_t>(percent);
  return UI_BarOfPercent(whole & 0xFF);
}

int32_t UI_RowWordOf(const CThing* thing) {
  if (!thing) return 0;
  return static_cast<int32_t>(kvl::InArena(thing) ? kvl::ArenaOffset(thing)
                                                  : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(thing)));
}

void UIListThings::Note(const CThing* thing) {
  if (thing) ids_[static_cast<uint32_t>(UI_RowWordOf(thing))] = thing->GetThingId();
}

CThing* UIListThings::Live(int32_t word, bool (*wanted)(uint8_t model)) const {
  const auto it = ids_.find(static_cast<uint32_t>(word));
  if (it == ids_.end()) return nullptr;
  CThing* thing = GetThing(it->second);
  // The id must still lead to a thing with the row's word, or the row is stale.
  if (!thing || thing->IsDead() || UI_RowWordOf(thing) != word) return nullptr;
  return !wanted || wanted(thing->GetModel()) ? thing : nullptr;
}

int32_t UIListThings::WordOfId(ThingId id) const {
  if (id == 0) return 0;
  // The map is keyed by word, so finding an id means walking it.
  for (const auto& [word, thing] : ids_)
    if (thing == id) return static_cast<int32_t>(word);
  return 0;
}
