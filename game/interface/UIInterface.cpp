/*
 * Gives game code one object through which to reach the interface, and passes calls on to the free
 * functions of the panel, window and chat modules. Most methods are a single call with fixed
 * arguments. The others first look at what exists or is open, such as the game window, a status
 * panel or the world, and choose the target from that. Events about things arrive as ids and go to
 * the panels and lists that may be showing them. Around a level load, PreLevelLoad brings back the
 * game window beforehand and PostLevelLoad sets selection, keys and date from the new world.
 */
#include "game/interface/UIInterface.h"

#include "game/economy/park_time.h"
#include "game/economy/research_lab.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/finance_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/main_menus.h"
#include "game/panels/main_panel.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/pause_window.h"
#include "game/panels/research_panel.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_2dmap.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_locator.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffRoomStatus.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_tags.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/person.h"
#include "game/postcards/postcard_panel.h"
#include "game/shell/player_settings.h"
#include "game/visits/chat_panel.h"
#include "game/world/world.h"

extern int32_t gGameType;

// The one shared instance, which CUIMsgReceiver also uses to deliver its events.
UIInterface gUIInterface;

void UIInterface::InitGeneral() { InitGeneralUI(); }
void UIInterface::DeInitGeneral() { DeInitGeneralUI(); }
// The selection is emptied after the game interface is up, so a new game starts with nothing
// selected.
void UIInterface::InitGame() {
  InitGameUI();
  UI_ClearSelected();
}
void UIInterface::DeInitGame() { DeInitGameUI(); }
void UIInterface::InitLobby() { InitLobbyUI(); }
void UIInterface::DeInitLobby() { DeInitLobbyUI(); }
void UIInterface::InitOnline() { InitOnlineUI(); }
void UIInterface::DeInitOnline() { DeInitOnlineUI(); }
int32_t UIInterface::Process() { return ProcessUI(); }
void UIInterface::Pause() { PauseUI(); }
void UIInterface::UnPause() { UnPauseUI(); }
void UIInterface::TogglePause() { TogglePauseUI(); }

// The window number runs against the flag: showing the first person window passes 0, hiding it
// passes 1.
void UIInterface::ShowFirstPersonWindow(bool show) { UI_SwitchGameWindow(show ? 0 : 1); }
void UIInterface::SwitchGameWindow() { ToggleGameWindow(); }
void UIInterface::SetGameWindowCursor(int16_t cursor) {
  // The game window's own setter, which also remembers the number it was given.
  if (gGameWindow) {
    // With a game window present the online windows are left alone, even if they exist too.
    UI_SetGameWindowCursor(cursor);
    return;
  }
  // Without a game window the cursor goes to the online window and the online panel, each tested
  // separately because either may be missing.
  if (gOnlineWindow) gOnlineWindow->setCursor(cursor);
  if (gOnlinePanel) gOnlinePanel->setCursor(cursor);
}
void UIInterface::CheckMouseContext(int32_t flag) { ContextMouse(flag); }
void UIInterface::CamcorderMode() {
  UIMain_CheckPanel();
  // The mode is allocated here and handed to the mouse object; nothing in this method keeps a
  // pointer to it or deletes it.
  CMouse::Get()->AssignMouseMode(new CMMFirstPersonTarget);
}
uint16_t UIInterface::GetShiftKeyState() { return UIMain_GetShiftKeyState(); }
void UIInterface::Bankrupt(CObject* object) { UI_Bankrupt(object); }
void UIInterface::Congratulations(CObject* object) { UI_Congratulations(object); }

