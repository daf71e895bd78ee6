/*
 * Holds the six replaceable function pointers for file access, which start out on C stdio.
 * SetFileCallbacks swaps the whole set without touching open files, so a handle must be closed by
 * the set that opened it: the stdio functions cast it straight to FILE*.
 */
#include "engine/core/file_callbacks.h"

#include <cstdio>

namespace {

void* StdOpen(const char* path, const char* mode) { return std::fopen(path, mode); }
size_t StdRead(void* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, size, count, static_cast<FILE*>(file));
}
int StdSeek(void* file, long offset, int whence) { return std::fseek(static_cast<FILE*>(file), offset, whence); }
long StdTell(void* file) {
  FILE* f = static_cast<FILE*>(file);
  // Remember the read position, because measuring the size moves it to the end; without the
  // restore a later read would return nothing.
  const long at = std::ftell(f);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, at, SEEK_SET);
  return size;
}
int StdClose(void* file) { return std::fclose(static_cast<FILE*>(file)); }
const char* StdName(const char* path, int32_t) { return path; }

}  // namespace

EngineFileOpen gFileOpen = StdOpen;
EngineFileRead gFileRead = StdRead;
EngineFileSeek gFileSeek = StdSeek;
EngineFileTell gFileTell = StdTell;
EngineFileClose gFileClose = StdClose;
EngineFileName gFileName = StdName;

void SetFileCallbacks(EngineFileOpen open, EngineFileRead read, EngineFileSeek seek, EngineFileTell tell,
                      EngineFileClose close, EngineFileName name) {
  gFileOpen = open;
  gFileRead = read;
  gFileSeek = seek;
  gFileTell = tell;
  gFileClose = close;
  gFileName = name;
}

void ResetFileCallbacks() { SetFileCallbacks(StdOpen, StdRead, StdSeek, StdTell, StdClose, StdName); }
