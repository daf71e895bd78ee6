// The runtime library's locale: reference-counted implementations with a facet list indexed by
// facet id, the one classic locale "C", and the wide code-conversion facet the file buffers ask for.
#pragma once

#include <cstdint>

#include "host/msl_list_vector.h"

struct LocaleNameRecord {
  uint32_t length;
  uint32_t capacity;
  uint32_t refCount;
  uint32_t reserved;
  char* chars;
};

struct LocaleImp {
  MslPtrVector facets;  // facet addresses; a facet's index is its id
  LocaleNameRecord* name;
};

struct LocaleRefPtr {
  LocaleImp* imp;
  uint32_t* count;  // shared by every reference to the implementation
};

struct LocaleFacet {
  uint32_t type;
  uint32_t refCount;
};

inline constexpr uint32_t kCodecvtWcharCharType = 0x1003E70C;
inline constexpr uint32_t kDestroyedFacetType = 0x1029D2A0;

extern uint32_t gIdCodecvtWcharChar;
extern uint32_t gLocaleIdCount;
extern LocaleRefPtr gLocaleGlobal;  // nothing sets it

// A copy of the global locale, which, being empty, becomes the classic locale.
void LocaleConstruct(LocaleRefPtr* ref);
// LocaleRefPtr::operator=: nothing when both name one implementation.
void LocaleRefPtrAssign(LocaleRefPtr* target, const LocaleRefPtr* source);
void LocaleRefPtrDestroy(LocaleRefPtr* ref, int16_t flag);
void LocaleImpDestroy(LocaleImp* imp, int16_t flag);
LocaleFacet* UseFacetCodecvtWcharChar(const LocaleRefPtr* ref);

namespace v51033_callee {
const LocaleRefPtr* LocaleClassic();
}

namespace filebuf_wclose_callee {
// The facet of the locale reference at that arena offset; 0 means the classic locale.
LocaleFacet* UseFacetCodecvtW(uint32_t localeField);
}

namespace filebuf_char_callee {
// Builds a locale field (two words: the reference block's offset, then 0).
void LocaleCtor(uint32_t* field);
int CodecvtAlwaysNoconv(const LocaleFacet* facet);
}  // namespace filebuf_char_callee

namespace filebuf_unshift_callee {
void LocaleDtor(uint32_t* field);
// No conversion is needed: nothing is written.
int CodecvtUnshift(const LocaleFacet* facet);
}  // namespace filebuf_unshift_callee
