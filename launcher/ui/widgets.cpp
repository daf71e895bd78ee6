/*
 * Holds the frame cycle and the shared services that widgets build on: springs, hit tests, clicks,
 * clipping and scrolling. Begin copies the input and advances the clock, widgets then read that
 * copy, and End drops the pressed widget once the button is up. State that outlasts a frame is
 * kept by string id, with frame numbers telling a repeated call from a new one.
 */
#include "launcher/ui/widgets.h"

#include <algorithm>
#include <cmath>

namespace kvl::ui {

namespace {

// With unit mass, critical damping would be 2 * sqrt(320), about 36. At 15 the spring overshoots
// its target, so values can leave the 0 to 1 range.
constexpr float kStiffness = 320;
constexpr float kDamping = 15;
constexpr float kStep = 1.0f / 240;

}  // namespace

void Ui::Begin(float step, const Input& input) {
  if (!(step > 0)) step = 0;  // NaN too
  // A long stall counts as a tenth of a second, which also bounds the number of spring steps.
  step = std::min(step, 0.1f);
  dt = step;
  time += step;
  ++frame;
  pointerX = input.x;
  pointerY = input.y;
  down = input.down;
  pressed = input.pressed;
  released = input.released;
  wheel = input.wheel;
  typed = input.text;
  backspaces = input.backspaces;
  enter = input.enter;
  enabled = true;
  animating = false;
  if (clipping) Unclip();
}

// Must run after the widgets, since Clicked compares active in the frame of the release.
void Ui::End() {
  if (released || !down) active.clear();
}

float Ui::Spring(const std::string& key, float target) {
  SpringState& s = springs[key];
  if (!s.live) {
    s.live = true;
    s.value = target;
    s.frame = frame;
    return target;
  }
  // Only the first call for a key in a frame moves the spring, so reading it twice does not double
  // its speed.
  if (s.frame != frame) {
    s.frame = frame;
    for (float d = dt; d > 0; d -= kStep) {
      // The last step takes the remainder: 0.01 s runs as two steps of 1/240 and one of about
      // 0.0017.
      float h = d > kStep ? kStep : d;
      float a = (target - s.value) * kStiffness - s.velocity * kDamping;
      s.velocity += a * h;
      s.value += s.velocity * h;
    }
    if (std::fabs(target - s.value) < 0.001f && std::fabs(s.velocity) < 0.01f) {
      s.value = target;
      s.velocity = 0;
      return target;
    }
  }
  if (s.value != target) animating = true;
  return s.value;
}

// Right and bottom edges are outside, so touching rectangles never both claim a point.
bool Ui::Inside(Rect r, float x, float y) const {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

bool Ui::Hovered(Rect r) const {
  if (!Inside(r, pointerX, pointerY)) return false;
  return !clipping || Inside(clip, pointerX, pointerY);
}

bool Ui::Clicked(const std::string& id, Rect r, bool on) {
  if (!enabled || !on) return false;
  if (!Hovered(r)) return false;
  // Set before the release test, so a press and release within one frame still click.
  if (pressed) active = id;
  return released && active == id;
}

void Ui::Clip(Rect r) {
  SDL_Rect ir{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
              static_cast<int>(std::ceil(r.w)), static_cast<int>(std::ceil(r.h))};
  SDL_SetRenderClipRect(canvas->renderer, &ir);
  clipping = true;
  clip = r;
}

void Ui::Unclip() {
  SDL_SetRenderClipRect(canvas->renderer, nullptr);
  clipping = false;
}

float Ui::Scroll(const std::string& id, Rect region, float wheelStep, float maxOffset, Rect bar,
                 float view) {
  ScrollState& s = scrolls[id];
  // Scroll must be called in consecutive frames to keep its offset.
  if (s.frame + 1 != frame) s.offset = 0;  // a region that comes back starts at the top
  s.frame = frame;
  float max = maxOffset > 0 ? maxOffset : 0;
  if (enabled && Hovered(region) && wheel != 0) s.offset -= wheel * wheelStep;
  if (bar.h > 0 && view > 0 && max > 0) {
    float content = max + view;
    float thumb = std::max(bar.h * view / content, 18.0f);
    Rect grip{bar.x - 6, bar.y, bar.w + 12, bar.h};
    if (enabled && pressed && Hovered(grip)) {
      active = id + "#bar";
      float top = bar.y + (bar.h - thumb) * std::clamp(s.offset / max, 0.0f, 1.0f);
      if (pointerY >= top && pointerY < top + thumb) {
        s.grab = pointerY - top;
      } else {
        s.grab = thumb / 2;
      }
    }
    // Inverts the thumb position: with a 100 high bar, view 200 and max 300, the thumb is 40 and
    // travels 60, so moving it 30 down gives offset 150.
    if (active == id + "#bar" && down && bar.h - thumb > 0) {
      s.offset = (pointerY - s.grab - bar.y) / (bar.h - thumb) * max;
    }
  }
  s.offset = std::clamp(s.offset, 0.0f, max);
  // The stored offset keeps its fraction, so small wheel movements add up.
  return std::round(s.offset);
}

void Ui::ScrollBar(Rect track, float view, float content, float offset, Rgba trackColour) {
  if (!(view < content)) return;
  canvas->FillRound(track, track.w / 2, trackColour);
  float h = std::max(track.h * view / content, 18.0f);
  float top = track.y + (track.h - h) * std::clamp(offset / (content - view), 0.0f, 1.0f);
  canvas->FillRound({track.x, top, track.w, h}, track.w / 2, colour::kInkSoft);
}

void Ui::Panel(Rect r, Rgba top, Rgba bottom, float radius) {
  canvas->Shadow({r.x, r.y + 5, r.w, r.h}, radius, 10, colour::kShadow);
  canvas->OutlinedGradient(r, radius, 3, top, bottom, colour::kInk);
}

}  // namespace kvl::ui
