/*
 * Builds the research panel from a word script and ties its windows to the research lab. A slider
 * move reaches ResearchPanelMsg, DoScroll writes it to the lab, and ResearchSpeed then reads the
 * speeds back and hands them to the pumps, whose state lives in the tank windows' extra
 * parameters. The project buttons go through TankMsg, which changes the lab's project and redraws
 * that tank. Window lookups start from gResearchPanel, so it must be set before any setup helper
 * runs. Message 20 clears the shared pointers and stops the sounds.
 */
#include "game/panels/research_panel.h"

// Before the interface headers: the engine's model records must be seen first.
#include <cstdint>
#include <vector>

#include "game/economy/park_analyser.h"
#include "game/economy/research_lab.h"
#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceVaryBox.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/media/sound_layer.h"
#include "game/panels/dialogs.h"
#include "game/panels/main_menus.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_gradients.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/rides/ride_db.h"
#include "game/world/park_sounds.h"
#include "game/world/world.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

extern int32_t gGameType;

// Null while the panel is closed. ResearchTank and ResearchEffortSlider test it, so the helpers
// built on them do nothing without a panel.
InterfaceWindow* gResearchPanel = nullptr;
// 1 only while CreateResearchPanel is filling the windows, back to 0 at the end of InitAll.
// DoScroll leaves the pumps alone during that time.
int32_t gResearchPanelMade = 0;
// The work-load slider, kept so that it need not be looked up on each use. StoreTankMsg and the
// panel's message 20 both clear it, since the window dies with the panel.
InterfaceScrollBar* gResearchEffortBar = nullptr;
// Sound handles, 0 for none. A and B last as long as the panel; the scroll sound lasts from
// message 2049 to message 2050.
uint32_t gResearchSoundA = 0, gResearchSoundB = 0, gResearchScrollSound = 0;
// The figures the gauge was last computed from. Message 30 compares the current one with the
// analyser's to see whether the gauge is out of date.
int32_t gResearchMaxAbility = 0, gResearchCurrentAbility = 0;
// The cap on the work-load slider and also its scale: a slider standing at this value means a work
// load of 100.
int32_t gResearchGaugeValue = 0;
int32_t gResearchFontIndex = 6;
const char* const kResearchMeshes[2] = {"effortguage.wct", "bluebar.wct"};
int32_t gResearchProjectNone = 0;

