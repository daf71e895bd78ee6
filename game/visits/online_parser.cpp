// The chat command parser; see the header.
#include "game/visits/online_parser.h"

#include "game/game_text.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

namespace {

// ASCII letters and the accented small letters of the upper half to their capitals.
char16_t Upper(char16_t unit) {
  // Both ranges lie 32 above their capitals: 0xE9 becomes 0xC9. 0xF7 is the division sign, and
  // 0xFF is left out because its capital is outside this range.
  if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 32);
  if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return static_cast<char16_t>(unit - 32);
  return unit;
}

}  // namespace

// Gives 0 for a match, otherwise -1 or 1 by the capitals. With prefix, b may be a shorter
// beginning of a: "shout" against "sh" gives 0, but "sh" against "shout" gives -1.
int cmp_nocase(const std::u16string& a, const std::u16string& b, bool prefix) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = a[i] <= 255 ? Upper(a[i]) : a[i];
    const char16_t y = b[i] <= 255 ? Upper(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  if (prefix && b.size() < a.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---- the tokenizer ----

void CParser::SetupForParsing(const std::u16string& text, const std::vector<CToken>* tokens, bool exact,
                              bool stopAfterFirst, bool abbreviations) {
  mText = text;
  mCursor = 0;
  // Only the address is kept, so the list must outlive the parse and not be rebuilt during it.
  mTokens = tokens;
  mExact = exact;
  mStopAfterFirst = stopAfterFirst;
  mAbbreviations = abbreviations;
}

void CParser::SkipWhitespace() {
  while (mCursor < mText.size() && IsWhitespace(mText[mCursor])) ++mCursor;
}

void CParser::SkipWhitespaceAndSeparator() {
  while (mCursor < mText.size() && (IsWhitespace(mText[mCursor]) || IsSeparator(mText[mCursor]))) ++mCursor;
}

// Counts from the cursor without moving it. Separators inside the word are counted too.
size_t CParser::CountNonWhitespace() const {
  size_t n = 0;
  while (mCursor + n < mText.size() && !IsWhitespace(mText[mCursor + n])) ++n;
  return n;
}

// The first match in list order wins, so the order settles which command an ambiguous abbreviation
// means. With abbreviations on, the exact flag is not looked at.
const CToken* CParser::Match(const std::u16string& word) const {
  if (!mTokens) return nullptr;
  for (const CToken& token : *mTokens) {
    if (mAbbreviations) {
      if (cmp_nocase(token.word, word, true) == 0) return &token;
    } else if (mExact ? token.word == word : cmp_nocase(token.word, word, false) == 0) {
      return &token;
    }
  }
  return nullptr;
}

// Returns the number of matched words, or -1 as soon as a handler fails.
int CParser::Parse() {
  int matched = 0;
  for (;;) {
    SkipWhitespaceAndSeparator();
    if (mCursor >= mText.size()) break;
    const size_t length = CountNonWhitespace();
    const std::u16string word = mText.substr(mCursor, length);
    // Moved on before the handler runs, because the handler reads its arguments from the cursor.
    mCursor += length;
    if (const CToken* token = Match(word)) {
      ++matched;
      if (token->handler && !token->handler()) return -1;
    }
    if (mStopAfterFirst) break;
  }
  return matched;
}

// Stops at a separator and leaves the cursor on it. Always succeeds; at the end of the line the
// word is empty.
bool CParser::GetString(std::u16string& word) {
  SkipWhitespace();
  const size_t start = mCursor;
  while (mCursor < mText.size() && !IsSeparator(mText[mCursor])) ++mCursor;
  word = mText.substr(start, mCursor - start);
  return true;
}

bool CParser::GetRemainingString(std::u16string& text, size_t& length) {
  SkipWhitespace();
  // The cursor never passes the end of the text, so substr yields an empty string there instead of
  // throwing.
  text = mText.substr(mCursor);
  length = text.size();
  mCursor = mText.size();
  return true;
}

bool CParser::IgnoreRemainingString() {
  mCursor = mText.size();
  return true;
}

// ---- the chat commands ----

void COnlineParser::Construct() {
  mArguments.clear();
  mRest.clear();
  InitTokenList();
}

// A missing table or row still adds a token, with an empty word; Parse looks up only words of at
// least one character, which it can't match.
void COnlineParser::InitToken(uint32_t row, bool (COnlineParser::*handler)()) {
  char16_t text[256] = {};
  if (XnITable* table = gText.mChatCommands(); table && row < table->GetRowCount())
    table->FormatString(text, 256, row, static_cast<XnVTag*>(nullptr));
  // The handler holds this, so a copied or moved parser would still call into the old object until
  // InitTokenList runs again.
  mTokens.push_back(CToken{text, [this, handler] { return (this->*handler)(); }});
}

void COnlineParser::InitTokenList() {
  mTokens.clear();
  struct Pair {
    uint32_t row;
    bool (COnlineParser::*handler)();
  };
  // Row n and row n + 43 are two spellings of one command.
  const Pair pairs[] = {
      {0, &COnlineParser::ParseSay},        {1, &COnlineParser::ParseTell},     {2, &COnlineParser::ParseReply},
      {3, &COnlineParser::ParseLast},       {4, &COnlineParser::ParseShout},    {5, &COnlineParser::ParseEmote},
      {6, &COnlineParser::ParseEmoteTell},  {12, &COnlineParser::ParseEarmuffs}, {13, &COnlineParser::ParseIgnore},
      {14, &COnlineParser::ParseBlackMark}, {15, &COnlineParser::ParseBuddy},   {16, &COnlineParser::ParseBuddy},
      {18, &COnlineParser::ParsePage},      {20, &COnlineParser::ParseAfk},     {21, &COnlineParser::ParseGoto},
      {19, &COnlineParser::ParseLocate},    {22, &COnlineParser::ParseVote},    {23, &COnlineParser::ParseFilter},
  };
  // The 18 pairs give 36 tokens. Rows 15 and 16 share a handler, so that command has four
  // spellings.
  for (const Pair& pair : pairs) {
    InitToken(pair.row, pair.handler);
    InitToken(pair.row + 43, pair.handler);
  }
}

// The code goes in before its text. With onlyWhenSome an empty rest adds no argument, so the
// record's length can differ.
bool COnlineParser::Rest(int32_t code, bool onlyWhenSome) {
  Code(code);
  size_t length = 0;
  mParser.GetRemainingString(mRest, length);
  if (!onlyWhenSome || length > 0) Text(mRest);
  return true;
}

bool COnlineParser::Name(int32_t code) {
  Code(code);
  std::u16string name;
  mParser.GetString(name);
  Text(name);
  return mParser.IgnoreRemainingString();
}

// The rest is added even when empty, so the record has the same shape each time.
bool COnlineParser::NameAndRest(int32_t code) {
  Code(code);
  std::u16string name;
  mParser.GetString(name);
  Text(name);
  size_t length = 0;
  mParser.GetRemainingString(mRest, length);
  Text(mRest);
  return true;
}

bool COnlineParser::Bare(int32_t code) {
  Code(code);
  return mParser.IgnoreRemainingString();
}

// The result refers to the parser's own record, which the next call clears.
const ChatRecord& COnlineParser::DoParse(const std::u16string& line) {
  mArguments.clear();
  mRest.clear();
  mParser.SetupForParsing(line, &mTokens, false, true, true);
  mParser.SkipWhitespace();
  if (mParser.mCursor < line.size() && line[mParser.mCursor] == u'/') {
    ++mParser.mCursor;
    // Code 24 stands for a line where no command matched, a lone slash included. If a handler
    // failed after adding arguments, those are kept instead.
    if (mParser.Parse() <= 0 && mArguments.empty()) Code(24);
    return mArguments;
  }
  // A line without a slash is passed on whole, leading blanks included.
  mRest = line;
  Code(0);
  Text(line);
  return mArguments;
}
