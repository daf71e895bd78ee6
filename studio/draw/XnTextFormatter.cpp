/*
 * Breaks a text into lines inside a rectangle, then draws or measures it. BuildCharacters turns
 * the text into glyph records, Layout cuts them into lines and places the block, and DrawText
 * reorders Hebrew lines, draws and records a position for each character. The steps must run in
 * that order, since lines point into m_chars and DrawText rearranges those records. Each Draw or
 * Measure starts again from the text.
 */
#include "studio/draw/XnTextFormatter.h"

#include <algorithm>
#include <stdexcept>

#include "studio/XnIUnicodeToMB.h"

namespace {

constexpr size_t kMaxLines = 357913940;
constexpr size_t kMaxChars = 268435454;
constexpr size_t kMaxPoints = 536870911;

// A carriage return has its own flag besides the line break one so that Layout can recognise it as
// the second half of a pair.
uint8_t TypeOf(char16_t c) {
  switch (c) {
    case 9:
    case 32:
      return kCharBlank | kCharBreakHere;
    case 10:
      return kCharLineBreak;
    case 13:
      return kCharLineBreak | kCharReturn;
    default:
      return kCharOrdinary;
  }
}

bool IsHebrew(char16_t c) { return c >= 0x05B1 && c <= 0x05EA; }
// Splits words for RightToLeft only; wrapping goes by the kCharBreakHere flag instead.
bool IsWordSeparator(char16_t c) { return c == 32 || c == 44; }

}  // namespace

// An unknown value is refused and the earlier setting stays.
int32_t XnTextFormatter::SetVerticalJustification(uint32_t j) {
  if (j != kCentreV && j != kTop && j != kBottom) return -1;
  m_vertical = j;
  return 0;
}

int32_t XnTextFormatter::SetHorizontalJustification(uint32_t j) {
  if (j != kLeft && j != kRight && j != kCentreH) return -1;
  m_horizontal = j;
  return 0;
}

int32_t XnTextFormatter::BuildCharacters(const char* text, const XnFontRenderParams& params) {
  m_chars.clear();
  m_runningIndex = 0;
  XnIFont* font = params.m_font;
  if (!font) return -1;
  m_lineHeight = static_cast<uint8_t>(font->GetVerticalSpacing() & 0xFF);
  const XnIMBToUnicode* converter = font->GetMBToUnicode();
  if (!converter) return -1;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
  uint16_t code = 0;
  while (converter->NextCode(p, code)) {
    if (m_chars.size() >= kMaxChars) throw std::length_error("vector::push_back length error");
    CCharacterInfo info{};
    if (code < converter->m_tableLength) {
      info.character = converter->CharOf(code);
      info.flags = TypeOf(info.character);
    } else {
      // A code beyond the table is still drawn and measured by its glyph, but it can be neither a
      // blank nor a break.
      info.character = 0;
      info.flags = kCharOrdinary;
    }
    info.glyph = code;
    info.width = static_cast<int32_t>(font->GetCharSize(code).width);
    // The place in the original text, which survives the reordering in RightToLeft and lets
    // DrawText file positions by it.
    info.index = static_cast<uint16_t>(m_runningIndex++);
    m_chars.push_back(info);
  }
  return 0;
}

// Stores pointers into m_chars, so m_chars must not grow or be refilled while the lines are in
// use. The end is exclusive.
void XnTextFormatter::AddLine(size_t first, size_t end, int32_t width) {
  if (m_lines.size() >= kMaxLines) throw std::length_error("vector::push_back length error");
  m_lines.push_back({m_chars.data() + first, m_chars.data() + end, width});
  m_widest = std::max(m_widest, width);
}

// Fills each line until a character no longer fits, then goes back to the last break place. With
// five characters of width 10 and 35 available, "ab cd" overflows at c: the break is found at the
// space, which is hidden, giving a line of width 20 and then "cd", also 20.
void XnTextFormatter::BreakParagraph(size_t begin, size_t end) {
  if (begin == end) {
    AddLine(begin, end, 0);
    return;
  }
  auto widthOf = [&](size_t i) { return (m_chars[i].flags & kCharLineBreak) ? 0 : m_chars[i].width; };
  size_t lineStart = begin;
  int64_t sum = 0;
  size_t i = begin;
  bool any = false;
  while (i < end) {
    const int32_t w = widthOf(i);
    if (sum + w <= m_available) {
      sum += w;
      ++i;
      continue;
    }
    size_t lineEnd;
    int64_t lineWidth = 0;
    // A character wider than the whole line still gets a line of its own; without this the loop
    // would not advance.
    if (i == lineStart) {
      lineEnd = i + 1;
      lineWidth = w;
    } else {
      size_t found = 0;
      // Starts at the overflowing character itself, which may be the blank to break at. As j stays
      // above lineStart it is never 0, so 0 can mean that nothing was found.
      for (size_t j = i; j > lineStart; --j)
        if (m_chars[j].flags & kCharBreakHere) {
          found = j;
          break;
        }
      if (found) {
        lineEnd = found;
        // Blanks before the break are hidden and left out of the width, so they do not disturb
        // right or centred alignment. At least one character of the line remains.
        size_t k = found;
        while (k > lineStart + 1 && (m_chars[k - 1].flags & kCharBlank)) m_chars[--k].flags |= kCharHidden;
        for (size_t x = lineStart; x < k; ++x) lineWidth += widthOf(x);
      } else {
        // With no break place the word is cut just before the character that did not fit.
        lineEnd = i;
        lineWidth = sum;
      }
    }
    size_t next = lineEnd;
    while (next < end && (m_chars[next].flags & kCharBlank)) m_chars[next++].flags |= kCharHidden;
    AddLine(lineStart, next, static_cast<int32_t>(lineWidth));
    any = true;
    lineStart = i = next;
    sum = 0;
  }
  // When the last wrapped line took in the trailing blanks nothing is left over, and no empty line
  // is added.
  if (lineStart < end || !any) AddLine(lineStart, end, static_cast<int32_t>(sum));
}

