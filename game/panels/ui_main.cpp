/*
 * Sets up and tears down the interface for the park, the lobby and the online view, runs its frame
 * pass, and turns pointer and keys over the game view into camera moves, tools and panels.
 * ProcessUI dispatches the messages; Engine_GameWinMsg receives those for the park, and
 * ContextMouse works out what lies under the pointer and leaves it in gContextKind and
 * sContextThing for ContextMouseClick to act on. gUIPanelWindow holds the open panel, and
 * UIMain_DecideKbCapture has to run after it or the shown windows change. InitGeneralUI comes
 * before the other set-ups.
 */
#include "game/panels/ui_main.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/game_switches.h"
#include "engine/core/system.h"
#include "engine/terrain/map_who.h"
#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_time.h"
#include "game/game_text.h"
#include "game/input/key_tables.h"
#include "game/input/mouse.h"
#include "game/input/object_controls.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceCursor.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/media/sound_layer.h"
#include "game/panels/cash_panel.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/control_panel.h"
#include "game/panels/dialogs.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/error_queue.h"
#include "game/panels/help_window.h"
#include "game/panels/main_menus.h"
#include "game/panels/main_panel.h"
#include "game/panels/pause_window.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_locator.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_tags.h"
#include "game/panels/ui_text.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/peep.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/postcards/postcard_panel.h"
#include "game/rides/ride_preview.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_system.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "game/sprites/particles.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/view/screen_effects.h"
#include "game/visits/chat_panel.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/map_cell.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

// Engine_GameWinMsg and Engine_GameFirstPersonMsg set this and the next pointer back to null on
// the gone message, so code that may run after a tear-down tests them first.
InterfaceWindow* gGameWindow = nullptr;
InterfaceWindow* gFirstPersonWindow = nullptr;
InterfaceWindow* gUIPanelWindow = nullptr;
// Set only while the bankruptcy message has a window of its own; as long as it is not null,
// UIMain_DecideKbCapture gives it the keyboard ahead of the park views.
InterfaceWindow* gBankruptWindow = nullptr;
int32_t gGameWindowCentreX = 0, gGameWindowCentreY = 0, gGameWindowHalfWidth = 0, gGameWindowHalfHeight = 0;
CursorTable* gCursorTable = nullptr;
bool gUIMainKeyTablesDisabled = false;
InterfaceTitleTextObject* gTitleText = nullptr;

namespace {
// Set field by field: the engine's system record may not be constructed yet when this one is.
CLightParallel MakeUILight() {
  CLightParallel light;
  light.mDirection[2] = 1;
  for (float& c : light.mColour) c = 1;
  light.mPackedColour = 0xFFFFFFFFu;
  return light;
}
}  // namespace

CLightParallel gUILight = MakeUILight();

// The park, lobby and online set-ups each link the light and their tear-downs unlink it with the
// same code, so the calls have to stay in pairs or the light is left behind in the map.
void UI_LinkLight() {
  for (float& c : gUILight.mColour) c = 1;
  gUILight.mDirection[0] = -0.3f;
  gUILight.mDirection[1] = -0.5f;
  gUILight.mDirection[2] = 0.8f;
  gUILight.mPackedColour = 0xFFFFFFFFu;
  gei_System.UpdateLights();
  if (gei_MapWho) gei_MapWho->Link(&gUILight, kUILightLinkCode);
  gei_System.UpdateLights();
}

bool UI_PointerOverGameView() {
  // A captured device counts as the window under the pointer, so a drag begun in the game view
  // stays with it even when the pointer passes over a panel.
  const InterfaceWindow* over = gUICaptureDevice ? gUICaptureDevice : gUIPointerIn;
  return gGameWindow && over == gGameWindow;
}

InterfaceWindow* UI_CurrentPanel() { return gUIPanelWindow; }

void UI_UnlinkLight() {
  if (gei_MapWho) gei_MapWho->Unlink(&gUILight, kUILightLinkCode);
}
// What ContextMouse found: 0 nothing, 1 path, 2 grass, 3 queue, 4 ride, 5 kart or water track, 6
// pylon, 7 visitor, 8 to 12 staff, 13 ticket booth, 14 park gate. ContextMouseClick switches on
// the same numbers.
int32_t gContextKind = 0;
uint16_t gUIMainShiftState = 0;

extern int32_t gGameType;

