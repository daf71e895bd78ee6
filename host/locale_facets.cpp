/*
 * Tears down the runtime's locale objects: a facet is marked destroyed and freed on request, while
 * a name record is counted down and handed back once its last reference goes.
 */
#include "host/locale_facets.h"

#include <cstdlib>

#include "host/arena.h"
#include "host/msl.h"

namespace v51054 {

LocaleFacet* FacetDestroy(LocaleFacet* facet, int16_t flag) {
  if (!facet) return facet;
  facet->type = kDestroyedFacetType;
  // After a positive flag the answered pointer must not be read through.
  if (flag > 0) IME::MslDelete(facet);
  return facet;
}

LocaleNameRecord* CharArrayRemoveRef(LocaleNameRecord* name) {
  if (!name) return nullptr;
  const uint32_t was = name->refCount;
  // A count of 0 stays there instead of wrapping to the largest value.
  if (was) --name->refCount;
  return was <= 1 ? name : nullptr;
}

void CharArrayAllocDestroy(void*, LocaleNameRecord* name) {
  if (!name) return;
  IME::MslDelete(name->chars);
  name->chars = nullptr;
}

void CharArrayAllocDeallocate(void*, void* block) { IME::MslDelete(block); }

uint32_t FacetVectorSize(const MslPtrVector* facets) { return facets ? facets->size : 0; }

}  // namespace v51054
