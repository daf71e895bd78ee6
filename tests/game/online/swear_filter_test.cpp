#include "game/online/swear_filter.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tests/host/roots_fixture.h"
#include "tests/kit/profiles.h"

namespace kvl::test {
namespace {

struct FilterCase {
  std::vector<std::u16string> bad;
  std::vector<std::u16string> allowed;
  std::u16string text;
  bool mask;
  std::u16string expected;
  bool found;
};

TEST(SwearFilter, MasksBadWordsByTheirMode) {
  const FilterCase cases[] = {
      {{u"bad"}, {}, u"a bad day", true, u"a *** day", true},
      {{u"bad"}, {}, u"abadness here", true, u"******** here", true},
      {{u"bad"}, {}, u"BAD", true, u"***", true},
      {{u"bad"}, {}, u"b\u00c0d b\u00e0d", true, u"b\u00c0d b\u00e0d", false},  // only A to Z fold
      {{u" bad"}, {}, u"badge", true, u"*****", true},
      {{u" bad"}, {}, u"a-bad", true, u"a-bad", false},
      {{u" bad"}, {}, u"x\tbadly", true, u"x\t*****", true},
      {{u"*bad"}, {}, u"abadness", true, u"a***ness", true},
      {{u"bad"}, {u"badminton"}, u"badminton", true, u"badminton", false},
      {{u"bad"}, {u"badminton"}, u"badminton bad", true, u"badminton ***", true},
      {{u"ab"}, {}, u"aab", true, u"aab", false},  // the second 'a' is not tried as a start
      {{u"ab"}, {}, u"xab", true, u"***", true},
      {{u"bad"}, {}, u"a bad day", false, u"a bad day", true},
      {{u" ", u"*", u""}, {}, u"bad * word", true, u"bad * word", false},
      {{u"bad"}, {}, u"", true, u"", false},
  };
  for (const FilterCase& c : cases) {
    SwearFilter filter;
    filter.mBadWords.assign(c.bad.begin(), c.bad.end());
    filter.mAllowedWords.assign(c.allowed.begin(), c.allowed.end());
    std::u16string text = c.text;
    EXPECT_EQ(filter.Filter(text, c.mask), c.found) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(text, c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

// The filter as a plain search of every word through the whole line, with no shortcut: what the
// filter must answer for every line.
bool PlainFilter(const SwearFilter& filter, std::u16string& text, bool mask) {
  auto blank = [](char16_t c) { return c < 256 && (gSwearWctypeMap[c] & 0x6) != 0; };
  bool found = false;
  const size_t n = text.size();
  for (const std::u16string& entry : filter.mBadWords) {
    if (entry.empty()) continue;
    const char16_t mode = entry[0];
    const std::u16string pattern = (mode == u' ' || mode == u'*') ? entry.substr(1) : entry;
    if (pattern.empty()) continue;
    size_t search = 0;
    while (search < n) {
      const char16_t* hit = stristr(text.c_str() + search, pattern.c_str());
      if (!hit) break;
      const size_t m = static_cast<size_t>(hit - text.c_str());
      size_t check = m;
      if (mode == u' ' && m != search && !blank(text[m - 1])) {
        search = m + pattern.size();
        continue;
      }
      if (mode != u' ' && mode != u'*')
        while (check > search && !blank(text[check - 1])) --check;
      bool allowed = false;
      for (const std::u16string& ok : filter.mAllowedWords) {
        std::u16string at = text.substr(check, ok.size()), word = ok;
        for (char16_t& c : at) c = c >= u'A' && c <= u'Z' ? c + 32 : c;
        for (char16_t& c : word) c = c >= u'A' && c <= u'Z' ? c + 32 : c;
        allowed = allowed || (!ok.empty() && at == word);
      }
      if (allowed) {
        search = m + pattern.size();
        continue;
      }
      found = true;
      size_t from = m, to = m + pattern.size();
      if (mode != u'*') {
        from = check;
        to = m;
        while (to < n && !blank(text[to])) ++to;
      }
      if (mask)
        for (size_t i = from; i < to; ++i) text[i] = u'*';
      search = mode == u'*' || to <= m ? m + pattern.size() : to;
    }
  }
  return found;
}

// Real chat: word lists of every mode, lines of letters, digits, stars and blanks in both cases;
// characters of 128 and above, one-letter words and words with stars that only masking brings into
// a line; and long lines of few letters, where every word is found many times.
TEST(SwearFilter, AnswersAsAPlainSearchOnRandomLines) {
  struct Lines {
    std::u16string letters;
    size_t longestWord, longestLine;
    int lists;
  };
  const Lines kinds[] = {
      {u"abcdeABCDE*1 \t", 4, 120, 40},
      {u"ab*B\u00e9\u4e00\u00ff \t", 3, 300, 30},
      {u"aA* \t", 5, 700, 10},
  };
  std::mt19937 random(11);
  for (const Lines& kind : kinds) {
    auto word = [&](size_t length) {
      std::u16string w;
      for (size_t i = 0; i < length; ++i) w += kind.letters[random() % kind.letters.size()];
      return w;
    };
    for (int list = 0; list < kind.lists; ++list) {
      SwearFilter filter;
      for (int i = 0; i < 30; ++i) {
        std::u16string w = word(1 + random() % kind.longestWord);
        const char16_t modes[3] = {u' ', u'*', u'x'};
        if (i % 3 != 2) w.insert(w.begin(), modes[i % 3]);
        filter.mBadWords.push_back(w);
      }
      filter.mAllowedWords = {word(2), word(3)};
      for (int line = 0; line < 50; ++line) {
        const std::u16string text = word(1 + random() % kind.longestLine);
        for (bool mask : {true, false}) {
          std::u16string got = text, expected = text;
          const bool plain = PlainFilter(filter, expected, mask);
          ASSERT_EQ(filter.Filter(got, mask), plain) << list << " " << line;
          ASSERT_EQ(got, expected) << list << " " << line;
        }
      }
    }
  }
}

// The filter keeps an index of its lists: a list changed, replaced or copied between two lines is
// the one the next line meets.
TEST(SwearFilter, ALineMeetsTheListsAsTheyAreNow) {
  SwearFilter filter;
  filter.mBadWords = {u"bad"};
  std::u16string text = u"bad mad";
  EXPECT_TRUE(filter.Filter(text, true));
  EXPECT_EQ(text, u"*** mad");
  filter.mBadWords.push_back(u"mad");
  text = u"bad mad";
  filter.Filter(text, true);
  EXPECT_EQ(text, u"*** ***");
  filter.mAllowedWords.push_back(u"mad");
  text = u"bad mad";
  filter.Filter(text, true);
  EXPECT_EQ(text, u"*** mad");
  SwearFilter copy = filter;
  copy.mBadWords.clear();
  text = u"bad mad";
  EXPECT_FALSE(copy.Filter(text, true));
  filter = copy;
  EXPECT_FALSE(filter.Filter(text, true));
  EXPECT_EQ(text, u"bad mad");
}

// A hostile line from another player: words that begin with a blank, which once held the search at
// one place for ever, and a few thousand units of hits for every word. It ends at once, as the
// plain search says.
TEST(SwearFilter, AHostileLineEndsQuickly) {
  SwearFilter filter;
  filter.mBadWords = {u"\tab", u"  ab", u"a", u"*a", u" a", u"a b", u"*\t"};
  for (int i = 0; i < 500; ++i) filter.mBadWords.push_back(u"ab" + std::u16string(1 + i % 7, u'a'));
  filter.mAllowedWords = {u"aa", u"ab"};
  std::u16string line;
  while (line.size() < 4000) line += u"a\tab  ab a b aaaaab ";
  for (bool mask : {true, false}) {
    std::u16string text = line, expected = line;
    const auto start = std::chrono::steady_clock::now();
    const bool found = filter.Filter(text, mask);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0) << "the search held at one place";  // a ceiling a loaded machine stays under
    EXPECT_EQ(found, PlainFilter(filter, expected, mask));
    EXPECT_EQ(text, expected);
  }
}

// A line far beyond what the chat carries, full of every word; and a line of one letter against
// long words of that letter that end otherwise. The work grows with the line, not with its square
// nor with the words' lengths.
TEST(SwearFilter, ALongHostileLineTakesLinearTime) {
  std::mt19937 random(5);
  const std::u16string letters = u"ab \t*";
  SwearFilter mixed;
  for (int i = 0; i < 500; ++i) {
    std::u16string w;
    for (size_t k = 0; k < 1 + random() % 4; ++k) w += letters[random() % letters.size()];
    mixed.mBadWords.push_back(std::u16string(1, u" *x"[i % 3]) + w);
  }
  mixed.mAllowedWords = {u"ab", u"b a"};
  std::u16string mixedLine;
  while (mixedLine.size() < 60000) mixedLine += letters[random() % letters.size()];
  SwearFilter longWords;
  for (int i = 0; i < 500; ++i) longWords.mBadWords.push_back(std::u16string(100 + i % 27, u'a') + u"b");
  const struct {
    const SwearFilter& filter;
    std::u16string line;
  } cases[] = {{mixed, mixedLine}, {longWords, std::u16string(60000, u'a')}};
  // The line against its first tenth, each the best of three runs in this thread's processor time:
  // work that grows with the square of the line takes about 100 times as long for ten times the line,
  // where linear work takes about 10 times. Wall time is no measure on a loaded machine, which can
  // take the processor away from one run for seconds and not from the other.
  const auto best = [](const SwearFilter& filter, const std::u16string& line, bool mask) {
    const auto processorSeconds = [] {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    double least = 1e9;
    for (int run = 0; run < 3; ++run) {
      std::u16string text = line;
      const double start = processorSeconds();
      filter.Filter(text, mask);
      least = std::min(least, processorSeconds() - start);
    }
    return least;
  };
  for (const auto& c : cases)
    for (bool mask : {true, false}) {
      std::u16string text = c.line, expected = c.line;
      const bool found = c.filter.Filter(text, mask);
      const double whole = best(c.filter, c.line, mask);
      const double tenth = best(c.filter, c.line.substr(0, c.line.size() / 10), mask);
      EXPECT_LT(whole, 40 * tenth + 0.05) << "the line took " << whole << " s, its tenth " << tenth << " s";
      EXPECT_EQ(found, PlainFilter(c.filter, expected, mask));
      EXPECT_EQ(text, expected);
    }
}

TEST(SwearFilter, StristrScansOnce) {
  const char16_t text[] = u"xaAb";
  EXPECT_EQ(stristr(text, u""), text);
  EXPECT_EQ(stristr(u"", u"a"), nullptr);
  EXPECT_EQ(stristr(text, u"AB"), nullptr);  // 'a' then 'A' breaks, and 'A' is not retried
  EXPECT_EQ(stristr(text, u"XA"), text);
  const char16_t cab[] = u"cab";
  EXPECT_EQ(stristr(cab, u"AB"), cab + 1);
}

class SwearLists : public RootsTest {};

TEST_F(SwearLists, ReadsComplementedBigEndianLines) {
  Put(game(), "lists/bad.txt", kit::SwearList({u"bad", u" worse", u""}, false, u"lost"));
  Put(game(), "lists/crlf.txt", kit::SwearList({u"*ugly"}, true));
  SwearFilter::WordList words;
  ASSERT_TRUE(SwearFilter::LoadWordList("lists:bad.txt", words, true));
  EXPECT_EQ(words, (SwearFilter::WordList{u"bad", u" worse", u""}));  // the unterminated line is not taken
  ASSERT_TRUE(SwearFilter::LoadWordList("lists:crlf.txt", words, true));
  EXPECT_EQ(words.back(), u"*ugly");
  EXPECT_FALSE(SwearFilter::LoadWordList("lists:crlf.txt", words, false));
  EXPECT_FALSE(SwearFilter::LoadWordList("lists:none.txt", words, true));

  SwearFilter filter;
  EXPECT_TRUE(filter.Init("lists:bad.txt", "lists:none.txt", true));
  EXPECT_EQ(filter.mBadWords.size(), 3u);
  EXPECT_TRUE(filter.mAllowedWords.empty());
  EXPECT_FALSE(filter.Init("lists:none.txt", "lists:crlf.txt", true));
  EXPECT_TRUE(filter.mBadWords.empty());
  EXPECT_TRUE(filter.mAllowedWords.empty());
}

TEST_F(SwearLists, ALongLineKeepsItsFirst127Units) {
  const std::u16string line(300, u'x');
  Put(game(), "lists/long.txt", kit::SwearList({line, u"next"}));
  SwearFilter::WordList words;
  ASSERT_TRUE(SwearFilter::LoadWordList("lists:long.txt", words, true));
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words.front(), std::u16string(127, u'x'));
  EXPECT_EQ(words.back(), u"next");
}

}  // namespace
}  // namespace kvl::test