namespace {

// Window messages.
enum : int32_t {
  kMsgClose = 4,
  kMsgPanelClose = 5,
  kMsgShow = 6,
  kMsgGone = 20,
  kMsgCreated = 21,
  kMsgFrame = 30,
  kMsgCommand = 256,
  kMsgEnter = 65537,
  kMsgLeave = 65538,
  kMsgMove = 65539,
  kMsgButtonUp = 65540,
  kMsgButtonDown = 65541,
  kMsgClick = 65542,
  kMsgKeyDown = 65546,
  kMsgKeyUp = 65547,
};
constexpr int32_t kEscape = 27;
constexpr int32_t kFullScreenId = 29810;

const char* const kCursorFiles[22] = {"CNor.tga", "Cbus.tga", "Cpic.tga", "Cpat.tga", "Cque.tga", "Clin.tga",
                                      "Ctra.tga", "Cpla.tga", "Cnog.tga", "Ccar.tga", "Cera.tga", "Cpyl.tga",
                                      "Chei.tga", "Crot.tga", "Cpiv.tga", "Csdn.tga", "Csup.tga", "CMov.tga",
                                      "CEnd.tga", "Ccam.tga", "Cash.tga", "CCro.tga"};

// Game view state.
uint8_t sRightDown = 0;
uint32_t sRightPressTick = 0;
int16_t sRightPressX = 0, sRightPressY = 0;
uint8_t sCameraOn = 1;
uint8_t sPointerInside = 0;
// The thing behind gContextKind. Grass, paths and queues leave it as it was, so ContextMouseClick
// reads it only for kinds 4, 7 and 8 to 12.
CThing* sContextThing = nullptr;
uint32_t sEndWindowTick = 0;

bool RmbCancel() { return gPlayerSettings.mCurrent.RMBCancelOn != 0; }
bool TooltipsOn() { return gPlayerSettings.mCurrent.TooltipsOn != 0; }
bool Shown(InterfaceWindow* window) { return window && (window->GetAttr() & UIATTR_SHOWN) != 0; }
// The modifiers travel in bits 16 to 23 of a key message's last value: 0x00020041 gives 2.
int16_t ModifiersOf(int32_t last) { return static_cast<int16_t>((last >> 16) & 0xFF); }

// Interface units to real screen pixels.
int32_t PixelX(int16_t x) { return x * gUIRealScreenWidth / 2048; }
int32_t PixelY(int16_t y) { return y * gUIRealScreenHeight / 1536; }

// The handler is attached after the window is made, so it cannot see anything sent during the
// creation; callers that need kMsgCreated send it themselves.
InterfaceWindow* MakeFullScreen(uint32_t attributes, int32_t id, UIWindowCallback handler) {
  InterfaceWindow* window = gUIRootWindow->CreateObject(1, attributes, id, 0, 0, static_cast<int16_t>(gUIUnitWidth - 1),
                                                        static_cast<int16_t>(gUIUnitHeight - 1));
  UI_AddFullWindow(window);
  window->SetCallbackFunction(handler);
  return window;
}

void CameraMessage(int32_t message, int32_t first, int32_t second) { Will_HandleCameraMessages(message, first, second); }

void CameraKey(int32_t button, bool down) {
  if (!gKeyTableCamera) return;
  // Mouse buttons share the camera key table under negative codes, button 0 as -16, 1 as -15 and 2
  // as -14, so they do not meet the codes of real keys.
  const int16_t key = static_cast<int16_t>(button - 16);
  if (down)
    gKeyTableCamera->KeyDown(key, static_cast<int16_t>(UIMain_GetShiftKeyState()));
  else
    gKeyTableCamera->KeyUp(key, static_cast<int16_t>(UIMain_GetShiftKeyState()));
}

void MouseMode(int32_t button, int32_t down, int32_t position) {
  CMouse::Get()->ProcessIngameMouse(button, down, PixelX(UI_PositionX(position)), PixelY(UI_PositionY(position)));
}

void CancelTool() {
  CMouse::AssignDefaultMode();
  LLCC_SystemSetMode(0, true);
  EndCoasterEditMode();
}

// Lets go of the three mouse-button codes that CameraKey presses. Without it a button held while
// the game window goes would stay down in the table, as its release would have no window to arrive
// at.
void ReleaseCameraKeys() {
  FreeCamera_ReleaseAll();
  if (!gKeyTableCamera) return;
  for (int button : {0, 1, 2}) gKeyTableCamera->KeyUp(static_cast<int16_t>(button - 16), 0);
}

void SetGameCursor(int16_t cursor) {
  if (gGameWindow) gGameWindow->setCursor(cursor);
}

// A row of the language's pointer help table, shown in the help strip.
XnITable* HelpTable() {
  for (int i = 0; i < kTextTables; ++i)
    if (std::strcmp(kTextTableSlots[i].member, "mUIHelpText") == 0) return gText.mTables[i];
  return nullptr;
}

// Variables of the help rows are variable 1 of the row: a name or a number.
void ShowHelpRow(int32_t row, XnVTag* tag) {
  XnITable* table = HelpTable();
  char16_t text[512] = {};
  if (table) table->FormatString(text, 512, static_cast<uint32_t>(row), tag, static_cast<XnVTag*>(nullptr));
  SetHelpTextString(text);
}
void HelpRow(int32_t row) { ShowHelpRow(row, nullptr); }
void HelpRow(int32_t row, int32_t number) {
  XnIntegerVTag tag(1, number);
  ShowHelpRow(row, &tag);
}
void HelpRow(int32_t row, const char16_t* name) {
  XnUniStringVTag tag(1, name);
  ShowHelpRow(row, &tag);
}
void HelpRow(int32_t row, const CObject* object) {
  char16_t name[128] = {};
  object->GetUIName(name, 128);
  HelpRow(row, name);
}
void ClearHelp() { SetHelpTextString(u""); }

// Walks the chain of things on the cell, from mWho through mMapChild, to the first object. It ends
// at id 0 or at an id with no thing behind it, and a null cell gives null.
CObject* ObjectOfCell(const CMapCell* cell) {
  for (ThingId id = cell ? cell->mWho : 0; id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (thing->GetModel() == CThing::MODEL_OBJECT) return static_cast<CObject*>(thing);
    id = thing->mMapChild;
  }
  return nullptr;
}

// The object standing over a cell: on the cell, or on the cell it links to. A ride's object is
// listed on its origin cell only; the rest of its footprint links there.
CObject* StandingObject(const CMapCell* cell) {
  if (!cell) return nullptr;
  CObject* object = ObjectOfCell(cell);
  if (!object && cell->mParentID) object = ObjectOfCell(CCellBase::MapCellOf(cell->mParentID));
  return object;
}

// The coaster a pylon cell belongs to.
CObject* PylonObject(const CMapCell* cell) { return StandingObject(cell); }

int32_t Balance() {
  if (!gWorld) return 0;
  CThing* bank = GetThing(gWorld->mBankAccount);
  return bank && bank->GetModel() == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bank)->GetBalance() : 0;
}

// The leave button, Escape or a right click: stop walking, else stop riding.
void LeaveFirstPerson(InterfaceWindow* window) {
  if (!(gFirstPersonFlags & (FP_WALKING | FP_RIDING | 0x10))) return;
  window->setCursor(1);
  if (gFirstPersonFlags & FP_WALKING)
    ToggleFirstPersonWalkAround();
  else if (gFirstPersonFlags & FP_RIDING)
    StopRidingRideIn1stPerson();
  window->setCursor(21);
}

void PathDraw(int32_t cellMode) {
  CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(cellMode)));
}

}  // namespace

// ---- Set-up ----

void InitialiseCOLOURCursors(CursorTable* table) {
  // A missing picture leaves its slot empty and the rest still load. The table keeps a cursor that
  // SetEntry accepts; a refused one is deleted here. Slots 9 and 21 get a hot spot of their own.
  for (int slot = 0; slot < 22; ++slot) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s:%s", "data:UI:cursors", kCursorFiles[slot]);
    const char* path = FindFilePath(name, 1);
    if (!path) continue;
    auto* cursor = new InterfaceWMCursor;
    cursor->LoadData(path);
    if (slot == 9) cursor->SetHot(10, 64);
    if (slot == 21) cursor->SetHot(16, 16);
    if (!table->SetEntry(static_cast<uint16_t>(slot), cursor)) delete cursor;
  }
}

void InitGeneralUI() {
  if (!gTitleText) gTitleText = UI_MakeTitleTextObject(nullptr);
  UI_MakeInGameFont(gUIRealScreenWidth, gUIRealScreenHeight);
  UI_InitSystem(128, 2048, gText.IsHebrew() ? 1 : 0);
  UI_SetClockTickFunction(&gUIClockTick);
  UI_SetPeekCallBack(EffectPeekMsg);
  InterfaceStringHeap::Allocate(64, 128, 16, 128);
  if (!gUIHeap) {
    const int32_t heapSizes[3] = {1048576, 3, 13};
    HNewHeap(heapSizes, &gUIHeap);
  }
  if (!gCursorTable) {
    gCursorTable = new CursorTable;
    gCursorTable->Allocate(22);
    InitialiseCOLOURCursors(gCursorTable);
  }
  UI_UseCursorTable(gCursorTable);
  UI_SetStandardCursor(0);
  UI_SetCursor(1);
  UI_HideCursor();
  const int32_t meshes = LoadAllUIMeshes() + LoadLocalisedUIMeshes();
  TRACE("Loaded %d UI meshes\n", meshes);
  gTitleText->mInLibrary = 1;
  DOTextChange centred{};
  centred.justH = 1;
  centred.justV = 1;
  DOChange change{};
  change.text = &centred;
  gTitleText->Change(0xC00, &change);
  InitHelpText();
}

void DeInitGeneralUI() {
  if (gCursorTable) {
    // The interface may still point at this table and one of its cursors; both are forgotten
    // before the table is freed.
    if (gUICursorTable == gCursorTable) {
      gUICursorTable = nullptr;
      gUICursor = nullptr;
      gUICursorNumber = -1;
    }
    gCursorTable->DeAllocate();
    delete gCursorTable;
    gCursorTable = nullptr;
  }
  if (gUIRootWindow) UI_CloseSystem();
  // The shared title object is made in the interface's memory: it goes with it, so the next
  // set-up makes a fresh one instead of using a freed one.
  delete gTitleText;
  gTitleText = nullptr;
  InterfaceStringHeap::DeAllocate();
  UI_ReleaseInGameFont();
  if (gUIHeap) HFreeHeap(gUIHeap);
  gUIHeap = nullptr;
}

