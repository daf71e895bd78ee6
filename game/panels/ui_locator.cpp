/*
 * Slides out a staff or visitor tab, steps through the park's people of the kind whose button is
 * pressed, and keeps the camera and the name strip on the one chosen. A press travels from the
 * button group's callback as message 257 to StaffPanelMsg and on to StaffLocationSwitch, which
 * picks the person and calls UpdateLocator. Message 30 drives the camera and the patrol outline
 * while the following flag is set. The person is held as a thing id and looked up through
 * LocatorFollowed. InitStaffPanel has to build the windows first, and a tab that starts to slide
 * back resets the shared state through PutAway.
 */
#include "game/panels/ui_locator.h"

#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_lists.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/ui_iterators.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_staffStatus.h"
#include "game/panels/ui_text.h"
#include "game/panels/ui_visitorStatus.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/view/camera.h"
#include "game/world/map_cell.h"

InterfaceWindow* gStaffPanelA = nullptr;
InterfaceWindow* gStaffPanelB = nullptr;
InterfaceWindow* gStaffPanelC = nullptr;
int32_t gStaffPanelState = 0;
int32_t gStaffPanelLocation = 0;
ThingId gStaffPanelThing = 0;
// Last frame given to the staff icon; UpdateStatus sets the icon only when the new frame differs
// from this.
int32_t gStaffPanelFrame = 9;
bool (*gLocatorDrawLine)(int32_t, int, int, int*, int*) = &LLCC_DrawLine;