void UIInterface::ShowGameMainMenu() { CreateMainMenu(0); }
void UIInterface::Screen_BuyObject() { CreateRideListPanel(-1, 0); }
void UIInterface::Screen_BuyStaff() { CreateHireListPanel(-1); }
void UIInterface::Screen_ParkStatus() { CreateParkStatusPanel(); }
void UIInterface::Screen_AllItems() { CreateAllItemsPanel(-1, nullptr); }
void UIInterface::Screen_AllStaff() { CreateAllStaffPanel(-1, nullptr); }
void UIInterface::Screen_AllPeeps() { CreateAllKidsPanel(nullptr); }
void UIInterface::Screen_Finance() { CreateFinancePanel(); }
void UIInterface::Screen_Loans() { CreateLoansPanel(); }
void UIInterface::Screen_StaffCosts() { CreateStaffCostsPanel(); }
void UIInterface::Screen_EntryPrice() { CreateEntryPricePanel(); }
void UIInterface::Screen_Research() { CreateResearchPanel(); }
// The staff status panel open: the locator on the member it shows.
void UIInterface::Screen_StaffLoc() { ShowStaffPanel(gStaffStatusPanel.IsOpen() ? StaffStatusPanel::Person() : nullptr); }
// A visitor shown in the status panel is located directly, through the same ShowStaffPanel call
// that serves staff. With nobody shown, the general visitor locator opens instead.
void UIInterface::Screen_PeepLoc() {
  if (CThing* shown = VisitorStatusPanel_Shown())
    ShowStaffPanel(shown);
  else
    ShowKidLocatorPanel();
}
void UIInterface::ShowMap() { CreateMapPanel(); }
void UIInterface::DoPostcard() { UI_DoPostcard(); }
void UIInterface::ShowVersionTag() { ShowVersionNumberTag(); }
void UIInterface::ToggleHelpText() {
  UI_ToggleHelpText();
  // The setting is read back from the help text handler after the toggle rather than flipped by
  // itself, so the two can't drift apart.
  gPlayerSettings.mCurrent.TooltipsOn = static_cast<uint8_t>(UI_HelpTextEnabled());
}
// The result tells the caller whether there was a locator to take down: 1 if one was up, 0 if
// nothing was done.
int32_t UIInterface::RemoveLocators() {
  if (!LocatorPanelUp()) return 0;
  RemoveStaffPanel();
  return 1;
}

void UIInterface::RideBrokenDown(uint16_t id) { RideStatusPanel_BreakDown(id); }
void UIInterface::RideCondemned(uint16_t id) { RideStatusPanel_Condemned(id); }
// Panels, lists and the locator hold attractions too: they forget a deleted one.
void UIInterface::RideDeleted(uint16_t id) {
  AttractionStatusPanel_RideGone(id);
  AllItemsPanel_ItemGone(id);
}
// A nonzero flag means the member of staff went into the room, zero that they left it.
void UIInterface::StaffRoomEvent(uint16_t id, int32_t flag) {
  CThing* staff = GetThing(id);
  if (flag)
    StaffRoomStatusPanel_StaffWentIntoStaffRoom(staff);
  else
    StaffRoomStatusPanel_StaffLeftStaffRoom(staff);
}
void UIInterface::ResearchCategoryComplete(int32_t category) {
  // A finished category moves on to its next open project.
  if (CResearchLab* lab = ResearchLab(); lab && !lab->IsCategoryActive(category)) lab->NextProject(category);
  // The panel hears of it last, when the lab has already been asked for the next project, so what
  // it reads from the lab is up to date.
  ResearchPanelCategoryComplete(category);
}
void UIInterface::EnableResearchButton(bool on) {
  // Game type 2 refuses only the switching on. Switching off still goes through, so the button can
  // be disabled in any game type.
  if (on && gGameType == 2) return;
  MainPanel_EnableResearchButton(on);
}
// Visitors and staff alike leave the panels, lists and the locator that show them.
void UIInterface::ThingDeath(uint16_t id) {
  // The thing must still be found by its id at this point, because its model decides which panels
  // are told. An id that no longer resolves, or a thing that is neither visitor nor staff, changes
  // nothing.
  const CThing* thing = GetThing(id);
  if (!thing) return;
  if (thing->GetModel() == CThing::MODEL_PERSON) {
    VisitorStatusPanel_KidGone(id);
    AllKidsPanel_KidGone(id);
    LocatorByeByeKid(id);
  } else if (CThing::IsStaff(thing->GetModel())) {
    // Staff can be on show in two status panels, their own and the staff room's, as well as in the
    // list and the locator, so all four are told.
    StaffStatusPanel_StaffGone(id);
    StaffRoomStatusPanel_StaffGone(id);
    AllStaffPanel_StaffGone(id);
    LocatorByeByeStaff(id);
  }
}
void UIInterface::KidArrived(uint16_t id) { AllKidsPanel_KidAdded(id); }
void UIInterface::StaffDBChange(int32_t state) { UI_HirePanelStateChange(state); }
// ParkDate counts months from 0 and the panel from 1, so a tm_mon of 0 is passed as 1. The year
// goes on as it is, counted from 1900.
void UIInterface::DateChange(const ParkDate& date) { UI_MainPanelDateChange(date.tm_mday, date.tm_mon + 1, date.tm_year); }
void UIInterface::MessageTag(const CTagParams& params) { AddTag(params); }
void UIInterface::EndCoasterEdit() { EndCoasterEditMode(); }
void UIInterface::ChangeCoasterButtonsDown(uint32_t bits) { CoasterButtonsDown(bits); }
void UIInterface::ChangeCoasterButtonsEnabled(uint32_t bits) { CoasterButtonsEnabled(bits); }

