/*
 * Builds the park's permanent on-screen controls from one table of windows and keeps their
 * readings current. MainPanelRows is turned into a layout script, the game window builds it, and
 * CreateMainPanel then finds each window by id and gives it its callback, fonts and draw object.
 * From there messages drive everything: 21 resets a window's state, 30 refreshes the cash and
 * golden displays, 16 the happiness bar, and 20 drops stored pointers. Buttons reopen the panel
 * last used in their group, and tags stack up on the aerial. The cash and golden displays remember
 * what they last showed, so unchanged values are not redrawn.
 */
#include "game/panels/main_panel.h"

#include <cmath>
#include <cstdio>

#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceDrawEngine.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/panels/control_panel.h"
#include "game/panels/dialogs.h"
#include "game/panels/entry_price_panel.h"
#include "game/panels/finance_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/main_menus.h"
#include "game/panels/park_status_panel.h"
#include "game/panels/research_panel.h"
#include "game/panels/ride_list_panel.h"
#include "game/panels/slideout_panels.h"
#include "game/panels/staff_costs_panel.h"
#include "game/panels/ui_2dmap.h"
#include "game/panels/ui_all_items.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_all_staff.h"
#include "game/panels/ui_hire.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_tags.h"
#include "game/panels/ui_text.h"
#include "game/save/master_save.h"
#include "game/shell/game_type.h"
#include "game/world/cell_tools.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

// Set at the very end of CreateMainPanel and cleared by MainPanelMsg on message 20. While null,
// date changes are stored but not shown.
InterfaceWindow* gMainPanel = nullptr;
InterfaceWindow* gGoldenStuffPanel = nullptr;
InterfaceWindow* gAerialWindow = nullptr;
// Panel codes as GotoLastUsedPanel reads them: 1 and 2 for the lists, 3 to 6 for the park, 7 to 10
// for finance. CreateMainPanel puts these defaults back.
int32_t gLastPanelLists = 1, gLastPanelPark = 3, gLastPanelFinance = 10;
// The odd starting values mean that nothing has been shown yet: -999 is no session cost and 999 is
// no colour chosen. The last word counts steps between two refreshes.
int32_t gCashWindowWord = 0, gCashSessionCost = -999, gCashColourIndex = 0, gCashFontCurrent = 999, gCashWindowFrames = 0;
// Neither count is expected to be -1, so the first message 30 after a reset fills in the counters.
int32_t gGoldenLastKeys = -1, gGoldenLastSpending = -1;
CashPace gCashWindowPace;
// Indexed by the result of CashClass, from red for an empty or overdrawn account to white for the
// largest balances.
const UIColour gCashFontColours[6] = {{255, 0, 0}, {250, 90, 0}, {255, 175, 0}, {255, 200, 0}, {255, 255, 150}, {255, 255, 255}};

// The coaster editor (game/coasters/coaster_edit.h, whose engine headers clash with the interface's).
int IsCoasterLoftMode();