namespace {

constexpr int32_t kStaffAdvice = 198, kVisitorAdvice = 287;
constexpr int32_t kOutlineMode = 310;

// Location, its button, its iterator and the model of its people.
struct Location {
  int32_t location, button;
  uint32_t iterator;
  uint8_t model;
};
// OfLocation indexes this table with location - 1, so the rows must stay in location order. The
// button ids do not run in that order: location 3 has button 2402 and location 5 has 2400, which
// is why OfButton searches instead.
constexpr Location kLocations[6] = {
    {1, 2398, UI_ITER_HANDYMEN, CThing::MODEL_HANDYMAN},       {2, 2399, UI_ITER_MECHANICS, CThing::MODEL_MECHANIC},
    {3, 2402, UI_ITER_GUARDS, CThing::MODEL_GUARD},             {4, 2401, UI_ITER_ENTERTAINERS, CThing::MODEL_ENTERTAINER},
    {5, 2400, UI_ITER_RESEARCHERS, CThing::MODEL_RESEARCHER},   {6, kLocatorVisitorButton, UI_ITER_VISITORS, CThing::MODEL_PERSON},
};

const Location* OfLocation(int32_t l) { return l >= 1 && l <= 6 ? &kLocations[l - 1] : nullptr; }
const Location* OfButton(int32_t button) {
  for (const Location& l : kLocations)
    if (l.button == button) return &l;
  return nullptr;
}
// Null for a model that is neither a visitor nor one of the five staff kinds; LivePerson uses that
// as its test for someone the locator can follow.
const Location* OfModel(uint8_t model) {
  for (const Location& l : kLocations)
    if (l.model == model) return &l;
  return nullptr;
}

// The words are built on the first call and kept, so the pointer InitStaffPanel passes to Build
// stays valid afterwards. Both tabs hold a group with the same id, kLocatorGroup, so a group has
// to be looked up through its own tab, as Group does.
const std::vector<int16_t>& ScriptA() {
  static const std::vector<int16_t> words = [] {
    std::vector<UIScriptRow> rows = {
        {0, 1, 0x1, kLocatorStaffTab, {474, 1159, 941, 1470}},
        {1, 8, 0x1, kLocatorGroup, {526, 1191, 893, 1439}, -1, 0, "!f_plain"},
        {2, 2, 0x11, 2398, {546, 1207, 649, 1310}, 482, 0x1351d418u},
        {2, 2, 0x11, 2399, {659, 1207, 761, 1310}, 483, 0x35f859d5u},
        {2, 2, 0x11, 2400, {715, 1320, 817, 1422}, 486, 0x52aebd3cu},
        {2, 2, 0x11, 2401, {602, 1320, 705, 1422}, 484, 0x7917aabeu},
        {2, 2, 0x11, 2402, {771, 1207, 873, 1310}, 485, 0x63685151u},
        {0, 1, 0x1, kLocatorVisitorTab, {-37, 1159, 429, 1470}},
        {1, 8, 0x1, kLocatorGroup, {12, 1191, 379, 1439}, -1, 0, "!f_plain"},
        {2, 2, 0x11, kLocatorVisitorButton, {144, 1263, 247, 1366}, 489, 0x37692a39u},
    };
    return UI_ScriptOfRows(rows);
  }();
  return words;
}

const std::vector<int16_t>& ScriptB() {
  static const std::vector<int16_t> words = UI_ScriptOfRows({
      {0, 1, 0x1, kLocatorStrip, {448, 964, 1074, 1066}, 552, 0, "!frame"},
      {1, 1, 0x1, kLocatorName, {483, 992, 986, 1037}},
      {1, 6, 0x1, kLocatorStaffIcon, {998, 992, 1043, 1037}, -1, 0xd660f204u},
      {1, 1, 0x1, kLocatorHover, {483, 992, 986, 1037}},
      {1, 6, 0x1, kLocatorThoughtIcon, {988, 983, 1052, 1047}, -1, 0, "ti_hungry"},
  });
  return words;
}

InterfaceWindow* Strip(int32_t id) { return gStaffPanelC ? gStaffPanelC->GetWindow(id) : nullptr; }

bool LivePerson(const CThing* thing) { return thing && !thing->IsDead() && OfModel(thing->GetModel()); }

void SetFollowing(bool on) {
  if (on)
    gFirstPersonFlags |= FP_FOLLOWING_STAFF;
  else
    gFirstPersonFlags &= ~FP_FOLLOWING_STAFF;
}

void HideStrip() {
  if (!gStaffPanelC) return;
  gStaffPanelC->Show(0);
  gStaffPanelC->unlink();
}

void ShowStrip() {
  if (!gStaffPanelC) return;
  if (!gStaffPanelC->GetParent() && gMainPanel) gMainPanel->link(gStaffPanelC, 1, 0);
  gStaffPanelC->Show(1);
}

InterfaceCheckButtons* Group(InterfaceWindow* tab) {
  InterfaceWindow* group = tab ? tab->GetWindow(kLocatorGroup) : nullptr;
  return group && group->WhatAmI() == 8 ? static_cast<InterfaceCheckButtons*>(group) : nullptr;
}

// With -1 both tabs lose their current button. With a real id only the group that contains it is
// changed: 2399 sets the staff group and leaves the visitor group alone.
void SetCurrentButton(int32_t button) {
  for (InterfaceWindow* tab : {gStaffPanelA, gStaffPanelB})
    if (InterfaceCheckButtons* group = Group(tab)) {
      if (button == -1 || group->GetWindow(button))
        group->SetCurrent(button);
    }
}

void ShowIcons() {
  const bool visitors = gStaffPanelLocation == 6;
  if (InterfaceWindow* icon = Strip(kLocatorStaffIcon)) icon->Show(visitors ? 0 : 1);
  if (InterfaceWindow* icon = Strip(kLocatorThoughtIcon)) icon->Show(visitors ? 1 : 0);
}

void MouseCheck() {
  CMouse::Get();
  if (gMouseMode && gMouseMode->GetMode() == 9) CMouse::AssignDefaultMode();
}

// A visitor's thought n shows icon frame n - 1, so thought 5 gives frame 4, while 0 would give -1
// and is sent as 666 instead. For staff the frame comes from the general staff state.
void UpdateStatus() {
  CThing* person = LocatorFollowed();
  if (!person) return;
  if (person->GetModel() == CThing::MODEL_PERSON) {
    const int32_t thought = PERSON_Of(person->GetThingId())->thoughts.mLastThought;
    if (InterfaceWindow* icon = Strip(kLocatorThoughtIcon)) icon->SetValue(thought == 0 ? 666 : thought - 1);
    return;
  }
  const CStaff* staff = STAFF_Of(person->GetThingId());
  if (!staff) return;
  const int32_t frame = UIMain_GetStaffStateFrame(staff->GetGeneralStaffState());
  if (frame != gStaffPanelFrame) {
    if (InterfaceWindow* icon = Strip(kLocatorStaffIcon)) icon->SetValue(frame);
    gStaffPanelFrame = frame;
  }
}

void Line(int x0, int y0, int x1, int y1) {
  if (gLocatorDrawLine) gLocatorDrawLine(kOutlineMode, x0, y0, &x1, &y1);
}

// Does nothing once LetGo or PutAway has cleared the flag and the id, so no outline is drawn after
// the person is released. A person without a CStaff or a patrol area gets the camera only.
void FollowModeTick() {
  CThing* person = LocatorFollowed();
  if (!person || !(gFirstPersonFlags & FP_FOLLOWING_STAFF)) return;
  UIMain_ZoomToPeep(static_cast<CPeep*>(person));
  const CStaff* staff = STAFF_Of(person->GetThingId());
  if (!staff || !staff->HasPatrolArea()) return;
  MapId a = 0, b = 0;
  staff->GetPatrolArea(&a, &b);
  // A map id is 1 + x + 128 * y. Id 261 gives 260, so x = 4 and y = 2; id 648 gives 647, so x = 7
  // and y = 5.
  const int xa = (a - 1) & 127, ya = (a - 1) >> 7, xb = (b - 1) & 127, yb = (b - 1) >> 7;
  // The vertical sides include the corners and the horizontal ones stop a cell short, so no corner
  // is drawn twice. With corners (4, 2) and (7, 5) the top runs from 5 to 6 and the sides stand at
  // 4 and 7, from 2 to 5.
  if (xa != xb) {
    Line(xa + 1, ya, xb - 1, ya);
    Line(xb, ya, xb, yb);
    Line(xa + 1, yb, xb - 1, yb);
    Line(xa, yb, xa, ya);
  } else {
    Line(xa, ya, xa, ya);
    Line(xa, ya, xa, yb);
    Line(xa, yb, xa, yb);
    Line(xa, yb, xa, ya);
  }
}

// Always through the rails, even for a tab that is out or still sliding back: the rails slide it in
// and then out again. A tab left to itself while it slides back would vanish with the locator still
// counted as up.
void SlideOutTab(InterfaceWindow* tab) { LinkSlideoutPanel(tab); }

// No person, no strip, no tab counted as out.
void PutAway() {
  // The location is left as it was; ShowStaffPanel and ShowKidLocatorPanel set it again when a tab
  // next comes out. Both advisor messages are cancelled because nothing here says which tab was
  // out.
  gStaffPanelThing = 0;
  HideStrip();
  SetFollowing(false);
  gStaffPanelState = 0;
  UIMain_CancelAdvisorMessage(kVisitorAdvice);
  UIMain_CancelAdvisorMessage(kStaffAdvice);
}

void LetGo(uint16_t id) {
  // Without the zero test, an id of 0 would match the empty gStaffPanelThing and slide away a tab
  // from which nobody is being followed.
  if (id == 0 || id != gStaffPanelThing) return;
  // The thing is freed at the end of the turn: the per-frame follow must not reach it meanwhile.
  gStaffPanelThing = 0;
  SetFollowing(false);
  RemoveSlideoutPanel(1);
}

}  // namespace

