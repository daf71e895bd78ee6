/*
 * Draws message boxes, the drop target with its overlay, and the scrolling log. Notices pass
 * through two helpers, one breaking the text into lines and one sizing the box, which measuring
 * and drawing share. The overlay fades by a spring and reuses DropIcon, as DropField does. The log
 * keeps its own position and follow flag in the Ui's tables, and borrows only clipping and the
 * scroll bar from the common widgets.
 */
#include <algorithm>
#include <cmath>

#include "launcher/ui/widget_helpers.h"
#include "launcher/ui/widgets.h"

namespace kvl::ui {

namespace {

using detail::WithAlpha;
constexpr Style kTitleStyle{Face::FredokaSemiBold, 19};
constexpr int kNoticeMaxLines = 3;

// Wraps to the width less 64, which leaves 16 inside each edge of the widest box: in an area 400
// wide, lines reach 336 and the box 368.
std::vector<std::string> NoticeLines(Text& text, float width, std::string_view s) {
  std::vector<std::string> lines = text.Wrap(style::kBodyBold, s, width - 64);
  if (lines.size() > kNoticeMaxLines) {
    // Everything from the third line on is joined before fitting, so that Fit sees the text is too
    // long. With five lines, the third to fifth become one string cut to a single line.
    std::string rest = lines[kNoticeMaxLines - 1];
    for (size_t i = kNoticeMaxLines; i < lines.size(); ++i) rest += " " + lines[i];
    lines.resize(kNoticeMaxLines);
    lines.back() = text.Fit(style::kBodyBold, rest, width - 64, false);
  }
  return lines;
}

Rect NoticeBox(Text& text, Rect area, const std::vector<std::string>& lines) {
  float widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, text.Width(style::kBodyBold, line));
  float w = std::min(widest + 40, area.w - 32);
  // One line gives a height of 36, and three lines of 20 give 76. Converting the count to float
  // before subtracting keeps an empty list from wrapping round to a huge number.
  float h = (static_cast<float>(lines.size()) - 1) * text.LineHeight(style::kBodyBold) + 36;
  // Centred across the area, with its bottom edge 16 above the area's.
  return {area.x + area.w / 2 - w / 2, area.y + area.h - 16 - h, w, h};
}

}  // namespace

Rect Ui::NoticeRect(Rect area, std::string_view s) const {
  return NoticeBox(*text, area, NoticeLines(*text, area.w, s));
}

// Returns the box it drew, the same one NoticeRect gives for this area and text.
Rect Ui::Notice(Rect area, std::string_view s, Rgba fill) {
  std::vector<std::string> lines = NoticeLines(*text, area.w, s);
  Rect box = NoticeBox(*text, area, lines);
  canvas->Shadow({box.x, box.y + 3, box.w, box.h}, 18, 8, colour::kShadow);
  canvas->Outlined(box, 18, 2.5f, fill, colour::kInk);
  float lh = text->LineHeight(style::kBodyBold);
  for (size_t i = 0; i < lines.size(); ++i) {
    text->DrawCentred(style::kBodyBold,
                      {box.x, box.y + (36 - lh) / 2 + static_cast<float>(i) * lh, box.w, lh},
                      lines[i], colour::kInk);
  }
  return box;
}

// Draws an open tray in c with an arrow pointing down into it. t blends the arrow from ember to
// green, and a positive lift moves it downward.
void Ui::DropIcon(float cx, float top, float size, float t, float lift, Rgba c) {
  canvas->Polyline({{cx - size / 2, top + 0.6f * size},
                    {cx - size / 2, top + 0.9f * size},
                    {cx + size / 2, top + 0.9f * size},
                    {cx + size / 2, top + 0.6f * size}},
                   5, c);
  // Takes its alpha from c, so the arrow fades together with the tray.
  Rgba arrow = WithAlpha(Mix(colour::kEmber, colour::kLimeDeep, t), c.a);
  float m = top + size / 2 + lift;
  canvas->Polyline({{cx, m - 0.55f * size}, {cx, m + 0.02f * size}}, 6, arrow);
  canvas->Polyline({{cx - 0.2f * size, m - 0.16f * size},
                    {cx, m + 0.06f * size},
                    {cx + 0.2f * size, m - 0.16f * size}},
                   6, arrow);
}

