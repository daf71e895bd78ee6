/*
 * Builds the options panel from table-made layout words and turns its button and scroll messages
 * into changes to the current player settings. CreateOptionsPanel stores the settings first, then
 * fills the rows through the same DoScroll and text helpers that later serve the player's input.
 * Changes go into the current settings at once; OK calls UpdateSettings, while exit calls
 * CancelOptions before the window closes. gSetOnOffRoot is set while the panel is up, and window
 * lookups go through it. With live resolution the resolution bar counts in indexes of
 * gUISizeStops, so the stops are built before that bar is scrolled.
 */
#include "game/panels/options_panel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/game_sizes.h"
#include "base/game_switches.h"
#include "base/log.h"
#include "engine/draw/direct_draw.h"
#include "engine/draw/texture_cache.h"
#include "engine/terrain/map_who.h"
#include "game/economy/advisor_speech.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceScrollBar.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/media/sound_layer.h"
#include "game/panels/dialogs.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/player_settings.h"
#include "game/view/screen_effects.h"

// Null while the panel is down. Win then returns null, and the helpers that look up rows, bars and
// buttons do nothing.
InterfaceWindow* gSetOnOffRoot = nullptr;
int32_t gOptionsPanelRenderOptions = 0;
// False when opening the panel paused a running game, true when there was nothing to pause.
// PanelGone resumes the game only on false.
bool gOptionsPanelGameRunning = false;
const int32_t gOptionsPanelFontIndex = 6;
const char16_t* const gOptionsPanelNumberFormats[2] = {u" %ls", u" %d %%"};
// The game picture's size when the panel opened in live mode. CancelOptions goes back to it, and
// ScrollResolution recognises it as the unchanged choice.
int32_t gPortPanelWide = 0, gPortPanelHigh = 0;
int32_t gPortScreenShapeWide = 0, gPortScreenShapeHigh = 0;
// Sorted by area, then by width, without duplicates. Only the first gUISizeStopCount entries
// count, and the resolution bar's value is an index into them.
UISizeStop gUISizeStops[kMaxSizeStops] = {};
int32_t gUISizeStopCount = 0;

