/*
 * Shows the park's monthly figures as coloured lines in a panel window and supplies graph helpers
 * that take any grapher and history. Button and span messages change two globals, the series flags
 * and the span, and each redraw reads both, fits the vertical range to the selected series and
 * draws through one shared grapher and one shared value buffer. The graph window's message 21 must
 * come before any redraw, as only it sets the drawing area. The flags and the span outlive the
 * panel, so a reopened panel shows the same choice.
 */
#include "game/panels/finance_panel.h"

#include <iterator>

#include "game/economy/park_analyser.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_Units.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/main_panel.h"
#include "game/panels/panel_rows.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/game_type.h"
#include "studio/draw/QdDraw.h"

// Set once the window is built and cleared on its message 20, so it also tells whether the panel
// is open.
InterfaceWindow* gFinanceGraphPanel = nullptr;
uint32_t gFinanceGraphFlags = 0;
int32_t gFinanceGraphMode = 0;
CUIGrapher gFinanceGrapher;

namespace {

// One line of the graph with its button, label, help rows and colour. The pointer to member lets
// the same loops read each series from whichever analyser is current.
struct FinanceSeries {
  uint32_t bit;
  int32_t button;
  int32_t label;
  int32_t help, helpOn;
  CHistory<int, 144> CParkAnalyser::*history;
  uint8_t red, green, blue;
};

// Lines are drawn in this order. Each bit must lie in kAmountBits or kFlowBits, and each button id
// and help pair must match its row in kFinanceRows.
const FinanceSeries kFinanceSeries[] = {
    {0x01, 74359, 162, 198, 206, &CParkAnalyser::mMonthlyBalance, 255, 255, 0},
    {0x02, 74363, 163, 199, 207, &CParkAnalyser::mMonthlyParkValue, 255, 0, 255},
    {0x04, 74361, 164, 200, 208, &CParkAnalyser::mMonthlyIncome, 255, 0, 0},
    {0x08, 74360, 165, 201, 209, &CParkAnalyser::mMonthlyAdmission, 0, 189, 236},
    {0x10, 74364, 166, 202, 210, &CParkAnalyser::mMonthlyShopTakings, 255, 144, 0},
    {0x20, 74365, 167, 203, 211, &CParkAnalyser::mMonthlySideshowTakings, 144, 211, 0},
    {0x40, 74362, 168, 204, 212, &CParkAnalyser::mMonthlyExpenditure, 255, 117, 117},
    {0x80, 74366, 169, 205, 213, &CParkAnalyser::mMonthlyWages, 149, 88, 210},
};
// The two masks share no bit and together cover all eight series (0x03 | 0xFC = 0xFF). A new
// series needs its bit added to one of them.
constexpr uint32_t kAmountBits = 0x03, kFlowBits = 0xFC;
constexpr int32_t kFinanceAdvice = 197;

const PanelRow kFinanceRows[] = {
    {0, 74352, 1, 0x1, {208, 30, 1840, 1007}, -1, -1, 0xf76e4349},
    {1, 74353, 1, 0x1, {789, 74, 1261, 153}},
    {1, 74354, 1, 0x1, {268, 199, 1648, 846}, -1, -1, 0x68bb7334, nullptr, {741, 291, 1638, 828}},
    {2, 74355, 8, 0x11, {792, 211, 1577, 281}},
    {3, 74357, 2, 0x11, {792, 211, 1050, 281}, 214, -1, 0xbb08595c},
    {3, 74358, 2, 0x11, {1055, 211, 1313, 281}, 215, -1, 0xbb08595c},
    {3, 74356, 2, 0x11, {1318, 211, 1577, 281}, 216, -1, 0xbb08595c},
    {2, 74359, 2, 0x11, {287, 211, 729, 281}, 198, 206, 0xd10c1810},
    {2, 74363, 2, 0x11, {287, 286, 729, 357}, 199, 207, 0xd10c189d},
    {2, 74361, 2, 0x11, {287, 382, 729, 452}, 200, 208, 0xd10c186e},
    {2, 74360, 2, 0x11, {287, 457, 729, 528}, 201, 209, 0xd10c18fb},
    {2, 74364, 2, 0x11, {287, 533, 729, 603}, 202, 210, 0xd10c18cc},
    {2, 74365, 2, 0x11, {287, 608, 729, 679}, 203, 211, 0xd10c1959},
    {2, 74362, 2, 0x11, {287, 684, 729, 754}, 204, 212, 0xd10c192a},
    {2, 74366, 2, 0x11, {287, 759, 729, 830}, 205, 213, 0xd10c19b7},
    {1, 74369, 2, 0x1, {1688, 360, 1790, 462}, 217, -1, 0x2b68915d},
    {1, 74368, 2, 0x1, {1688, 467, 1790, 570}, 218, -1, 0xec5faf42},
    {1, 74367, 2, 0x1, {1688, 575, 1790, 677}, 219, -1, 0xee3a66fe},
    {1, -2, 2, 0x1, {1711, 820, 1794, 903}, 1, -1, 0x16ac3f4f},
};

// The span buttons' ids and labels by span.
const int32_t kSpanButtons[3] = {74357, 74358, 74356};
const int32_t kSpanLabels[3] = {362, 363, 364};

// The words are built on the first call and kept, so the panel and the layout note at the end use
// the same script.
const std::vector<int16_t>& FinanceScript() {
  static const std::vector<int16_t> words = PanelRowsScript(kFinanceRows, std::size(kFinanceRows));
  return words;
}

// Uses the history's own conversion, so a plotted point and the maximum that scales it turn into
// whole numbers in the same way.
int32_t BufferValue(double v) {
  int32_t out = 0;
  history_detail::Convert(v, out);
  return out;
}

// The one series buffer every graph shares.
int32_t gGraphBuffer[160];

// Fills the buffer oldest first: slot i takes the value (count - i) * stride entries back, and the
// last slot takes the newest. With a 12-month span and a history reaching 5 back, count is 5 and
// six slots are filled, from 5 back down to 0 back. A value that cannot be read is plotted as 0.
template <typename T>
void GraphLineOf(CUIGrapher* grapher, const CHistory<T, 144>& history, const XnColour& colour, int32_t stride,
                 int32_t mode) {
  if (!grapher) return;
  const int32_t months = SpanMonths(mode);
  const int32_t held = history.HowFarBack();
  const int32_t count = months < held ? months : held;
  if (count < 0) return;
  // Runs to count inclusive. The longest span gives 145 values, which fit the 160 slots; a longer
  // span needs a larger buffer.
  for (int32_t i = 0; i <= count; ++i) {
    T v{};
    gGraphBuffer[i] = history.GetValue(v, (count - i) * stride) ? BufferValue(static_cast<double>(v)) : 0;
  }
  grapher->DrawGraph(gGraphBuffer, count, months, colour);
}

// Only ever raises maximum, so calling it for one series after another leaves the highest of them
// all. With maximum at 500, a series peaking at 300 changes nothing and one peaking at 800 makes
// it 800. A negative position or an unreadable value leaves it alone.
template <typename T>
void MaxOf(const CHistory<T, 144>& history, int32_t& maximum, int32_t mode) {
  const int32_t k = history.GetHighestValue(T{}, SpanMonths(mode));
  T v{};
  if (k < 0 || !history.GetValue(v, k)) return;
  const int32_t value = BufferValue(static_cast<double>(v));
  if (value > maximum) maximum = value;
}

CParkAnalyser* Analyser() { return ParkAnalyser(); }

// The kind is checked before the cast, so an id that belongs to another sort of window gives null
// instead of a wrongly typed pointer.
InterfaceButton* ButtonOf(int32_t id) {
  InterfaceWindow* w = PanelFind(gFinanceGraphPanel, id);
  return w && w->WhatAmI() == 2 ? static_cast<InterfaceButton*>(w) : nullptr;
}

// Null for an id that is no series button, which is how the graph's handler passes over other
// buttons.
const FinanceSeries* SeriesOf(int32_t button) {
  for (const FinanceSeries& s : kFinanceSeries)
    if (s.button == button) return &s;
  return nullptr;
}

// Handed to DrawMeGraph as its callback, so it runs while the graph's surface is QdDraw's current
// area.
void DrawFinanceLines(CUIGrapher* grapher) {
  CParkAnalyser* analyser = Analyser();
  if (!analyser) return;
  for (const FinanceSeries& s : kFinanceSeries)
    if (gFinanceGraphFlags & s.bit)
      GraphLine(grapher, analyser->*(s.history), GraphColour(s.red, s.green, s.blue), 1, gFinanceGraphMode);
}

// Months are numbered from 0: the 36-month span gives 0 to 35 in 36 steps. RedrawFinance sets only
// the vertical range, so a change of span must call this first.
void SetFinanceXRange() {
  const int32_t months = SpanMonths(gFinanceGraphMode);
  gFinanceGrapher.SetXRange(0, months - 1, months);
}

// The vertical range is worked out again each time because another selection, span or month can
// change the extremes. A null graph window is harmless here, as DrawMeGraph returns at once.
void RedrawFinance(InterfaceWindow* graph) {
  int32_t minimum = 0, maximum = 0;
  FinanceGraphRange(&minimum, &maximum);
  gFinanceGrapher.SetYRange(minimum, maximum, 10);
  DrawMeGraph(graph, &gFinanceGrapher, DrawFinanceLines);
}

void DressLabel(InterfaceWindow* button, int32_t row) {
  PanelDressText(button, new InterfaceTextObjectSprite, 11, 1, 1, 0, 0, 0, row);
}

}  // namespace

