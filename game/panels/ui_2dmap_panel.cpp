// The park map's full-screen panel: layer, staff and mode buttons, zoom and direction buttons, the
// information line, pointing and clicking in the map area, edge or right-button scrolling.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/display.h"
#include "engine/draw/texture_cache.h"
#include "engine/scene/map_zoom.h"
#include "engine/terrain/map_who.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/object.h"
#include "game/game_text.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/panels/dialogs.h"
#include "game/panels/help_window.h"
#include "game/panels/main_menus.h"
#include "game/panels/ui_2dmap.h"
#include "game/panels/ui_main.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/shell/player_settings.h"
#include "game/view/camera.h"
#include "host/arena.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

namespace {

// The ids are also table indexes: kMenuTable is read at id minus 2444 and kKeyTable at id minus
// 2433, so renumbering a window means reordering those tables. The seven check buttons, 2444 to
// 2447 and 2455 to 2457, have no names here and appear as plain numbers.
enum : int32_t {
  kPanelId = 2432,
  kMoveDown = 2433,
  kFeatures = 2434,
  kVisitors = 2435,
  kMoveLeft = 2436,
  kZoomOut = 2437,
  kZoomIn = 2438,
  kRides = 2439,
  kMoveRight = 2440,
  kTracks = 2441,
  kMoveUp = 2442,
  kStaffGroup = 2443,
  kLayerBacking = 2448,
  kInfoLine = 2449,
  kMapArea = 2450,
  kShops = 2451,
  kSideshows = 2452,
  kModeBacking = 2453,
  kModeGroup = 2454,
};

// One window of the panel. Kind 8 marks a group whose children are nested inside it, id -1 takes
// its frame by name, and a look of 0 on any other window leaves it without a frame.
struct MapButton {
  int32_t id;
  int16_t kind;
  int32_t parent;  // 0: the panel
  uint32_t attributes;
  UIScriptWords::Rect rect;
  int32_t help, help2;
  uint32_t look;
};
// Hit shapes are added by id below.
const MapButton kMapWindows[] = {
    {kMoveDown, 2, 0, 0x21, {80, 1236, 237, 1393}, 264, 264, 0x4ed7830du},
    {-1, 2, 0, 0x1, {1941, 1339, 2024, 1422}, 1, 1, 0},
    {kFeatures, 2, 0, 0x11, {423, 1409, 525, 1512}, 273, 274, 0x819678f6u},
    {kVisitors, 2, 0, 0x11, {1390, 1409, 1493, 1512}, 277, 278, 0x51b88f3bu},
    {kMoveLeft, 2, 0, 0x21, {1, 1157, 158, 1315}, 265, 265, 0x4c7d27e8u},
    {kZoomOut, 2, 0, 0x1, {32, 1327, 90, 1385}, 262, 262, 0xbc10d389u},
    {kZoomIn, 2, 0, 0x1, {218, 1327, 275, 1384}, 261, 261, 0x1d49f387u},
    {kRides, 2, 0, 0x11, {64, 1409, 167, 1512}, 267, 268, 0x3893543eu},
    {kMoveRight, 2, 0, 0x21, {158, 1157, 315, 1315}, 266, 266, 0x3876e231u},
    {kTracks, 2, 0, 0x11, {542, 1409, 644, 1512}, 275, 276, 0x213bf54bu},
    {kMoveUp, 2, 0, 0x21, {80, 1079, 237, 1236}, 263, 263, 0x2023840cu},
    {kStaffGroup, 8, 0, 0x1, {1883, 443, 1985, 987}, -1, -1, 0},
    {2444, 2, kStaffGroup, 0x11, {1883, 885, 1985, 987}, 283, 284, 0x63685151u},
    {2445, 2, kStaffGroup, 0x11, {1883, 740, 1985, 842}, 285, 286, 0x7917aabeu},
    {2446, 2, kStaffGroup, 0x11, {1883, 443, 1985, 546}, 279, 280, 0x1351d418u},
    {2447, 2, kStaffGroup, 0x11, {1883, 592, 1985, 694}, 281, 282, 0x35f859d5u},
    {kLayerBacking, 1, 0, 0x1, {35, 1387, 681, 1533}, -1, -1, 0x4ceaed07u},
    {kInfoLine, 1, 0, 0x1, {688, 1395, 1351, 1525}, -1, -1, 0x92e0d8feu},
    {kMapArea, 1, 0, 0x1, {49, 33, 1877, 1364}, -1, -1, 0},
    {kShops, 2, 0, 0x11, {303, 1409, 406, 1512}, 269, 270, 0x3a09e1c0u},
    {kSideshows, 2, 0, 0x11, {184, 1409, 286, 1512}, 271, 272, 0x3a09e309u},
    {kModeBacking, 1, 0, 0x1, {1356, 1387, 1909, 1533}, -1, -1, 0x4ceaed36u},
    {kModeGroup, 8, 0, 0x1, {1526, 1409, 1868, 1512}, -1, -1, 0},
    {2455, 2, kModeGroup, 0x11, {1766, 1409, 1868, 1512}, 289, 290, 0x7f6f0ffbu},
    {2456, 2, kModeGroup, 0x11, {1646, 1409, 1748, 1512}, 287, 288, 0x1c66d305u},
    {2457, 2, kModeGroup, 0x11, {1526, 1409, 1629, 1512}, 291, 292, 0xaa752950u},
};

// Ties a layer button to its bit in mLayerFlags. Opening the panel reads the bit to set the
// button's state, and message 256 flips it.
struct LayerButton {
  int32_t id;
  int32_t bit;
};
// The bits are independent, so layers combine: rides and shops together are 0x1 | 0x2 = 0x3.
const LayerButton kLayerButtons[] = {{kFeatures, 0x8}, {kRides, 0x1},     {kTracks, 0x10},
                                     {kShops, 0x2},    {kSideshows, 0x4}, {kVisitors, 0x20}};
// Check buttons 2444 to 2457: an index into kField / kValue, or -1.
const int8_t kMenuTable[] = {5, 6, 3, 4, -1, -1, -1, -1, -1, -1, -1, 1, 0, 2};
// An entry of kMenuTable selects one pair from these two arrays. Field 32 sets mMapMode and field
// 28 sets mStaffLayer. Button 2444 is at index 0, which holds entry 5, so field 28 and value 3
// make the staff layer 3; button 2455 is at index 11, entry 1, and gives map mode 2.
const int8_t kField[] = {32, 32, 32, 28, 28, 28, 28};
// No value is 0, because 0 is what MapCallback stores when a button is unchecked.
const int8_t kValue[] = {1, 2, 3, 1, 2, 3, 4};
// Direction buttons 2433 to 2442.
const int8_t kKeyTable[] = {3, -1, -1, 0, -1, -1, -1, 1, -1, 2};

// The rectangles of the four direction buttons overlap: down and left share 80 to 158 across and
// 1236 to 1315 down. The polygons split such areas along the diagonals that meet at (158, 1236),
// so a point inside belongs to one direction.
void AddHitShape(UIScriptWords& s, int32_t id) {
  switch (id) {
    case kMoveDown:
      s.HitPoly({{158, 1236}, {237, 1315}, {195, 1338}, {183, 1343}, {133, 1343}, {121, 1340}, {80, 1315}});
      break;
    case kMoveLeft:
      s.HitPoly({{158, 1236}, {80, 1315}, {56, 1273}, {51, 1261}, {51, 1210}, {54, 1198}, {80, 1157}});
      break;
    case kMoveRight:
      s.HitPoly({{158, 1236}, {237, 1157}, {261, 1199}, {266, 1211}, {266, 1262}, {262, 1274}, {237, 1315}});
      break;
    case kMoveUp:
      s.HitPoly({{158, 1236}, {80, 1157}, {121, 1134}, {133, 1129}, {184, 1129}, {196, 1132}, {237, 1157}});
      break;
    case kZoomOut: s.HitCircle(61, 1356, 29); break;
    case kZoomIn: s.HitCircle(246, 1355, 28); break;
    case kInfoLine: s.ClientRect({730, 1424, 1295, 1503}); break;
    // The map area's rectangle also covers the direction buttons, so its outline steps around that
    // corner to leave them their clicks.
    case kMapArea:
      s.HitPoly({{49, 1048},   {57, 230},    {56, 125},    {65, 86},     {95, 67},     {511, 36},    {1406, 36},
                 {1836, 47},   {1877, 68},   {1868, 131},  {1853, 222},  {1846, 772},  {1849, 1238}, {1834, 1281},
                 {1805, 1298}, {1406, 1347}, {959, 1364},  {390, 1335},  {339, 1329},  {330, 1280},  {324, 1226},
                 {309, 1172},  {285, 1136},  {252, 1106},  {207, 1085},  {152, 1082},  {98, 1082},   {65, 1079}});
      break;
    default: break;
  }
}

// Writes one window and, for a group, its children before the closing End, which is what nests
// them. The order of kMapWindows is therefore the order in the script.
void AddWindow(UIScriptWords& s, const MapButton& w) {
  s.Create(w.kind, w.attributes, w.id, w.rect).Help(w.help).Help2(w.help2);
  if (w.id == -1)
    s.Frame("b_okay");
  else if (w.look)
    s.FrameHash(w.look);
  AddHitShape(s, w.id);
  // Only kind 8 recurses. A child row needs a parent that is a group, since the top-level loop
  // takes rows with parent 0 and nothing else would write it.
  for (const MapButton& child : kMapWindows)
    if (child.parent == w.id && w.kind == 8) AddWindow(s, child);
  s.End();
}

// The words are built on the first call and kept for the rest of the run, so the reference stays
// valid for both the panel's Build call and the layout note at the end.
const std::vector<int16_t>& MapPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPanelId, {0, 0, 2047, 1537}).FrameHash(0xde03666bu);
    for (const MapButton& w : kMapWindows)
      if (w.parent == 0) AddWindow(s, w);
    s.End().End();
    return s.words;
  }();
  return words;
}

