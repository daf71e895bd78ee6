// A local form of the save helpers until the saved-games work brings the shared ones: one field moved
// as its raw little-endian bytes in its natural width; 0 when it moved whole, 1 otherwise. A short
// read leaves the field as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "studio/FileSystem.h"

template <typename T>
int MapMoveVar(wml::FileSystem::CFile& file, int save, T& field) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (save) return file.Write(&field, sizeof(T)) == static_cast<int32_t>(sizeof(T)) ? 0 : 1;
  unsigned char bytes[sizeof(T)];
  if (file.Read(bytes, sizeof(T)) != static_cast<int32_t>(sizeof(T))) return 1;
  std::memcpy(&field, bytes, sizeof(T));
  return 0;
}
