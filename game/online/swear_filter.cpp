#include "game/online/swear_filter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <fstream>
#include <vector>

#include "host/game_paths.h"
#include "host/tessel_system.h"

namespace {

constexpr char16_t kLineFeed = 0x0A00;  // the big-endian unit as it reads on this machine
constexpr char16_t kCarriageReturn = 0x0D00;
// The line buffer holds 128 units with the line feed: a word keeps at most 127, the rest of a
// longer line is dropped.
constexpr int kLineUnits = 128;

constexpr uint16_t ClassOf(int c) {
  uint16_t bits = 0;
  if (c < 32 || c == 127) bits |= 0x1;
  if (c >= 9 && c <= 13) bits |= 0x2;
  if (c == 32) bits |= 0x4;
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126) ||
      (c >= 128 && c <= 254))
    bits |= 0x8;
  if (c >= '0' && c <= '9') bits |= 0x10 | 0x20;
  if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= 0x20;
  if (c >= 'a' && c <= 'z') bits |= 0x40;
  if (c >= 'A' && c <= 'Z') bits |= 0x80;
  return bits;
}

struct ClassTable {
  uint16_t bits[256];
  constexpr ClassTable() : bits() {
    for (int c = 0; c < 256; ++c) bits[c] = ClassOf(c);
  }
};
constexpr ClassTable kClasses;

bool IsBlank(char16_t c) { return c < 256 && (gSwearWctypeMap[c] & 0x6) != 0; }

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

const uint16_t gSwearWctypeMap[256] = {
#define KVL_ROW(r)                                                                                              \
  kClasses.bits[r + 0], kClasses.bits[r + 1], kClasses.bits[r + 2], kClasses.bits[r + 3], kClasses.bits[r + 4], \
      kClasses.bits[r + 5], kClasses.bits[r + 6], kClasses.bits[r + 7]
    KVL_ROW(0),   KVL_ROW(8),   KVL_ROW(16),  KVL_ROW(24),  KVL_ROW(32),  KVL_ROW(40),  KVL_ROW(48),  KVL_ROW(56),
    KVL_ROW(64),  KVL_ROW(72),  KVL_ROW(80),  KVL_ROW(88),  KVL_ROW(96),  KVL_ROW(104), KVL_ROW(112), KVL_ROW(120),
    KVL_ROW(128), KVL_ROW(136), KVL_ROW(144), KVL_ROW(152), KVL_ROW(160), KVL_ROW(168), KVL_ROW(176), KVL_ROW(184),
    KVL_ROW(192), KVL_ROW(200), KVL_ROW(208), KVL_ROW(216), KVL_ROW(224), KVL_ROW(232), KVL_ROW(240), KVL_ROW(248),
#undef KVL_ROW
};

const char16_t* stristr(const char16_t* text, const char16_t* pattern) {
  if (!pattern || !*pattern) return text;
  if (!text || !*text) return nullptr;
  const char16_t* start = nullptr;
  size_t matched = 0;
  for (const char16_t* p = text; *p; ++p) {
    if (!start) {
      if (Fold(*p) == Fold(pattern[0])) {
        start = p;
        matched = 1;
      }
    } else if (Fold(*p) == Fold(pattern[matched])) {
      ++matched;
    } else {
      start = nullptr;  // the breaking character is not tried as a new start
      continue;
    }
    if (start && !pattern[matched]) return start;
  }
  return nullptr;
}

bool SwearFilter::Init(const char* badWordsFile, const char* allowedWordsFile, bool load) {
  mBadWords.clear();
  mAllowedWords.clear();
  const bool bad = LoadWordList(badWordsFile, mBadWords, load);
  if (bad) LoadWordList(allowedWordsFile, mAllowedWords, load);
  return bad;
}

bool SwearFilter::LoadWordList(const char* file, WordList& list, bool load) {
  if (!load || !file) return false;
  std::ifstream in(kvl::GamePathForReading(file), std::ios::binary);
  if (!in) return false;
  char16_t line[kLineUnits];
  int used = 0;
  unsigned char pair[2];
  while (in.read(reinterpret_cast<char*>(pair), 2)) {
    const char16_t unit = static_cast<char16_t>(pair[0] | pair[1] << 8);
    if (used < kLineUnits - 1) line[used++] = unit;
    if (unit != kLineFeed) continue;
    std::u16string word;
    for (int i = 0; i < used && line[i] != kLineFeed && line[i] != kCarriageReturn; ++i) {
      const char16_t native = static_cast<char16_t>(line[i] << 8 | line[i] >> 8);
      word += static_cast<char16_t>(~native);
    }
    list.push_back(std::move(word));
    used = 0;
  }
  return true;
}

