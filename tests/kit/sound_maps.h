// A sound category's two map files made by tests: "<name>BANK.map", the banks it plays from, and
// "<name>SFX.map", its events, sounds, samples and branches; and the folder of global banks. Test
// support only.
//
//   kvl::kit::SfxMap sfx;
//   sfx.records.push_back({0x8, {{7, 1, 0, 0, {{.weight = 100, .samples = {{1, 65535, 500, 1}}}}}}});
//   kvl::kit::WriteSoundCategory(folder, "Rides", {{"banks\\rides", 0x04}}, sfx);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvl::kit {

struct MapBank {
  std::string text;     // the name as the map holds it, folder parts and all
  uint8_t flags = 0x04;  // 0x01/0x02/0x04 open kinds, 0x20 global, 0x40 droppable
};

struct MapSample {
  uint32_t number = 1;  // within its bank, from 1
  uint32_t threshold = 65535;
  uint32_t duration = 0;  // ms
  uint16_t bank = 1;      // position in the bank map, from 1; 0 none
};

struct MapBranch {
  uint32_t target = 1;  // position of a sound within the same event, from 1
  uint8_t low = 0, high = 100;
};

struct MapSound {
  uint8_t volumeLow = 127, volumeHigh = 127;
  int8_t pitchLow = 0, pitchHigh = 0;
  uint16_t delayLow = 0, delayHigh = 0;
  uint16_t parameter1 = 0, controls1 = 0, parameter2 = 0, controls2 = 0;
  uint32_t weight = 1;  // written as given: a running total when the map's weight form is 0
  float distance = 100.0f;
  std::vector<MapSample> samples{};
  std::vector<MapBranch> branches{};
};

struct MapEvent {
  uint32_t id = 1;
  uint32_t priority = 1;
  uint16_t flags = 0;
  uint16_t parameter = 0;
  std::vector<MapSound> sounds;
};

struct MapRecord {
  uint16_t volumeMask = 0;
  std::vector<MapEvent> events;
};

struct SfxMap {
  uint32_t weightForm = 1;  // 0: the sounds' weights are running totals within each event
  std::vector<MapRecord> records;
  bool wrongIdentifier = false;
  std::vector<uint8_t> Bytes() const;
};

std::vector<uint8_t> BankMapBytes(const std::vector<MapBank>& banks, bool wrongIdentifier = false);

// The name of a bank's file: the bank text after its last backslash, then "HD.sdt".
std::string BankFileName(const std::string& text);

// Writes "<name>BANK.map" (none when banks is empty) and "<name>SFX.map" into the folder.
void WriteSoundCategory(const std::filesystem::path& folder, const std::string& name,
                        const std::vector<MapBank>& banks, const SfxMap& sfx);

// A category exercising every kind of event instance, all on bank 1 (samples 1 to 4, 500 ms):
//   1 one-shot, 2 sounds x 2 samples; 2 looping; 3 linear sentence of 3 sounds; 4 branching
//   sentence on parameter 5 (its first sound branches to sound 2 for 0-49, sound 3 for 50-100);
//   5 shuffle sentence of 8 sounds; 6 one-shot sentence, 2 sounds, delays 1000-3000 ms.
SfxMap EventKindsMap();

// The folder global banks (flag 0x20) are read from: "Global" under the sound data's folder.
std::filesystem::path GlobalBankFolder(const std::filesystem::path& soundFolder);

}  // namespace kvl::kit