namespace {

// Set by OK; until then the panel's changes are not the player's settings yet.
bool gOptionsConfirmed = false;

// The text row for a zero value; the row after it, 335, is the word for a nonzero one.
constexpr int32_t kOffWord = 334;
constexpr uint32_t kRowFrame = 0xcea38960, kBarFrame = 0xcea389be, kVolumeFrame = 0xcea389ed;
constexpr uint32_t kToggleFrame = 0x0003aec1, kFlipFrame = 0x211ef0a0, kThumbFrame = 0x86cb3e31;

using R = UIScriptWords::Rect;

struct ToggleRow {
  int32_t button, row, label;
  uint8_t CPlayerSettings::Current::*flag;
};
const ToggleRow kToggles[] = {
    {120001, 120011, 325, &CPlayerSettings::Current::AdvisorOn},
    {120002, 120012, 326, &CPlayerSettings::Current::TutorialOn},
    {120003, 120013, 327, &CPlayerSettings::Current::TooltipsOn},
    {120004, 120014, 328, &CPlayerSettings::Current::ConfirmDeleteOn},
    {120005, 120015, 331, &CPlayerSettings::Current::RMBCancelOn},
};
// A two-way choice: value is the text row for flag 0 and value + 1 the row for flag 1, so 352 and
// 353 for the first entry.
struct FlipRow {
  int32_t button, row, label, value;
  uint8_t CPlayerSettings::Current::*flag;
};
const FlipRow kFlips[] = {
    {120006, 120016, 351, 352, &CPlayerSettings::Current::IsometricOn},
    {120007, 120017, 354, 355, &CPlayerSettings::Current::RMBScrollOn},
};
// apply passes a volume on to the sound layer. It is null for the film row, whose volume is only
// stored, so callers test it first.
struct SoundRow {
  int32_t button, bar, label;
  CPlayerSettings::Volume CPlayerSettings::Current::*volume;
  void (*apply)(int32_t);
};
const SoundRow kSounds[] = {
    {kSfxButtonId, kSfxBarId, 321, &CPlayerSettings::Current::sfx, SOUND_SetSfxVolume},
    {kMusicButtonId, kMusicBarId, 322, &CPlayerSettings::Current::music, SOUND_SetMusicVolume},
    {kSpeechButtonId, kSpeechBarId, 323, &CPlayerSettings::Current::speech, SOUND_SetSpeechVolume},
    {kFilmButtonId, kFilmBarId, 324, &CPlayerSettings::Current::movie, nullptr},
};

// All boxes use the root's 2048 by 1536 space, the inner ones too: text starting at 117, 375 lies
// inside a row starting at 57, 323.
struct BarRow {
  int32_t id;
  uint32_t frame;
  R box, slider, hit, thumb, text;
};
const BarRow kBars[] = {
    {kResolutionBarId, kBarFrame, {57, 323, 1289, 472}, {990, 361, 1248, 432}, {962, 331, 1281, 466}, {1023, 364, 1090, 431}, {117, 375, 706, 420}},
    {kDetailBarId, kBarFrame, {57, 479, 1289, 628}, {990, 518, 1248, 589}, {962, 487, 1281, 623}, {1023, 520, 1090, 588}, {117, 532, 706, 576}},
    {kSfxBarId, kVolumeFrame, {52, 838, 1289, 988}, {990, 877, 1248, 948}, {962, 845, 1281, 981}, {1023, 880, 1090, 947}, {117, 891, 706, 936}},
    {kMusicBarId, kVolumeFrame, {52, 994, 1289, 1144}, {990, 1033, 1248, 1104}, {962, 1004, 1281, 1140}, {1023, 1035, 1090, 1103}, {117, 1047, 706, 1091}},
    {kSpeechBarId, kVolumeFrame, {52, 1151, 1289, 1301}, {990, 1190, 1248, 1261}, {962, 1157, 1281, 1292}, {1023, 1192, 1090, 1260}, {117, 1204, 706, 1248}},
    {kFilmBarId, kVolumeFrame, {52, 1307, 1289, 1457}, {990, 1346, 1248, 1417}, {962, 1313, 1281, 1448}, {1023, 1348, 1090, 1416}, {117, 1360, 706, 1404}},
    {kQualityBarId, kBarFrame, {57, 638, 1289, 787}, {990, 677, 1248, 748}, {962, 646, 1281, 782}, {1023, 679, 1090, 747}, {117, 691, 706, 735}},
};
struct ButtonRow {
  int32_t id;
  uint32_t attributes;
  R box;
  uint32_t frame;
};
const ButtonRow kButtons[] = {
    {120001, 0x11, {1786, 190, 1930, 292}, kToggleFrame}, {120002, 0x11, {1786, 346, 1930, 449}, kToggleFrame},
    {120003, 0x11, {1786, 503, 1930, 605}, kToggleFrame}, {120004, 0x11, {1786, 705, 1930, 807}, kToggleFrame},
    {120005, 0x11, {1786, 861, 1930, 963}, kToggleFrame}, {120006, 0x1, {1807, 1017, 1910, 1119}, kFlipFrame},
    {120007, 0x1, {1807, 1173, 1910, 1276}, kFlipFrame},  {120018, 0x1, {521, 190, 624, 292}, kFlipFrame},
    {120019, 0x1, {1140, 190, 1242, 292}, kFlipFrame},    {120023, 0x11, {801, 862, 945, 964}, kToggleFrame},
    {120025, 0x11, {801, 1018, 945, 1120}, kToggleFrame}, {120027, 0x11, {801, 1175, 945, 1277}, kToggleFrame},
    {120029, 0x11, {801, 1331, 945, 1433}, kToggleFrame},
};
struct TextRow {
  int32_t id;
  R box, text;
};
const TextRow kRows[] = {
    {120008, {57, 167, 668, 316}, {124, 218, 424, 263}},     {120010, {675, 167, 1286, 316}, {739, 218, 1039, 263}},
    {120011, {1331, 167, 1964, 316}, {1401, 215, 1701, 260}}, {120012, {1331, 323, 1964, 472}, {1401, 371, 1701, 416}},
    {120013, {1331, 479, 1964, 628}, {1401, 528, 1701, 573}}, {120014, {1331, 681, 1964, 830}, {1401, 732, 1701, 777}},
    {120015, {1331, 837, 1964, 986}, {1401, 888, 1701, 932}}, {120016, {1331, 994, 1964, 1143}, {1401, 1044, 1701, 1089}},
    {120017, {1331, 1150, 1964, 1299}, {1401, 1200, 1701, 1245}},
};

// The words are made on the first call and kept for the rest of the program, so the returned
// reference stays valid. Each Window needs its own End, which is why a row with a text child
// closes twice.
const std::vector<int16_t>& OptionsPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kOptionsRootId, {0, 0, 2048, 1536}).FrameHash(0xc8a6dfaf);
    for (const ButtonRow& b : kButtons) s.Window(2, b.attributes, b.id, b.box).FrameHash(b.frame).End();
    for (const TextRow& t : kRows)
      s.Window(1, 0x3, t.id, t.box).FrameHash(kRowFrame).Window(1, 0x1, kOptionsTextId, t.text).End().End();
    s.Window(1, 0x1, kOptionsTitleId, {788, 46, 1260, 126}).End();
    for (const BarRow& b : kBars) {
      s.Window(3, 0x61, b.id, b.box).FrameHash(b.frame).ClientRect(b.slider).HitRect(b.hit);
      s.Thumb(b.thumb).Help(-1).Help2(-1).FrameHash(kThumbFrame).End();
      s.Window(1, 0x1, kOptionsTextId, b.text).End().End();
    }
    s.Window(2, 0x1, kOptionsExitId, {1853, 1340, 1936, 1424}).Frame("b_exit").End();
    s.Window(2, 0x1, kOptionsOkId, {1763, 1340, 1846, 1424}).Frame("b_okay").End();
    s.Window(1, 0x3, 120031, {1742, 1321, 1947, 1443}).Frame("!f_plain").End();
    s.End().End();
    return s.words;
  }();
  return words;
}

