/*
 * Builds and runs the park status panel: a graph of five monthly series, two happiness meters,
 * three thought pictures and two visitor counts. CreateParkStatusPanel builds the windows from a
 * table, dresses them and starts a timer. Each tick refreshes the counts, meters and thoughts,
 * while the graph is redrawn on a button press or a date change. The figures come from
 * ParkAnalyser, which may answer null. The chosen series and span live in globals that closing
 * leaves alone, so the panel reopens with the same graph.
 */
#include "game/panels/park_status_panel.h"

#include <iterator>
#include <vector>

#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/panels/dialogs.h"
#include "game/panels/finance_panel.h"
#include "game/panels/help_window.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"

InterfaceWindow* gParkStatusPanel = nullptr;
// One bit for each series switched on: 0x05 draws the arrivals (0x01) and the stay length (0x04).
uint32_t gParkStatusFlags = 0;
// The chosen span, 0 to 2: an index into kSpanButtons and the argument of SpanMonths.
int32_t gParkStatusRange = 0;
CUIGrapher gParkStatusGrapher;
// The counts last written to the windows; -1 forces the next ShowCounts to write.
int32_t gParkStatusLastInPark = -1, gParkStatusLastTotal = -1;

namespace {

// One line of the graph: its flag bit, button, label row and colour. The pointer to member lets
// the loops below reach each integer history without a switch.
struct ParkSeries {
  uint32_t bit;
  int32_t button;
  int32_t label;
  CHistory<int, 144> CParkAnalyser::*history;  // null for the happiness, a float series
  uint8_t red, green, blue;
};
const ParkSeries kParkSeries[] = {
    {0x01, 4876476, 152, &CParkAnalyser::mMonthlyArrivals, 255, 0, 255},
    {0x02, 4876477, 153, nullptr, 255, 0, 0},
    {0x04, 4876478, 154, &CParkAnalyser::mMonthlyStayLength, 0, 189, 236},
    {0x08, 4876479, 151, &CParkAnalyser::mMonthlyVisitorsInPark, 255, 255, 0},
    {0x10, 4876480, 155, &CParkAnalyser::mMonthlyParkRating, 255, 144, 0},
};
constexpr int32_t kParkStatusAdvice = 199;
// The position here is the span, not the order of the ids: 4876483 is span 0 and 4876482 is span
// 2. kSpanLabels goes by the same index.
const int32_t kSpanButtons[3] = {4876483, 4876484, 4876482};
const int32_t kSpanLabels[3] = {362, 363, 364};
// The first dominant thought goes to the rightmost picture, 4876500, and the third to the
// leftmost.
const int32_t kThoughtPictures[3] = {4876500, 4876499, 4876498};

// The depth column alone makes the tree, so moving a row can change its parent. Rectangles share
// one coordinate space instead of being relative to the parent: the graph box starts at 269,158
// and its first button at 287,170.
const PanelRow kParkStatusRows[] = {
    {0, 4876474, 1, 0x1, {208, 30, 1840, 1007}, -1, -1, 0xf76e4349},
    {1, 4876485, 1, 0x1, {736, 74, 1208, 153}},
    {1, -1, 2, 0x1, {1711, 820, 1794, 903}, 1, -1, 0x14a7e48b},
    {1, 4876475, 1, 0x1, {269, 158, 1648, 806}, -1, -1, 0x9456385c, nullptr, {744, 256, 1634, 783}},
    {2, 4876479, 2, 0x11, {287, 170, 729, 241}, 178, 542, 0xd10c1810, nullptr, {300, 184, 715, 228}},
    {2, 4876476, 2, 0x11, {287, 246, 729, 316}, 179, 543, 0xd10c189d, nullptr, {300, 258, 715, 303}},
    {2, 4876477, 2, 0x11, {287, 321, 729, 392}, 180, 544, 0xd10c186e, nullptr, {300, 335, 715, 380}},
    {2, 4876478, 2, 0x11, {287, 397, 729, 468}, 181, 545, 0xd10c18fb, nullptr, {300, 410, 715, 455}},
    {2, 4876480, 2, 0x11, {287, 473, 729, 543}, 182, 546, 0xd10c18cc, nullptr, {300, 486, 715, 531}},
    {2, 4876481, 8, 0x11, {804, 170, 1588, 241}},
    {3, 4876483, 2, 0x11, {804, 170, 1062, 241}, 183, -1, 0xbb08595c},
    {3, 4876484, 2, 0x11, {1067, 170, 1325, 241}, 184, -1, 0xbb08595c},
    {3, 4876482, 2, 0x11, {1330, 170, 1588, 241}, 185, -1, 0xbb08595c},
    {1, 4876486, 2, 0x1, {1688, 360, 1790, 462}, 189, -1, 0x1552035e},
    {1, 4876487, 2, 0x1, {1688, 467, 1790, 570}, 188, -1, 0xb40d8750},
    {1, 4876488, 2, 0x1, {1688, 575, 1790, 677}, 190, -1, 0xcdda680f},
    {1, 4876489, 1, 0x1, {935, 812, 1647, 952}, -1, -1, 0x9b7c3c40},
    {2, 4876491, 1, 0x1, {957, 831, 1377, 876}},
    {2, 4876492, 1, 0x1, {1395, 831, 1631, 876}},
    {2, 4876493, 1, 0x1, {957, 885, 1377, 929}},
    {2, 4876490, 1, 0x1, {1395, 885, 1631, 929}},
    {1, 4876494, 1, 0x3, {291, 740, 673, 785}},
    {1, 4876496, 9, 0x1, {269, 812, 909, 952}, 187, -1, 0x9b7c3c40, nullptr, {314, 840, 864, 923}},
    {1, 4876495, 9, 0x3, {314, 840, 864, 923}},
    {1, 4876497, 1, 0x1, {269, 633, 694, 806}, 186, -1, 0x84749f32},
    {2, 4876498, 6, 0x1, {305, 646, 409, 726}, -1, -1, 0x50844a39},
    {2, 4876499, 6, 0x1, {432, 646, 536, 726}, -1, -1, 0x50844a39},
    {2, 4876500, 6, 0x1, {562, 646, 666, 726}, -1, -1, 0x50844a39},
};

const std::vector<int16_t>& ParkStatusScript() {
  // Encoded on the first call and kept, so the panel and the layout note at the end share one
  // copy.
  static const std::vector<int16_t> words = PanelRowsScript(kParkStatusRows, std::size(kParkStatusRows));
  return words;
}

void DrawSeries(CUIGrapher* grapher, CParkAnalyser* analyser, const ParkSeries& s) {
  const XnColour colour = GraphColour(s.red, s.green, s.blue);
  if (s.history)
    GraphLine(grapher, analyser->*(s.history), colour, 1, gParkStatusRange);
  else
    GraphLine(grapher, analyser->mMonthlyHappiness, colour, 1, gParkStatusRange);
}

void SetParkStatusXRange() {
  const int32_t months = SpanMonths(gParkStatusRange);
  // With 12 months the axis runs from 0 to 11.
  gParkStatusGrapher.SetXRange(0, months - 1, months);
}

void RedrawParkStatus(InterfaceWindow* graph) {
  // The top of the scale depends on the flags and the span, so both must be changed before this
  // call.
  gParkStatusGrapher.SetYRange(0, ParkStatusMaxValue(), 10);
  DrawMeGraph(graph, &gParkStatusGrapher, ParkInfoLines);
}

void SetMeter() {
  if (!gParkStatusPanel) return;
  CParkAnalyser* analyser = ParkAnalyser();
  int32_t unhappy = 0, happy = 0;
  // Without an analyser both percentages are 0, which gives 0 for the unhappy bar and 1024 for the
  // happy one.
  ParkStatusMeterValues(analyser ? analyser->PercentageOfVisitorsWithHappinessUnder(33) : 0,
                        analyser ? analyser->PercentageOfVisitorsWithHappinessOver(66) : 0, &unhappy, &happy);
  if (InterfaceWindow* bar = gParkStatusPanel->GetWindow(kParkStatusUnhappyId)) bar->SetValue(unhappy);
  if (InterfaceWindow* bar = gParkStatusPanel->GetWindow(kParkStatusHappyId)) bar->SetValue(happy);
}

void ShowCounts() {
  if (!gParkStatusPanel) return;
  CParkAnalyser* analyser = ParkAnalyser();
  const int32_t inPark = analyser ? analyser->NumberOfVisitorsInPark() : 0;
  const int32_t total = analyser ? analyser->NumberOfVisitorsSinceBeginning() : 0;
  InterfaceWindow* box = gParkStatusPanel->GetWindow(4876489);
  // The window is written only when its count changed, since this runs at each timer tick.
  if (inPark != gParkStatusLastInPark) {
    gParkStatusLastInPark = inPark;
    if (InterfaceWindow* w = box ? box->GetWindow(kParkStatusInParkId) : nullptr) w->SetValue(inPark);
  }
  if (total != gParkStatusLastTotal) {
    gParkStatusLastTotal = total;
    if (InterfaceWindow* w = box ? box->GetWindow(kParkStatusSinceId) : nullptr) w->SetValue(total);
  }
}

void DressLabel(InterfaceWindow* window, int32_t row) {
  // A missing window is fine here: PanelDressText then deletes the new object.
  PanelDressText(window, new InterfaceTextObjectSprite, 6, 1, 1, 0, 0, 0, row);
}

}  // namespace

