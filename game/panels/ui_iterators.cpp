// The world keeps its used-thing list newest first; the kinds kept there are walked in creation
// order (oldest first), so forward steps go towards the list's head. The staff lists are walked as
// the world links them, newest member first.
#include "game/panels/ui_iterators.h"

#include "game/economy/object.h"
#include "game/panels/ui_main.h"
#include "game/rides/ride_db.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t kIterStaffKinds = UI_ITER_HANDYMEN | UI_ITER_MECHANICS | UI_ITER_GUARDS | UI_ITER_ENTERTAINERS |
                                 UI_ITER_RESEARCHERS;

ThingId StaffHead(uint32_t type) {
  if (!gWorld) return 0;
  switch (type) {
    case UI_ITER_HANDYMEN: return gWorld->mFirstHandyman;
    case UI_ITER_MECHANICS: return gWorld->mFirstMechanic;
    case UI_ITER_GUARDS: return gWorld->mFirstGuard;
    case UI_ITER_ENTERTAINERS: return gWorld->mFirstEntertainer;
    case UI_ITER_RESEARCHERS: return gWorld->mFirstResearcher;
    default: return 0;
  }
}

uint8_t StaffModel(uint32_t type) {
  switch (type) {
    case UI_ITER_HANDYMEN: return CThing::MODEL_HANDYMAN;
    case UI_ITER_MECHANICS: return CThing::MODEL_MECHANIC;
    case UI_ITER_GUARDS: return CThing::MODEL_GUARD;
    case UI_ITER_ENTERTAINERS: return CThing::MODEL_ENTERTAINER;
    case UI_ITER_RESEARCHERS: return CThing::MODEL_RESEARCHER;
    default: return 0;
  }
}

// The ride type's values the kinds are told apart by; a type the database lacks reads 0.
struct TypeFacts {
  int32_t category = 0, upgradesId = 0, upgradeType = 0;
};
TypeFacts FactsOf(const CObject* object) {
  TypeFacts f;
  if (const RideInfo* info = gRideDatabase.GetRideInfo(object->mId)) {
    f.category = UIMain_TypeCategory(info);
    f.upgradesId = info->mBalance.Int("AddOn", "UpgradesId");
    f.upgradeType = info->mBalance.Int("AddOn", "UpgradeType");
  }
  return f;
}

bool ObjectIsOfType(uint32_t type, const CObject* object) {
  const TypeFacts f = FactsOf(object);
  const bool plain = f.upgradesId == 0;
  const uint16_t flags = object->mFlags;
  switch (type) {
    case UI_ITER_RIDES: return plain && f.category == 0;
    case UI_ITER_SIDESHOWS: return plain && f.category == 2;
    case UI_ITER_SHOPS: return plain && f.category == 1;
    case UI_ITER_FEATURES: return plain && f.category == 3;
    case UI_ITER_PLAIN_FEATURES: return plain && f.category == 3 && !(flags & (CObject::FLAG_RELIEF | CObject::FLAG_CHILLS));
    case UI_ITER_TOILETS: return plain && f.category == 3 && (flags & CObject::FLAG_RELIEF);
    case UI_ITER_UPGRADES: return !plain;
    case UI_ITER_PLACED_UPGRADES: return !plain && f.upgradeType == 2;
    case UI_ITER_STAFF_ROOMS: return (flags & CObject::FLAG_CHILLS) != 0;
    default: return false;
  }
}

// The world's list: head newest, next older.
ThingId Older(const CThing* thing) { return gWorld ? gWorld->GetNextUsedThing(thing) : 0; }
ThingId Newer(const CThing* thing) { return gWorld ? gWorld->GetPrevUsedThing(thing) : 0; }
ThingId Newest() { return gWorld ? gWorld->GetUsedThingHead() : 0; }
ThingId Oldest() {
  ThingId last = 0;
  // Bounded by the table's size, so a broken link cannot hang the walk.
  int steps = 0;
  for (ThingId id = Newest(); id && steps < kThingArraySize; ++steps) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    last = id;
    id = Older(thing);
  }
  return last;
}

CThing* WalkUsed(uint32_t type, ThingId start, bool forward) {
  int steps = 0;
  for (ThingId id = start; id && steps < kThingArraySize; ++steps) {
    CThing* thing = GetThing(id);
    if (!thing) return nullptr;
    if (UI_ThingIsOfType(type, thing)) return thing;
    id = forward ? Newer(thing) : Older(thing);
  }
  return nullptr;
}

CObject* AsObject(CThing* thing) { return static_cast<CObject*>(thing); }