int32_t SpanMonths(int32_t mode) {
  switch (mode) {
    case 0: return 12;
    case 1: return 36;
    case 2: return 144;
    default: return 0;
  }
}

XnColour GraphColour(uint8_t red, uint8_t green, uint8_t blue) {
  XnColour c;
  c.alpha = 255;
  c.red = red;
  c.green = green;
  c.blue = blue;
  c.index = QdPalette_FindColour(_qdGlobalPalette, red, green, blue);
  return c;
}

// Turns interface units (2048 by 1536 for the whole screen) into pixels. On a 1024 by 768 screen a
// rectangle of 897 by 537 units becomes 448 by 268 pixels, fractions dropped, and the drawing area
// is set with 428 and 248 after the 20-pixel margin.
void SetupGraph(CUIGrapher* grapher, const CoolRect& units, int32_t yMin, int32_t yMax, int32_t ySteps, int32_t xMin,
                int32_t xMax, int32_t xSteps) {
  if (!grapher) return;
  const int32_t width = (int32_t{units.right} - units.left) * gUIRealScreenWidth / 2048;
  const int32_t height = (int32_t{units.bottom} - units.top) * gUIRealScreenHeight / 1536;
  grapher->SetDrawArea(4, 4, width - 20, height - 20);
  grapher->SetXAxisStyle(GraphColour(0, 200, 0));
  grapher->SetYAxisStyle(GraphColour(0, 200, 0));
  grapher->SetBGStyle(GraphColour(0, 0, 0));
  grapher->SetGridStyle(GraphColour(0, 100, 0));
  grapher->SetYRange(yMin, yMax, ySteps);
  grapher->SetXRange(xMin, xMax, xSteps);
}