uint64_t SwearWordList::NextStamp() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The bad words, each pattern folded once and indexed by a hash of its first three folded
// characters (a shorter word by its one or two). A line is read once, three characters at a time:
// only the words that begin at one of its places are searched for as the filter always has, so a
// line costs a look per character rather than a look per word, and a word the line does not hold
// costs nothing.
struct SwearFilter::Index {
  struct Word {
    uint32_t at;      // its folded pattern in folded, ended by a 0
    uint32_t length;  // units before the pattern's first 0
    char16_t mode;    // ' ' from a word's start, '*' the pattern alone, else the whole word
  };
  // Words by the hash of their first characters: a bit says a slot has words, and slot k's words
  // are words[first[k]] to words[first[k + 1]] of the table. A line never holds a 0, so a 0 stands
  // for the missing characters of a shorter word.
  static constexpr int kSlotBits = 14;
  static constexpr uint32_t kSlots = uint32_t{1} << kSlotBits;
  static uint32_t Key(char16_t a, char16_t b, char16_t c) {
    return (a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du) >> (32 - kSlotBits);
  }
  struct Table {
    std::array<uint64_t, kSlots / 64> has{};
    std::vector<uint32_t> first;
    std::vector<uint32_t> words;
    bool empty = true;

    void Build(const std::vector<uint32_t>& keys) {  // UINT32_MAX for a word not in this table
      has.fill(0);
      empty = std::all_of(keys.begin(), keys.end(), [](uint32_t key) { return key == UINT32_MAX; });
      if (empty) {  // most lists have no short words: no slots to keep
        first.clear();
        words.clear();
        return;
      }
      first.assign(kSlots + 1, 0);
      for (uint32_t key : keys)
        if (key != UINT32_MAX) ++first[key + 1];
      for (uint32_t k = 1; k <= kSlots; ++k) first[k] += first[k - 1];
      words.assign(first.back(), 0);
      std::vector<uint32_t> next(first.begin(), first.end() - 1);
      for (uint32_t w = 0; w < keys.size(); ++w) {
        if (keys[w] == UINT32_MAX) continue;
        words[next[keys[w]]++] = w;  // in the list's order within a slot
        has[keys[w] >> 6] |= uint64_t{1} << (keys[w] & 63);
      }
    }
    bool Has(uint32_t key) const { return (has[key >> 6] >> (key & 63)) & 1; }
  };

  uint64_t badStamp = 0, allowedStamp = 0;
  std::vector<Word> words;  // the list's order, which the masking depends on
  std::vector<char16_t> folded;
  Table longWords, shortWords;      // words of three characters or more, and of one or two
  std::vector<uint64_t> starWords;  // words with a '*', which masking can bring into a line
  std::vector<uint64_t> marks;      // the line's words to search for, kept from line to line

  void Build(const WordList& bad) {
    words.clear();
    folded.clear();
    std::vector<uint32_t> longKeys, shortKeys;
    for (const std::u16string& entry : bad) {
      if (entry.empty()) continue;
      const char16_t mode = entry[0];
      const char16_t* pattern = (mode == u' ' || mode == u'*') ? entry.c_str() + 1 : entry.c_str();
      const size_t length = Length(pattern);
      if (length == 0) continue;
      words.push_back(Word{static_cast<uint32_t>(folded.size()), static_cast<uint32_t>(length), mode});
      for (size_t i = 0; i < length; ++i) folded.push_back(Fold(pattern[i]));
      folded.push_back(0);
      const char16_t* f = folded.data() + words.back().at;
      const bool isLong = length >= 3;
      longKeys.push_back(isLong ? Key(f[0], f[1], f[2]) : UINT32_MAX);
      shortKeys.push_back(isLong ? UINT32_MAX : Key(f[0], f[1], 0));  // f[1] is the ending 0 of one
    }
    longWords.Build(longKeys);
    shortWords.Build(shortKeys);
    const size_t blocks = (words.size() + 63) / 64;
    starWords.assign(blocks, 0);
    marks.assign(blocks, 0);
    for (uint32_t w = 0; w < words.size(); ++w)
      for (uint32_t i = 0; i < words[w].length; ++i)
        if (folded[words[w].at + i] == u'*') {
          starWords[w >> 6] |= uint64_t{1} << (w & 63);
          break;
        }
  }

