// What the pointed-thing computation asks of the park world and the engine's debug printer, until
// they are built: the model byte of a thing, the thing of an id, the object on a map cell, and the
// printer. The world sets them when it starts; unset hooks answer nothing.
#pragma once

#include <cstdint>

class CThing;

struct PortPointedHooks {
  uint8_t (*thingModel)(const CThing* thing) = nullptr;
  CThing* (*thingById)(uint16_t id) = nullptr;
  // LLCR_OverRide: the ride, shop or gate object on cell (x, y), 0 for none or off the map.
  uint16_t (*overRide)(int32_t x, int32_t y) = nullptr;
  void (*printXY)(int32_t x, int32_t y, const char* text) = nullptr;
};
extern PortPointedHooks gPortPointedHooks;