// Paints back to front: black ground, grid, axes, then the callback's lines, so the lines end up
// on top. Nothing is drawn when the window gives no surface.
void DrawMeGraph(InterfaceWindow* window, CUIGrapher* grapher, GraphSeriesCallback callback) {
  if (!window || !grapher) return;
  int32_t width = 0, height = 0;
  void* pixels = window->GetClientObjectSurface(&width, &height);
  if (!pixels || width <= 0 || height <= 0) return;
  // Static, so the address given to QdDraw_SetCurrent stays valid after this returns. All graph
  // windows share it, so two graphs must not be drawn at the same time.
  static XnRenderArea area;
  MakeRenderArea(pixels, &area, width, height);
  QdDraw_SetCurrent(&area);
  QdDraw_RectangleFilled(XnRect{0, 0, width, height}, GraphColour(0, 0, 0));
  grapher->Clear();
  grapher->DrawGrid();
  grapher->DrawAxes();
  if (callback) callback(grapher);
  // Ends the access begun by GetClientObjectSurface, so all drawing must come before it.
  window->FinishWithClientObjectSurface();
}

void GraphLine(CUIGrapher* grapher, const CHistory<int, 144>& history, const XnColour& colour, int32_t stride,
               int32_t mode) {
  GraphLineOf(grapher, history, colour, stride, mode);
}
void GraphLine(CUIGrapher* grapher, const CHistory<float, 144>& history, const XnColour& colour, int32_t stride,
               int32_t mode) {
  GraphLineOf(grapher, history, colour, stride, mode);
}
void MaxAnalyserValue(const CHistory<int, 144>& history, int32_t& maximum, int32_t mode) {
  MaxOf(history, maximum, mode);
}
void MaxAnalyserValue(const CHistory<float, 144>& history, int32_t& maximum, int32_t mode) {
  MaxOf(history, maximum, mode);
}
// The counterpart of MaxOf: it only ever lowers minimum, and an unreadable history leaves it
// unchanged.
void MinAnalyserValue(const CHistory<int, 144>& history, int32_t& minimum, int32_t mode) {
  const int32_t k = history.GetLowestValue(0, SpanMonths(mode));
  int32_t v = 0;
  if (k < 0 || !history.GetValue(v, k)) return;
  if (v < minimum) minimum = v;
}

