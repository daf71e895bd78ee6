// Level texture tables (".tct") made by tests: named groups of numbered texture names, written the
// way the game's reader takes them. The same calls always render the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvl::kit {

class TextureTable {
 public:
  // Items go to the group named last; a group may be named more than once.
  TextureTable& Group(std::string_view name);
  TextureTable& Item(int32_t number, std::string_view textureName);
  TextureTable& Remark(std::string_view text);

  std::string Render() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace kvl::kit