CPlayerSettings::Current& Cur() { return gPlayerSettings.mCurrent; }
InterfaceWindow* Win(int32_t id) { return gSetOnOffRoot ? gSetOnOffRoot->GetWindow(id) : nullptr; }

// Reads through a fixed buffer, so a text is at most 255 characters long, and cut can shorten it
// further. UI_TableRow has to leave a terminating zero, since the string is made from the bare
// pointer.
std::u16string Row(int32_t row, uint32_t cut = 255) {
  char16_t buffer[256];
  UI_TableRow("mUIText", row, buffer, 256);
  std::u16string s(buffer);
  if (s.size() > cut) s.resize(cut);
  return s;
}

// The leading space parts the number from the label before it: 75 gives " 75 %". The text is plain
// ASCII, so widening it character by character is enough.
std::u16string Number(int32_t value) {
  char narrow[24];
  std::snprintf(narrow, sizeof narrow, " %d %%", value);
  return std::u16string(narrow, narrow + std::char_traits<char>::length(narrow));
}

// The text child has the same id in every row, so it is looked up from its row and not from the
// root. A missing row or child leaves the text unset.
void RowText(int32_t rowId, const std::u16string& text) {
  InterfaceWindow* row = Win(rowId);
  InterfaceWindow* child = row ? row->GetWindow(kOptionsTextId) : nullptr;
  if (child) child->SetClientDrawText(text.c_str());
}

void LabelValue(int32_t rowId, int32_t label, int32_t value) {
  RowText(rowId, Row(label) + Row(value, 63));
}

// Kind 2 is what the script gives its buttons; testing it guards the cast against an id that
// belongs to another kind of window.
void SetDown(int32_t id, bool down) {
  InterfaceWindow* w = Win(id);
  if (w && w->WhatAmI() == 2) static_cast<InterfaceButton*>(w)->SetState(down ? 1 : 0, 1);
}

InterfaceScrollBar* Bar(int32_t id) {
  InterfaceWindow* w = Win(id);
  return w && w->WhatAmI() == 3 ? static_cast<InterfaceScrollBar*>(w) : nullptr;
}

bool Live() { return gPortLiveResolution != 0; }

int64_t Area(int32_t w, int32_t h) { return int64_t{w} * h; }
// How far apart two sizes are, 1.0 being the best. Equal heights score 1.0 whatever the widths, so
// a change of shape prefers to keep the height. Otherwise it is the larger area over the smaller:
// 800 x 600 against 1600 x 1200 gives 4. A zero area gives infinity, which ClosestStop never
// picks.
double AreaRatio(int32_t w, int32_t h, int32_t w2, int32_t h2) {
  if (h == h2) return 1.0;
  const double a = static_cast<double>(Area(w, h)), b = static_cast<double>(Area(w2, h2));
  const double larger = a > b ? a : b, smaller = a > b ? b : a;
  return smaller > 0 ? larger / smaller : INFINITY;
}

int32_t NearestShapeOf(int32_t w, int32_t h) {
  return h > 0 ? kvl::launcher::NearestShape(static_cast<double>(w) / h) : 0;
}

