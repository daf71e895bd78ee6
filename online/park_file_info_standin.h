// The game's description of a park to publish, until the online system that fills it is built:
// only the fields the park upload request reads, in their 32-bit layout and order.
#pragma once

#include <cstddef>
#include <cstdint>

struct ccParkFileInfo {
  int32_t cityId;
  uint8_t theme;
  uint8_t build;
  char16_t name[20];
  char16_t description[256];
  uint16_t rides[256];
};
static_assert(offsetof(ccParkFileInfo, name) == 6 && offsetof(ccParkFileInfo, rides) == 558);