// The panel is kept as an arena offset, with 0 meaning that it is not open, so callers must check
// for null.
InterfaceWindow* PanelWindow() {
  return gUI2DMap.mPanelWindow ? kvl::ArenaPtr<InterfaceWindow>::At(gUI2DMap.mPanelWindow) : nullptr;
}

// Falls back to 1536 when the interface reports no usable height, which also keeps the divisions
// by this value away from zero. UnitWidth does the same with 2048.
int32_t UnitHeight() {
  int32_t rw = 0, rh = 0, uw = 0, uh = 0;
  UI_InterfaceUnits(0, &rw, &rh, &uw, &uh);
  return uh > 0 ? uh : 1536;
}
int32_t UnitWidth() {
  int32_t rw = 0, rh = 0, uw = 0, uh = 0;
  UI_InterfaceUnits(0, &rw, &rh, &uw, &uh);
  return uw > 0 ? uw : 2048;
}

// A packed position holds x in the upper 16 bits and y in the lower 16, both signed. 0x0010FFFF
// gives x 16 and y -1, so positions left of or above the origin survive.
int16_t PositionX(int32_t packed) { return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16); }
int16_t PositionY(int32_t packed) { return static_cast<int16_t>(packed & 0xFFFF); }

// Used when what is painted changes, such as a layer, a mode or a hovered staff member. Plain
// scrolling calls UpdateMapZoom instead.
void Redraw() { gUI2DMap.UpdateMap(); }

