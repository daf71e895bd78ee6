// The staff status panel: the shown member of staff's figures, renaming, firing (asked first when
// the player wants deletions confirmed), picking up, the patrol-area tool, stepping through all
// staff, and the staff list and locator on the person.
#include "game/panels/ui_staffStatus.h"

#include <vector>

#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/dialogs.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_locator.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/people/staff.h"
#include "game/shell/player_settings.h"
#include "game/world/cell_tools.h"

// Shows one member of staff and turns button presses into actions on that person.
// CreateStaffStatusPanel builds the panel's operation table if needed and calls Show through it;
// Show records the thing, opens a window from a word script and makes StaffStatusMsg its handler.
// Button presses reach that handler as message 256, while a repeating timer refreshes the figures.
// Whatever touches the person asks Person() first, so a press or answer that comes after the
// person has gone does nothing to them. Renaming runs in a child window with its own handler,
// OneEditMsg, which shares a text buffer with the edit box.
StaffStatusPanel gStaffStatusPanel;
// The thing Show was last given. Show sets it before opening the window because InitWindow builds
// the stepping list from it; Person() checks against gStaffRoomPanelThing instead.
CThing* gStaffStatusThing = nullptr;
// The edit box types straight into this buffer and OneEditMsg reads the new name from it. There is
// one buffer for the program, so two name editors must not be open together; ShowEditNamePanel
// refuses a second.
char16_t gStaffEditName[kStaffEditNameUnits] = {};

namespace {

// The first two are cancelled when the panel goes. The patrol tool's advice is not, since it is
// given as the panel closes and has to outlast it.
constexpr int32_t kAdvice = 192, kAdvicePatrolSet = 212, kAdvicePatrolTool = 193;
constexpr int32_t kClick = 65542;
constexpr int32_t kPatrolCellMode = 54;

using R = UIScriptWords::Rect;

// Adds a complete button, End included, so anything chained to the script afterwards applies to
// the enclosing window. A help2 of −1 means no second help row.
void StaffButton(UIScriptWords& s, uint32_t attributes, int32_t id, R r, int32_t help, uint32_t look,
                 int32_t help2 = -1) {
  s.Create(2, attributes, id, r).Help(help).Help2(help2).FrameHash(look).End();
}

const std::vector<int16_t>& StaffStatusScript() {
  // Built on the first call and kept for the rest of the run, so the data pointer handed to
  // OpenWindow stays valid after Show returns.
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    // Rectangles share one coordinate space and are not relative to the parent: the status window
    // spans 665 to 1538 across, and its bars, 1193 to 1520, lie inside that.
    s.Window(1, 0x1, kStaffPanelId, {328, 130, 1720, 901});
    StaffButton(s, 0x1, kStaffListButton, {1568, 518, 1670, 620}, 94, 0xb40d8750u);
    StaffButton(s, 0x1, kStaffFireButton, {380, 694, 534, 847}, 89, 0x16d7940bu);
    StaffButton(s, 0x1, kStaffPreviousButton, {1591, 234, 1674, 317}, 92, 0x188d1045u);
    s.Create(2, 0x1, -1, {1591, 714, 1674, 797}).Help(1).Help2(-1).Frame("b_okay").End();
    StaffButton(s, 0x1, kStaffPickUpButton, {539, 694, 692, 847}, 88, 0x1d406292u);
    StaffButton(s, 0x1, kStaffNextButton, {1580, 322, 1663, 406}, 91, 0xd4ba9be8u);
    // The one button here used as a toggle, hence its different attributes and its second help
    // row, 87 beside 86. UpdateWindow sets its state.
    StaffButton(s, 0x11, kStaffPatrolButton, {1401, 694, 1555, 847}, 86, 0x31e8fc00u, 87);
    // The patrol button is already closed, so this frame belongs to the panel window itself.
    s.FrameHash(0xf76e42ebu);
    s.Window(1, 0x1, kStaffViewId, {386, 280, 650, 544}).Frame("!frame").End();
    s.Window(1, 0x1, kStaffStatusId, {665, 280, 1538, 623});
    s.Window(9, 0x1, kStaffHappinessBar, {1193, 451, 1520, 496}).End();
    s.Window(9, 0x1, kStaffSkillBar, {1193, 400, 1520, 444}).End();
    s.Window(9, 0x1, kStaffEnergyBar, {1193, 502, 1520, 547}).End();
    s.Window(1, 0x1, 1302, {688, 553, 1085, 598}).End();
    s.Window(1, 0x1, kStaffStateText, {1193, 553, 1523, 598}).End();
    s.Window(1, 0x1, 1304, {688, 451, 1085, 496}).End();
    s.Window(1, 0x1, 1305, {688, 400, 1085, 444}).End();
    s.Window(1, 0x1, 1306, {688, 297, 1085, 342}).End();
    s.Window(1, 0x1, kStaffEmployedText, {1193, 297, 1520, 342}).End();
    s.Window(1, 0x1, 1308, {688, 502, 1085, 547}).End();
    s.Window(1, 0x1, 1309, {688, 348, 1085, 393}).End();
    s.Window(1, 0x1, kStaffSalary, {1193, 348, 1520, 393}).End();
    s.Window(6, 0x1, kStaffStateIcon, {1130, 553, 1175, 598}).FrameHash(0xd660f204u).End();
    s.Frame("!frame").End();
    s.Create(1, 0x1, kStaffNameId, {749, 174, 1221, 253}).Help(85).Help2(-1).End();
    StaffButton(s, 0x1, kStaffLocateButton, {1568, 411, 1670, 513}, 93, 0xbba374cdu);
    // The first End closes the panel window, the second the script.
    s.End().End();
    return s.words;
  }();
  return words;
}