namespace {

// One row per tank. The category is the lab's own index and not the row's place: the second tank
// from the top is category 4.
struct Tank {
  int32_t category;
  int32_t tank;
  int32_t slider;
  int32_t sliderHelp;
  UIWindowCallback handler;
  int32_t helpPrevious, helpNext;
  uint32_t picture;
  int16_t shift;  // units below the rides tank
};

int32_t TankMsg(int32_t category, InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
// A window callback carries no category, so each tank gets a function of its own that adds the lab
// index and passes the message to TankMsg.
int32_t RideMsg(InterfaceWindow* w, int32_t m, int32_t a, int32_t b) { return TankMsg(0, w, m, a, b); }
int32_t UpgMsg(InterfaceWindow* w, int32_t m, int32_t a, int32_t b) { return TankMsg(4, w, m, a, b); }
int32_t ShopMsg(InterfaceWindow* w, int32_t m, int32_t a, int32_t b) { return TankMsg(1, w, m, a, b); }
int32_t ShowMsg(InterfaceWindow* w, int32_t m, int32_t a, int32_t b) { return TankMsg(2, w, m, a, b); }
int32_t FeatureMsg(InterfaceWindow* w, int32_t m, int32_t a, int32_t b) { return TankMsg(3, w, m, a, b); }

// Top to bottom.
const Tank kTanks[] = {
    {0, 863489, 863502, 244, RideMsg, 249, 250, 0xa760456bu, 0},
    {4, 863495, 863503, 245, UpgMsg, 251, 252, 0x406547dfu, 160},
    {1, 863496, 863501, 246, ShopMsg, 253, 254, 0xa5ec088du, 321},
    {2, 863497, 863500, 247, ShowMsg, 255, 256, 0xa5ec08bcu, 482},
    {3, 863498, 863499, 248, FeatureMsg, 257, 258, 0x48dece21u, 642},
};
constexpr int32_t kCategoryOrder[] = {0, 4, 1, 2, 3};
constexpr int32_t kTimer = 524416;

// Null for a category without a tank; ResearchTank and ResearchEffortSlider turn that into a null
// window.
const Tank* TankOfCategory(int32_t category) {
  for (const Tank& t : kTanks)
    if (t.category == category) return &t;
  return nullptr;
}

// Moves a rectangle of the top tank down to another one: with a shift of 160 the tank frame's 158
// to 308 becomes 318 to 468. The x values stay.
UIScriptWords::Rect Shifted(UIScriptWords::Rect r, int16_t dy) {
  return {r.x1, static_cast<int16_t>(r.y1 + dy), r.x2, static_cast<int16_t>(r.y2 + dy)};
}

// The words are built on the first call and kept for the life of the program, so the data pointer
// given to Build stays valid.
const std::vector<int16_t>& ResearchPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kResearchPanelId, {186, 30, 2018, 1032}).FrameHash(0x6c9ffd68u);
    s.Window(1, 0x1, 863488, {866, 67, 1338, 146}).End();
    for (const Tank& t : kTanks) {
      // The tank ids differ, but the picture, buttons, bar and pump inside carry the same ids in
      // all five tanks. They must therefore be looked up through their tank, as TankPart does, and
      // not from the panel.
      s.Window(1, 0x1, t.tank, Shifted({785, 158, 1830, 308}, t.shift)).FrameHash(0x9583cba5u);
      s.ClientRect(Shifted({1497, 175, 1804, 294}, t.shift)).Word(2).Long(static_cast<int32_t>(0x213a4054u));
      s.Window(6, 0x1, 863490, Shifted({816, 182, 919, 284}, t.shift)).FrameHash(t.picture).End();
      s.Create(2, 0x1, kResearchPreviousId, Shifted({924, 191, 1007, 275}, t.shift))
          .Help(t.helpPrevious)
          .Help2(t.helpPrevious)
          .FrameHash(0x34f772e1u)
          .End();
      s.Create(2, 0x1, kResearchNextId, Shifted({1012, 191, 1096, 275}, t.shift))
          .Help(t.helpNext)
          .Help2(t.helpNext)
          .FrameHash(0x630c6a2au)
          .End();
      s.Create(9, 0x1, kResearchBarId, Shifted({1132, 179, 1497, 284}, t.shift)).Help(259).Help2(259).End();
      s.Create(6, 0x1, kResearchPumpId, Shifted({1555, 196, 1712, 264}, t.shift)).Help(260).Help2(260).FrameHash(0x7a6eb454u).End();
      s.End();
      const int16_t top = static_cast<int16_t>(178 + t.shift), bottom = static_cast<int16_t>(288 + t.shift);
      s.Create(3, 0x61, t.slider, {472, top, 769, bottom}).Help(t.sliderHelp).Help2(t.sliderHelp).FrameHash(0x023009e6u);
      s.ClientRect({532, static_cast<int16_t>(199 + t.shift), 714, static_cast<int16_t>(268 + t.shift)});
      s.Thumb({532, static_cast<int16_t>(199 + t.shift), 599, static_cast<int16_t>(268 + t.shift)}).FrameHash(0x86cb3e31u).End();
      s.End();
    }
    s.Create(3, 0x51, kResearchWorkLoadId, {234, 148, 464, 968}).Help(238).Help2(238).FrameHash(0xd454fa1au);
    s.ClientRect({273, 220, 330, 701});
    s.Thumb({267, 399, 334, 466}).FrameHash(0x86cb3e31u).End();
    s.Window(6, 0x1, kResearchLoadPictureId, {262, 760, 438, 936}).FrameHash(0x51cc34afu).End();
    // The gauge and the load picture sit inside the work-load slider, which is why they are
    // fetched through gResearchEffortBar.
    s.Window(9, 0x1, kResearchGaugeId, {354, 238, 422, 683}).End();
    s.End();
    // The id -1 comes back as the first value of message 256, where ResearchPanelMsg closes the
    // panel.
    s.Create(2, 0x1, -1, {1889, 844, 1972, 927}).Help(1).Help2(1).FrameHash(0x14a7e48bu).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// Setting the sliders from the lab's own values must not feed back into the lab: the slider's value
// is rounded down and would lower the work load each time.
bool gResearchSettingSlider = false;

// The flag makes ResearchPanelMsg drop the 2048 messages that arrive during SetValue. It covers
// only that call, and a message delivered later would still reach DoScroll.
void SetSliderQuietly(InterfaceWindow* slider, int32_t value) {
  if (!slider) return;
  gResearchSettingSlider = true;
  slider->SetValue(value);
  gResearchSettingSlider = false;
}

InterfaceWindow* TankPart(int32_t category, int32_t id) {
  InterfaceWindow* tank = ResearchTank(category);
  return tank ? tank->GetWindow(id) : nullptr;
}

// The extra parameters are pointer slots used here as plain integers. In a tank, slot 0 is the
// pump's position in frames times 65536, slot 1 the tick of the last change, slot 2 the rate and
// slot 3 the pump state.
intptr_t Param(InterfaceWindow* w, int16_t i) { return reinterpret_cast<intptr_t>(w->getExtraParam(i)); }
void SetParam(InterfaceWindow* w, int16_t i, intptr_t v) { w->setExtraParam(i, reinterpret_cast<void*>(v)); }

void ShowPumpFrame(InterfaceWindow* tank, int32_t frame) {
  if (InterfaceWindow* pump = tank->GetWindow(kResearchPumpId)) pump->SetValue(frame);
}

// Turns the percentage still to do into a fill of 0 to 1024: with 25 remaining, 75 * 1024 / 100
// gives 768.
void SetProgressBar(int32_t category) {
  InterfaceWindow* bar = TankPart(category, kResearchBarId);
  CResearchLab* lab = ResearchLab();
  if (!bar || !lab) return;
  const int32_t remaining = static_cast<int32_t>(lab->GetRemainingPoints(category));
  bar->SetValue((100 - remaining) * 1024 / 100);
}

void SetAllProgressBars() {
  for (int32_t c : kCategoryOrder) SetProgressBar(c);
}

// A category without a project counts as speed 0 whatever the lab reports, so its pump runs down
// and it adds nothing to the sound's average.
uint32_t SpeedOf(int32_t category) {
  CResearchLab* lab = ResearchLab();
  if (!lab || lab->GetCurrentProject(category) == 0) return 0;
  return lab->GetResearchSpeed(category);
}

}  // namespace