uint32_t CategoryType(UIObjType category) {
  switch (category) {
    case 0: return UI_ITER_RIDES;
    case 1: return UI_ITER_SHOPS;
    case 2: return UI_ITER_SIDESHOWS;
    case 3: return UI_ITER_FEATURES;
    default: return 0;
  }
}

}  // namespace

bool UI_ThingIsOfType(uint32_t type, CThing* thing) {
  if (!thing || thing->IsDead()) return false;
  const uint8_t model = thing->GetModel();
  if (type == UI_ITER_STAFF) return CThing::IsStaff(model);
  if (type & kIterStaffKinds) return model == StaffModel(type);
  if (type == UI_ITER_VISITORS) return model == CThing::MODEL_PERSON;
  if (model != CThing::MODEL_OBJECT) return false;
  return ObjectIsOfType(type, static_cast<CObject*>(thing));
}

CThing* UI_IterateThingNext(uint32_t type, CThing* thing) {
  if (!gWorld) return nullptr;
  if (type & kIterStaffKinds) {
    const ThingId id = thing ? WORLD_NextInList(thing) : StaffHead(type);
    return GetThing(id);
  }
  return WalkUsed(type, thing ? Newer(thing) : Oldest(), true);
}

CThing* UI_IterateThingPrevious(uint32_t type, CThing* thing) {
  if (!gWorld || (type & kIterStaffKinds)) return nullptr;
  return WalkUsed(type, thing ? Older(thing) : Newest(), false);
}

CThing* UI_WrapIterateThingNext(uint32_t type, CThing* thing) {
  CThing* next = UI_IterateThingNext(type, thing);
  return next ? next : UI_IterateThingNext(type, nullptr);
}

CThing* UI_WrapIterateThingPrevious(uint32_t type, CThing* thing) {
  CThing* previous = UI_IterateThingPrevious(type, thing);
  return previous ? previous : UI_IterateThingPrevious(type, nullptr);
}

int32_t UI_IterateThingList(uint32_t types, UIThingCallback callback) {
  int32_t calls = 0;
  for (uint32_t bit = 1; bit <= UI_ITER_STAFF_ROOMS; bit <<= 1) {
    if (!(types & bit)) continue;
    int steps = 0;
    for (CThing* thing = UI_IterateThingNext(bit, nullptr); thing && steps < kThingArraySize; ++steps) {
      // The callback may change the thing; the next one is found first.
      CThing* next = UI_IterateThingNext(bit, thing);
      if (callback) callback(thing);
      ++calls;
      thing = next;
    }
  }
  return calls;
}

CObject* NextObjectOfType(UIObjType category, CThing* thing) {
  const uint32_t type = CategoryType(category);
  return type ? AsObject(UI_IterateThingNext(type, thing)) : nullptr;
}
CObject* PreviousObjectOfType(UIObjType category, CThing* thing) {
  const uint32_t type = CategoryType(category);
  return type ? AsObject(UI_IterateThingPrevious(type, thing)) : nullptr;
}
CObject* NextUpgrade(CThing* thing) { return AsObject(UI_IterateThingNext(UI_ITER_UPGRADES, thing)); }
CObject* PreviousUpgrade(CThing* thing) { return AsObject(UI_IterateThingPrevious(UI_ITER_UPGRADES, thing)); }
CObject* NextNonTrackUpgrade(CThing* thing) { return AsObject(UI_IterateThingNext(UI_ITER_PLACED_UPGRADES, thing)); }
CObject* PreviousNonTrackUpgrade(CThing* thing) {
  return AsObject(UI_IterateThingPrevious(UI_ITER_PLACED_UPGRADES, thing));
}
CObject* NextBog(CThing* thing) { return AsObject(UI_IterateThingNext(UI_ITER_TOILETS, thing)); }
CObject* PreviousBog(CThing* thing) { return AsObject(UI_IterateThingPrevious(UI_ITER_TOILETS, thing)); }
CObject* NextFeatureNotBogOrStaffRoom(CThing* thing) {
  return AsObject(UI_IterateThingNext(UI_ITER_PLAIN_FEATURES, thing));
}
CObject* PreviousFeatureNotBogOrStaffRoom(CThing* thing) {
  return AsObject(UI_IterateThingPrevious(UI_ITER_PLAIN_FEATURES, thing));
}
CObject* NextStaffRoom(CThing* thing) { return AsObject(UI_IterateThingNext(UI_ITER_STAFF_ROOMS, thing)); }
CObject* PreviousStaffRoom(CThing* thing) { return AsObject(UI_IterateThingPrevious(UI_ITER_STAFF_ROOMS, thing)); }
