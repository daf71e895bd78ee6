/*
 * Runs the coaster editor's tool panel and keeps its buttons, the mouse mode and the cursor in
 * step with the editor. CoasterEditMode takes a coaster, slides the panel out and asks the editor
 * which buttons are available and pressed. Presses come back through CoasterPanelMsg to
 * PressButton, which sets the mouse mode before telling the editor. Editing ends through
 * EndCoasterEditMode or when the panel starts to slide in, and both do the same clean-up, guarded
 * by gCoasterEditMode so that it runs once.
 */
#include "game/panels/coaster_panel.h"

#include <vector>

#include "base/log.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/economy/object.h"
#include "game/input/key_tables.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/pause_window.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_main.h"
#include "game/save/action_recorder.h"
#include "game/world/cell_tools.h"

InterfaceWindow* gCoasterPanel = nullptr;
bool gCoasterEditMode = false;
// Follows the last kSlideDone message: true when its first value was 1. While it is true
// CoasterEditMode ignores requests, even for a different coaster.
bool gCoasterEditBusy = false;
CObject* gCoasterEditObject = nullptr;

namespace {

// One tool button: its window, place, help row, look, the editor's bit and the cursor pressing it
// sets (-1: the pylon-placing mode, which sets none).
struct CoasterButton {
  int32_t id;
  UIScriptWords::Rect rect;
  int32_t help;
  uint32_t look;
  uint32_t bit;
  int16_t cursor;
};
// A look of 0 makes the script leave out the frame hash; WhichSpecialButton gives that button its
// picture once the coaster is known.
constexpr uint32_t kSetAtRunTime = 0;
const CoasterButton kCoasterButtons[] = {
    {25, {1170, 1065, 1272, 1168}, 569, 0x2cf51c98u, CBUTTON_BANK, 14},
    {26, {1170, 944, 1272, 1046}, 297, 0x0db11681u, CBUTTON_LOFT, 12},
    {27, {1057, 944, 1159, 1046}, 296, 0x0ec901b7u, CBUTTON_MOVE, -1},
    {28, {1057, 1065, 1159, 1168}, 300, 0xed39aad5u, CBUTTON_ROTATE, 13},
    {29, {1282, 1065, 1385, 1168}, 303, 0x5242cd6du, CBUTTON_SWAP_DOWN, 15},
    {30, {1282, 944, 1385, 1046}, 302, 0xc9394d6cu, CBUTTON_SWAP_UP, 16},
    {31, {877, 944, 979, 1046}, 564, 0xf157fab9u, CBUTTON_NORMAL, -1},
    {32, {877, 1065, 979, 1168}, 565, kSetAtRunTime, CBUTTON_SPECIAL, -1},
    {33, {1432, 944, 1534, 1046}, 304, 0x23cfd597u, CBUTTON_MULTI, 10},
};
constexpr int32_t kSpecialButton = 32;

// The order in which the editor's pressed set picks its one button.
struct DownOrder {
  uint32_t bit;
  int32_t button;
};
// The first entry whose bit is set wins and the rest are ignored. A set holding both CBUTTON_LOFT
// and CBUTTON_MULTI therefore selects button 26, not 33.
const DownOrder kDownOrder[] = {{CBUTTON_MOVE, 27},   {CBUTTON_NORMAL, 31}, {CBUTTON_SPECIAL, 32},
                                {CBUTTON_BANK, 25},   {CBUTTON_LOFT, 26},   {CBUTTON_ROTATE, 28},
                                {CBUTTON_MULTI, 33},  {CBUTTON_SWAP_UP, 30}, {CBUTTON_SWAP_DOWN, 29}};

const std::vector<int16_t>& CoasterPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kCoasterPanelId, {859, 916, 1534, 1190});
    s.Window(8, 0x11, kCoasterButtonsId, {1037, 916, 1407, 1190}).Frame("!f_plain");
    for (const CoasterButton& b : kCoasterButtons) {
      s.Create(2, 0x11, b.id, b.rect).Help(b.help).Help2(b.help);
      if (b.look != kSetAtRunTime) s.FrameHash(b.look);
      s.End();
    }
    s.End();
    s.Window(1, 0x3, 34, {859, 916, 1003, 1190}).Frame("!f_plain").End();
    s.End().End();
    return s.words;
  }();
  return words;
}

