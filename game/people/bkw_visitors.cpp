/*
 * Gives visitors on a converted world their look, type, gender and umbrella by hashing the thing
 * id and indexing the world's tables. The look comes first: type and gender are read at its
 * position, and cash, excitement and speed follow from the type. Where the world or its table is
 * not in use, the choices come out as -1, false, a factor of 1 or the walker's own sprite, and the
 * caller keeps its ordinary behaviour. Umbrella state lives in the visitor's balloon life and
 * script fields, so a visitor has either a balloon or an umbrella.
 */
#include "game/people/bkw_visitors.h"

#include <cmath>

#include "game/economy/object.h"
#include "game/people/person.h"
#include "game/sprites/bkw_guest_sprites.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/bkw_extras.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

namespace kvl {

namespace {

constexpr int kMaxLooks = kBkwMaxLooks;
// A marker kept in mRemainingBalloonLife: a life equal to it means the visitor carries an
// umbrella.
constexpr uint32_t kUmbrella = CPerson::kUmbrellaLife;

bool PeepsInUse() { return BkwConvertedWorld() && gBkwPeeps.loaded; }

// The look position for a look index or sprite: valid when it names a look of the tables.
bool IsLook(int pos) { return pos >= 0 && pos < BkwLooks(); }

// Gives null for a dead thing or another model too, so a walk along the object list ends at the
// first such link.
CObject* ObjectOf(ThingId id) {
  CThing* thing = GetThing(id);
  return thing && !thing->mDead && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

char Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char>(c - u'A' + 'a') : static_cast<char>(c); }

bool Separator(char16_t c) { return c == u'/' || c == u':' || c == u'\\'; }

}  // namespace

bool BkwConvertedWorld() { return gModBkwWorlds && gBkwThemeIsMod; }

// Each step can be undone, so different inputs give different results. Zero stays zero, so callers
// mix a constant into the id first. Changing a number here would change the choices for visitors
// in existing saves, since they are worked out again from the id.
uint32_t BkwMix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

uint32_t BkwVisitorHash(ThingId id) { return BkwMix(uint32_t{id} ^ 0x9e3779b9u); }

int BkwPickClass(ThingId id) {
  const uint32_t h = BkwVisitorHash(id) % 100u;
  // Remainders 0 to 69 give class 0, 70 to 89 class 1 and 90 to 99 class 2, a split of 70, 20 and
  // 10 percent.
  return h < 70 ? 0 : h < 90 ? 1 : 2;
}

int BkwLooks() { return gBkwLookCount < 0 ? 0 : gBkwLookCount > kMaxLooks ? kMaxLooks : gBkwLookCount; }

int BkwChooseLook(ThingId id) {
  if (!BkwConvertedWorld() || gBkwExtraGuests[ESP_KIDS] <= 0) return -1;
  const int looks = BkwLooks();
  auto count = [&](int g) {
    int n = 0;
    for (int i = 0; i < looks; ++i) n += gBkwLookPick[i] == g;
    return n;
  };
  int g = BkwPickClass(id), n = count(g);
  // A class without looks falls back to class 0, and if that is empty too there is no look.
  if (n == 0) g = 0, n = count(0);
  if (n == 0) return -1;
  // A second constant keeps the pick within the class apart from the draw that chose the class.
  int k = static_cast<int>(BkwMix(BkwVisitorHash(id) ^ 0x68e31da4u) % static_cast<uint32_t>(n));
  // Counts k down over the looks of class g only. With k at 2 and matches at positions 0, 2 and 3,
  // position 3 is returned.
  for (int i = 0; i < looks; ++i)
    if (gBkwLookPick[i] == g && k-- == 0) return i;
  return -1;
}

int32_t BkwSpawnSprite(const CPeep& walker) {
  const int32_t own = static_cast<int32_t>(walker.mSpriteID);
  if (walker.mModel != CThing::MODEL_PERSON || (walker.mESPSprite != ESP_KIDS && walker.mESPSprite != ESP_KIDSHEADS))
    return own;
  const int look = BkwChooseLook(walker.mId);
  if (look < 0) return own;
  if (walker.mESPSprite == ESP_KIDS) return look;
  // A look without a head keeps the walker's own sprite.
  return gBkwHeadOf[look] >= 0 ? gBkwHeadOf[look] : own;
}

bool BkwHeadSprite(const CPerson& visitor, uint32_t* head) {
  // Costumed visitors keep the ordinary head when costume heads are loaded.
  if (visitor.mESPSprite == ESP_COSTUMES && ESP_GetNumberOfSprites(ESP_COSTUMEHEADS) > 0) return false;
  const int look = BkwChooseLook(visitor.mId);
  if (look < 0 || gBkwHeadOf[look] < 0) return false;
  *head = static_cast<uint32_t>(gBkwHeadOf[look]);
  return true;
}

int BkwLookPosition(const CPerson& visitor) {
  // With extra guest sprites the look comes from the id; without them the visitor's own sprite
  // number is the position. It may lie past the tables, so callers test it with IsLook.
  if (gBkwExtraGuests[ESP_KIDS] > 0) return BkwChooseLook(visitor.mId);
  const int32_t sprite = static_cast<int32_t>(visitor.mSpriteID);
  return visitor.mESPSprite == ESP_KIDS && sprite >= 0 ? sprite : -1;
}

int BkwVisitorType(const CPerson& visitor) {
  if (!PeepsInUse()) return -1;
  const int pos = BkwLookPosition(visitor);
  // Without a valid look the type is drawn from list 0; a look whose kind is outside 0 to 2 gives
  // no type.
  int g = 0;
  if (IsLook(pos)) {
    g = gBkwLookKind[pos];
    if (g < 0 || g >= 3) return -1;
  }
  const int32_t n = gBkwPeeps.generationCounts[g];
  if (n <= 0 || n > 32) return -1;
  const uint32_t k = BkwMix(BkwVisitorHash(visitor.mId) ^ 0x2545f491u) % static_cast<uint32_t>(n);
  const int32_t type = gBkwPeeps.generationLists[g][k];
  // A list from outside may name a type the table does not hold.
  if (type < 0 || type >= gBkwPeeps.typeCount || type >= 32) return -1;
  return type;
}

bool BkwStartingCash(const CPerson& visitor, uint32_t w, uint32_t* cash) {
  const int type = BkwVisitorType(visitor);
  if (type < 0) return false;
  // A negative spread in the table means the ordinary setting applies.
  const int32_t v =
      gBkwPeeps.startingCashSpread >= 0 ? gBkwPeeps.startingCashSpread : PeepInfoValue("StartingCashVarPc");
  const uint32_t range = static_cast<uint32_t>(2 * v + 1);
  const int32_t spread = range ? static_cast<int32_t>(w % range) : 0;
  // The factor runs from 100 - v to 100 + v percent. With v at 10 and w at 25 the range is 21 and
  // the spread 4, so 1000 becomes 1000 * 94 / 100 = 940. The product is 64 bits wide and is then
  // held to the unsigned 32-bit range.
  const int64_t c = int64_t{gBkwPeeps.types[type].startingCash} * (100 + spread - v) / 100;
  *cash = c < 0 ? 0u : c > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
  return true;
}

bool BkwPreferredExcitement(const CPerson& visitor, int32_t* excitement) {
  const int type = BkwVisitorType(visitor);
  // Only the low byte of the type's value is handed out, so the result lies in 0 to 255.
  if (type < 0) return false;
  *excitement = gBkwPeeps.types[type].preferredExcitement & 0xFF;
  return true;
}

float BkwSpeedFactor(const CPerson& visitor) {
  const int type = BkwVisitorType(visitor);
  return type < 0 ? 1.0f : gBkwPeeps.types[type].speedMultiplier;
}

bool BkwIgnoresRain() { return PeepsInUse(); }

// Strips trailing separators, then a .wad ending, then all up to the last separator, ignoring
// case. "rides/MToilet.wad" leaves "MToilet" and gives 0, while "ftoilet" gives 1.
int BkwToiletGender(const char16_t* name) {
  if (!name) return -1;
  size_t end = 0;
  while (name[end]) ++end;
  while (end > 0 && Separator(name[end - 1])) --end;
  if (end >= 4 && name[end - 4] == u'.' && Lower(name[end - 3]) == 'w' && Lower(name[end - 2]) == 'a' &&
      Lower(name[end - 1]) == 'd')
    end -= 4;
  size_t start = end;
  while (start > 0 && !Separator(name[start - 1])) --start;
  // The exact length keeps the reads below inside the name and rejects longer names that merely
  // contain the word.
  if (end - start != 7) return -1;
  static const char kTail[] = "toilet";
  for (size_t i = 0; i < 6; ++i)
    if (Lower(name[start + 1 + i]) != kTail[i]) return -1;
  const char first = Lower(name[start]);
  return first == 'm' ? 0 : first == 'f' ? 1 : -1;
}

namespace {
int AttractionGender(const CObject& object) {
  char16_t name[260];
  object.GetFileName(name, 260);
  return BkwToiletGender(name);
}
}  // namespace

int BkwVisitorGender(const CPerson& visitor) {
  const int pos = BkwLookPosition(visitor);
  // A negative entry marks a look without gender, and such a visitor is never refused a toilet.
  if (!IsLook(pos) || gBkwLookFemale[pos] < 0) return -1;
  return gBkwLookFemale[pos] ? 1 : 0;
}

bool BkwRefusesToilet(const CPerson& visitor, CObject* attraction) {
  if (!attraction || !gWorld || !BkwConvertedWorld()) return false;
  const int toilet = AttractionGender(*attraction);
  if (toilet < 0) return false;
  const int gender = BkwVisitorGender(visitor);
  if (gender < 0 || gender == toilet) return false;
  // Only a park with toilets of both genders keeps them apart.
  bool own = false;
  // The step limit ends the walk even if the object list loops.
  int steps = 0;
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps)
    if (AttractionGender(*o) == gender) {
      own = true;
      break;
    }
  return own;
}

