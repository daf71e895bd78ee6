// Message boxes of the game code: no window is shown, each becomes one log line answered with OK.
#pragma once

#include <cstdint>
#include <string>

struct GrafPort;

namespace NS_Tessel {

int MessageBoxW(GrafPort* window, const char16_t* text, const char16_t* caption, uint32_t flags);
int MessageBoxA(GrafPort* window, const char* text, const char* caption, uint32_t flags);

}  // namespace NS_Tessel

namespace kvl {

// UTF-16 to UTF-8; lone surrogates become U+FFFD and a null text "(null)".
std::string Utf8(const char16_t* text);
// The log line of a UTF-16 message box.
std::string MessageBoxLine(const char16_t* text, const char16_t* caption, uint32_t flags);

}  // namespace kvl
