// Windows-style file handles and mappings over host stdio streams. Names are game paths; writing
// lands only in the user folder (a game file opened for writing is first copied there). Results
// come by return value alone: no last-error value is kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/tessel_types.h"

struct _SECURITY_ATTRIBUTES;
struct _OVERLAPPED;

namespace NS_Tessel {

using LPSECURITY_ATTRIBUTES = _SECURITY_ATTRIBUTES*;
using LPOVERLAPPED = _OVERLAPPED*;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

struct _SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  DWORD dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using SYSTEM_INFO = _SYSTEM_INFO;

HANDLE CreateFile(const char* name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                  DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL CloseHandle(HANDLE h);
BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* done, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE h, const void* data, DWORD count, DWORD* done, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distanceHigh, DWORD moveMethod);
DWORD GetFileSize(HANDLE h, DWORD* sizeHigh);
BOOL FlushFileBuffers(HANDLE h);
int32_t GetMacFileReference(HANDLE h);

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, const char* name);
void* MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, DWORD count,
                      void* baseAddress);
BOOL UnmapViewOfFile(const void* view);
void GetSystemInfo(SYSTEM_INFO* info);

BOOL DeleteFile(const char* name);
BOOL RemoveDirectory(const char* name);
BOOL MoveFile(const char* from, const char* to);
BOOL CopyFile(const char* from, const char* to, BOOL failIfExists);
BOOL SetFileAttributes(const char* name, DWORD attributes);
DWORD GetFileAttributes(const char* name);
BOOL CreateDirectory(const char* name, LPSECURITY_ATTRIBUTES security);
// Compared in whole seconds.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

}  // namespace NS_Tessel

namespace kvl {

// Opens a host file with a stdio mode ("r", "r+", "w", "w+", "a", "a+", each with or without "b")
// without following a link at its last component: a write through a link planted in the user
// folder could otherwise land outside it. Exclusive also refuses a file that exists. Null on failure.
FILE* OpenWithoutFollowing(const std::string& hostPath, const char* mode, bool exclusive = false);

// The Mac edition's positioned read by file reference number; 0xFFFFFFFF when no file has it.
uint32_t ReadFileReference(int32_t reference, uint32_t offset, void* buffer, uint32_t count);

}  // namespace kvl

namespace outboxdel_callee {

// Deletes one of the postcard outbox's files; anything else is left alone.
void Unlink(const char* name);

}  // namespace outboxdel_callee