// The pump's frames fall into three runs: 0 to 31 loop while pumping, 32 to 47 play once when
// stopping, 48 to 63 play once when starting. This function only picks the run and the rate;
// AnimatingPumpMsg moves through the frames.
void SpeedTimerFudge(InterfaceWindow* tank, uint32_t speed) {
  if (!tank) return;
  const intptr_t state = Param(tank, 3);
  if (speed > 0) {
    // Only a pump at rest or running down is started. Without this test each speed change would
    // throw a working pump back to frame 48.
    if (state == kPumpIdle || state == kPumpStopping) {
      SetParam(tank, 1, static_cast<intptr_t>(IveGotTicks()));
      SetParam(tank, 3, kPumpStarting);
      SetParam(tank, 0, static_cast<intptr_t>(48) << 16);
      ShowPumpFrame(tank, 48);
    }
    // The rate is a fraction of 65536, and the 20 added keeps a slow pump visibly moving. Speed 30
    // gives 50 * 65536 / 100 = 32768, and as a step adds twice the rate, that is one frame per
    // step.
    SetParam(tank, 2, static_cast<intptr_t>((static_cast<int64_t>(speed) + 20) * 65536 / 100));
  } else if (state == kPumpPumping || state == kPumpStarting) {
    // The rate is left as it was, because the stopping run still needs it to reach its last frame;
    // a rate of 0 would hold the pump at frame 32.
    SetParam(tank, 3, kPumpStopping);
    SetParam(tank, 0, static_cast<intptr_t>(32) << 16);
    ShowPumpFrame(tank, 32);
  }
}