// Keeps the list sorted by area and then width. A size already present has the same area and
// width, so the loop meets it before it can break, and nothing is added. A full list drops the new
// size.
void InsertStop(int32_t w, int32_t h) {
  if (gUISizeStopCount >= kMaxSizeStops) return;
  int32_t at = 0;
  for (; at < gUISizeStopCount; ++at) {
    const UISizeStop& s = gUISizeStops[at];
    if (s.wide == w && s.high == h) return;
    const int64_t a = Area(s.wide, s.high), b = Area(w, h);
    if (a > b || (a == b && s.wide > w)) break;
  }
  // Moves the tail up from the end so no entry is overwritten before it is copied; the check at
  // the top guarantees the free slot.
  for (int32_t i = gUISizeStopCount; i > at; --i) gUISizeStops[i] = gUISizeStops[i - 1];
  gUISizeStops[at] = {w, h};
  ++gUISizeStopCount;
}

bool ShapeKnown() { return gPortScreenShapeWide > 0 && gPortScreenShapeHigh > 0; }
double ScreenRatio() { return static_cast<double>(gPortScreenShapeWide) / gPortScreenShapeHigh; }
// Rounds half the width to the nearest whole number and doubles it, so the result is even. For
// 16:9 and 768 high, half is 682.67, which becomes 683 and then 1366.
int32_t EvenWidth(double ratio, int32_t h) { return static_cast<int32_t>(std::trunc(ratio * h * 0.5 + 0.5)) * 2; }

// The stop equal to a size, else the allowed stop closest in area, else 0.
int32_t ClosestStop(int32_t w, int32_t h) {
  // An exact match wins even when it is above the largest allowed size; the limit applies only to
  // the search below.
  for (int32_t i = 0; i < gUISizeStopCount; ++i)
    if (gUISizeStops[i].wide == w && gUISizeStops[i].high == h) return i;
  const int32_t largest = gPortLargestGameSize;
  int32_t best = 0;
  double bestRatio = INFINITY;
  for (int32_t i = 0; i < gUISizeStopCount; ++i) {
    const UISizeStop& s = gUISizeStops[i];
    if (largest > 0 && (s.wide > largest || s.high > largest)) continue;
    const double r = AreaRatio(s.wide, s.high, w, h);
    // Strictly less, so of two equally near stops the earlier and therefore smaller one is kept.
    if (r < bestRatio) {
      bestRatio = r;
      best = i;
    }
  }
  return best;
}

void ScrollResolution(int32_t value) {
  if (!Live()) {
    // Without live resolution the bar runs from 0 to 100: 0 to 49 gives 1, 50 to 99 gives 2 and
    // 100 gives 3, shown with text rows 342 to 344.
    const int32_t resolution = value / 50 + 1;
    gPlayerSettings.SetResolution(resolution);
    LabelValue(kResolutionBarId, 319, resolution >= 4 ? 0 : 341 + resolution);
    return;
  }
  if (gUISizeStopCount <= 0) return;
  const int32_t index = value < 0 ? 0 : value >= gUISizeStopCount ? gUISizeStopCount - 1 : value;
  const UISizeStop stop = gUISizeStops[index];
  const int32_t largest = gPortLargestGameSize;
  // True when either side is above the limit; a limit of 0 or less means none. The thumb then goes
  // back to the stop nearest the current screen size, and neither the setting nor the wanted size
  // changes.
  if (largest > 0 && (stop.wide > largest ? stop.wide : stop.high) > largest) {
    const int32_t back = ClosestStop(gUIScreenWidth, gUIScreenHeight);
    if (InterfaceScrollBar* bar = Bar(kResolutionBarId)) {
      bar->SetValue(back);
      bar->ReCalcThumbPos(-2, 0);
    }
    return;
  }
  int32_t code;
  if (stop.wide == gPortPanelWide && stop.high == gPortPanelHigh) {
    // Coming back to the size the panel opened with restores the stored code as it was, instead of
    // encoding that size anew.
    code = gPlayerSettings.mSnapshot.resolution;
  } else {
    int32_t w = stop.wide;
    const int32_t h = stop.high;
    // The stop counts as having the screen's shape when the cross products differ by at most 1
    // percent. 1366 x 768 on a 1920 x 1080 screen differs by 720 in 1475280 and passes. Such a
    // stop is stored with the width of the named shape, while gPortWantedWide keeps the stop's
    // real width. The screen's own full size is left out and keeps its width.
    if (ShapeKnown() && !(w == gPortScreenWide && h == gPortScreenHigh) &&
        std::llabs(int64_t{h} * gPortScreenShapeWide - int64_t{gPortScreenShapeHigh} * w) * 100 <=
            int64_t{gPortScreenShapeHigh} * w) {
      const UISizeShape& shape = kUISizeShapes[NearestShapeOf(gPortScreenShapeWide, gPortScreenShapeHigh)];
      w = EvenWidth(static_cast<double>(shape.width) / shape.height, h);
    }
    // Bit 30 marks a packed size, the width starts at bit 15 and the height fills the low 15 bits,
    // so both must stay below 32768. 1366 x 768 becomes 0x42ab0300.
    code = static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(w) << 15 | static_cast<uint32_t>(h));
  }
  gPlayerSettings.SetResolution(code);
  gPortWantedWide = stop.wide;
  gPortWantedHigh = stop.high;
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "%d x %d", stop.wide, stop.high);
  const std::u16string text(narrow, narrow + std::char_traits<char>::length(narrow));
  if (InterfaceWindow* size = Win(kSizeTextId)) size->SetClientDrawText(text.c_str());
}

