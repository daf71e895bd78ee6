// The account requests: the checks of names, passwords, codes and e-mail addresses as tables, the
// refusal order of Check, the three messages byte by byte, the reply check and status table, the
// texts and the wiping of secrets.
#include "online/signup_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace signup_requests_test {

using namespace kvl::online::signup;

// Builds strings of an exact length, for the cases on both sides of a limit.
std::u16string Units(size_t n, char16_t c = u'a') { return std::u16string(n, c); }

TEST(SignupChecks, NamesAsATable) {
  const struct {
    std::u16string name;
    Outcome expected;
  } cases[] = {
      {u"Ab", NameLength},
      {std::u16string(u"A") + char16_t{7}, NameCharacters},  // a control character beats the length
      {u"Ab ", NameCharacters},
      {u" Ab", NameCharacters},
      {u"___", NameCharacters},  // no letter or digit
      {Units(16), Ok},
      {Units(17), NameLength},
      {u"", NameLength},
      {u"Ad-min", NameReserved},
      {u"ADMIN", NameReserved},
      {u"4dm1n", NameReserved},
      {u"tester 2", NameReserved},
      {u"Tester_2", NameReserved},
      {u"S3RV3R", NameReserved},
      {u"m o d", NameReserved},
      {u"tester3", Ok},
      {u"\u00C0dmin", Ok},  // only ASCII capitals are folded
      {u"Zo\u00EB", Ok},
      {u"Zo\u00D7", NameCharacters},
      {u"a\u00F7b", NameCharacters},
      {u"Ada Lane", Ok},
      {u"a.b", NameCharacters},
  };
  // The narrowed name serves only as the failure message; the check itself gets the full units.
  for (const auto& c : cases) EXPECT_EQ(CheckName(c.name), c.expected) << std::string(c.name.begin(), c.name.end());
}

TEST(SignupChecks, PasswordsAndCodes) {
  EXPECT_TRUE(PasswordOk(u"abc!23"));
  // Both limits are covered: 6 units pass and 5 fail, 16 pass and 17 fail. "~" is the last
  // printable ASCII character, while a space or an accented letter is refused.
  EXPECT_TRUE(PasswordOk(Units(16, u'~')));
  EXPECT_FALSE(PasswordOk(u"abc12"));
  EXPECT_FALSE(PasswordOk(Units(17)));
  EXPECT_FALSE(PasswordOk(u"abc 123"));
  EXPECT_FALSE(PasswordOk(u"abc\u00E9123"));
  // A code is text and not a number, so its leading zero counts towards the six digits.
  EXPECT_TRUE(CodeOk(u"012345"));
  EXPECT_FALSE(CodeOk(u"01234"));
  EXPECT_FALSE(CodeOk(u"0123456"));
  EXPECT_FALSE(CodeOk(u"01234a"));
}

TEST(SignupChecks, EmailAddressesAsATable) {
  const struct {
    std::u16string local, domain;
    bool expected;
  } cases[] = {
      {u"a", u"b.cd", true},        {u"a+tag", u"b.cd", true},   {u"a", u"b", false},
      {u"a.", u"b.cd", false},      {u".a", u"b.cd", false},     {u"a..b", u"c.de", false},
      {u"a", u"b..cd", false},      {u"a", u"-b.cd", false},     {u"a", u"b.cd.", false},
      {u"a", u"b@c.de", false},     {u"", u"b.cd", false},       {u"a b", u"c.de", false},
      {u"a", u"b_c.de", false},     {u"x.y", u"c-d.de", true},
  };
  for (const auto& c : cases) {
    const std::u16string address = c.local + u"@" + c.domain;
    EXPECT_EQ(EmailOk(address), c.expected) << std::string(address.begin(), address.end());
  }
  EXPECT_FALSE(EmailOk(u"no-at-sign.cd"));
  const std::u16string domain = u"@b.cd";
  // The domain with its "@" is 5 units, so 95 letters make exactly 100, the longest address
  // accepted; 96 make 101. The local part has no shorter limit of its own.
  EXPECT_TRUE(EmailOk(Units(100 - domain.size()) + domain));
  EXPECT_FALSE(EmailOk(Units(101 - domain.size()) + domain));
}