bool BkwUmbrellasOn() { return BkwConvertedWorld() && gBkwUmbrellas.loaded && gBkwUmbrellaSprites > 0; }

void BkwOfferUmbrella(CPerson& visitor, CObject* attraction) {
  if (!attraction || !BkwUmbrellasOn() || visitor.mBalloonScript) return;
  // Held to 0 to 16 so the loop stays inside the shop list.
  const int32_t n = gBkwUmbrellas.shopCount < 0 ? 0 : gBkwUmbrellas.shopCount > 16 ? 16 : gBkwUmbrellas.shopCount;
  bool listed = false;
  for (int32_t i = 0; i < n; ++i) listed |= gBkwUmbrellas.shops[i] == attraction->mId;
  if (!listed) return;
  uint32_t& life = visitor.mRemainingBalloonLife;
  // An empty-handed visitor takes the umbrella at once. Only the life is marked here; the script
  // is spawned later by BkwUmbrellaOnUnload.
  if (life == 0 || life == kUmbrella) {
    life = kUmbrella;
    return;
  }
  // Decides whether a remaining balloon life gives way. A modifier of 30 accepts remainders 0 to
  // 29. The draw uses only the id, so a visitor gets the same number at each shop and visit.
  const uint32_t u = BkwMix(BkwMix(uint32_t{visitor.mId} ^ 0x85ebca6bu) ^ 0x27d4eb2fu);
  if (static_cast<int32_t>(u % 100u) < gBkwUmbrellas.balloonDiscardModifier) life = kUmbrella;
}

