#include "game/panels/panels_standin.h"

#include <cstring>

#include "game/economy/economy_standin.h"
#include "game/economy/object.h"
#include "game/world/thing.h"

namespace panels_standin {
std::vector<Call> gCalls;
bool gLocatorUp = false, gPostcardPending = false;
bool gStaffStatusOpen = false, gVisitorStatusOpen = false, gCoasterEditPanelUp = false;
bool gLobbyHomeVisible = false;
int32_t gLocatorState = 0;
CThing* gSelectedPeep = nullptr;
InterfaceWindow* gLobbyWindow = nullptr;
InterfaceWindow* gOnlinePanel = nullptr;
InterfaceWindow* gOnlineWindow = nullptr;

int CallsOf(const char* name) {
  int n = 0;
  for (const Call& c : gCalls) n += c.name == name;
  return n;
}

void Reset() {
  gCalls.clear();
  gLocatorUp = gPostcardPending = gStaffStatusOpen = gVisitorStatusOpen = false;
  gCoasterEditPanelUp = gLobbyHomeVisible = false;
  gLocatorState = 0;
  gSelectedPeep = nullptr;
  ::gSelectedObject = 0;
  gLobbyWindow = gOnlinePanel = gOnlineWindow = nullptr;
}

namespace {
void Note(const char* name, int64_t a = 0, int64_t b = 0, int64_t c = 0) { gCalls.push_back(Call{name, a, b, c}); }
int64_t IdOf(const CThing* thing) { return thing ? thing->GetThingId() : 0; }
}  // namespace
}  // namespace panels_standin

using panels_standin::IdOf;
using panels_standin::Note;

void CreateRideListPanel(int32_t kind, int32_t ride) { Note("CreateRideListPanel", kind, ride); }
void CreateHireListPanel(int32_t kind) { Note("CreateHireListPanel", kind); }
void CreateParkStatusPanel() { Note("CreateParkStatusPanel"); }
void CreateAllItemsPanel(int32_t kind, CThing* thing) { Note("CreateAllItemsPanel", kind, IdOf(thing)); }
void CreateAllStaffPanel(int32_t kind, CThing* thing) { Note("CreateAllStaffPanel", kind, IdOf(thing)); }
void CreateAllKidsPanel(CThing* thing) { Note("CreateAllKidsPanel", IdOf(thing)); }
void CreateFinancePanel() { Note("CreateFinancePanel"); }
void CreateLoansPanel() { Note("CreateLoansPanel"); }
void CreateStaffCostsPanel() { Note("CreateStaffCostsPanel"); }
void CreateEntryPricePanel() { Note("CreateEntryPricePanel"); }
void CreateResearchPanel() { Note("CreateResearchPanel"); }
void CreateMapPanel() { Note("CreateMapPanel"); }
void ShowStaffPanel(CThing* person) { Note("ShowStaffPanel", IdOf(person)); }
void ShowKidLocatorPanel() { Note("ShowKidLocatorPanel"); }
int32_t LocatorPanelUp() { return panels_standin::gLocatorUp ? 1 : 0; }
int32_t LocatorPanelState() { return panels_standin::gLocatorState; }
void RemoveStaffPanel() {
  Note("RemoveStaffPanel");
  panels_standin::gLocatorUp = false;
}
void ShowVersionNumberTag() { Note("ShowVersionNumberTag"); }
void CreateVisitorStatusPanel(CThing* thing) { Note("CreateVisitorStatusPanel", IdOf(thing)); }
void CreateStaffStatusPanel(CThing* thing) { Note("CreateStaffStatusPanel", IdOf(thing)); }
void CreateRideStatusPanel(CObject* object) { Note("CreateRideStatusPanel", IdOf(object)); }
void CreateUpgradeStatusPanel(CObject* object) { Note("CreateUpgradeStatusPanel", IdOf(object)); }
void CreateShopStatusPanel(CObject* object) { Note("CreateShopStatusPanel", IdOf(object)); }
void CreateShowStatusPanel(CObject* object) { Note("CreateShowStatusPanel", IdOf(object)); }
void CreateToiletStatusPanel(CObject* object) { Note("CreateToiletStatusPanel", IdOf(object)); }
void CreateStaffRoomStatusPanel(CObject* object) { Note("CreateStaffRoomStatusPanel", IdOf(object)); }
void CreateFeatureStatusPanel(CObject* object) { Note("CreateFeatureStatusPanel", IdOf(object)); }
void RideStatusPanel_BreakDown(uint16_t id) { Note("RideStatusPanel_BreakDown", id); }
void RideStatusPanel_Condemned(uint16_t id) { Note("RideStatusPanel_Condemned", id); }
void StaffRoomStatusPanel_StaffWentIntoStaffRoom(CThing* staff) { Note("StaffRoomStatusPanel_StaffWentIntoStaffRoom", IdOf(staff)); }
void StaffRoomStatusPanel_StaffLeftStaffRoom(CThing* staff) { Note("StaffRoomStatusPanel_StaffLeftStaffRoom", IdOf(staff)); }
void ResearchPanelCategoryComplete(int32_t category) { Note("ResearchPanelCategoryComplete", category); }
void MainPanel_EnableResearchButton(bool on) { Note("MainPanel_EnableResearchButton", on); }
void VisitorStatusPanel_KidGone(uint16_t id) { Note("VisitorStatusPanel_KidGone", id); }
void AllKidsPanel_KidGone(uint16_t id) { Note("AllKidsPanel_KidGone", id); }
void LocatorByeByeKid(uint16_t id) { Note("LocatorByeByeKid", id); }
void AllKidsPanel_KidAdded(uint16_t id) { Note("AllKidsPanel_KidAdded", id); }
void StaffStatusPanel_StaffGone(uint16_t id) { Note("StaffStatusPanel_StaffGone", id); }
void AllStaffPanel_StaffGone(uint16_t id) { Note("AllStaffPanel_StaffGone", id); }
void LocatorByeByeStaff(uint16_t id) { Note("LocatorByeByeStaff", id); }
void AttractionStatusPanel_RideGone(uint16_t id) { Note("AttractionStatusPanel_RideGone", id); }
void AllItemsPanel_ItemGone(uint16_t id) { Note("AllItemsPanel_ItemGone", id); }
void UI_HirePanelStateChange(int32_t state) { Note("UI_HirePanelStateChange", state); }
void EndCoasterEditMode() { Note("EndCoasterEditMode"); }
void CoasterEditMode(CObject* ride) { Note("CoasterEditMode", IdOf(ride)); }
void CoasterButtonsDown(uint32_t bits) { Note("CoasterButtonsDown", bits); }
void CoasterButtonsEnabled(uint32_t bits) { Note("CoasterButtonsEnabled", bits); }
CThing* UI_GetSelectedPeep() { return panels_standin::gSelectedPeep; }
CObject* UI_GetSelectedObject() {
  CThing* thing = GetThing(gSelectedObject);
  return thing && thing->GetModel() == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}
