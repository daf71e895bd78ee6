// The Windows icon sources: loose icon files and the icon resources of programs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "assets/formats/icon.h"

namespace kvl::assets {

// The best bitmap image of an icon file; false (the picture untouched) when there is none. Each image
// is decoded once, the work is bounded however the file's entries point, and a set cancel flag stops
// the reading between images.
bool DecodeIcoFile(const uint8_t* bytes, size_t size, IconImage& image, const std::atomic<bool>* cancel = nullptr);
// The best bitmap image among a program's icon resources (32- and 64-bit programs), as bounded.
bool DecodeProgramIcons(const uint8_t* bytes, size_t size, IconImage& image,
                        const std::atomic<bool>* cancel = nullptr);

}  // namespace kvl::assets