TEST(SignupChecks, CheckRefusesInTheOrderOfItsKind) {
  // The fields in order are kind, name, password, e-mail address, code and the adult flag. Each
  // case below starts from this valid request, so only what it changes can be refused.
  Request good{Signup, u"Ada", u"secret1", u"a@b.cd", u"", true};
  EXPECT_EQ(Check(good), Ok);
  Request r = good;
  r.adult = false;
  EXPECT_EQ(Check(r), TooYoung);
  r = good;
  r.password = u"x";
  r.email = u"bad";
  EXPECT_EQ(Check(r), PasswordInvalid);  // the password comes first
  // The bad password and address are still in place, so this shows that the name is judged before
  // both of them.
  r.name = u"admin";
  EXPECT_EQ(Check(r), NameReserved);
  r = good;
  r.email = u"bad";
  EXPECT_EQ(Check(r), EmailInvalid);

  // The adult flag is false here and in the Set request below, and both can still pass: age
  // matters only for a sign-up.
  Request reset{Reset, u"admin", u"", u"a@b.cd", u"", false};
  EXPECT_EQ(Check(reset), Ok);  // a reserved name may ask for a code
  reset.name = u"Ab";
  EXPECT_EQ(Check(reset), NameLength);
  reset.name = u"Ada";
  reset.email = u"a@b";
  EXPECT_EQ(Check(reset), EmailInvalid);

  // Code and password are both bad, five digits and three letters, so the answer tells which is
  // checked first. Once the code is right, the password is refused.
  Request set{Set, u"Ada", u"abc", u"", u"12345", false};
  EXPECT_EQ(Check(set), CodeWrong);
  set.code = u"123456";
  EXPECT_EQ(Check(set), PasswordInvalid);
  set.password = u"longer1";
  EXPECT_EQ(Check(set), Ok);

  Request other = good;
  // A value outside the enumeration. Its fields are those of a valid sign-up, so Failed can come
  // only from the kind.
  other.kind = static_cast<Kind>(7);
  EXPECT_EQ(Check(other), Failed);
}

// Reads four bytes with the highest first, so 0, 0, 1, 132 gives 256 + 132 = 388. The caller must
// make sure that at + 3 lies inside the message.
uint32_t Be32(const std::vector<unsigned char>& m, size_t at) {
  return uint32_t{m[at]} << 24 | uint32_t{m[at + 1]} << 16 | uint32_t{m[at + 2]} << 8 | m[at + 3];
}

TEST(SignupMessages, SizesHeadersAndFields) {
  Request signup{Signup, Units(40, u'N'), u"pw1234", u"a@b.cd", u"", true};
  const std::vector<unsigned char> m = BuildRequest(signup, 1037, 10);
  ASSERT_EQ(m.size(), 408u);
  EXPECT_EQ(m[0], 'L');
  EXPECT_EQ(m[1], 'c');
  EXPECT_EQ(m[2], 0);
  EXPECT_EQ(m[3], 20);
  // The parameter takes two bytes, high one first: 1037 is 4 * 256 + 13.
  EXPECT_EQ(m[4] << 8 | m[5], 1037);
  // The length counts the payload without the header: 408 - 20 = 388, which is 1 * 256 + 132.
  EXPECT_EQ((std::vector<unsigned char>{m[8], m[9], m[10], m[11]}), (std::vector<unsigned char>{0, 0, 1, 132}));
  EXPECT_EQ(Be32(m, 16), 10u);
  // The 40-unit name is cut to 31 units; its field's last unit stays 0.
  EXPECT_EQ(m[20 + 2 * 30], 'N');
  // The name field begins at 20 and has 32 units of two bytes; the last one starts at 20 + 2 * 31
  // = 82 and ends the name.
  EXPECT_EQ(m[82], 0);
  EXPECT_EQ(m[83], 0);
  EXPECT_EQ(m[84], 'p');  // the password, low byte first
  EXPECT_EQ(m[85], 0);
  // The e-mail address follows the 64 bytes of the password: 84 + 64 = 148.
  EXPECT_EQ(m[148], 'a');
  // The adult flag fills the last four bytes as a big-endian number, unlike the text units, which
  // go low byte first.
  EXPECT_EQ(Be32(m, 404), 1u);
  signup.adult = false;
  EXPECT_EQ(Be32(BuildRequest(signup, 0, 10), 404), 0u);

  Request reset{Reset, u"Ada", u"", u"a@b.cd", u"", false};
  const std::vector<unsigned char> r = BuildRequest(reset, 9, 11);
  ASSERT_EQ(r.size(), 340u);
  EXPECT_EQ(r[3], 22);
  EXPECT_EQ(Be32(r, 8), 320u);
  // A reset has no password field, so the address comes directly after the name. The size is 20 +
  // 64 + 256 = 340.
  EXPECT_EQ(r[84], 'a');

  Request set{Set, u"Ada", u"newpass", u"", u"123456", false};
  const std::vector<unsigned char> s = BuildRequest(set, 9, 12);
  ASSERT_EQ(s.size(), 164u);
  EXPECT_EQ(s[3], 24);
  EXPECT_EQ(Be32(s, 8), 144u);
  EXPECT_EQ(s[84], '1');
  // The sixth digit: 84 + 2 * 5 = 94. The code field has room for eight units, so the last two
  // stay 0.
  EXPECT_EQ(s[94], '6');
  EXPECT_EQ(s[98], 0);  // the code field's eighth unit
  // The new password begins after the 16 bytes of the code field, and its 64 bytes end the message
  // at 164.
  EXPECT_EQ(s[100], 'n');
}

