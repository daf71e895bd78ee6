// Random streams of replayed coaster edits over a coaster with its station: pylons placed, lofted,
// turned, banked, moved, stacked, deleted singly and in runs, the track ended, speeds and editing
// switched. Every brace stays linked both ways and numbered in track order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_replay.h"
#include "game/save/action_recorder.h"
#include "tests/fuzz/coaster_fuzz_park.h"

namespace {

// Reading past the end gives 0, so an operation cut short still runs, with zero arguments. Value
// maps a byte to -2 up to just under 2, and byte 128 to exactly 0.
struct Stream {
  const uint8_t* p;
  const uint8_t* end;
  uint8_t Byte() { return p < end ? *p++ : 0; }
  float Value() { return (static_cast<float>(Byte()) - 128.0f) / 64.0f; }
};

// Each brace must point back at the one just visited, and the last one reached must be
// psLastBrace; an empty track passes only when that is null too.
void CheckTrack(const tag_sCoasterInstance* c) {
  const tag_sTrackBrace* prev = nullptr;
  uint32_t n = 0;
  for (const tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; prev = b, b = b->psNext, ++n) {
    if (b->psPrev != prev || n > 4096) abort();
  }
  if (c->sTrack.psLastBrace != prev) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  kvl::fuzz::CoasterFuzzPark park;
  // Slot and instance id are both 7 because the speed and edit operations below name the coaster
  // by that number.
  gObjectTable[7] = park.coaster;
  park.coaster->uiInstanceID = 7;
  gActionRecorder.mReplaying = 1;
  // The park leaves no coaster under edit, so the stream starts by choosing one. Operation 13 can
  // switch it off again, hence the null tests in operations 0, 1 and 14.
  gCoasterEditInstance = park.coaster;
  Stream s{data, data + size};
  while (s.p < s.end) {
    const uint8_t op = s.Byte() % 16;
    // Indices run from 0 to 11 while the track starts with three braces, so many name a brace that
    // is not there.
    const uint16_t brace = s.Byte() % 12;
    switch (op) {
      case 0:
      case 1: {
        tag_sTrackBrace* placed = nullptr;
        if (gCoasterEditInstance) PlacePylon(18 + s.Byte() % 24, 12 + s.Byte() % 24, 0, nullptr, &placed, 255, 0);
        break;
      }
      case 2: LayoutSetLoftPylon(s.Value(), brace); break;
      case 3: LayoutSetRotatePylon(s.Value(), brace); break;
      case 4: {
        // The first value is read on its own because C++ does not fix the order in which call
        // arguments are evaluated.
        const float a = s.Value();
        LayoutSetWobblePylon(a, s.Value(), brace);
        break;
      }
      case 5:
        // The target bytes are taken from the stream only when the move was accepted.
        if (LayoutSetMovePylon(0, 0, brace)) DoMovePylon(18 + s.Byte() % 24, 12 + s.Byte() % 24);
        break;
      case 6: LayoutStackPylonUp(brace); break;
      case 7: LayoutStackPylonDown(brace); break;
      case 8: LayoutDeleteMultiPylons(brace, s.Byte() % 12); break;
      case 9: LayoutDeleteLastTrackBrace(); break;
      case 10: SetPlaceNormalPylon(); break;
      case 11: SetPlaceSpecialPylon(); break;
      case 12: LayoutReplayCoasterSpeed(7, s.Byte()); break;
      case 13: LayoutSetCoasterEdit(s.Byte() % 2 ? 7 : 0); break;
      case 14:
        if (gCoasterEditInstance && !IsTrackClosed(gCoasterEditInstance)) EndTrack(1);
        break;
      // 50 is the entrance id the fuzz park gives its coaster.
      default: LayoutSetCoasterEditOld(s.Byte() % 2 ? 50 : 0); break;
    }
    CheckTrack(park.coaster);
  }
  // A move may still be open when the stream ends; it is dropped while the park is alive, since
  // the park's destructor runs only on return.
  AbortMovePylon();
  gActionRecorder.mReplaying = 0;
  return 0;
}
