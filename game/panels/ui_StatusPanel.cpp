// The status panel framework: operation tables, opening and closing, stepping, the sign editor,
// erasing, moving and the handlers every status panel shares.
#include "game/panels/ui_StatusPanel.h"

#include <cstring>
#include <vector>

#include "game/economy/object.h"
#include "game/game_text.h"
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
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/rides/ride_signs.h"
#include "game/shell/player_settings.h"
#include "game/world/cell_tools.h"
#include "game/world/world.h"
#include "studio/XnITable.h"

// Runs the one status panel that shows a thing over the park: it opens the windows, steps to other
// things of the same kind, renames, erases and moves attractions, and tears the panel down again.
// Callers go through UIStatusPanel::Call, which looks up a slot in an arena table and runs the
// adapter found there, so each panel class can supply its own steps. OpenWindow stores the window
// offsets and runs the init and update slots; message 20 in DefaultStatusPanelMsg runs the deinit
// slots and clears the offsets. The shown thing is global state shared by all panels, kept as a
// pointer and an id that must change together. Code that gives up the thing clears it before
// calling SP_REMOVE, so that closing does not apply settings to it.
CThing* gStaffRoomPanelThing = nullptr;
int32_t gStatusPanelListCount = 0;
// The two edit boxes of the sign editor use these buffers as their text areas, and okay reads the
// names from here, not from the boxes.
char16_t gEditSignBufA[16] = {};
char16_t gEditSignBufB[16] = {};
const char16_t gStatusPanelEmptyText[1] = {0};

namespace {

// The shown thing's id beside its pointer: a thing freed behind the panel's back is never read.
ThingId sShownThingId = 0;

// Every change of the shown thing in this code goes through here, so pointer and id stay a pair;
// null gives id 0.
void SetShown(CThing* thing) {
  gStaffRoomPanelThing = thing;
  sShownThingId = thing ? thing->GetThingId() : 0;
}

constexpr int32_t kEditTitleId = 234558, kEditFirstId = 234556, kEditSecondId = 234557;
constexpr int32_t kKeyDown = 65546, kDownArrow = 10240, kUpArrow = 9728;
constexpr int32_t kPointerIn = 65537, kPointerOut = 65538, kClick = 65542;

// The sign-name editor: a frame with a title, two edit boxes, okay and cancel.
const std::vector<int16_t>& EditNamePanelScript() {
  // Built on the first call and kept for the rest of the run, so the data pointer handed to Build
  // stays valid.
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, 234555, {500, 233, 1516, 830}).FrameHash(0xcd93131eu).HitRect({248, 30, 1800, 1007});
    s.Window(1, 0x1, kEditTitleId, {655, 285, 1315, 365}).End();
    s.Window(5, 0x1, kEditFirstId, {619, 412, 1342, 495}).FrameHash(0x9b7c3c40u).ClientRect({642, 429, 1328, 474}).End();
    s.Window(5, 0x1, kEditSecondId, {619, 542, 1342, 625}).FrameHash(0x9b7c3c40u).ClientRect({642, 559, 1328, 604}).End();
    // The ids -1 and -2 come back as `first` of message 256 in TwoEditsMsgStatus: -1 stores the
    // names and closes, -2 only closes.
    s.Window(2, 0x1, -1, {1376, 524, 1460, 608}).FrameHash(0x14a7e48bu).End();
    s.Window(2, 0x1, -2, {1387, 613, 1470, 696}).FrameHash(0x16ac3f4fu).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// Pairs a panel's mKind with the type bit that the thing iterators take.
struct PanelKind {
  int32_t kind;
  uint32_t type;
};
constexpr PanelKind kPanelKinds[] = {{0, 128},      {1, 512},      {2, 256}, {3, 2048}, {1002, 4096},
                                     {1003, 32768}, {1004, 16384}, {-2, 64}, {-1, 1}};

// Kind 1002 gives 4096, while a kind outside the table, such as 4, gives 0. Callers take 0 to mean
// that the panel cannot count or step.
uint32_t IteratorTypeOf(int32_t kind) {
  for (const PanelKind& k : kPanelKinds)
    if (k.kind == kind) return k.type;
  return 0;
}

// Both row functions write here, so a caller that needs two rows at once must copy the first
// before asking for the second.
char16_t sRowText[1024];

// The cell tools act on the attraction: it becomes the selected object and the tools' current one.
void SelectForTools(CObject* object) {
  // LLCM_SetCurrentObject is given no object, so the selection has to be made first.
  UI_SetSelectedObject(object);
  LLCM_SetCurrentObject(true);
}

// Cell mode 51 and a release at the attraction's cell take it off the map.
void LiftOffMap(CObject* object) {
  // The release acts under the mode in force, so the mode is set first. Both callers run
  // SelectForTools before this.
  LLCC_SystemSetMode(51, true);
  LLCM_LeftMouseButtonUp(object->CellX(), object->CellY(), 0, false);
}

void EraseNow(CObject* object) {
  SelectForTools(object);
  LiftOffMap(object);
}

}  // namespace

