/*
 * Draws the launcher's tiles, their round badges and the progress bar in immediate mode: a call
 * paints straight to the canvas from what it is given, while hover animation is kept by Spring
 * under an id. Tile fixes the layout from top to bottom, with TileTitle and TileState choosing
 * fonts and line breaks and DrawBadge painting the disc beside the state. TileStateExtra repeats
 * Tile's width sums without drawing, so a caller can learn beforehand how much taller a wrapped
 * state makes the tile. Tile also leaves the state's rectangle and the bottom of the detail text
 * in members.
 */
#include <algorithm>
#include <cmath>

#include "launcher/ui/widget_helpers.h"
#include "launcher/ui/widgets.h"

namespace kvl::ui {

namespace {

using detail::kPi;
using detail::WithAlpha;
// The 19 is a starting value: TileTitle overwrites the size before it measures anything.
constexpr Style kTitleStyle{Face::FredokaSemiBold, 19};
// The sizes a tile's title may take, largest first; two lines of the last fit the tile's band.
constexpr float kTitleSizes[] = {19, 17, 15, 14};

// Points on a circle at angles start + k·sweep/n, k = 0 … n; y grows downward.
std::vector<Point> Arc(float cx, float cy, float radius, float start, float sweep, int n) {
  std::vector<Point> points;
  for (int k = 0; k <= n; ++k) {
    float a = start + k * sweep / n;
    points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return points;
}

}  // namespace

// Tries the body font, then the small one, and breaks at " (" only when even the small one is too
// wide. "Ready (version 2)" becomes "Ready" and "(version 2)", the space being dropped. A state
// without " (" comes back whole even if too wide, so the drawing code still has to fit it. The
// chosen font is returned through `st`.
std::vector<std::string> Ui::TileState(const TileView& view, float width, Style& st) const {
  st = text->Width(style::kBodyBold, view.state) <= width ? style::kBodyBold : style::kSmallBold;
  size_t split = view.state.find(" (");
  if (text->Width(st, view.state) <= width || split == std::string::npos) return {view.state};
  return {view.state.substr(0, split), view.state.substr(split + 1)};
}

// Takes the first size at which the title fits on one line. When none does, `st` is left at the
// last size, 14, and the title is wrapped in that.
std::vector<std::string> Ui::TileTitle(const std::string& title, float width, Style& st) const {
  st = kTitleStyle;
  for (float size : kTitleSizes) {
    st.size = size;
    if (text->Width(st, title) <= width) return {title};
  }
  std::vector<std::string> lines = text->Wrap(st, title, width);
  if (lines.size() > 2) {
    // Words past the second line are joined to it rather than lost, so that line may be wider than
    // `width`; Tile passes it through Fit before drawing.
    for (size_t i = 2; i < lines.size(); ++i) lines[1] += " " + lines[i];
    lines.resize(2);
  }
  return lines;
}

// The height a state needs beyond the one body line the tile already allows for; never negative,
// as a single small line may be lower than a body line.
float Ui::TileStateExtra(float width, const TileView& view) const {
  // Must match Tile's own sums: 3 of outline and 14 of padding on either side make 34, and a badge
  // takes 40 more. A tile 300 wide leaves 266, or 226 with a badge.
  float sw = width - 34;
  if (view.badge != Badge::None) sw -= 40;
  Style st;
  std::vector<std::string> lines = TileState(view, sw, st);
  return std::max(0.0f, static_cast<float>(lines.size()) * text->LineHeight(st) -
                            text->LineHeight(style::kBodyBold));
}

Rect Ui::Tile(const std::string& id, Rect rect, const TileView& view) {
  // Hovering is tested on the resting rectangle, not the enlarged one, so the growth cannot change
  // its own cause.
  float h = Spring(id + "#hover", enabled && Hovered(rect) ? 1 : 0);
  Rect r = rect;
  if (h != 0) {
    // At h = 1 a tile 200 wide is drawn 202.4 wide about the same centre and lifted by 1.5.
    float s = 1 + 0.012f * h;
    float cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
    r = {cx - rect.w * s / 2, cy - rect.h * s / 2 - 1.5f * h, rect.w * s, rect.h * s};
  }
  canvas->Shadow({r.x, r.y + 5, r.w, r.h}, 16, 10, colour::kShadow);
  canvas->Outlined(r, 16, 3, colour::kCream, colour::kInk);
  float ix = r.x + 3, iy = r.y + 3, iw = r.w - 6, ih = r.h - 6;
  // Drawn 51 high although the band shows 38: the cream rectangle painted next covers the
  // gradient's lower rounded corners and gives the band a straight edge. Radius 13 is the
  // outline's 16 less its width of 3.
  canvas->FillRoundGradient({ix, iy, iw, 51}, 13, Mix(view.colour, colour::kWhite, 0.3f),
                            view.colour);
  canvas->FillRound({ix, iy + 38, iw, 14}, 0, colour::kCream);
  // The rule is 2.5 thick and starts at 36.75, which centres it on the band's edge at 38.
  canvas->FillRound({ix, iy + 36.75f, iw, 2.5f}, 0, colour::kInk);
  float tx = ix + 14, tw = iw - 28;
  Style ts;
  const std::vector<std::string> titleLines = TileTitle(view.title, tw, ts);
  const float titleLh = text->LineHeight(ts);
  // Centres the title block in the 38 high band: two lines of 18 start 1 below its top.
  float titleY = iy + (38 - titleLh * static_cast<float>(titleLines.size())) / 2;
  for (const std::string& line : titleLines) {
    text->Draw(ts, tx, titleY, text->Fit(ts, line, tw, false), colour::kInk);
    titleY += titleLh;
  }
  text->Draw(style::kSmall, tx, iy + 46, text->Fit(style::kSmall, view.game, tw, false),
             colour::kInkSoft);
  float rowTop = iy + 46 + text->LineHeight(style::kSmall) + 8;
  DrawBadge(view.badge, tx + 15, rowTop + 15, 15, view.progress);
  // The badge is 30 across, so 40 leaves a gap of 10 before the text.
  float sx = view.badge != Badge::None ? tx + 40 : tx;
  float sw = ix + iw - 14 - sx;
  Style st;
  std::vector<std::string> lines = TileState(view, sw, st);
  float lh = text->LineHeight(st);
  float bodyLh = text->LineHeight(style::kBodyBold);
  // A state in the small font is shifted by half the difference in line height, so its first line
  // stays centred where a body line would be.
  float y = rowTop + (bodyLh - lh) / 2;
  float widest = 0;
  for (const std::string& line : lines) {
    std::string shown = text->Fit(st, line, sw, false);
    widest = std::max(widest, text->Draw(st, sx, y, shown, colour::kInk));
    y += lh;
  }
  // At least one body line, so the detail text does not move up when the state is set in the small
  // font.
  float bh = std::max(y - rowTop, bodyLh);
  tileState = {sx, rowTop, widest, bh};
  float detailTop = rowTop + bh + 1;
  tileTextBottom =
      detailTop + text->DrawWrapped(style::kSmall, sx, detailTop, sw, view.detail,
                                    colour::kInkSoft, 0);
  if (view.badge == Badge::Working) {
    Rect bar{tx, iy + ih - 14 - 8 - view.bottomSpace, tw, 8};
    // The bar is placed from the tile's bottom and the text from its top; when they would come
    // closer than 4, the bar is left out.
    if (bar.y >= tileTextBottom + 4) {
      canvas->FillRound(bar, 4, colour::kYellowSoft);
      if (view.progress > 0) {
        float w = view.progress > 1 ? tw : tw * view.progress;
        // No narrower than 8, the bar's height, so both rounded ends fit: 1% of 200 would be only
        // 2.
        canvas->FillRound({tx, bar.y, std::max(w, 8.0f), 8}, 4, colour::kOrange);
      }
    }
  }
  return r;
}

// Measures scale with `r` except the ink rim, which stays 2.5 wide at any size.
void Ui::DrawBadge(Badge badge, float cx, float cy, float r, float progress) {
  if (badge == Badge::None) return;
  canvas->FillCircle(cx, cy, r, colour::kInk);
  float ri = r - 2.5f;
  switch (badge) {
    case Badge::Waiting:
      canvas->FillCircle(cx, cy, ri, colour::kYellowSoft);
      // With y growing downward, a sweep from pi to 2 pi runs over the top, so this is the upper
      // half ring standing on the box drawn next.
      canvas->Polyline(Arc(cx, cy - 0.08f * r, 0.27f * r, kPi, kPi, 12), 0.14f * r, colour::kInk);
      canvas->FillRound({cx - 0.4f * r, cy - 0.08f * r, 0.8f * r, 0.56f * r}, 0.1f * r,
                        colour::kInk);
      break;
    case Badge::Working: {
      canvas->FillCircle(cx, cy, ri, colour::kWhite);
      // Starts at -pi/2, the top, and is the full track that the orange arc is laid over.
      canvas->Polyline(Arc(cx, cy, 0.56f * r, -kPi / 2, 2 * kPi, 48), 0.3f * r,
                       colour::kYellowSoft);
      float sweep;
      int n;
      if (progress < 0) {
        sweep = 0, n = 1;
      } else if (progress > 1) {
        sweep = 2 * kPi, n = 48;
      } else {
        sweep = 2 * kPi * progress;
        // Keeps the arc's segments about as fine as the track's 48: a progress of 0.25 gives 12
        // for a quarter turn, and a tiny one still gets 1.
        n = std::max(1, static_cast<int>(std::ceil(48 * progress)));
      }
      if (progress > 0) {
        canvas->Polyline(Arc(cx, cy, 0.56f * r, -kPi / 2, sweep, n), 0.3f * r, colour::kOrange);
      }
      break;
    }
    case Badge::Done:
      canvas->FillCircle(cx, cy, ri, colour::kLime);
      canvas->CheckMark(cx, cy + 0.04f * r, 1.15f * r, 0.26f * r, colour::kWhite);
      break;
    case Badge::Warning:
    case Badge::Failed:
      // The two badges share the exclamation mark and differ only in the disc's colour.
      canvas->FillCircle(cx, cy, ri, badge == Badge::Warning ? colour::kOrange : colour::kRed);
      canvas->FillRound({cx - 0.12f * r, cy - 0.6f * r, 0.24f * r, 0.75f * r}, 0.08f * r,
                        colour::kWhite);
      canvas->FillCircle(cx, cy + 0.48f * r, 0.14f * r, colour::kWhite);
      break;
    default:
      break;  // an unknown badge is the ink disc alone
  }
}

// A negative fraction means the amount is unknown and shows a sliding piece; 0 leaves the trough
// empty, and above 1 counts as full.
void Ui::ProgressBar(Rect r, float fraction) {
  canvas->Outlined(r, r.h / 2, 2.5f, colour::kWhite, colour::kInk);
  Rect i{r.x + 5, r.y + 5, r.w - 10, r.h - 10};
  Rect f;
  if (fraction < 0) {
    float bw = 0.25f * i.w;
    // The sine is mapped from -1 … 1 to 0 … 1 and scaled by the free room: in a trough 200 wide
    // the piece is 50 and its left edge moves between 0 and 150.
    float x = i.x + (0.5f * static_cast<float>(std::sin(2.4 * time)) + 0.5f) * (i.w - bw);
    f = {x, i.y, bw, i.h};
    animating = true;
  } else if (fraction == 0) {
    return;
  } else if (fraction <= 1) {
    // Never narrower than it is high, so the rounded ends keep their shape at small fractions.
    f = {i.x, i.y, std::max(i.w * fraction, i.h), i.h};
  } else {
    f = i.w > i.h ? i : Rect{i.x, i.y, i.h, i.h};
  }
  canvas->FillRoundGradient(f, i.h / 2, colour::kLimeLight, colour::kLime);
  float g = i.h;
  // The gloss takes 40% of the height left after a margin of 0.14 g above and below: a fill 10
  // high gets a strip 2.88 high.
  float gh = (f.h - 0.28f * g) * 0.4f;
  canvas->FillRound({f.x + 0.18f * g, f.y + 0.14f * g, f.w - 0.36f * g, gh}, gh / 2,
                    WithAlpha(colour::kWhite, 110));
}

}  // namespace kvl::ui