// Without the interface system (a frame driven before the general set-up) there is nothing to build.
void InitGameUI() {
  if (!gUIRootWindow) return;
  UI_FlushAllMessages();
  UI_UseInterfaceSize(1);
  gText.InitThemeSpecific();
  CreateStaticTags();
  CMouse::Get();
  UI_LinkLight();
  gGameWindow = MakeFullScreen(UIATTR_SHOWN, 0, Engine_GameWinMsg);
  const CoolRect& r = gGameWindow->mPosition;
  // The window's centre and half size in real pixels. If it spans 0 to 2047 on a screen 1024 wide,
  // the centre is 1024 * 1023 / 2048 = 511.
  gGameWindowCentreX = gUIRealScreenWidth * (r.left + (r.right - r.left) / 2) / 2048;
  gGameWindowCentreY = gUIRealScreenHeight * (r.top + (r.bottom - r.top) / 2) / 1536;
  gGameWindowHalfWidth = gUIRealScreenWidth * ((r.right - r.left) / 2) / 2048;
  gGameWindowHalfHeight = gUIRealScreenHeight * ((r.bottom - r.top) / 2) / 1536;
  gFirstPersonWindow = MakeFullScreen(0, 1, Engine_GameFirstPersonMsg);
  gFirstPersonWindow->setCursor(21);
  gFirstPersonWindow->Build(gFirstPersonWindowScript, gFirstPersonWindowScriptLength, nullptr);
  CreateMainPanel();
  InitControlPanel();
  InitStaffPanel();
  InitCashPanel();
  InitTagPanel();
  InitCoasterPanel();
  gUIPanelWindow = nullptr;
  UIMain_DecideKbCapture();
  if (TooltipsOn())
    UI_EnableHelpText();
  else
    UI_DisableHelpText();
}

void DeInitGameUI() {
  if (!gUIRootWindow) return;
  InstantRemoveAllTags();
  UI_UnlinkLight();
  UI_DisableHelpText();
  DeInitControlPanel();
  RemoveStaffLocatorPanel();
  DeInitCashPanel();
  DeInitTagPanel();
  RemoveCoasterPanel();
  // Hidden panels come back first, so the blank window does not outlive the park.
  if (GameWindowToggle_Hidden()) ToggleGameWindow();
  // The pointers are not cleared here: each window's handler sets its own to null when the gone
  // message arrives.
  if (gGameWindow) UI_SendMessage(gGameWindow, kMsgClose, 0, 0);
  if (gFirstPersonWindow) UI_SendMessage(gFirstPersonWindow, kMsgClose, 0, 0);
  DestroyStaticTags();
  gText.DeInitThemeSpecific();
}

void InitLobbyUI() {
  if (!gUIRootWindow) return;
  UI_FlushAllMessages();
  UI_UseInterfaceSize(0);
  UI_LinkLight();
  if (TooltipsOn())
    UI_EnableHelpText();
  else
    UI_DisableHelpText();
}

void DeInitLobbyUI() {
  UI_DisableHelpText();
  UI_UnlinkLight();
}

void InitOnlineUI() {
  if (!gUIRootWindow) return;
  UI_FlushAllMessages();
  UI_UseInterfaceSize(1);
  UI_LinkLight();
  CreateOnlinePanel();
  gFirstPersonWindow = MakeFullScreen(0, 1, Engine_GameFirstPersonMsg);
  gFirstPersonWindow->setCursor(21);
  gFirstPersonWindow->Build(gFirstPersonWindowScript, gFirstPersonWindowScriptLength, nullptr);
  if (TooltipsOn())
    UI_EnableHelpText();
  else
    UI_DisableHelpText();
}

void DeInitOnlineUI() {
  RemoveOnlinePanel();
  if (gFirstPersonWindow) UI_SendMessage(gFirstPersonWindow, kMsgClose, 0, 0);
  UI_DisableHelpText();
  UI_UnlinkLight();
}

// One pass of the interface: errors and timers, then a waiting postcard, then messages, and
// drawing last, so a frame shows what its messages changed. The answer is that of the draw
// dispatch.
int32_t ProcessUI() {
  if (!gUIRootWindow) return 0;
  TickUIErrors();
  UI_ServiceAllTimers();
  if (UI_PostcardPending()) UI_ActuallyDoPostcard();
  UI_DispatchMessages(1024);
  UI_DispatchDeferredMessages();
  // Tested again because a handler run by the dispatch above may have closed the interface.
  if (gUIRootWindow) UI_PostMessage(gUIRootWindow, 2, 0, 0);
  UI_SendOnFrameMessages();
  return UI_DispatchDrawMessages(4096);
}

void UI_ShowPointer(int32_t shown) {
  if (shown)
    UI_ShowCursor();
  else
    UI_HideCursor();
}

void PauseUI() {
  if (!gUIRootWindow) return;
  UI_PauseTimerSystem();
  ShowPauseWindow();
}

void UnPauseUI() {
  UI_UnPauseTimerSystem();
  HidePauseWindow();
}

void TogglePauseUI() {
  // The window is toggled first and the timers follow what it then shows, so the two cannot drift
  // apart.
  TogglePauseWindow();
  if (PauseWindowShown())
    UI_PauseTimerSystem();
  else
    UI_UnPauseTimerSystem();
}

// Adds sounds, the button highlight and the text input of edit boxes on the side of the normal
// handling. Every path answers 0, and the highlight is touched only while help text is enabled.
int32_t EffectPeekMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t) {
  if (!window) return 0;
  const int32_t kind = window->WhatAmI();
  auto* button = kind == 2 ? static_cast<InterfaceButton*>(window) : nullptr;
  const bool help = UI_HelpTextEnabled() != 0;
  switch (message) {
    case 20:
    case 32:
      // Kind 5 is an edit box: text input starts with message 31 and must stop with 32 or when the
      // window goes, or gUIIME would be left with a deleted box.
      if (kind == 5) gUIIME.DeActivate();
      if (help && message == 20 && button && button->GetState() == 1) BTN_HighLight_Kill();
      break;
    case 31:
      if (kind == 5) gUIIME.Activate(static_cast<InterfaceEditBox*>(window));
      break;
    case kMsgCommand:
      UIMain_UISound((window->GetAttr() & 0x10) ? 189 : 31);
      break;
    case 17:
      if (help && button && button->GetState() == 1 && !button->mHighlight) BTN_HighLight_Kill();
      break;
    case kMsgEnter:
      if (help && button) {
        const float halfW = gUIUnitWidth / 2.0f, halfH = gUIUnitHeight / 2.0f;
        const CoolRect& r = window->mPosition;
        // The centre runs from -1 to 1 across the screen and the size is a fraction of the whole
        // width. On 2048 units a button from 1024 to 1536 has its centre at (1280 - 1024) / 1024 =
        // 0.25 and a width of 512 / 2048 = 0.25.
        BTN_HighLight_On(((r.left + r.right) / 2.0f - halfW) / halfW, ((r.top + r.bottom) / 2.0f - halfH) / halfH,
                         static_cast<float>(r.right - r.left) / gUIUnitWidth,
                         static_cast<float>(r.bottom - r.top) / gUIUnitHeight);
      }
      break;
    case 19:
      if (help && button && button->GetState() == 1) {
        const float halfW = gUIUnitWidth / 2.0f, halfH = gUIUnitHeight / 2.0f;
        const CoolRect& r = window->mPosition;
        BTN_HighLight_Move(((r.left + r.right) / 2.0f - halfW) / halfW, ((r.top + r.bottom) / 2.0f - halfH) / halfH);
      }
      break;
    case kMsgLeave:
      if (help && button) BTN_HighLight_Off();
      break;
    case 2049:
      if (InterfaceWindow* child = window->GetWindow(first)) gUIIME.InvalidateStoredString(child);
      break;
    default:
      break;
  }
  return 0;
}