// ---- Tables ----

uint32_t UI_BuildStatusTable(const UIStatusOperation (&operations)[kStatusSlots]) {
  // The slot words take 19 * 4 = 76 bytes and the cells follow directly. With 8-byte pointers the
  // block is 76 + 152 = 228 bytes and the cell of slot 3 starts at 76 + 24 = 100. Since 76 is not
  // a multiple of 8, the cells are written and read with memcpy, not through a typed pointer.
  constexpr size_t kSlotBytes = sizeof(uint32_t) * kStatusSlots;
  constexpr size_t kCellBytes = sizeof(UIStatusOperation);
  auto* block = static_cast<uint8_t*>(kvl::ArenaAllocZeroed(kSlotBytes + kCellBytes * kStatusSlots));
  // Offset 0 stands for no table; UI_StatusTableSlot then answers null for every slot.
  if (!block) return 0;
  for (int32_t i = 0; i < kStatusSlots; ++i) {
    // A skipped slot keeps the zero of the fresh block, which is what marks it empty.
    if (!operations[i]) continue;
    uint8_t* cell = block + kSlotBytes + kCellBytes * static_cast<size_t>(i);
    std::memcpy(cell, &operations[i], kCellBytes);
    const uint32_t offset = kvl::ArenaOffset(cell);
    std::memcpy(block + sizeof(uint32_t) * static_cast<size_t>(i), &offset, sizeof offset);
  }
  return kvl::ArenaOffset(block);
}

// A zero table, a slot outside 0 to 18 and an empty slot all give null, so Call needs only one
// test.
UIStatusOperation UI_StatusTableSlot(uint32_t table, int32_t slot) {
  if (!table || slot < 0 || slot >= kStatusSlots) return nullptr;
  const uint8_t* block = kvl::ArenaPtr<const uint8_t>::At(table);
  uint32_t cellOffset = 0;
  std::memcpy(&cellOffset, block + sizeof(uint32_t) * static_cast<size_t>(slot), sizeof cellOffset);
  if (!cellOffset) return nullptr;
  UIStatusOperation operation = nullptr;
  std::memcpy(&operation, kvl::ArenaPtr<const uint8_t>::At(cellOffset), sizeof operation);
  return operation;
}

uint32_t UIStatusPanelTable() {
  // One table is built on first use and shared by every panel that keeps the base operations.
  static const uint32_t table = [] {
    using P = UIStatusPanel;
    // Position is the slot number, so the order must match UIStatusSlot: entry 11 is
    // DisplayStatusText for SP_DISPLAY_STATUS_TEXT. Slots 0, 1 and 18 are empty here.
    const UIStatusOperation ops[kStatusSlots] = {
        nullptr,
        nullptr,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::Nothing>,
        Plain<P, &P::DisplayStatusText>,
        WithThing<P, &P::NothingWith>,
        Plain<P, &P::Nothing>,
        WithName<P, &P::ChangeName>,
        Answer<P, &P::GetName>,
        Plain<P, &P::ShowEditNamePanel>,
        Plain<P, &P::Nothing>,
        nullptr,
    };
    return UI_BuildStatusTable(ops);
  }();
  return table;
}