// The panel covers the whole picture: while it is up only the scene's front lists are drawn under
// it, and the textures the park held are let go for the panel's.
constexpr int32_t kPanelRenderOptions = 0x21;

// What opening set aside comes back when the panel goes (or could not be built).
void PanelGone() {
  if (gei_MapWho) gei_MapWho->SetRenderOptions(gOptionsPanelRenderOptions);
  // Resumes only a game that opening paused, and only if nothing has set it running since.
  if (!gOptionsPanelGameRunning && !UI_GameRunning()) UI_ResumeGame();
  InterfaceWindow* view = UI_LobbyWindow() ? UI_LobbyWindow() : gGameWindow;
  // The counterpart of the message 6 with 0 that opening sent to the same kind of view.
  if (view) UI_SendMessage(view, 6, 1, 0);
  UIMain_DecideKbCapture();
  // On exit CancelOptions has already run, so help text follows the setting it left and not the
  // one tried out in the panel.
  if (Cur().TooltipsOn)
    UI_EnableHelpText();
  else
    UI_DisableHelpText();
  BTN_HighLight_Kill();
}

void CancelOptions() {
  gPlayerSettings.ResetSettings();
  if (Live()) {
    gPortWantedWide = gPortPanelWide;
    gPortWantedHigh = gPortPanelHigh;
  }
}

}  // namespace

// Rebuilds the stop list for one shape, clamped to 0 to 2, and returns the index of the stop for
// the wanted size. Earlier indexes mean nothing afterwards, so the bar's range and value must be
// set again, as PortShowShape does.
int32_t PortBuildStops(int32_t shape, int32_t wantedWide, int32_t wantedHigh) {
  shape = shape < 0 ? 0 : shape > 2 ? 2 : shape;
  gUISizeStopCount = 0;
  const bool known = ShapeKnown();
  const int32_t screenShape = known ? NearestShapeOf(gPortScreenShapeWide, gPortScreenShapeHigh) : -1;
  for (const kvl::ui::GameSize& size : kUISizeLists[shape]) {
    int32_t w = size.width;
    // Listed sizes of the screen's own shape take their width from the real screen ratio: on a
    // 3440 x 1440 screen a 720 high size becomes 1720 wide.
    if (known && NearestShapeOf(size.width, size.height) == screenShape) w = EvenWidth(ScreenRatio(), size.height);
    InsertStop(w, size.height);
  }
  // The opening size becomes a stop even when no list holds it, so the player can scroll back to
  // it.
  if (gPortPanelWide > 0 && gPortPanelHigh > 0 && NearestShapeOf(gPortPanelWide, gPortPanelHigh) == shape)
    InsertStop(gPortPanelWide, gPortPanelHigh);
  const int64_t sw = gPortScreenWide, sh = gPortScreenHigh;
  // The screen's own size is added only for ratios from 5:4 up to 1616:900, about 1.796. 1280 x
  // 1024 and 1366 x 768 pass, 2560 x 1080 does not. The 64-bit operands keep the products from
  // overflowing.
  if (sw > 0 && sh > 0 && sw * 4 >= sh * 5 && sh * 1616 >= sw * 900 && NearestShapeOf(gPortScreenWide, gPortScreenHigh) == shape)
    InsertStop(gPortScreenWide, gPortScreenHigh);
  return ClosestStop(wantedWide, wantedHigh);
}