// ---- Panel convention ----

bool UIMain_CheckPanel() {
  if (!gUIPanelWindow) return false;
  InterfaceWindow* panel = gUIPanelWindow;
  // Cleared before the message is sent, so a handler that calls back in here finds no panel and
  // returns instead of closing it twice.
  gUIPanelWindow = nullptr;
  UI_SendMessage(panel, kMsgPanelClose, 0, 0);
  UIMain_DecideKbCapture();
  return true;
}

void UIMain_AdvisorMessage(int32_t message) { CAdvisor_QueueRequest(message); }

void UIMain_CancelAdvisorMessage(int32_t message) { CAdvisor_CancelMessage(message); }

// Registers the open panel but does not close the one before it; UIMain_CheckPanel does that. Null
// only clears the panel and lets the keyboard move on.
void UIMain_SetPanel(InterfaceWindow* window) {
  if (window) {
    CMouse::Get();
    if (gMouseMode && gMouseMode->GetMode() == 9) CMouse::AssignDefaultMode();
    SetGameCursor(0);
    // The tables come back on when UIMain_DecideKbCapture next reaches the game view with no panel
    // open.
    for (CKeyTable* table : {gKeyTableCamera, gKeyTableCheat, gKeyTableGame})
      if (table) table->Disable();
    RemoveSlideoutPanel(1);
  }
  gUIPanelWindow = window;
  UIMain_DecideKbCapture();
}

void UIMain_ZoomToPeep(CPeep* peep) {
  if (!peep) return;
  float x = 0, y = 0, z = 0;
  uint32_t angle = 0;
  // The first argument is how far the current turn has run, 248 ticks being a whole one: 124 ticks
  // after the turn began gives 0.5, halfway through it. The height is fetched but not used for the
  // camera.
  peep->GetInterpolatedPeepPosition(static_cast<float>(gTickNow - gLastTurnTime) / 248.0f, 1, x, y, z, angle);
  SetCameraPOI(&x, &z, nullptr, nullptr, nullptr);
}

// Gives the keyboard to the first window that qualifies, so the order is the rule. The main menu
// beats everything; in the park come the bankruptcy message, first person, then the game view with
// its panel or the coaster editor, then the blank window. Outside it come first person, the online
// windows and the lobby. It only turns key tables on; turning them off is left to others.
void UIMain_DecideKbCapture() {
  auto enable = [](CKeyTable* table) {
    if (table) table->Enable();
  };
  if (MainMenuUp()) {
    MainMenuWindow()->CaptureKb(0);
    return;
  }
  if (gGameWindow) {
    if (gBankruptWindow) {
      gBankruptWindow->CaptureKb(0);
    } else if (Shown(gFirstPersonWindow)) {
      enable(gKeyTableCamera);
      gFirstPersonWindow->CaptureKb(0);
    } else if (Shown(gGameWindow)) {
      if (gUIPanelWindow) {
        gUIPanelWindow->CaptureKb(0);
      } else if (CoasterEditPanelUp()) {
        enable(gKeyTableCamera);
        CoasterEditPanelGetKb();
      } else {
        enable(gKeyTableCamera);
        enable(gKeyTableGame);
        enable(gKeyTableCheat);
        gGameWindow->CaptureKb(0);
      }
    } else if (Shown(gBumholeWindow)) {
      enable(gKeyTableCamera);
      gBumholeWindow->CaptureKb(0);
    }
    return;
  }
  if (Shown(gFirstPersonWindow)) {
    enable(gKeyTableCamera);
    gFirstPersonWindow->CaptureKb(0);
  } else if (Shown(gOnlinePanel)) {
    gOnlinePanel->CaptureKb(0);
  } else if (Shown(gOnlineWindow)) {
    gOnlineWindow->CaptureKb(0);
  } else if (InterfaceWindow* lobby = UI_LobbyWindow()) {
    lobby->CaptureKb(0);
  }
}

