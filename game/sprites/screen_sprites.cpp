// Screen sprites: sprite sets, ".ESP" descriptions and the per-frame block lists of shown scripts.
#include "game/sprites/screen_sprites.h"

#include <cmath>
#include <cstring>

#include "base/bkw_theme.h"
#include "base/mod_flags.h"
#include "engine/scene/particle.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/thing.h"
#include "game/world/world.h"

// Keeps all sprite sets in one flat array and answers lookups by set and sprite number. A set is a
// range given by its first index and count, and its row here must match its ESP set number.
// ESP_GetSprite is the bounds-checked way in, on which the action, custom animation and particle
// lookups rely. Removing the sprites empties the array and the ranges together.
ESP_Group gESPGroups[ESP_SET_COUNT] = {
    {"kids", 0, 0},         {"kidsheads", 0, 0},  {"costumes", 0, 0},    {"costumeheads", 0, 0},
    {"entertainers", 0, 0}, {"handymen", 0, 0},   {"mechanics", 0, 0},   {"guards", 0, 0},
    {"researchers", 0, 0},  {"thoughts", 0, 0},   {"balloons", 0, 0},    {"litter", 0, 0},
    {"specialfx", 0, 0},    {"particles", 0, 0},
};
ESP_CSprite* gESPSprites[528] = {};
int32_t gESPSpriteCount = 0;
int32_t gESPTotalSprites = 0;
int32_t gESPDrawEnabled = 1;
int32_t gESPThirdPerson = 1;
int32_t gESPFirstPerson = 0;

// A bad index falls back to frame 0 instead of failing: index 40 in a file of 32 frames gives 0.
// The result can still be unusable for a null or empty file, which ESP_FrameOf then turns into a
// null pointer.
int64_t ESP_FrameRef(const CSpriteFileIO* file, int32_t index) {
  if (!file) return 0;
  return index >= 0 && index < file->mFrameCount ? index : 0;
}

SSpriteEngineData* ESP_FrameOf(const CSpriteFileIO* file, int64_t ref) {
  if (!file || !file->mFrames || ref < 0 || ref >= file->mFrameCount) return nullptr;
  return &file->mFrames[ref];
}

// The sprite owns its file, so frame pointers taken from it die with it.
ESP_CSprite::~ESP_CSprite() { delete spriteFile; }

// The double modulo wraps negative numbers too: -1 gives action 15 and 17 gives action 1.
int32_t ESP_CSprite::GetActionFrames(int32_t action) const { return actions[((action % 16) + 16) % 16].frameCount; }

// Stored program and action numbers are one-based, so a stored 0 comes out as -1, meaning none.
// With n outside 0 to 3 the outputs are left untouched, so the caller must set them beforehand.
void ESP_CSprite::GetCustomData(int32_t n, int32_t* type, int32_t* action, int32_t* a, int32_t* b) const {
  if (n < 0 || n > 3) return;
  *type = customs[n].program - 1;
  *action = customs[n].action - 1;
  *a = customs[n].a;
  *b = customs[n].b;
}

bool ESP_CSprite::ReadDescription(const uint8_t* data, size_t size) {
  // A short buffer is refused before any field changes, so a failed read keeps the previous
  // description.
  if (size < kESPFileSizeNoCustom) return false;
  hasFirstPerson = data[268];
  fileFlag = data[269];
  actionCount = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* r = data + 270 + 4 * i;
    actions[i] = {static_cast<uint16_t>(r[0] | r[1] << 8), r[2], r[3]};
    if (actions[i].frameCount != 0) ++actionCount;
  }
  customCount = 0;
  for (int i = 0; i < 4; ++i) {
    customs[i] = {};
    // The shorter file form has no custom block; its four entries stay zero and the custom count
    // ends at 0.
    if (size >= kESPFileSize) {
      const uint8_t* r = data + 334 + 4 * i;
      customs[i] = {r[0], r[1], static_cast<int8_t>(r[2]), static_cast<int8_t>(r[3])};
    }
    if (customs[i].program != 0) ++customCount;
  }
  return true;
}

