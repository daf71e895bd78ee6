/*
 * Keeps one process-wide copy of each record in the header: visitor fields in a map keyed by thing
 * id, the rest as plain globals. Values stay until overwritten, and clearing the visitors leaves
 * the other globals as they are.
 */
#include "game/world/bkw_extras_standin.h"

#include <map>

namespace kvl {

namespace {
std::map<ThingId, BkwVisitorStandin>& Visitors() {
  static std::map<ThingId, BkwVisitorStandin> visitors;
  return visitors;
}
}  // namespace

// Looking up an unknown id inserts a default record, so even a read adds one. The reference lasts
// until BkwVisitorFieldsClear.
BkwVisitorStandin& BkwVisitorFields(ThingId visitor) { return Visitors()[visitor]; }
void BkwVisitorFieldsClear() { Visitors().clear(); }

BkwWeatherStandin gBkwWeatherNow;
BkwDateStandin gBkwParkDate;
int32_t gBkwExtraGuests = 0, gBkwLookCount = 0;
int32_t gBkwLookPick[64] = {}, gBkwLookKind[64] = {};
int32_t gBkwHeadOf[64], gBkwLookFemale[64], gBkwUmbrellaRow[64];
const int32_t* gBkwThirdPersonAt = nullptr;
const float* gBkwCameraAt = nullptr;

namespace {
// The per-look tables start with no head, gender or umbrella row.
const bool kLooksCleared = [] {
  // Static arrays start at 0, which would read as male in the gender table, so -1 is written at
  // start-up.
  for (int i = 0; i < 64; ++i) gBkwHeadOf[i] = gBkwLookFemale[i] = gBkwUmbrellaRow[i] = -1;
  return true;
}();
}  // namespace
int32_t gBkwUmbrellaSprites = 0, gBkwSet10Sprites = 0, gBkwUmbrellaVariants = 0;
BkwUmbrellaScriptStandin gBkwUmbrellaScript;

int32_t BkwSpawnUmbrellaScript(int32_t sprite, int32_t variant, float scale) {
  ++gBkwUmbrellaScript.spawns;
  gBkwUmbrellaScript.sprite = sprite;
  gBkwUmbrellaScript.variant = variant;
  gBkwUmbrellaScript.scale = scale;
  // Counting starts at 1, which keeps 0 free to mean no umbrella script.
  return gBkwUmbrellaScript.nextHandle++;
}

}  // namespace kvl
