/*
 * Walks a sound map from its header to its last byte and, once that succeeds, overwrites the two
 * volume bytes of each sound under one event. The walk uses no stored offsets, so a table's place
 * is known only by adding up what lies before it: the categories, then per category its events,
 * then per event its sounds followed by their samples. One cursor carries that sum through the
 * nested loops, and writing waits until the layout and the old volumes have both been checked.
 */
#include "assets/bkw_copy/bkw_sfx.h"

namespace kvl::assets {

namespace {

constexpr uint64_t kHeader = 28;
constexpr uint64_t kCategory = 24;
constexpr uint64_t kEvent = 20;
constexpr uint64_t kSound = 42;
constexpr uint64_t kSampleEntry = 16;
constexpr uint64_t kOtherEntry = 8;

uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

bool Refuse(std::string& error, const std::string& message) {
  error = message;
  return false;
}

}  // namespace

bool PatchBkwSfxVolume(std::vector<uint8_t>& map, const BkwSfxVolumePatch& patch, std::string& error) {
  const uint64_t size = map.size();
  const uint8_t* bytes = map.data();
  if (size < kHeader) return Refuse(error, "the map is shorter than its header");
  const uint64_t categories = Le32(bytes + 24);
  if (categories * kCategory > size - kHeader) return Refuse(error, "the map ends inside its categories");

  // The counts are widened to 64 bits, so the size products below cannot wrap, and at never passes
  // size, so size - at cannot drop below zero. With one category, one event and one sound that has
  // a single 16-byte sample entry, the cursor goes 28, 52, 72, 114, 130; the sound lies at 72 and
  // its volumes at 84 and 85.
  uint64_t at = kHeader + categories * kCategory;
  uint32_t found = 0;
  std::vector<uint64_t> sounds;  // where each sound record of the patched event lies
  for (uint64_t c = 0; c < categories; ++c) {
    const uint64_t events = Le32(bytes + kHeader + c * kCategory);
    if (events * kEvent > size - at)
      return Refuse(error, "the map ends inside category " + std::to_string(c) + "'s events");
    const uint64_t eventTable = at;
    at += events * kEvent;
    for (uint64_t e = 0; e < events; ++e) {
      const uint8_t* event = bytes + eventTable + e * kEvent;
      const uint32_t id = Le32(event);
      const uint64_t count = Le32(event + 4);
      if (count * kSound > size - at)
        return Refuse(error, "the map ends inside event " + std::to_string(id) + "'s sounds");
      const uint64_t soundTable = at;
      at += count * kSound;
      if (id == patch.event) {
        // Counts events rather than sounds, so an id that occurs twice is noticed even when one of
        // the two has no sounds.
        ++found;
        for (uint64_t s = 0; s < count; ++s) sounds.push_back(soundTable + s * kSound);
      }
      for (uint64_t s = 0; s < count; ++s) {
        const uint8_t* sound = bytes + soundTable + s * kSound;
        const uint64_t samples = uint64_t{Le16(sound)} * kSampleEntry + uint64_t{Le32(sound + 4)} * kOtherEntry;
        if (samples > size - at)
          return Refuse(error, "the map ends inside event " + std::to_string(id) + "'s samples");
        at += samples;
      }
    }
  }
  if (at != size) return Refuse(error, std::to_string(size - at) + " bytes follow the map's last sound");

  const std::string event = "event " + std::to_string(patch.event);
  if (found == 0) return Refuse(error, event + " is not in the map");
  if (found > 1) return Refuse(error, event + " is in the map " + std::to_string(found) + " times");
  if (sounds.empty()) return Refuse(error, event + " has no sounds");
  for (uint64_t sound : sounds) {
    const uint8_t low = bytes[sound + 12];
    const uint8_t high = bytes[sound + 13];
    if (low != patch.from || high != patch.from)
      return Refuse(error, event + " has volumes " + std::to_string(low) + ".." + std::to_string(high) + ", not " +
                               std::to_string(patch.from));
  }
  for (uint64_t sound : sounds) {
    map[sound + 12] = patch.to;
    map[sound + 13] = patch.to;
  }
  return true;
}

}  // namespace kvl::assets