bool BkwUmbrellaOnUnload(CPerson& visitor) {
  if (visitor.mRemainingBalloonLife != kUmbrella || !BkwUmbrellasOn()) return false;
  // The spawn hook may be unset. The answer is still true, so the caller leaves the balloon alone.
  if (!visitor.mBalloonScript && gBkwUmbrellaSpawn) visitor.mBalloonScript = gBkwUmbrellaSpawn(&visitor);
  return true;
}

bool BkwPlaceUmbrella(CPerson& visitor, float x, float z) {
  if (!visitor.mBalloonScript || visitor.mRemainingBalloonLife != kUmbrella || !BkwUmbrellasOn()) return false;
  const BkwUmbrellaTable& u = gBkwUmbrellas;
  int look = gBkwExtraGuests[ESP_KIDS] > 0    ? BkwChooseLook(visitor.mId)
             : visitor.mESPSprite == ESP_KIDS ? static_cast<int32_t>(visitor.mSpriteID)
                                              : -1;
  if (!IsLook(look)) look = -1;
  const int own = look >= 0 ? gBkwUmbrellaRow[look] : -1;
  const bool ownRow = own >= 0 && own <= 9;
  // Stored before the two placements part, so both record the drawn position.
  visitor.mLastPosX = x;
  visitor.mLastPosY = z;
  if (gBkwThirdPersonAt && *gBkwThirdPersonAt == 0) {
    // The visitor's own row is used if its flags are 31, else row 0 under the same test; if
    // neither passes, the camera placement below is used.
    const int row = ownRow && u.spriteFlags[own] == 31 ? own : u.spriteFlags[0] == 31 ? 0 : -1;
    if (row >= 0) {
      // A full turn is 2048, split into eight directions of 256. Adding 128 rounds to the nearest
      // one: 1919 gives 7 and 1920 wraps to 0.
      const uint32_t dir = ((visitor.mSpriteAngle + 128u) % 2048u) >> 8;
      SCR_SetScriptPosition(visitor.mBalloonScript, x + u.handRing[row][dir][0], u.firstPersonHeights[row],
                            z + u.handRing[row][dir][1], 0);
      return true;
    }
  }
  const int row = ownRow ? own : 0;
  // Used when neither the visitor's row nor row 0 has its bit in the height mask; it equals a
  // table height of 5.7.
  float h = 2.565f;
  if (u.spriteHeightMask & (1u << row))
    h = 0.45f * u.spriteHeights[row];
  else if (u.spriteHeightMask & 1u)
    h = 0.45f * u.spriteHeights[0];
  float px = x, pz = z;
  if (gBkwCameraAt) {
    const float dx = gBkwCameraAt->x - px, dy = gBkwCameraAt->y - h, dz = gBkwCameraAt->z - pz;
    // Shifts the umbrella towards the camera along the unit vector, scaled per axis. A camera 3
    // away in x and 4 in z gives d = 5 and shares of 0.6 and 0.8. The test on d avoids dividing by
    // zero.
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > 0) {
      px += u.cameraAdjust[0] * dx / d;
      h += u.cameraAdjust[1] * dy / d;
      pz += u.cameraAdjust[2] * dz / d;
    }
  }
  SCR_SetScriptPosition(visitor.mBalloonScript, px, h, pz, 0);
  return true;
}

}  // namespace kvl