namespace {

using Rect = UIScriptWords::Rect;
using Point = std::pair<int16_t, int16_t>;

// One window of the main panel's script; `depth` is its level in the tree (0 a top window).
struct PanelRow {
  // Rows are listed parent first, followed by its children. MainPanelScript works out the nesting
  // from this number alone, so moving a row can change its parent.
  int depth;
  int32_t id;
  int16_t kind;
  uint32_t attributes;
  Rect rect;
  int32_t help, help2;
  // 0 writes no frame entry into the script.
  uint32_t look;
  // Left empty in most rows; a right edge of 0 means no client rectangle is written.
  Rect client;
  // Corner points of the window's outline, written as a count followed by x and y pairs. An empty
  // list writes nothing.
  std::vector<Point> hit;
};

const std::vector<PanelRow>& MainPanelRows() {
  static const std::vector<PanelRow> rows = {
      {0, 29, 1, 0x1, {37, 984, 439, 1507}, -1, -1, 0x1beb0695u, {}, {{167, 1019}, {258, 1014}, {327, 1015}, {396, 1022},
       {415, 1032}, {428, 1057}, {439, 1311}, {428, 1343}, {413, 1365}, {389, 1383}, {358, 1391}, {344, 1410},
       {344, 1499}, {255, 1507}, {150, 1500}, {102, 1482}, {75, 1461}, {48, 1409}, {37, 1311}, {64, 1071}, {72, 1046},
       {84, 984}, {155, 984}}},
      {1, 30, 1, 0x1, {67, 1080, 163, 1345}, 477, -1, 0x69d3579fu, {}, {}},
      {2, 31, 9, 0x3, {85, 1100, 144, 1324}, -1, -1, 0, {}, {}},
      {1, 32, 1, 0x1, {153, 1044, 404, 1121}, 478, -1, 0x1ce56fd4u, {182, 1061, 383, 1103}, {}},
      {1, 33, 1, 0x1, {331, 1069, 1006, 1495}, -1, -1, 0xbc2f370cu, {}, {}},
      {2, 34, 1, 0x20001, {1006, 1069, 1071, 1382}, -1, -1, 0x3a48d2c9u, {}, {}},
      {3, 35, 1, 0x20001, {976, 1058, 1129, 1503}, -1, -1, 0x3abf8046u, {}, {{1060, 1069}, {1071, 1058}, {1093, 1106},
       {1113, 1183}, {1129, 1310}, {1120, 1405}, {1090, 1461}, {1056, 1486}, {1015, 1503}, {976, 1503}, {976, 1406},
       {981, 1392}, {992, 1382}, {1024, 1373}, {1045, 1358}, {1062, 1336}}},
      {2, 36, 2, 0x1, {349, 1386, 429, 1466}, 481, -1, 0x845a5690u, {}, {}},
      {1, 37, 1, 0x1, {170, 1122, 392, 1372}, -1, -1, 0, {}, {}},
      {2, 38, 2, 0x1, {170, 1122, 288, 1240}, 469, -1, 0x2135e13du, {}, {}},
      {2, 39, 2, 0x11, {202, 1355, 320, 1474}, 474, -1, 0x77e21d64u, {}, {}},
      {2, 40, 2, 0x1, {287, 1133, 405, 1252}, 470, -1, 0x164971f7u, {}, {}},
      {2, 41, 2, 0x1, {81, 1340, 200, 1458}, 473, -1, 0x211d5b6fu, {}, {}},
      {2, 42, 2, 0x1, {156, 1241, 274, 1360}, 471, -1, 0xbaa91d51u, {}, {}},
      {2, 43, 2, 0x1, {274, 1254, 392, 1372}, 472, 9, 0xeb604a30u, {}, {}},
      {2, 44, 1, 0x3, {274, 1254, 392, 1372}, 494, -1, 0, {}, {}},
      {0, 45, 1, 0x1, {94, 918, 144, 984}, -1, -1, 0x7b4ba096u, {}, {}},
      {1, 46, 1, 0x40001, {77, 790, 161, 918}, 476, -1, 0x84c0ca61u, {}, {}},
      {0, 47, 1, 0x1, {258, 60, 720, 260}, -1, -1, 0, {}, {}},
      {1, 48, 1, 0x1, {458, 273, 720, 363}, -1, -1, 0, {}, {}},
      {1, 49, 6, 0x1, {728, 109, 831, 211}, -1, -1, 0xa6a779d9u, {}, {}},
      {1, 50, 6, 0x3, {37, 58, 242, 262}, -1, -1, 0xefab4fa2u, {}, {}},
      {0, 51, 1, 0x1, {1688, 48, 1963, 278}, -1, -1, 0, {}, {}},
      {1, 52, 6, 0x1, {1853, 165, 1955, 268}, -1, -1, 0x1d50cb14u, {}, {}},
      {1, 53, 6, 0x1, {1853, 54, 1955, 156}, -1, -1, 0x69c1ef40u, {}, {}},
      {1, 54, 1, 0x1, {1688, 171, 1829, 261}, -1, -1, 0, {}, {}},
      {1, 55, 1, 0x1, {1688, 60, 1829, 150}, -1, -1, 0, {}, {}},
  };
  return rows;
}

// The bobble's wobble: six steps one way, two back, two, four, then the end.
const UI_RectDelta* AerialSlide() {
  // Static, so the pointer handed to startAnim stays valid after the return. The fourteen deltas
  // add up to zero on each side (for the first, -12 + 8 - 4 + 8), which brings the bobble back to
  // where it began.
  static std::vector<UI_RectDelta> steps = [] {
    std::vector<UI_RectDelta> s;
    const struct {
      int count;
      UI_RectDelta delta;
    } runs[] = {{6, {-2, 2, 2, 0}}, {2, {4, -4, -4, 0}}, {2, {-2, 2, 2, 0}}, {4, {2, -2, -2, 0}}};
    for (const auto& run : runs)
      for (int i = 0; i < run.count; ++i) s.push_back(run.delta);
    s.push_back({kAnimEnd, 0, 0, 0});
    return s;
  }();
  return steps.data();
}

constexpr int32_t kHappyTimer = 524419;
// The first means there is no cost to show; the second tells DoCashWin to hide the cost window.
constexpr int32_t kNoCost = -999, kHiddenCost = -9999;

// Looks at a window, then everything inside it, then its next sibling, and returns the first
// match. A null start gives null.
InterfaceWindow* Find(InterfaceWindow* from, int32_t id) {
  for (InterfaceWindow* w = from; w; w = w->GetNext()) {
    if (w->GetID() == id) return w;
    if (InterfaceWindow* inside = Find(w->GetChild(), id)) return inside;
  }
  return nullptr;
}

// Accepts a null parent, so lookups can be nested and only the final result needs a check.
InterfaceWindow* Child(InterfaceWindow* parent, int32_t id) { return parent ? parent->GetWindow(id) : nullptr; }

void DressCounter(InterfaceWindow* counter) {
  counter->setZ(0);
  counter->SetClientDrawObject(new InterfaceTextObjectSprite);
  counter->SetFontColour(255, 255, 255, 255);
  counter->SetFont(GetFontTableEntry(2));
  counter->SetFontJust(2, 1);
  counter->SetClientDrawText(kCounterText);
}

// Starts from 0 and lets the Hebrew adjustment change it. Measuring and drawing both use this
// value so that they agree.
uint8_t NumberJustification() {
  uint8_t just = 0;
  AdjustJustificationForHebrew(just);
  return just;
}

// The model is compared before the cast because static_cast checks nothing at run time. Without a
// world or a matching object the result is null.
CBankAccount* Bank() {
  CThing* bank = gWorld ? gWorld->GetBankAccount() : nullptr;
  return bank && bank->GetModel() == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bank) : nullptr;
}

