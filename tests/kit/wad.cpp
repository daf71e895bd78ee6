/*
 * Converts name and content pairs into archive members, lets BuildBkwWad lay them out, and returns
 * the archive's bytes as a string.
 */
#include "tests/kit/wad.h"

#include "assets/bkw_copy/bkw_wad.h"

namespace kvl::kit {

std::string Wad(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<assets::BkwWadMember> list;
  list.reserve(members.size());
  for (const auto& [name, bytes] : members) list.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  const std::vector<uint8_t> wad = assets::BuildBkwWad(list);
  return std::string(wad.begin(), wad.end());
}

}  // namespace kvl::kit