namespace {

// Writes the project's name and estimated cost on the tank's bar, or text row 185 when the ride
// database does not know the project. A missing lab counts as project 0.
void NameWindow(int32_t category) {
  InterfaceWindow* bar = TankPart(category, kResearchBarId);
  CResearchLab* lab = ResearchLab();
  if (!bar) return;
  const ObjectId project = lab ? lab->GetCurrentProject(category) : 0;
  char16_t text[128] = {};
  XnITable* table = gText.mUIText();
  if (!gRideDatabase.GetRideInfo(project)) {
    if (table) table->FormatString(text, 128, 185, static_cast<XnVTag*>(nullptr));
    bar->SetClientDrawText(text);
    // When the project is 0, SpeedOf yields 0 and this call sends the tank's pump into its
    // stopping run.
    ResearchSpeed(category);
    return;
  }
  char16_t name[67] = {};
  gRideDatabase.GetTypeName(project, name, 67);
  if (table) {
    XnUniStringVTag n(14, name);
    XnIntegerVTag cost(13, lab->GetEstimatedCostForCurrentProject(category));
    table->FormatString(text, 128, 446, static_cast<XnVTag*>(&n), static_cast<XnVTag*>(&cost), static_cast<XnVTag*>(nullptr));
  }
  bar->SetClientDrawText(text);
}

// Gives the tank its category handler and puts the pump at rest on frame 48, the frame where the
// starting run begins, so that the first start does not jump.
void SetUpBar(InterfaceWindow* tank, UIWindowCallback handler) {
  if (!tank) return;
  tank->SetCallbackFunction(handler);
  SetParam(tank, 3, kPumpIdle);
  ShowPumpFrame(tank, 48);
  if (InterfaceWindow* bar = tank->GetWindow(kResearchBarId)) {
    bar->SetDrawObject(UIMain_NewHGradient(kResearchMeshes[1]));
    bar->SetClientDrawObject(new InterfaceTextObjectSprite);
    bar->SetFontJust(1, 1);
    bar->SetFontWrap(1, 1);
    bar->SetFont(GetFontTableEntry(gResearchFontIndex));
    bar->SetFontColour(224, 86, 86, 255);
  }
}

// Reads the abilities again and moves the work-load slider to fit the new gauge. The lab's work
// load stays the same; only the slider position that stands for it changes. Without a lab the load
// counts as 70, the lowest.
void RefreshGauge() {
  CParkAnalyser* analyser = ParkAnalyser();
  gResearchMaxAbility = analyser ? analyser->MaxResearcherAbility() : 0;
  gResearchCurrentAbility = analyser ? analyser->CurrentResearcherAbility() : 0;
  gResearchGaugeValue = ResearchGaugeValue(gResearchCurrentAbility, gResearchMaxAbility);
  if (!gResearchPanel) return;
  if (InterfaceWindow* gauge = gResearchEffortBar ? gResearchEffortBar->GetWindow(kResearchGaugeId) : nullptr)
    gauge->SetValue(gResearchGaugeValue);
  CResearchLab* lab = ResearchLab();
  const int32_t load = lab ? static_cast<int32_t>(lab->mWorkLoad) : 70;
  // The slider is set quietly, so the lab's work load does not go through the slider's rounding
  // and come back lower; its picture is set here from the load itself, as a move would set it.
  SetSliderQuietly(gResearchEffortBar, ResearchSliderForLoad(gResearchGaugeValue, load));
  // Five picture frames cover the loads 70 to 100: 70 gives frame 0, 85 gives 2 and 100 gives 4.
  if (InterfaceWindow* picture = gResearchEffortBar ? gResearchEffortBar->GetWindow(kResearchLoadPictureId) : nullptr)
    picture->SetValue((load - 70) / 7);
}

// Fills the windows from the lab. It needs gResearchPanel set and the sliders' ranges in place,
// and it ends the building phase before it starts the pumps.
void InitAll() {
  for (int32_t c : kCategoryOrder) NameWindow(c);
  SetAllProgressBars();
  if (CResearchLab* lab = ResearchLab())
    for (int32_t c : kCategoryOrder) SetSliderQuietly(ResearchEffortSlider(c), static_cast<int32_t>(lab->GetEffort(c)));
  gResearchPanelMade = 0;
  ResearchSpeed(-1);
}

// Takes a slider's id and new value. An effort slider goes to the lab unchanged, the work-load
// slider is converted first, and any other slider only drives the scroll sound.
void DoScroll(int32_t slider, int32_t value) {
  CResearchLab* lab = ResearchLab();
  for (const Tank& t : kTanks) {
    if (t.slider != slider) continue;
    if (lab) lab->SetEffort(t.category, static_cast<uint32_t>(value));
    if (!gResearchPanelMade) ResearchSpeed(-1);
    if (gResearchScrollSound) {
      SOUND_SetParamValue(gResearchScrollSound, 11, static_cast<uint32_t>(value));
      SOUND_SetParamValue(gResearchScrollSound, 10, static_cast<uint32_t>(value));
    }
    return;
  }
  if (slider == kResearchWorkLoadId) {
    // The slider may be dragged past what the researchers can do. It is put back at the gauge
    // quietly, so the correction does not come in here as a second move.
    if (value > gResearchGaugeValue) {
      value = gResearchGaugeValue;
      SetSliderQuietly(gResearchEffortBar, value);
    }
    const int32_t load = ResearchLoadForSlider(value, gResearchGaugeValue);
    if (lab) lab->SetWorkLoad(static_cast<uint32_t>(load));
    if (!gResearchPanelMade) ResearchSpeed(-1);
    SetAllProgressBars();
    if (gResearchEffortBar)
      if (InterfaceWindow* picture = gResearchEffortBar->GetWindow(kResearchLoadPictureId)) picture->SetValue((load - 70) / 7);
    for (uint32_t sound : {gResearchSoundA, gResearchSoundB}) {
      if (!sound) continue;
      // Scales the slider to a percentage for the two looping sounds: 512 gives 50, and the
      // slider's top of 1023 gives 99.
      SOUND_SetParamValue(sound, 12, static_cast<uint32_t>(value * 100 / 1024));
      SOUND_SetParamValue(sound, 13, static_cast<uint32_t>(value * 100 / 1024));
    }
    return;
  }
  if (gResearchScrollSound) {
    SOUND_SetParamValue(gResearchScrollSound, 11, static_cast<uint32_t>(value));
    SOUND_SetParamValue(gResearchScrollSound, 10, static_cast<uint32_t>(value));
  }
}

// Drops the stored pointer as the slider goes away, so later calls find null instead of a dead
// window. The default handling follows in either case.
int32_t StoreTankMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20 && window == gResearchEffortBar) gResearchEffortBar = nullptr;
  return UI_DefaultScrollBarCallback(window, message, first, second);
}

