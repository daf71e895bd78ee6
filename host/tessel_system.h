// The Windows system calls of the game code, answered on Linux.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/tessel_types.h"

struct GrafPort;

namespace NS_Tessel {

// The game window's handle is its GrafPort's address.
using HWND = GrafPort*;
struct HDC__;
using HDC = HDC__*;
struct HICON__;
using HICON = HICON__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HGDIOBJ = void*;
using HCURSOR = HICON;
using HBRUSH = HGDIOBJ;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
};

// Memory and counters.
void ZeroMemory(void* p, size_t n);
void CopyMemory(void* dst, const void* src, size_t n);
// An arena block; the handle is its address.
HGLOBAL GlobalAlloc(UINT flags, size_t n);
HGLOBAL GlobalFree(HGLOBAL h);
void GlobalMemoryStatus(MEMORYSTATUS* ms);
LONG InterlockedIncrement(LONG* p);
LONG InterlockedDecrement(LONG* p);

// Critical sections; every mutex is recursive.
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void InitializeCriticalSection(GAME_CRITICAL_SECTION* cs);
void EnterCriticalSection(GAME_CRITICAL_SECTION* cs);
void LeaveCriticalSection(GAME_CRITICAL_SECTION* cs);
void DeleteCriticalSection(GAME_CRITICAL_SECTION* cs);

// Strings and code pages.
char* _strdup(const char* s);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
char* _itoa(int value, char* buffer, int radix);
WCHAR* _itow(int value, WCHAR* buffer, int radix);
BOOL IsDBCSLeadByte(BYTE b);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, WCHAR* dst, int dstLen);

// Times. A FILETIME counts from 1601 by whole days up to 1904, so that 1904 lands on a fixed value.
inline constexpr uint64_t kFileTime1904 = 95616284229632000ull;
void GetLocalTime(SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* out);
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
int GetDateFormatA(DWORD locale, DWORD flags, const SYSTEMTIME* st, const char* picture, char* buffer, int size);
int GetTimeFormatA(DWORD locale, DWORD flags, const SYSTEMTIME* st, const char* picture, char* buffer, int size);

// Threads, waiting, system.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*fn)(void*), void* arg, unsigned flags,
                         unsigned* threadId);
void Sleep(DWORD ms);
BOOL SetEvent(HANDLE h);
BOOL GetDiskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                      DWORD* totalClusters);
// The host's temporary folder with one trailing "/"; copied when it fits. Answers its length.
DWORD GetTempPath(DWORD size, char* buffer);

// Window, message and device calls: nothing to do on this host.
BOOL ClientToScreen(HWND window, POINT* point);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int GetSystemMetrics(int index);
BOOL PeekMessage(tagMSG* message, HWND window, UINT first, UINT last, UINT remove);
uint16_t RegisterClass(const tagWNDCLASSA* windowClass);
LRESULT DispatchMessage(const tagMSG* message);
BOOL TranslateMessage(const tagMSG* message);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);
int GetDeviceCaps(HDC dc, int index);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, void* menu, HINSTANCE instance, void* param);
HICON LoadIcon(HINSTANCE instance, const char* name);
HGDIOBJ GetStockObject(int index);
HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData);

}  // namespace NS_Tessel
