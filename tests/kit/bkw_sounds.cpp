#include "tests/kit/bkw_sounds.h"

namespace kvl::kit {

std::vector<uint8_t> BkwMp3Frames(int frames) {
  std::vector<uint8_t> out;
  for (int f = 0; f < frames; ++f) {
    // Sync, MPEG-2, Layer III, no CRC; 32 kbit/s at 22050 Hz; mono. Zero side information and main
    // data make a silent granule pair.
    const uint8_t header[4] = {0xFF, 0xF3, 0x40, 0xC0};
    out.insert(out.end(), header, header + 4);
    out.insert(out.end(), 100, 0);
  }
  return out;
}

BankSample BkwMusicSample(const std::string& name, int frames) {
  BankSample s;
  s.data = BkwMp3Frames(frames);
  s.rate = 22050;
  s.bits = 16;
  s.flags = 0x01;
  s.name = name;
  return s;
}

SfxMap BkwMusicMap(const std::vector<BkwMusicSound>& sounds) {
  MapEvent event;
  event.id = 1;
  for (const BkwMusicSound& entries : sounds) {
    MapSound sound;
    sound.volumeLow = sound.volumeHigh = 100;
    for (const auto& [number, length] : entries) sound.samples.push_back({number, 65535, length, 1});
    event.sounds.push_back(sound);
  }
  SfxMap map;
  map.records.push_back({0, {event}});
  return map;
}

}  // namespace kvl::kit
