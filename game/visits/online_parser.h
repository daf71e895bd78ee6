// The chat command parser: a typed line that begins with "/" names a command by one of the
// language's command words (abbreviations allowed) and the words after it are its arguments; any
// other line is something to say. The result is a command record for COnlineControl::DoCommand.
// Underneath lies CParser, a small tokenizer over UTF-16 text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/visits/online_control.h"

// Compares unit by unit over the shorter length, units up to 255 case-blind; with prefix, a b that
// ends first (a prefix of a) compares equal.
int cmp_nocase(const std::u16string& a, const std::u16string& b, bool prefix);

struct CToken {
  std::u16string word;
  std::function<bool()> handler;  // false: the parse fails
};

class CParser {
 public:
  void SetupForParsing(const std::u16string& text, const std::vector<CToken>* tokens, bool exact, bool stopAfterFirst,
                       bool abbreviations);
  // The number of matched words, or -1 when a handler failed.
  int Parse();
  const CToken* Match(const std::u16string& word) const;
  bool GetString(std::u16string& word);
  bool GetRemainingString(std::u16string& text, size_t& length);
  bool IgnoreRemainingString();
  void SkipWhitespace();
  void SkipWhitespaceAndSeparator();
  size_t CountNonWhitespace() const;
  void AddSeparator(char16_t unit) { mSeparators.push_back(unit); }
  void AddWhitespace(char16_t unit) { mWhitespace.push_back(unit); }

  std::u16string mText;
  size_t mCursor = 0;

 private:
  bool IsWhitespace(char16_t unit) const { return mWhitespace.find(unit) != std::u16string::npos; }
  bool IsSeparator(char16_t unit) const { return mSeparators.find(unit) != std::u16string::npos; }

  std::u16string mWhitespace = u" \n\t\r";
  std::u16string mSeparators = u" \n\t\r";
  const std::vector<CToken>* mTokens = nullptr;
  bool mExact = false;
  bool mStopAfterFirst = false;
  bool mAbbreviations = false;
};

class COnlineParser {
 public:
  COnlineParser() { Construct(); }
  // The tokens call back into this object.
  COnlineParser(const COnlineParser&) = delete;
  COnlineParser& operator=(const COnlineParser&) = delete;
  // Empties the result and builds the token list from the CHAT_COMMANDS rows.
  void Construct();
  // The line's command record, also kept in mArguments.
  const ChatRecord& DoParse(const std::u16string& line);

  ChatRecord mArguments;
  std::u16string mRest;
  std::vector<CToken> mTokens;

 private:
  void InitTokenList();
  void InitToken(uint32_t row, bool (COnlineParser::*handler)());
  void Code(int32_t code) { mArguments.push_back(ChatArgument{{}, {}, code}); }
  void Text(const std::u16string& text) { mArguments.push_back(ChatArgument{{}, text, 0}); }
  bool Rest(int32_t code, bool onlyWhenSome);
  bool Name(int32_t code);
  bool NameAndRest(int32_t code);
  bool Bare(int32_t code);

  bool ParseSay() { return Rest(0, false); }
  bool ParseTell() { return NameAndRest(1); }
  bool ParseReply() { return Rest(2, true); }
  bool ParseLast() { return Rest(3, true); }
  bool ParseShout() { return Rest(4, false); }
  bool ParseEmote() { return Rest(5, false); }
  bool ParseEmoteTell() { return NameAndRest(6); }
  bool ParseEarmuffs() { return Bare(12); }
  bool ParseIgnore() { return Name(13); }
  bool ParseBlackMark() { return Name(14); }
  bool ParseBuddy() { return Name(15); }
  bool ParsePage() { return Name(17); }
  bool ParseAfk() { return Bare(18); }
  bool ParseGoto() { return Name(19); }
  bool ParseLocate() { return Name(20); }
  bool ParseVote() { return Bare(21); }
  bool ParseFilter() { return Bare(22); }

  CParser mParser;
};