const CoasterButton* ButtonOf(int32_t id) {
  for (const CoasterButton& b : kCoasterButtons)
    if (b.id == id) return &b;
  return nullptr;
}

InterfaceWindow* Group() { return gCoasterPanel ? gCoasterPanel->GetWindow(kCoasterButtonsId) : nullptr; }
// Null when the panel, its button group or the button itself is missing, so callers must check the
// result.
InterfaceWindow* Button(int32_t id) {
  InterfaceWindow* group = Group();
  return group ? group->GetWindow(id) : nullptr;
}

uint32_t AvailableButtons() {
  uint32_t available = 0;
  GetCoasterEditAvailableButtons(&available);
  return available;
}

bool HasUpgradeLevel() { return gCoasterEditObject && gCoasterEditObject->mUpgradeLevel != 0; }

// Makes the coaster-building mode current unless it already is.
void CoasterBuildingMode() {
  CMouse* mouse = CMouse::Get();
  if (!gMouseMode || gMouseMode->GetMode() != 8) mouse->AssignMouseMode(new CMMCoaster);
}

// Pylon placing: no current object for the cell editor, the path-drawing mode for the cell mode and
// the coaster's track kind.
void PylonPlacingMode(CELL_MODES mode) {
  LLCM_SetCurrentObject(false);
  CMouse::Get()->AssignMouseMode(new CMMPathDraw(mode));
  LLCC_SystemSetRideTrack(3);
}

void DefaultModeBack() {
  if (LLCC_SystemGetMode() != 3 && gMouseMode && gMouseMode->GetMode() != 1) {
    CMouse::Get()->AssignMouseMode(new CMMDefault);
    LLCC_SystemSetMode(0, true);
    LLCC_SystemSetMode(0, true);
  }
}

// The flag is cleared before the keyboard decision, so CoasterEditPanelUp already answers false
// while that decision is made.
void LeaveEditing() {
  SetCoasterEdit(static_cast<CObject*>(nullptr), 0);
  gCoasterEditMode = false;
  UIMain_DecideKbCapture();
}

bool Replaying() { return gActionRecorder.IsReplaying(); }

void SelectObject(CObject* object) {
  UI_SetSelectedObject(object);
  LLCM_SetCurrentObject(true);
}

// Buttons 27, 31 and 32 switch to pylon placing and must keep their own cases: their cursor is -1,
// which the default case would pass on as a real cursor. The other six share the coaster-building
// mode and take cursor and bit from their table row.
void PressButton(const CoasterButton& b) {
  switch (b.id) {
    case 31:
      PylonPlacingMode(CELL_PYLON);
      HandleCoasterButtonClick(CBUTTON_NORMAL, 1);
      UIMain_AdvisorMessage(293);
      break;
    case 32:
      PylonPlacingMode(CELL_PYLON);
      HandleCoasterButtonClick(CBUTTON_SPECIAL, 1);
      // The special piece is a trough or a loop depending on the coaster, so the advisor line
      // follows the same bit that picks the button's picture in WhichSpecialButton.
      UIMain_AdvisorMessage((AvailableButtons() & CBUTTON_TROUGH) ? 295 : 294);
      break;
    case 27:
      PylonPlacingMode(static_cast<CELL_MODES>(22));
      HandleCoasterButtonClick(CBUTTON_MOVE, 1);
      UIMain_AdvisorMessage(289);
      break;
    default:
      CoasterBuildingMode();
      UI_SetGameWindowCursor(b.cursor);
      HandleCoasterButtonClick(b.bit, 1);
      if (b.id == 33) UIMain_AdvisorMessage(292);
      break;
  }
}

}  // namespace