// The followed person is read through here, so an id whose thing is gone, dead or no longer a
// person gives null rather than a stale pointer.
CThing* LocatorFollowed() {
  CThing* thing = GetThing(gStaffPanelThing);
  if (!LivePerson(thing)) return nullptr;
  if (thing->GetModel() == CThing::MODEL_PERSON) return PERSON_Of(thing->GetThingId());
  return STAFF_Of(thing->GetThingId());
}

void InitStaffPanel() {
  if (!gUIRootWindow) return;
  const std::vector<int16_t>& a = ScriptA();
  gUIRootWindow->Build(a.data(), static_cast<int32_t>(a.size()), nullptr);
  gStaffPanelA = gUIRootWindow->GetWindow(kLocatorStaffTab);
  gStaffPanelB = gUIRootWindow->GetWindow(kLocatorVisitorTab);
  for (InterfaceWindow* tab : {gStaffPanelA, gStaffPanelB}) {
    if (!tab) continue;
    tab->SetCallbackFunction(StaffPanelMsg);
    tab->unlink();
    tab->setExtraParam(0, reinterpret_cast<void*>(intptr_t{3}));
    if (InterfaceCheckButtons* group = Group(tab)) group->SetCallbackFunction(ModifiedCheckButtonsCallback);
    tab->Show(0);
  }
  const std::vector<int16_t>& b = ScriptB();
  gStaffPanelC = gUIRootWindow->Build(b.data(), static_cast<int32_t>(b.size()), StaffLocMsg);
  if (gStaffPanelC) {
    gStaffPanelC->setCursor(2);
    gStaffPanelC->unlink();
    if (InterfaceWindow* name = Strip(kLocatorName)) {
      name->SetClientDrawObject(new InterfaceTextObjectSprite);
      name->SetFontColour(255, 255, 255, 255);
      name->SetFont(GetFontTableEntry(11));
      name->Enable(0);
    }
    if (InterfaceWindow* icon = Strip(kLocatorStaffIcon)) icon->Enable(0);
    if (InterfaceWindow* hover = Strip(kLocatorHover)) {
      hover->SetDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
      hover->Enable(0);
      hover->Show(0);
    }
    gStaffPanelC->Show(0);
  }
  gStaffPanelState = 0;
  gStaffPanelLocation = 0;
  gStaffPanelThing = 0;
  gStaffPanelFrame = 9;
}

