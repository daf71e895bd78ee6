// What the converted-world extras and visitors read of subsystems not built yet: a visitor's mood,
// thirst, hunger, look and umbrella, the weather, the park's date, the extra guest looks with their
// heads, genders and umbrella rows, the view and camera, and the umbrella sprite. Each is a plain
// record the tests fill.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

namespace kvl {

struct BkwVisitorStandin {
  int32_t happiness = 50, thirst = 0, hunger = 0;
  bool lookOverride = false;
  int32_t lookIndex = -1;
  int32_t umbrella = 0;  // 256 while the visitor carries an umbrella
};
// The fields of a visitor thing (made with their defaults on first use).
BkwVisitorStandin& BkwVisitorFields(ThingId visitor);
void BkwVisitorFieldsClear();

struct BkwWeatherStandin {
  bool storm = false;
  float precipitation = 0;
  bool snow = false;  // the engine's precipitation is snow
  int32_t quality = 50;
};
extern BkwWeatherStandin gBkwWeatherNow;

// The park calendar's date: day of month, month 0 to 11, years since 1900.
struct BkwDateStandin {
  int day = 1, month = 0, year = 100;
};
extern BkwDateStandin gBkwParkDate;

// Extra guest looks: how many are loaded, and each look's pick and kind.
extern int32_t gBkwExtraGuests, gBkwLookCount;
extern int32_t gBkwLookPick[64], gBkwLookKind[64];
// Per look: its head sprite, its gender (0 male, 1 female) and its umbrella row; -1 for none.
extern int32_t gBkwHeadOf[64], gBkwLookFemale[64], gBkwUmbrellaRow[64];
// The view's third-person marker (0 while the view is third person) and the camera position; null
// while the shell does not know them.
extern const int32_t* gBkwThirdPersonAt;
extern const float* gBkwCameraAt;

// Umbrella sprites: how many are loaded, the sprite count of set 10 and the umbrella's variants.
extern int32_t gBkwUmbrellaSprites, gBkwSet10Sprites, gBkwUmbrellaVariants;
// The umbrella script as started (set, sprite, variant) and its float variable 8; the handle given.
struct BkwUmbrellaScriptStandin {
  int32_t spawns = 0, sprite = -1, variant = -1;
  float scale = 0;
  int32_t nextHandle = 1;
};
extern BkwUmbrellaScriptStandin gBkwUmbrellaScript;
int32_t BkwSpawnUmbrellaScript(int32_t sprite, int32_t variant, float scale);

}  // namespace kvl
