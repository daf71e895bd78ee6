/*
 * Checks account requests, lays them out as fixed-size messages, and turns replies into outcomes
 * and texts. Check applies the rules the request's kind needs; BuildRequest then writes the header
 * and the fields at fixed offsets and relies on that check having passed. ParseReply accepts a
 * reply only if its marker, type, number and length agree, and translates its status per kind,
 * because the kinds number their statuses differently. RefusalText picks an outcome's entry from
 * the same table that GetText indexes directly.
 */
#include "online/signup_requests.h"

#include <array>

#include "online/loom_frame.h"

namespace kvl::online::signup {

namespace {

// Position is meaning here: the Text values and the numbers in RefusalText index this array, so
// inserting or moving an entry shifts the texts behind it.
const char16_t* const kTexts[TextCount] = {
    u"Create account",
    u"Forgot password?",
    u"Create an account",
    u"Confirm",
    u"E-mail (private)",
    u"Don't use a password you use anywhere else. This game sends it unencrypted.",
    u"I am 13 or older",
    u"Creating your account...",
    u"Account created. You can log in now.",
    u"Forgot your password?",
    u"Send code",
    u"Asking for a code...",
    u"If that name and e-mail match, a code is on its way. Check your junk folder too.",
    u"Set a new password",
    u"Code",
    u"New password",
    u"Set password",
    u"Setting your password...",
    u"Your password is set. You can log in now.",
    u"That name is taken. Please choose another.",
    u"A name has 3 to 16 characters.",
    u"A name has only letters, digits, spaces, - and _, and no space at either end.",
    u"That name is not allowed. Please choose another.",
    u"A password has 6 to 16 characters: letters, digits and punctuation, no spaces.",
    u"That password is too easy to guess. Please choose another.",
    u"The passwords don't match.",
    u"Please give an e-mail address, such as name@example.com.",
    u"That e-mail address has the most accounts already.",
    u"You must be 13 or older to make an account.",
    u"Too many accounts were made from here. Please try again later.",
    u"Too many codes were asked for from here. Please try again later.",
    u"Too many accounts were made today. Please try again tomorrow.",
    u"New accounts can't be made right now. Please try again later.",
    u"Password reset isn't available yet. Please ask the server's operators.",
    u"That code is wrong or has expired.",
    u"Too many wrong tries. Please ask for a new code.",
    u"That could not be done. Please try again later.",
};

// Kept as narrow characters; RefusalText widens it on first use.
const char kUnreachableText[] = "Can't reach the online server. Please check your internet connection and try again.";

// These words go through ReservedKey as well, so both sides of the comparison are folded alike.
const char16_t* const kReserved[] = {u"admin", u"administrator", u"moderator", u"mod",     u"staff",  u"server",
                                     u"system", u"root",         u"support",   u"wendmoor", u"tester", u"tester2"};

// Punctuation allowed before the "@" of an address, besides ASCII letters and digits.
const char16_t kLocal[] = u".!#$%&'*+/=?^_`{|}~-";

bool AsciiAlnum(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Digits count as letters here, and so do Latin-1 letters up to 0xFE. 0xD7 and 0xF7 are the
// multiplication and division signs, which sit among those letters.
bool NameLetter(char16_t c) {
  if (AsciiAlnum(c)) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  return c >= 0xC0 && c <= 0xFE && c != 0xD7 && c != 0xF7;
}

// Folds a name so that look-alikes of a reserved word compare equal: separators dropped, ASCII
// capitals lowered, digits read as the letters they resemble.
std::u16string ReservedKey(const std::u16string& text) {
  std::u16string key;
  for (char16_t c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    // Lowering comes before the digits are replaced. "4-DM_1n" becomes "admin" and "M0d" becomes
    // "mod", while 2 and 6 stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c - 'A' + 'a');
    switch (c) {
      case '0': c = 'o'; break;
      case '1': c = 'i'; break;
      case '3': c = 'e'; break;
      case '4': c = 'a'; break;
      case '5': c = 's'; break;
      case '7': c = 't'; break;
      case '8': c = 'b'; break;
      case '9': c = 'g'; break;
      default: break;
    }
    key += c;
  }
  return key;
}

bool InLocal(char16_t c) {
  // The scan stops at the terminator, so a zero unit inside an address is never found and the
  // address is refused.
  for (const char16_t* p = kLocal; *p; ++p)
    if (*p == c) return true;
  return false;
}

// High byte first: type 20 is stored as the bytes 0 and 20.
void PutU16(unsigned char* out, uint16_t value) {
  out[0] = static_cast<unsigned char>(value >> 8);
  out[1] = static_cast<unsigned char>(value);
}

// A sign-up reply's status, mapped per kind; false for a status the kind does not name.
bool StatusOutcome(Kind kind, uint16_t status, Outcome& outcome) {
  switch (kind) {
    case Signup:
      // Only this kind shares its numbers with Outcome, so the cast is limited to 1 to 15. The
      // other kinds need their own tables: status 2 is NameLength here but TooManyCodes for a
      // reset.
      if (status >= 1 && status <= 15) {
        outcome = static_cast<Outcome>(status);
        return true;
      }
      return false;
    case Reset:
      switch (status) {
        case 1: outcome = ResetUnavailable; return true;
        case 2: outcome = TooManyCodes; return true;
        case 11: outcome = Failed; return true;
        default: return false;
      }
    case Set:
      switch (status) {
        case 1: outcome = ResetUnavailable; return true;
        case 3: outcome = CodeWrong; return true;
        case 4: outcome = TooManyTries; return true;
        case 5: outcome = PasswordInvalid; return true;
        case 6: outcome = PasswordWeak; return true;
        case 11: outcome = Failed; return true;
        case 12: outcome = Declined; return true;
        default: return false;
      }
  }
  return false;
}

}  // namespace

// Each reply type is its request's type plus one, such as 21 for 20.
uint16_t ReplyType(Kind kind) {
  switch (kind) {
    case Signup: return 21;
    case Reset: return 23;
    case Set: return 25;
  }
  return 0;
}

// Characters are judged before length, so "a!" is reported as NameCharacters although it is also
// too short.
Outcome CheckName(const std::u16string& name) {
  bool letter = false;
  for (char16_t c : name) {
    if (NameLetter(c)) {
      letter = true;
      continue;
    }
    if (c == ' ' || c == '-' || c == '_') continue;
    return NameCharacters;
  }
  // Must precede front() and back(), which are undefined on an empty string; an empty name passes
  // the loop and ends here.
  if (name.size() < 3 || name.size() > 16) return NameLength;
  // With digits counted as letters, "123" passes, while "---" has none and is refused.
  if (name.front() == ' ' || name.back() == ' ' || !letter) return NameCharacters;
  const std::u16string key = ReservedKey(name);
  // The whole key must match: "Adm1n" is refused, "admins" is not.
  for (const char16_t* word : kReserved)
    if (key == ReservedKey(word)) return NameReserved;
  return Ok;
}

bool PasswordOk(const std::u16string& password) {
  if (password.size() < 6 || password.size() > 16) return false;
  // 33 to 126 is printable ASCII without the space.
  for (char16_t c : password)
    if (c < 33 || c > 126) return false;
  return true;
}

bool CodeOk(const std::u16string& code) {
  if (code.size() != 6) return false;
  for (char16_t c : code)
    if (c < '0' || c > '9') return false;
  return true;
}

bool EmailOk(const std::u16string& email) {
  // The limit of 100 units leaves room in the 128-unit field that BuildRequest writes.
  if (email.empty() || email.size() > 100) return false;
  // Finds the first "@". A second one falls into the domain part, where only letters, digits,
  // hyphens and dots pass.
  const size_t at = email.find(u'@');
  if (at == std::u16string::npos || at == 0) return false;
  for (size_t i = 0; i < at; ++i)
    if (!AsciiAlnum(email[i]) && !InLocal(email[i])) return false;
  if (email[0] == '.' || email[at - 1] == '.') return false;
  const size_t dots = email.find(u"..");
  // Looks only at the part before the "@"; empty pieces after it are caught by the loop below.
  if (dots != std::u16string::npos && dots < at) return false;
  size_t pieces = 0;
  size_t start = at + 1;
  // Walks the domain piece by piece between dots. "mail.example.com" gives three pieces,
  // "localhost" gives one and fails the final test for two.
  while (true) {
    size_t end = email.find(u'.', start);
    if (end == std::u16string::npos) end = email.size();
    // Catches an empty domain, a doubled dot and a trailing dot, and keeps the indexing on the
    // next line within a piece that has at least one unit.
    if (end == start) return false;
    if (email[start] == '-' || email[end - 1] == '-') return false;
    for (size_t i = start; i < end; ++i)
      if (!AsciiAlnum(email[i]) && email[i] != '-') return false;
    ++pieces;
    if (end == email.size()) break;
    start = end + 1;
  }
  return pieces >= 2;
}

// The first failed rule decides the outcome, so the order of the tests is the order in which the
// player is told of mistakes.
Outcome Check(const Request& request) {
  const Outcome name = CheckName(request.name);
  switch (request.kind) {
    case Signup:
      if (name != Ok) return name;
      if (!PasswordOk(request.password)) return PasswordInvalid;
      if (!EmailOk(request.email)) return EmailInvalid;
      if (!request.adult) return TooYoung;
      return Ok;
    case Reset:
      // A reserved name may still ask for a code: the server knows whether it is an account.
      if (name == NameLength || name == NameCharacters) return name;
      if (!EmailOk(request.email)) return EmailInvalid;
      return Ok;
    case Set:
      // Reserved names pass here as for a reset.
      if (name == NameLength || name == NameCharacters) return name;
      // A malformed code gets the same outcome as one the server rejects, so both show the same
      // text.
      if (!CodeOk(request.code)) return CodeWrong;
      if (!PasswordOk(request.password)) return PasswordInvalid;
      return Ok;
  }
  return Failed;
}

std::vector<unsigned char> BuildRequest(const Request& request, uint16_t language, uint32_t number) {
  size_t size = 0;
  uint16_t type = 0;
  switch (request.kind) {
    // The sizes are a 20-byte header, 64 bytes of name and the kind's own fields. Sign-up adds 64
    // for the password, 256 for the address and 4 for the age flag, making 408; a reset adds 256,
    // making 340; a new password adds 16 for the code and 64, making 164.
    case Signup: size = 408, type = kSignupType; break;
    case Reset: size = 340, type = kResetType; break;
    case Set: size = 164, type = kSetType; break;
  }
  // Zero-filled first, so bytes that no field writes go out as zeros.
  std::vector<unsigned char> message(size, 0);
  // A kind outside the three yields an empty message, and the writes below would run past it.
  if (size == 0) return message;
  unsigned char* out = message.data();
  out[0] = 'L';
  out[1] = 'c';
  PutU16(out + 2, type);
  PutU16(out + 4, language);
  PutU16(out + 6, 0);
  // The length field counts the payload alone, without the header.
  loom::PutU32(out + 8, static_cast<uint32_t>(size - loom::kHeaderSize));
  loom::PutU32(out + 12, 0);
  loom::PutU32(out + 16, number);
  loom::PutWide(out + 20, 32, request.name.c_str());
  switch (request.kind) {
    case Signup:
      loom::PutWide(out + 84, 32, request.password.c_str());
      loom::PutWide(out + 148, 128, request.email.c_str());
      loom::PutU32(out + 404, request.adult ? 1 : 0);
      break;
    case Reset: loom::PutWide(out + 84, 128, request.email.c_str()); break;
    case Set:
      loom::PutWide(out + 84, 8, request.code.c_str());
      loom::PutWide(out + 100, 32, request.password.c_str());
      break;
  }
  return message;
}

Result ParseReply(Kind kind, const unsigned char* bytes, size_t count, uint32_t number) {
  Result result;
  // Stays BadReply until a check proves otherwise, so the refusals below need only add their
  // detail.
  result.outcome = BadReply;
  // The header fields are read at fixed offsets, so nothing may be read before this test.
  if (!bytes || count < loom::kHeaderSize) {
    result.detail = "a reply shorter than its header";
    return result;
  }
  if (bytes[0] != 'L' || bytes[1] != 's') {
    result.detail = "a reply that does not start \"Ls\"";
    return result;
  }
  const uint16_t type = loom::GetU16(bytes + 2);
  if (type != ReplyType(kind)) {
    result.detail = "a reply of type " + std::to_string(type) + ", not " + std::to_string(ReplyType(kind)) +
                    " (a server without sign-up and password reset)";
    return result;
  }
  if (loom::GetU32(bytes + 16) != number) {
    result.detail = "a reply to another request";
    return result;
  }
  const uint32_t length = loom::GetU32(bytes + 8);
  // The count is at least the header's size by now, so the subtraction cannot wrap.
  if (length != count - loom::kHeaderSize) {
    result.detail = "a reply whose length is not its payload's";
    return result;
  }
  const uint16_t status = loom::GetU16(bytes + 6);
  // A refusal's payload is ignored, and the name and player number stay empty.
  if (status != 0) {
    Outcome outcome = BadReply;
    if (!StatusOutcome(kind, status, outcome)) {
      result.detail = "an unknown status " + std::to_string(status);
      return result;
    }
    result.outcome = outcome;
    return result;
  }
  // A reset's answer carries no account, so any payload that matches its length is accepted
  // unread.
  if (kind == Reset) {
    result.outcome = Ok;
    return result;
  }
  // The record is 64 bytes of name followed by the 4-byte player number, which therefore sits at
  // byte 84.
  if (length != kAccountSize) {
    result.detail = "an account's reply of " + std::to_string(length) + " bytes";
    return result;
  }
  std::u16string name;
  bool ended = false;
  for (size_t i = 0; i < 32; ++i) {
    // Text units come low byte first, unlike the 16-bit header fields: 0x41 0x00 is "A".
    const char16_t unit = static_cast<char16_t>(bytes[20 + 2 * i] | (bytes[21 + 2 * i] << 8));
    if (unit == 0) {
      ended = true;
      break;
    }
    name += unit;
  }
  // A name that fills all 32 units without a terminator counts as too long. A reserved name is
  // accepted, since the server may hold such an account.
  const Outcome check = ended ? CheckName(name) : NameLength;
  if (check == NameLength || check == NameCharacters) {
    result.detail = "an account's name that is not a name";
    return result;
  }
  result.outcome = Ok;
  result.name = std::move(name);
  result.player = loom::GetU32(bytes + 84);
  return result;
}

// Outcomes without a case, among them Failed, Declined and BadReply, share the general last text.
const char16_t* RefusalText(Outcome outcome) {
  switch (outcome) {
    case NameTaken: return kTexts[19];
    case NameLength: return kTexts[20];
    case NameCharacters: return kTexts[21];
    case NameReserved:
    case NameRefused: return kTexts[22];
    case EmailInvalid: return kTexts[26];
    case TooYoung: return kTexts[28];
    case TooManyHere: return kTexts[29];
    case TooManyToday: return kTexts[31];
    case SignupClosed: return kTexts[32];
    case PasswordInvalid: return kTexts[23];
    case PasswordWeak: return kTexts[24];
    case EmailFull: return kTexts[27];
    case ResetUnavailable: return kTexts[33];
    case CodeWrong: return kTexts[34];
    case TooManyTries: return kTexts[35];
    case TooManyCodes: return kTexts[30];
    case PasswordsDiffer: return kTexts[25];
    case Unreachable: {
      // Made once, under the function-local static's own lock.
      static const std::u16string wide = [] {
        std::u16string w;
        for (const char* p = kUnreachableText; *p; ++p) w += static_cast<char16_t>(static_cast<unsigned char>(*p));
        return w;
      }();
      return wide.c_str();
    }
    default: return kTexts[36];
  }
}

const char16_t* GetText(Text text) {
  // The int32_t overload casts whatever number it is given, so negative values must be caught too.
  if (text < 0 || text >= TextCount) return u"";
  return kTexts[text];
}

void Wipe(std::u16string& text) {
  // Zeroing must come before clear(), which sets the size to 0 and would leave nothing to wipe.
  loom::Wipe(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

void Wipe(char16_t* buffer, size_t count) { loom::Wipe(buffer, count * sizeof(char16_t)); }

// The name is left intact, as it is not among the secrets.
void Wipe(Request& request) {
  Wipe(request.password);
  Wipe(request.email);
  Wipe(request.code);
}

}  // namespace kvl::online::signup