uint16_t UIStatusPanel_ShownThingId() { return gStaffRoomPanelThing ? sShownThingId : 0; }

// Writes the base table, so a class with its own table must set mOperations after this call.
// Clearing the shown thing affects all panels, because they share it.
void UIStatusPanel_Construct(UIStatusPanel* panel) {
  panel->mOperations = UIStatusPanelTable();
  SetShown(nullptr);
  panel->mPanelWindow = panel->mStatusWindow = panel->mViewWindow = panel->mStateTextWindow = 0;
}

// The adapter casts the untyped pointer straight back to its own class, so the table must belong
// to this object's class and UIStatusPanel must sit at the start of it. An answer of 0 can mean an
// empty slot or an operation without a result.
uint64_t UIStatusPanel::Call(int32_t slot, void* argument) {
  UIStatusOperation operation = UI_StatusTableSlot(mOperations, slot);
  return operation ? operation(this, argument) : 0;
}

InterfaceWindow* UIStatusPanel::Child(int32_t id) const {
  InterfaceWindow* panel = PanelWindow();
  return panel ? panel->GetWindow(id) : nullptr;
}

// Looks the id up first and compares the result with the kept pointer, so the model is read only
// from a thing that the lookup still knows. Staff and visitors give null, which makes the
// attraction-only actions do nothing for them.
CObject* UIStatusPanel::ShownObject() {
  CThing* thing = GetThing(sShownThingId);
  if (!thing || thing != gStaffRoomPanelThing || thing->GetModel() != CThing::MODEL_OBJECT) return nullptr;
  return static_cast<CObject*>(thing);
}

// OpenWindow puts the panel into extra parameter 6 of both the panel window and the view window.
UIStatusPanel* StatusPanelOf(InterfaceWindow* window) {
  return window ? static_cast<UIStatusPanel*>(window->getExtraParam(6)) : nullptr;
}

// ---- Opening and closing ----

void UIStatusPanel::OpenWindow(const int16_t* script, int32_t length, UIStatusWindowHandler handler, int32_t viewId,
                               int32_t statusId, int32_t stateTextId) {
  // A panel that is already open is left as it is; it must be closed before another script can be
  // built.
  if (mPanelWindow) return;
  mStatusWindow = mViewWindow = mStateTextWindow = 0;
  mState = 0;
  UIMain_CheckPanel();
  InterfaceWindow* panel = gGameWindow ? gGameWindow->Build(script, length, handler) : nullptr;
  if (!panel) return;
  // Stored before the first slot call, so that the init operations can already use PanelWindow and
  // Child.
  mPanelWindow = OffsetOf(panel);
  UIMain_SetPanel(panel);
  Call(SP_INIT_WINDOW);
  if (InterfaceWindow* view = panel->GetWindow(viewId)) {
    mViewWindow = OffsetOf(view);
    // A stateTextId of 0 means that the panel has no state text, and DisplayStatusText then does
    // nothing.
    if (stateTextId) {
      InterfaceWindow* text = view->GetWindow(stateTextId);
      mStateTextWindow = OffsetOf(text);
      if (text) text->Enable(0);
    }
    view->SetCallbackFunction(ViewWindowCallback);
    // ViewWindowCallback finds the panel through this parameter when the view is clicked.
    view->setExtraParam(6, this);
    Call(SP_INIT_VIEW_WINDOW);
  }
  if (InterfaceWindow* status = panel->GetWindow(statusId)) {
    mStatusWindow = OffsetOf(status);
    Call(SP_INIT_STATUS_WINDOW);
  }
  Call(SP_UPDATE_WINDOW);
  // Set last, so DefaultStatusPanelMsg can act for this panel only once its windows are
  // initialised and filled.
  panel->setExtraParam(6, this);
}

// Only sends the closing message; the offsets are cleared later, when message 20 reaches
// DefaultStatusPanelMsg.
int32_t UIStatusPanel::CloseWindow() { return UI_SendMessage(PanelWindow(), 4, 0, 0); }

