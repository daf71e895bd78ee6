/*
 * Fetches interface text rows into rotating buffers and shows a panel's title, dressing the title
 * window on first use.
 */
#include "game/panels/ui_main_text_standin.h"

#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/dialogs.h"
#include "game/panels/ui_text.h"
#include "game/world/cell_tools_standin.h"

const char16_t* UIMain_GetString(int32_t row) {
  static char16_t buffers[4][512];
  static int next = 0;
  char16_t* out = buffers[next];
  // The fifth call reuses the first call's buffer, so a caller can hold four results at once and
  // must copy a text it keeps longer.
  next = (next + 1) % 4;
  UI_TableRow("mUIText", row, out, 512);
  return out[0] ? out : nullptr;
}

void UIMain_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text) {
  InterfaceWindow* title = panel ? panel->GetWindow(id) : nullptr;
  if (!title) return;
  // The draw object set below marks the title as dressed, which keeps the widening from being
  // repeated at the next call.
  if (!title->GetDrawObject()) {
    const CoolRect& r = title->mPosition;
    const int16_t half = static_cast<int16_t>((r.right - r.left) / 2);
    title->SetPosition(static_cast<int16_t>(r.left - half), r.top, static_cast<int16_t>(r.right + half), r.bottom);
    title->SetDrawObject(UI_MakeTitleTextObject(nullptr));
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
  }
  title->SetWindowDrawText(text ? text : u"");
}
