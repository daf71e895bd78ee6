// What the money and park panels share: their layout tables as rows of data turned into layout
// script words, finding a window anywhere in a panel, and dressing windows with text objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/interface/UI_ScriptWords.h"

class InterfaceWindow;
class InterfaceDrawObject;

// One window of a layout table; `depth` is its level in the tree (0 the panel). `op` 0 creates a
// window of `kind`; 14 and 15 make a vary box's plus and minus buttons.
struct PanelRow {
  int depth;
  int32_t id;
  int16_t kind;
  uint32_t attributes;
  UIScriptWords::Rect rect;
  int32_t help = -1, help2 = -1;
  uint32_t look = 0;
  const char* lookName = nullptr;
  UIScriptWords::Rect client = {0, 0, 0, 0};
  int16_t op = 0;
};

// Appends the rows' words to the encoder, closing the levels down to `after`, the depth of what
// follows the rows (0 when nothing does; the script's final end is not written).
void PanelRowsWords(UIScriptWords& s, const PanelRow* rows, size_t count, int after = 0);
std::vector<int16_t> PanelRowsScript(const PanelRow* rows, size_t count);

// The first window with the id in the window's subtree (the window itself included).
InterfaceWindow* PanelFind(InterfaceWindow* window, int32_t id);
// A text object as client draw object in the font-table entry, justification and colour, showing
// the interface text row (nothing shown for a missing row); row -1 leaves the text unset.
void PanelDressText(InterfaceWindow* window, InterfaceDrawObject* object, int32_t font, uint8_t justH, uint8_t justV,
                    uint8_t red, uint8_t green, uint8_t blue, int32_t row);
// A money, number or percent object (by the object given) showing the value.
void PanelDressValue(InterfaceWindow* window, InterfaceDrawObject* object, int32_t font, uint8_t justH, int32_t value,
                     uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0);
// The row's text in a shared buffer, or an empty text.
const char16_t* PanelText(int32_t row);