const std::vector<int16_t>& StaffEditNameScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kStaffEditNameId, {500, 233, 1516, 830}).FrameHash(0xcd93131eu).HitRect({248, 30, 1800, 1007});
    s.Window(1, 0x1, kStaffEditNameTitle, {655, 285, 1315, 365}).End();
    s.Window(5, 0x1, kStaffEditNameBox, {619, 486, 1342, 569}).Frame("!frame").ClientRect({642, 503, 1328, 548}).End();
    s.Window(2, 0x1, -1, {1376, 524, 1460, 608}).Frame("b_okay").End();
    s.Window(2, 0x1, -2, {1387, 613, 1470, 696}).Frame("b_exit").End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// Gives null when the status window is absent as well as when the child is, so callers need a
// single test.
InterfaceWindow* StatusChild(int32_t id) {
  InterfaceWindow* status = gStaffStatusPanel.StatusWindow();
  return status ? status->GetWindow(id) : nullptr;
}

// A negative row leaves the field with the empty text; the employment and state fields start that
// way and get their words from UpdateStatusWindow.
void Label(InterfaceWindow* window, int32_t row) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceTextObjectSprite);
  window->SetFont(GetFontTableEntry(6));
  char16_t text[256];
  UIMain_RowText(text, 256, row);
  window->SetText(row >= 0 ? text : gStatusPanelEmptyText);
}

// The value given here only lasts until UpdateStatusWindow writes the person's real figure.
void Bar(InterfaceWindow* window, const char* texture, int32_t value) {
  if (!window) return;
  UIMain_IndentClient(window, 0, 10);
  window->SetClientDrawObject(new InterfaceDrawEngineHGradient(texture));
  window->SetValue(value);
}

void SackNow(CStaff* person) {
  if (person) person->SackMe();
}

}  // namespace

