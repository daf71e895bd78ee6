/*
 * Checks strings whose text sits in counted bodies that several strings may share. Copying a whole
 * string shares its body, and a change to one holder must give that holder its own body first, so
 * the tests compare body pointers and share counts as well as text. Byte strings, wide strings and
 * case-insensitive strings are covered, including failed range checks that log and carry on.
 * Bodies are released by explicit calls at the end of a test. The last test runs random operations
 * against std::string and checks that the arena returns to its earlier size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "host/arena.h"
#include "host/msl_string.h"

namespace {

// Reads by the stored length instead of stopping at a zero, so a wrong length shows up in
// comparisons. A null body counts as empty text.
std::string Text(const MslCharString& s) {
  return s.body ? std::string(static_cast<const char*>(s.body->text), s.body->length) : std::string();
}

std::u16string Wide(const IME::MslStrBody* body) {
  return body ? std::u16string(static_cast<const char16_t*>(body->text), body->length) : std::u16string();
}

// The caller owns the new body and has to release it with destroy.
MslCharString Make(const char* text) {
  MslCharString s{};
  msl_char_string::constructFromCStr(&s, text);
  return s;
}

TEST(MslString, EmptyBodyAndCapacityRule) {
  MslCharString s{};
  msl_char_string::constructEmpty(&s);
  EXPECT_EQ(s.body->length, 0u);
  EXPECT_EQ(s.body->capacity, 3u);
  EXPECT_EQ(s.body->shareCount, 1u);
  EXPECT_EQ(static_cast<char*>(s.body->text)[0], 0);

  msl_char_string::assignChars(&s, "ab", 2);
  // Capacity doubles until it holds 10 characters, and setting the two low bits then turns 12 into
  // 15.
  msl_char_string::resize(&s, 10, 'x');
  EXPECT_EQ(s.body->capacity, 15u) << "3, 6, 12, then 12 OR 3";
  EXPECT_EQ(Text(s), "abxxxxxxxx");

  MslCharString other = Make("abcdefgh");
  MslCharString copy{};
  msl_char_string::construct(&copy, &other, 0, IME::kMslNpos);
  // Position 8 equals the length, so this replacement appends. The new length 10 with its two low
  // bits set gives capacity 11. copy still holds the old body, which must stay as it was.
  msl_char_string::replace(&other, 8, 0, 2, 'z');
  EXPECT_EQ(other.body->capacity, 11u) << "a replacement builds its body without doubling";
  EXPECT_EQ(Text(other), "abcdefghzz");
  EXPECT_EQ(Text(copy), "abcdefgh");
  for (MslCharString* x : {&s, &other, &copy}) msl_char_string::destroy(x, 0);
}

// Doubling a capacity of 0 gives 0 again, so growth by doubling alone would loop forever here. The
// assignment must end with room for five units.
TEST(MslString, GrowingFromCapacityZeroEnds) {
  LCString empty(u"");
  EXPECT_EQ(empty.body->length, 0u);
  EXPECT_EQ(empty.body->capacity, 0u);
  empty.assign(u"hello", 5);
  EXPECT_GE(empty.body->capacity, 5u);
  EXPECT_EQ(Wide(empty.body), u"hello");
  EXPECT_TRUE(online_callee::IsLiveLCString(&empty));
  // The 0 releases the body and clears the pointer but leaves the object itself, which is on the
  // stack. The 1 used below also deletes the heap object, whose address then no longer counts as
  // live.
  online_callee::WStringDtor(&empty, 0);
  EXPECT_EQ(empty.body, nullptr);

  auto* heap = new LCString(u"x");
  online_callee::WStringDtor(heap, 1);
  EXPECT_FALSE(online_callee::IsLiveLCString(heap));
}

// A share count of 1 means one holder, a higher count means sharing, and 0 marks a body that must
// not be shared because a writable reference into it has been given out.
TEST(MslString, SharedOwnedAndUnshareable) {
  MslCharString a = Make("name");
  MslCharString b{};
  msl_char_string::construct(&b, &a, 0, IME::kMslNpos);
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(a.body->shareCount, 2u);

  // The body had two holders, so a moves to a private one with count 0 and b's count falls from 2
  // to 1.
  char* ref = MslCharStringIndex(&a, 1);
  EXPECT_NE(a.body, b.body) << "a writable reference makes the body private";
  EXPECT_EQ(a.body->shareCount, 0u);
  EXPECT_EQ(b.body->shareCount, 1u);

  MslCharString c{};
  // If c shared this body, the write through ref below would change c as well.
  msl_char_string::construct(&c, &a, 0, IME::kMslNpos);
  EXPECT_NE(c.body, a.body) << "an unshareable body is copied";
  *ref = 'A';
  EXPECT_EQ(Text(a), "nAme");
  EXPECT_EQ(Text(c), "name");
  EXPECT_EQ(Text(b), "name");

  msl_char_string::replace(&a, 0, 1, 1, 'N');
  EXPECT_EQ(a.body->shareCount, 0u) << "an in-place replacement keeps the state";
  // The length stays 4, so the text is unchanged, but the count goes from 0 to 1. From here on ref
  // must not be used, since d is about to share the body.
  msl_char_string::resize(&a, 4, ' ');
  EXPECT_EQ(a.body->shareCount, 1u) << "change_size makes it shareable again";
  MslCharString d{};
  msl_char_string::construct(&d, &a, 0, IME::kMslNpos);
  EXPECT_EQ(d.body, a.body);
  for (MslCharString* x : {&a, &b, &c, &d}) msl_char_string::destroy(x, 0);
}

TEST(MslString, CopyAndAssignRanges) {
  MslCharString s = Make("abcdef");
  MslCharString tail{};
  // A start equal to the length is valid and gives an empty string; the count of 3 is cut to what
  // is left.
  msl_char_string::construct(&tail, &s, 6, 3);
  EXPECT_EQ(Text(tail), "");
  // Source and target are the same body, so the three characters from position 2 must survive
  // while the target is rewritten.
  msl_char_string::assign(&s, &s, 2, 3);
  EXPECT_EQ(Text(s), "cde") << "a part of the string assigned to itself";

  MslCharString t = Make("xyz");
  msl_char_string::assign(&t, &s, 1, IME::kMslNpos);
  EXPECT_EQ(Text(t), "de");
  msl_char_string::assign(&t, &s, 0, IME::kMslNpos);
  EXPECT_EQ(t.body, s.body) << "assigning the whole string shares it";
  // The source pointer lies in the body that t shares with s. The append has to read it before
  // letting go of the body, and must write to a new one so that s keeps cde.
  msl_char_string::appendChars(&t, t.body ? static_cast<char*>(t.body->text) : "", 3);
  EXPECT_EQ(Text(t), "cdecde") << "appending its own text";
  EXPECT_EQ(Text(s), "cde");
  for (MslCharString* x : {&s, &tail, &t}) msl_char_string::destroy(x, 0);
}

TEST(MslString, ComparisonsAndFoldTable) {
  MslCharString abc = Make("abc");
  EXPECT_LT(msl_char_string::compare(&abc, 0, 3, "abcd", 4), 0);
  MslCharString abcd = Make("abcd");
  EXPECT_GT(msl_char_string::compare(&abcd, 0, 4, "abc", 3), 0);
  // E9 as a signed byte would be -23 and sort below c (63 hex); unsigned it sorts above.
  EXPECT_LT(msl_char_string::compare(&abc, 0, 3, "ab\xE9", 3), 0) << "bytes compare unsigned";

  IME::MslWideString w{};
  IME::MslWideString_ctorCStr(&w, u"abz");
  EXPECT_EQ(IME::MslWideString_compare(&w, 0, 3, u"aba", 3), 1) << "wide results are only -1, 0 or 1";
  EXPECT_EQ(IME::MslWideString_compare(&w, 0, 3, u"ab\uFFFF", 3), -1);
  EXPECT_EQ(IME::MslWideString_compare(&w, 1, 2, u"bz", 2), 0);

  struct Fold {
    const char16_t* a;
    const char16_t* b;
    int order;
  };
  // U+00D7 and U+00F7 lie 20 hex apart like a letter pair, yet they do not fold together. U+0178
  // is not folded to U+00FF either and so sorts above it. Zeta sorts after alpha only because case
  // is ignored: a plain Z (5A) comes before a (61).
  for (const Fold& f : {Fold{u"\u00C9", u"\u00E9", 0}, Fold{u"ABC", u"abc", 0}, Fold{u"\u00D7", u"\u00F7", -1},
                        Fold{u"\u0178", u"\u00FF", 1}, Fold{u"abc", u"ABCD", -1}, Fold{u"Zeta", u"alpha", 1}}) {
    nocase_string a{}, b{};
    const std::u16string sa(f.a), sb(f.b);
    online_callee::NocaseWStringInit(&a, sa.data(), sa.data() + sa.size());
    online_callee::NocaseWStringInit(&b, sb.data(), sb.data() + sb.size());
    const int r = online_callee::NocaseWStringCompare(&a, 0, IME::kMslNpos, sb.data(), sb.size());
    EXPECT_EQ(r, f.order) << std::string(sa.begin(), sa.end());
    EXPECT_EQ(NocaseWStringLess(&a, &b), f.order < 0);
    // The equality functions take addresses of 32-bit fields that stand for the bodies.
    // NocaseWStringEq must agree with a comparison result of 0, while WStringEq keeps ABC and abc
    // apart.
    const uint32_t fa = IME::MslStrFieldOf(a.body), fb = IME::MslStrFieldOf(b.body);
    EXPECT_EQ(v51070::NocaseWStringEq(&fa, &fb), f.order == 0);
    EXPECT_EQ(v51070::WStringEq(&fa, &fb), sa == sb);
    IME::MslStrBodyRelease(a.body);
    IME::MslStrBodyRelease(b.body);
  }
  IME::MslWideString_destroy(&w);
  msl_char_string::destroy(&abc, 0);
  msl_char_string::destroy(&abcd, 0);
}

TEST(MslString, FailedChecksLogOneLineAndGoOn) {
  MslCharString s = Make("ab");
  testing::internal::CaptureStderr();
  // Position 5 lies beyond length 2. The check logs and the call answers 0, the same result as for
  // equal text, so a caller cannot tell the two apart.
  EXPECT_EQ(msl_char_string::compare(&s, 5, 1, "", 0), 0);
  const std::string compareLog = testing::internal::GetCapturedStderr();
  EXPECT_EQ(compareLog.find("msl: throw !std::exception!!std::logic_error!!std::out_of_range!!: "
                            "string compare: pos > len (not propagated)\n") != std::string::npos,
            true)
      << compareLog;
  EXPECT_EQ(std::count(compareLog.begin(), compareLog.end(), '\n'), 1);

  IME::MslWideString w{}, sub{};
  IME::MslWideString_ctorCStr(&w, u"ab");
  testing::internal::CaptureStderr();
  // Position 3 fails twice, first in substr and then in the copy constructor it goes through,
  // hence two log lines and an empty result.
  IME::MslWideString_substr(&sub, &w, 3, 1);
  const std::string substrLog = testing::internal::GetCapturedStderr();
  EXPECT_NE(substrLog.find("basic_string::substr pos out of range"), std::string::npos);
  EXPECT_NE(substrLog.find("string copy constructor: pos > str len"), std::string::npos);
  EXPECT_EQ(std::count(substrLog.begin(), substrLog.end(), '\n'), 2);
  EXPECT_EQ(Wide(sub.body), u"");

  testing::internal::CaptureStderr();
  // Both calls fail their range check and must leave the text alone: position 3 is past length 2,
  // and the requested size is too large.
  msl_char_string::replace(&s, 3, 0, 1, 'x');
  IME::MslWideString_changeSize(&w, 0x7FFFFFFF, true);
  const std::string more = testing::internal::GetCapturedStderr();
  EXPECT_NE(more.find("basic_string::replace pos out of range"), std::string::npos);
  EXPECT_NE(more.find("basic_string::length error.  Resizing out of range"), std::string::npos);
  EXPECT_EQ(Text(s), "ab");
  EXPECT_EQ(Wide(w.body), u"ab");
  msl_char_string::destroy(&s, 0);
  IME::MslWideString_destroy(&w);
  IME::MslWideString_destroy(&sub);
}

// Random operations on a few strings that share bodies, against std::string.
TEST(MslString, ModelBasedAgainstStdString) {
  const uint64_t liveBefore = kvl::ArenaLiveBytes();
  // The fixed seed repeats the same operations on each run, so a reported step can be reproduced.
  std::mt19937 rng(7);
  constexpr int kStrings = 4;
  MslCharString s[kStrings];
  std::string model[kStrings];
  for (auto& x : s) msl_char_string::constructEmpty(&x);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  for (int step = 0; step < 4000; ++step) {
    const int i = pick(kStrings), j = pick(kStrings);
    const uint32_t len = static_cast<uint32_t>(model[i].size());
    const char c = static_cast<char>('a' + pick(26));
    switch (pick(8)) {
      case 0: {
        const uint32_t n = pick(20);
        msl_char_string::append(&s[i], n, c);
        model[i].append(n, c);
        break;
      }
      case 1: {
        // The start may equal the length but not exceed it, because std::string::substr throws
        // beyond that. The count may run past the end, where both sides cut it.
        const uint32_t pos = pick(model[j].size() + 1), n = pick(30);
        msl_char_string::assign(&s[i], &s[j], pos, n);
        model[i] = model[j].substr(pos, n);
        break;
      }
      case 2: {
        const uint32_t pos = pick(len + 1), n1 = pick(10), n2 = pick(10);
        msl_char_string::replace(&s[i], pos, n1, n2, c);
        model[i].replace(pos, n1, n2, c);
        break;
      }
      case 3: {
        const uint32_t n = pick(60);
        msl_char_string::resize(&s[i], n, c);
        model[i].resize(n, c);
        break;
      }
      case 4:
        // With i equal to j, the source would be destroyed before it is copied.
        if (i != j) {
          msl_char_string::destroy(&s[i], 0);
          msl_char_string::construct(&s[i], &s[j], 0, IME::kMslNpos);
          model[i] = model[j];
        }
        break;
      case 5:
        // An empty string has no index to write to, and pick(0) would divide by zero.
        if (len) {
          const uint32_t at = pick(len);
          *MslCharStringIndex(&s[i], at) = c;
          model[i][at] = c;
        }
        break;
      case 6: {
        const std::string text(pick(12), c);
        msl_char_string::appendChars(&s[i], text.data(), text.size());
        model[i] += text;
        break;
      }
      default: {
        const int r = msl_char_string::compare(&s[i], 0, IME::kMslNpos, model[j].data(), model[j].size());
        const int expected = model[i].compare(model[j]);
        // Only the signs are compared, since the size of a nonzero result may differ between the
        // two.
        ASSERT_EQ(r < 0, expected < 0);
        ASSERT_EQ(r == 0, expected == 0);
      }
    }
    // All four strings are checked after each step, not just the changed one: a write that leaks
    // through a shared body shows up in another string.
    for (int k = 0; k < kStrings; ++k) {
      ASSERT_EQ(Text(s[k]), model[k]) << "step " << step;
      ASSERT_EQ(static_cast<char*>(s[k].body->text)[s[k].body->length], 0);
      // Both low bits set means capacities such as 3, 7, 11 and 15.
      ASSERT_EQ(s[k].body->capacity & 3, 3u);
    }
  }
  for (auto& x : s) msl_char_string::destroy(&x, 0);
  EXPECT_EQ(kvl::ArenaLiveBytes(), liveBefore) << "every body and text freed";
}

}  // namespace
