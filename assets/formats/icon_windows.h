// The Windows icon sources: loose icon files and the icon resources of programs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/formats/icon.h"

namespace kvl::assets {

// The best bitmap image of an icon file; false (the picture untouched) when there is none. Each image
// is decoded once and the work is charged to the budget (icon_budget.h), however the file's entries
// point.
bool DecodeIcoFile(const uint8_t* bytes, size_t size, IconImage& image, IconBudget& budget);
// The best bitmap image among a program's icon resources (32- and 64-bit programs), as bounded.
bool DecodeProgramIcons(const uint8_t* bytes, size_t size, IconImage& image, IconBudget& budget);

}  // namespace kvl::assets