void XnTextFormatter::Layout(const XnRect& rect) {
  m_lines.clear();
  m_widest = 0;
  m_available = rect.right - rect.left;
  size_t begin = 0;
  for (size_t i = 0; i < m_chars.size(); ++i) {
    if (!(m_chars[i].flags & kCharLineBreak)) continue;
    // A line feed then a carriage return is one break.
    if (i + 1 < m_chars.size() && (m_chars[i + 1].flags & (kCharLineBreak | kCharReturn)) == (kCharLineBreak | kCharReturn))
      ++i;
    // The break character belongs to the line it ends.
    BreakParagraph(begin, i + 1);
    begin = i + 1;
  }
  // Runs even with nothing left, so a text ending in a break gets a final empty line: "a" and a
  // line feed make two lines.
  BreakParagraph(begin, m_chars.size());

  const int32_t height = static_cast<int32_t>(m_lines.size()) * m_lineHeight;
  if (m_vertical == kBottom) {
    m_block.top = rect.bottom - height;
    m_block.bottom = rect.bottom;
  } else if (m_vertical == kCentreV) {
    // Text taller than the rectangle sticks out evenly: 6 lines of 20 in a height of 100 start at
    // (100 - 120) / 2 = -10.
    m_block.top = rect.top + (rect.bottom - rect.top - height) / 2;
    m_block.bottom = m_block.top + height;
  } else {
    m_block.top = rect.top;
    m_block.bottom = rect.top + height;
  }
  if (m_horizontal == kRight) {
    m_block.right = rect.right;
    m_block.left = rect.right - m_widest;
  } else if (m_horizontal == kCentreH) {
    m_block.left = rect.left + (rect.right - rect.left - m_widest) / 2;
    m_block.right = m_block.left + m_widest;
  } else {
    m_block.left = rect.left;
    m_block.right = rect.left + m_widest;
  }
}

// Puts a line with Hebrew into visual order, in place. With A and B as Hebrew letters, "AB 12" is
// reversed to "21 BA", and the word without Hebrew is turned back, giving "12 BA". A second run
// would undo the reversal, so each layout may go through here once.
void XnTextFormatter::RightToLeft(CLineInfo& line) {
  CCharacterInfo* first = line.first;
  CCharacterInfo* end = line.end;
  if (std::none_of(first, end, [](const CCharacterInfo& c) { return IsHebrew(c.character); })) return;
  while (end > first && (end[-1].flags & kCharHidden)) --end;
  // Hidden characters at the end were cut off first and keep their place, so they do not push the
  // visible text aside.
  std::reverse(first, end);
  const size_t count = static_cast<size_t>(end - first);
  size_t pos = 0;
  while (count - pos >= 2) {
    if (IsWordSeparator(first[pos].character)) {
      ++pos;
      continue;
    }
    size_t wordEnd = pos;
    while (wordEnd < count && !IsWordSeparator(first[wordEnd].character)) ++wordEnd;
    CCharacterInfo* word = first + pos;
    CCharacterInfo* wordStop = first + wordEnd;
    if (std::none_of(word, wordStop, [](const CCharacterInfo& c) { return IsHebrew(c.character); })) {
      std::reverse(word, wordStop);
    } else if (word->character == u'(' || word->character == u')') {
      // After reversal the brackets face the wrong way: "(AB)" has become ")BA(". Swapping the
      // first with its partner gives "(BA)". The depth count skips nested pairs, and the search
      // runs past this word since the partner may be in a later one.
      const char16_t open = word->character;
      const char16_t close = open == u'(' ? u')' : u'(';
      int depth = 0;
      for (CCharacterInfo* c = word + 1; c < end; ++c) {
        if (c->character == open) {
          ++depth;
        } else if (c->character == close) {
          if (depth == 0) {
            std::swap(*word, *c);
            break;
          }
          --depth;
        }
      }
    }
    pos = wordEnd;
  }
}