CParkAnalyser* Analyser() {
  CThing* analyser = gWorld ? gWorld->GetParkAnalyser() : nullptr;
  return analyser && analyser->GetModel() == CThing::MODEL_PARKANALYSER ? static_cast<CParkAnalyser*>(analyser) : nullptr;
}

// Pixels to units across and down, 0 for a screen without a size.
int32_t UnitsAcross(int32_t pixels) { return gUIRealScreenWidth > 0 ? pixels * 2048 / gUIRealScreenWidth : pixels; }

// The width in units of a number drawn in the cash font.
int32_t NumberWidth(int32_t number) {
  char16_t text[16];
  char ascii[16];
  std::snprintf(ascii, sizeof ascii, "%d", number);
  int i = 0;
  for (; ascii[i]; ++i) text[i] = static_cast<char16_t>(ascii[i]);
  text[i] = 0;
  XnRect r{0, 0, 0, 0};
  UI_MeasureText(text, XnRect{0, 0, 65000, 65000}, 1, NumberJustification(), 0, 0, &r);
  return UnitsAcross(r.right - r.left);
}

// 50 percent becomes 512 on a scale where 1024 is full. NaN and values beyond 32 bits are dealt
// with first because converting them directly is undefined; values above 100 percent are not
// capped at 1024.
int32_t ToBarValue(float percent) {
  const double v = static_cast<double>(percent) * 1024.0 / 100.0;
  if (std::isnan(v)) return INT32_MIN;
  if (v >= 2147483648.0) return INT32_MAX;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The window a 32-bit tag word names: one of the static tag windows, else an arena offset.
InterfaceWindow* TagOfWord(int32_t word) {
  for (const StaticTag& entry : gStaticTags)
    if (InterfaceWindow* tag = entry.window; tag && static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tag)) == static_cast<uint32_t>(word)) return tag;
  return kvl::ArenaPtr<InterfaceWindow>::At(static_cast<uint32_t>(word));
}

}  // namespace

// Built once on first use and then returned by reference, so callers can hold on to its data.
const std::vector<int16_t>& MainPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    const std::vector<PanelRow>& rows = MainPanelRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      const PanelRow& row = rows[i];
      s.Create(row.kind, row.attributes, row.id, row.rect).Help(row.help).Help2(row.help2);
      if (row.look) s.FrameHash(row.look);
      if (row.client.x2) s.ClientRect(row.client);
      if (!row.hit.empty()) {
        s.Word(4).Word(4).Word(static_cast<int16_t>(row.hit.size()));
        for (auto [x, y] : row.hit) s.Word(x).Word(y);
      }
      // Close this window's level and every level the next row leaves.
      const int next = i + 1 < rows.size() ? rows[i + 1].depth : 0;
      // Followed by a deeper row, a window stays open as its parent. Followed by a sibling it gets
      // one End. Going from depth 2 to depth 1 writes two, closing the window and its parent; the
      // last row is treated as if depth 0 followed.
      for (int d = row.depth; d >= next; --d) s.End();
    }
    // One more End after all windows are closed finishes the script itself.
    s.End();
    return s.words;
  }();
  return words;
}