void PortMakeSizeRow(int32_t fontIndex, int16_t depth) {
  // Made on the panel beside the resolution bar, so their presses reach the panel's handler.
  InterfaceWindow* bar = gSetOnOffRoot;
  if (!bar || !Win(kResolutionBarId)) return;
  InterfaceWindow* size = bar->CreateObject(1, UIATTR_SHOWN, kSizeTextId, 745, 375, 925, 420);
  if (size) {
    size->SetClientDrawObject(new InterfaceTextObjectSprite);
    size->SetFont(GetFontTableEntry(fontIndex));
    size->SetFontColour(0, 0, 0, 255);
    size->SetFontJust(2, 1);
  }
  static const char16_t* const kShapeNames[3] = {u"4:3", u"16:10", u"16:9"};
  const int16_t lefts[3] = {405, 519, 633};
  // Each button is 108 wide and the next starts 114 further on, leaving a gap of 6. Its id is
  // kShapeButtonId plus the shape index, which DoButton subtracts again.
  for (int32_t i = 0; i < 3; ++i) {
    InterfaceWindow* w = bar->CreateObject(2, UIATTR_SHOWN | 0x10, kShapeButtonId + i, lefts[i], 363,
                                           static_cast<int16_t>(lefts[i] + 108), 432);
    if (!w) continue;
    MAKECOLUMNBUTTON(w, kShapeNames[i], fontIndex, 176, 200, 216, -1);
    auto* button = static_cast<InterfaceButton*>(w);
    button->SetTextDownColour(0xff40f0ffu);
    button->setZ(depth);
  }
}

// Switches the bar to another shape's stops. The range is set before the value because the number
// of stops may have changed, and DoScroll then stores the chosen size, so pressing a shape button
// changes the resolution setting at once. Exactly one shape button is left down for a shape of 0
// to 2.
void PortShowShape(int32_t shape) {
  const int32_t chosen = PortBuildStops(shape, gPortWantedWide, gPortWantedHigh);
  if (InterfaceScrollBar* bar = Bar(kResolutionBarId)) {
    bar->SetMinMax(0, gUISizeStopCount - 1);
    bar->SetValue(chosen);
    bar->ReCalcThumbPos(-2, 0);
  }
  options_panel::DoScroll(kResolutionBarId, chosen);
  for (int32_t i = 0; i < 3; ++i) SetDown(kShapeButtonId + i, i == shape);
}

// Toggle buttons are down for off, hence value == 0. A press passes alsoButton as false because
// the button already has its new state; opening the panel passes true.
void SetOnOffText(InterfaceWindow* row, int32_t label, int32_t value, bool words, bool alsoButton, int32_t button) {
  if (!row) return;
  std::u16string text = Row(label);
  if (words) text += Row(kOffWord + (value ? 1 : 0), 31);
  if (InterfaceWindow* child = row->GetWindow(kOptionsTextId)) child->SetClientDrawText(text.c_str());
  if (alsoButton) SetDown(button, value == 0);
}

// Gives the row's text child its draw object, font and colour, so it has to run before the row's
// text is set. The row is returned even when it has no text child.
InterfaceWindow* MakeTextWindow(int32_t rowId) {
  InterfaceWindow* row = Win(rowId);
  InterfaceWindow* child = row ? row->GetWindow(kOptionsTextId) : nullptr;
  if (child) {
    child->SetClientDrawObject(new InterfaceTextObjectSprite);
    child->SetFontColour(0, 0, 0, 255);
    child->SetFont(GetFontTableEntry(gOptionsPanelFontIndex));
    child->SetClientDrawText(u"");
  }
  return row;
}

// Returns the value shown, or -1 when the row shows the off word. In that case the thumb is not
// moved.
int32_t Slider(int32_t bar, int32_t value, int32_t label, bool enabled) {
  if (!enabled || value < 0) {
    RowText(bar, Row(label) + u" " + Row(kOffWord, 63));
    return -1;
  }
  RowText(bar, Row(label) + Number(value));
  if (InterfaceScrollBar* b = Bar(bar)) b->SetValue(value);
  return value;
}

