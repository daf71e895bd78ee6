// Small files read whole: a pipe, a device or a folder in a file's place is refused without waiting,
// and a file longer than its bound is refused rather than held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kvl {

// A regular file opened for reading as a stdio stream; null with errno set (EISDIR for a folder)
// for anything else, which is never waited on (a pipe with no writer is not a file).
std::FILE* OpenRegularFile(const std::string& path);

// The whole of a regular file of at most `limit` bytes; false when it cannot be read, is no regular
// file (errno set) or is longer (EFBIG).
bool ReadFileUpTo(const std::string& path, uint64_t limit, std::string& bytes);

}  // namespace kvl
