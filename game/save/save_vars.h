// The save helpers: every Serialise of the game moves its fields one value at a time as the value's
// raw little-endian image through a studio file, and each helper answers 0 when the whole value
// moved, else 1, so a Serialise can stop at or add up failures. While a load watches, a short read
// is noted in the read watch so the load fails even where a caller ignores a result.
#pragma once

#include <cstdint>

#include "studio/QdFile.h"

namespace serialise {
struct ReadWatch {
  uint8_t watching = 0;
  uint8_t failed = 0;
};
extern ReadWatch gPortReadWatch;

int SaveBytes(void* file, const void* src, uint32_t size, const char* name, int noLog);
int LoadBytes(void* file, void* dst, uint32_t size, const char* name, int noLog);

template <typename T>
int SaveVar(void* file, const T* value, const char* name, int noLog = 0) {
  return SaveBytes(file, value, sizeof(T), name, noLog);
}
template <typename T>
int LoadVar(void* file, T* value, const char* name, int noLog = 0) {
  return LoadBytes(file, value, sizeof(T), name, noLog);
}
template <typename T>
int SaveStruct(void* file, const T* value, const char* name, int noLog = 0) {
  return SaveBytes(file, value, sizeof(T), name, noLog);
}
template <typename T>
int LoadStruct(void* file, T* value, const char* name, int noLog = 0) {
  return LoadBytes(file, value, sizeof(T), name, noLog);
}
}  // namespace serialise

// The same helpers as the game's code calls them: by reference or by pointer.
inline int SaveBytes(void* file, const void* src, uint32_t size) { return serialise::SaveBytes(file, src, size, "", 1); }
inline int LoadBytes(void* file, void* dst, uint32_t size) { return serialise::LoadBytes(file, dst, size, "", 1); }

template <typename T>
int SAVEVAR(void* file, const T& value, const char* name, int noLog = 0) {
  return serialise::SaveBytes(file, &value, sizeof(T), name, noLog);
}
template <typename T>
int LOADVAR(void* file, T& value, const char* name, int noLog = 0) {
  return serialise::LoadBytes(file, &value, sizeof(T), name, noLog);
}
// A bool is one byte in the stream; a byte other than 0 or 1 loads as true (copied into the bool as
// it stands it would hold a value no bool may hold).
inline int LOADVAR(void* file, bool& value, const char* name, int noLog = 0) {
  uint8_t byte = 0;
  const int failed = serialise::LoadBytes(file, &byte, 1, name, noLog);
  if (!failed) value = byte != 0;
  return failed;
}
template <typename T>
int SAVEVARSTRUCT(void* file, const T& value, const char* name, int noLog = 0) {
  return serialise::SaveBytes(file, &value, sizeof(T), name, noLog);
}
template <typename T>
int LOADVARSTRUCT(void* file, T& value, const char* name, int noLog = 0) {
  return serialise::LoadBytes(file, &value, sizeof(T), name, noLog);
}
// Saves when saving is non-zero, else loads.
template <typename T>
int MOVEVAR(void* file, T& value, const char* name, int saving) {
  return saving ? SAVEVAR(file, value, name) : LOADVAR(file, value, name);
}