  // Marks the slot's words that fit the line at i and begin there: their first kCompared
  // characters match (all of a shorter word). Longer words are left to the search, so a line of
  // one letter against long words of that letter costs no more than kCompared looks per word.
  static constexpr uint32_t kCompared = 8;
  void MarkAt(const Table& table, uint32_t key, const char16_t* text, size_t i, size_t length) {
    for (uint32_t n = table.first[key]; n < table.first[key + 1]; ++n) {
      const uint32_t w = table.words[n];
      uint64_t& block = marks[w >> 6];
      const uint64_t bit = uint64_t{1} << (w & 63);
      if (block & bit) continue;
      const Word& word = words[w];
      if (word.length > length - i) continue;
      const char16_t* pattern = folded.data() + word.at;
      const uint32_t compared = word.length < kCompared ? word.length : kCompared;
      uint32_t k = 0;
      while (k < compared && Fold(text[i + k]) == pattern[k]) ++k;
      if (k == compared) block |= bit;
    }
  }
  // Marks every word the line may hold somewhere; a word not marked cannot be found in it.
  void MarkLine(const char16_t* text, size_t length) {
    std::fill(marks.begin(), marks.end(), 0);
    if (!longWords.empty && length >= 3) {
      char16_t a = Fold(text[0]), b = Fold(text[1]);
      for (size_t i = 0; i + 2 < length; ++i) {
        const char16_t c = Fold(text[i + 2]);
        const uint32_t key = Key(a, b, c);
        if (longWords.Has(key)) MarkAt(longWords, key, text, i, length);
        a = b;
        b = c;
      }
    }
    if (!shortWords.empty)
      for (size_t i = 0; i < length; ++i) {
        const char16_t a = Fold(text[i]);
        uint32_t key = Key(a, 0, 0);
        if (shortWords.Has(key)) MarkAt(shortWords, key, text, i, length);
        if (i + 1 == length) break;
        key = Key(a, Fold(text[i + 1]), 0);
        if (shortWords.Has(key)) MarkAt(shortWords, key, text, i, length);
      }
  }
};

SwearFilter::SwearFilter() = default;
SwearFilter::SwearFilter(const SwearFilter& other) : mBadWords(other.mBadWords), mAllowedWords(other.mAllowedWords) {}
SwearFilter& SwearFilter::operator=(const SwearFilter& other) {
  mBadWords = other.mBadWords;
  mAllowedWords = other.mAllowedWords;
  return *this;
}
SwearFilter::~SwearFilter() = default;

bool SwearFilter::Filter(char16_t* text, bool mask) const {
  if (!text || !*text) return false;
  const size_t textLength = Length(text);
  std::lock_guard<std::mutex> lock(mIndexLock);
  if (!mIndex) mIndex = std::make_unique<Index>();
  Index& index = *mIndex;
  if (index.badStamp != mBadWords.Stamp() || index.allowedStamp != mAllowedWords.Stamp()) {
    index.Build(mBadWords);
    index.badStamp = mBadWords.Stamp();
    index.allowedStamp = mAllowedWords.Stamp();
  }
  if (index.words.empty()) return false;
  index.MarkLine(text, textLength);

  bool found = false;
  bool changed = false;  // once stars are in the line, a word with a star may be found where it was not
  for (size_t block = 0; block < index.marks.size(); ++block) {
    uint64_t pending = index.marks[block] | (changed ? index.starWords[block] : 0);
    while (pending) {
      const unsigned bit = static_cast<unsigned>(std::countr_zero(pending));
      pending &= pending - 1;
      const Index::Word& word = index.words[block * 64 + bit];
      const char16_t mode = word.mode;
      const char16_t* pattern = index.folded.data() + word.at;
      const size_t patternLength = word.length;
      bool masked = false;
      size_t search = 0;
      while (search < textLength) {
        const char16_t* hit = stristr(text + search, pattern);
        if (!hit) break;
        const size_t m = static_cast<size_t>(hit - text);
        size_t check = m;
        if (mode == u' ') {
          if (m != search && !IsBlank(text[m - 1])) {
            search = m + patternLength;
            continue;
          }
        } else if (mode != u'*') {
          while (check > search && !IsBlank(text[check - 1])) --check;
        }
        bool allowed = false;
        for (const std::u16string& ok : mAllowedWords)
          if (!ok.empty() && NS_Tessel::_wcsnicmp(reinterpret_cast<const NS_Tessel::WCHAR*>(text + check),
                                                  reinterpret_cast<const NS_Tessel::WCHAR*>(ok.c_str()),
                                                  ok.size()) == 0) {
            allowed = true;
            break;
          }
        if (allowed) {
          search = m + patternLength;
          continue;
        }
        found = true;
        if (mode == u'*') {
          if (mask)
            for (size_t i = m; i < m + patternLength; ++i) text[i] = u'*';
          masked |= mask;
          search = m + patternLength;
        } else {
          size_t end = m;
          while (end < textLength && !IsBlank(text[end])) ++end;
          if (mask)
            for (size_t i = check; i < end; ++i) text[i] = u'*';
          masked |= mask && check < end;
          // A word that begins with a blank ends where it starts: the search goes on past the word,
          // or it would find the same place for ever.
          search = end > m ? end : m + patternLength;
        }
      }
      // Masking makes runs of stars that the later words with a star may match.
      if (masked && !changed) {
        changed = true;
        if (bit < 63) pending |= index.starWords[block] & (~uint64_t{0} << (bit + 1));
      }
    }
  }
  return found;
}

bool SwearFilter::Filter(std::u16string& text, bool mask) const {
  if (text.empty()) return false;
  return Filter(text.data(), mask);
}

bool SwearFilter::Filter(XnDynamicStringTemplate<char16_t>& text, bool mask) const {
  if (text.Length() == 0 || !text.m_text) return false;
  return Filter(text.m_text, mask);
}
