// The feature and placed-upgrade status panels: a turning picture, the name, how many of the type
// stand in the park and the resale value; erase, move, the item list and stepping. The feature
// panel also rides a feature in first person when the feature allows it.
#include <vector>

#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_attraction_panels.h"
#include "game/panels/ui_main.h"
#include "game/world/world.h"

// Runs two status panels with one set of methods: mKind tells them apart and picks the window ids
// and the shown thing. Each Create function sets its panel up on first use and sends SP_SHOW
// through the panel's operation table, and Show opens a window from a cached script of words.
// Window messages come back through one small handler per panel into PanelMsg, which turns button
// clicks into panel methods. A refresh starts in UpdateWindow and goes through the table again to
// the view and the figures, so mOperations has to be set before the first Call.
FeatureStatusPanel gFeatureStatusPanel;
UpgradeStatusPanel gUpgradeStatusPanel;
// The thing each panel was last asked to show. Show writes it and InitWindow reads it to fill the
// list used for stepping.
CThing* gFeatureStatusThing = nullptr;
CThing* gUpgradeStatusThing = nullptr;

namespace {

// The two panels' window ids, texts and advice.
struct Ids {
  // Both tables below are filled by position, so a new field must be added to each in the same
  // place. A ride id of 0 means the panel has no ride button; PanelMsg and UpdateWindow test for
  // it before using the id.
  int32_t panel, erase, previous, next, view, name, list, ride, move, status, label1, count, label2, resale;
  int32_t labelRow1, labelRow2, advice, listCategory;
  int32_t help[7];  // erase, previous, next, name, list, ride, move
};
constexpr Ids kFeature{5498, 5499, 5500, 5501, 5502, 5503, 5504, 5505, 5506, 5507, 5511, 5510, 5509, 5508,
                       53,   54,   298,  3,    {51, 54, 55, 49, 53, 52, 50}};
constexpr Ids kUpgrade{21000, 21001, 21002, 21003, 21004, 21010, 21011, 0,   21012, 21005, 21009, 21008, 21007, 21006,
                       55,    56,    301,   0,     {58, 59, 60, 56, 75, -1, 57}};

// Bit of the object's mFlags that decides whether the ride button is shown.
constexpr int32_t kFirstPersonFlag = 0x10;

using R = UIScriptWords::Rect;

// Writes a whole child, its End included, so the parent window must still be open in the script.
void Button(UIScriptWords& s, int32_t id, R r, int32_t help, uint32_t look) {
  s.Create(2, 0x1, id, r).Help(help).Help2(-1).FrameHash(look).End();
}

// Uses up its own End and leaves the parent open. The ids run against the reading order: for the
// feature panel 5508 is the resale value at the bottom right and 5511 the upper label.
void StatusWindow(UIScriptWords& s, const Ids& k) {
  s.Window(1, 0x1, k.status, {828, 273, 1540, 415}).Frame("!frame");
  // Children in ascending id order.
  const struct {
    int32_t id;
    R r;
  } kids[] = {{k.resale, {1291, 344, 1526, 389}},
              {k.label2, {852, 344, 1248, 389}},
              {k.count, {1291, 293, 1526, 338}},
              {k.label1, {852, 293, 1248, 338}}};
  for (const auto& c : kids) s.Window(1, 0x1, c.id, c.r).End();
  s.End();
}

// The children follow their ids, which is why the status window has two possible places. Its id is
// 21005 for upgrades, before the name at 21010, but 5507 for features, after the move button at
// 5506.
std::vector<int16_t> MakeScript(const Ids& k, bool feature) {
  UIScriptWords s;
  s.Window(1, 0x1, k.panel, {328, 130, 1720, 901}).FrameHash(0xf76e42ebu);
  Button(s, k.erase, {380, 694, 534, 847}, k.help[0], 0x26450a2bu);
  s.Create(2, 0x1, -1, {1591, 714, 1674, 797}).Help(1).Help2(-1).Frame("b_okay").End();
  Button(s, k.previous, {1580, 322, 1663, 406}, k.help[1], 0xd4ba9be8u);
  Button(s, k.next, {1591, 234, 1674, 317}, k.help[2], 0x188d1045u);
  s.Window(1, 0x1, k.view, {390, 273, 804, 687}).Frame("!frame").End();
  if (!feature) StatusWindow(s, k);
  s.Create(1, 0x1, k.name, {749, 174, 1221, 253}).Help(k.help[3]).Help2(-1).End();
  Button(s, k.list, {1568, 518, 1670, 620}, k.help[4], 0xcdda680fu);
  if (feature) Button(s, k.ride, {1401, 694, 1555, 847}, k.help[5], 0xaaee5929u);
  Button(s, k.move, {539, 694, 692, 847}, k.help[6], 0x144f893eu);
  if (feature) StatusWindow(s, k);
  // The first End closes the panel window; the second has no window left to close and ends the
  // script.
  s.End().End();
  return s.words;
}

// Built on the first call and kept for good, so the pointer Show hands to OpenWindow stays valid.
const std::vector<int16_t>& FeatureStatusScript() {
  static const std::vector<int16_t> words = MakeScript(kFeature, true);
  return words;
}
const std::vector<int16_t>& UpgradeStatusScript() {
  static const std::vector<int16_t> words = MakeScript(kUpgrade, false);
  return words;
}

// Only 1004 selects the upgrade set; any other kind is treated as the feature panel.
const Ids& IdsOf(const UIStatusPanel* panel) { return panel->mKind == 1004 ? kUpgrade : kFeature; }
// Returns a reference so that Show can store through it.
CThing*& ThingOf(const UIStatusPanel* panel) {
  return panel->mKind == 1004 ? gUpgradeStatusThing : gFeatureStatusThing;
}

// The two tables differ only in the last entry: RideIt for features, empty for upgrades.
uint32_t BuildTable(bool feature) {
  using P = FeatureStatusPanel;
  using B = UIStatusPanel;
  // A handler is known by its position here, so entries must not be moved or left out; unused
  // places keep nullptr or Nothing.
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
      WithName<B, &B::ChangeName>,
      Answer<B, &B::GetName>,
      Plain<B, &B::ShowEditNamePanel>,
      Plain<B, &B::Nothing>,
      feature ? Plain<P, &P::RideIt> : nullptr,
  };
  return UI_BuildStatusTable(ops);
}