// Searches every level below the game window, so ids nested deep in the panel are found too.
InterfaceWindow* MainPanelWindow(int32_t id) {
  if (!gGameWindow) return nullptr;
  return Find(gGameWindow->GetChild(), id);
}

// Runs once per panel and needs the game window. Each piece is looked up separately and skipped
// when absent, so one missing window does not stop the rest from being set up.
void CreateMainPanel() {
  if (gMainPanel || !gGameWindow) return;
  gLastPanelLists = 1;
  gLastPanelPark = 3;
  gLastPanelFinance = 10;
  const std::vector<int16_t>& script = MainPanelScript();
  gGameWindow->Build(script.data(), static_cast<int32_t>(script.size()), nullptr);

  InterfaceWindow* panel = Child(gGameWindow, kMainPanelId);
  if ((gGoldenStuffPanel = Child(gGameWindow, kGoldenId))) {
    gGoldenStuffPanel->setZ(0);
    gGoldenStuffPanel->Enable(0);
    gGoldenStuffPanel->SetCallbackFunction(GoldenStuffMsg);
    if (InterfaceWindow* tickets = Child(gGoldenStuffPanel, kTicketCounterId)) DressCounter(tickets);
    // Game type 2 has no keys: the picture is hidden and the counter left bare, and GoldenStuffMsg
    // skips keys for the same type.
    if (gGameType == 2) {
      if (InterfaceWindow* keys = Child(gGoldenStuffPanel, kKeysPictureId)) keys->Show(0);
    } else {
      if (InterfaceWindow* keys = Child(gGoldenStuffPanel, kKeysCounterId)) DressCounter(keys);
      if (InterfaceWindow* picture = Child(gGoldenStuffPanel, kKeysPictureId)) picture->SetValue(3);
    }
    // Sent by hand because the callback was attached only after Build, so nothing sent during
    // building could reach it. The cash window and happiness bar get the same treatment.
    UI_SendMessage(gGoldenStuffPanel, 21, 0, 0);
  }

  gAerialWindow = Child(gGameWindow, kAerialId);
  InterfaceWindow* bobble = Child(gAerialWindow, kBobbleId);
  if (gAerialWindow && bobble) {
    gAerialWindow->SetCallbackFunction(AerialCallback);
    // Moves the bobble so that its bottom edge meets the aerial's top edge. This has to come
    // before the aerial is shortened below.
    bobble->ShiftPosition(0, static_cast<int16_t>(gAerialWindow->mPosition.top - bobble->mPosition.bottom));
    bobble->SetCallbackFunction(BobbleCallback);
    CoolRect r = gAerialWindow->mPosition;
    // Shortens the aerial to a stub 8 units high; AerialCallback raises its top again as tags
    // arrive.
    r.top = static_cast<int16_t>(r.bottom - 8);
    gAerialWindow->SetPosition(&r);
  }

  if (InterfaceWindow* cash = Child(gGameWindow, kCashId)) {
    cash->setZ(0);
    cash->SetCallbackFunction(CashWindowCallback);
    XnRect measured{0, 0, 0, 0};
    // Measures the widest number expected, so the window is sized once and need not change with
    // the balance.
    UI_MeasureText(kWidestNumber, XnRect{0, 0, 65000, 65000}, 1, NumberJustification(), 0, 0, &measured);
    const int32_t pw = measured.right - measured.left, ph = measured.bottom - measured.top;
    // Heights use a scale of 1536 units: 20 pixels on a screen 768 high become 40, and the margin
    // makes 56.
    const int32_t height = (gUIRealScreenHeight > 0 ? ph * 1536 / gUIRealScreenHeight : ph) + 16;
    const int32_t width = UnitsAcross(pw);
    if (InterfaceWindow* picture = Child(cash, kCashPictureId)) {
      const CoolRect& p = picture->mPosition;
      // Centres the cash window vertically on its picture. It is worked out before SetPosition,
      // while the picture still has its built position.
      const int16_t top = static_cast<int16_t>(p.top + (p.bottom - p.top) / 2 - height / 2);
      cash->SetPosition(cash->mPosition.left, top, static_cast<int16_t>(cash->mPosition.left + width),
                        static_cast<int16_t>(top + height));
    }
    cash->SetClientDrawObject(new InterfaceNumberTextObject);
    cash->SetFont(GetFontTableEntry(1));
    cash->SetFontColour(255, 255, 255, 255);
    cash->SetFontJust(NumberJustification(), 1);
    if (InterfaceWindow* cost = Child(cash, kCostId)) {
      cost->setZ(0);
      cost->SetClientDrawObject(new InterfaceCashAndGTickTextObject);
      cost->SetFont(GetFontTableEntry(2));
      cost->SetFontColour(255, 255, 0, 255);
      uint8_t just = 2;
      AdjustJustificationForHebrew(just);
      cost->SetFontJust(just, 1);
      // Stays hidden until DoCashWin finds a session cost to show.
      cost->Show(0);
      cost->Enable(0);
    }
    if (InterfaceWindow* trend = Child(cash, kTrendId)) trend->Enable(0);
    cash->Enable(0);
    UI_SendMessage(cash, 21, 0, 0);
  }

  if (panel) {
    panel->SetCallbackFunction(MainPanelMsg);
    panel->setZ(8);
    InterfaceWindow* rails = Child(panel, kRailsId);
    InterfaceWindow* end = Child(rails, kRailsEndId);
    InterfaceWindow* tab = Child(end, kRailsTabId);
    // All three are needed together, because the closed width is worked out from the tab's left
    // edge.
    if (rails && end && tab) {
      gSlideoutTab = tab;
      rails->SetCallbackFunction(RailsCallback);
      CoolRect r = rails->mPosition;
      // Pulls the right edge in until only the part from the tab's left edge onwards remains. With
      // the table's figures, 1006 + 331 - 976 gives 361, a strip 30 units wide.
      r.right = static_cast<int16_t>(r.right + r.left - tab->mPosition.left);
      rails->SetPosition(&r);
      // Recorded after the move, so the closed strip counts as the original position rather than
      // the wide one from the script.
      rails->SetOriginalPosition(&rails->mPosition);
      rails->setZ(4);
      end->setZ(4);
      tab->setZ(9);
      if (InterfaceWindow* close = Child(rails, kRailsCloseId)) {
        close->setZ(7);
        close->Enable(0);
      }
    }
    if (InterfaceWindow* gauge = Child(panel, kHappyGaugeId)) {
      gauge->SetCallbackFunction(HappyGaugeCallback);
      if (InterfaceWindow* bar = Child(gauge, kHappyBarId)) {
        bar->SetClientDrawObject(new InterfaceDrawEngineVGradient("meter.wct"));
        bar->SetCallbackFunction(HappyBarMsg);
        bar->Enable(0);
        UI_SendMessage(bar, 21, 0, 0);
      }
    }
    if (InterfaceWindow* date = Child(panel, kDateId)) {
      date->SetClientDrawObject(new InterfaceTextObjectSprite);
      date->SetCallbackFunction(DateWindowCallback);
      date->SetFont(GetFontTableEntry(3));
      date->SetFontColour(0, 0, 0, 255);
      date->SetFontJust(1, 1);
    }
    if (InterfaceWindow* buttons = Child(panel, kMainButtonsId)) buttons->SetCallbackFunction(MainPanelButtonsMsg);
  }
  // Assigned last, so the panel is fully dressed before other functions here can use it.
  gMainPanel = panel;
}

