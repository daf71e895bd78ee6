// The studio's flat file interface and the project folder every relative path is resolved against.
// Handles are studio files (CFile); statuses are 0 or -1 unless said otherwise.
#pragma once

#include <cstdint>

#include "host/dir_listing.h"
#include "studio/XnFileStamp.h"

extern char gProjectDir[260];
extern char gProcessPath[260];
extern char gDirectoryPath[260];

struct XnFileFind {
  NS_Tessel::WIN32_FIND_DATAA findData;
  NS_Tessel::HANDLE handle;
  uint32_t mask;
  char path[260];
  char* namePtr;
};

struct XnDriveInfo {
  uint32_t totalClusters;
  uint32_t freeClusters;
  uint32_t sectorsPerCluster;
  uint32_t bytesPerSector;
};

// ---- Project folder ----
void QdFile_SetProjectDir(const char* text);
void QdFile_GetProjectPath();
const char* QdFile_GetProjectDir();
// A result that would not fit the 260-byte buffers is refused: dst gets an empty text.
int32_t QdFile_ToProjectFilename(char* dst, uint32_t size, const char* text);
const char* QdFile_GetProjectFilename(const char* text);

// ---- Handles ----
int32_t QdFile_Open(void*& handle, const char* path, uint32_t mode);
int32_t QdFile_Open(void** handle, const char* path, uint32_t mode);
int32_t QdFile_Close(void* handle);
// 1 when the whole count moved, else 0; the count (-1 for a closed file) goes to *done.
int32_t QdFile_Read(void* handle, void* dst, uint32_t n, int32_t* done = nullptr);
int32_t QdFile_Write(void* handle, const void* src, uint32_t n, int32_t* done = nullptr);
int32_t QdFile_Seek(void* handle, int32_t offset, uint32_t origin);
int32_t QdFile_GetPosition(void* handle);
int32_t QdFile_GetSize(void* handle);
int32_t QdFile_Flush(void* handle);
int32_t QdFile_GetFileStamp(void* handle, XnFileStamp* created, XnFileStamp* accessed, XnFileStamp* written);
int32_t QdFile_SetFileStamp(void* handle, const XnFileStamp* created, const XnFileStamp* accessed,
                            const XnFileStamp* written);
int32_t QdFile_CompareFileStamps(const XnFileStamp* a, const XnFileStamp* b);

// ---- Whole files ----
int32_t QdFile_Load(const char* path, void* buffer, int32_t capacity, int32_t* length = nullptr);
int32_t QdFile_AllocLoad(const char* path, void** memory, int32_t* length);
// Written under a temporary name, which replaces the target only when every byte went out.
int32_t QdFile_Save(const char* path, const void* data, uint32_t n);
int32_t QdFile_Copy(const char* from, const char* to);

// ---- Paths ----
bool QdFile_Exists(const char* path);
int32_t QdFile_IsDirectory(const char* path);
int32_t QdFile_GetAttributes(const char* path, uint32_t* bits);
int32_t QdFile_SetAttributes(const char* path, uint32_t bits);
int32_t QdFile_GetLength(const char* path);
int32_t QdFile_Delete(const char* path);
int32_t QdFile_CreateDirectory(const char* path);
int32_t QdFile_DeleteDirectory(const char* path);
int32_t QdFile_Rename(const char* from, const char* to);
int32_t QdFile_MakePath(const char* path);

// ---- Searches (the pattern is not resolved) ----
int32_t QdFile_FindFirst(const char* pattern, XnFileFind* search, uint32_t mask);
int32_t QdFile_FindNext(XnFileFind* search);
int32_t QdFile_FindEnd(XnFileFind* search);

// ---- Drives ----
int32_t QdFile_GetFreeDriveSpace(char drive, XnDriveInfo* info);
int32_t QdFile_GetCurrentDrive();

const char* QdMaxPointer(const char* a, const char* b);
