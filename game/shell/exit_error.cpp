// Holding the first fatal start-up problem and showing it at shut-down; the shell's debug helpers.
#include "game/shell/exit_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "game/game_text.h"
#include "game/view/engine_startup.h"
#include "host/dialogs.h"
#include "host/msl.h"
#include "studio/XnITable.h"

// Keeps a start-up error in one global record until it can be shown. SetError fills the record,
// and ReportAnyError turns its kind into a row of the error table, adds the detail text in
// brackets and opens a message box, or logs English words when the game's texts are not
// initialised. An engine failure is stored under one general kind and narrowed only at report
// time, from the engine's last error code. Compose builds its text from the recorded kind's row as
// UTF-8, without showing it.
CExitError gExitError;

namespace {

// Rows of the error table for kinds 0 to 42; -1 where a kind has no table message.
constexpr int8_t kErrorRows[43] = {
    5,  3,  11, 12, 18, 20, 21, 22, 19, 23, 24, 25, -1, -1,                               // 0 to 13
    42, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48,  // 14 to 35
    25, 1,  26, 49, 50, 51, 26,                                                            // 36 to 42
};

constexpr uint32_t kEngineBase = 0xB0754000;
constexpr int kEngineRun = 25;
constexpr uint32_t kEngineLate = 0xB0754100;

struct EnglishKind {
  int32_t kind;
  const char* words;
};
constexpr EnglishKind kEnglish[] = {
    {2, "bad command line"},
    {3, "a file could not be found or loaded"},
    {4, "no game window"},
    {8, "bad data in a file"},
    {12, "the 3D engine did not start"},
};

}  // namespace

void CExitError::SetError(int32_t kind, uint32_t code, const char* text) {
  mKind = kind;
  mCode = code;
  if (text) {
    // strncpy adds no terminator when the text fills the space, so the last byte is set by hand;
    // detail is cut to 79 characters.
    strncpy(mText, text, sizeof mText - 1);
    mText[sizeof mText - 1] = '\0';
  }
  mSet = 1;
}

// Maps two runs of engine codes onto kinds 14 to 38 and 39 to 41: 0xB0754003 gives kind 17, whose
// row is 30, and 0xB0754101 gives kind 40. Other codes give kUnknownEngine.
int32_t CExitError::ConvertEngineErrors(uint32_t code) {
  if (code >= kEngineBase && code < kEngineBase + kEngineRun) return 14 + static_cast<int32_t>(code - kEngineBase);
  if (code >= kEngineLate && code <= kEngineLate + 2) return 39 + static_cast<int32_t>(code - kEngineLate);
  return kUnknownEngine;
}

int32_t ExitErrorRow(int32_t kind) { return kind >= 0 && kind <= 42 ? kErrorRows[kind] : -1; }

const char* ExitErrorEnglish(int32_t kind) {
  for (const EnglishKind& e : kEnglish)
    if (e.kind == kind) return e.words;
  return "the game could not start";
}

void CExitError::Compose(char* out, uint32_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!mSet) return;
  // Zeroed so that a kind without a row leaves an empty message and the loop below adds nothing.
  char16_t message[256] = {};
  const int32_t row = ExitErrorRow(mKind);
  if (row >= 0 && gText.mErrorMsgs()) gText.mErrorMsgs()->FormatString(message, 256, static_cast<uint32_t>(row));
  std::string utf8;
  // Encodes each unit in one to three bytes: 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  for (const char16_t* c = message; *c; ++c) {
    const uint32_t u = *c;
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  if (mText[0]) utf8 += " (" + std::string(mText) + ")";
  snprintf(out, size, "%s", utf8.c_str());
}

void CExitError::ReportAnyError() {
  if (!mSet) return;
  if (mKind == kEngine) {
    // The converted kind lies between 14 and 42, never kEngine, so the call below recurses only
    // once.
    mKind = ConvertEngineErrors(EngineLastErrorCode());
    mCode = 0;
    mSet = 1;
    ReportAnyError();
    return;
  }
  if (!gText.mInitialised) {
    // Without the language's texts the error would go unseen: say it in English.
    kvl::LogRawF("launcher: the game stopped: %s (kind %d)%s%s%s\n", ExitErrorEnglish(mKind), static_cast<int>(mKind),
                 mText[0] ? ": \"" : "", mText, mText[0] ? "\"" : "");
    return;
  }
  char16_t message[256] = {};
  const int32_t row = ExitErrorRow(mKind);
  if (row >= 0 && mKind != kDetailOnly && gText.mErrorMsgs())
    gText.mErrorMsgs()->FormatString(message, 256, static_cast<uint32_t>(row));
  if (mText[0]) {
    // Formatted into a second buffer because message is itself an argument, and source and
    // destination must not overlap.
    char16_t withDetail[256] = {};
    ::swprintf(withDetail, 256, u"%ls (%hs)", message, mText);
    memcpy(message, withDetail, sizeof message);
  }
  NS_Tessel::MessageBoxW(nullptr, message, u"Korvoland", 0x10010);
}

void __sinit_ExitErr_cpp() {
  gExitError.mSet = 0;
  gExitError.mKind = 0;
}

void ERRORBox(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer output is cut to 1023 characters. The result is then logged through "%s", so percent
  // signs in it are not read as formats.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  KellsUtilities::UDebug("ERRORBox: %s", text);
}

// Results are distinct only while numbers stay below the gap between classes: 100 with 5 and 105
// with 0 both give 105.
int32_t GetUniqueID(int32_t idClass, int32_t number) { return idClass + number; }
