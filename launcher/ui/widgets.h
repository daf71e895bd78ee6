// The launcher's immediate-mode widgets: called every frame in drawing order between Begin and
// End; what lasts between frames lives in the Ui's tables under the caller's ids.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "launcher/ui/draw.h"
#include "launcher/ui/text.h"

namespace kvl::ui {

// What the owner gathers from window events between frames.
struct Input {
  float x = 0, y = 0;  // −1,000,000 each when the pointer is outside the window
  // The level of the button, whereas pressed and released mark the changes; both can be true in
  // one frame.
  bool down = false;
  bool pressed = false;
  bool released = false;
  float wheel = 0;  // positive away from the user
  std::string text;
  int32_t backspaces = 0;
  bool enter = false;
};

namespace colour {
inline constexpr Rgba kInk{42, 30, 62, 255};
inline constexpr Rgba kInkSoft{96, 82, 112, 255};
inline constexpr Rgba kCream{255, 250, 238, 255};
inline constexpr Rgba kLime{136, 206, 44, 255};
inline constexpr Rgba kLimeDeep{88, 152, 22, 255};
inline constexpr Rgba kYellowSoft{255, 236, 160, 255};
inline constexpr Rgba kOrange{255, 148, 46, 255};
inline constexpr Rgba kRed{234, 80, 76, 255};
inline constexpr Rgba kGrey{196, 194, 204, 255};
inline constexpr Rgba kLimeLight{162, 228, 70, 255};
inline constexpr Rgba kAmber{255, 211, 66, 255};
inline constexpr Rgba kEmber{226, 104, 24, 255};
inline constexpr Rgba kShadow{28, 18, 48, 80};
inline constexpr Rgba kWhite{255, 255, 255, 255};
}  // namespace colour

// The values index the button colour table, so the order here and there must agree.
enum class ButtonKind : int32_t { Primary = 0, Secondary = 1, Plain = 2, Danger = 3 };

enum class Badge : int32_t { None = 0, Waiting = 1, Working = 2, Done = 3, Warning = 4, Failed = 5 };

struct TileView {
  std::string title;
  std::string game;
  std::string state;
  std::string detail;
  Rgba colour;
  Badge badge = Badge::None;
  float progress = 0;
  float bottomSpace = 0;
};

// One line of LogList: the tag is drawn whole at the right in its own colour, and the text is
// fitted into what is left.
struct LogEntry {
  std::string text;
  std::string tag;
  Rgba tagColour;
};

using IconFunction = std::function<void(const Rect&)>;

// canvas and text must be set before anything is drawn. An id must be unique among the widgets of
// a frame, because it names the pressed widget and, with suffixes such as "#hover" or "#bar", its
// springs and scroll grip. Two widgets sharing one would react to each other's clicks.
class Ui {
 public:
  // Motion of one animated value. A key's first use starts it at rest on its target, so a new
  // widget appears settled instead of animating in.
  struct SpringState {
    float value = 0;
    float velocity = 0;
    // The frame in which the value last advanced.
    uint64_t frame = 0;
    bool live = false;
  };
  // State of one scrolled region, reset to the top when a frame passes without a call for it.
  struct ScrollState {
    float offset = 0;
    uint64_t frame = 0;
    // Distance from the thumb's top to the pointer, fixed at the press so that the thumb does not
    // jump; a press elsewhere on the bar uses half the thumb.
    float grab = 0;
  };

  // Frame
  void Begin(float dt, const Input& input);
  void End();
  // Moves the value kept under key toward target and returns it; it may overshoot, so clamp it
  // where a range matters.
  float Spring(const std::string& key, float target);
  bool Hovered(Rect r) const;
  // True in the frame of the release, if the press also began on this id and the pointer is still
  // over r. Call it every frame, since it is also what records the press.
  bool Clicked(const std::string& id, Rect r, bool enabled);
  // Clips do not nest: a second call replaces the first, and Unclip removes clipping altogether.
  void Clip(Rect r);
  void Unclip();
  // Returns the offset in whole pixels, between 0 and maxOffset. The wheel works over region,
  // while bar is the track that can be dragged; a bar of zero height leaves only the wheel.
  float Scroll(const std::string& id, Rect region, float wheelStep, float maxOffset, Rect bar,
               float view);
  void ScrollBar(Rect track, float view, float content, float offset, Rgba trackColour);
  void Panel(Rect r, Rgba top, Rgba bottom, float radius);