// The map position under a unit position, not truncated.
void MapPositionOf(int32_t ux, int32_t uy, float* mx, float* my) {
  // Goes from interface units to screen pixels, then to cells as an offset from the map centre.
  // Vertical units run opposite to map y, hence the subtraction from UnitHeight.
  CUI2DMap& m = gUI2DMap;
  const float W = static_cast<float>(gUIScreenWidth), H = static_cast<float>(gUIScreenHeight);
  const float px = static_cast<float>(ux) * W / static_cast<float>(UnitWidth());
  const float py = static_cast<float>(UnitHeight() - uy) * H / static_cast<float>(UnitHeight());
  // One cell is kFieldWidth / mWidth picture pixels wide, times this scale. With a width of 128
  // and a scale of 2 that is 3.75 * 2 = 7.5 screen pixels, so a pointer 75 pixels right of the
  // middle is 10 cells right of the centre. Neither park dimension may be 0 here; ReadParkSize
  // keeps them at 1 or more.
  const float S = m.PixelScale();
  *mx = m.mCentreX + (px - W / 2) / (static_cast<float>(CUI2DMap::kFieldWidth) / static_cast<float>(m.mWidth) * S);
  *my = m.mCentreY + (py - H / 2) / (static_cast<float>(CUI2DMap::kFieldHeight) / static_cast<float>(m.mHeight) * S);
}

