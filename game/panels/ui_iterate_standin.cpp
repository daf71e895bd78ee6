/*
 * Finds the world's things of a given kind and calls back for each one. UI_IterateThingList splits
 * a set of kinds into bits, lowest first, and steps through each with UI_IterateThingNext. Single
 * staff kinds follow their own linked lists; the others filter the used-thing list through
 * Belongs. No position is stored: the thing passed in is the position.
 */
#include "game/panels/ui_iterate_standin.h"

#include "game/economy/object.h"
#include "game/panels/ui_main.h"
#include "game/world/world.h"

namespace {

// The model is settled before the cast to CObject. Kinds overlap: a toilet also counts as a
// feature, and the staff room test looks at its flag alone.
bool Belongs(uint32_t type, const CThing* thing) {
  if (!thing || thing->IsDead()) return false;
  const uint8_t model = thing->GetModel();
  if (type == UIIT_ALLSTAFF) return CThing::IsStaff(model);
  if (type == UIIT_VISITORS) return model == CThing::MODEL_PERSON;
  if (model != CThing::MODEL_OBJECT) return false;
  const auto* object = static_cast<const CObject*>(thing);
  const bool upgrade = object->UpgradesWhat() != 0;
  const int32_t category = object->Kind();
  const bool toilet = (object->mFlags & CObject::FLAG_RELIEF) != 0, room = (object->mFlags & CObject::FLAG_CHILLS) != 0;
  switch (type) {
    case UIIT_RIDES: return !upgrade && category == 0;
    case UIIT_SIDESHOWS: return !upgrade && category == 2;
    case UIIT_SHOPS: return !upgrade && category == 1;
    case UIIT_FEATURES: return !upgrade && category == 3;
    case UIIT_PLAINFEATURES: return !upgrade && category == 3 && !toilet && !room;
    case UIIT_TOILETS: return !upgrade && category == 3 && toilet;
    case UIIT_UPGRADES: return upgrade;
    case UIIT_PLACEDUPGRADES: return upgrade && UIMain_ObjectUpgradeKind(object) == 2;
    case UIIT_STAFFROOMS: return room;
    default: return false;
  }
}

// The world's list head of a staff-kind bit, null for the other bits.
ThingId* StaffHead(uint32_t type) {
  if (!gWorld) return nullptr;
  switch (type) {
    case UIIT_HANDYMEN: return &gWorld->mFirstHandyman;
    case UIIT_MECHANICS: return &gWorld->mFirstMechanic;
    case UIIT_GUARDS: return &gWorld->mFirstGuard;
    case UIIT_ENTERTAINERS: return &gWorld->mFirstEntertainer;
    case UIIT_RESEARCHERS: return &gWorld->mFirstResearcher;
    default: return nullptr;
  }
}

}  // namespace

CThing* UI_IterateThingNext(uint32_t type, CThing* thing) {
  if (!gWorld) return nullptr;
  if (ThingId* head = StaffHead(type)) return GetThing(thing ? WORLD_NextInList(thing) : *head);
  for (ThingId id = thing ? gWorld->GetNextUsedThing(thing) : gWorld->GetUsedThingHead(); id;) {
    CThing* candidate = GetThing(id);
    if (!candidate) return nullptr;
    if (Belongs(type, candidate)) return candidate;
    id = gWorld->GetNextUsedThing(candidate);
  }
  return nullptr;
}

int32_t UI_IterateThingList(uint32_t types, UIIterateCallback callback) {
  int32_t calls = 0;
  for (uint32_t bit = 1; bit <= UIIT_STAFFROOMS; bit <<= 1) {
    if (!(types & bit)) continue;
    // A list that loops back on itself ends after as many steps as the table has slots.
    int32_t steps = 0;
    for (CThing* thing = UI_IterateThingNext(bit, nullptr); thing && steps < kThingArraySize;
         thing = UI_IterateThingNext(bit, thing), ++steps) {
      if (callback) callback(thing);
      ++calls;
    }
  }
  return calls;
}