void Ui::DropField(Rect r, float iconTop, bool showIcon) {
  canvas->Shadow({r.x, r.y + 5, r.w, r.h}, 22, 10, colour::kShadow);
  canvas->Outlined(r, 22, 3, colour::kCream, colour::kInk);
  canvas->DashedRound({r.x + 9, r.y + 9, r.w - 18, r.h - 18}, 16, 3, 14, 9, colour::kOrange);
  if (showIcon) DropIcon(r.x + r.w / 2, iconTop, 44, 0, 0, colour::kInk);
}

Rect Ui::DropOverlay(const std::string& id, Rect r, bool visible, std::string_view title,
                     std::string_view subtitle, std::string_view note, bool hot) {
  // Called even when hidden, so the spring falls back toward 0. The overlay itself vanishes at
  // once, and if shown again soon it fades in from wherever the spring had got to.
  float a = Spring(id, visible ? 1 : 0);
  if (!visible || !(a >= 0.01f)) return {};
  // Without this, overshoot would spoil the alphas: 1.1 * 255 is 280, which wraps to 24 in eight
  // bits and would flash nearly transparent.
  a = std::min(a, 1.0f);
  // The bobbing arrow runs on time rather than a spring, so it has to ask for further frames
  // itself.
  if (hot) animating = true;
  int alpha = static_cast<int>(a * 255);
  canvas->FillRound(r, 0, WithAlpha(colour::kShadow, static_cast<int>(a * 140)));
  canvas->DashedRound({r.x + 8, r.y + 8, r.w - 16, r.h - 16}, 22, 4, 16, 10,
                      WithAlpha(hot ? colour::kLimeLight : colour::kOrange, alpha));
  float widest = std::max({text->Width(kTitleStyle, title), text->Width(style::kBodyBold, subtitle),
                           text->Width(style::kSmall, note)});
  // The limit of r.w - 48 is applied last and so wins over the minimum of 360 in a narrow window.
  float w0 = std::min(std::max(360.0f, widest + 44), r.w - 48);
  // The 78 above the title holds the icon, which starts at 22 and is 44 high, and a gap of 12. The
  // same offset places the title below, so change both together.
  float h0 = text->LineHeight(kTitleStyle) + 78;
  if (!subtitle.empty()) h0 += text->LineHeight(style::kBodyBold) + 6;
  if (!note.empty()) h0 += text->LineHeight(style::kSmall) + 4;
  h0 = std::min(h0 + 22, r.h - 48);
  // The card grows from 94% to full size as it fades in: at a = 0.5 it is at 97%.
  float scale = 0.94f + 0.06f * a;
  float cw = w0 * scale, ch = h0 * scale;
  Rect card{r.x + r.w / 2 - cw / 2, r.y + r.h / 2 - ch / 2, cw, ch};
  canvas->Shadow({card.x, card.y + 5, cw, ch}, 22, 10,
                 WithAlpha(colour::kShadow, static_cast<int>(a * 80)));
  Rgba ink = WithAlpha(colour::kInk, alpha);
  if (hot) {
    canvas->Outlined(card, 22, 3, WithAlpha(colour::kYellowSoft, alpha),
                     WithAlpha(colour::kLimeDeep, alpha));
    // The arrow swings 4 pixels either way, about once a second, and the swing grows with the
    // fade.
    DropIcon(card.x + cw / 2, card.y + 22, 44, 1, 4 * a * static_cast<float>(std::sin(6 * time)),
             ink);
  } else {
    canvas->Outlined(card, 22, 3, WithAlpha(colour::kCream, alpha), WithAlpha(colour::kEmber, alpha));
    DropIcon(card.x + cw / 2, card.y + 22, 44, 0, 0, ink);
  }
  float titleLh = text->LineHeight(kTitleStyle);
  text->DrawCentred(kTitleStyle, {card.x, card.y + 78, cw, titleLh},
                    text->Fit(kTitleStyle, title, cw - 44, false), ink);
  // y follows the bottom of the last text drawn, so a missing subtitle leaves no gap before the
  // note.
  float y = card.y + 78 + titleLh;
  if (!subtitle.empty()) {
    float lh = text->LineHeight(style::kBodyBold);
    text->DrawCentred(style::kBodyBold, {card.x, y + 6, cw, lh},
                      text->Fit(style::kBodyBold, subtitle, cw - 44, false), ink);
    y += 6 + lh;
  }
  if (!note.empty()) {
    text->DrawCentred(style::kSmall, {card.x, y + 4, cw, text->LineHeight(style::kSmall)},
                      text->Fit(style::kSmall, note, cw - 44, false),
                      WithAlpha(colour::kInkSoft, alpha));
  }
  return card;
}

