// Stand-ins of the ride-script module's facet helpers; see the header.
#include "host/ride_facets_standin.h"

#include <cstdlib>

#include "host/arena.h"

namespace v51054 {

namespace {
// A block may come from the arena or from malloc, and each has to go back to its own allocator.
void FreeBlock(void* p) {
  if (!p) return;
  if (kvl::InArena(p))
    kvl::ArenaFree(p);
  else
    free(p);
}
}  // namespace

LocaleFacet* FacetDestroy(LocaleFacet* facet, int16_t flag) {
  if (!facet) return facet;
  facet->type = kDestroyedFacetType;
  // Only a positive flag frees the memory; otherwise the facet stays, marked destroyed.
  if (flag > 0) FreeBlock(facet);
  return facet;
}

LocaleNameRecord* CharArrayRemoveRef(LocaleNameRecord* name) {
  if (!name) return nullptr;
  // Answers the record when no other reference remains: from 2 it gives null, from 1 the record,
  // and a count of 0 stays 0 rather than wrapping.
  const uint32_t was = name->refCount;
  if (was) --name->refCount;
  return was <= 1 ? name : nullptr;
}

void CharArrayAllocDestroy(void*, LocaleNameRecord* name) {
  if (!name) return;
  FreeBlock(name->chars);
  name->chars = nullptr;
}

void CharArrayAllocDeallocate(void*, void* block) { FreeBlock(block); }

uint32_t FacetVectorSize(const MslPtrVector* facets) { return facets ? facets->size : 0; }

}  // namespace v51054