int32_t UIMain_DefaultPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgGone) {
    if (gUIPanelWindow == window) gUIPanelWindow = nullptr;
    UIMain_DecideKbCapture();
  } else if (message == kMsgKeyDown || message == kMsgKeyUp) {
    const int16_t key = static_cast<int16_t>(first);
    const int16_t modifiers = ModifiersOf(second);
    const bool down = message == kMsgKeyDown;
    // A held letter key lets go of the camera key it pressed, whatever comes of the key here.
    int wasdSlot = -1;
    if (gPortWasdCamera)
      for (int slot = 0; slot < 4; ++slot) {
        const char letters[] = "WASD";
        const uint8_t positions[] = {13, 0, 1, 2};
        const int letter = gPortPlainKey ? static_cast<unsigned char>(gPortPlainKey(positions[slot])) : letters[slot];
        if (letter != 0 && letter == key) wasdSlot = slot;
      }
    FreeCamera_ReleaseKeysOf(key);
    // With a modifier a key goes to the shortcuts alone, even a camera letter; without one the
    // camera letters are swallowed here.
    if (modifiers != 0) {
      if (gKeyTableShortcuts) down ? gKeyTableShortcuts->KeyDown(key, modifiers) : gKeyTableShortcuts->KeyUp(key, modifiers);
      return 0;
    }
    if (wasdSlot >= 0) return 0;
    if (down) {
      if (gKeyTableShortcuts) gKeyTableShortcuts->KeyDown(key, 0);
    } else if (key == kEscape) {
      UI_SendMessage(window, kMsgClose, 0, 0);
    } else if (key == 'p') {
      CAdvisor_PlayLastTutorialMessage();
    } else if (gKeyTableShortcuts) {
      gKeyTableShortcuts->KeyUp(key, 0);
    }
    return 0;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void UIMain_GotoStatusPanelForThing(CThing* thing) {
  if (!thing) return;
  const uint8_t model = thing->GetModel();
  if (model == CThing::MODEL_PERSON) {
    CreateVisitorStatusPanel(thing);
  } else if (CThing::IsStaff(model)) {
    CreateStaffStatusPanel(thing);
  } else if (model == CThing::MODEL_OBJECT) {
    UIMain_GotoStatusPanelForObject(static_cast<CObject*>(thing));
  }
}

void UIMain_EnableAllKeyTables() {
  EnableAllKeytables();
  gUIMainKeyTablesDisabled = false;
}

// The flag records only this call and its opposite above. UIMain_SetPanel turns three tables off
// directly and leaves the flag as it was.
void UIMain_DisableAllKeyTables() {
  DisableAllKeytables();
  gUIMainKeyTablesDisabled = true;
}

bool UIMain_IsKeyTableDisabled() { return gUIMainKeyTablesDisabled; }

// ---- Game view ----

int32_t Engine_GameWinMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  sCameraOn = 1;
  const bool rmbCancel = RmbCancel();
  const bool rightPress = message == kMsgButtonDown && first == 1;
  const bool rightRelease = message == kMsgButtonUp && first == 1;
  if (rmbCancel) {
    if (rightPress) {
      window->CaptureDevice();
      sRightDown = 1;
      sRightPressTick = IveGotTicks();
      sRightPressX = UI_PositionX(second);
      sRightPressY = UI_PositionY(second);
      sCameraOn = 0;
      CameraKey(1, true);
      if (!gUIPanelWindow) MouseMode(241, 1, second);
      return window->CallDefaultWindowHandler(message, first, second);
    }
    if (message == kMsgMove && sRightDown) {
      const int16_t x = UI_PositionX(first), y = UI_PositionY(first);
      // More than 8 units of movement along either axis makes it a drag: a press at x = 100 is
      // still a click at 108 and a drag at 109.
      if (x - sRightPressX > 8 || sRightPressX - x > 8 || y - sRightPressY > 8 || sRightPressY - y > 8) {
        CameraMessage(kMsgButtonDown, 1, 0);
        sRightDown = 0;
      }
    }
    // Held still for more than 200 ticks it becomes a camera drag too; the frame message is used
    // because a pointer at rest sends no moves.
    if (message == kMsgFrame && sRightDown && IveGotTicks() - sRightPressTick > 200) {
      CameraMessage(kMsgButtonDown, 1, 0);
      sRightDown = 0;
    }
    if (rightRelease) {
      window->UnCaptureDevice();
      // Still undecided at release means it was a click. The release then goes to the camera in
      // either case.
      if (sRightDown) CancelTool();
      sRightDown = 0;
      CameraMessage(message, first, second);
    } else {
      CameraMessage(message, first, second);
    }
  } else {
    if (rightPress) {
      window->CaptureDevice();
      CameraMessage(message, first, second);
      CameraKey(1, true);
      if (!gUIPanelWindow) MouseMode(241, 1, second);
      return window->CallDefaultWindowHandler(message, first, second);
    }
    if (rightRelease) window->UnCaptureDevice();
    CameraMessage(message, first, second);
  }

  switch (message) {
    case kMsgEnter:
      sContextThing = nullptr;
      if (!gUIPanelWindow) ContextMouse(0);
      sPointerInside = 1;
      // Set to 0 after the call above, so the next ContextMouse takes what it finds for new and
      // writes its help row again.
      gContextKind = 0;
      break;
    case kMsgLeave:
      sPointerInside = 0;
      break;
    case kMsgButtonDown:
      if (first == 1) break;
      CameraKey(first, true);
      if (gUIPanelWindow || first == 2) break;
      // The kind is worked out afresh at the press, so the click acts on what is under the pointer
      // now and not on the last frame's find. An answer of 1 passes the press on to the mouse
      // mode, which may be a tool the click has just picked up.
      ContextMouse(0);
      if (ContextMouseClick() == 1) MouseMode(240, 1, second);
      break;
    case kMsgButtonUp:
      CameraKey(first, false);
      CMouse::Get()->ImmediateMouseHandler(PixelX(UI_PositionX(second)), PixelY(UI_PositionY(second)));
      MouseMode(first == 0 ? 240 : 241, 0, second);
      break;
    case kMsgKeyDown:
      if (!PortWasdCameraKey(first, ModifiersOf(second), true))
        GameViewKeyDown(static_cast<int16_t>(first), static_cast<int16_t>(UIMain_GetShiftKeyState()));
      return 0;
    case kMsgKeyUp:
      if (!PortWasdCameraKey(first, ModifiersOf(second), false))
        GameViewKeyUp(static_cast<int16_t>(first), static_cast<int16_t>(UIMain_GetShiftKeyState()));
      return 0;
    case kMsgCreated:
      sRightDown = 0;
      sPointerInside = 0;
      break;
    case kMsgFrame:
      CMouse::Get()->ImmediateMouseHandler(PixelX(gUIPointerX), PixelY(gUIPointerY));
      // The highlight is dropped each frame and ContextMouse lights the ride again if it is still
      // pointed at, so the order of these two matters.
      if (!gRideHighlightKeep) UnhighlightRide();
      if (!gUIPanelWindow && sPointerInside) ContextMouse(0);
      break;
    case kMsgGone:
      gGameWindow = nullptr;
      ReleaseCameraKeys();
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t Engine_GameFirstPersonMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgGone:
      gFirstPersonWindow = nullptr;
      break;
    case kMsgButtonDown:
    case kMsgButtonUp:
      CameraKey(first, message == kMsgButtonDown);
      break;
    case kMsgKeyDown:
      if (!PortWasdCameraKey(first, ModifiersOf(second), true) && gKeyTableCamera)
        gKeyTableCamera->KeyDown(static_cast<int16_t>(first), 0);
      break;
    case kMsgKeyUp: {
      if (!PortWasdCameraKey(first, ModifiersOf(second), false) && gKeyTableCamera)
        gKeyTableCamera->KeyUp(static_cast<int16_t>(first), 0);
      // The camcorder key leaves first person as Escape does; the postcard key takes a postcard.
      const int32_t at =
          gKeyTableShortcuts ? gKeyTableShortcuts->Search(static_cast<int16_t>(first), ModifiersOf(second)) : -1;
      const int16_t action = at >= 0 ? gKeyTableShortcuts->mEntries[at].id : -1;
      if (first == kEscape || action == 16)
        LeaveFirstPerson(window);
      else if (action == 15)
        UI_DoPostcard();
      break;
    }
    case kMsgClick:
      if (RmbCancel() && first == 1) LeaveFirstPerson(window);
      break;
    case kMsgCommand:
      LeaveFirstPerson(window);
      break;
    default:
      break;
  }
  CameraMessage(message, first, second);
  return window->CallDefaultWindowHandler(message, first, second);
}

