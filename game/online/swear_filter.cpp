#include "game/online/swear_filter.h"

#include <array>
#include <fstream>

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

// The folded characters, pairs and triples of a text, hashed into 8192 bits. A bad word with a
// character, pair or triple the text lacks cannot be found in it, so a long word list costs a look
// or two per word and line rather than a search through the line.
class FoldedGrams {
 public:
  void Take(const char16_t* text, size_t length) {
    bits_.fill(0);
    for (size_t i = 0; i < length; ++i) {
      const char16_t a = Fold(text[i]);
      Set(Key(a, 0, 0));
      if (i + 1 >= length) break;
      const char16_t b = Fold(text[i + 1]);
      Set(Key(a, b, 0));
      if (i + 2 < length) Set(Key(a, b, Fold(text[i + 2])));
    }
  }
  // Whether the text may hold the pattern's first three characters (or all of a shorter one).
  bool MayStart(const char16_t* pattern) const {
    if (!pattern[0]) return true;
    if (!pattern[1]) return Has(Key(Fold(pattern[0]), 0, 0));
    if (!pattern[2]) return Has(Key(Fold(pattern[0]), Fold(pattern[1]), 0));
    return Has(Key(Fold(pattern[0]), Fold(pattern[1]), Fold(pattern[2])));
  }
  bool MayHold(const char16_t* pattern, size_t length) const {
    if (length == 1) return Has(Key(Fold(pattern[0]), 0, 0));
    if (length == 2) return Has(Key(Fold(pattern[0]), Fold(pattern[1]), 0));
    for (size_t i = 0; i + 2 < length; ++i)
      if (!Has(Key(Fold(pattern[i]), Fold(pattern[i + 1]), Fold(pattern[i + 2])))) return false;
    return true;
  }

 private:
  // A text never holds unit 0, so a 0 marks a single character or a pair.
  static uint32_t Key(char16_t a, char16_t b, char16_t c) {
    return (a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du) >> 19;
  }
  void Set(uint32_t key) { bits_[key >> 6] |= uint64_t{1} << (key & 63); }
  bool Has(uint32_t key) const { return (bits_[key >> 6] >> (key & 63)) & 1; }
  std::array<uint64_t, 128> bits_{};
};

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

bool SwearFilter::Filter(char16_t* text, bool mask) const {
  if (!text || !*text) return false;
  const size_t textLength = Length(text);
  FoldedGrams grams;
  grams.Take(text, textLength);
  bool found = false;
  for (const std::u16string& entry : mBadWords) {
    if (entry.empty()) continue;
    const char16_t mode = entry[0];
    const char16_t* pattern = (mode == u' ' || mode == u'*') ? entry.c_str() + 1 : entry.c_str();
    if (!grams.MayStart(pattern)) continue;  // most words end here, before their length is counted
    const size_t patternLength = Length(pattern);
    if (patternLength == 0 || !grams.MayHold(pattern, patternLength)) continue;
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
    // Masking makes runs of stars the next words may hold.
    if (masked) grams.Take(text, textLength);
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
