// The extra visitor and umbrella sprites of a converted sibling-game world, loaded from the theme's
// own folders right after the sets they extend, and the look tables built from the visitors' names:
// each body's kind, gender, pick class, head and umbrella row.
#pragma once

#include <cstdint>

class CKVBaseResource;

namespace kvl {

constexpr int kBkwMaxLooks = 32;

struct BkwLookTag {
  const char* tag;
  int8_t kind, female, pick;
};
extern const BkwLookTag kBkwLookTags[16];

// Extra sprites loaded after set 0 (bodies) and set 1 (heads); 0 outside converted worlds.
extern int32_t gBkwExtraGuests[2];
// Umbrella sprites loaded after set 10.
extern int32_t gBkwUmbrellaSprites;
// The looks: one per body of set 0 (at most 32), 0 outside converted worlds.
extern int32_t gBkwLookCount;
extern int8_t gBkwLookPick[kBkwMaxLooks];    // pick class 0 to 2, -1 never picked
extern uint8_t gBkwLookKind[kBkwMaxLooks];   // generation 0 to 2
extern int16_t gBkwHeadOf[kBkwMaxLooks];     // head sprite of set 1, -1 none
extern int8_t gBkwLookFemale[kBkwMaxLooks];  // 0 male, 1 female, -1 no gender
extern int32_t gBkwUmbrellaRow[kBkwMaxLooks];

// The tag a sprite name begins with (after its last separator), -1 for none.
int BkwLookTagOf(const char* spriteName);
// Empties the tables (sprites removed, or a world that is not converted).
void BkwClearLooks();
// Builds the look tables from the bodies and heads loaded so far.
void BkwBuildLooks();

}  // namespace kvl

// Loads the sprites of the current theme's folder only, sorted by name; the number loaded.
int32_t ESP_FindBkwExtraGuests(CKVBaseResource& resource, const char* folder);
