// Stand-in for the studio library's UTF-16-to-code-page converter until the studio text code exists.
#pragma once

#include <cstdint>

class XnIUnicodeToMB {
 public:
  // The code-page value of a unit in the converter's ranged tables; 0 when no range holds it.
  uint32_t LocateValue(char16_t unit) const;
};