void DeInitStaffPanel() {
  // Unlinked windows are deleted here; a linked one goes with its parent's tree (its 20 forgets it).
  for (InterfaceWindow** slot : {&gStaffPanelA, &gStaffPanelB, &gStaffPanelC}) {
    // The slot is cleared before the delete, so a message 20 sent while the window goes finds no
    // match and the pointer is not touched again.
    InterfaceWindow* window = *slot;
    *slot = nullptr;
    if (window) {
      window->unlink();
      delete window;
    }
  }
  gStaffPanelState = 0;
  gStaffPanelThing = 0;
  SetFollowing(false);
}

void RemoveStaffLocatorPanel() { DeInitStaffPanel(); }

void ShowStaffPanel(CThing* person) {
  if (person && !LivePerson(person)) person = nullptr;
  const bool visitor = person && person->GetModel() == CThing::MODEL_PERSON;
  // The tab first: a tab sliding back in forgets the person and the state, so they are set after.
  SlideOutTab(visitor ? gStaffPanelB : gStaffPanelA);
  if (person) {
    gStaffPanelState = visitor ? 2 : 1;
    gStaffPanelThing = person->GetThingId();
    if (const Location* l = OfModel(person->GetModel())) {
      gStaffPanelLocation = l->location;
      SetCurrentButton(l->button);
    }
    ShowStrip();
    UpdateLocator();
    SetFollowing(true);
  } else {
    gStaffPanelState = 1;
    gStaffPanelThing = 0;
    gStaffPanelLocation = 0;
    SetCurrentButton(-1);
  }
  ShowIcons();
  UIMain_AdvisorMessage(gStaffPanelLocation == 6 ? kVisitorAdvice : kStaffAdvice);
  UIMain_CheckPanel();
  MouseCheck();
}

// The location is set to 6 with nobody followed, so the first press of the visitor button finds no
// person to step from and starts at the first visitor.
void ShowKidLocatorPanel() {
  SlideOutTab(gStaffPanelB);
  gStaffPanelState = 2;
  gStaffPanelLocation = 6;
  SetCurrentButton(-1);
  gStaffPanelThing = 0;
  ShowIcons();
  UIMain_CheckPanel();
  MouseCheck();
  UIMain_AdvisorMessage(kVisitorAdvice);
}

void RemoveStaffPanel() {
  RemoveSlideoutPanel(0);
  // A tab the rails dropped (asked for while another panel waited, or its wait cancelled during a
  // slide-in) is never told that it slides back: the locator is put away here, or it would go on
  // counting as up and take every Escape.
  if (gStaffPanelState != 0 && !SlideoutPanelOnRails(gStaffPanelState == 2 ? gStaffPanelB : gStaffPanelA)) PutAway();
}

int32_t StaffPanelUp() { return gStaffPanelState; }
int32_t LocatorPanelUp() { return StaffPanelUp(); }
int32_t LocatorPanelState() { return gStaffPanelState; }

void LocatorByeByeKid(uint16_t id) { LetGo(id); }
void LocatorByeByeStaff(uint16_t id) { LetGo(id); }

void UpdateLocator() {
  CThing* person = LocatorFollowed();
  if (!person) return;
  if (InterfaceWindow* name = Strip(kLocatorName)) {
    char16_t text[256] = {};
    if (person->GetModel() == CThing::MODEL_PERSON) {
      const uint32_t number = PERSON_Of(person->GetThingId())->mArrivalIndex;
      if (number)
        UIMain_RowText(text, 256, 456, 1, static_cast<int32_t>(number));
      else
        UIMain_RowText(text, 256, 457);
    } else if (const CStaff* staff = STAFF_Of(person->GetThingId())) {
      const char16_t* own = staff->GetName();
      // Stops at 255 characters, so the last of the 256 zeroed places still ends the text.
      for (int i = 0; i < 255 && own[i]; ++i) text[i] = own[i];
    }
    name->SetClientDrawText(text);
  }
  UpdateStatus();
  UIMain_ZoomToPeep(static_cast<CPeep*>(person));
}

