// The Windows scalar types and records that the game code was written against, in their 32-bit layouts.
#pragma once

#include <cstdint>

namespace NS_Tessel {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using WCHAR = char16_t;

// Every handle the game holds is the address of one of the host's own objects.
struct InternalHandle;
using HANDLE = InternalHandle*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// 100-ns units, low half first.
struct tagFILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using FILETIME = tagFILETIME;

struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using SYSTEMTIME = _SYSTEMTIME;

struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
using MEMORYSTATUS = _MEMORYSTATUS;

// Host form: null, or the address of a recursive mutex made on first entry.
using CRITICAL_SECTION = void*;
// Game form, a 32-bit word inside game data: 0, or a 1-based slot of the process's mutex table.
using GAME_CRITICAL_SECTION = DWORD;

using HGLOBAL = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct tagPOINT {
  LONG x;
  LONG y;
};
using POINT = tagPOINT;

struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
using PALETTEENTRY = tagPALETTEENTRY;

static_assert(sizeof(tagFILETIME) == 8 && sizeof(_SYSTEMTIME) == 16 && sizeof(_MEMORYSTATUS) == 32);

}  // namespace NS_Tessel