// ---- Stepping ----

int32_t StatusPanelIteratorCallback(CThing*) {
  ++gStatusPanelListCount;
  return 1;
}

// Shows the given thing and answers how many things of the panel's kind the iterator visited. For
// a kind without an iterator type it still shows the thing but answers 0 and leaves the global
// count as it was.
int32_t UIStatusPanel::FillObjectList(CThing* thing) {
  const uint32_t type = IteratorTypeOf(mKind);
  if (!type) {
    SetShown(thing);
    return 0;
  }
  gStatusPanelListCount = 0;
  UI_IterateThingList(type, StatusPanelIteratorCallback);
  SetShown(thing);
  return gStatusPanelListCount;
}

void UIStatusPanel::GetNextObject() {
  // Pending settings belong to the thing still shown, so they are applied before the step changes
  // it. This happens even when no step follows.
  Call(SP_APPLY_CHANGES);
  const uint32_t type = IteratorTypeOf(mKind);
  if (!type) return;
  CThing* next = UI_WrapIterateThingNext(type, gStaffRoomPanelThing);
  // With a single thing of the kind the search wraps round to the same one, and the window needs
  // no update.
  if (!next || next == gStaffRoomPanelThing) return;
  SetShown(next);
  Call(SP_UPDATE_WINDOW);
}

// Works as GetNextObject does, but walks the list the other way.
void UIStatusPanel::GetPreviousObject() {
  Call(SP_APPLY_CHANGES);
  const uint32_t type = IteratorTypeOf(mKind);
  if (!type) return;
  CThing* previous = UI_WrapIterateThingPrevious(type, gStaffRoomPanelThing);
  if (!previous || previous == gStaffRoomPanelThing) return;
  SetShown(previous);
  Call(SP_UPDATE_WINDOW);
}

// Compares pointers only. With the shown thing cleared, message 20 skips SP_APPLY_CHANGES. The
// thing goes along as argument, though a slot made with Plain ignores it.
void UIStatusPanel::ObjectGone(CThing* thing) {
  if (!thing || thing != gStaffRoomPanelThing) return;
  // The thing is going: the tear-down must neither apply settings to it nor read it.
  SetShown(nullptr);
  Call(SP_REMOVE, thing);
}

// ---- Acting on the shown attraction ----

void UIStatusPanel::CloseObject(int32_t close) {
  // Nonzero closes the attraction itself, not the window; zero reopens it.
  CObject* object = ShownObject();
  if (!object) return;
  if (close)
    object->CloseObject();
  else
    object->Reopen();
}

// Gets an id instead of a pointer because the attraction may go while the question is open. The id
// is looked up again, and a dead thing or one that is not an attraction is left alone.
int32_t delme(void* data) {
  const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
  CThing* thing = GetThing(id);
  if (thing && !thing->IsDead() && thing->GetModel() == CThing::MODEL_OBJECT) EraseNow(static_cast<CObject*>(thing));
  return 1;
}

void UIStatusPanel::EraseObject() {
  CObject* object = ShownObject();
  if (!object) return;
  if (gPlayerSettings.mCurrent.ConfirmDeleteOn) {
    dlgboxparams params;
    params.text = StatusPanel_Row(396);
    params.font = 4;
    // The id travels inside the pointer value, and delme undoes the same casts.
    params.userData = reinterpret_cast<void*>(static_cast<uintptr_t>(object->GetThingId()));
    UI_DialogBox(params, kDlgExit, nullptr, kDlgOkay, delme, kDlgHidden, nullptr, false);
  } else {
    EraseNow(object);
  }
  // Runs on both paths, so the panel goes whatever the player answers. Clearing the thing first
  // keeps the closing panel from applying settings to it.
  SetShown(nullptr);
  Call(SP_REMOVE);
}

void UIStatusPanel::RequestMaintenance(int32_t flag) {
  // The sense is turned round: flag 0 passes true to the attraction, any other value passes false.
  if (CObject* object = ShownObject()) object->RequestMaintenance(flag == 0);
  Call(SP_UPDATE_STATUS_WINDOW);
}

