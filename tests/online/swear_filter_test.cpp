/*
 * Runs the word filter on small tables of words and text, then loads word lists from files written
 * into the test roots. The first two tests need no files: they fill the filter's lists directly
 * and check both the returned flag and the text, which Filter edits in place. The list tests build
 * bytes with kit::SwearList, store them with Put and read them back through a "lists:" path, into
 * a WordList or through Init.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/swear_filter.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/profiles.h"

namespace kvl::test {
namespace {

// A plain entry masks the whole word around a match, so "bad" turns "abadness" into eight stars. A
// leading space lets a match begin only at a word start, and a leading star masks just the matched
// letters, giving "a***ness".
struct FilterCase {
  std::vector<std::u16string> bad;
  std::vector<std::u16string> allowed;
  std::u16string text;
  // With mask off the text stays as it was, but a match is still reported.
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
  // The last argument has to suit the file: the one that loads with true is refused with false.
  EXPECT_FALSE(SwearFilter::LoadWordList("lists:crlf.txt", words, false));
  EXPECT_FALSE(SwearFilter::LoadWordList("lists:none.txt", words, true));

  SwearFilter filter;
  // A missing allowed list is tolerated. A missing bad list fails Init and leaves both lists
  // empty, even of the three words loaded just before.
  EXPECT_TRUE(filter.Init("lists:bad.txt", "lists:none.txt", true));
  EXPECT_EQ(filter.mBadWords.size(), 3u);
  EXPECT_TRUE(filter.mAllowedWords.empty());
  EXPECT_FALSE(filter.Init("lists:none.txt", "lists:crlf.txt", true));
  EXPECT_TRUE(filter.mBadWords.empty());
  EXPECT_TRUE(filter.mAllowedWords.empty());
}

TEST_F(SwearLists, ALongLineKeepsItsFirst127Units) {
  // The other 173 units are dropped, not carried over into an entry of their own, so "next" is
  // still the second word.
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