// Both ends start at 0, so zero is always within the range: values from 300 to 900 give 0 to 900,
// and values from -200 to 900 give -200 to 900. With no series selected or no analyser the range
// is 0 to 0. Either pointer may be null.
void FinanceGraphRange(int32_t* minimum, int32_t* maximum) {
  int32_t low = 0, high = 0;
  if (CParkAnalyser* analyser = Analyser()) {
    for (const FinanceSeries& s : kFinanceSeries)
      if (gFinanceGraphFlags & s.bit) MaxAnalyserValue(analyser->*(s.history), high, gFinanceGraphMode);
    for (const FinanceSeries& s : kFinanceSeries)
      if (gFinanceGraphFlags & s.bit) MinAnalyserValue(analyser->*(s.history), low, gFinanceGraphMode);
  }
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
}

void CreateFinancePanel() {
  if (gFinanceGraphPanel || !gGameWindow) return;
  UIMain_CheckPanel();
  SetLastPanel(3, 7);
  const std::vector<int16_t>& script = FinanceScript();
  InterfaceWindow* panel = gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), FinancePanelPanelMsg);
  if (!panel) return;
  // Must be set before the series buttons are pressed in below, because ButtonOf searches from
  // this global.
  gFinanceGraphPanel = panel;
  UIMain_SetPanel(panel);
  if (InterfaceWindow* graph = panel->GetWindow(kFinanceGraphId)) {
    graph->SetClientDrawObject(new InterfaceDrawObjectSprite);
    graph->SetCallbackFunction(FinanceGraphPanelMsg);
  }
  for (int span = 0; span < 3; ++span) DressLabel(PanelFind(panel, kSpanButtons[span]), kSpanLabels[span]);
  for (const FinanceSeries& s : kFinanceSeries) DressLabel(PanelFind(panel, s.button), s.label);
  if (InterfaceWindow* group = PanelFind(panel, kFinanceSpanGroupId); group && group->WhatAmI() == 8) {
    // A span outside 0 to 2 would index past kSpanButtons, so the first button is marked instead.
    const int32_t mode = gFinanceGraphMode >= 0 && gFinanceGraphMode < 3 ? gFinanceGraphMode : 0;
    static_cast<InterfaceCheckButtons*>(group)->SetCurrent(kSpanButtons[mode]);
  }
  // Presses in the buttons of the series still selected from the last time the panel was open, so
  // buttons and lines agree.
  for (const FinanceSeries& s : kFinanceSeries)
    if (gFinanceGraphFlags & s.bit)
      if (InterfaceButton* b = ButtonOf(s.button)) b->SetState(1, 1);
  // The easy game type keeps the loans button in place but disabled.
  if (gGameType == kGameTypeEasy)
    if (InterfaceWindow* loans = panel->GetWindow(kFinanceLoansButtonId)) loans->Enable(0);
  UIMain_AdvisorMessage(kFinanceAdvice);
}

