// A plain text log file of the studio library: set up once, then written one entry at a time,
// each entry opening and closing the file.
#pragma once

#include <cstdint>

enum : uint32_t {
  kQdLogCreate = 0x01,      // the first entry creates the file anew (else it appends)
  kQdLogHeader = 0x02,      // the first entry writes a header
  kQdLogHeaderDate = 0x04,
  kQdLogHeaderTime = 0x08,
  kQdLogEntryDate = 0x10,
  kQdLogEntryTime = 0x20,
};

struct XnLog {
  int32_t initialised;
  char fileName[260];
  char prefix[32];
  uint32_t options;
  int32_t started;
  int32_t suspended;
};

// The name is made absolute under the project folder; its folder must exist.
int32_t QdLog_Setup(XnLog* log, const char* fileName, uint32_t options);
int32_t QdLog(XnLog* log, const char* format, ...);
// -1 when not initialised or when the prefix had to be cut (the cut prefix stays).
int32_t QdLog_SetPrefix(XnLog* log, const char* prefix);
int32_t QdLog_Suspend(XnLog* log);
int32_t QdLog_Restart(XnLog* log);
int32_t QdLog_Close(XnLog* log);
// Deletes the file; the next entry begins a new file with its header.
int32_t QdLog_Delete(XnLog* log);
int32_t QdLog_IsInitialised(const XnLog* log);
int32_t QdLog_IsSuspended(const XnLog* log);