// Works out what the pointer is over and sets the cursor, help row and highlight. The tests run
// from the special to the general and the first match returns: tools, visitors, staff, gates,
// booths, track, then the plain cell type. The old kind is kept so that a help row is written when
// the find changes, not on each frame. A non-zero flag just clears the kind.
void ContextMouse(int32_t flag) {
  const uint16_t shift = UIMain_GetShiftKeyState();
  const int32_t previousKind = gContextKind;
  gContextKind = 0;
  if (flag != 0) return;
  CMouse::Get();
  const int32_t mode = gMouseMode ? gMouseMode->GetMode() : 1;
  const uint16_t cellId = gIntrface.mPointedCell;
  const CMapCell* cell = gWorldMap && cellId ? CCellBase::MapCellOf(cellId) : nullptr;

  // Tools that keep their own cursor: only the ride under a coaster or pylon tool is lit.
  const int32_t cellMode = LLCC_SystemGetMode();
  if (mode == 8 || (mode == 3 && (cellMode == 21 || cellMode == 22))) {
    if (gRideHighlightKeep) {
      HighlightRide();
    } else if (cell && cell->mType == CELL_PYLON) {
      CObject* object = PylonObject(cell);
      if (object && object == UI_GetSelectedObject()) HighlightRide();
    }
    return;
  }
  if (mode == 9) {
    // The ride a click here would take the player on: the click finds it through any cell of its
    // footprint, entrance or exit, so the pointer names it there too.
    const bool rideCell = cell && (cell->IsRide() || cell->IsEntrance() || cell->IsExit());
    CObject* object = rideCell ? StandingObject(cell) : ObjectOfCell(cell);
    if (object) {
      if (object->UpgradesWhat() == 0 && UIMain_ObjectCategory(object) == 0) {
        if (sContextThing != object || previousKind != 0) HelpRow(550, object);
        sContextThing = object;
        HighlightRide();
      }
    } else if (sContextThing || previousKind != 0) {
      sContextThing = nullptr;
      HelpRow(579);
    }
    return;
  }
  if (mode != 0 && mode != 1) {
    if (previousKind != 0) ClearHelp();
    sContextThing = nullptr;
    return;
  }

  CThing* walker = gIntrface.mPointedWalker;
  const bool locator = LocatorPanelUp() != 0;
  // Visitors can be picked in two ways: with the visitor tab out and no modifier, or with modifier
  // state 3 while the locator is away. While picking, everything but visitors is ignored.
  const bool picking = (LocatorPanelState() == 2 && shift == 0) || (shift == 3 && !locator);
  if (picking) {
    if (walker && walker->GetModel() == CThing::MODEL_PERSON) {
      gContextKind = 7;
      if (previousKind != 7 || sContextThing != walker) {
        const uint32_t arrival = static_cast<CPerson*>(walker)->mArrivalIndex;
        if (arrival)
          HelpRow(553, static_cast<int32_t>(arrival));
        else
          HelpRow(554);
      }
      sContextThing = walker;
      SetGameCursor(2);
    } else {
      if (previousKind != 0) ClearHelp();
      SetGameCursor(0);
    }
    return;
  }
  if (walker && CThing::IsStaff(walker->GetModel())) {
    static const int32_t kKinds[5] = {9, 8, 10, 11, 12};
    // The table is indexed by the distance from MODEL_MECHANIC, so the five staff models must
    // follow one another from there; the first gives kind 9, the second 8.
    gContextKind = kKinds[walker->GetModel() - CThing::MODEL_MECHANIC];
    if (previousKind != gContextKind || sContextThing != walker) {
      CStaff* staff = static_cast<CStaff*>(walker);
      HelpRow(555, staff->GetName());
      staff->BeingPointedAt();
    }
    sContextThing = walker;
    SetGameCursor(2);
    return;
  }
  if (locator || !cell) {
    SetGameCursor(0);
    return;
  }

  // The park gates and the ticket booths.
  const uint16_t entrance0 = gWorldMap->GetParkEntrancePos(0), entrance1 = gWorldMap->GetParkEntrancePos(1);
  // Each gate takes two neighbouring cells: position 300 covers 300 and 299 for the first, and 302
  // covers 302 and 303 for the second. Position 0 is skipped; untested, a second position of 0
  // would match cell 1.
  if ((entrance0 && (cellId == entrance0 || cellId == entrance0 - 1)) ||
      (entrance1 && (cellId == entrance1 || cellId == entrance1 + 1))) {
    gContextKind = 14;
    if (previousKind != 14) HelpRow(459);
    HighlightRide();
    SetGameCursor(2);
    return;
  }
  if (cellId == gWorldMap->GetTicketBoothPos(0) || cellId == gWorldMap->GetTicketBoothPos(1)) {
    gContextKind = 13;
    if (previousKind != 13) HelpRow(460);
    SetGameCursor(2);
    return;
  }

  // Kart and water track: the pointer edits the track of the ride it belongs to.
  if (const CTrackCell* track = CCellBase::TrackCellOf(cellId)) {
    int32_t type = track->mType;
    // A kart block has no rule of its own; its parent cell decides, and a block whose parent is
    // hoarding or missing gets the plain cursor.
    if (type == CELL_KART_BLOCK) {
      track = track->mParentID ? CCellBase::TrackCellOf(track->mParentID) : nullptr;
      if (!track) {
        SetGameCursor(0);
        return;
      }
      type = track->mType;
      if (type == CELL_HOARDING) {
        SetGameCursor(0);
        return;
      }
    }
    bool trackRule = type == CELL_KART_TRACK || type == CELL_WATER_TRACK || type == CELL_KART_BLOCK;
    // Where track and a ride share a cell, the ride wins unless the object standing there is an
    // upgrade, in which case the pointer still edits the track.
    if (trackRule && (cell->mType == CELL_RIDE || cell->mType == CELL_RIDE_ENTRANCE || cell->mType == CELL_RIDE_EXIT)) {
      CObject* own = StandingObject(cell);
      if (!own) return;
      if (own->UpgradesWhat() == 0) trackRule = false;
    }
    if (trackRule) {
      CObject* object = track->mParentID ? ObjectOfCell(CCellBase::MapCellOf(track->mParentID)) : nullptr;
      if (!object) {
        sContextThing = nullptr;
        return;
      }
      gContextKind = 5;
      if (previousKind != 5) HelpRow(446);
      sContextThing = object;
      HighlightRide();
      SetGameCursor(object->mIsTrackRideValid ? 10 : 6);
      return;
    }
  }

  switch (cell->mType) {
    case CELL_GRASS:
      gContextKind = 2;
      if (previousKind != 2) HelpRow(441);
      SetGameCursor(3);
      return;
    case CELL_PATH:
      gContextKind = 1;
      if (previousKind != 1) HelpRow(442);
      SetGameCursor(3);
      return;
    case CELL_QUEUE:
      gContextKind = 3;
      if (previousKind != 3) HelpRow(444);
      SetGameCursor(4);
      return;
    case CELL_RIDE:
    case CELL_RIDE_ENTRANCE:
    case CELL_RIDE_EXIT: {
      CObject* object = StandingObject(cell);
      // An upgrade can be pointed at only if its upgrade kind is 2; the others give the plain
      // cursor and no kind.
      if (!object || (object->UpgradesWhat() != 0 && UIMain_ObjectUpgradeKind(object) != 2)) {
        SetGameCursor(0);
        return;
      }
      gContextKind = 4;
      if (sContextThing != object) HelpRow(550, object);
      sContextThing = object;
      HighlightRide();
      SetGameCursor(2);
      return;
    }
    case CELL_PYLON:
      gContextKind = 6;
      if (previousKind != 6) HelpRow(448);
      HighlightRide();
      SetGameCursor(11);
      return;
    default:
      if (previousKind != 0) ClearHelp();
      SetGameCursor(0);
      return;
  }
}

