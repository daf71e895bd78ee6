// The swear filter: bad words and allowed words from the language's word lists, and the masking of
// bad words in texts that other players wrote (chat lines, park names and descriptions).
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "studio/XnDynamicStringTemplate.h"

// The runtime's character-class bits for codes 0 to 255 (0x2 white space other than the space,
// 0x4 the space); a blank is a character with either bit.
extern const uint16_t gSwearWctypeMap[256];

// The pattern's position in the text, compared case-blind over A to Z, or null. A character that
// breaks a candidate is not tried again as a start.
const char16_t* stristr(const char16_t* text, const char16_t* pattern);

class SwearFilter {
 public:
  using WordList = std::list<std::u16string>;

  // Empties both lists, loads the bad words and, only when they loaded, the allowed words; answers
  // whether the bad words loaded.
  bool Init(const char* badWordsFile, const char* allowedWordsFile, bool load);
  // Appends the file's words to the list; false when load is false or the file cannot be opened.
  static bool LoadWordList(const char* file, WordList& list, bool load);
  // True when a bad word was found; with mask its characters become "*" in place.
  bool Filter(char16_t* text, bool mask) const;
  bool Filter(std::u16string& text, bool mask) const;
  bool Filter(XnDynamicStringTemplate<char16_t>& text, bool mask) const;

  WordList mBadWords;
  WordList mAllowedWords;
};