void ParkStatusMeterValues(int32_t unhappyPercent, int32_t happyPercent, int32_t* unhappy, int32_t* happy) {
  // 25 percent gives 25 * 1024 / 100 = 256.
  if (unhappy) *unhappy = unhappyPercent * 1024 / 100;
  // The happy bar's value runs backwards: 25 percent happy gives 75 * 1024 / 100 = 768, and 100
  // percent gives 0.
  if (happy) *happy = (100 - happyPercent) * 1024 / 100;
}

int32_t ParkStatusMaxValue() {
  // One maximum passes through each series that is on, so the lines share one scale. It stays 0
  // when none is on.
  int32_t maximum = 0;
  CParkAnalyser* analyser = ParkAnalyser();
  if (!analyser) return 0;
  for (const ParkSeries& s : kParkSeries) {
    if (!(gParkStatusFlags & s.bit)) continue;
    if (s.history)
      MaxAnalyserValue(analyser->*(s.history), maximum, gParkStatusRange);
    else
      MaxAnalyserValue(analyser->mMonthlyHappiness, maximum, gParkStatusRange);
  }
  return maximum;
}

// Handed to DrawMeGraph as the function that draws the lines; they come in table order.
void ParkInfoLines(CUIGrapher* grapher) {
  CParkAnalyser* analyser = ParkAnalyser();
  if (!analyser) return;
  for (const ParkSeries& s : kParkSeries)
    if (gParkStatusFlags & s.bit) DrawSeries(grapher, analyser, s);
}

