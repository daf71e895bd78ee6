// Screen-sprite and particle data made by tests: ".ESP" sprite descriptions, ".plb" particle
// libraries and ".omp" scenery object files. The same calls always render the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::kit {

struct EspAction {
  uint16_t firstFrame = 0;
  uint8_t frameCount = 0;
  uint8_t directions = 0;
};
struct EspCustom {
  uint8_t programPlusOne = 0;  // 0 none
  uint8_t actionPlusOne = 0;
  int8_t a = 0;
  int8_t b = 0;
};
struct EspDescription {
  uint8_t hasFirstPerson = 0;
  uint8_t fileFlag = 0;
  std::array<EspAction, 16> actions{};
  bool withCustom = true;  // without it the file ends after the actions (334 bytes)
  std::array<EspCustom, 4> customs{};
};
std::string EspFile(const EspDescription& d);

// A library: each type is its raw record image (320 bytes for emitters, 104 for effecters unless the
// test wants another record size).
struct PlbLibrary {
  std::vector<std::string> emitters;
  std::vector<std::string> effecters;
  int32_t emitterRecordSize = 320;
  int32_t effecterRecordSize = 104;
  int32_t wordA = 10;
  int32_t wordB = 0;
};
std::string PlbFile(const PlbLibrary& lib);

// Scenery records of 15 words, written big-endian into records of `recordSize` bytes.
std::string OmpFile(const std::vector<std::array<int32_t, 15>>& records, int32_t recordSize = 60);

}  // namespace kvl::kit