// Aligns within the text block, not the rectangle: in a centred block 100 wide, a line of 60
// starts 20 from its left edge.
int32_t XnTextFormatter::LineStartX(int32_t width) const {
  if (m_horizontal == kRight) return m_block.right - width;
  if (m_horizontal == kCentreH) return m_block.left + (m_block.right - m_block.left - width) / 2;
  return m_block.left;
}

// With draw false it still computes positions and the caret, which is how Measure uses it. The
// extra last position is the caret after the text.
void XnTextFormatter::DrawText(const XnFontRenderParams& params, bool draw, XnRect* bounds) {
  if (m_chars.size() + 1 > kMaxPoints) throw std::length_error("vector::insert length error");
  m_positions.assign(m_chars.size() + 1, XnPoint{0, 0});
  // On failure the positions stay zeroed and bounds is not written.
  if (m_render.Initialise(params) != 0) return;
  XnRect united = {0, 0, 0, 0};
  bool haveBounds = false;
  for (size_t n = 0; n < m_lines.size(); ++n) {
    CLineInfo& line = m_lines[n];
    RightToLeft(line);
    XnPoint pen = {LineStartX(line.width), m_block.top + static_cast<int32_t>(n) * m_lineHeight};
    m_caret = pen;
    uint32_t highest = 0;
    for (CCharacterInfo* c = line.first; c < line.end; ++c) {
      m_positions[c->index] = pen;
      // In a reordered line the last character seen need not be the last of the text, so the caret
      // follows the highest index met so far.
      if (c->index >= highest) {
        m_caret = pen;
        const bool blankBeforeHebrew = (c->flags & kCharBlank) && c + 1 < line.end && IsHebrew(c[1].character);
        // After Hebrew the caret stays at the left edge of the character, where the text
        // continues; after others it moves past their width. After a line break it goes to the
        // start of the next line.
        if (!IsHebrew(c->character) && !blankBeforeHebrew) {
          if (c->flags & kCharLineBreak) {
            m_caret.x = LineStartX(0);
            m_caret.y += m_lineHeight;
          } else {
            m_caret.x += c->width;
          }
        }
        highest = c->index;
      }
      if (c->flags & kCharLineBreak) continue;
      if (draw && !(c->flags & kCharHidden)) {
        XnRect covered = {0, 0, 0, 0};
        m_render.DrawChar(pen, c->glyph, covered);
        // Empty rectangles are skipped, and the first real one replaces the initial zeros;
        // otherwise the union would always reach to the origin.
        if (covered.right != covered.left && covered.bottom != covered.top) {
          united = haveBounds ? united.Bounding(covered) : covered;
          haveBounds = true;
        }
      }
      pen.x += c->width;
    }
  }
  m_positions[m_chars.size()] = m_caret;
  if (draw && bounds) *bounds = united;
}

// Places the caret of an empty text where a line of no width would start: with height 100 and line
// height 20, centred, that is 40 below the top.
void XnTextFormatter::PlaceEmpty(const XnRect& rect) {
  XnPoint point;
  if (m_horizontal == kRight)
    point.x = rect.right;
  else if (m_horizontal == kCentreH)
    point.x = rect.left + (rect.right - rect.left) / 2;
  else
    point.x = rect.left;
  if (m_vertical == kBottom)
    point.y = rect.bottom - m_lineHeight;
  else if (m_vertical == kCentreV)
    point.y = rect.top + (rect.bottom - rect.top - m_lineHeight) / 2;
  else
    point.y = rect.top;
  m_positions.assign(1, point);
  m_caret = point;
}

int32_t XnTextFormatter::Draw(const XnRect& rect, const char* text, const XnFontRenderParams& params, XnRect* out) {
  if (BuildCharacters(text, params) != 0) return -1;
  // For an empty text the out rectangle is left untouched.
  if (m_chars.empty()) {
    PlaceEmpty(rect);
    return 0;
  }
  Layout(rect);
  DrawText(params, true, out);
  return 0;
}

// Gives the laid-out block, whereas Draw reports the union of the rectangles its glyphs covered.
int32_t XnTextFormatter::Measure(const XnRect& rect, const char* text, const XnFontRenderParams& params,
                                 XnRect* out) {
  if (BuildCharacters(text, params) != 0) return -1;
  // An empty text has its one caret point placed and nothing to measure: done, out rectangle or not.
  if (m_chars.empty()) {
    PlaceEmpty(rect);
    return 0;
  }
  Layout(rect);
  // Done before the test of out, so the positions are available even when a null out makes the
  // result -1.
  if (m_computePositions) DrawText(params, false, nullptr);
  if (!out) return -1;
  *out = m_block;
  return 0;
}