void InitCoasterPanel() {
  if (!gUIRootWindow) return;
  const std::vector<int16_t>& script = CoasterPanelScript();
  gCoasterPanel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), CoasterPanelMsg);
  if (!gCoasterPanel) return;
  // The panel is kept unlinked and hidden until CoasterEditMode links it as a slide-out.
  gCoasterPanel->unlink();
  gCoasterPanel->setExtraParam(0, reinterpret_cast<void*>(static_cast<intptr_t>(2)));
  gCoasterPanel->Show(0);
}

void DeInitCoasterPanel() {
  if (gCoasterPanel) delete gCoasterPanel;
  gCoasterPanel = nullptr;
  gCoasterEditMode = false;
  gCoasterEditBusy = false;
  gCoasterEditObject = nullptr;
}

void RemoveCoasterPanel() { DeInitCoasterPanel(); }

bool CoasterEditPanelUp() { return gCoasterEditMode; }

void CoasterEditPanelGetKb() {
  if (gCoasterPanel) gCoasterPanel->CaptureKb(0);
}

void CoasterEditMode(CObject* coaster) {
  if (!coaster) return;
  // Asking again for the coaster already being edited changes nothing, so its current tool and
  // mouse mode are kept.
  if ((gCoasterEditMode && gCoasterEditObject == coaster) || gCoasterEditBusy) return;
  gCoasterEditObject = coaster;
  SelectObject(coaster);
  // A replay enters the edit mode without moving panels; the mouse mode and editor calls below
  // still happen.
  if (!Replaying()) {
    RemoveSlideoutPanel(1);
    if (gCoasterPanel) LinkSlideoutPanel(gCoasterPanel, 0);
  }
  // Must be set before CoasterButtonsEnabled below, which returns at once while the flag is false.
  gCoasterEditMode = true;
  CoasterEditPanelGetKb();
  // A closed track goes straight to editing its existing pieces, with cursor 12, the one the loft
  // button uses. An open track still needs pylons, so it starts in pylon placing.
  if (IsTrackClosed(coaster)) {
    SetCoasterEdit(coaster, 1);
    CoasterBuildingMode();
    UI_SetGameWindowCursor(12);
    SelectObject(coaster);
  } else {
    PylonPlacingMode(CELL_PYLON);
  }
  CoasterButtonsEnabled(AvailableButtons());
  uint32_t defaults = 0;
  GetCoasterEditDefaultButtons(&defaults);
  WhichCheckButtonsAreDown(defaults);
  // Comes last because it has the final say on button 32, replacing the picture, help row and
  // enabled state left by the calls above.
  WhichSpecialButton();
}

void EndCoasterEditMode() {
  if (!gCoasterEditMode) return;
  if (!Replaying()) {
    RemoveSlideoutPanel(0);
    // Removing the slide-out can bring kSlideInStarts to CoasterPanelMsg, which does this same
    // clean-up and clears the flag. Without the second check the editor would be told to stop
    // twice.
    if (!gCoasterEditMode) return;
  }
  HandleCoasterButtonClick(0, 4);
  gCoasterEditObject = nullptr;
  DefaultModeBack();
  LeaveEditing();
}

void WhichSpecialButton() {
  auto* special = static_cast<InterfaceButton*>(Button(kSpecialButton));
  if (!special) return;
  // Without an upgrade level there is no special piece to offer, so the button loses its picture
  // and stays disabled.
  if (!HasUpgradeLevel()) {
    special->SetDrawObject(nullptr);
    special->Enable(0);
    return;
  }
  special->Enable(1);
  const uint32_t available = AvailableButtons();
  const bool trough = (available & CBUTTON_TROUGH) != 0;
  special->SetDrawObject(DrawObjectLibrary::FindDrawObject(trough ? "cb_trough" : "cb_loop"));
  special->mHelpId = special->mHelpId2 = trough ? 308 : 306;
  special->Enable((available & CBUTTON_SPECIAL) ? 1 : 0);
}

void CoasterButtonsEnabled(uint32_t bits) {
  if (!gCoasterPanel || !gCoasterEditMode) return;
  for (const CoasterButton& b : kCoasterButtons) {
    InterfaceWindow* button = Button(b.id);
    if (!button) continue;
    bool on = (bits & b.bit) != 0;
    // The editor's bit alone is not enough for the special button. With CBUTTON_LOFT and
    // CBUTTON_SPECIAL set and an upgrade level of 0, button 26 is enabled and 32 is disabled.
    if (b.id == kSpecialButton) on = on && HasUpgradeLevel();
    button->Enable(on ? 1 : 0);
  }
}

