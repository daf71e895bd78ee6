// What the interface reads of the shell's text system (CText) until it carries the interface's font
// wrappers itself: the code-page converters, the shared render parameters, the Hebrew switch, the
// interface text table and the current font set. The shell fills it when its language loads.
#pragma once

#include <cstdint>

class XnIMBToUnicode;
class XnIUnicodeToMB;
class XnFontRenderParams;
class XnITable;

struct UITextLink {
  XnIMBToUnicode* toUnicode = nullptr;
  XnIUnicodeToMB* fromUnicode = nullptr;
  XnFontRenderParams* renderParams = nullptr;
  XnITable* uiText = nullptr;
  bool hebrew = false;
  // 0 to 3, chosen by the text resolution.
  int32_t fontSet = 0;
};
extern UITextLink gUIText;

// The text converted to the fonts' code page in the interface's shared buffer (16383 bytes).
const char* UIMain_ConvertString(const char16_t* text);
