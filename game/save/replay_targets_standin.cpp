#include "game/save/replay_targets_standin.h"

#include <cstdarg>
#include <cstdio>

std::vector<std::string> gReplayCalls;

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
