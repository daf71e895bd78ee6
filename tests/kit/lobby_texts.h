// The interface texts of the lobby's online panels, written into a kit's English texts: the publish
// panel (rows 218 to 220), the park details, search and list panels (272 to 313, 332, 333), the
// park list's title (447), the date (448) and the city overlay's park count (462). Test support only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tests/kit/game_data.h"

namespace kvl::kit {

// The rows as written: "%{n}" marks variable n (15 the city, 16 to 18 the date, 27 a count).
std::map<uint32_t, std::u16string> OnlineLobbyTextRows();
void AddOnlineLobbyTexts(GameData& data);

}  // namespace kvl::kit
