// What a world converted from the sibling game brings beyond the game's own balance files: visitor
// generations that feel the weather, litter-bin limits, umbrellas, a lake for a boat ride and
// features standing outside the park, read from five small files in the level's folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/maths.h"

class CThing;

namespace kvl {

struct BkwPeepType {
  int32_t preferredExcitement = 0, startingCash = 0, boredomThreshold = 0, generation = -1;
  float speedMultiplier = 0;
  uint8_t flags = 0;  // 1 generation given, 2 speed multiplier given
};

struct BkwPeeps {
  uint8_t loaded = 0;
  int32_t typeCount = 0;
  BkwPeepType types[32];
  int32_t startingCashSpread = -1;
  int32_t weatherPeriod = 0;
  float happiness[3][4] = {}, thirst[3][4] = {}, hunger[3][4] = {};  // generation, weather kind
  int32_t heatwaveThreshold = 101;
  int32_t generationCounts[3] = {};
  int32_t generationLists[3][32] = {};
};

struct BkwBins {
  uint8_t loaded = 0;
  int32_t capacity = 20, dirty = 15, fireRisk = 5;
};

struct BkwUmbrellaTable {
  uint8_t loaded = 0;
  int32_t shopCount = 0;
  int32_t shops[16] = {};
  int32_t umbrellaModifier = 0;
  int32_t balloonDiscardModifier = 100;
  float scalingFactor = 1.0f;
  float cameraAdjust[3] = {};
  float spriteHeights[10] = {};
  uint32_t spriteHeightMask = 0;
  float firstPersonHeights[10] = {};
  float firstPersonCentres[10][2] = {};
  float handAngles[10] = {};
  float handDistances[10] = {};
  uint8_t spriteFlags[10] = {};
  float handRing[10][8][2] = {};
};

struct BkwOutsideTable {
  int32_t count = 0;
  uint16_t ids[16] = {};
};

enum BkwWeatherKind : int { BKW_HEATWAVE = 0, BKW_RAIN = 1, BKW_STORM = 2, BKW_SNOW = 3 };

extern BkwPeeps gBkwPeeps;
extern BkwBins gBkwBins;
extern BkwUmbrellaTable gBkwUmbrellas;
extern BkwOutsideTable gBkwOutside;

// The readers of the five files' texts; each resets its table first.
void BkwParsePeeps(const char* text, size_t length, BkwPeeps& peeps);
void BkwParseBins(const char* text, size_t length, BkwBins& bins);
void BkwParseUmbrellas(const char* text, size_t length, BkwUmbrellaTable& table);
struct BkwLake;
void BkwParseLake(const char* text, size_t length, BkwLake& lake);
void BkwParseOutside(const char* text, size_t length, BkwOutsideTable& table);

// Resets the tables, installs the hooks and, with converted worlds switched on, reads the peeps,
// bins, umbrellas and lake files of a level folder (a game path).
void BkwSetupLevel(const char* levelFolder);
// With converted worlds switched on: reads the outside file and places its features.
void BkwSetupOutside(const char* levelFolder);
// Makes the listed features outside the park; the number placed.
int BkwPlaceOutside(const uint16_t* ids, int count);
// The daily weather update of the visitors.
void BkwGenerationsNewDay();
// The park calendar's new-day hook; set-up installs BkwGenerationsNewDay (null before).
extern void (*gBkwNewDay)();
// The umbrella sprite script of a visitor taking one; 0 when none.
int32_t BkwSpawnUmbrella(CThing* visitor);
// Days since the first day of year 1 (month 0 to 11, year counted from 1900).
int32_t BkwParkDayNumber(int dayOfMonth, int month, int yearsSince1900);

uint32_t BkwHash(uint32_t id, uint32_t key);
uint32_t BkwHash2(uint32_t h);
uint32_t BkwHash3(uint32_t v);

extern int32_t (*gBkwUmbrellaSpawn)(CThing* visitor);
// The screen sprites' third-person switch (0 while first-person pictures are shown) and the camera's
// eye position, installed by set-up for placing a carried umbrella; null before.
extern const int32_t* gBkwThirdPersonAt;
extern const s3DPoint* gBkwCameraAt;

namespace detail {
bool PeepEqual(const char* text, size_t length, const char* literal);
}  // namespace detail

}  // namespace kvl