// The pace of each tank's pump: microseconds of the last on-frame message and the carried fraction.
struct PumpPace {
  uint64_t last = 0;
  double fraction = 0;
};
PumpPace gPumpPace[5];

// Returns how many animation steps of 31 ms have passed, so the pumps keep their pace at any frame
// rate. 50 ms is 1.61 steps: one is played and 0.61 carried, and the next 50 ms then make 2.23,
// giving two.
int32_t PaceSteps(PumpPace& pace) {
  const uint64_t now = gUIAbsoluteClock();
  int32_t steps;
  // The first call, a clock that went back and a gap of more than 250 ms all count as a single
  // step. A long pause would otherwise be played back as a burst of frames.
  if (pace.last == 0 || now < pace.last || now - pace.last > 250000) {
    steps = 1;
    pace.fraction = 0;
  } else {
    const double total = static_cast<double>(now - pace.last) / 31000.0 + pace.fraction;
    steps = static_cast<int32_t>(total);
    pace.fraction = total - steps;
  }
  pace.last = now;
  return steps;
}

// Message 256 changes the lab's project, and any id but the previous button's steps forward. The
// name and bar are redrawn after the lab has changed, since both read from it.
int32_t TankMsg(int32_t category, InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 256) {
    if (CResearchLab* lab = ResearchLab()) {
      if (first == kResearchPreviousId)
        lab->PreviousProject(category);
      else
        lab->NextProject(category);
    }
    NameWindow(category);
    SetProgressBar(category);
  }
  return AnimatingPumpMsg(window, message, first, second);
}

}  // namespace

// Adds a third of what the ability lacks to 100 and scales the sum by the maximum. With 40 of 100
// that is 40 + 20 = 60, which gives 614.
int32_t ResearchGaugeValue(int32_t current, int32_t maximum) {
  // No researchers' ability to measure against: the gauge is empty rather than a division by zero.
  if (maximum <= 0) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(current + (100 - current) / 3) * 1024) / maximum);
}

// Maps loads 70 to 100 onto 0 to the gauge, rounding down. Under a gauge of 614 a load of 86 gives
// 327, which ResearchLoadForSlider turns back into 85; SetSliderQuietly exists for that loss.
int32_t ResearchSliderForLoad(int32_t gauge, int32_t workLoad) { return gauge * (workLoad - 70) / 30; }

