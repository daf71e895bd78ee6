// What the fuzz targets share: a scratch folder of their own process, removed when it ends, so
// parallel runs never write over each other.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/engine/file_callbacks_scope.h"

namespace kvl::fuzz {

inline const std::filesystem::path& ScratchFolder() {
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "kvl-fuzz-XXXXXX").string();
    if (!mkdtemp(name.data())) {
      std::perror("mkdtemp");
      abort();
    }
    return Folder{name};
  }();
  return folder.path;
}

// The input written to a file of the scratch folder, as if it had been dropped by the user.
inline std::string WriteScratchFile(const std::string& name, const void* data, size_t size) {
  const std::string path = (ScratchFolder() / name).string();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size) || std::fclose(out) != 0) {
    std::perror(path.c_str());
    abort();
  }
  return path;
}

// The fuzz input as a file: an engine file callback that opens these bytes, whatever the name.
struct MemoryInput {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
inline MemoryInput& CurrentMemoryInput() {
  static MemoryInput input;
  return input;
}
inline void SetMemoryInput(const uint8_t* data, size_t size) { CurrentMemoryInput() = {data, size}; }
inline void* OpenMemoryInput(const char*, const char*) {
  const MemoryInput& in = CurrentMemoryInput();
  return fmemopen(const_cast<uint8_t*>(in.data), in.size ? in.size : 1, "rb");
}

// While one lives, the engine's file callbacks serve the fuzz input as a stdio stream, whatever the
// name; when it ends they are what they were before (another target may have installed the game's).
class MemoryInputFiles {
 public:
  MemoryInputFiles(const uint8_t* data, size_t size) : files_(Opener(data, size)) {}

 private:
  static EngineFileOpen Opener(const uint8_t* data, size_t size) {
    SetMemoryInput(data, size);
    return OpenMemoryInput;
  }
  FileCallbacksScope files_;
};

}  // namespace kvl::fuzz