void UIStatusPanel::ZoomTo() {
  // Checks the id itself instead of using ShownObject, so that staff and visitors can be zoomed to
  // as well.
  if (gStaffRoomPanelThing && GetThing(sShownThingId) == gStaffRoomPanelThing) UIMain_ZoomToThing(sShownThingId);
}

// Takes the attraction off the map and puts the mouse into the mode for placing the same type
// again, with the old angle.
void UIStatusPanel::Move() {
  CObject* object = ShownObject();
  if (!object) return;
  SelectForTools(object);
  // The queue's click stack is made from the attraction, so it has to be built and copied before
  // the attraction is lifted.
  if (StatusPanel_RideInt(object, "Info", "HasQueue")) {
    LLCC_SystemConstructQueueClickStack(object);
    LLCC_SystemMakeClickStackCopy();
  }
  // Type and angle are copied out because the object must not be read after LiftOffMap.
  const ObjectId type = object->mId;
  const int32_t angle = object->mAngle;
  LiftOffMap(object);
  CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(59), type));
  LLCC_SystemSetMode(59, true);
  LLCC_SystemSetRide(type, 0);
  LLCC_SetRideRotation(angle, true);
  SetShown(nullptr);
  Call(SP_REMOVE);
}

void UIStatusPanel::DisplayStatusText() {
  InterfaceWindow* text = StateTextWindow();
  if (!gStaffRoomPanelThing || !text) return;
  // State 0 hides the text and any other state shows it.
  text->Show(mState != 0 ? 1 : 0);
  UIMain_SetObjectStateText(text, mState);
}

// ---- The name ----

void UIStatusPanel::InitEditBox(int32_t id) {
  // The title uses extra parameter 0 for the panel, unlike the panel and view windows, and
  // StatusPanelTitleMsg reads it from there. The first title text set also installs the draw
  // object and font, so later calls only change the text.
  InterfaceWindow* name = Child(id);
  mNameWindow = OffsetOf(name);
  if (!name) return;
  name->SetCallbackFunction(StatusPanelTitleMsg);
  name->setExtraParam(0, this);
  StatusPanel_SetTitleText(PanelWindow(), id, gStatusPanelEmptyText);
}

void UIStatusPanel::EnableNameClick(int32_t enable) {
  if (InterfaceWindow* name = NameWindow()) name->Enable(static_cast<int16_t>(enable ? 1 : 0));
}

// Called on the editor's message 20; until then ShowEditNamePanel refuses to open a second editor.
void UIStatusPanel::EditNamePanelGone() { mNameEditor = 0; }

const char16_t* UIStatusPanel::GetName() { return UIMain_GetObjectName(ShownObject()); }

