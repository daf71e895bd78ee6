// Locale references and the classic locale.
#include "host/msl_locale.h"

#include <cstring>

#include "host/arena.h"
#include "host/msl.h"

// Keeps locales as counted references to a shared implementation and creates code-conversion
// facets when first asked for. LocaleConstruct copies the global reference and falls back to the
// classic one; assigning and destroying move shares, and the last share frees the implementation
// with its name. A facet id is drawn from gLocaleIdCount at first use, so ids start at 1 and 0
// means none has been given.
uint32_t gIdCodecvtWcharChar = 0;
uint32_t gLocaleIdCount = 0;
LocaleRefPtr gLocaleGlobal = {nullptr, nullptr};

namespace {

void ReleaseName(LocaleImp* imp) {
  LocaleNameRecord* name = imp->name;
  imp->name = nullptr;
  if (!name) return;
  // A count of 0, as MakeClassic sets it, also means a single owner.
  if (name->refCount <= 1) {
    IME::MslDelete(name->chars);
    IME::MslDelete(name);
  } else {
    --name->refCount;
  }
}

void Release(LocaleRefPtr* ref) {
  if (ref->count && (*ref->count)-- == 1) {
    LocaleImpDestroy(ref->imp, 1);
    IME::MslDelete(ref->count);
  }
  ref->imp = nullptr;
  ref->count = nullptr;
}

LocaleRefPtr MakeClassic() {
  auto* imp = static_cast<LocaleImp*>(IME::MslNew(sizeof(LocaleImp)));
  auto* name = static_cast<LocaleNameRecord*>(IME::MslNew(sizeof(LocaleNameRecord)));
  auto* chars = static_cast<char*>(IME::MslNew(4));
  auto* count = static_cast<uint32_t*>(IME::MslNew(4));
  memcpy(chars, "C", 2);
  *name = {1, 3, 0, 0, chars};
  imp->name = name;
  *count = 1;
  // The first share belongs to the static in LocaleClassic, which does not give it back.
  return {imp, count};
}

}  // namespace

namespace v51033_callee {
const LocaleRefPtr* LocaleClassic() {
  static const LocaleRefPtr classic = MakeClassic();
  return &classic;
}
}  // namespace v51033_callee

void LocaleConstruct(LocaleRefPtr* ref) {
  *ref = {nullptr, nullptr};
  // The reference was cleared first because the assignment releases whatever it finds there.
  LocaleRefPtrAssign(ref, &gLocaleGlobal);
  if (!ref->imp) LocaleRefPtrAssign(ref, v51033_callee::LocaleClassic());
}

void LocaleRefPtrAssign(LocaleRefPtr* target, const LocaleRefPtr* source) {
  // Without this test, releasing the last share would free the implementation that is about to be
  // copied.
  if (target->imp == source->imp) return;
  Release(target);
  *target = *source;
  if (target->count) ++*target->count;
}

// A flag above 0 also frees the memory of the reference itself.
void LocaleRefPtrDestroy(LocaleRefPtr* ref, int16_t flag) {
  if (!ref) return;
  Release(ref);
  if (flag > 0) IME::MslDelete(ref);
}

void LocaleImpDestroy(LocaleImp* imp, int16_t flag) {
  if (!imp) return;
  for (uint32_t i = 0; i < imp->facets.size; ++i) {
    auto* facet = static_cast<LocaleFacet*>(imp->facets.data[i]);
    if (facet && facet->refCount-- == 1) {
      facet->type = kDestroyedFacetType;
      IME::MslDelete(facet);
    }
  }
  ReleaseName(imp);
  IME::MslDelete(imp->facets.data);
  imp->facets = MslPtrVector{};
  if (flag > 0) IME::MslDelete(imp);
}

LocaleFacet* UseFacetCodecvtWcharChar(const LocaleRefPtr* ref) {
  if (!gIdCodecvtWcharChar) gIdCodecvtWcharChar = ++gLocaleIdCount;
  const uint32_t id = gIdCodecvtWcharChar;
  LocaleImp* imp = ref->imp;
  if (!imp) return nullptr;
  if (id < imp->facets.size && imp->facets.data[id]) return static_cast<LocaleFacet*>(imp->facets.data[id]);
  auto* facet = static_cast<LocaleFacet*>(IME::MslNew(sizeof(LocaleFacet)));
  if (!facet) return nullptr;
  facet->type = kCodecvtWcharCharType;
  facet->refCount = 0;
  // The id is the index, so id + 1 slots are needed: id 1 in an empty list gives size 2, with slot
  // 0 null.
  if (imp->facets.size < id + 1) imp->facets.resize(id + 1, nullptr);
  // A failed resize leaves the size as it was.
  if (imp->facets.size < id + 1) return nullptr;
  // This share belongs to the facet list, and LocaleImpDestroy gives it back.
  ++facet->refCount;
  imp->facets.data[id] = facet;
  return facet;
}

namespace filebuf_wclose_callee {
LocaleFacet* UseFacetCodecvtW(uint32_t localeField) {
  if (!localeField) return UseFacetCodecvtWcharChar(v51033_callee::LocaleClassic());
  return UseFacetCodecvtWcharChar(kvl::ArenaPtr<LocaleRefPtr>::At(localeField));
}
}  // namespace filebuf_wclose_callee

namespace filebuf_char_callee {
void LocaleCtor(uint32_t* field) {
  auto* ref = static_cast<LocaleRefPtr*>(kvl::ArenaAllocZeroed(sizeof(LocaleRefPtr)));
  field[0] = 0;
  field[1] = 0;
  // Without memory the field stays 0, which UseFacetCodecvtW reads as the classic locale.
  if (!ref) return;
  LocaleConstruct(ref);
  field[0] = kvl::ArenaPtr<LocaleRefPtr>::OffsetOf(ref);
}
int CodecvtAlwaysNoconv(const LocaleFacet*) { return 1; }
}  // namespace filebuf_char_callee

namespace filebuf_unshift_callee {
void LocaleDtor(uint32_t* field) {
  if (field[0]) LocaleRefPtrDestroy(kvl::ArenaPtr<LocaleRefPtr>::At(field[0]), 1);
  field[0] = 0;
  field[1] = 0;
}
int CodecvtUnshift(const LocaleFacet*) { return 0; }
}  // namespace filebuf_unshift_callee
