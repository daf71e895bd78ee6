// The Win32 system calls of the game code.
#pragma once

#include "host/tessel_types.h"

namespace NS_Tessel {

// The host's temporary folder with one trailing "/"; copied when it fits. Answers its length.
DWORD GetTempPath(DWORD size, char* buffer);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out);

}  // namespace NS_Tessel
