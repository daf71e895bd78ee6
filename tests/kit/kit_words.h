// The English words of the kit's text tables that the lobby, the islands screen, the park screen and
// its panels look up, so that a player of the kit reads words where the game shows a table's row.
#pragma once

#include <cstdint>
#include <vector>

namespace kvl::kit {

struct KitWord {
  uint32_t table;
  uint32_t row;
  const char16_t* text;  // "%{n}" is the place of variable n
};

// Rows set by other parts of the kit (the value texts, help rows, chat commands, lobby texts, staff
// names) are not repeated here.
const std::vector<KitWord>& KitWords();

}  // namespace kvl::kit
