// The account exchanges of the login panel's forms: making an account, asking for a password-reset
// code by mail and setting a new password with it. This is what they are made of: the request the
// forms fill, its checks, the three request messages, the check of the server's reply and its
// status as an outcome, and the texts the forms show. No state; callable from any thread.
//
// The password, e-mail address and code are the player's secrets: whoever fills a Request wipes
// them with Wipe as soon as it has been handed on, and no log line carries them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::online::signup {

enum Kind : int32_t { Signup = 0, Reset = 1, Set = 2 };

// A sign-up reply's status is the outcome of the same number, so the values are fixed.
enum Outcome : int32_t {
  Ok = 0,
  NameTaken = 1,
  NameLength = 2,
  NameCharacters = 3,
  NameReserved = 4,
  NameRefused = 5,
  EmailInvalid = 6,
  TooYoung = 7,
  TooManyHere = 8,
  TooManyToday = 9,
  SignupClosed = 10,
  Failed = 11,
  Declined = 12,
  PasswordInvalid = 13,
  PasswordWeak = 14,
  EmailFull = 15,
  ResetUnavailable = 20,
  CodeWrong = 21,
  TooManyTries = 22,
  TooManyCodes = 23,
  Unreachable = 100,
  BadReply = 101,
  PasswordsDiffer = 102,
};

struct Request {
  Kind kind = Signup;
  std::u16string name;
  std::u16string password;  // Signup: the chosen one; Set: the new one
  std::u16string email;     // Signup and Reset
  std::u16string code;      // Set: the code from the mail
  bool adult = false;       // Signup: 13 or older
};

struct Result {
  Outcome outcome = Unreachable;
  std::u16string name;  // Ok on Signup and Set: the account's name as the server wrote it
  uint32_t player = 0;
  std::string detail;  // why it failed, in English, for the log
};

// Indexes of the form texts (0 to 18) and refusal texts (19 to 36).
enum Text : int32_t {
  TextCreateAccount = 0,
  TextForgotPassword = 1,
  TextCreateAnAccount = 2,
  TextConfirm = 3,
  TextEmailLabel = 4,
  TextWarning = 5,
  TextAdult = 6,
  TextCreating = 7,
  TextCreated = 8,
  TextForgotYour = 9,
  TextSendCode = 10,
  TextAsking = 11,
  TextCodeSent = 12,
  TextSetNew = 13,
  TextCode = 14,
  TextNewPassword = 15,
  TextSetPassword = 16,
  TextSetting = 17,
  TextPasswordSet = 18,
  TextCount = 37,
};

inline constexpr uint16_t kSignupType = 20, kResetType = 22, kSetType = 24;
// The largest payload a reply may carry: the account record.
inline constexpr uint32_t kAccountSize = 68;

Outcome Check(const Request& request);
Outcome CheckName(const std::u16string& name);
bool PasswordOk(const std::u16string& password);
bool EmailOk(const std::u16string& email);
bool CodeOk(const std::u16string& code);
// The message of the request's kind: 408, 340 or 164 bytes. Checks nothing.
std::vector<unsigned char> BuildRequest(const Request& request, uint16_t language, uint32_t number);
Result ParseReply(Kind kind, const unsigned char* bytes, size_t count, uint32_t number);
// Static texts, never freed.
const char16_t* RefusalText(Outcome outcome);
const char16_t* GetText(Text text);
inline const char16_t* GetText(int32_t text) { return GetText(static_cast<Text>(text)); }

// Zeroes the string's units and empties it, keeping its storage.
void Wipe(std::u16string& text);
void Wipe(char16_t* buffer, size_t count);
// The password, the e-mail address and the code, in that order.
void Wipe(Request& request);

// The reply type that answers a request kind (21, 23, 25), 0 for none.
uint16_t ReplyType(Kind kind);

}  // namespace kvl::online::signup