void SetInfoText(const char16_t* text) {
  if (InterfaceWindow* panel = PanelWindow())
    if (InterfaceWindow* line = panel->GetWindow(kInfoLine)) line->SetClientDrawText(text);
}

// Finds what lies under the pointer and names it in the information line. The nearest visible
// sprite within reach is remembered in mHoverSprite and the cell's thing in mHoverThing; a later
// click uses both.
void Pointing(int32_t ux, int32_t uy) {
  CUI2DMap& m = gUI2DMap;
  const float W = static_cast<float>(gUIScreenWidth), H = static_cast<float>(gUIScreenHeight);
  const float px = static_cast<float>(ux) * W / static_cast<float>(UnitWidth());
  const float py = static_cast<float>(UnitHeight() - uy) * H / static_cast<float>(UnitHeight());
  // The reach grows with the screen but never drops below the base size. At interface size 1, a
  // 2048 by 1536 screen gives 5 * 2 = 10 pixels, while 800 by 600 stays at 5.
  const float reach = 5.0f * UI_InterfaceSize() * std::max(1.0f, std::min(H / 768.0f, W / 1024.0f));
  CUI2DMapSprite* best = nullptr;
  float bestDistance = 0;
  if (m.mSprites) {
    for (void* at = m.mSprites->GetHeadPosition(); at;) {
      // GetNext also advances the position, so it must come before the continue statements or the
      // loop would not move on.
      CUI2DMapSprite* s = m.mSprites->GetNext(at);
      if (!s->mVisible) continue;
      const float dx = s->mScreenX - px, dy = s->mScreenY - py;
      // This tests a square around the pointer, not a circle. The distance below only ranks the
      // sprites that pass, and on a tie the earlier one in the list stays.
      if (std::fabs(dx) > reach || std::fabs(dy) > reach) continue;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (!best || d < bestDistance) {
        best = s;
        bestDistance = d;
      }
    }
  }
  if (best != m.mHoverSprite) {
    auto staff = [](const CUI2DMapSprite* s) { return s && s->mThing && CThing::IsStaff(s->mThing->GetModel()); };
    // A repaint is needed only when a staff member starts or stops being hovered. The old sprite
    // has to be tested before mHoverSprite is replaced, and the new one stored before Redraw runs.
    const bool redraw = staff(best) || staff(m.mHoverSprite);
    m.mHoverSprite = best;
    if (redraw) Redraw();
  }
  float mx = 0, my = 0;
  MapPositionOf(ux, uy, &mx, &my);
  const int32_t cx = static_cast<int32_t>(std::trunc(mx)), cy = static_cast<int32_t>(std::trunc(my));
  // Truncation pulls -0.5 to cell 0, so positions above -1 still count as the first row or column.
  // At -1 or below there is no cell, and the hovered thing becomes 0.
  const TUI2DMapMapGridCell* cell = mx > -1 && my > -1 ? m.GetMapGridCell(cx, cy) : nullptr;
  m.mHoverThing = cell ? cell->thing : 0;
  // Zero filled, so it ends in a terminator when the copies below stop at 16383 characters, and it
  // clears the information line when nothing is found.
  char16_t text[16384] = {};
  CThing* thing = m.mHoverSprite ? m.mHoverSprite->mThing : nullptr;
  // Sprites win over the ground: a staff member shows a name and a visitor a number. Any other
  // sprite, or none, falls through to the thing standing on the cell.
  if (thing && CThing::IsStaff(thing->GetModel())) {
    const char16_t* name = static_cast<CStaff*>(thing)->GetName();
    for (int i = 0; name && name[i] && i < 16383; ++i) text[i] = name[i];
  } else if (thing && thing->GetModel() == CThing::MODEL_PERSON) {
    const uint32_t number = static_cast<CPerson*>(thing)->mArrivalIndex;
    if (XnITable* table = gText.mUIText()) {
      XnIntegerVTag n(1, static_cast<int32_t>(number));
      // An arrival index of 0 selects text 457 in place of the numbered text 456.
      table->FormatString(text, 16383, number ? 456 : 457, static_cast<XnVTag*>(&n), static_cast<XnVTag*>(nullptr));
    }
  } else if (m.mHoverThing) {
    CThing* hovered = GetThing(m.mHoverThing);
    // The cell holds an id, not a pointer, so the thing is looked up now and may be gone. The
    // model is checked before the cast.
    if (hovered && hovered->GetModel() == CThing::MODEL_OBJECT) static_cast<CObject*>(hovered)->GetUIName(text, 16383);
  }
  SetInfoText(text);
}

