// Records of the ride database and ride types made by tests without loading an item: kept apart
// from the world's own type store, whose name the database shares.
#pragma once

#include <cstdint>

struct tag_sRideAnimSet;

namespace kvl::test {

// A database record of the id with one of its own emitters (slot 3) and its own sound category.
void AddRideRecord(uint16_t id, uint32_t emitter3, uint32_t soundBank);
void ClearRideRecords();
// A loaded ride type without a model: its type id and channels, at the next type index.
uint32_t AddBareRideType(int32_t typeId, uint16_t channels);
void ClearRideTypes();

}  // namespace kvl::test
