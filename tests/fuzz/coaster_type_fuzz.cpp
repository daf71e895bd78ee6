// A coaster item's "coaster.sam" through the balance reader and the coaster type loader: a type
// that loads as buildable never names a point, edge, cross-section or car beyond what it holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/coasters/coaster_types.h"

namespace {

// A null type or one not marked usable passes unchecked, since the loader may refuse the text.
void CheckCoasterType(const tag_sCoasterType* t) {
  if (!t || !t->iUsable) return;
  // The bound is inclusive: with a count of 2, records 0, 1 and 2 are read, so the array must hold
  // one more than the count. Selects may name only the counted ones.
  for (uint32_t i = 0; i <= t->uiNumCrossSections; ++i) {
    const sCoasterRecord& c = t->pasCrossSections[i];
    if (c.uiNumPoints == 0 || c.uiNumPoints > 20) abort();
    for (uint32_t e = 0; e < c.uiNumEdges; ++e)
      if (c.pasEdges[e].usPoint1 >= c.uiNumPoints || c.pasEdges[e].usPoint2 >= c.uiNumPoints) abort();
    // The section buffers must have room for each cross-section twice, so 20 points need at least
    // 40 vertices.
    if (2 * c.uiNumPoints > t->uiSectionVerts || 2 * c.uiNumEdges > t->uiSectionFaces) abort();
  }
  const sCoasterRecord* first = t->pasCrossSections;
  const sCoasterRecord* end = first + t->uiNumCrossSections;
  for (uint32_t s = 0; s < t->uiNumSelects; ++s) {
    const tag_sCrossSectionSelect& sel = t->pasSelects[s];
    if (sel.psCrossSection < first || sel.psCrossSection >= end) abort();
    // A null psBlendTo is allowed, unlike psCrossSection.
    if (sel.psBlendTo && (sel.psBlendTo < first || sel.psBlendTo >= end)) abort();
  }
  for (const sCarType* car : {t->psFrontCarType, t->psCentreCarType, t->psRearCarType})
    if (!car || car < t->pasCarTypes || car >= t->pasCarTypes + t->uiNumCarTypes) abort();
  if (t->uiCarsPerTrain == 0) abort();
  if (t->sNormalControl.uiMaxStackedPylons > kMaxStackedBraces || t->sSpecialControl.uiMaxStackedPylons > kMaxStackedBraces)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<char> text(data, data + size);
  // Parse is given no length, so the text has to carry its own terminator, even for empty input.
  text.push_back('\0');
  CCoasterBalance balance;
  balance.Init();
  const bool read = balance.Parse("coaster.sam", text.data(), LOAD_REPLACE) != 0;
  // When the text does not parse, the loader still runs, with a null balance. The check comes
  // before DestroyCoasterTypes because it reads the loaded type.
  CheckCoasterType(LoadCoasterType(1, "fuzz:nowhere", read ? &balance : nullptr));
  DestroyCoasterTypes();
  return 0;
}