// Moves the game camera to the map centre and then sends the panel message 4. Callers return
// straight afterwards without using the window again.
void JumpCamera() {
  CUI2DMap& m = gUI2DMap;
  m.ClampCentre();
  // A cell is 10 world units, and the fraction is dropped: a centre of 12.7 gives 120.
  // CreateMapPanel does the reverse with the camera position.
  float x = std::trunc(m.mCentreX) * 10.0f, z = std::trunc(m.mCentreY) * 10.0f;
  SetCameraPOI(&x, &z, nullptr, nullptr, nullptr);
  if (InterfaceWindow* panel = PanelWindow()) UI_SendMessage(panel, 4, 0, 0);
}

// Scrolls while the pointer rests in the outer 1 percent of the screen, faster nearer the edge. At
// fraction 0.004 the step is 0.006 * 250 = 1.5 cells, and at the very edge it is 2.5, the most per
// call because the fractions are clamped.
void EdgeScroll() {
  CUI2DMap& m = gUI2DMap;
  const float fx = std::clamp(static_cast<float>(m.mPointerX) / static_cast<float>(UnitWidth()), 0.0f, 1.0f);
  const float fy = std::clamp(static_cast<float>(m.mPointerY) / static_cast<float>(UnitHeight()), 0.0f, 1.0f);
  bool moved = false;
  if (fx < 0.01f) {
    m.mCentreX -= (0.01f - fx) * 250;
    moved = true;
  } else if (fx > 0.99f) {
    m.mCentreX += (fx - 0.99f) * 250;
    moved = true;
  }
  m.ClampCentre();
  // The signs are reversed compared with x, because a small vertical unit lies towards larger map
  // y.
  if (fy < 0.01f) {
    m.mCentreY += (0.01f - fy) * 250;
    moved = true;
  } else if (fy > 0.99f) {
    m.mCentreY -= (fy - 0.99f) * 250;
    moved = true;
  }
  m.ClampCentre();
  if (moved) m.UpdateMapZoom();
}

}  // namespace

void CreateMapPanel() { CUI2DMap::CreateMapPanel(); }