ESP_CSprite* ESP_GetSprite(int32_t set, int32_t sprite) {
  if (set < 0 || set >= ESP_SET_COUNT || sprite < 0) return nullptr;
  // A sprite past its own set's end (a costume the data has no file for) is none: the index would
  // otherwise reach into the next set and dress the walker as another kind.
  int32_t usable = gESPGroups[set].count;
  // These extra sprites lie past the set's own count. ESP_GetNumberOfSprites leaves them out, so
  // ESP_GetRandomSpritesFrom does not pick them.
  if (gModBkwWorlds && kvl::gBkwThemeIsMod) {
    if (set == ESP_KIDS || set == ESP_KIDSHEADS) usable += kvl::gBkwExtraGuests[set];
    if (set == ESP_BALLOONS) usable += kvl::gBkwUmbrellaSprites;
  }
  if (sprite >= usable) return nullptr;
  const int32_t index = gESPGroups[set].first + sprite;
  if (index >= gESPSpriteCount || index >= kESPMaxSprites) return nullptr;
  return gESPSprites[index];
}

int32_t ESP_GetNumberOfSprites(int32_t set) { return set >= 0 && set < ESP_SET_COUNT ? gESPGroups[set].count : 0; }

namespace {
int32_t Rand() { return gWorld ? gWorld->GetRand() : 0; }
}  // namespace

int32_t ESP_GetRandomSpritesFrom(int32_t set) {
  const int32_t n = ESP_GetNumberOfSprites(set);
  // The number is drawn even for an empty set, so the world's random sequence advances equally
  // either way.
  const int32_t r = Rand() / 4;
  return n > 0 ? r % n : 0;
}

int32_t ESP_GetNumberOfCustomAnims(int32_t set, int32_t sprite) {
  const ESP_CSprite* s = ESP_GetSprite(set, sprite);
  return s ? s->customCount : 0;
}

int32_t ESP_GetRandomActionFrom(int32_t set, int32_t sprite) {
  const int32_t r = Rand() / 4;
  const ESP_CSprite* s = ESP_GetSprite(set, sprite);
  // Without a sprite or actions the number comes back unreduced, which GetActionFrames can take
  // because it wraps modulo 16.
  return s && s->actionCount ? r % s->actionCount : r;
}

// An entry packs sprite and action as sprite * 16 + action, so 37 is action 5 of sprite 2. Every
// failed lookup returns UntexturedParticle().
const SSpriteEngineData* ESP_GetParticleSprite(int32_t entry, int32_t frame, int32_t facing) {
  const ESP_Group& g = gESPGroups[ESP_PARTICLES];
  // The sign needs its own test, because -1 / 16 is 0 and would pass as the first sprite.
  if (entry < 0 || entry / 16 >= g.count) return UntexturedParticle();  // past the set: no frame
  const ESP_CSprite* s = ESP_GetSprite(ESP_PARTICLES, entry / 16);
  if (!s || !s->spriteFile) return UntexturedParticle();
  const ESP_Action& a = s->actions[entry % 16];
  // Each facing has its own run of frames: first frame 10, 4 frames a facing, facing 3 and frame 2
  // give 2 + 10 + 12 = 24. With no directions the facing is ignored.
  const int32_t index = frame + a.firstFrame + (a.directions != 0 ? (facing & 7) * a.frameCount : 0);
  const SSpriteEngineData* picture = ESP_FrameOf(s->spriteFile, ESP_FrameRef(s->spriteFile, index));
  return picture ? picture : UntexturedParticle();
}

void ESP_EnableSpriteDraw() { gESPDrawEnabled = 1; }
void ESP_DisableSpriteDraw() { gESPDrawEnabled = 0; }

// Sprite and frame pointers handed out earlier dangle after this, so users must drop them first.
// With the total at 0, ESP_GetSprite returns null for every request.
void ESP_RemoveSprites() {
  for (int32_t i = 0; i < gESPSpriteCount; ++i) {
    delete gESPSprites[i];
    gESPSprites[i] = nullptr;
  }
  gESPSpriteCount = gESPTotalSprites = 0;
  for (ESP_Group& g : gESPGroups) g.first = g.count = 0;
  kvl::BkwClearLooks();
}

int ESP_SwitchToFirstPersonSprites() { return ESP_SwitchSprites(0); }
int ESP_SwitchToThirdPersonSprites() { return ESP_SwitchSprites(1); }