uint32_t StaffStatusPanelTable() {
  static const uint32_t table = [] {
    using P = StaffStatusPanel;
    using B = UIStatusPanel;
    // Position is meaning: an entry's index is the slot that Call looks up, so the order must
    // match the SP_ codes. Show stands at index 12, counting from zero, and moving a line would
    // send SP_SHOW to another method. Slots with no work here take the base class's Nothing.
    const UIStatusOperation ops[kStatusSlots] = {
        nullptr,
        nullptr,
        Plain<P, &P::InitWindow>,
        Plain<P, &P::UpdateWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::InitStatusWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::UpdateStatusWindow>,
        Plain<P, &P::UpdateViewWindow>,
        Plain<B, &B::Nothing>,
        Plain<P, &P::DeInitViewWindow>,
        Plain<B, &B::DisplayStatusText>,
        WithThing<P, &P::Show>,
        Plain<P, &P::Remove>,
        WithName<P, &P::ChangeName>,
        Answer<P, &P::GetName>,
        Plain<P, &P::ShowEditNamePanel>,
        Plain<B, &B::Nothing>,
        nullptr,
    };
    return UI_BuildStatusTable(ops);
  }();
  return table;
}

// Setting mOperations also marks the panel as constructed: CreateStaffStatusPanel runs this only
// while that field is empty, so the panel works whichever of the two comes first.
void __sinit_ui_staffStatus_cpp() {
  UIStatusPanel_Construct(&gStaffStatusPanel);
  gStaffStatusPanel.mKind = -1;
  gStaffStatusPanel.mOperations = StaffStatusPanelTable();
}

void CreateStaffStatusPanel(CThing* thing) {
  if (!gStaffStatusPanel.mOperations) __sinit_ui_staffStatus_cpp();
  gStaffStatusPanel.Call(SP_SHOW, thing);
}

// Ignores id 0, a closed panel and anyone but the person shown, so it can be called for every
// member of staff who goes.
void StaffStatusPanel_StaffGone(uint16_t id) {
  if (!id || !gStaffStatusPanel.IsOpen() || id != UIStatusPanel_ShownThingId()) return;
  gStaffStatusPanel.ObjectGone(gStaffRoomPanelThing);
}

// Two checks must agree: the shown id still finds a member of staff, and that is the same object
// the panel was opened on. If the id has come to mean somebody else, the pointers differ and the
// result is null. Callers must handle null at any time while the panel is open.
CStaff* StaffStatusPanel::Person() {
  CStaff* person = STAFF_Of(UIStatusPanel_ShownThingId());
  return person && person == gStaffRoomPanelThing ? person : nullptr;
}

void StaffStatusPanel::Show(CThing* thing) {
  // Only a live member of staff is shown.
  if (!thing || !STAFF_Of(thing->GetThingId())) return;
  gStaffStatusThing = thing;
  const std::vector<int16_t>& script = StaffStatusScript();
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), StaffStatusMsg, kStaffViewId, kStaffStatusId, 0);
  // The view window exists only once OpenWindow has built it, so its click handler is attached
  // afterwards.
  if (InterfaceWindow* view = ViewWindow()) view->SetCallbackFunction(StaffStatusViewWindowCallback);
  UIMain_AdvisorMessage(kAdvice);
}

void StaffStatusPanel::Remove() { CloseWindow(); }

void StaffStatusPanel::InitWindow() {
  // With fewer than two staff in the list there is nobody to step to, so both arrows are hidden.
  // The call also fills the list, so it is needed even when the arrows stay.
  if (FillObjectList(gStaffStatusThing) < 2) {
    for (int32_t id : {kStaffPreviousButton, kStaffNextButton})
      if (InterfaceWindow* w = Child(id)) w->Show(0);
  }
  InitEditBox(kStaffNameId);
}

void StaffStatusPanel::InitStatusWindow() {
  if (!StatusWindow()) return;
  const struct {
    int32_t id, row;
  } labels[] = {{1306, 64}, {1309, 65}, {1305, 67}, {1304, 69}, {1308, 68}, {1302, 66}, {kStaffEmployedText, -1}};
  // Each pair is a window id and its text row; the pair with −1 is a value field, not a caption.
  for (const auto& l : labels) Label(StatusChild(l.id), l.row);
  Bar(StatusChild(kStaffHappinessBar), "happygrad.wct", 100);
  Bar(StatusChild(kStaffSkillBar), "ridestatbar.wct", 100);
  Bar(StatusChild(kStaffEnergyBar), "ridestatbar.wct", 500);
  if (InterfaceWindow* salary = StatusChild(kStaffSalary)) {
    salary->SetClientDrawObject(new InterfaceCashTextObject);
    salary->SetFont(GetFontTableEntry(6));
    salary->SetValue(0);
  }
  Label(StatusChild(kStaffStateText), -1);
}

