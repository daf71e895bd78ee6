/*
 * Encodes panel layout tables as script words and dresses the windows built from them. A panel
 * first turns its rows into a script, builds its windows from it, then looks them up and gives
 * each a draw object, font and colour.
 */
#include "game/panels/panel_rows.h"

#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/ui_text.h"

void PanelRowsWords(UIScriptWords& s, const PanelRow* rows, size_t count, int after) {
  for (size_t i = 0; i < count; ++i) {
    const PanelRow& row = rows[i];
    if (row.op == 14) {
      s.PlusButton(row.rect);
    } else if (row.op == 15) {
      s.MinusButton(row.rect);
    } else {
      s.Create(row.kind, row.attributes, row.id, row.rect).Help(row.help).Help2(row.help2);
    }
    if (row.look) s.FrameHash(row.look);
    if (row.lookName) s.Frame(row.lookName);
    if (row.client.x2) s.ClientRect(row.client);
    // Close this window's level and every level the next row leaves.
    const int next = i + 1 < count ? rows[i + 1].depth : after;
    // Depth 3 followed by depth 1 writes three ends, so the next row starts beside its
    // grandparent.
    for (int d = row.depth; d >= next; --d) s.End();
  }
}

std::vector<int16_t> PanelRowsScript(const PanelRow* rows, size_t count) {
  UIScriptWords s;
  PanelRowsWords(s, rows, count);
  // The rows have closed down to depth 0; this last end closes the script itself.
  s.End();
  return s.words;
}

InterfaceWindow* PanelFind(InterfaceWindow* window, int32_t id) {
  if (!window) return nullptr;
  if (window->GetID() == id) return window;
  // Searches depth first, so a match deep in an earlier child wins over a later sibling.
  for (InterfaceWindow* c = window->GetChild(); c; c = c->GetNext())
    if (InterfaceWindow* found = PanelFind(c, id)) return found;
  return nullptr;
}

const char16_t* PanelText(int32_t row) {
  const char16_t* text = UIMain_GetString(row);
  return text ? text : u"";
}

void PanelDressText(InterfaceWindow* window, InterfaceDrawObject* object, int32_t font, uint8_t justH, uint8_t justV,
                    uint8_t red, uint8_t green, uint8_t blue, int32_t row) {
  if (!window) {
    // Callers pass a new object without checking the window, so it is freed here when no window
    // can take it.
    delete object;
    return;
  }
  window->SetClientDrawObject(object);
  window->SetFont(GetFontTableEntry(font));
  window->SetFontJust(justH, justV);
  window->SetFontColour(red, green, blue, 255);
  if (row >= 0) window->SetClientDrawText(PanelText(row));
}

void PanelDressValue(InterfaceWindow* window, InterfaceDrawObject* object, int32_t font, uint8_t justH, int32_t value,
                     uint8_t red, uint8_t green, uint8_t blue) {
  PanelDressText(window, object, font, justH, 1, red, green, blue, -1);
  if (window) window->SetValue(value);
}
