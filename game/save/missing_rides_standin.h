// Until the content overlays land: the English message naming the rides a refused park needs.
#pragma once

#include <cstdint>
#include <string>

namespace kvl {
// rides: 32-byte bit set by downloaded-ride number minus one; from: 0 most recent, 1 online
// download, 2 slot load; type: the missing ride type, 0 for none.
std::string MissingRidesText(const uint8_t* rides, int32_t from, uint32_t type);
}  // namespace kvl
