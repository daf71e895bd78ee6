/*
 * Draws and operates push buttons, toggles, disclosure arrows and segmented choosers. Each first
 * asks Clicked about the pointer, then feeds Spring a target of 0, 1 or an index, and finally
 * draws from the eased value, so a change shows in the frame it happens. Two switches apply: the
 * widget's own flag blocks input and greys it, while the Ui-wide enabled blocks input but leaves
 * the colours alone.
 */
#include <algorithm>
#include <cmath>

#include "launcher/ui/widget_helpers.h"
#include "launcher/ui/widgets.h"

namespace kvl::ui {

namespace {

using detail::kPi;
using detail::WithAlpha;
constexpr Style kButtonStyle{Face::FredokaSemiBold, 17};

struct KindColours {
  Rgba top, bottom, label;
};

// Fill gradient and label of each ButtonKind, in enumerator order.
const KindColours kKindColours[] = {
    {colour::kLimeLight, colour::kLime, colour::kInk},
    {colour::kYellowSoft, colour::kAmber, colour::kInk},
    {colour::kWhite, colour::kCream, colour::kInk},
    {Mix(colour::kRed, colour::kWhite, 0.25f), colour::kRed, colour::kWhite},
};

}  // namespace

// Adds 22 of padding on each side, and a gap of 6 beside an icon. A label 80 wide with a 20 wide
// icon needs 150, while one of 40 without an icon gets the minimum of 96. The measure uses
// kButtonStyle, so it fits only labels drawn in that style.
float Ui::ButtonWidth(std::string_view label, float iconSize) const {
  float w = text->Width(kButtonStyle, label) + 44;
  if (iconSize > 0) w += iconSize + 6;
  return std::max(w, 96.0f);
}

bool Ui::DrawButton(const std::string& id, Rect rect, std::string_view label, ButtonKind kind,
                    bool on, Style style, float iconSize, const IconFunction* icon) {
  bool clicked = false;
  float hoverTarget = 0, pressTarget = 0;
  // When blocked, both targets stay 0 and the springs below still run, so a button disabled under
  // the pointer settles back smoothly.
  if (enabled && on) {
    clicked = Clicked(id, rect, true);
    bool over = Hovered(rect);
    hoverTarget = over ? 1 : 0;
    // Relies on Clicked having just set active, so the press shows in its first frame.
    pressTarget = over && down && active == id ? 1 : 0;
  }
  float h = Spring(id + "#hover", hoverTarget);
  float p = Spring(id + "#press", pressTarget);
  // Hover raises and enlarges, press undoes the lift: with both at 1 the lift is 0 and the scale
  // 1.02.
  float lift = 2.5f * h - 2.5f * p;
  float scale = 1 + 0.05f * h - 0.03f * p;
  float w2 = rect.w * scale, h2 = rect.h * scale;
  // Scaling is about the centre. Only the drawing moves; the hit area stays rect, so the button
  // cannot slip from under the pointer as it animates.
  float x2 = rect.x + rect.w / 2 - w2 / 2;
  float y2 = rect.y + rect.h / 2 - h2 / 2 - lift;

  KindColours c{Rgba{}, Rgba{}, colour::kInk};
  auto k = static_cast<int32_t>(kind);
  // The range check keeps a value outside the enumerators from reading past the table.
  if (k >= 0 && k < 4) c = kKindColours[k];
  Rgba border = colour::kInk;
  if (!on) {
    c = {Mix(colour::kGrey, colour::kWhite, 0.5f), colour::kGrey, colour::kInkSoft};
    border = colour::kInkSoft;
  }

  // Adding lift back leaves the shadow on the ground while the button rises.
  canvas->Shadow({x2, y2 + lift + 3, w2, h2}, h2 / 2, 6, colour::kShadow);
  canvas->OutlinedGradient({x2, y2, w2, h2}, h2 / 2, 3, c.top, c.bottom, border);
  float gh = (h2 - 12) * 0.42f;
  canvas->FillRound({x2 + 6, y2 + 6, w2 - 12, gh}, gh / 2, WithAlpha(colour::kWhite, on ? 80 : 40));

  // Both tests are needed: calling an empty std::function throws.
  if (icon && *icon) {
    float tw = text->Width(style, label);
    // Icon, gap and label are centred as one group, starting on a whole pixel.
    float left = std::round(x2 + w2 / 2 - (iconSize + 6 + tw) / 2);
    (*icon)(Rect{left, y2, iconSize, h2});
    text->DrawCentred(style, {left + iconSize + 6, y2 + 0.5f, tw, h2}, label, c.label);
  } else {
    text->DrawCentred(style, {x2, y2 + 0.5f, w2, h2}, label, c.label);
  }
  return clicked;
}

bool Ui::Button(const std::string& id, Rect r, std::string_view label, ButtonKind kind, bool on,
                Style style) {
  return DrawButton(id, r, label, kind, on, style, 0, nullptr);
}

bool Ui::IconButton(const std::string& id, Rect r, std::string_view label, ButtonKind kind,
                    float iconSize, const IconFunction& icon) {
  return DrawButton(id, r, label, kind, true, kButtonStyle, iconSize, &icon);
}

// Returns true in the frame the value flips. The flip comes before the spring reads value, so the
// knob starts moving at once.
bool Ui::Toggle(const std::string& id, Rect r, bool& value, bool on) {
  bool changed = on && Clicked(id, r, on);
  if (changed) value = !value;
  float t = Spring(id, value ? 1 : 0);
  float hv = Spring(id + "#hover", enabled && on && Hovered(r) ? 1 : 0);
  Rgba track, line;
  if (on) {
    // The spring overshoots, so the colour is clamped, but the knob below uses the raw t and
    // swings slightly past its end. In a 50 by 26 track its centre rests 13 or 37 from the left.
    track = Mix(colour::kGrey, colour::kLime, std::clamp(t, 0.0f, 1.0f));
    line = colour::kInk;
  } else {
    track = Mix(colour::kGrey, colour::kWhite, 0.5f);
    line = colour::kInkSoft;
  }
  canvas->Outlined(r, r.h / 2, 2.5f, track, line);
  float cx = r.x + r.h / 2 + (r.w - r.h) * t;
  float cy = r.y + r.h / 2;
  float R = r.h / 2 - 5 + hv;
  canvas->FillCircle(cx, cy, R + 2.5f, line);
  canvas->FillCircle(cx, cy, R, colour::kWhite);
  return changed;
}

// r is the area that reacts and is tinted; cx, cy and size place the arrow separately within it or
// beside it.
bool Ui::Disclosure(const std::string& id, Rect r, float cx, float cy, float size, bool open,
                    bool on) {
  bool clicked = false;
  float hoverTarget = 0;
  if (enabled && on) {
    clicked = Clicked(id, r, on);
    hoverTarget = Hovered(r) ? 1 : 0;
  }
  float h = Spring(id + "#hover", hoverTarget);
  if (h > 0.01f) {
    // Overshoot above 1 is held at 70 so the tint does not flash.
    int alpha = h >= 1 ? 70 : static_cast<int>(70 * h);
    canvas->FillRound(r, 10, WithAlpha(colour::kAmber, alpha));
  }
  Rgba c = on ? colour::kInk : colour::kInkSoft;
  float o = Spring(id + "#open", open ? 1 : 0);
  // Open turns the arrow a quarter circle. As y grows downward, its tip goes from pointing right
  // to pointing down.
  float a = o * kPi / 2;
  float ca = std::cos(a), sa = std::sin(a);
  auto turn = [&](float px, float py) {
    return Point{cx + px * ca - py * sa, cy + px * sa + py * ca};
  };
  canvas->Polyline({turn(-0.28f * size, -0.5f * size), turn(0.28f * size, 0),
                    turn(-0.28f * size, 0.5f * size)},
                   3, c);
  return clicked;
}

bool Ui::Segmented(const std::string& id, Rect r, const std::vector<std::string>& labels,
                   const std::vector<bool>& flags, int& selected) {
  int n = static_cast<int>(labels.size());
  // Also guards the division by n and the clamp to n - 1 below.
  if (n == 0) return false;
  canvas->Shadow({r.x, r.y + 3, r.w, r.h}, r.h / 2, 6, colour::kShadow);
  canvas->Outlined(r, r.h / 2, 3, colour::kCream, colour::kInk);
  float x0 = r.x + 6, y0 = r.y + 6, ih = r.h - 12;
  float sw = (r.w - 12) / n;
  auto segment = [&](int i) { return Rect{x0 + i * sw, y0, sw, ih}; };
  // Segments beyond the end of flags count as on, so an empty vector enables them all.
  auto segmentOn = [&](int i) {
    return i < static_cast<int>(flags.size()) ? static_cast<bool>(flags[static_cast<size_t>(i)])
                                              : true;
  };
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    Rect seg = segment(i);
    bool on = segmentOn(i);
    // Clicked comes first so that the current segment also takes the press; releasing on it
    // reports no change.
    bool clicked = Clicked(id + "/" + std::to_string(i), seg, on) && selected != i;
    if (clicked) {
      selected = i;
      changed = true;
    } else if (on && selected != i && enabled && Hovered(seg)) {
      canvas->FillRound(seg, ih / 2, colour::kYellowSoft);
    }
  }
  // Clamped for drawing only. An out-of-range selected is left as the caller set it until a
  // segment is clicked.
  int k = std::clamp(selected, 0, n - 1);
  float s = Spring(id + "#sel", static_cast<float>(k));
  // The marker slides in units of segments, so s = 1.5 lies midway between the second and third.
  // It covers the hover fill, and the labels need their own loop afterwards to stay on top of it.
  canvas->OutlinedGradient({x0 + s * sw, y0, sw, ih}, ih / 2, 2.5f, colour::kLimeLight,
                           colour::kLime, colour::kInk);
  for (int i = 0; i < n; ++i) {
    std::string shown = text->Fit(kButtonStyle, labels[static_cast<size_t>(i)], sw - 16, false);
    text->DrawCentred(kButtonStyle, segment(i), shown,
                      segmentOn(i) ? colour::kInk : colour::kGrey);
  }
  return changed;
}

}  // namespace kvl::ui