// Leaves the global alone; the panel's handler clears it when message 20 arrives.
void RemoveFinancePanelPanel() {
  if (gFinanceGraphPanel) UI_SendMessage(gFinanceGraphPanel, 4, 0, 0);
}

void UI_FinancePanelPanelDateChange(int) {
  if (!gFinanceGraphPanel) return;
  RedrawFinance(gFinanceGraphPanel->GetWindow(kFinanceGraphId));
}

// Message 256 carries the pressed button's id in first. Handled buttons return 0 here, while
// message 20, message 21 and everything unhandled go on to the default panel handler.
int32_t FinancePanelPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // The comparison keeps a window that is going from clearing the pointer to a different
      // panel.
      if (gFinanceGraphPanel == window) gFinanceGraphPanel = nullptr;
      UIMain_CancelAdvisorMessage(kFinanceAdvice);
      break;
    case 21:
      UIMain_SetTitleText(window, kFinanceTitleId, PanelText(161));
      break;
    case 256:
      switch (first) {
        case kFinanceLoansButtonId: CreateLoansPanel(); return 0;
        case kFinanceStaffCostsButtonId: CreateStaffCostsPanel(); return 0;
        case kFinanceEntryPriceButtonId: CreateEntryPricePanel(); return 0;
        case -1:
        case -2: UI_SendMessage(window, 4, 0, 0); return 0;
        default: break;
      }
      break;
    default:
      break;
  }
  return UIMain_DefaultPanelMsg(window, message, first, second);
}

// Message 21 sets up the grapher and draws, 256 switches a series and 257 changes the span. Apart
// from the close button, each goes on to the default handler afterwards.
int32_t FinanceGraphPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 21) {
    CoolRect client;
    window->GetClientRect(&client);
    int32_t minimum = 0, maximum = 0;
    FinanceGraphRange(&minimum, &maximum);
    const int32_t months = SpanMonths(gFinanceGraphMode);
    SetupGraph(&gFinanceGrapher, client, minimum, maximum, 10, 0, months - 1, months);
    DrawMeGraph(window, &gFinanceGrapher, DrawFinanceLines);
  } else if (message == 256) {
    if (first == -2) {
      RemoveFinancePanelPanel();
      return 0;
    }
    if (const FinanceSeries* s = SeriesOf(first)) {
      if (second != 1) {
        gFinanceGraphFlags &= ~s->bit;
      } else {
        // The amounts and the flows never show together.
        const uint32_t other = (s->bit & kAmountBits) ? kFlowBits : kAmountBits;
        if (gFinanceGraphFlags & other) {
          for (const FinanceSeries& o : kFinanceSeries)
            if (o.bit & other)
              if (InterfaceButton* b = ButtonOf(o.button)) b->SetState(0, 1);
          gFinanceGraphFlags &= ~other;
        }
        gFinanceGraphFlags |= s->bit;
      }
      RedrawFinance(window);
    }
  } else if (message == 257) {
    // The span is the button's place in kSpanButtons, not its id order: 74356 gives 2, which is
    // 144 months. An id not in the table leaves the span at -1 and changes nothing.
    int32_t span = -1;
    for (int i = 0; i < 3; ++i)
      if (kSpanButtons[i] == first) span = i;
    if (span >= 0) {
      gFinanceGraphMode = span;
      if (second == 1) {
        SetFinanceXRange();
        RedrawFinance(window);
      }
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Leaves no series selected and the span at 12 months.
void __sinit_ui_FinancePanel_cpp() {
  // The graph colours are made as each line is drawn; the grapher starts empty.
  gFinanceGraphFlags = 0;
  gFinanceGraphMode = 0;
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kFinanceLayoutNote{"finance", [] {
  return std::vector<std::vector<int16_t>>{
      FinanceScript()};
}};