void DoDominantThoughts() {
  if (!gParkStatusPanel) return;
  InterfaceWindow* box = gParkStatusPanel->GetWindow(4876497);
  // 23 lies outside the 1 to 22 that have a picture, so without an analyser the three pictures are
  // hidden.
  uint8_t thoughts[3] = {23, 23, 23};
  if (CParkAnalyser* analyser = ParkAnalyser())
    analyser->GetThreeMostDominantThoughts(&thoughts[0], &thoughts[1], &thoughts[2]);
  for (int i = 0; i < 3; ++i) {
    InterfaceWindow* picture = box ? box->GetWindow(kThoughtPictures[i]) : nullptr;
    if (!picture) continue;
    if (thoughts[i] >= 1 && thoughts[i] <= 22) {
      // Thoughts count from 1 and picture values from 0: thought 5 shows value 4, and ThoughtMsg
      // adds the 1 back.
      picture->SetValue(thoughts[i] - 1);
      picture->Show(1);
    } else {
      picture->Show(0);
    }
  }
}

void CreateParkStatusPanel() {
  // An open panel is kept as it is, and nothing can be built before the game window exists.
  if (gParkStatusPanel || !gGameWindow) return;
  UIMain_CheckPanel();
  SetLastPanel(2, 3);
  const std::vector<int16_t>& script = ParkStatusScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), ParkStatusPanelMsg);
  if (!panel) return;
  gParkStatusPanel = panel;
  UIMain_SetPanel(panel);
  // The timer sends message 16 to ParkStatusPanelMsg, which refreshes the figures; it is started
  // only if it could be set.
  if (panel->setAnimTimer(kParkStatusTimer, 1000)) panel->startAnimTimer(kParkStatusTimer);
  DressLabel(panel->GetWindow(4876494), 156);
  if (InterfaceWindow* box = panel->GetWindow(4876497))
    for (int32_t id : kThoughtPictures)
      if (InterfaceWindow* picture = box->GetWindow(id)) picture->SetCallbackFunction(ThoughtMsg);
  DoDominantThoughts();

  if (InterfaceWindow* graph = panel->GetWindow(kParkStatusGraphId)) {
    graph->SetClientDrawObject(new InterfaceDrawObjectSprite);
    // From here the graph box handles its own drawing and the presses of the series and span
    // buttons.
    graph->SetCallbackFunction(GraphPanelMsg);
    // The span buttons sit inside a group within the graph, so PanelFind searches the whole
    // subtree for them.
    for (int span = 0; span < 3; ++span) DressLabel(PanelFind(graph, kSpanButtons[span]), kSpanLabels[span]);
    // The kind is checked before the cast: 8 is the group's kind in the table, as 2 is a button's
    // below.
    if (InterfaceWindow* group = graph->GetWindow(kParkStatusSpanGroupId); group && group->WhatAmI() == 8) {
      // A span outside 0 to 2 selects the first button, without changing gParkStatusRange.
      const int32_t range = gParkStatusRange >= 0 && gParkStatusRange < 3 ? gParkStatusRange : 0;
      static_cast<InterfaceCheckButtons*>(group)->SetCurrent(kSpanButtons[range]);
    }
    for (const ParkSeries& s : kParkSeries) {
      InterfaceWindow* button = graph->GetWindow(s.button);
      DressLabel(button, s.label);
      // Presses the buttons of the series that were on when the panel was last closed, so they
      // agree with the flags.
      if (button && button->WhatAmI() == 2 && (gParkStatusFlags & s.bit))
        static_cast<InterfaceButton*>(button)->SetState(1, 1);
    }
  }

  if (InterfaceWindow* counts = panel->GetWindow(4876489)) {
    DressLabel(counts->GetWindow(4876491), 151);
    DressLabel(counts->GetWindow(4876493), 158);
    PanelDressValue(counts->GetWindow(kParkStatusInParkId), new InterfaceNumberTextObject, 6, 1, 0);
    PanelDressValue(counts->GetWindow(kParkStatusSinceId), new InterfaceNumberTextObject, 6, 1, 0);
  }
  // The new windows show 0. Without this reset, counts unchanged since the last opening would be
  // skipped and the zeros would stay.
  gParkStatusLastInPark = gParkStatusLastTotal = -1;
  ShowCounts();

  InterfaceWindow* unhappy = panel->GetWindow(kParkStatusUnhappyId);
  if (unhappy) {
    unhappy->SetClientDrawObject(new InterfaceDrawEngineHGradient("sad_undec.wct"));
    unhappy->SetValue(0);
  }
  if (InterfaceWindow* happy = panel->GetWindow(kParkStatusHappyId)) {
    happy->SetDrawObject(new InterfaceDrawEngineHGradient("hap.wct"));
    DressLabel(happy, 157);
    // The two bars cover the same area, so the happy one gets a depth two above the unhappy one's.
    if (unhappy) happy->setZ(static_cast<int16_t>(unhappy->mDepth + 2));
  }
  // Comes after both bars have their draw objects and replaces the starting 0 with the current
  // share.
  SetMeter();
  UIMain_AdvisorMessage(kParkStatusAdvice);
}