void UI_SetSelectedObject(CObject* object) {
  Note("UI_SetSelectedObject", IdOf(object));
  gSelectedObject = object ? object->GetThingId() : 0;
}
void UI_SetSelectedPeep(CThing* peep) {
  Note("UI_SetSelectedPeep", IdOf(peep));
  panels_standin::gSelectedPeep = peep;
}
void UI_CheckSelected() { Note("UI_CheckSelected"); }
void InitStaffPanel() { Note("InitStaffPanel"); }
void InitCoasterPanel() { Note("InitCoasterPanel"); }
void RemoveStaffLocatorPanel() { Note("RemoveStaffLocatorPanel"); }
void RemoveCoasterPanel() { Note("RemoveCoasterPanel"); }
void AdvisorReplayTutorial() { Note("AdvisorReplayTutorial"); }
void UI_DoPostcard() { Note("UI_DoPostcard"); }
void UI_ActuallyDoPostcard() { Note("UI_ActuallyDoPostcard"); }
void CreateOnlinePanel() { Note("CreateOnlinePanel"); }
void RemoveOnlinePanel() { Note("RemoveOnlinePanel"); }
void OnlineReceiveString(const char16_t*, int32_t kind) { Note("OnlineReceiveString", 0, kind); }
void OnlineAddContact(const char16_t*, int32_t state) { Note("OnlineAddContact", 0, state); }
void OnlineRemoveContact(const char16_t*) { Note("OnlineRemoveContact", 0); }
void OnlineUpdateContact(const char16_t*, int32_t state) { Note("OnlineUpdateContact", 0, state); }
void OnlineAddBuddy(const char16_t*, int32_t state) { Note("OnlineAddBuddy", 0, state); }
void OnlineRemoveBuddy(const char16_t*) { Note("OnlineRemoveBuddy", 0); }
void OnlineUpdateBuddy(const char16_t*, int32_t state) { Note("OnlineUpdateBuddy", 0, state); }
void UI_ShowMessageRow(int32_t row) { Note("UI_ShowMessageRow", row); }
void CreateYearEndPanel() { Note("CreateYearEndPanel"); }
void CreatePlayerLoginPanel() { Note("CreatePlayerLoginPanel"); }
void Online_Login() { Note("Online_Login"); }
void Online_Logout() { Note("Online_Logout"); }
void Online_PublishPark() { Note("Online_PublishPark"); }
void Lobby_LoggedOutScreens() { Note("Lobby_LoggedOutScreens"); }
void Lobby_ShowPublishGlobe() { Note("Lobby_ShowPublishGlobe"); }
bool Lobby_HomeScreenVisible() { return panels_standin::gLobbyHomeVisible; }
void ChatGoFirstPerson() { Note("ChatGoFirstPerson"); }
void ChatBackToThirdPerson() { Note("ChatBackToThirdPerson"); }