// Opens the sign editor inside the panel window, fills both lines from the attraction and gives
// the first one the keyboard. Does nothing without an attraction or an open panel.
void UIStatusPanel::ShowEditNamePanel() {
  if (mNameEditor) return;
  CObject* object = ShownObject();
  InterfaceWindow* panel = PanelWindow();
  if (!object || !panel) return;
  const std::vector<int16_t>& script = EditNamePanelScript();
  InterfaceWindow* editor = panel->Build(script.data(), static_cast<int32_t>(script.size()), TwoEditsMsgStatus);
  if (!editor) return;
  mNameEditor = OffsetOf(editor);
  // The editor's depth follows the panel's: a panel at depth 100 puts it at 117.
  editor->setZ(static_cast<int16_t>(panel->mDepth + 17));
  // TwoEditsMsgStatus reads these two back. The attraction pointer may be stale by then, so it
  // must be compared with ShownObject before use.
  editor->setExtraParam(0, object);
  editor->setExtraParam(1, this);
  if (InterfaceWindow* title = editor->GetWindow(kEditTitleId)) {
    title->SetClientDrawObject(new InterfaceTitleTextObject);
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
    title->SetText(StatusPanel_Row(194));
  }
  struct Line {
    int32_t id;
    char16_t* buffer;
    bool first;
  };
  for (const Line& line : {Line{kEditFirstId, gEditSignBufA, true}, Line{kEditSecondId, gEditSignBufB, false}}) {
    auto* box = dynamic_cast<InterfaceEditBox*>(editor->GetWindow(line.id));
    if (!box) continue;
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
    box->SetFont(GetFontTableEntry(7));
    box->SetFontColour(255, 255, 255, 255);
    // A limit of 14 leaves room for the terminator in the 16-unit buffers.
    box->SetStaticTextArea(line.buffer, 14);
    box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
    char16_t text[CObject::kNameUnits] = {};
    if (line.first)
      object->GetSignNameA(text, CObject::kNameUnits);
    else
      object->GetSignNameB(text, CObject::kNameUnits);
    // Cuts a longer name to the same 14 characters the box accepts, so a name of 20 shows its
    // first 14. This needs kNameUnits to be above 14.
    text[14] = 0;
    box->SetText(text);
    if (line.first) box->SelectAll();
  }
  // Must be paired with UIMain_EnableAllKeyTables, which the editor's message 20 calls.
  UIMain_DisableAllKeyTables();
  if (InterfaceWindow* first = editor->GetWindow(kEditFirstId)) first->CaptureKb(0);
}

// Lights the title while the pointer is over it and opens the name editor on a click with `first`
// 0. The call goes through the slot, so a panel class can replace the editor. Each message still
// reaches the default handler.
int32_t StatusPanelTitleMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kPointerIn) {
    window->SetFontColour(255, 255, 255, 255);
  } else if (message == kPointerOut) {
    UI_TITLE_COLOUR(window);
  } else if (message == kClick && first == 0) {
    if (auto* panel = static_cast<UIStatusPanel*>(window->getExtraParam(0))) panel->Call(SP_SHOW_EDIT_NAME_PANEL);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t ViewWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message != kClick) return window->CallDefaultWindowHandler(message, first, second);
  // The zoom comes before SP_REMOVE, as closing the panel may change what is shown.
  if (sShownThingId && GetThing(sShownThingId) == gStaffRoomPanelThing) UIMain_ZoomToThing(sShownThingId);
  if (UIStatusPanel* panel = StatusPanelOf(window)) panel->Call(SP_REMOVE);
  return 0;
}

