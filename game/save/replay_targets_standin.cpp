#include "game/save/replay_targets_standin.h"

#include <cstdarg>
#include <cstdio>

std::vector<std::string> gReplayCalls;
int32_t gReplayCurrentMode = 0;

namespace {
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Note(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gReplayCalls.emplace_back(line);
}
}  // namespace

void LLCC_SystemSetMode(uint16_t mode, bool) {
  gReplayCurrentMode = mode;
  Note("SetMode %u", mode);
}
void LLCC_SystemSetModeNR(uint16_t mode, bool) {
  gReplayCurrentMode = mode;
  Note("SetModeNR %u", mode);
}
bool LLCC_SystemIsMode(int32_t mode) { return gReplayCurrentMode == mode; }
void LLCC_SystemSetRide(uint16_t id, uint8_t byte) { Note("SetRide %u %u", id, byte); }
void LLCC_SetRideRotation(uint16_t rotation, bool) { Note("SetRideRotation %u", rotation); }
void LLCC_SystemSetRideTrack(uint16_t value) { Note("SetRideTrack %u", value); }
void LLCC_SystemSetRideQueue(uint16_t value) { Note("SetRideQueue %u", value); }
void LLCM_LeftMouseButtonDown(uint8_t x, uint8_t y, uint16_t modifier, int) { Note("Down %u %u %u", x, y, modifier); }
void LLCM_LeftMouseButtonUp(uint8_t x, uint8_t y, uint16_t modifier, int) { Note("Up %u %u %u", x, y, modifier); }
void LLCM_SetCurrentObject(bool) { Note("SetCurrentObject"); }

void SetPlaceNormalPylon() { Note("PlaceNormal"); }
void SetPlaceSpecialPylon() { Note("PlaceSpecial"); }
void LayoutSetLoftPylon(float loft, uint16_t brace) { Note("Loft %g %u", loft, brace); }
void LayoutSetRotatePylon(float rotation, uint16_t brace) { Note("Rotate %g %u", rotation, brace); }
void LayoutSetWobblePylon(float first, float second, uint16_t brace) { Note("Wobble %g %g %u", first, second, brace); }
void LayoutSetMovePylon(uint16_t a, uint16_t b, uint16_t brace) { Note("Move %u %u %u", a, b, brace); }
void LayoutStackPylonUp(uint16_t brace) { Note("StackUp %u", brace); }
void LayoutStackPylonDown(uint16_t brace) { Note("StackDown %u", brace); }
void LayoutDeleteMultiPylons(uint16_t first, uint16_t last) { Note("DeleteMulti %u %u", first, last); }
void LayoutRegenerateTrack() { Note("RegenerateOld"); }
void LayoutRegenerateTrack(uint16_t coaster) { Note("Regenerate %u", coaster); }
void LayoutDeleteLastTrackBrace() { Note("Backtrack"); }
void LayoutSetCoasterEditOld(uint16_t entrance) { Note("SetEditOld %u", entrance); }
void LayoutSetCoasterEdit(uint16_t coaster) { Note("SetEdit %u", coaster); }
void LayoutReplayCoasterSpeed(uint16_t coaster, uint16_t speed) { Note("Speed %u %u", coaster, speed); }
void LayoutStartAllCoasterSounds() { Note("CoasterSounds"); }

void SwearFilter_Filter(char16_t*, bool) {}
void RegenerateRideSign(uint16_t thing, const char16_t* first, const char16_t* second) {
  auto ascii = [](const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
  };
  Note("Sign %u %s|%s", thing, ascii(first).c_str(), ascii(second).c_str());
}
