// The program's identity word that every saved park carries (stored big-endian after the required
// rides): one constant for the save writer and for the check of downloaded parks.
#pragma once

#include <cstdint>

inline constexpr uint32_t kSaveFileKey = 0x4B564C53;  // "KVLS"