// Opens the panel and prepares the whole map: saves display state, builds the windows, restores
// the last button choices, then centres, loads and paints. Message 20 in MapCallback undoes the
// state changes, so anything changed here needs its counterpart there.
void CUI2DMap::CreateMapPanel() {
  CUI2DMap& m = gUI2DMap;
  // A second opening must be refused, as it would save the already zeroed fog colour over the real
  // one.
  if (MainMenuUp() || m.mPanelWindow) return;
  if (!gUIRootWindow) return;
  UI_PauseRunningGame();
  ADV_Kill(1);
  m.mSavedFogColour = gei_Display.md_FogColour;
  gei_Display.md_FogColour = 0;
  if (gei_MapWho) {
    m.mSavedRenderOptions = gei_MapWho->GetRenderOptions();
    gei_MapWho->SetRenderOptions(0x2821);
  }
  if (gei_TCache) gei_TCache->Flush(0);
  UIMain_CheckPanel();
  if (gGameWindow) UI_SendMessage(gGameWindow, 6, 0, 0);
  const std::vector<int16_t>& script = MapPanelScript();
  // The layout comes from the shared script, and UI_2DMap_CallbackFn receives the panel's
  // messages. Everything below needs a built panel.
  InterfaceWindow* panel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), UI_2DMap_CallbackFn);
  if (!panel) {
    UI_ResumeGame();
    return;
  }
  UIMain_SetPanel(panel);
  m.mPanelWindow = kvl::ArenaOffset(panel);
  // Where the pointer rests now: a pointer outside the panel's windows (beside the interface on a
  // wide screen) sends the panel nothing, and a remembered corner would scroll the map there.
  m.mPointerX = gUIPointerX;
  m.mPointerY = gUIPointerY;
  panel->CaptureKb(0);
  if (InterfaceWindow* line = panel->GetWindow(kInfoLine)) {
    line->SetClientDrawObject(new InterfaceTextObjectSprite);
    line->SetFontJust(1, 1);
    line->SetFontWrap(1, 1);
    line->SetFont(GetFontTableEntry(4));
    line->SetFontColour(255, 255, 0, 255);
  }
  InterfaceWindow* backing = panel->GetWindow(kLayerBacking);
  if (backing) backing->Enable(0);
  if (InterfaceWindow* modes = panel->GetWindow(kModeBacking)) modes->Enable(0);
  // The layer choices live in gUI2DMap and outlast the panel. Because clicks flip a bit instead of
  // setting it, the buttons must start in step with the flags or they would show the opposite.
  for (const LayerButton& b : kLayerButtons) {
    auto* button = static_cast<InterfaceButton*>(panel->GetWindow(b.id));
    if (!button) continue;
    // Some layer buttons come before the backing in kMapWindows and some after, so each is given a
    // depth relative to it instead of relying on creation order.
    if (backing) button->setZ(static_cast<int16_t>(backing->mDepth + 2));
    if (m.mLayerFlags & b.bit) button->SetState(1, 1);
  }
  // The reverse of kMenuTable, indexed by staff layer: layer 3 selects button 2444. A stored value
  // of 0 means none was checked, and the range test then selects nothing.
  const int32_t staffButtons[] = {-1, 2446, 2447, 2444, 2445};
  if (auto* staff = static_cast<InterfaceCheckButtons*>(panel->GetWindow(kStaffGroup)); staff && m.mStaffLayer >= 1 && m.mStaffLayer <= 4)
    InterfaceCheckButtons::Select(staff, staffButtons[m.mStaffLayer]);
  const int32_t modeButtons[] = {-1, 2456, 2455, 2457};
  if (auto* modes = static_cast<InterfaceCheckButtons*>(panel->GetWindow(kModeGroup)); modes && m.mMapMode >= 1 && m.mMapMode <= 3)
    InterfaceCheckButtons::Select(modes, modeButtons[m.mMapMode]);
  for (int32_t id : {kMoveUp, kMoveLeft, kMoveDown, kMoveRight})
    if (auto* button = static_cast<InterfaceButton*>(panel->GetWindow(id))) button->SetAutoRepeat(0, 10);
  if (InterfaceWindow* area = panel->GetWindow(kMapArea)) area->SetCallbackFunction(UI_2DMap_MapAreaCallback);
  m.mDragging = 0;
  // Hover state from an earlier opening must not carry over, since that pointer would refer to a
  // sprite of the old list.
  m.mHoverSprite = nullptr;
  m.mHoverThing = 0;
  // The park size comes first because the centre is clamped against it. A camera at x 437 gives
  // cell 43, and in a park 128 wide the highest is 127.
  m.ReadParkSize();
  const float cx = std::clamp(std::trunc(gCameraPosition.x / 10.0f), 0.0f, static_cast<float>(m.mWidth - 1));
  const float cy = std::clamp(std::trunc(gCameraPosition.z / 10.0f), 0.0f, static_cast<float>(m.mHeight - 1));
  m.mCentreX = cx;
  m.mCentreY = cy;
  m.StoreMapGridDetails();
  m.InitSprites();
  m.LoadMap(0);
  // Without a picture the zoomed map gets no source, but the panel still opens. With one, the zoom
  // works from the picture's own memory, so that memory has to outlive it.
  if (m.mPicture.m_memory) {
    gei_MapZoom.Init(m.mPicture.m_memory, m.mPictureWidth, m.mPictureHeight, m.mPicture.m_pitch);
    gei_MapZoom.DisableFiltering();
  }
  m.UpdateMap();
  UIMain_AdvisorMessage(304);
  MoveHelpText(-1, 10);
}