MainPanelDate gMainPanelDate;

void UI_MainPanelDateChange(int32_t day, int32_t month, int32_t year) {
  // Stored before the panel check, so the date is kept even when there is nothing to draw it on.
  gMainPanelDate = {day, month, year};
  if (!gMainPanel) return;
  if (InterfaceWindow* date = Child(gMainPanel, kDateId)) {
    char text[32] = {};
    if (XnITable* table = gText.mUIText()) {
      // The year arrives counted from 1900, so 101 is shown as 2001.
      XnIntegerVTag d(16, day), m(17, month), y(18, year + 1900);
      // The tag list is ended by a null pointer, cast so that it passes as a pointer of the right
      // type. The limit of 31 leaves the last byte of the zeroed buffer as terminator.
      table->FormatString(text, 31, 448, static_cast<XnVTag*>(&d), static_cast<XnVTag*>(&m), static_cast<XnVTag*>(&y),
                          static_cast<XnVTag*>(nullptr));
    }
    char16_t wide[32] = {};
    // Goes through unsigned char so that accented letters above 127 do not turn into negative
    // values when widened.
    for (int i = 0; i < 31 && text[i]; ++i) wide[i] = static_cast<unsigned char>(text[i]);
    date->SetClientDrawText(wide);
  }
  if (InterfaceWindow* trend = Child(Child(gGameWindow, kCashId), kTrendId)) {
    int32_t moneyIn = 0, moneyOut = 0;
    if (CParkAnalyser* analyser = Analyser()) {
      analyser->mMonthlyIncome.GetValue(moneyIn, 0);
      analyser->mMonthlyExpenditure.GetValue(moneyOut, 0);
    }
    // 1 only when this month's spending is greater than its income. Equal amounts, or no analyser,
    // give 0.
    trend->SetValue(moneyIn < moneyOut ? 1 : 0);
  }
}

