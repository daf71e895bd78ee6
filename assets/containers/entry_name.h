// Names taken from inside a container become entry path components only after cleaning, so that
// a hostile name can neither split into several components nor climb out of its folder.
#pragma once

#include <string>

namespace kvl::assets {

// One component: NUL, control bytes and "/" become "_"; an empty, "." or ".." component becomes "_".
std::string CleanEntryName(std::string name);

}  // namespace kvl::assets