// Build takes a plain function, so this passes messages on to the single map object.
int32_t UI_2DMap_CallbackFn(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return gUI2DMap.MapCallback(window, message, first, second);
}

int32_t UI_2DMap_MapAreaCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  return gUI2DMap.MapAreaCallbackResult(window, message, first, second);
}

// Handles the panel's own messages. A case that breaks still goes on to the default window
// handler, while one that returns 0 keeps the message from it.
int32_t CUI2DMap::MapCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 20:
      // If a different window is recorded as the open panel, the teardown is skipped and only
      // default handling follows.
      if (mPanelWindow && PanelWindow() != window) break;
      CloseSprites();
      // The zoom is closed before FreePicture because it was set up on the picture's memory.
      gei_MapZoom.Close();
      FreePicture();
      gei_Display.md_FogColour = mSavedFogColour;
      if (gei_MapWho) gei_MapWho->SetRenderOptions(mSavedRenderOptions);
      UI_ResumeGame();
      // Clearing this is what allows CreateMapPanel to open the map again.
      mPanelWindow = 0;
      if (gGameWindow) UI_SendMessage(gGameWindow, 6, 1, 0);
      UIMain_CancelAdvisorMessage(304);
      // Another panel taking the map's place is already the open one by now.
      if (gUIPanelWindow == window) UIMain_SetPanel(nullptr);
      UIMain_DecideKbCapture();
      MoveHelpText(-1, -1);
      break;
    case 21: UpdateMapZoom(); break;
    case 30:
      // With right-button scrolling switched on, the map area's own message 30 does the moving
      // instead.
      if (!gPlayerSettings.mCurrent.RMBScrollOn) EdgeScroll();
      break;
    case 256:
      for (const LayerButton& b : kLayerButtons)
        if (b.id == first) {
          mLayerFlags ^= b.bit;
          Redraw();
        }
      if (first == kZoomOut) Zoom(MAPZOOM_OUT, 0.5f);
      if (first == kZoomIn) Zoom(MAPZOOM_IN, 0.5f);
      if (first == -1) {
        JumpCamera();
        return 0;
      }
      break;
    case 257:
      // The range matches the 14 entries of kMenuTable. Ids 2448 to 2454 lie inside it but are not
      // check buttons, and their -1 entries skip them.
      if (first >= 2444 && first <= 2457) {
        const int8_t entry = kMenuTable[first - 2444];
        if (entry >= 0) {
          // A second argument other than 1 stores 0, leaving no mode or staff layer chosen.
          const int32_t value = second == 1 ? kValue[entry] : 0;
          if (kField[entry] == 32)
            mMapMode = value;
          else
            mStaffLayer = value;
          Redraw();
        }
      }
      break;
    case 65537:
    case 65539:
      mPointerX = PositionX(first);
      mPointerY = PositionY(first);
      break;
    case 65544:
    case 65545:
      // The range also takes in the zoom and layer buttons, whose table entries are -1. Button
      // 2436 is at index 3 and gives 0, MAPMOVE_LEFT.
      if (first >= kMoveDown && first <= kMoveUp && kKeyTable[first - kMoveDown] >= 0)
        MoveCentre(static_cast<EUI2DMapMoveDirection>(kKeyTable[first - kMoveDown]), 1.0f);
      break;
    case 65546:
      switch (first) {
        case 9472: mCentreX -= 1; break;
        case 9984: mCentreX += 1; break;
        case 9728: mCentreY += 1; break;
        case 10240: mCentreY -= 1; break;
        case 27392: mZoom += 0.5f; break;
        case 27904: mZoom -= 0.5f; break;
        default: break;
      }
      if (first == 9472 || first == 9984 || first == 9728 || first == 10240 || first == 27392 || first == 27904) {
        // Steps of 0.5 between 1 and 3 give five zoom levels; a step from 3 to 3.5 is cut back to
        // 3. The centre is clamped after the zoom has changed and before the picture is updated.
        mZoom = std::clamp(mZoom, 1.0f, 3.0f);
        ClampCentre();
        UpdateMapZoom();
      }
      break;
    case 65547:
      // Both outcomes return 0, so the default handler never receives this message.
      if (first == 27 && (second & 0xFF0000) == 0) UI_SendMessage(window, 4, 0, 0);
      return 0;
    default: break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Serves the map area only: pointing, scrolling while the button is held, and clicking to jump
