// The cell mesh sets over ride types without a model: the map tests have no model files, so after
// the sets' loaders found nothing, every entry that names a file gets a bare ride type of its own
// and the other entries share one as the loader shares them. Instances of them are real ride
// instances in the one instance table.
#pragma once

#include <cstring>
#include <vector>

#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/world/cell_mesh_sets.h"
#include "host/arena.h"

namespace kvl::test {

class CellMeshFake {
 public:
  // Gives the four sets their bare types, in the loaders' order.
  void Give() {
    uint32_t last = 0;
    Set(gLLCMQMeshes, kQMeshCount, 17000, last);
    Set(gLLCMKTrackMeshes, kKTrackMeshCount, 17100, last);
    Set(gLLCMWTrackMeshes, kWTrackMeshCount, 17200, last);
    Set(gLLCMHoardingMeshes, kHoardingMeshCount, 17300, last);
  }
  // Every instance goes, then the bare types; the sets show nothing again.
  void Clear() {
    ClearRideInstanceTable();
    for (uint32_t index : types_) {
      kvl::ArenaFree(gRideTypes[index]);
      gRideTypes[index] = nullptr;
    }
    if (!types_.empty() && gRideTypeCount == types_.back()) gRideTypeCount = types_.front() - 1;
    types_.clear();
    for (auto [entries, count] : {std::pair{gLLCMQMeshes, kQMeshCount}, std::pair{gLLCMKTrackMeshes, kKTrackMeshCount},
                                  std::pair{gLLCMWTrackMeshes, kWTrackMeshCount},
                                  std::pair{gLLCMHoardingMeshes, kHoardingMeshCount}})
      for (int i = 0; i < count; ++i) entries[i].mesh = 0;
  }

 private:
  uint32_t Bare(int32_t typeId) {
    const size_t bytes = sizeof(tag_sRideAnimSet) + sizeof(sAnimTimeControl);
    auto* set = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(bytes));
    set->flags = RSET_TYPE;
    set->typeId = typeId;
    set->numChannels = 1;
    set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
    set->channels[0].slot = set->channels[0].deferredSlot = ANIM_NONE;
    gRideTypes[++gRideTypeCount] = set;
    types_.push_back(gRideTypeCount);
    return gRideTypeCount;
  }
  void Set(CellMeshEntry* entries, int count, int32_t idClass, uint32_t& last) {
    for (int i = 0; i < count; ++i) {
      CellMeshEntry& e = entries[i];
      if (e.file && std::strcmp(e.file, "-") == 0)
        e.mesh = 0;
      else if (e.file)
        e.mesh = Bare(idClass + i);
      else
        e.mesh = i > 0 ? entries[i - 1].mesh : last;
    }
    last = entries[count - 1].mesh;
  }

  std::vector<uint32_t> types_;
};

}  // namespace kvl::test