void RemoveParkStatusPanel() {
  // Closes by message 4, as message 5 and the exit button do. The global is cleared in the
  // handler's message 20, not here.
  if (gParkStatusPanel) UI_SendMessage(gParkStatusPanel, 4, 0, 0);
}

void UI_ParkStatusPanelDateChange(int) {
  if (!gParkStatusPanel) return;
  // The date itself is not used; the histories are simply read again. The counts and meters wait
  // for the timer.
  RedrawParkStatus(gParkStatusPanel->GetWindow(kParkStatusGraphId));
}

int32_t ParkStatusPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 16:
      // A tick for another timer, or for a window that is not the current panel, refreshes nothing
      // but still reaches the default handler.
      if (first == kParkStatusTimer && gParkStatusPanel == window) {
        ShowCounts();
        SetMeter();
        DoDominantThoughts();
      }
      break;
    case 20:
      // Compared first, so the end of some other window with this handler leaves the current
      // panel's pointer alone.
      if (gParkStatusPanel == window) gParkStatusPanel = nullptr;
      UIMain_CancelAdvisorMessage(kParkStatusAdvice);
      break;
    case 21:
      UIMain_SetTitleText(window, kParkStatusTitleId, PanelText(150));
      break;
    case 256:
      switch (first) {
        // The buttons handled here return at once, so the default handler does not see their
        // presses; other ids go on to it.
        case kParkStatusKidsButtonId: CreateAllKidsPanel(nullptr); return 0;
        case kParkStatusStaffButtonId: CreateAllStaffPanel(-1, nullptr); return 0;
        case kParkStatusItemsButtonId: CreateAllItemsPanel(-1, nullptr); return 0;
        case -1: UI_SendMessage(window, 4, 0, 0); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

int32_t GraphPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 21) {
    CoolRect client;
    window->GetClientRect(&client);
    const int32_t months = SpanMonths(gParkStatusRange);
    // Message 21 sets the grapher up anew from the current client rectangle, scale and span, and
    // the lines are then drawn into it.
    SetupGraph(&gParkStatusGrapher, client, 0, ParkStatusMaxValue(), 10, 0, months - 1, months);
    DrawMeGraph(window, &gParkStatusGrapher, ParkInfoLines);
  } else if (message == 256) {
    for (const ParkSeries& s : kParkSeries) {
      if (s.button != first) continue;
      // A second value of 1 switches the series on and another value switches it off. Either way
      // the redraw finds a new maximum, so the remaining lines may change scale.
      if (second == 1)
        gParkStatusFlags |= s.bit;
      else
        gParkStatusFlags &= ~s.bit;
      RedrawParkStatus(window);
    }
  } else if (message == 257) {
    for (int span = 0; span < 3; ++span) {
      if (kSpanButtons[span] != first) continue;
      gParkStatusRange = span;
      if (second == 1) {
        // Must come before the redraw, which sets the Y range but leaves the X range as it was.
        SetParkStatusXRange();
        RedrawParkStatus(window);
      }
    }
  }
  // The default handler still gets each message, including those acted on above.
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t ThoughtMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 12) {
    // The picture's own text goes to the strip; no help row is looked up after it.
    char16_t text[512];
    // The picture's value is the thought less 1, so value 4 reads row 5.
    UI_TableRow("mUIThoughts", window->GetValue() + 1, text, 512);
    SetHelpTextString(text);
    return -1;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Puts the shared state back to its start: no series on, the first span, and counts that will be
// written afresh. The panel pointer is not touched.
void __sinit_ui_parkStatus_cpp() {
  // The graph colours are made as each line is drawn.
  gParkStatusFlags = 0;
  gParkStatusRange = 0;
  gParkStatusLastInPark = gParkStatusLastTotal = -1;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kParkStatusLayoutNote{"park status", [] {
  return std::vector<std::vector<int16_t>>{
      ParkStatusScript()};
}};