// Refreshes everything that depends on who is shown. The timer calls UpdateStatusWindow alone, so
// the name, the picture and the patrol toggle change only through here.
void StaffStatusPanel::UpdateWindow() {
  CStaff* person = Person();
  if (!person) return;
  StatusPanel_SetTitleText(PanelWindow(), kStaffNameId, person->GetName());
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
  // The toggle follows the person shown, also after stepping from one with an area to one without.
  const bool patrol = person->HasPatrolArea();
  if (auto* toggle = dynamic_cast<InterfaceButton*>(Child(kStaffPatrolButton))) toggle->SetState(patrol ? 1 : 0, 1);
  if (patrol) UIMain_AdvisorMessage(kAdvicePatrolSet);
  if (InterfaceWindow* pickUp = Child(kStaffPickUpButton)) pickUp->Enable(person->CanBePickedUp() ? 1 : 0);
}

void StaffStatusPanel::UpdateViewWindow() {
  InterfaceWindow* view = ViewWindow();
  CStaff* person = Person();
  if (!view || !person) return;
  CoolRect client;
  view->GetClientRect(&client);
  // Drawn one depth step above the view window, so that its frame and background do not cover the
  // sprite. Message 30 keeps the preview moving and DeInitViewWindow destroys it.
  UIMain_ShowSpritePreview(client, person, static_cast<float>(view->mDepth + 1), 8.0f);
}

void StaffStatusPanel::DeInitViewWindow() { UIMain_DestroySpritePreview(); }

void StaffStatusPanel::UpdateStatusWindow() {
  CStaff* person = Person();
  if (!person || !StatusWindow()) return;
  const int32_t state = person->GetGeneralStaffState();
  if (InterfaceWindow* employed = StatusChild(kStaffEmployedText)) {
    char16_t text[256];
    // Row 443 names its days as variable 8, as the visitors' time in the park formats it.
    UIMain_RowText(text, 256, 443, 8, static_cast<int32_t>(person->GetEmploymentDuration()));
    employed->SetText(text);
  }
  if (InterfaceWindow* salary = StatusChild(kStaffSalary)) salary->SetValue(person->GetSalary());
  // Skill is cut to a whole percentage first, whereas happiness and energy are floats and go
  // through the other converter.
  if (InterfaceWindow* skill = StatusChild(kStaffSkillBar))
    skill->SetValue(UI_BarOfPercent(static_cast<int32_t>(person->GetSkill())));
  if (InterfaceWindow* icon = StatusChild(kStaffStateIcon)) icon->SetValue(UIMain_GetStaffStateFrame(state));
  UIMain_SetStaffStateText(StatusChild(kStaffStateText), AllStaffStateRow(person));
  if (InterfaceWindow* happiness = StatusChild(kStaffHappinessBar))
    happiness->SetValue(UI_BarOfFloatPercent(person->mHappiness));
  if (InterfaceWindow* energy = StatusChild(kStaffEnergyBar)) energy->SetValue(UI_BarOfFloatPercent(person->mEnergy));
}

const char16_t* StaffStatusPanel::GetName() {
  CStaff* person = Person();
  return person ? person->GetName() : nullptr;
}

void StaffStatusPanel::ChangeName(const char16_t* name) {
  if (CStaff* person = Person(); person && name) person->SetName(name);
}

void StaffStatusPanel::SetSelected() { UI_SetSelectedPeep(Person()); }