namespace options_panel {

void DoButton(int32_t id, int32_t state) {
  // State 1 is down, which means off, so it stores 0.
  const uint8_t v = state == 1 ? 0 : 1;
  if (id >= kShapeButtonId && id <= kShapeButtonId + 2) {
    if (Live()) PortShowShape(id - kShapeButtonId);
    return;
  }
  for (const ToggleRow& t : kToggles) {
    if (t.button != id) continue;
    Cur().*t.flag = v;
    SetOnOffText(Win(t.row), t.label, v, true, false, id);
    return;
  }
  for (const FlipRow& f : kFlips) {
    if (f.button != id) continue;
    // Ignores the button's state and inverts the stored flag, so each press changes the choice.
    Cur().*f.flag = static_cast<uint8_t>(!(Cur().*f.flag));
    LabelValue(f.row, f.label, f.value + Cur().*f.flag);
    return;
  }
  for (const SoundRow& s : kSounds) {
    if (s.button != id) continue;
    (Cur().*s.volume).on = v;
    // Scrolling to the stored volume refreshes the text and the sound together: switched off it
    // applies 0, switched on again it applies the old volume.
    DoScroll(s.bar, (Cur().*s.volume).volume);
    return;
  }
}

void DoScroll(int32_t id, int32_t value) {
  if (id == kResolutionBarId) {
    ScrollResolution(value);
    return;
  }
  if (id == kDetailBarId) {
    // With a nonzero renderer, 0 to 49 gives detail 0, 50 to 99 gives 1 and 100 gives 2. With
    // renderer 0 only a full 100 gives 1. Text rows 336 to 338 name the levels.
    const int32_t detail = Cur().renderer != 0 ? value * 2 / 100 : value / 100;
    gPlayerSettings.SetGraphicsDetail(detail);
    LabelValue(kDetailBarId, 318, detail >= 3 ? 0 : 336 + detail);
    return;
  }
  if (id == kQualityBarId) {
    gPlayerSettings.SetSoundQuality(value);
    if (value < 0) {
      RowText(kQualityBarId, Row(320) + u" " + Row(kOffWord, 63));
    } else {
      RowText(kQualityBarId, Row(320) + Number(value));
      if (InterfaceScrollBar* b = Bar(kQualityBarId)) b->SetValue(value);
    }
    return;
  }
  for (const SoundRow& s : kSounds) {
    if (s.bar != id) continue;
    CPlayerSettings::Volume& volume = Cur().*s.volume;
    // Stored even while the sound is off, so the level is there when it is switched on. With 70
    // stored and the sound off, Slider returns -1 and 0 is applied.
    volume.volume = value;
    const int32_t shown = Slider(id, value, s.label, volume.on != 0);
    if (s.apply) s.apply(shown < 0 ? 0 : shown);
    return;
  }
}

// Lets a new volume be heard without storing it or changing the row's text; DoScroll does both.
// Sounds that are off stay silent.
void StartScroll(int32_t id, int32_t value) {
  if (value < 0) value = 0;
  for (const SoundRow& s : kSounds)
    if (s.bar == id && s.apply && (Cur().*s.volume).on) s.apply(value);
}

}  // namespace options_panel

