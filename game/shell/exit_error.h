// The exit error holder: the first fatal start-up problem, shown in a message box (a log line)
// when the game shuts down; and the small debug helpers of the shell.
#pragma once

#include <cstdint>

class CExitError {
 public:
  enum ErrorType : int32_t {
    kCommandLine = 2,
    kFileMissing = 3,
    kNoWindow = 4,
    kBadData = 8,
    kEngine = 12,
    kDetailOnly = 13,
    kUnknownEngine = 42,
  };

  void SetError(int32_t kind, uint32_t code, const char* text);
  static int32_t ConvertEngineErrors(uint32_t code);
  void ReportAnyError();
  // The message ReportAnyError shows for the recorded error, UTF-8; empty when there is none.
  void Compose(char* out, uint32_t size);

  int32_t mSet;
  int32_t mKind;
  uint32_t mCode;
  char mText[80];
};

extern CExitError gExitError;

// The table row that gives a kind's message, -1 for none.
int32_t ExitErrorRow(int32_t kind);
// English words for a kind, used when the language's error table could not be loaded.
const char* ExitErrorEnglish(int32_t kind);

void __sinit_ExitErr_cpp();

void ERRORBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void TRACE(const char*, ...) {}
inline void CTRACE(int, const char*, ...) {}
inline void DEBUG_MESSAGE(const char*, int) {}
int32_t GetUniqueID(int32_t idClass, int32_t number);