// Handles the sign editor: okay stores both lines, cancel and 2052 close without storing, and 2050
// and 2051 move the keyboard between the boxes.
int32_t TwoEditsMsgStatus(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* panel = static_cast<UIStatusPanel*>(window->getExtraParam(1));
  switch (message) {
    case 20:
      // Undoes what ShowEditNamePanel set up, however the editor was closed, then lets the default
      // handler finish.
      UIMain_EnableAllKeyTables();
      if (panel) panel->EditNamePanelGone();
      UIMain_DecideKbCapture();
      break;
    case 256:
      if (first == -1) {
        // The attraction may have gone while the editor was open.
        auto* object = static_cast<CObject*>(window->getExtraParam(0));
        // Fails too when the panel has stepped to another attraction, in which case the typed
        // names are dropped and the editor just closes.
        if (object && object == UIStatusPanel::ShownObject()) {
          object->SetSignNameA(gEditSignBufA);
          object->SetSignNameB(gEditSignBufB);
          RegenerateRideSign(object, gEditSignBufA, gEditSignBufB);
          // Refreshes the panel through its own slot, so that it can pick up the new name.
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
    case 2050:
      // From the first box the keyboard moves to the second; from the second the message acts like
      // okay. That okay is posted, not sent, so the editor is not closed from within the box's own
      // message.
      if (first == kEditFirstId) {
        if (InterfaceWindow* box = window->GetWindow(kEditSecondId)) box->CaptureKb(0);
      } else if (first == kEditSecondId) {
        UI_PostMessage(window, 256, -1, 0);
      }
      break;
    case 2051:
      // Swaps between the boxes: the first leads to the second, and any other id leads to the
      // first.
      if (InterfaceWindow* box = window->GetWindow(first == kEditFirstId ? kEditSecondId : kEditFirstId)) box->CaptureKb(0);
      break;
    default: break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// ---- The shared handlers ----

int32_t DefaultStatusPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  UIStatusPanel* panel = StatusPanelOf(window);
  // Acts only for the window the panel currently records as its own; other windows go straight to
  // the main handler.
  if (panel && panel->PanelWindow() == window) {
    if (message == 20) {
      // No thing means that the caller gave it up beforehand, as EraseObject, Move and ObjectGone
      // do, so there is nothing to apply settings to.
      if (gStaffRoomPanelThing) panel->Call(SP_APPLY_CHANGES);
      // The deinit slots run while the offsets are still set, since they may need the windows.
      panel->Call(SP_DEINIT_STATUS_WINDOW);
      panel->Call(SP_DEINIT_VIEW_WINDOW);
      panel->Call(SP_DEINIT_WINDOW);
      // From here IsOpen answers false and OpenWindow will build again.
      panel->mPanelWindow = 0;
      panel->mStatusWindow = panel->mViewWindow = panel->mStateTextWindow = panel->mNameWindow = 0;
    } else if (message == kKeyDown) {
      if (first == kDownArrow) panel->GetNextObject();
      if (first == kUpArrow) panel->GetPreviousObject();
    }
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// A true answer means the caller should return `result` at once. The timer and preview messages do
// their work but answer false, so the caller goes on handling them.
bool StatusPanel_CommonMsg(UIStatusPanel* panel, InterfaceWindow* window, int32_t message, int32_t first,
                           int32_t* result) {
  switch (message) {
    case 5:
      // Handled: the panel is closing, whatever the closing message itself answered.
      panel->CloseWindow();
      *result = 1;
      return true;
    case 16:
      if (first == kAnimTimerBase) panel->Call(SP_UPDATE_STATUS_WINDOW);
      return false;
    case 21:
      // The timer is started only if it could be set; each tick comes back as message 16 and
      // refreshes the status window.
      if (window->setAnimTimer(kAnimTimerBase, 4000)) window->startAnimTimer(kAnimTimerBase);
      return false;
    case 30:
      UIMain_TickRidePreview();
      return false;
    case 256:
      if (first == -1 || first == -2) {
        *result = panel->CloseWindow();
        return true;
      }
      return false;
    default: return false;
  }
}

// ---- Panel helpers ----

const char16_t* StatusPanel_Row(int32_t row, int32_t variable, int32_t value) {
  // Cleared first, so a negative row or an absent formatter yields an empty text and not the
  // previous row.
  sRowText[0] = 0;
  if (gUIRowFormatter && row >= 0)
    gUIRowFormatter(sRowText, sizeof sRowText / sizeof sRowText[0], static_cast<uint32_t>(row), variable, value);
  return sRowText;
}

void StatusPanel_SetTitleText(InterfaceWindow* panel, int32_t id, const char16_t* text) {
  InterfaceWindow* title = panel ? panel->GetWindow(id) : nullptr;
  if (!title) return;
  // A title without a draw object is being set up for the first time. The test keeps the widening
  // below from being repeated with each new text.
  if (!title->GetClientDrawObject()) {
    // Half the width is added on both sides, which doubles the title around its centre: 100 to 300
    // becomes 0 to 400.
    const int16_t half = static_cast<int16_t>((title->mPosition.right - title->mPosition.left) / 2);
    title->SetPosition(static_cast<int16_t>(title->mPosition.left - half), title->mPosition.top,
                       static_cast<int16_t>(title->mPosition.right + half), title->mPosition.bottom);
    title->SetClientDrawObject(new InterfaceTitleTextObject);
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    UI_TITLE_COLOUR(title);
  }
  title->SetText(text);
}

void StatusPanel_TextSprite(InterfaceWindow* window, int32_t font, bool centred, uint8_t red, uint8_t green,
                            uint8_t blue, const char16_t* text) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceTextObjectSprite);
  window->SetFont(GetFontTableEntry(font));
  if (centred) window->SetFontJust(1, 1);
  window->SetFontColour(red, green, blue, 255);
  // Null is accepted as text and replaced, as StatusPanel_InitStateText relies on.
  window->SetText(text ? text : gStatusPanelEmptyText);
}

// Sets up a number or cash display that starts at 0; the caller sets the real value later.
void StatusPanel_NumberSprite(InterfaceWindow* window, bool cash) {
  if (!window) return;
  if (cash)
    window->SetClientDrawObject(new InterfaceCashTextObject);
  else
    window->SetClientDrawObject(new InterfaceNumberTextObject);
  window->SetFont(GetFontTableEntry(6));
  window->SetValue(0);
}

void StatusPanel_Gradient(InterfaceWindow* window, const char* texture, int32_t value) {
  if (!window) return;
  window->SetClientDrawObject(new InterfaceDrawEngineHGradient(texture));
  UIMain_IndentClient(window, 0, 10);
  // The value is given in percent and converted here, so callers must not scale it themselves.
  window->SetValue(StatusPanel_Percent(value));
}

// Multiplies before dividing, so that whole-number division does not lose the fraction: 50 gives
// 512 and 33 gives 33792 / 100 = 337. Percentages up to 2097151 fit the 32-bit product.
int32_t StatusPanel_Percent(int32_t percent) { return percent * 1024 / 100; }
int32_t StatusPanel_Percent(float percent) {
  // A value of 300.7 becomes 300, then 44 in the low 8 bits, and so 450 on the bar.
  return StatusPanel_Percent(static_cast<int32_t>(static_cast<uint8_t>(static_cast<int32_t>(percent))));
}

// State 3 with `down` false becomes 2: still held, no longer down. Bits above these two are
// dropped.
void StatusPanel_ShowToggle(InterfaceButton* button, bool down) {
  if (!button) return;
  // Bit 1 is the held press; only the toggle's own down bit follows the thing.
  button->SetState(static_cast<uint8_t>((button->GetState() & 2) | (down ? 1 : 0)), 1);
}


void StatusPanel_InitStateText(UIStatusPanel* panel) {
  InterfaceWindow* text = panel->StateTextWindow();
  if (!text) return;
  text->setZ(static_cast<int16_t>(text->mDepth + 11));
  // Stays hidden until DisplayStatusText finds a state other than 0.
  text->Show(0);
  StatusPanel_TextSprite(text, 8, true, 0, 0, 0, nullptr);
}

void StatusPanel_ShowPreview(UIStatusPanel* panel, int32_t nearer) {
  InterfaceWindow* view = panel->ViewWindow();
  CObject* object = UIStatusPanel::ShownObject();
  // Staff and visitors have no preview here, because ShownObject answers null for them.
  if (!view || !object) return;
  CoolRect client;
  view->GetClientRect(&client);
  UIMain_ShowRidePreview(client, StatusPanel_PreviewType(object),
                         static_cast<float>(view->mDepth + nearer));
}

const char16_t* StatusPanel_Row2(int32_t row, int32_t variableA, int32_t valueA, int32_t variableB, int32_t valueB) {
  sRowText[0] = 0;
  XnITable* table = gText.mUIText();
  if (!table || row < 0) return sRowText;
  // Both tags live on the stack, which is enough because the row is formatted into the shared
  // buffer before the function returns.
  XnIntegerVTag a(static_cast<uint32_t>(variableA), valueA), b(static_cast<uint32_t>(variableB), valueB);
  table->FormatString(sRowText, sizeof sRowText / sizeof sRowText[0], static_cast<uint32_t>(row),
                               static_cast<XnVTag*>(&a), static_cast<XnVTag*>(&b), static_cast<XnVTag*>(nullptr));
  return sRowText;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kEditNameLayoutNote{"sign name editor", [] {
  // The list holds a copy of the script, so a reader of the note cannot alter the words
  // ShowEditNamePanel builds from.
  return std::vector<std::vector<int16_t>>{
      EditNamePanelScript()};
}};