CThing* GetNextStaffMember() {
  const Location* l = OfLocation(gStaffPanelLocation);
  if (!l) {
    gStaffPanelThing = 0;
    return nullptr;
  }
  // Stepping on from the last person gives null, and the second call then starts again at the
  // first. With a single handyman that brings back the same one; with none the id becomes 0.
  CThing* next = UI_IterateThingNext(l->iterator, LocatorFollowed());
  if (!next) next = UI_IterateThingNext(l->iterator, nullptr);
  gStaffPanelThing = next ? next->GetThingId() : 0;
  return next;
}

// Pressing the same kind again steps on from the followed person, while a new kind starts at its
// first. The old location and person are read before the location is overwritten, since the
// starting point and the stop step both depend on them.
void StaffLocationSwitch(int32_t location) {
  const bool hadLocation = OfLocation(gStaffPanelLocation) != nullptr;
  CThing* followed = LocatorFollowed();
  const bool hadPerson = followed != nullptr;
  CThing* start = followed;
  if (hadLocation && location != gStaffPanelLocation) start = nullptr;
  gStaffPanelLocation = location;
  const Location* l = OfLocation(location);
  auto stop = [hadLocation] {
    gStaffPanelThing = 0;
    if (hadLocation) {
      HideStrip();
      SetFollowing(false);
    }
  };
  if (!l) {
    stop();
    return;
  }
  CThing* next = UI_IterateThingNext(l->iterator, start);
  if (!next) next = UI_IterateThingNext(l->iterator, nullptr);
  if (!next) {
    stop();
    return;
  }
  if (!hadLocation || !hadPerson) ShowStrip();
  gStaffPanelThing = next->GetThingId();
  UpdateLocator();
  SetFollowing(true);
}

int32_t ModifiedCheckButtonsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  auto* group = static_cast<InterfaceCheckButtons*>(window);
  InterfaceWindow* button = message == 256 ? window->GetWindow(first) : nullptr;
  if (button && button->WhatAmI() == 2) {
    // A button's press is answered here, even for the one already current, and posted on as 257;
    // this is what lets a second press step to the next person. Setting the state is skipped when
    // second is 1.
    group->SetCurrent(first);
    if (second != 1) static_cast<InterfaceButton*>(button)->SetState(1, 1);
    if (window->GetParent()) UI_PostMessage(window->GetParent(), 257, first, 1);
    return 1;
  }
  return UI_DefaultCheckButtonsCallback(window, message, first, second);
}

int32_t StaffPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 20:
      // A window deleted with its parent's tree reports here, and dropping the pointer keeps
      // DeInitStaffPanel from deleting it a second time.
      if (window == gStaffPanelA) gStaffPanelA = nullptr;
      if (window == gStaffPanelB) gStaffPanelB = nullptr;
      break;
    case 30:
      FollowModeTick();
      UpdateStatus();
      break;
    case 257:
      // Only a 257 that carries 1 in second, as ModifiedCheckButtonsCallback posts it, counts as a
      // press, and it is ignored while no tab is out.
      if (gStaffPanelState != 0 && second == 1)
        if (const Location* l = OfButton(first)) StaffLocationSwitch(l->location);
      break;
    case kSlideInStarts:
      PutAway();
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t StaffLocMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 65537:
      if (InterfaceWindow* hover = window->GetWindow(kLocatorHover)) hover->Show(1);
      break;
    case 65538:
      if (InterfaceWindow* hover = window->GetWindow(kLocatorHover)) hover->Show(0);
      break;
    case 65542:
      if (first == 0) {
        if (CThing* person = LocatorFollowed()) {
          if (CThing::IsStaff(person->GetModel()))
            CreateStaffStatusPanel(person);
          else
            CreateVisitorStatusPanel(person);
        }
      }
      break;
    case 20:
      if (window == gStaffPanelC) gStaffPanelC = nullptr;
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kLocatorLayoutNote{"locators", [] {
  return std::vector<std::vector<int16_t>>{
      ScriptA(),
      ScriptB()};
}};