// The question carries the person's thing id: the okay may come after the person is gone.
int32_t fireme(void* data) {
  // Undoes the packing in FireMe, where the id was widened to pointer size. The pointer is a
  // number in disguise and must not be dereferenced or freed.
  const auto id = static_cast<ThingId>(reinterpret_cast<uintptr_t>(data));
  // If the id no longer finds anyone, SackNow gets null and does nothing.
  SackNow(STAFF_Of(id));
  return 1;
}

void StaffStatusPanel::FireMe() {
  CStaff* person = Person();
  if (!person) return;
  if (gPlayerSettings.mCurrent.ConfirmDeleteOn) {
    char16_t text[256];
    UIMain_RowText(text, 256, 397);
    dlgboxparams params;
    params.text = text;
    params.font = 4;
    params.userData = reinterpret_cast<void*>(static_cast<uintptr_t>(person->GetThingId()));
    UI_DialogBox(params, kDlgExit, nullptr, kDlgOkay, fireme, kDlgHidden, nullptr, false);
  } else {
    SackNow(person);
  }
  // The panel closes in both cases, even while the question is still unanswered, which is why
  // fireme cannot rely on Person() and carries its own id.
  Call(SP_REMOVE);
}

void StaffStatusPanel::ShowEditNamePanel() {
  CStaff* person = Person();
  InterfaceWindow* panel = PanelWindow();
  // A set mNameEditor means an editor is already open; the shared buffer allows just one.
  if (mNameEditor || !person || !panel) return;
  const std::vector<int16_t>& script = StaffEditNameScript();
  InterfaceWindow* editor = panel->Build(script.data(), static_cast<int32_t>(script.size()), OneEditMsg);
  if (!editor) return;
  mNameEditor = OffsetOf(editor);
  editor->setZ(static_cast<int16_t>(panel->mDepth + 10));
  // OneEditMsg reads these by index: 0 is the person being renamed, 1 the panel to refresh and
  // notify.
  editor->setExtraParam(0, person);
  editor->setExtraParam(1, this);
  if (InterfaceWindow* title = editor->GetWindow(kStaffEditNameTitle)) {
    title->SetClientDrawObject(new InterfaceTitleTextObject);
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
    char16_t text[256];
    UIMain_RowText(text, 256, 195);
    title->SetText(text);
  }
  if (auto* box = dynamic_cast<InterfaceEditBox*>(editor->GetWindow(kStaffEditNameBox))) {
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
    box->SetFont(GetFontTableEntry(7));
    box->SetFontColour(255, 255, 255, 255);
    // The box's capacity counts characters; the end mark takes the buffer's last unit.
    box->SetStaticTextArea(gStaffEditName, kStaffEditNameUnits - 1);
    box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
    box->SetText(person->GetName());
    box->SelectAll();
  }
  // Keeps typed letters from firing game shortcuts. OneEditMsg turns the tables back on at message
  // 20, so each way of closing the editor has to lead there.
  UIMain_DisableAllKeyTables();
  if (InterfaceWindow* box = editor->GetWindow(kStaffEditNameBox)) box->CaptureKb(0);
}

