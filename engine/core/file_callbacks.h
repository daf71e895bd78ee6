// The engine's file callbacks: the game installs its own file layer; until then plain stdio.
#pragma once

#include <cstddef>
#include <cstdint>

using EngineFileOpen = void* (*)(const char* path, const char* mode);
using EngineFileRead = size_t (*)(void* buffer, size_t size, size_t count, void* file);
using EngineFileSeek = int (*)(void* file, long offset, int whence);
using EngineFileTell = long (*)(void* file);  // the file's size
using EngineFileClose = int (*)(void* file);
using EngineFileName = const char* (*)(const char* gamePath, int32_t flag);

extern EngineFileOpen gFileOpen;
extern EngineFileRead gFileRead;
extern EngineFileSeek gFileSeek;
extern EngineFileTell gFileTell;
extern EngineFileClose gFileClose;
extern EngineFileName gFileName;

void SetFileCallbacks(EngineFileOpen open, EngineFileRead read, EngineFileSeek seek, EngineFileTell tell,
                      EngineFileClose close, EngineFileName name);
// Back to the stdio callbacks.
void ResetFileCallbacks();
