// The publish record the online system hands the upload request: the park's city, theme, easy flag,
// name, description and the rides it uses, 1070 bytes in their 32-bit layout and order.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)
struct ccParkFileInfo {
  int32_t cityId;
  uint8_t theme;
  uint8_t build;
  char16_t name[20];
  char16_t description[256];
  uint16_t rides[256];
};
#pragma pack(pop)
static_assert(sizeof(ccParkFileInfo) == 1070);
static_assert(offsetof(ccParkFileInfo, name) == 6 && offsetof(ccParkFileInfo, rides) == 558);
