/*
 * Holds the controls that edit a value: slider, dropdown field, its list and a text field. Each
 * call reads this frame's pointer and key state, changes the caller's variable through a
 * reference, draws the outcome and returns whether something happened. The caller keeps what
 * lasts, such as the value, whether a list is open and which field has the focus; the widgets
 * share `active` to know who owns a press. Dropdown and DropList are separate calls: the first
 * only reports the click, the second sets `selected` and asks to be closed.
 */
#include <algorithm>
#include <cmath>

#include "launcher/ui/widgets.h"

namespace kvl::ui {

namespace {

constexpr Style kFieldStyle{Face::FredokaSemiBold, 17};

}  // namespace

// The value follows the pointer on every dragged frame, but true is returned only on the frame of
// release, and only if the value differs from the one at the press. A caller can thus preview
// while dragging and store once.
bool Ui::Slider(const std::string& id, Rect r, int& value, int lo, int hi, bool on) {
  // A reversed range collapses to `lo`; std::clamp needs lo <= hi.
  hi = std::max(hi, lo);
  value = std::clamp(value, lo, hi);
  // The knob's centre travels between half a height from either end, so the knob stays inside `r`.
  // The minimum of 1 keeps the division below from being by zero.
  float x0 = r.x + r.h / 2;
  float travel = std::max(r.w - r.h, 1.0f);
  bool live = enabled && on;
  bool hovered = live && Hovered(r);
  if (hovered && pressed) {
    active = id;
    // Taken after the clamp, so pulling an out-of-range value into the range does not count as a
    // change by the user.
    sliderStart = value;
  }
  bool result = false;
  // The release frame is included, so the final pointer position still counts. The pointer may
  // have left `r` by then: owning the press is enough.
  if (live && active == id && (down || released)) {
    float t = std::clamp((pointerX - x0) / travel, 0.0f, 1.0f);
    // Wide arithmetic, so a range near the int limits cannot overflow.
    value = static_cast<int>(static_cast<long long>(lo) +
                             std::llround(static_cast<double>(t) * (static_cast<double>(hi) - lo)));
    if (released) result = value != sliderStart;
  }
  // Worked out again from the rounded value, so the knob jumps between whole values instead of
  // following the pointer. A range of one value would divide zero by zero and is set to the left
  // end.
  float fraction = lo == hi ? 0.0f
                            : static_cast<float>((static_cast<double>(value) - lo) /
                                                 (static_cast<double>(hi) - lo));
  float h = Spring(id + "#hover", hovered || (active == id && down) ? 1 : 0);
  Rect track{r.x, r.y + r.h / 2 - 7, r.w, 14};
  float kx = x0 + travel * fraction;
  Rgba line = on ? colour::kInk : colour::kInkSoft;
  if (on) {
    canvas->Outlined(track, 7, 2.5f, colour::kCream, colour::kInk);
    // The fill starts only once the knob is past the track's rounded end, which keeps its width
    // positive.
    if (kx > track.x + 7) {
      canvas->FillRound({track.x + 2.5f, track.y + 2.5f, kx - track.x - 2.5f, 9}, 4.5f,
                        colour::kLime);
    }
  } else {
    canvas->Outlined(track, 7, 2.5f, Mix(colour::kGrey, colour::kWhite, 0.5f), colour::kInkSoft);
  }
  float cy = r.y + r.h / 2;
  float R = r.h / 2 - 5 + h;
  canvas->FillCircle(kx, cy, R + 2.5f, line);
  canvas->FillCircle(kx, cy, R, colour::kWhite);
  return result;
}

// Reports a click without touching `open`; opening and closing are the caller's to do.
bool Ui::Dropdown(const std::string& id, Rect r, std::string_view value, bool open, bool on) {
  bool live = enabled && on;
  bool clicked = live && Clicked(id, r, true);
  float h = Spring(id + "#hover", (live && Hovered(r)) || open ? 1 : 0);
  Rgba fill, line;
  if (on) {
    // The spring's value is clamped here because a colour mix needs a share between 0 and 1.
    fill = Mix(colour::kCream, colour::kYellowSoft, std::clamp(h, 0.0f, 1.0f));
    line = colour::kInk;
  } else {
    fill = Mix(colour::kGrey, colour::kWhite, 0.5f);
    line = colour::kInkSoft;
  }
  canvas->Shadow({r.x, r.y + 3, r.w, r.h}, r.h / 2, 6, colour::kShadow);
  canvas->Outlined(r, r.h / 2, 3, fill, line);
  // The 52 is 16 before the text and 36 kept free for the arrow at the right.
  text->Draw(kFieldStyle, r.x + 16, r.y + r.h / 2 - text->LineHeight(kFieldStyle) / 2,
             text->Fit(kFieldStyle, value, r.w - 52, false), line);
  float o = Spring(id + "#open", open ? 1 : 0);
  // Turns the arrow over through its height: at o = 0 the middle point is 3.36 below the centre
  // and it points down, at 0.5 it is flat, at 1 it points up.
  float a = (1 - 2 * o) * 3.36f;
  float cx = r.x + r.w - 22, cy = r.y + r.h / 2;
  canvas->Polyline({{cx - 6, cy - a}, {cx, cy + a}, {cx + 6, cy - a}}, 3, line);
  return clicked;
}

// Call it on each frame the list is open. It only ever sets `close` to true, so the caller has to
// reset it. Clicking the row already selected also counts as a pick.
bool Ui::DropList(const std::string& id, Rect anchor, Rect bounds,
                  const std::vector<std::string>& items, int& selected, bool& close,
                  std::vector<Rect>* rows) {
  // Emptied before the early return, so a caller never keeps the rectangles of an earlier frame.
  if (rows) rows->clear();
  if (items.empty()) {
    close = true;
    return false;
  }
  float n = static_cast<float>(items.size());
  float below = bounds.y + bounds.h - (anchor.y + anchor.h) - 6;
  float above = anchor.y - bounds.y - 6;
  float rh = 32;
  // The 12 is a padding of 6 above and below the rows: 3 items make 108.
  float lh = 32 * n + 12;
  bool downward = true;
  if (below < lh) {
    // The list opens downward whenever it fits there; otherwise the roomier side wins, and a tie
    // goes downward.
    downward = below >= above;
    float space = std::max(below, above);
    if (lh > space) {
      // Rows shrink to share the room: 10 items in 252 get 24 each. They stop at 20 even when the
      // room asks for less.
      rh = std::max((space - 12) / n, 20.0f);
      lh = 12 + n * rh;
    }
  }
  float lw = anchor.w;
  for (const std::string& item : items) {
    // A row is 12 narrower than the list and keeps 52 free of text, 64 together; the extra 1
    // leaves slack so the widest item is not shortened.
    lw = std::max(lw, std::ceil(text->Width(kFieldStyle, item)) + 65);
  }
  lw = std::min(lw, bounds.w);
  // Lines up with the field's right edge, then is pushed back inside the bounds. The width was
  // limited to theirs first, so the second correction cannot undo the first.
  float x = anchor.x + anchor.w - lw;
  if (x < bounds.x) x = bounds.x;
  if (x > bounds.x + bounds.w - lw) x = bounds.x + bounds.w - lw;
  float y = downward ? anchor.y + anchor.h + 6 : anchor.y - 6 - lh;
  Rect list{x, y, lw, lh};
  canvas->Shadow({x, y + 5, lw, lh}, 14, 10, colour::kShadow);
  canvas->Outlined(list, 14, 3, colour::kWhite, colour::kInk);
  bool picked = false;
  for (size_t i = 0; i < items.size(); ++i) {
    Rect row{x + 6, y + 6 + static_cast<float>(i) * rh, lw - 12, rh};
    if (rows) rows->push_back(row);
    int index = static_cast<int>(i);
    // Handled before the row is drawn, so a picked row is highlighted in the same frame.
    if (Clicked(id + "/" + std::to_string(i), row, true)) {
      selected = index;
      close = true;
      picked = true;
    }
    if (index == selected) {
      canvas->OutlinedGradient(row, 10, 2, colour::kLimeLight, colour::kLime, colour::kInk);
    } else if (enabled && Hovered(row)) {
      canvas->FillRound(row, 10, colour::kYellowSoft);
    }
    text->Draw(kFieldStyle, row.x + 12, row.y + row.h / 2 - text->LineHeight(kFieldStyle) / 2,
               text->Fit(kFieldStyle, items[i], row.w - 52, false), colour::kInk);
    if (index == selected) {
      canvas->CheckMark(row.x + row.w - 18, row.y + row.h / 2, 14, 3, colour::kInk);
    }
  }
  // Turning the wheel closes the list even over its rows, since they would otherwise stay put
  // while the page moves.
  if (enabled && (wheel != 0 || (pressed && !Hovered(list)))) {
    close = true;
    active = id + "#dismissed";  // the press belongs to nobody, not even the field
  }
  return picked;
}

// Returns whether the text changed in this frame. The frame's backspaces are applied before its
// typed characters.
bool Ui::TextField(const std::string& id, Rect r, std::string& value, size_t maxLength,
                   std::string_view placeholder, bool& focused, bool on) {
  if (!on) {
    focused = false;
  } else if (enabled) {
    // A press sets the focus either way: inside takes it, anywhere else gives it up.
    if (pressed) focused = Hovered(r);
  } else if (pressed) {
    focused = false;
  }
  bool changed = false;
  if (on && focused) {
    // A field may be given text with letters outside ASCII (a folder's name): Backspace takes its
    // last letter whole, not the last byte of it, so what is left stays UTF-8.
    for (int32_t i = 0; i < backspaces && !value.empty(); ++i) {
      while (value.size() > 1 && (static_cast<unsigned char>(value.back()) & 0xC0) == 0x80) value.pop_back();
      // Takes the lead byte once the loop above has removed the continuation bytes: for "é", C3
      // A9, the loop drops A9 and this drops C3.
      value.pop_back();
      changed = true;
    }
    for (char ch : typed) {
      auto b = static_cast<unsigned char>(ch);
      // Only printable ASCII is accepted, and `maxLength` counts bytes. A longer text given by the
      // caller is kept but cannot grow.
      if (b >= 0x20 && b <= 0x7E && value.size() < maxLength) {
        value += ch;
        changed = true;
      }
    }
    // Comes after the typing, so characters that arrive in the same frame as Enter are kept.
    if (enter) focused = false;
  }
  float f = Spring(id + "#focus", focused ? 1 : 0);
  Rgba border = on ? Mix(colour::kInk, colour::kLimeDeep, std::clamp(f, 0.0f, 1.0f))
                   : colour::kInkSoft;
  canvas->Outlined(r, 10, 2.5f + f, colour::kWhite, border);
  float tx = r.x + 12;
  float lh = text->LineHeight(style::kSmall);
  float ty = r.y + (r.h - lh) / 2;
  float room = r.w - 28;
  std::string shown;
  if (!value.empty()) {
    shown = text->Fit(style::kSmall, value, room, true);
    text->Draw(style::kSmall, tx, ty, shown, on ? colour::kInk : colour::kInkSoft);
  } else {
    text->Draw(style::kSmall, tx, ty, text->Fit(style::kSmall, placeholder, room, false),
               Mix(colour::kInkSoft, colour::kWhite, 0.4f));
  }
  // The caret follows the text as fitted, not the whole value; in an empty field it stands before
  // the placeholder. It shows for the first 0.6 of each unit of time, and `animating` asks for the
  // frames that the blinking needs.
  if (focused) {
    animating = true;
    if (std::fmod(time, 1.0) < 0.6) {
      canvas->FillRound({tx + text->Width(style::kSmall, shown) + 1, ty + 2, 2, lh - 4}, 1,
                        colour::kInk);
    }
  }
  return changed;
}

}  // namespace kvl::ui