// A reply frame: "Ls", type, status, the payload and its length.
std::vector<unsigned char> Reply(uint16_t type, uint16_t status, const std::vector<unsigned char>& payload,
                                 uint32_t number = 10, const char* lead = "Ls") {
  // Starts as zeros, so the header bytes not set below, 4 and 5 and 12 to 15, stay 0.
  std::vector<unsigned char> m(20 + payload.size(), 0);
  std::copy(payload.begin(), payload.end(), m.begin() + 20);
  m[0] = static_cast<unsigned char>(lead[0]);
  m[1] = static_cast<unsigned char>(lead[1]);
  m[2] = static_cast<unsigned char>(type >> 8);
  m[3] = static_cast<unsigned char>(type);
  m[6] = static_cast<unsigned char>(status >> 8);
  m[7] = static_cast<unsigned char>(status);
  const uint32_t length = static_cast<uint32_t>(payload.size());
  // The shifts are 24, 16, 8 and 0, which puts the highest byte first.
  for (int i = 0; i < 4; ++i) m[8 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) m[16 + i] = static_cast<unsigned char>(number >> (24 - 8 * i));
  return m;
}

// Builds the 68 bytes of an account: 32 name units, low byte first, then the player number at 64
// with its high byte first. A name of 32 units fills the field and leaves no zero to end it, which
// the reply table uses as a bad case.
std::vector<unsigned char> Account(const std::u16string& name, uint32_t player) {
  std::vector<unsigned char> p(68, 0);
  for (size_t i = 0; i < name.size() && i < 32; ++i) {
    p[2 * i] = static_cast<unsigned char>(name[i]);
    p[2 * i + 1] = static_cast<unsigned char>(name[i] >> 8);
  }
  for (int i = 0; i < 4; ++i) p[64 + i] = static_cast<unsigned char>(player >> (24 - 8 * i));
  return p;
}

TEST(SignupReplies, ParseReplyAsATable) {
  // A status is read by the kind of request: 1 means NameTaken for a sign-up but ResetUnavailable
  // for a reset, and 3 is CodeWrong for a new password but unknown for a reset. The NameTaken row
  // carries three stray bytes to show that the payload of a refusal is not judged as an account. A
  // received name must also pass as a name, so "Ab" is refused.
  const struct {
    Kind kind;
    std::vector<unsigned char> bytes;
    Outcome outcome;
    std::string detail;
  } cases[] = {
      {Reset, Reply(23, 0, {}), Ok, ""},
      {Signup, Reply(21, 1, {1, 2, 3}), NameTaken, ""},
      {Signup, Reply(21, 16, {}), BadReply, "an unknown status 16"},
      {Signup, Reply(23, 0, {}), BadReply, "a reply of type 23, not 21 (a server without sign-up and password reset)"},
      {Signup, Reply(21, 0, Account(Units(32, u'Z'), 5)), BadReply, "an account's name that is not a name"},
      {Signup, Reply(21, 0, Account(u"Ab", 5)), BadReply, "an account's name that is not a name"},
      {Signup, Reply(21, 0, {0, 0}), BadReply, "an account's reply of 2 bytes"},
      {Signup, std::vector<unsigned char>(19, 0), BadReply, "a reply shorter than its header"},
      {Signup, Reply(21, 0, {}, 10, "Lx"), BadReply, "a reply that does not start \"Ls\""},
      {Signup, Reply(21, 0, {}, 11), BadReply, "a reply to another request"},
      {Reset, Reply(23, 1, {}), ResetUnavailable, ""},
      {Reset, Reply(23, 2, {}), TooManyCodes, ""},
      {Reset, Reply(23, 3, {}), BadReply, "an unknown status 3"},
      {Set, Reply(25, 3, {}), CodeWrong, ""},
      {Set, Reply(25, 6, {}), PasswordWeak, ""},
      {Set, Reply(25, 2, {}), BadReply, "an unknown status 2"},
      {Signup, Reply(21, 15, {}), EmailFull, ""},
  };
  for (const auto& c : cases) {
    // 10 is the number of the request being answered. Reply writes the same by default, and the
    // row that passes 11 is refused for it.
    const Result r = ParseReply(c.kind, c.bytes.data(), c.bytes.size(), 10);
    EXPECT_EQ(r.outcome, c.outcome) << c.detail;
    EXPECT_EQ(r.detail, c.detail);
  }
  // A header whose length is not the payload's.
  std::vector<unsigned char> longer = Reply(23, 0, {});
  // The header still says 0 while one byte follows it.
  longer.push_back(0);
  EXPECT_EQ(ParseReply(Reset, longer.data(), longer.size(), 10).detail, "a reply whose length is not its payload's");
}

