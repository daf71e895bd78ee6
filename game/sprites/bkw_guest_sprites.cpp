// Loading a converted world's extra visitor and umbrella sprites and building their look tables.
#include "game/sprites/bkw_guest_sprites.h"

#include <algorithm>
#include <cstring>

#include "game/sprites/screen_sprites.h"
#include "host/content_overlays.h"

namespace kvl {

// In the order names are matched: the first tag a name begins with is its tag.
const BkwLookTag kBkwLookTags[16] = {
    {"SPR_BE", 0, 0, 1}, {"SPR_BI", 0, 0, 1}, {"SPR_CH", 0, 1, 0}, {"SPR_FR", 0, 0, 1},
    {"SPR_KI", 0, 1, 1}, {"SPR_SA", 0, 1, 1}, {"SPR_SU", 0, 1, 1}, {"SPR_TA", 0, 0, 0},
    {"SPR_BD", 0, 0, 1}, {"SPR_GB", 0, 1, 1}, {"SPR_GK", 0, 1, 1}, {"SPR_KB", 0, 0, 1},
    {"SPR_FA", 1, 0, 1}, {"SPR_MO", 1, 1, 1}, {"SPR_GM", 2, 1, 1}, {"SPR_GR", 2, 0, 1},
};

int32_t gBkwExtraGuests[2] = {};
int32_t gBkwUmbrellaSprites = 0;
int32_t gBkwLookCount = 0;
int8_t gBkwLookPick[kBkwMaxLooks] = {};
uint8_t gBkwLookKind[kBkwMaxLooks] = {};
int16_t gBkwHeadOf[kBkwMaxLooks] = {};
int8_t gBkwLookFemale[kBkwMaxLooks] = {};
int32_t gBkwUmbrellaRow[kBkwMaxLooks] = {};

namespace {

// The umbrella row each tag's bodies hold their umbrella at; 0 for the others.
int UmbrellaRowOf(int tag) {
  if (tag < 0) return 0;
  static const struct {
    const char* tag;
    int row;
  } kRows[] = {{"SPR_GB", 1}, {"SPR_GK", 2}, {"SPR_KB", 3}, {"SPR_FA", 4}, {"SPR_MO", 5}, {"SPR_GM", 8}, {"SPR_GR", 9}};
  // Rows are found by the tag's text, so kBkwLookTags can be reordered without touching them.
  for (const auto& r : kRows)
    if (!std::strcmp(r.tag, kBkwLookTags[tag].tag)) return r.row;
  return 0;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

int TagOfSprite(int32_t set, int32_t sprite) {
  const ESP_CSprite* s = ESP_GetSprite(set, sprite);
  return s ? BkwLookTagOf(s->name) : -1;
}

}  // namespace

// Drops everything up to the last separator, then compares without regard to case, in table order.
// For example kids/spr_gk01 leaves spr_gk01, which matches entry 10. A name shorter than the tag
// stops at its closing zero, so nothing past it is read.
int BkwLookTagOf(const char* name) {
  if (!name) return -1;
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == ':' || *p == '\\') base = p + 1;
  for (int t = 0; t < 16; ++t) {
    const char* tag = kBkwLookTags[t].tag;
    size_t i = 0;
    while (tag[i] && Upper(base[i]) == tag[i]) ++i;
    if (!tag[i]) return t;
  }
  return -1;
}

void BkwClearLooks() {
  gBkwExtraGuests[0] = gBkwExtraGuests[1] = 0;
  gBkwUmbrellaSprites = 0;
  gBkwLookCount = 0;
  for (int b = 0; b < kBkwMaxLooks; ++b) {
    gBkwLookPick[b] = 0;
    gBkwLookKind[b] = 0;
    // Here and for the gender 0 is a real value (head sprite 0, male), so none has to be -1.
    gBkwHeadOf[b] = -1;
    gBkwLookFemale[b] = -1;
    gBkwUmbrellaRow[b] = 0;
  }
}

// Run it after both sets are loaded and gBkwExtraGuests is filled in, since the counts come from
// there. Outside a converted world both counts are 0 and the loop gives each entry the values of
// BkwClearLooks.
void BkwBuildLooks() {
  const bool converted = gModBkwWorlds && gBkwThemeIsMod;
  const int bodies = converted ? std::min(kBkwMaxLooks, ESP_GetNumberOfSprites(ESP_KIDS) + gBkwExtraGuests[0]) : 0;
  const int heads = converted ? std::min(kBkwMaxLooks, ESP_GetNumberOfSprites(ESP_KIDSHEADS) + gBkwExtraGuests[1]) : 0;
  int headTag[kBkwMaxLooks];
  for (int h = 0; h < heads; ++h) headTag[h] = TagOfSprite(ESP_KIDSHEADS, h);
  gBkwLookCount = bodies;
  for (int b = 0; b < kBkwMaxLooks; ++b) {
    const int tag = b < bodies ? TagOfSprite(ESP_KIDS, b) : -1;
    gBkwUmbrellaRow[b] = UmbrellaRowOf(tag);
    gBkwHeadOf[b] = -1;
    if (tag < 0) {
      gBkwLookKind[b] = 0;
      gBkwLookFemale[b] = -1;
      gBkwLookPick[b] = 0;
      continue;
    }
    const BkwLookTag& t = kBkwLookTags[tag];
    gBkwLookKind[b] = static_cast<uint8_t>(t.kind);
    gBkwLookFemale[b] = t.female;
    // Pick is only a yes or no in the tag table: SPR_GM has it set and gets its kind, 2, while
    // SPR_CH has it clear and gets -1.
    gBkwLookPick[b] = t.pick ? t.kind : -1;
    // The first head with the body's tag wins; without one the -1 set above stays.
    for (int h = 0; h < heads; ++h)
      if (headTag[h] == tag) {
        gBkwHeadOf[b] = static_cast<int16_t>(h);
        break;
      }
  }
}

}  // namespace kvl