  // Buttons, toggles, disclosures, segmented choosers
  bool DrawButton(const std::string& id, Rect r, std::string_view label, ButtonKind kind,
                  bool enabled, Style style, float iconSize, const IconFunction* icon);
  bool Button(const std::string& id, Rect r, std::string_view label, ButtonKind kind,
              bool enabled, Style style);
  bool IconButton(const std::string& id, Rect r, std::string_view label, ButtonKind kind,
                  float iconSize, const IconFunction& icon);
  float ButtonWidth(std::string_view label, float iconSize) const;
  bool Toggle(const std::string& id, Rect r, bool& value, bool enabled);
  bool Disclosure(const std::string& id, Rect r, float cx, float cy, float size, bool open,
                  bool enabled);
  bool Segmented(const std::string& id, Rect r, const std::vector<std::string>& labels,
                 const std::vector<bool>& enabled, int& selected);

  // Edition tiles, badges, progress bar
  Rect Tile(const std::string& id, Rect r, const TileView& view);
  std::vector<std::string> TileState(const TileView& view, float width, Style& style) const;
  // A tile's title whole: in its own size while it fits, else a smaller one, else two lines of the
  // smallest (a title too long even for that is cut when drawn).
  std::vector<std::string> TileTitle(const std::string& title, float width, Style& style) const;
  float TileStateExtra(float width, const TileView& view) const;
  void DrawBadge(Badge badge, float cx, float cy, float r, float progress);
  void ProgressBar(Rect r, float fraction);

  // Slider, drop-down, text field
  bool Slider(const std::string& id, Rect r, int& value, int lo, int hi, bool enabled);
  bool Dropdown(const std::string& id, Rect r, std::string_view value, bool open, bool enabled);
  bool DropList(const std::string& id, Rect anchor, Rect bounds,
                const std::vector<std::string>& items, int& selected, bool& close,
                std::vector<Rect>* rows);
  bool TextField(const std::string& id, Rect r, std::string& text, size_t maxLength,
                 std::string_view placeholder, bool& focused, bool enabled);

  // Notices, drop target, log list
  Rect Notice(Rect area, std::string_view text, Rgba colour);
  // The box Notice would use for the same area and text, without drawing it.
  Rect NoticeRect(Rect area, std::string_view text) const;
  void DropIcon(float cx, float top, float size, float t, float lift, Rgba colour);
  void DropField(Rect r, float iconTop, bool showIcon);
  // Returns the card's rectangle, or an empty one while nothing is shown.
  Rect DropOverlay(const std::string& id, Rect r, bool visible, std::string_view title,
                   std::string_view subtitle, std::string_view note, bool hot);
  void LogList(const std::string& id, Rect r, const std::vector<LogEntry>& entries);

  Canvas* canvas = nullptr;  // borrowed
  Text* text = nullptr;      // borrowed
  float pointerX = 0, pointerY = 0;
  bool down = false, pressed = false, released = false;
  float wheel = 0;
  std::string typed;
  int32_t backspaces = 0;
  bool enter = false;
  float dt = 0;
  float tileTextBottom = 0;
  Rect tileState;
  double time = 0;
  uint64_t frame = 0;
  // Begin sets this true each frame. Clearing it partway makes the widgets called afterwards
  // ignore the pointer without greying them.
  bool enabled = true;
  // True when something drawn this frame is still moving, so another frame is needed even without
  // input.
  bool animating = false;
  bool clipping = false;
  // Meaningful only while clipping is true; kept unrounded for the hit tests.
  Rect clip;
  // Id of the widget that took the press, empty when none is held.
  std::string active;
  std::unordered_map<std::string, SpringState> springs;
  // Index of each log list's first visible row.
  std::unordered_map<std::string, float> listTops;
  // Whether each log list sticks to its newest entry.
  std::unordered_map<std::string, bool> listFollow;
  std::unordered_map<std::string, ScrollState> scrolls;
  int32_t sliderStart = 0;

 private:
  bool Inside(Rect r, float x, float y) const;
};

}  // namespace kvl::ui
