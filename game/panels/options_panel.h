// The options panel: the game's switches, the four volumes, sound quality, detail and the
// resolution row or, with live resolution, rows of game sizes for three screen shapes. Every change
// goes straight into the player settings; OK applies them, exit restores the copy kept at opening.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gSetOnOffRoot;
extern int32_t gOptionsPanelRenderOptions;
extern bool gOptionsPanelGameRunning;
extern const int32_t gOptionsPanelFontIndex;
extern const char16_t* const gOptionsPanelNumberFormats[2];

// Live game sizes: the size when the panel opened, the screen and its shape (0 when unknown) and the
// current stops of the size bar.
extern int32_t gPortPanelWide, gPortPanelHigh;
// The screen's size is the launcher's (gPortScreenWide, gPortScreenHigh).
extern int32_t gPortScreenShapeWide, gPortScreenShapeHigh;
struct UISizeStop {
  int32_t wide, high;
};
inline constexpr int32_t kMaxSizeStops = 12;
extern UISizeStop gUISizeStops[kMaxSizeStops];
extern int32_t gUISizeStopCount;

// Window ids.
enum : int32_t {
  kOptionsRootId = 120000, kOptionsTextId = 120009, kOptionsTitleId = 120020, kResolutionBarId = 120021,
  kDetailBarId = 120022, kSfxButtonId = 120023, kSfxBarId = 120024, kMusicButtonId = 120025, kMusicBarId = 120026,
  kSpeechButtonId = 120027, kSpeechBarId = 120028, kFilmButtonId = 120029, kFilmBarId = 120030,
  kQualityBarId = 120032, kShapeButtonId = 120033, kSizeTextId = 120036, kOptionsOkId = -1, kOptionsExitId = -2,
};

void CreateOptionsPanel();
void RemoveOptionsPanel();
// While the panel is up and OK was not pressed, puts back the settings it opened with (the game
// quitting writes the current settings).
void OptionsPanel_CancelUnconfirmed();
int32_t OptionsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void SetOnOffText(InterfaceWindow* row, int32_t label, int32_t value, bool words, bool alsoButton, int32_t button);
InterfaceWindow* MakeTextWindow(int32_t rowId);
int32_t Slider(int32_t bar, int32_t value, int32_t label, bool enabled);
void PortMakeSizeRow(int32_t fontIndex, int16_t depth);
void PortShowShape(int32_t shape);
// Fills the stops of a shape (screen, panel and the sizes of the shape) and answers the stop that
// suits the wanted size within the largest game size.
int32_t PortBuildStops(int32_t shape, int32_t wantedWide, int32_t wantedHigh);

namespace options_panel {
void DoButton(int32_t id, int32_t state);
void DoScroll(int32_t id, int32_t value);
void StartScroll(int32_t id, int32_t value);
}  // namespace options_panel
