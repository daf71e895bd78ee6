/*
 * Turns the message boxes the game asks for into log lines and returns the OK answer at once, so
 * the caller never waits. The wide call converts both strings to UTF-8 first, the narrow one
 * passes its bytes on unconverted, and both share one helper for the wording. No state is kept
 * between calls, and the window argument is ignored.
 */
#include "host/dialogs.h"

#include <cstdio>

#include "base/log.h"

namespace {

constexpr int kIdOk = 1;  // whatever buttons were asked for, the caller goes on as after OK

std::string Line(const std::string& caption, const std::string& text, uint32_t flags) {
  char flagsText[32];
  // At most 20 bytes with the terminator, since 32-bit flags print as no more than eight hex
  // digits.
  snprintf(flagsText, sizeof flagsText, " (flags 0x%x)", flags);
  return "message box \"" + caption + "\": " + text + flagsText;
}

}  // namespace

namespace kvl {

std::string Utf8(const char16_t* text) {
  if (!text) return "(null)";
  std::string out;
  for (size_t i = 0; text[i] != 0; ++i) {
    const uint32_t unit = text[i];
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 + (unit >> 6));
      out += static_cast<char>(0x80 + (unit & 0x3F));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
      const uint32_t cp = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      out += static_cast<char>(0xF0 + (cp >> 18));
      out += static_cast<char>(0x80 + ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 + ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 + (cp & 0x3F));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += "\xEF\xBF\xBD";
    } else {
      out += static_cast<char>(0xE0 + (unit >> 12));
      out += static_cast<char>(0x80 + ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 + (unit & 0x3F));
    }
  }
  return out;
}

std::string MessageBoxLine(const char16_t* text, const char16_t* caption, uint32_t flags) {
  return Line(Utf8(caption), Utf8(text), flags);
}

}  // namespace kvl

namespace NS_Tessel {

int MessageBoxW(GrafPort*, const char16_t* text, const char16_t* caption, uint32_t flags) {
  kvl::Log("%s", kvl::MessageBoxLine(text, caption, flags).c_str());
  return kIdOk;
}

int MessageBoxA(GrafPort*, const char* text, const char* caption, uint32_t flags) {
  // Nulls are replaced here because building a std::string from a null pointer is undefined.
  kvl::Log("%s", Line(caption ? caption : "(null)", text ? text : "(null)", flags).c_str());
  return kIdOk;
}

}  // namespace NS_Tessel