void Ui::LogList(const std::string& id, Rect r, const std::vector<LogEntry>& entries) {
  canvas->Outlined(r, 12, 2.5f, colour::kWhite, colour::kInk);
  Rect i{r.x + 10, r.y + 8, r.w - 20, r.h - 16};
  float rh = text->LineHeight(style::kSmall) + 5;
  // At least one row, even if the list is too low to hold it. With 20 entries and 8 visible,
  // maxTop is 12.
  int visible = std::max(1, static_cast<int>(i.h / rh));
  int n = static_cast<int>(entries.size());
  int maxTop = std::max(0, n - visible);
  float top = listTops[id];  // 0 for a new id
  // A new list starts by following; for a known id, try_emplace leaves the stored flag alone.
  auto followIt = listFollow.try_emplace(id, true).first;
  bool follow = followIt->second;
  if (enabled && Hovered(r) && wheel != 0) {
    top -= wheel * 3;
    // Scrolling up stops the following and reaching the end resumes it. With maxTop at 12, one
    // notch up shows row 9 and stays there as entries arrive; one notch back down follows again.
    follow = top >= static_cast<float>(maxTop);
  }
  top = follow ? static_cast<float>(maxTop)
               : std::clamp(std::round(top), 0.0f, static_cast<float>(maxTop));
  // Stored before the return for an empty list, so its state is kept up to date too.
  listTops[id] = top;
  followIt->second = follow;
  if (n == 0) {
    text->DrawCentred(style::kSmall, i, "Nothing checked yet", colour::kInkSoft);
    return;
  }
  Clip(i);
  // Room for the scroll bar is taken from the rows only when there is something to scroll.
  float bw = visible < n ? 10 : 0;
  // Goes one row past the visible count to fill the partial row at the bottom; the clip cuts off
  // what sticks out.
  for (int k = static_cast<int>(top); k < n && static_cast<float>(k) <= top + visible; ++k) {
    const LogEntry& e = entries[static_cast<size_t>(k)];
    float y = (static_cast<float>(k) - top) * rh + i.y;
    // Striped by entry index, not screen position, so a row keeps its shade while scrolling.
    if (k % 2 == 1) canvas->FillRound({i.x, y, i.w - bw, rh}, 5, colour::kCream);
    float tw = text->Width(style::kSmallBold, e.tag);
    text->Draw(style::kSmall, i.x + 6, y + 2.5f,
               text->Fit(style::kSmall, e.text, i.w - bw - tw - 24, true), colour::kInk);
    text->Draw(style::kSmallBold, i.x + i.w - bw - 6 - tw, y + 2.5f, e.tag, e.tagColour);
  }
  // Needed before returning, because Hovered would otherwise confine later widgets to this list.
  Unclip();
  // View, content and offset are given in rows instead of pixels, which works because ScrollBar
  // uses only their ratios.
  ScrollBar({i.x + i.w - 6, i.y, 6, i.h}, static_cast<float>(visible), static_cast<float>(n), top,
            colour::kCream);
}

}  // namespace kvl::ui