void CreateOptionsPanel() {
  if (gSetOnOffRoot || !gUIRootWindow) return;
  // Must come before the rows are filled, because the DoScroll calls below already write to the
  // current settings.
  gPlayerSettings.StoreSettings();
  gOptionsConfirmed = false;
  if (UI_GameRunning() && !UI_InLobby()) {
    UI_PauseRunningGame();
    gOptionsPanelGameRunning = false;
  } else {
    gOptionsPanelGameRunning = true;
  }
  ADV_Kill(1);
  if (gei_MapWho) {
    gOptionsPanelRenderOptions = gei_MapWho->GetRenderOptions();
    gei_MapWho->SetRenderOptions(kPanelRenderOptions);
  }
  if (gei_TCache) gei_TCache->Flush(0);
  InterfaceWindow* view = UI_LobbyWindow() ? UI_LobbyWindow() : gGameWindow;
  if (view) UI_SendMessage(view, 6, 0, 0);
  const std::vector<int16_t>& script = OptionsPanelScript();
  gSetOnOffRoot = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), OptionsPanelMsg);
  if (!gSetOnOffRoot) {
    // The game was paused and the view changed before the build, so a failed build has to undo
    // both here; message 20 will not come for a root that was never made.
    PanelGone();
    return;
  }
  kvl::LogRawF("interface: options panel up");
  UIMain_SetTitleText(gSetOnOffRoot, kOptionsTitleId, Row(315).c_str());
  InterfaceWindow* renderer = Win(120018);
  // One depth for all buttons, two above that of button 120018, or 3 when that button is missing.
  const auto d = static_cast<int16_t>((renderer ? renderer->mDepth : 1) + 2);
  for (int32_t id : {int32_t{120018}, int32_t{120019}}) {
    if (InterfaceWindow* w = Win(id)) {
      w->setZ(d);
      w->Enable(0);
    }
  }
  static const int32_t kRaised[] = {120001, 120002, 120003, 120004, 120005, 120006, 120007,
                                    120023, 120025, 120027, 120029, kOptionsOkId, kOptionsExitId};
  for (int32_t id : kRaised)
    if (InterfaceWindow* w = Win(id)) w->setZ(d);
  for (const TextRow& t : kRows) MakeTextWindow(t.id);
  for (const BarRow& b : kBars) {
    MakeTextWindow(b.id);
    if (InterfaceScrollBar* bar = Bar(b.id)) bar->SetMinMax(0, 100);
  }
  // A reference and not a copy, so it also shows what the DoScroll calls below write.
  const CPlayerSettings::Current& c = Cur();
  auto setBar = [](int32_t id, int32_t v) {
    if (InterfaceScrollBar* bar = Bar(id)) bar->SetValue(v);
  };
  // The inverse of the step in ScrollResolution: 1, 2 and 3 give 0, 50 and 100. In live mode
  // PortShowShape sets the real index later.
  setBar(kResolutionBarId, Live() ? 0 : (c.resolution * 100 - 100) / 2);
  setBar(kDetailBarId, c.detail * 100 / 2);
  setBar(kQualityBarId, c.soundQuality);
  for (const SoundRow& s : kSounds) setBar(s.bar, (c.*s.volume).volume);
  LabelValue(120008, c.renderer != 0 ? 316 : 317, -1);
  // The second word names a chosen card only while the display offers a choice of devices. The
  // display here enumerates exactly one device (the window's own), and start-up turns a chosen card
  // 1 back to 0 for it, so the row shows 349 on every machine this runs on.
  const bool cardChoice = c.videoCard != 0 && gei_DDraw && gei_DDraw->md_DeviceCount > 1;
  LabelValue(120010, 348, cardChoice ? 350 : 349);
  options_panel::DoScroll(kQualityBarId, c.soundQuality);
  for (const SoundRow& s : kSounds) {
    CPlayerSettings::Volume& volume = Cur().*s.volume;
    // Kept and put back around SetDown, so the stored flag survives whatever changing the button's
    // state sets off.
    const uint8_t on = volume.on;
    SetDown(s.button, on == 0);
    volume.on = on;
    options_panel::DoScroll(s.bar, volume.volume);
  }
  if (!Live()) {
    LabelValue(kResolutionBarId, 319, c.resolution >= 4 ? 0 : 341 + c.resolution);
  } else {
    // The game picture's size: on a wide game the interface's own 4:3 part is narrower.
    gPortPanelWide = gPortWantedWide = gUIScreenWidth;
    gPortPanelHigh = gPortWantedHigh = gUIScreenHeight;
    RowText(kResolutionBarId, Row(319));
    PortMakeSizeRow(gOptionsPanelFontIndex, d);
    // The opening size was recorded just above, so PortBuildStops adds it if there is room,
    // ClosestStop matches it exactly and ScrollResolution keeps the stored code. Opening the panel
    // therefore does not pick a new resolution.
    PortShowShape(NearestShapeOf(gUIScreenWidth, gUIScreenHeight));
  }
  LabelValue(kDetailBarId, 318, c.detail >= 3 ? 0 : 336 + c.detail);
  for (const ToggleRow& t : kToggles) SetOnOffText(Win(t.row), t.label, c.*t.flag, true, true, t.button);
  for (const FlipRow& f : kFlips) LabelValue(f.row, f.label, f.value + c.*f.flag);
}

// Has to be called while the panel is still up: once message 20 has cleared the root it does
// nothing. After OK it leaves the settings alone.
void OptionsPanel_CancelUnconfirmed() {
  if (gSetOnOffRoot && !gOptionsConfirmed) CancelOptions();
}

// Only closes the window. It does not undo changes, so a caller that wants them undone calls
// OptionsPanel_CancelUnconfirmed first.
void RemoveOptionsPanel() {
  if (gSetOnOffRoot) UI_SendMessage(gSetOnOffRoot, 4, 0, 0);
}

int32_t OptionsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 20:
      // Only the root's own message 20 counts, since windows inside the panel can report here too.
      // The root is cleared first, so lookups made during PanelGone find no panel.
      if (window == gSetOnOffRoot) {
        gSetOnOffRoot = nullptr;
        kvl::LogRawF("interface: options panel down");
        PanelGone();
      }
      break;
    case 256:
      if (first == kOptionsOkId) {
        // Set before UpdateSettings, so an OptionsPanel_CancelUnconfirmed reached from there would
        // not undo the confirmed changes.
        gOptionsConfirmed = true;
        gPlayerSettings.UpdateSettings();
        return 0;
      }
      if (first == kOptionsExitId) {
        CancelOptions();
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      // For the other buttons first is the id and second the new state; the message then still
      // goes on to the default handler, unlike OK and exit.
      options_panel::DoButton(first, second);
      break;
    case 2048: options_panel::DoScroll(first, second); break;
    case 2049: options_panel::StartScroll(first, second); break;
    default: break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOptionsLayoutNote{"options", [] {
  return std::vector<std::vector<int16_t>>{
      OptionsPanelScript()};
}};
