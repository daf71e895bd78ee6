// A converted sibling-world root as the converter leaves it: "converter.txt" with the converter's
// version on its first line and a folder per world under data/levels. Test support only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvl::kit {

struct KitBkwRoot {
  std::string stamp = "34\n";  // the whole of "converter.txt"; no file when empty
  std::vector<std::string> worlds = {"arabian", "water", "science"};
};

// Writes the root; each world folder gets an own "rides" folder with one ride file in it.
void WriteBkwContentRoot(const std::filesystem::path& root, const KitBkwRoot& content = {});

}  // namespace kvl::kit
