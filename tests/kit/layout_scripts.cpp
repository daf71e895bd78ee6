/*
 * Builds layout scripts as flat word lists. Each function fills its own UIScriptWords and returns
 * its words. Window and the part calls open a block that stays open until its End, so a window
 * begun before that End is nested in it; one last End closes the script itself. Rectangles are
 * left, top, right, bottom, and a child's are in the same space as its parent's, not relative to
 * it.
 */
#include "tests/kit/layout_scripts.h"

#include "game/interface/UI_ScriptWords.h"

namespace kvl::kit {

std::vector<int16_t> BankruptScript() {
  UIScriptWords s;
  s.Window(1, 3, 90, {174, 500, 1874, 1000}).Frame("!frame").End();
  s.End();
  return s.words;
}

std::vector<int16_t> TwoPanelScript() {
  UIScriptWords s;
  s.Window(1, 1, 1, {10, 10, 400, 300}).Frame("!f_plain").End();
  s.Window(1, 1, 2, {500, 10, 900, 300}).Frame("!f_plain").End();
  s.End();
  return s.words;
}

std::vector<int16_t> EveryOpcodeScript() {
  UIScriptWords s;
  s.Window(1, 1, 700, {100, 100, 1100, 900}).Frame("!frame").ClientRect({120, 140, 1080, 880});
  s.Window(3, 1, 10, {1000, 200, 1040, 600}).HitRect({1000, 200, 1040, 600});
  s.ScrollUp({1000, 200, 1040, 240}).End();
  s.ScrollDown({1000, 560, 1040, 600}).End();
  s.Thumb({1000, 240, 1040, 280}).Frame("!slider").End();
  s.End();
  s.Window(7, 1, 11, {150, 200, 900, 600});
  s.ListScrollBar({880, 200, 900, 600}).End();
  s.ListRect({150, 240, 880, 600});
  // The two columns split the list rectangle at 400 and stop at 880, where the scroll bar begins.
  s.Columns({{150, 400}, {400, 880}});
  s.Header(0, {150, 200, 400, 240}).Client("!cbut").End();
  s.End();
  s.Window(11, 1, 12, {150, 650, 250, 750}).KnobAngles(-1024, 1024).HitCircle(200, 700, 50).End();
  s.Window(12, 1, 13, {300, 650, 500, 700});
  s.PlusButton({460, 650, 500, 700}).End();
  s.MinusButton({300, 650, 340, 700}).End();
  // Centre and radii match the window: 400 ± 100 gives 300 to 500, 675 ± 25 gives 650 to 700. This
  // End closes window 13.
  s.HitEllipse(400, 675, 100, 25).End();
  s.Window(13, 1, 14, {550, 650, 900, 700});
  s.Light(0, {550, 650, 590, 700}).End();
  s.Light(31, {860, 650, 900, 700}).End();
  s.HitPoly({{550, 650}, {900, 650}, {900, 700}, {550, 700}}).End();
  // The light panel is already closed, so this applies to the outer panel 700.
  s.HitKeep();
  s.End();
  s.End();
  return s.words;
}

std::vector<int16_t> OnlineLoginPanelScript() {
  UIScriptWords s;
  s.Window(1, 1, 72, {500, 233, 1516, 830});
  s.Window(2, 1, -2, {1387, 613, 1470, 696}).Frame("b_exit").End();
  s.Window(2, 1, -1, {1376, 524, 1460, 608}).Frame("b_okay").End();
  s.Window(5, 1, 73, {632, 463, 1307, 556}).Frame("!frame").ClientRect({953, 487, 1283, 532});
  s.Window(1, 1, 74, {656, 487, 946, 532}).End();
  s.End();
  s.Window(5, 1, 75, {632, 593, 1307, 685}).Frame("!frame").ClientRect({953, 617, 1283, 661});
  s.Window(1, 1, 76, {656, 617, 946, 661}).End();
  s.End();
  s.Window(1, 1, 77, {606, 304, 1333, 384}).End();
  // With its children closed, the frame goes to panel 72, and this End closes that panel.
  s.Frame("!frame").End();
  s.End();
  return s.words;
}

std::vector<const char*> ScriptObjectNames() { return {"!frame", "!f_plain", "!slider", "!cbut"}; }

}  // namespace kvl::kit