// Acts on the kind ContextMouse left, so that must have run first. Answers 1 when the caller
// should pass the press on to the mouse mode and 0 when it has been used up. With a tool in hand,
// a mode above 1, it answers 1 at once.
int32_t ContextMouseClick() {
  if (!gWorld || MainMenuUp()) return 0;
  if (gMouseMode && gMouseMode->GetMode() > 1) return 1;
  UI_CheckSelected();
  const uint16_t cellId = gIntrface.mPointedCell;
  const CMapCell* cell = gWorldMap && cellId ? CCellBase::MapCellOf(cellId) : nullptr;
  switch (gContextKind) {
    case 1:
    case 2:
      // PathDraw swaps in the new tool and the answer of 1 sends it this same press, so drawing
      // starts at the cell that was clicked.
      if (cellId) PathDraw(1);
      return 1;
    case 3:
      if (cell && cell->mType == CELL_QUEUE) {
        if (CObject* object = cell->mParentID ? ObjectOfCell(CCellBase::MapCellOf(cell->mParentID)) : nullptr) {
          UI_SetSelectedObject(object);
          LLCM_SetCurrentObject(true);
        }
        PathDraw(20);
      }
      return 1;
    case 4: {
      auto* object = static_cast<CObject*>(sContextThing);
      if (!object) return 1;
      const uint16_t shift = UIMain_GetShiftKeyState();
      // A plain click selects the ride and opens its status panel. With modifier bit 4 or 8 held,
      // the click instead takes up a tool for the same object id, turned the same way.
      if (!(shift & 12)) {
        UI_SetSelectedObject(object);
        UIMain_GotoStatusPanelForThing(object);
        return 1;
      }
      const ObjectControl* control = gWorld->mControls.GetObjectControl(object->mId, 1);
      // With a balance of 400 and a cost of 500 the click only plays the refusal sound and answers
      // 0. An object without a control counts as costing nothing.
      if (Balance() < (control ? control->mCost : 0)) {
        UIMain_NotEnoughDough();
        return 0;
      }
      CMouse::Get()->AssignMouseMode(new CMMPathDraw(static_cast<CELL_MODES>(4), object->mId));
      LLCC_SetRideRotation(object->mAngle, true);
      return 0;
    }
    case 5: {
      const CTrackCell* track = cellId ? CCellBase::TrackCellOf(cellId) : nullptr;
      if (track && track->mType == CELL_KART_BLOCK)
        track = track->mParentID ? CCellBase::TrackCellOf(track->mParentID) : nullptr;
      if (!track) return 1;
      CObject* object = track->mParentID ? ObjectOfCell(CCellBase::MapCellOf(track->mParentID)) : nullptr;
      if (track->mType == CELL_WATER_TRACK || track->mType == CELL_KART_TRACK) {
        if (object) UI_SetSelectedObject(object);
        LLCM_SetCurrentObject(true);
        PathDraw(track->mType == CELL_WATER_TRACK ? 19 : 14);
      } else if (track->mType == CELL_HOARDING) {
        LLCM_SetCurrentObject(true);
        PathDraw(26);
      }
      return 1;
    }
    case 6:
      if (CObject* object = PylonObject(cell)) {
        UI_SetSelectedObject(object);
        CoasterEditMode(object);
      }
      return 0;
    case 7:
      if (sContextThing) CreateVisitorStatusPanel(sContextThing);
      return 1;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
      if (sContextThing) CreateStaffStatusPanel(sContextThing);
      return 1;
    case 13:
    case 14:
      CreateEntryPricePanel();
      return 1;
    default:
      return 1;
  }
}

// ---- End-of-game windows ----

namespace {

// Builds an end-of-game message into a window and sets it swelling or spinning about its centre.
InterfaceWindow* BuildEndMessage(InterfaceWindow* into, const int16_t* script, int32_t length,
                                 const UI_RectDelta* animation, UIWindowCallback handler) {
  if (!into) return nullptr;
  InterfaceWindow* box = into->Build(script, length, handler);
  if (!box) return nullptr;
  const CoolRect& r = box->mPosition;
  // The pivot is the middle of the box, so the animation works about it: edges at 400 and 1000
  // give 400 + 300 = 700.
  box->setPivot(static_cast<int16_t>(r.left + (r.right - r.left) / 2), static_cast<int16_t>(r.top + (r.bottom - r.top) / 2));
  box->startAnim(animation, 35);
  return box;
}

// What both end-of-game sequences do once out of first person: key tables off, the panels shown,
// no panel open, the park views hidden.
void LeaveTheParkViews() {
  UIMain_DisableAllKeyTables();
  if (GameWindowToggle_Hidden()) ToggleGameWindow();
  UIMain_CheckPanel();
  if (gGameWindow) UI_SendMessage(gGameWindow, kMsgShow, 0, 0);
  if (gFirstPersonWindow) UI_SendMessage(gFirstPersonWindow, kMsgShow, 0, 0);
}

}  // namespace

void UI_Bankrupt(CObject* object) {
  if (!gUIRootWindow) return;  // a park run without its screen shows no end
  UIMain_GetFullyOutOfFirstPerson();
  if (object) object->GoFirstPerson(0);
  LeaveTheParkViews();
  gBankruptWindow = MakeFullScreen(1, kFullScreenId, BankruptWindowMsg);
  BuildEndMessage(gBankruptWindow, gBankruptScript, gBankruptScriptLength, gBankruptAnim, nullptr);
  // Sent by hand to start the clock for the right-click delay, as the handler was attached only
  // once the window had been made.
  UI_SendMessage(gBankruptWindow, kMsgCreated, 0, 0);
  gBankruptWindow->CaptureKb(0);
}

// Puts the message straight into the blank window instead of a window of its own, so
// gBankruptWindow stays null. The panels must be hidden first, as that is what brings the blank
// window up.
void UI_BankruptAfterLoad() {
  gBankruptWindow = nullptr;
  if (!GameWindowToggle_Hidden()) ToggleGameWindow();
  InterfaceWindow* blank = gBumholeWindow;
  if (!blank) return;
  BuildEndMessage(blank, gBankruptScript, gBankruptScriptLength, gBankruptAnim, BankruptWindowMsg);
  blank->CaptureKb(0);
}

