// WAD archives made by tests, written by the program's own WAD writer.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kvl::kit {

// Members by name ('/' between folders) and bytes; folder order as the writer sorts them.
std::string Wad(const std::vector<std::pair<std::string, std::string>>& members);

}  // namespace kvl::kit
