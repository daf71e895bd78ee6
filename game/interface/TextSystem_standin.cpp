/*
 * Converts text to the fonts' code page in one static buffer, so each call overwrites the string
 * returned before.
 */
#include "game/interface/TextSystem_standin.h"

#include <cstddef>

#include "studio/XnIUnicodeToMB.h"

UITextLink gUIText;

const char* UIMain_ConvertString(const char16_t* text) {
  static char buffer[16384];
  buffer[0] = 0;
  if (!text) return buffer;
  if (gUIText.fromUnicode) {
    gUIText.fromUnicode->ConvertString(buffer, text, 16383);
    return buffer;
  }
  // Without a language, Latin-1 stands for the code page.
  size_t i = 0;
  // Stopping at 16383 keeps the last byte for the terminator.
  for (; text[i] && i < 16383; ++i) buffer[i] = text[i] < 256 ? static_cast<char>(text[i]) : '?';
  buffer[i] = 0;
  return buffer;
}
