// Visitors on a world converted from the sibling game: their look, visitor type, gender and
// umbrella, each a pure function of the thing id and the world's tables, so a visitor keeps them
// across save and load without drawing from the world's generator. On every other world each call
// gives the plain answer.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CObject;
class CPeep;
class CPerson;

namespace kvl {

// The converted worlds are on and the current world is one of them.
bool BkwConvertedWorld();

// The hash step every choice below starts from.
uint32_t BkwMix(uint32_t x);
// A visitor's base hash.
uint32_t BkwVisitorHash(ThingId id);
// Pick class 0, 1 or 2 of a visitor.
int BkwPickClass(ThingId id);
// Looks in use: the count held at 32.
int BkwLooks();
// The converted world's look of a visitor, -1 when looks are off or none can be chosen.
int BkwChooseLook(ThingId id);
// The sprite a walker's script is spawned with: the chosen look for sprite set 0, its head for set
// 1, else the walker's own sprite.
int32_t BkwSpawnSprite(const CPeep& walker);
// The head sprite of a visitor's chosen look; false when the ordinary head applies.
bool BkwHeadSprite(const CPerson& visitor, uint32_t* head);

// The look position that decides generation and gender, -1 for none.
int BkwLookPosition(const CPerson& visitor);
// The visitor's converted-world type, -1 when it has none (the ordinary `PeepTypes` row applies).
int BkwVisitorType(const CPerson& visitor);
// Starting cash from the converted type, reusing the ordinary cash draw w; false without a type.
bool BkwStartingCash(const CPerson& visitor, uint32_t w, uint32_t* cash);
// Preferred excitement of the converted type; false without a type.
bool BkwPreferredExcitement(const CPerson& visitor, int32_t* excitement);
// The factor on a visitor's walking speed (1 without a converted type).
float BkwSpeedFactor(const CPerson& visitor);
// Rain does not favour indoor attractions while the visitor table is in use.
bool BkwIgnoresRain();

// 0 male, 1 female toilet by the ride type's file name; -1 for anything else.
int BkwToiletGender(const char16_t* fileName);
// 0 male, 1 female, -1 no gender.
int BkwVisitorGender(const CPerson& visitor);
// True when the visitor must not use this attraction: a toilet of the other gender in a park with
// toilets of both.
bool BkwRefusesToilet(const CPerson& visitor, CObject* attraction);

// Umbrellas are in use on this world.
bool BkwUmbrellasOn();
// The umbrella a visitor may get after using an attraction without appearance effect.
void BkwOfferUmbrella(CPerson& visitor, CObject* attraction);
// On leaving a ride: an umbrella carrier without a script gets its umbrella back. True when the
// visitor carries an umbrella (the balloon does not apply).
bool BkwUmbrellaOnUnload(CPerson& visitor);
// Places a carried umbrella at the drawn position; false when the balloon is drawn instead.
bool BkwPlaceUmbrella(CPerson& visitor, float x, float z);

}  // namespace kvl