TEST(SignupReplies, AnAccountGivesItsNameAndPlayer) {
  // Four different bytes in the player number, so a mix-up of their order would give another
  // value.
  const std::vector<unsigned char> m = Reply(25, 0, Account(u"Zo\u00EB", 0x01020304));
  const Result r = ParseReply(Set, m.data(), m.size(), 10);
  EXPECT_EQ(r.outcome, Ok);
  EXPECT_EQ(r.name, u"Zo\u00EB");
  EXPECT_EQ(r.player, 0x01020304u);
  EXPECT_TRUE(r.detail.empty());
  // The temporary reply lives until the end of this statement, long enough for the call to read
  // its 20 header bytes.
  const Result reset = ParseReply(Reset, Reply(23, 0, {}).data(), 20, 10);
  EXPECT_TRUE(reset.name.empty());
}

TEST(SignupTexts, RefusalsAndTable) {
  EXPECT_EQ(std::u16string(RefusalText(Ok)), GetText(36));
  EXPECT_EQ(std::u16string(RefusalText(BadReply)), GetText(36));
  // An outcome outside the table falls back to the same general text as Ok and BadReply.
  EXPECT_EQ(std::u16string(RefusalText(static_cast<Outcome>(55))), GetText(36));
  EXPECT_EQ(std::u16string(RefusalText(TooYoung)), u"You must be 13 or older to make an account.");
  EXPECT_EQ(std::u16string(RefusalText(PasswordsDiffer)), u"The passwords don't match.");
  EXPECT_EQ(std::u16string(RefusalText(NameRefused)), GetText(22));
  EXPECT_EQ(std::u16string(RefusalText(Unreachable)),
            u"Can't reach the online server. Please check your internet connection and try again.");
  EXPECT_EQ(RefusalText(Unreachable), RefusalText(Unreachable));
  // Valid indexes end at 36. One past the end and a negative one both give an empty text.
  EXPECT_EQ(std::u16string(GetText(37)), u"");
  EXPECT_EQ(std::u16string(GetText(-1)), u"");
  EXPECT_EQ(std::u16string(GetText(7)), u"Creating your account...");
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // and leaves the example address after it open.
  EXPECT_EQ(std::u16string(GetText(26)).rfind(u"Please give an e-mail address, such as ", 0), 0u);
}

TEST(SignupWipe, ZeroesTheSecretsAndKeepsTheName) {
  Request r{Signup, u"Ada", u"a long secret password", u"someone@example.com", u"123456", true};
  // Pointer and length are taken before the wipe, because afterwards the string is empty and its
  // size would leave the loop below nothing to check.
  const char16_t* password = r.password.data();
  const size_t length = r.password.size();
  Wipe(r);
  EXPECT_EQ(r.name, u"Ada");
  EXPECT_TRUE(r.adult);
  EXPECT_TRUE(r.password.empty() && r.email.empty() && r.code.empty());
  EXPECT_EQ(r.password.data(), password);  // the storage is kept
  for (size_t i = 0; i < length; ++i) EXPECT_EQ(password[i], 0);
  char16_t buffer[4] = {u'a', u'b', u'c', u'd'};
  // The size counts units, not bytes: with 3 bytes the third unit would keep its "c". The fourth
  // unit shows that the wipe stops where it is told.
  Wipe(buffer, 3);
  EXPECT_EQ(buffer[2], 0);
  EXPECT_EQ(buffer[3], u'd');
}

}  // namespace signup_requests_test
