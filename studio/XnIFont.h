// The font interface of the text resources: character lookup in the language's code page, sizes,
// line spacing and what the font can be drawn with.
#pragma once

#include <cstdint>

#include "studio/QdRect.h"
#include "studio/XnResource.h"

class XnIMBToUnicode;

class XnIFont : public XnResource {
 public:
  // The index of the character at text, which moves past it (one or two bytes).
  virtual uint16_t GetCharIndex(const uint8_t*& text) = 0;
  // The highest character index.
  virtual uint16_t GetCharCount() = 0;
  // Advance and line height of a character, as drawn at the current font scale.
  virtual XnSize GetCharSize(uint16_t index) = 0;
  virtual uint32_t GetVerticalSpacing() = 0;
  // Capability bits: 1 pre-coloured, 2 re-colourable, 4 texturable, 8 blendable.
  virtual uint32_t GetCaps() = 0;
  virtual uint32_t GetType() = 0;
  // Borrowed: the font keeps its reference.
  virtual XnIMBToUnicode* GetMBToUnicode() = 0;
};
