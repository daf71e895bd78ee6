// The engine's file and host callbacks: the engine reads every file through the game's files (found
// by game paths, case-blind) or through images the game already holds in memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a game path for reading; other modes are refused (the engine only reads).
void* MacOpen(const char* name, const char* mode);
int MacClose(void* file);
size_t MacRead(void* buffer, size_t size, size_t count, void* file);
int MacSeek(void* file, long offset, int origin);
long MacSize(void* file);
// The engine's path lookup: FindFilePath with flag 0x1 when flag is set.
const char* MacFindFilePath(const char* name, int32_t flag);

// An engine file over a copy of the bytes, closed with MacClose; none when size is past 2 GiB.
void* MacOpenMemory(const uint8_t* data, size_t size);

// The engine's host queries and memory.
int MacIsFirstPerson();
bool MacUseSmallTextures();
uint32_t MacReadClock();
void MacUpdateMouse();
void* MacMalloc(uint32_t size);  // a zero-filled block
void MacFree(void*& block);      // frees and clears the pointer

// Installs the file and host callbacks above into the engine; true once they are the engine's.
void InstallEngineFileCallbacks();
bool EngineFileCallbacksInstalled();