// Shared by both panels. The ride branch tests k.ride first because the upgrade panel's ride id is
// 0, and a click carrying id 0 would otherwise match it. The okay button has id -1 and no branch
// here, so its click is left to the shared handlers.
int32_t PanelMsg(FeatureStatusPanel& panel, InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  const Ids& k = IdsOf(&panel);
  int32_t result = 0;
  // The common handler goes first; when it takes a message, nothing below runs and its result is
  // returned.
  if (StatusPanel_CommonMsg(&panel, window, message, first, &result)) return result;
  if (message == 20) {
    UIMain_CancelAdvisorMessage(k.advice);
  } else if (message == 256) {
    if (first == k.erase) {
      panel.EraseObject();
    } else if (first == k.previous) {
      panel.GetPreviousObject();
    } else if (first == k.next) {
      panel.GetNextObject();
    } else if (first == k.list) {
      CreateAllItemsPanel(k.listCategory, nullptr);
    } else if (k.ride && first == k.ride) {
      if (CObject* object = UIStatusPanel::ShownObject()) object->GoFirstPerson(0);
      panel.Call(SP_REMOVE);
    } else if (first == k.move) {
      panel.Move();
    }
  }
  if (message != 20 && panel.PanelWindow() != window) return 0;
  return DefaultStatusPanelMsg(window, message, first, second);
}

}  // namespace

uint32_t FeatureStatusPanelTable() {
  static const uint32_t table = BuildTable(true);
  return table;
}
uint32_t UpgradeStatusPanelTable() {
  static const uint32_t table = BuildTable(false);
  return table;
}

// Leaves mOperations set, which is how CreateFeatureStatusPanel knows that the setup has been
// done.
void __sinit_ui_FeatureStatus_cpp() {
  UIStatusPanel_Construct(&gFeatureStatusPanel);
  gFeatureStatusPanel.mOperations = FeatureStatusPanelTable();
  gFeatureStatusPanel.mKind = 3;
}

void __sinit_ui_upgradeStatus_cpp() {
  UIStatusPanel_Construct(&gUpgradeStatusPanel);
  gUpgradeStatusPanel.mOperations = UpgradeStatusPanelTable();
  gUpgradeStatusPanel.mKind = 1004;
}

// May be called before the setup function has run: a zero mOperations makes it run here, so Call
// has a table to use.
void CreateFeatureStatusPanel(CObject* object) {
  if (!gFeatureStatusPanel.mOperations) __sinit_ui_FeatureStatus_cpp();
  gFeatureStatusPanel.Call(SP_SHOW, object);
}

void CreateUpgradeStatusPanel(CObject* object) {
  if (!gUpgradeStatusPanel.mOperations) __sinit_ui_upgradeStatus_cpp();
  gUpgradeStatusPanel.Call(SP_SHOW, object);
}

