// Lays code-page text out in a rectangle with one font: paragraphs at line breaks, lines at blanks,
// justified, Hebrew lines right to left; then draws it or only measures it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "studio/QdRect.h"
#include "studio/draw/XnFontRender.h"
#include "studio/draw/XnFontRenderParams.h"

// Character type bits.
constexpr uint8_t kCharOrdinary = 0x01;
// Each constant is a separate bit, so `flags` can carry several at once: a hidden blank is 0x02 |
// 0x40 = 0x42. Test with a mask, not with equality.
constexpr uint8_t kCharBlank = 0x02;
constexpr uint8_t kCharLineBreak = 0x04;
constexpr uint8_t kCharReturn = 0x08;
constexpr uint8_t kCharBreakHere = 0x10;
constexpr uint8_t kCharHidden = 0x40;

// The zero fields sit where the compiler would otherwise pad: width lands at offset 8, index at
// 12, and the record is 16 bytes with no hidden gaps.
struct CCharacterInfo {
  char16_t character;
  uint16_t glyph;
  uint8_t flags;
  uint8_t zero0;
  uint16_t zero1;
  int32_t width;
  uint16_t index;
  uint16_t zero2;
};

// Holds borrowed pointers, so a line is usable just as long as the character storage it points
// into stays put.
struct CLineInfo {
  CCharacterInfo* first;
  CCharacterInfo* end;  // trailing blanks included
  int32_t width;        // trailing blanks excluded
};

class XnTextFormatter {
 public:
  enum Vertical : uint32_t { kCentreV = 2, kTop = 4, kBottom = 5 };
  enum Horizontal : uint32_t { kLeft = 0, kRight = 1, kCentreH = 2 };

  XnTextFormatter() = default;
  // Copying is off: a memberwise copy would duplicate the raw pointers in m_lines, and they would
  // go on naming the source's characters.
  XnTextFormatter(const XnTextFormatter&) = delete;
  XnTextFormatter& operator=(const XnTextFormatter&) = delete;

  int32_t SetVerticalJustification(uint32_t j);
  int32_t SetHorizontalJustification(uint32_t j);
  int32_t Draw(const XnRect& rect, const char* text, const XnFontRenderParams& params, XnRect* out);
  int32_t Measure(const XnRect& rect, const char* text, const XnFontRenderParams& params, XnRect* out);
  // Points into m_positions, so a change to that vector can invalidate it. Read no more entries
  // than GetCharPositionArraySize reports, and none when it is 0.
  const XnPoint* GetCharPositionArray() const { return m_positions.data(); }
  uint32_t GetCharPositionArraySize() const { return static_cast<uint32_t>(m_positions.size()); }
  int32_t GetCharIdxFromPosition(const XnPoint&) const { return 0; }

  const std::vector<CCharacterInfo>& Characters() const { return m_chars; }
  const std::vector<CLineInfo>& Lines() const { return m_lines; }
  const XnRect& Block() const { return m_block; }

  bool m_computePositions = false;
  XnPoint m_caret = {0, 0};

 private:
  int32_t BuildCharacters(const char* text, const XnFontRenderParams& params);
  void Layout(const XnRect& rect);
  void BreakParagraph(size_t begin, size_t end);
  void AddLine(size_t first, size_t end, int32_t width);
  void PlaceEmpty(const XnRect& rect);
  void DrawText(const XnFontRenderParams& params, bool draw, XnRect* bounds);
  void RightToLeft(CLineInfo& line);
  int32_t LineStartX(int32_t width) const;

  XnFontRender m_render;
  std::vector<CCharacterInfo> m_chars;
  uint32_t m_runningIndex = 0;
  std::vector<CLineInfo> m_lines;
  int32_t m_widest = 0;
  std::vector<XnPoint> m_positions;
  // Starts at 0, which matches none of the Vertical values 2, 4 and 5; m_horizontal likewise
  // starts outside its enum.
  uint32_t m_vertical = 0;
  uint32_t m_horizontal = 0xFFFFFFFF;
  int32_t m_available = 0;
  XnRect m_block = {0, 0, 0, 0};
  uint8_t m_lineHeight = 0;
};