// there. It shares the pointer position with MapCallback.
int32_t CUI2DMap::MapAreaCallbackResult(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 30:
      if (gPlayerSettings.mCurrent.RMBScrollOn && mDragging) {
        // Speed follows the distance from the middle of the screen. With 2048 units, a pointer at
        // 1536 moves 5 * 512 / 2048 = 1.25 cells per message, and one at the edge 2.5. The y step
        // is subtracted because units and map y run opposite ways.
        mCentreX += 5.0f * (static_cast<float>(mPointerX) - UnitWidth() / 2.0f) / static_cast<float>(UnitWidth());
        ClampCentre();
        UpdateMapZoom();
        mCentreY -= 5.0f * (static_cast<float>(mPointerY) - UnitHeight() / 2.0f) / static_cast<float>(UnitHeight());
        ClampCentre();
        UpdateMapZoom();
      }
      break;
    case 65537:
    case 65539:
      mPointerX = PositionX(first);
      mPointerY = PositionY(first);
      Pointing(mPointerX, mPointerY);
      break;
    case 65540:
      if (first == 1) mDragging = 0;
      break;
    case 65541:
      // Only remembers that the button is down; message 30 does the scrolling until 65540 clears
      // the flag.
      if (first == 1) mDragging = 1;
      break;
    case 65542:
      if (first == 0) {
        float mx = 0, my = 0;
        MapPositionOf(mPointerX, mPointerY, &mx, &my);
        // The clicked point becomes the centre unclamped; JumpCamera clamps it before moving the
        // camera.
        mCentreX = mx;
        mCentreY = my;
        // A hovered sprite's thing wins over the one standing on the cell, the same preference the
        // information line gives to people.
        CThing* target = mHoverSprite && mHoverSprite->mThing ? mHoverSprite->mThing : GetThing(mHoverThing);
        // Only the id is kept across JumpCamera, which sends the panel message 4. The thing is
        // looked up again afterwards, so no pointer from before is relied on.
        const ThingId targetId = target ? target->GetThingId() : 0;
        JumpCamera();
        if (CThing* thing = GetThing(targetId)) UIMain_GotoStatusPanelForThing(thing);
        return 0;
      }
      break;
    default: break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kMapPanelLayoutNote{"park map", [] {
  // Returns a copy of the panel's words as a list of one script. The words are built on demand, so
  // this works whether or not the map has been opened.
  return std::vector<std::vector<int16_t>>{
      MapPanelScript()};
}};
