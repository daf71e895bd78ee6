// Until the saved-game layer lands: the save helpers that move one value of a saved record as its
// raw little-endian image through a studio file, and the read watch that notes a failed read.
#pragma once

#include <cstdint>

#include "studio/QdFile.h"

namespace serialise {
struct ReadWatch {
  uint8_t watching = 0;
  uint8_t failed = 0;
};
extern ReadWatch gPortReadWatch;
}  // namespace serialise

// 0 when the whole value moved, else 1.
inline int SaveBytes(void* file, const void* src, uint32_t size) {
  int32_t done = 0;
  return QdFile_Write(file, src, size, &done) && done == static_cast<int32_t>(size) ? 0 : 1;
}
inline int LoadBytes(void* file, void* dst, uint32_t size) {
  int32_t done = 0;
  if (QdFile_Read(file, dst, size, &done) && done == static_cast<int32_t>(size)) return 0;
  if (serialise::gPortReadWatch.watching) serialise::gPortReadWatch.failed = 1;
  return 1;
}

template <typename T>
int SAVEVAR(void* file, const T& value, const char* /*name*/, int /*noLog*/ = 0) {
  return SaveBytes(file, &value, sizeof(T));
}
template <typename T>
int LOADVAR(void* file, T& value, const char* /*name*/, int /*noLog*/ = 0) {
  return LoadBytes(file, &value, sizeof(T));
}
// Saves when saving is non-zero, else loads.
template <typename T>
int MOVEVAR(void* file, T& value, const char* name, int saving) {
  return saving ? SAVEVAR(file, value, name) : LOADVAR(file, value, name);
}
