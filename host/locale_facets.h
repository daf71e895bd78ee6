// The facet and locale-name helpers the runtime library's locale glue calls: destroying a facet,
// releasing a name record and its characters, and a facet list's size.
#pragma once

#include <cstdint>

#include "host/msl_locale.h"

namespace v51054 {
LocaleFacet* FacetDestroy(LocaleFacet* facet, int16_t flag);
// Answers the record when its count was 0 or 1 (the caller frees it), else none.
LocaleNameRecord* CharArrayRemoveRef(LocaleNameRecord* name);
void CharArrayAllocDestroy(void* allocator, LocaleNameRecord* name);
void CharArrayAllocDeallocate(void* allocator, void* block);
uint32_t FacetVectorSize(const MslPtrVector* facets);
}  // namespace v51054