// Okay (−1) and message 2050 store the name; exit (−2) and message 2052 drop it. Both routes
// finish by sending the window message 4.
int32_t OneEditMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* panel = static_cast<UIStatusPanel*>(window->getExtraParam(1));
  switch (message) {
    case 20:
      UIMain_EnableAllKeyTables();
      if (panel) panel->EditNamePanelGone();
      UIMain_DecideKbCapture();
      break;
    case 2050:
      // Queues the okay button's own message, so both ways of accepting share the code below.
      UI_PostMessage(window, 256, -1, 0);
      break;
    case 256:
      if (first == -1) {
        // The person may have gone while the box was open.
        auto* person = static_cast<CStaff*>(window->getExtraParam(0));
        // The stored pointer may be stale, so it is compared with the live person before being
        // used. On a mismatch the typed name is dropped and the editor still closes.
        if (person && person == StaffStatusPanel::Person()) {
          person->SetName(gStaffEditName);
          // Redraws the panel so that its title shows the new name.
          if (panel) panel->Call(SP_UPDATE_WINDOW);
        }
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      if (first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    case 2052:
      UI_SendMessage(window, 4, 0, 0);
      return 0;
    default: break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t StaffStatusViewWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kClick) gStaffStatusPanel.ZoomTo();
  return window->CallDefaultWindowHandler(message, first, second);
}

namespace {

// The patrol-area tool for the person: the panel gives way to cell mode 54.
void StartPatrolTool(StaffStatusPanel& panel) {
  // Selecting comes first because SetSelected looks the person up through the open panel. The
  // advice comes last, after closing has withdrawn the panel's own messages.
  panel.SetSelected();
  CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(kPatrolCellMode)));
  panel.Remove();
  UIMain_AdvisorMessage(kAdvicePatrolTool);
}

}  // namespace

// Handles the panel's messages, then hands the rest to DefaultStatusPanelMsg. Cases that close the
// panel return at once, so the default handler is not run on a window that has been told to go.
int32_t StaffStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  StaffStatusPanel& panel = gStaffStatusPanel;
  const bool own = panel.PanelWindow() == window;
  switch (message) {
    case 5:
      panel.CloseWindow();
      return 1;
    case 16:
      // Answers the timer started under message 21; the same timer id ties the two together.
      if (own && first == kAnimTimerBase) panel.UpdateStatusWindow();
      break;
    case 20:
      if (own) {
        UIMain_CancelAdvisorMessage(kAdvice);
        UIMain_CancelAdvisorMessage(kAdvicePatrolSet);
      }
      break;
    case 21:
      if (window->setAnimTimer(kAnimTimerBase, 4000)) window->startAnimTimer(kAnimTimerBase);
      break;
    case 30:
      if (CStaff* person = StaffStatusPanel::Person(); own && person) {
        // Checked again here because whether someone can be picked up may change while the panel
        // stays open.
        if (InterfaceWindow* pickUp = panel.Child(kStaffPickUpButton)) pickUp->Enable(person->CanBePickedUp() ? 1 : 0);
        UIMain_UpdateSpritePreview();
      }
      break;
    case 256:
      switch (first) {
        case kStaffListButton:
          if (CStaff* person = StaffStatusPanel::Person()) CreateAllStaffPanel(person->GetStaffType(), person);
          return 0;
        case kStaffFireButton:
          panel.FireMe();
          return 0;
        case kStaffPreviousButton:
          // Stepping breaks instead of returning, so the default handler sees the press too.
          panel.GetPreviousObject();
          break;
        case kStaffNextButton:
          panel.GetNextObject();
          break;
        case kStaffPickUpButton:
          if (CStaff* person = StaffStatusPanel::Person()) {
            // Selects and picks up while the panel still knows the person; closing comes
            // afterwards, and happens even if the person has gone.
            panel.SetSelected();
            person->PickMeUp();
          }
          panel.Remove();
          return 0;
        case kStaffPatrolButton:
          // A second value of 1 means the toggle was switched on and starts the tool; otherwise
          // the existing patrol area is cancelled and the panel stays open.
          if (second == 1) {
            if (StaffStatusPanel::Person()) StartPatrolTool(panel);
            return 0;
          }
          if (CStaff* person = StaffStatusPanel::Person()) person->CancelPatrolArea();
          break;
        case kStaffLocateButton:
          if (CStaff* person = StaffStatusPanel::Person()) ShowStaffPanel(person);
          return 0;
        case -1:
          panel.CloseWindow();
          return 0;
        default: break;
      }
      break;
    default: break;
  }
  // Other windows' messages stop here, except 20, which the default handler receives for any
  // window.
  if (message != 20 && !own) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kStaffStatusLayoutNote{"staff member", [] {
  return std::vector<std::vector<int16_t>>{
      StaffStatusScript(),
      StaffEditNameScript()};
}};