// If no bit matches, the current selection and cursor stay as they are. A missing group skips the
// selection only; the cursor can still change.
void WhichCheckButtonsAreDown(uint32_t bits) {
  auto* group = static_cast<InterfaceCheckButtons*>(Group());
  for (const DownOrder& d : kDownOrder) {
    if (!(bits & d.bit)) continue;
    if (group) InterfaceCheckButtons::Select(group, d.button);
    // Each button's own cursor: pressing swap up (30) sets 16 and swap down (29) sets 15, and the
    // editor's pressed set shows the same.
    const CoasterButton* b = ButtonOf(d.button);
    // The pylon-placing buttons have cursor -1 and leave the present cursor alone.
    if (b && b->cursor >= 0 && d.bit >= CBUTTON_BANK) UI_SetGameWindowCursor(b->cursor);
    return;
  }
}

void CoasterButtonsDown(uint32_t bits) {
  if (!gCoasterPanel || !gCoasterEditMode) return;
  WhichCheckButtonsAreDown(bits);
}

void CoasterPlaceMouseMode() { PylonPlacingMode(CELL_PYLON); }

void CoasterPanelEndTrack() { CoasterBuildingMode(); }

int32_t CoasterPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 257:
      if (const CoasterButton* b = ButtonOf(first)) {
        // A second value of 1 means the button went down and picks its tool; any other value
        // reports action 2 to the editor and leaves mouse mode and cursor untouched.
        if (second != 1)
          HandleCoasterButtonClick(b->bit, 2);
        else
          PressButton(*b);
      }
      break;
    case 20:
      // Checked against the panel itself, so the message for another window does not drop the
      // pointer.
      if (window == gCoasterPanel) gCoasterPanel = nullptr;
      break;
    case kSlideDone:
      gCoasterEditBusy = first == 1;
      if (first == 1) {
        // Where the panel came to rest, for the scripted runs that check it stands beside the main panel.
        CoolRect r;
        window->GetPosition(&r, 1);
        kvl::LogRawF("interface: coaster panel out at (%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
      } else {
        kvl::LogRawF("interface: coaster panel back in");
      }
      break;
    case 65546:
    case 65547: {
      const bool down = message == 65546;
      const int16_t key = static_cast<int16_t>(first);
      // The modifiers are bits 16 to 23 of the second value: 0x00120041 gives 0x12.
      const int16_t modifiers = static_cast<int16_t>((second >> 16) & 0xFF);
      // Keys are offered in order: the camera keys here, then the camera table, and the coaster
      // table only if the camera table did not take the key. A key taken here still reaches the
      // default handler below.
      if (PortWasdCameraKey(first & 0xFFFF, modifiers, down)) break;
      int32_t taken = 0;
      if (gKeyTableCamera) taken = down ? gKeyTableCamera->KeyDown(key, modifiers) : gKeyTableCamera->KeyUp(key, modifiers);
      if (!taken && gKeyTableCoaster) down ? gKeyTableCoaster->KeyDown(key, modifiers) : gKeyTableCoaster->KeyUp(key, modifiers);
      break;
    }
    case kSlideInStarts:
      // False when editing has already ended, for example after DeInitCoasterPanel, and then only
      // the advisor lines are withdrawn.
      if (gCoasterEditMode) {
        HandleCoasterButtonClick(0, 4);
        gCoasterEditObject = nullptr;
        DefaultModeBack();
        LeaveEditing();
      }
      // These are the five lines PressButton can queue; all are withdrawn because nothing records
      // which were. A new line added there belongs in this list too.
      for (int32_t line : {293, 295, 294, 289, 292}) UIMain_CancelAdvisorMessage(line);
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kCoasterPanelLayoutNote{"coaster editor", [] {
  return std::vector<std::vector<int16_t>>{
      CoasterPanelScript()};
}};