void FeatureStatusPanel::Show(CThing* thing) {
  const bool upgrade = mKind == 1004;
  const Ids& k = IdsOf(this);
  // Stored before the window opens, so that InitWindow finds the new thing and not the last one
  // shown.
  ThingOf(this) = thing;
  const std::vector<int16_t>& script = upgrade ? UpgradeStatusScript() : FeatureStatusScript();
  // The final 0 stands where the ride panel passes its state text window; these scripts have none.
  OpenWindow(script.data(), static_cast<int32_t>(script.size()), upgrade ? UpgradeStatusMsg : FeatureStatusMsg, k.view,
             k.status, 0);
  UIMain_AdvisorMessage(k.advice);
}

void FeatureStatusPanel::Remove() { CloseWindow(); }

// The object is fetched before SP_REMOVE, while the panel still shows it. The panel is removed
// even when there is no object to ride.
void FeatureStatusPanel::RideIt() {
  if (CObject* object = ShownObject()) object->GoFirstPerson(0);
  Call(SP_REMOVE);
}

void FeatureStatusPanel::InitWindow() {
  const Ids& k = IdsOf(this);
  // With fewer than two objects in the list there is nowhere to step to, so both stepping buttons
  // are hidden.
  if (FillObjectList(ThingOf(this)) < 2) {
    for (int32_t id : {k.previous, k.next})
      if (InterfaceWindow* w = Child(id)) w->Show(0);
  }
  InitEditBox(k.name);
}

// The labels stay fixed after this, and UpdateStatusWindow writes only the two numbers. The true
// flag goes to the sprite of the money figure.
void FeatureStatusPanel::InitStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  if (!status) return;
  const Ids& k = IdsOf(this);
  StatusPanel_TextSprite(status->GetWindow(k.label1), 6, false, 0, 0, 0, StatusPanel_Row(k.labelRow1));
  StatusPanel_TextSprite(status->GetWindow(k.label2), 6, false, 0, 0, 0, StatusPanel_Row(k.labelRow2));
  StatusPanel_NumberSprite(status->GetWindow(k.count), false);
  StatusPanel_NumberSprite(status->GetWindow(k.resale), true);
}

void FeatureStatusPanel::UpdateWindow() {
  const Ids& k = IdsOf(this);
  // Call hands back a plain integer, so the name's address has to be cast to text again.
  StatusPanel_SetTitleText(PanelWindow(), k.name, reinterpret_cast<const char16_t*>(Call(SP_GET_NAME)));
  // Checked on each refresh, as stepping can bring up another object. Flags of 0x12 contain 0x10
  // and show the button; 0x02 hides it.
  if (k.ride) {
    CObject* object = ShownObject();
    if (InterfaceWindow* ride = Child(k.ride)) ride->Show(object && (object->mFlags & kFirstPersonFlag) ? 1 : 0);
  }
  Call(SP_UPDATE_VIEW_WINDOW);
  Call(SP_UPDATE_STATUS_WINDOW);
}

void FeatureStatusPanel::UpdateViewWindow() { StatusPanel_ShowPreview(this, 10); }
void FeatureStatusPanel::DeInitViewWindow() { UIMain_DestroyRidePreview(); }

// Without a status window or an object it returns early and leaves the old figures standing.
// Without a world the count is 0.
void FeatureStatusPanel::UpdateStatusWindow() {
  InterfaceWindow* status = StatusWindow();
  CObject* object = ShownObject();
  if (!status || !object) return;
  const Ids& k = IdsOf(this);
  const auto* analyser = gWorld ? static_cast<const CParkAnalyser*>(gWorld->GetParkAnalyser()) : nullptr;
  if (InterfaceWindow* count = status->GetWindow(k.count))
    count->SetValue(analyser ? analyser->NumberOfObjectInPark(object->mId) : 0);
  if (InterfaceWindow* resale = status->GetWindow(k.resale))
    resale->SetValue(static_cast<int32_t>(object->GetCurrentResidualValue()));
}

// A window handler is not told which panel it serves, so each panel has its own, tied to its
// global.
int32_t FeatureStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return PanelMsg(gFeatureStatusPanel, window, message, first, second);
}
int32_t UpgradeStatusMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return PanelMsg(gUpgradeStatusPanel, window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kFeatureStatusLayoutNote{"feature and upgrade", [] {
  // The list holds copies of the cached scripts, so changing it does not alter the words the
  // panels open with.
  return std::vector<std::vector<int16_t>>{
      FeatureStatusScript(),
      UpgradeStatusScript()};
}};