// Stores the code without checking it. An unknown group is ignored here, and an unknown panel
// opens nothing in GotoLastUsedPanel.
void SetLastPanel(int32_t group, int32_t panel) {
  switch (group) {
    case 1: gLastPanelLists = panel; break;
    case 2: gLastPanelPark = panel; break;
    case 3: gLastPanelFinance = panel; break;
    default: break;
  }
}

void GotoLastUsedPanel(int32_t group) {
  // Keeps panels from opening while the main menu is up.
  if (MainMenuUp()) return;
  switch (group) {
    case 1:
      if (gLastPanelLists == 2)
        CreateHireListPanel(-1);
      else if (gLastPanelLists == 1)
        CreateRideListPanel(-1, 0);
      break;
    case 2:
      switch (gLastPanelPark) {
        case 3: CreateParkStatusPanel(); break;
        case 4: CreateAllStaffPanel(-1, nullptr); break;
        case 5: CreateAllItemsPanel(-1, nullptr); break;
        case 6: CreateAllKidsPanel(nullptr); break;
        default: break;
      }
      break;
    case 3:
      switch (gLastPanelFinance) {
        case 7: CreateFinancePanel(); break;
        case 8: CreateLoansPanel(); break;
        case 9: CreateStaffCostsPanel(); break;
        case 10: CreateEntryPricePanel(); break;
        default: break;
      }
      break;
    default:
      break;
  }
}

// Rounds up to whole thousands, with everything from zero down in class 0: 1 to 1000 is class 1,
// 1001 gives 2000 / 1000 = 2, and anything from 4001 is class 5. The sum is made in 64 bits so
// that a very large balance cannot overflow.
int32_t CashClass(int32_t balance) {
  const int64_t shifted = int64_t{balance} + 999;
  if (shifted < -999) return 0;
  if (shifted > 5999) return 5;
  const int64_t c = shifted / 1000;
  return c < 0 ? 0 : static_cast<int32_t>(c);
}

// Refreshes the balance first and the session cost second, each only when it differs from what is
// shown. Without a bank account the balance counts as 0.
void DoCashWin(InterfaceWindow* window) {
  CBankAccount* bank = Bank();
  const int32_t balance = bank ? bank->GetBalance() : 0;
  // Until a colour is set the display shows nothing, so a first balance equal to the remembered 0
  // is shown all the same.
  if (balance != gCashWindowWord || gCashFontCurrent == 999) {
    gCashColourIndex = CashClass(balance);
    if (gCashColourIndex != gCashFontCurrent) {
      const UIColour& c = gCashFontColours[gCashColourIndex];
      window->SetFontColour(c.red, c.green, c.blue, 255);
      gCashFontCurrent = gCashColourIndex;
    }
    // The number is drawn without a sign; a debt shows through the red class 0 colour and the
    // picture's value of 1.
    const int32_t magnitude = balance < 0 ? static_cast<int32_t>(-int64_t{balance}) : balance;
    window->SetValue(magnitude);
    // The trend's left edge and the cost's right edge are both brought to this point. Each shift
    // is the difference from the current position, so repeated refreshes do not drift.
    const int32_t numberRight = window->mPosition.left + NumberWidth(magnitude);
    if (InterfaceWindow* trend = Child(window, kTrendId))
      trend->ShiftPosition(static_cast<int16_t>(numberRight - trend->mPosition.left), 0);
    if (InterfaceWindow* cost = Child(window, kCostId))
      cost->ShiftPosition(static_cast<int16_t>(numberRight - cost->mPosition.right), 0);
    if (InterfaceWindow* picture = Child(window, kCashPictureId)) picture->SetValue(balance < 0 ? 1 : 0);
    gCashWindowWord = balance;
  }
  InterfaceWindow* cost = Child(window, kCostId);
  // Without a mouse mode 1 is assumed, which shows no session cost.
  const int32_t mode = gMouseMode ? gMouseMode->GetMode() : 1;
  if (mode == 3 || (mode == 8 && IsCoasterLoftMode())) {
    const int32_t running = LLCC_SystemGetSessionCost();
    if (running == gCashSessionCost || !cost) return;
    if (running != kNoCost) cost->Show(1);
    if (running == kHiddenCost) {
      cost->Show(0);
      return;
    }
    cost->SetValue(running);
    gCashSessionCost = running;
  } else if (gCashSessionCost != kNoCost) {
    if (cost) cost->Show(0);
    // Marks the cost as hidden, so later refreshes outside those modes leave the window alone.
    gCashSessionCost = kNoCost;
  }
}