CThing* UIInterface::GetSelectedPeep() { return UI_GetSelectedPeep(); }
CObject* UIInterface::GetSelectedObject() { return UI_GetSelectedObject(); }
void UIInterface::SetSelectedObject(CObject* object) { UI_SetSelectedObject(object); }

// The toggle only runs when the game window is hidden. Called without the test, it would hide a
// window that is visible.
void UIInterface::PreLevelLoad() {
  if (GameWindowToggle_Hidden()) ToggleGameWindow();
}
void UIInterface::PostLevelLoad() {
  // A selection made before the load would refer to objects of the previous park, so it is dropped
  // first.
  UI_ClearSelected();
  if (gWorld && gWorld->mWorldState == CWorld::WORLD_BANKRUPT) UI_BankruptAfterLoad();
  UIMain_EnableAllKeyTables();
  // The loaded park's date on the main panel at once, not at the next new day.
  if (gWorld) {
    int32_t year = 0, month = 1, day = 1;
    gWorld->mMacroAI.mParkTime.GetFunnyTime(&year, &month, &day);
    // The year is brought to the count from 1900 that DateChange passes in tm_year: 2001 becomes
    // 101.
    UI_MainPanelDateChange(day, month, year - 1900);
  }
}
bool UIInterface::Save(void* stream) { return SaveTags(stream) != 0; }
bool UIInterface::Load(void* stream) {
  // The tags on screen go at once, before the stored ones are read, so the two sets don't mix.
  // They are gone even when the load then fails and the result is false.
  InstantRemoveAllTags();
  return LoadTags(stream) != 0;
}

void UIInterface::OnlineReceiveStr(const char16_t* text, int32_t kind) { OnlineReceiveString(text, kind); }
// The leading :: matters in these forwarders. The method has the same name as the global function
// and hides it, so without the qualifier the call would find the method itself and never return.
void UIInterface::OnlineAddContact(const char16_t* name, int32_t state) { ::OnlineAddContact(name, state); }
void UIInterface::OnlineRemoveContact(const char16_t* name) { ::OnlineRemoveContact(name); }
void UIInterface::OnlineUpdateContact(const char16_t* name, int32_t state) { ::OnlineUpdateContact(name, state); }
void UIInterface::OnlineAddBuddy(const char16_t* name, int32_t state) { ::OnlineAddBuddy(name, state); }
void UIInterface::OnlineRemoveBuddy(const char16_t* name) { ::OnlineRemoveBuddy(name); }
void UIInterface::OnlineUpdateBuddy(const char16_t* name, int32_t state) { ::OnlineUpdateBuddy(name, state); }
