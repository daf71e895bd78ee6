// The Windows icon sources: loose icon files and the icon resources of programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/icon.h"

namespace kvl::assets {

// The best bitmap image of an icon file; false (the picture untouched) when there is none.
bool DecodeIcoFile(const uint8_t* bytes, size_t size, IconImage& image);
// The best bitmap image among a program's icon resources (32- and 64-bit programs).
bool DecodeProgramIcons(const uint8_t* bytes, size_t size, IconImage& image);

}  // namespace kvl::assets
