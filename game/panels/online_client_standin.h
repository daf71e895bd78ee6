// Until the online service client lands: its count of times the player is still to be told that the
// online server cannot be reached, and its table whose row 0 says so.
#pragma once

#include <atomic>
#include <cstdint>

class XnITable;

namespace kvl::online::loom {
// Decrements the count when it is above 0 and answers true; otherwise false.
bool TakeUnreachable();
const XnITable* UnreachableTable();
// What the stand-in answers: the count and the table (null until a language gives one).
extern std::atomic<int32_t> gUnreachableCount;
extern const XnITable* gUnreachableTable;
}  // namespace kvl::online::loom
