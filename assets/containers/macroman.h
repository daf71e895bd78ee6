// Mac OS Roman names (MacBinary headers, HFS catalogs) as UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvl::assets {

// Converts exactly count bytes (a NUL is not an end). With fileName set, "/" becomes ":" so a
// Mac name holding a slash stays one path component.
std::string MacRomanToUtf8(const uint8_t* bytes, size_t count, bool fileName);

}  // namespace kvl::assets
