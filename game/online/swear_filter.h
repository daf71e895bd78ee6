// The swear filter: bad words and allowed words from the language's word lists, and the masking of
// bad words in texts that other players wrote (chat lines, park names and descriptions).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "studio/XnDynamicStringTemplate.h"

// The runtime's character-class bits for codes 0 to 255 (0x2 white space other than the space,
// 0x4 the space); a blank is a character with either bit.
extern const uint16_t gSwearWctypeMap[256];

// The pattern's position in the text, compared case-blind over A to Z, or null. A character that
// breaks a candidate is not tried again as a start.
const char16_t* stristr(const char16_t* text, const char16_t* pattern);

// A word list that knows when it changed: every change gives it a new stamp, so the filter
// rebuilds its index of the words only when a list is loaded or replaced, not for every line. The
// words are read through const iterators only, so no change goes past the stamp.
class SwearWordList {
 public:
  using Words = std::list<std::u16string>;
  using value_type = std::u16string;
  using const_iterator = Words::const_iterator;
  using iterator = const_iterator;
  using size_type = Words::size_type;

  SwearWordList() = default;
  SwearWordList(std::initializer_list<std::u16string> words) : mWords(words) {}
  SwearWordList(const SwearWordList& other) : mWords(other.mWords) {}
  SwearWordList& operator=(const SwearWordList& other) {
    mWords = other.mWords;
    mStamp = NextStamp();
    return *this;
  }
  SwearWordList& operator=(std::initializer_list<std::u16string> words) {
    mWords = words;
    mStamp = NextStamp();
    return *this;
  }
  template <typename It>
  void assign(It first, It last) {
    mWords.assign(first, last);
    mStamp = NextStamp();
  }
  void push_back(std::u16string word) {
    mWords.push_back(std::move(word));
    mStamp = NextStamp();
  }
  void clear() {
    mWords.clear();
    mStamp = NextStamp();
  }

  const_iterator begin() const { return mWords.begin(); }
  const_iterator end() const { return mWords.end(); }
  size_type size() const { return mWords.size(); }
  bool empty() const { return mWords.empty(); }
  const std::u16string& front() const { return mWords.front(); }
  const std::u16string& back() const { return mWords.back(); }
  friend bool operator==(const SwearWordList& a, const SwearWordList& b) { return a.mWords == b.mWords; }

  // Unique to this list's contents as they are now: no other list, nor this one after a change,
  // has the same stamp.
  uint64_t Stamp() const { return mStamp; }

 private:
  static uint64_t NextStamp();
  Words mWords;
  uint64_t mStamp = NextStamp();
};

class SwearFilter {
 public:
  using WordList = SwearWordList;

  SwearFilter();
  SwearFilter(const SwearFilter& other);
  SwearFilter& operator=(const SwearFilter& other);
  ~SwearFilter();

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

 private:
  struct Index;
  // The bad words folded and indexed by their first pair of characters, built from the lists on
  // the first line after they change; the lock keeps two threads from building it at once.
  mutable std::mutex mIndexLock;
  mutable std::unique_ptr<Index> mIndex;
};
