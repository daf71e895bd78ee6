// The engine's six file callbacks for the life of a test: what it installs is whole (never an open
// of its own beside another layer's read, say the game's), and what was there before comes back.
#pragma once

#include "engine/core/file_callbacks.h"

class FileCallbacksScope {
 public:
  // The engine's stdio callbacks, opening (and naming, when given) through the test's own functions.
  explicit FileCallbacksScope(EngineFileOpen open, EngineFileName name = nullptr) : FileCallbacksScope() {
    ResetFileCallbacks();
    gFileOpen = open;
    if (name) gFileName = name;
  }
  FileCallbacksScope(EngineFileOpen open, EngineFileRead read, EngineFileSeek seek, EngineFileTell tell,
                     EngineFileClose close, EngineFileName name)
      : FileCallbacksScope() {
    SetFileCallbacks(open, read, seek, tell, close, name);
  }
  ~FileCallbacksScope() { SetFileCallbacks(open_, read_, seek_, tell_, close_, name_); }
  FileCallbacksScope(const FileCallbacksScope&) = delete;
  FileCallbacksScope& operator=(const FileCallbacksScope&) = delete;

 private:
  FileCallbacksScope()
      : open_(gFileOpen), read_(gFileRead), seek_(gFileSeek), tell_(gFileTell), close_(gFileClose), name_(gFileName) {}

  EngineFileOpen open_;
  EngineFileRead read_;
  EngineFileSeek seek_;
  EngineFileTell tell_;
  EngineFileClose close_;
  EngineFileName name_;
};
