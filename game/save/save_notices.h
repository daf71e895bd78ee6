// The legal notices written into the head of every save and compared on every load.
#pragma once

#include <cstdint>

constexpr int kSaveLanguages = 7;
// In language-code order: English, Spanish, Italian, Swedish, German, French, Japanese.
extern const char16_t* const gSaveLegalText[kSaveLanguages];
extern const uint32_t gSaveLegalTextLength[kSaveLanguages];