int32_t ResearchLoadForSlider(int32_t value, int32_t gauge) {
  // An empty gauge leaves the lab at its lowest work load.
  if (gauge <= 0) return 70;
  // A value equal to the gauge gives 100. A greater one would go beyond 100, so DoScroll clamps
  // the value before it calls.
  return 70 + value * 30 / gauge;
}

InterfaceWindow* ResearchTank(int32_t category) {
  const Tank* t = TankOfCategory(category);
  return gResearchPanel && t ? gResearchPanel->GetWindow(t->tank) : nullptr;
}

InterfaceWindow* ResearchEffortSlider(int32_t category) {
  const Tank* t = TankOfCategory(category);
  return gResearchPanel && t ? gResearchPanel->GetWindow(t->slider) : nullptr;
}

// Passes the lab's speed to one tank's pump, or to all of them for -1. The sum runs over the five
// tanks in both cases, as the sound follows their average.
void ResearchSpeed(int32_t category) {
  uint32_t sum = 0;
  for (const Tank& t : kTanks) {
    const uint32_t speed = SpeedOf(t.category);
    sum += speed;
    if (category == -1 || category == t.category) SpeedTimerFudge(ResearchTank(t.category), speed);
  }
  if (gResearchSoundA) SOUND_SetParamValue(gResearchSoundA, 18, sum / 5);
}

// Moves a tank's pump on with message 30, then passes the message to the default handler like any
// other. The state decides where the frames wrap or end.
int32_t AnimatingPumpMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 30) {
    int32_t index = 0;
    for (int32_t i = 0; i < 5; ++i)
      if (kTanks[i].tank == window->GetID()) index = i;
    // Called for an idle pump too, so that its clock stays fresh and a later start does not count
    // the time spent at rest.
    const int32_t steps = PaceSteps(gPumpPace[index]);
    intptr_t state = Param(window, 3);
    int64_t position = Param(window, 0);
    const int64_t rate = Param(window, 2);
    if (state != kPumpIdle && steps > 0) {
      for (int32_t i = 0; i < steps; ++i) {
        position += 2 * rate;
        const int64_t frame = position >> 16;
        if (state == kPumpPumping && frame > 31) {
          position = 0;
        } else if (state == kPumpStopping && frame > 47) {
          // The stopping run is over. The position is parked at frame 48, ready for the next
          // start, and the remaining steps are dropped.
          state = kPumpIdle;
          position = static_cast<int64_t>(48) << 16;
          break;
        } else if (state == kPumpStarting && frame > 63) {
          // The starting run leads straight into the pumping loop at frame 0.
          state = kPumpPumping;
          position = 0;
        }
      }
      SetParam(window, 3, state);
      ShowPumpFrame(window, static_cast<int32_t>(position >> 16));
      SetParam(window, 0, static_cast<intptr_t>(position));
      SetParam(window, 1, static_cast<intptr_t>(IveGotTicks()));
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Does nothing under a main menu or when the panel is already open, so there is at most one panel.
void CreateResearchPanel() {
  if (MainMenuUp() || gResearchPanel) return;
  UIMain_CheckPanel();
  dlgboxparams box;
  box.font = 4;
  char16_t text[512] = {};
  // Game type 2, a missing world or a park without a researcher gets a dialog instead of the
  // panel, with text row 468 for game type 2 and 467 otherwise.
  if (gGameType == 2 || !gWorld || gWorld->mFirstResearcher == 0) {
    UI_TableRow("mUIText", gGameType == 2 ? 468 : 467, text, 512);
    box.text = text;
    UI_DialogBox(box, kDlgExit, nullptr, kDlgHidden, nullptr, kDlgHidden, nullptr, false);
    return;
  }
  if (!gGameWindow) return;
  const std::vector<int16_t>& script = ResearchPanelScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), ResearchPanelMsg);
  if (!panel) return;
  // Set before the setup below, because RefreshGauge and InitAll find their windows through it.
  gResearchPanel = panel;
  UIMain_SetPanel(panel);
  gResearchPanelMade = 1;
  gResearchSoundA = SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[0]), 154, 0, 0, 0);
  gResearchSoundB = SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[0]), 155, 0, 0, 0);
  // Forgets the clock of an earlier opening, so each pump begins with a single step.
  for (PumpPace& pace : gPumpPace) pace = PumpPace{};
  gResearchEffortBar = static_cast<InterfaceScrollBar*>(panel->GetWindow(kResearchWorkLoadId));
  if (gResearchEffortBar) {
    gResearchEffortBar->SetCallbackFunction(StoreTankMsg);
    gResearchEffortBar->SetMinMax(0, 1023);
    if (InterfaceWindow* gauge = gResearchEffortBar->GetWindow(kResearchGaugeId)) {
      gauge->SetClientDrawObject(UIMain_NewVGradient(kResearchMeshes[0]));
      // A passing value; RefreshGauge below replaces it with the real gauge.
      gauge->SetValue(500);
    }
  }
  for (const Tank& t : kTanks) {
    // The range is the lab's own effort scale of 0 to 100, so DoScroll and InitAll pass the values
    // on without converting them.
    if (auto* slider = static_cast<InterfaceScrollBar*>(panel->GetWindow(t.slider))) slider->SetMinMax(0, 100);
    SetUpBar(panel->GetWindow(t.tank), t.handler);
  }
  RefreshGauge();
  InitAll();
  UIMain_AdvisorMessage(200);
}