// With the right-button cancel setting on, a right click closes the message only after more than
// 2000 ticks, so one already under way when it appears does not dismiss it; Escape closes it at
// once.
int32_t BankruptWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgGone) {
    if (gBankruptWindow == window) gBankruptWindow = nullptr;
  } else if (message == kMsgCreated) {
    sEndWindowTick = IveGotTicks();
  } else if ((message == kMsgClick && RmbCancel() && first == 1 && IveGotTicks() - sEndWindowTick > 2000) ||
             (message == kMsgKeyUp && first == kEscape && ModifiersOf(second) == 0)) {
    // The message stays over the park with the panels hidden, until the player leaves the level.
    if (gBankruptWindow == window) gBankruptWindow = nullptr;
    UI_SendMessage(window, kMsgClose, 0, 0);
    if (gFirstPersonFlags & FP_RIDING) StopRidingRideIn1stPerson();
    ToggleGameWindow();
    BuildEndMessage(gBumholeWindow, gBankruptScript, gBankruptScriptLength, gBankruptAnim,
                    BankruptWindowMsg);
    UIMain_EnableAllKeyTables();
    return 0;
  } else if (message == kMsgKeyUp) {
    return 0;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

void UI_Congratulations(CObject* object) {
  if (!gUIRootWindow) return;  // a park run without its screen shows no end
  UIMain_GetFullyOutOfFirstPerson();
  if (object) object->GoFirstPerson(0);
  LeaveTheParkViews();
  InterfaceWindow* window = MakeFullScreen(1, kFullScreenId, CongratsWindowMsg);
  if (InterfaceWindow* box = BuildEndMessage(window, gCongratsScript, gCongratsScriptLength, gCongratsAnim, nullptr))
    box->Enable(0);
  UI_SendMessage(window, kMsgCreated, 0, 0);
  window->CaptureKb(0);
}

int32_t CongratsWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgCreated) {
    sEndWindowTick = IveGotTicks();
  } else if ((message == kMsgClick && RmbCancel() && first == 1 && IveGotTicks() - sEndWindowTick >= 2001) ||
             (message == kMsgKeyUp && first == kEscape && ModifiersOf(second) == 0)) {
    CongratsClose(window);
    return 0;
  } else if (message == kMsgKeyUp) {
    return 0;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// The order matters: the winning sequence ends, the first-person window is hidden and the game
// window shown before UIMain_DecideKbCapture, which picks among the park views by whether they are
// shown.
void CongratsClose(InterfaceWindow* window) {
  if (window) UI_SendMessage(window, kMsgClose, 0, 0);
  if (gWorld) gWorld->EndWinningSequence();
  if (gFirstPersonWindow) UI_SendMessage(gFirstPersonWindow, kMsgShow, 0, 0);
  if (gGameWindow) UI_SendMessage(gGameWindow, kMsgShow, 1, 0);
  UIMain_EnableAllKeyTables();
  UIMain_DecideKbCapture();
  if (gGameType == 2) UI_ShowMessageRow(471);
}

// ---- Previews ----

namespace {
sRidePreviewInfo* sRidePreview = nullptr;
CPeep* sPreviewPerson = nullptr;
int32_t sSpritePreview = 0;
}  // namespace

// The box is turned into screen coordinates from -1 to 1 with y upwards. On 2048 units, edges at
// 512 and 1536 give left = -0.5 and a width of 0.5 + 0.5 = 1. An earlier preview is destroyed
// first, as only one pointer is kept.
void UIMain_ShowRidePreview(const CoolRect& rect, int32_t rideType, float distance) {
  UIMain_DestroyRidePreview();
  const float W = gUIUnitWidth, H = gUIUnitHeight;
  const float left = (rect.left - W / 2) / (W / 2);
  const float bottom = (H / 2 - rect.bottom) / (H / 2);
  const float width = (rect.right - W / 2) / (W / 2) - left;
  const float height = (H / 2 - rect.top) / (H / 2) - bottom;
  sRidePreview = CreateRidePreview(left, bottom, CalcZTrans(distance), width, height, static_cast<uint32_t>(rideType));
}

void UIMain_TickRidePreview() {
  if (sRidePreview) TickRidePreview(sRidePreview);
}

void UIMain_DestroyRidePreview() {
  if (sRidePreview) DestroyRidePreview(sRidePreview);
  sRidePreview = nullptr;
}

void UIMain_ShowSpritePreview(const CoolRect& rect, CPeep* person, float distance, float scale) {
  UIMain_DestroySpritePreview();
  // The person is kept by plain pointer and read at each update, so UIMain_DestroySpritePreview
  // must be called before the person is deleted.
  sPreviewPerson = person;
  if (!person || !person->mSpriteScript.mSpriteScript) {
    sPreviewPerson = nullptr;
    return;
  }
  const float W = gUIUnitWidth, H = gUIUnitHeight;
  // Centred across the box and then 8 units to the right: 1000 to 1032 on 2048 units gives 1000 +
  // 16 - 1024 + 8 = 0, the middle of the screen.
  const float x = (rect.left + (rect.right - rect.left) / 2 - W / 2 + 8) / (W / 2);
  // Above the bottom edge by a quarter of the height and a quarter of the scale: on 1536 units,
  // top 568, bottom 968 and scale 100 give (768 + 100 + 25 - 968) / 768, about -0.1.
  const float y = (H / 2 + (rect.bottom - rect.top) / 4 + std::floor(0.25f * scale) - rect.bottom) / (H / 2);
  sSpritePreview = ESP_Spawn2DCopyOfScriptAt(person->mSpriteScript.mSpriteScript, x, y, CalcZTrans(distance), scale);
}

void UIMain_UpdateSpritePreview() {
  if (sSpritePreview && sPreviewPerson) ESP_Update2DScript(sSpritePreview, sPreviewPerson->mSpriteScript.mSpriteScript);
}

void UIMain_DestroySpritePreview() {
  if (sSpritePreview) SCR_KillScript(sSpritePreview);
  sSpritePreview = 0;
  sPreviewPerson = nullptr;
}

// ---- Small helpers ----

void UIMain_UISound(uint32_t event) { SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[0]), event, 0, 0, 0); }

void UIMain_NotEnoughDough() { UIMain_UISound(29); }

uint16_t UIMain_GetShiftKeyState() { return gUIMainShiftState; }

void UIMain_IndentClient(InterfaceWindow* window, int16_t dx, int16_t dy) {
  if (!window) return;
  // Works on a copy of the position, so the window stays where it is and only its client area
  // shrinks. With dx = 10, edges at 100 and 300 become 110 and 290; a negative dx widens it.
  CoolRect r = window->mPosition;
  r.left = static_cast<int16_t>(r.left + dx);
  r.right = static_cast<int16_t>(r.right - dx);
  r.top = static_cast<int16_t>(r.top + dy);
  r.bottom = static_cast<int16_t>(r.bottom - dy);
  window->SetClientRect(&r);
}

void UIMain_ZoomToMapId(uint16_t cell) {
  if (cell == 0) return;
  // Cells are 10 units wide and numbered from 1 along rows of 128: cell 261 gives 260, column 4
  // and row 2, so x = 40 and z = 20.
  float x = static_cast<float>(10 * ((cell - 1) % 128));
  float z = static_cast<float>(10 * ((cell - 1) / 128));
  SetCameraPOI(&x, &z, nullptr, nullptr, nullptr);
}

void UIMain_ZoomToThing(uint16_t id) {
  CThing* thing = GetThing(id);
  if (!thing) return;
  UIMain_ZoomToMapId(thing->GetMapId());
}

void UIMain_GetFullyOutOfFirstPerson() {
  if (gFirstPersonFlags & FP_WALKING) {
    ToggleFirstPersonWalkAround();
  } else if (gFirstPersonFlags & FP_RIDING) {
    // Read before the ride is stopped, as stopping may change the flags. With it set the player is
    // walking again after the stop, and the toggle ends that too.
    const bool backToWalking = (gFirstPersonFlags & FP_BACK_TO_WALKING) != 0;
    StopRidingRideIn1stPerson();
    if (backToWalking) ToggleFirstPersonWalkAround();
  }
}

// Maps 2048 by 1536 units to 100000 by 75000: a window from 512 to 1536 across has its centre at
// 1024 and so x = 50000. The product stays within 32 bits, as 2048 * 100000 is 204800000.
void UIMain_WindowParticlePlace(const InterfaceWindow* window, int32_t* x, int32_t* z) {
  const int32_t cx = (window->mPosition.left + window->mPosition.right) / 2;
  const int32_t cy = (window->mPosition.top + window->mPosition.bottom) / 2;
  *x = cx * 100000 / 2048;
  *z = cy * 75000 / 1536;
}

void UIMain_MidWindowParticles(int32_t emitter, InterfaceWindow* window) {
  if (!window || !window->GetVisibility()) return;
  int32_t x = 0, z = 0;
  UIMain_WindowParticlePlace(window, &x, &z);
  PAR_InitEmitter(emitter, x, 0, z);
}

void UI_ByeByeBankrupt() {}

void __sinit_ui_main_cpp() {
  gUILight = MakeUILight();
}