int32_t CashWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 30) {
    const uint64_t now = gUIAbsoluteClock();
    int32_t steps;
    // The same pacing as the menu items use: one step per 31000 clock units with the remainder
    // carried, and a single step on the first frame, after a backward clock or after a gap above
    // 250000.
    if (gCashWindowPace.last == 0 || now < gCashWindowPace.last || now - gCashWindowPace.last > 250000) {
      steps = 1;
      gCashWindowPace.fraction = 0;
    } else {
      const double total = static_cast<double>(now - gCashWindowPace.last) / 31000.0 + gCashWindowPace.fraction;
      steps = static_cast<int32_t>(total);
      gCashWindowPace.fraction = total - steps;
    }
    gCashWindowPace.last = now;
    for (int32_t i = 0; i < steps; ++i) {
      // The counter goes 0, 1, 2 and the third step refreshes and starts again, so the display is
      // updated on every third step.
      if (gCashWindowFrames & 2) {
        DoCashWin(window);
        gCashWindowFrames = 0;
      } else {
        ++gCashWindowFrames;
      }
    }
    // Zeroed on each message 30, after any refresh has read it, so whoever reports a cost has to
    // set it again for the next one.
    LLCC_SystemSetSessionCost(0);
  } else if (message == 21) {
    gCashWindowWord = 0;
    gCashWindowFrames = 0;
    gCashSessionCost = kNoCost;
    // Makes the next refresh draw even when the balance equals the 0 set above.
    gCashFontCurrent = 999;
    gCashWindowPace = CashPace{};
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t GoldenStuffMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 21) {
    gGoldenLastKeys = gGoldenLastSpending = -1;
  } else if (message == 30) {
    // Shows or hides a counter and its picture together. A count of 0 hides both.
    auto show = [window](int32_t counterId, int32_t pictureId, int32_t count) {
      InterfaceWindow* counter = Child(window, counterId);
      InterfaceWindow* picture = Child(window, pictureId);
      if (count != 0) {
        if (counter) counter->Show(1);
        if (picture) picture->Show(1);
        // Room for four digits, two spaces, the x and the terminator; snprintf cuts off anything
        // longer.
        char ascii[8];
        std::snprintf(ascii, sizeof ascii, "%d  x", count);
        char16_t text[8] = {};
        for (int i = 0; i < 7 && ascii[i]; ++i) text[i] = static_cast<char16_t>(ascii[i]);
        if (counter) counter->SetClientDrawText(text);
      } else {
        if (counter) counter->Show(0);
        if (picture) picture->Show(0);
      }
    };
    if (gGameType != 2) {
      const int32_t keys = MasterSave()->HowManyKeys();
      if (keys != gGoldenLastKeys) {
        gGoldenLastKeys = keys;
        show(kKeysCounterId, kKeysPictureId, keys);
      }
    }
    const int32_t tickets = MasterSave()->SpendingPower();
    if (tickets != gGoldenLastSpending) {
      gGoldenLastSpending = tickets;
      show(kTicketCounterId, kTicketPictureId, tickets);
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t MainPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // Compared with the stored panel so that only its own end clears the pointers. The tab lies
  // inside this panel, so its pointer has to go as well.
  if (message == 20 && gMainPanel == window) {
    gMainPanel = nullptr;
    gSlideoutTab = nullptr;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t HappyGaugeCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t DateWindowCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t HappyBarMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 21) {
    // The timer is started only if it could be set. Each time it fires, message 16 arrives with
    // the same id and the bar takes a new reading.
    if (window->setAnimTimer(kHappyTimer, 2000)) window->startAnimTimer(kHappyTimer);
  } else if (message == 16 && first == kHappyTimer) {
    if (CParkAnalyser* analyser = Analyser()) window->SetValue(ToBarValue(CParkAnalyser_GetHappinessLevel(analyser, 0)));
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t MainPanelButtonsMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 256) {
    switch (first) {
      case kListsButtonId: GotoLastUsedPanel(1); break;
      case kControlButtonId:
        // The button's state comes in the second argument: 1 opens the control panel and any other
        // value closes it.
        if (second == 1)
          ShowControlPanel();
        else
          RemoveControlPanel();
        break;
      case kParkButtonId: GotoLastUsedPanel(2); break;
      case kMapButtonId: CreateMapPanel(); break;
      case kFinanceButtonId: GotoLastUsedPanel(3); break;
      case kResearchButtonId: CreateResearchPanel(); break;
      default: break;
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Receives tags to add, tags to remove and the request to dismiss them all. Those return 0 without
// the default handler, except an add request whose tag is not found.
int32_t AerialCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 1048577: {
      InterfaceWindow* tag = TagOfWord(first);
      if (!tag) break;
      // Both values are saved here and written back once the tag is linked and placed, so that
      // step cannot leave them changed.
      void* keep0 = window->getExtraParam(0);
      void* keep1 = window->getExtraParam(1);
      window->linkChecked(tag, 0, 0);
      tag->Enable(1);
      UI_PutDeferredMessage(tag, 6, 1, 0, 500);
      int16_t w = 0, h = 0;
      tag->GetDims(&w, &h, 1);
      // Raises the aerial's top by the tag's height plus 10. A tag 60 high lifts it by 70 and then
      // sits from 8 to 68 below the new top, leaving 2 units above what was there before.
      window->AdjustPosition(0, static_cast<int16_t>(-(h + 10)), 0, 0);
      const CoolRect& a = window->mPosition;
      const int16_t left = static_cast<int16_t>((a.left + a.right) / 2 - w / 2);
      tag->SetPosition(left, static_cast<int16_t>(a.top + 8), static_cast<int16_t>(left + w),
                       static_cast<int16_t>(a.top + 8 + h));
      window->setExtraParam(0, keep0);
      window->setExtraParam(1, keep1);
      InterfaceWindow* bobble = Child(window, kBobbleId);
      // A wobble already running is left to finish, so tags arriving close together do not restart
      // it.
      if (bobble && !bobble->mAnimating) bobble->startAnim(AerialSlide(), 50);
      return 0;
    }
    case 1048578: {
      InterfaceWindow* tag = TagOfWord(first);
      // Hiding comes first, so a second removal request for the same tag finds it no longer shown
      // and sends nothing.
      if (tag && (tag->GetAttr() & UIATTR_SHOWN)) {
        tag->Show(0);
        if (second)
          UI_SendMessage(tag, 5, 1, 0);
        else
          UI_PutDeferredMessage(tag, 5, 1, 0, 500);
      }
      return 0;
    }
    case 1048579: {
      // Spreads the dismissals out: the first tag gets its message after 100, the second after
      // 200, and so on down the list.
      uint32_t delay = 100;
      for (InterfaceWindow* tag = gTagFirstWindow; tag; tag = tag->GetNext(), delay += 100)
        UI_PutDeferredMessage(tag, 5, 1, 0, delay);
      return 0;
    }
    case 20:
      // The list head is dropped together with the aerial, because tags are linked into this
      // window.
      gTagFirstWindow = nullptr;
      if (gAerialWindow == window) gAerialWindow = nullptr;
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t BobbleCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // Asks the aerial to dismiss every tag. The request is posted to the parent, which handles it in
  // AerialCallback.
  if (message == 65542 && first == 1 && window->GetParent()) UI_PostMessage(window->GetParent(), 1048579, 0, 0);
  return window->CallDefaultWindowHandler(message, first, second);
}

void MainPanel_EnableResearchButton(bool) {}

void __sinit_ui_mainpanel2_cpp() {
  // The module's fixed texts are constants here.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kMainPanelLayoutNote{"main panel", [] {
  // Kept inside a function, so the script is built only when the layout scripts are asked for.
  return std::vector<std::vector<int16_t>>{
      MainPanelScript()};
}};