// Only asks the window to close. The pointers and sounds are cleared when message 20 arrives.
void RemoveResearchPanel() {
  if (gResearchPanel) UI_SendMessage(gResearchPanel, 4, 0, 0);
}

// Moves an inactive category on to its next project even while the panel is closed; only the
// redrawing needs the panel.
void ResearchPanelCategoryComplete(int32_t category) {
  CResearchLab* lab = ResearchLab();
  if (!lab) return;
  if (!lab->IsCategoryActive(category)) lab->NextProject(category);
  if (gResearchPanel) {
    NameWindow(category);
    SetProgressBar(category);
  }
}

int32_t ResearchPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 16:
      SetAllProgressBars();
      break;
    case 20:
      // Only the panel's own end may clear the globals; message 20 for another window goes on to
      // the default handling.
      if (window != gResearchPanel) break;
      gResearchPanel = nullptr;
      gResearchEffortBar = nullptr;
      // The handles are zeroed after stopping, because the other functions take a nonzero handle
      // for a playing sound.
      for (uint32_t* sound : {&gResearchSoundA, &gResearchSoundB, &gResearchScrollSound}) {
        if (*sound) SOUND_StopSoundEffect(*sound);
        *sound = 0;
      }
      UIMain_CancelAdvisorMessage(200);
      break;
    case 21:
      if (window->setAnimTimer(kTimer, 1000)) window->startAnimTimer(kTimer);
      {
        // The title window has no text object of its own: the panels' shared title gives it one.
        char16_t text[256] = {};
        UI_TableRow("mUIText", 184, text, 256);
        UIMain_SetTitleText(window, 863488, text);
      }
      break;
    case 30: {
      CParkAnalyser* analyser = ParkAnalyser();
      const int32_t current = analyser ? analyser->CurrentResearcherAbility() : 0;
      // RefreshGauge stores the new ability, so the two figures agree again and the work is not
      // repeated on the next frame.
      if (current != gResearchCurrentAbility) RefreshGauge();
      break;
    }
    case 256:
      if (first == -1 || first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    case 2048:
      // Moves made by SetSliderQuietly stop here and do not reach the lab.
      if (!gResearchSettingSlider) DoScroll(first, second);
      break;
    case 2049:
      // The work-load slider starts no scroll sound, as DoScroll already lets it steer the two
      // looping sounds.
      if (first != kResearchWorkLoadId) {
        gResearchScrollSound = SOUND_SendEvent(0, static_cast<uint32_t>(gSoundBanks[0]), 156, 0, 0, 0);
        if (gResearchScrollSound) {
          SOUND_SetParamValue(gResearchScrollSound, 11, static_cast<uint32_t>(second));
          SOUND_SetParamValue(gResearchScrollSound, 10, static_cast<uint32_t>(second));
        }
      }
      break;
    case 2050:
      if (gResearchScrollSound) SOUND_FadeSoundEffect(gResearchScrollSound);
      // The fading sound is given up at once, so a later move does not steer it and closing the
      // panel does not stop it again.
      gResearchScrollSound = 0;
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kResearchLayoutNote{"research", [] {
  return std::vector<std::vector<int16_t>>{
      ResearchPanelScript()};
}};
