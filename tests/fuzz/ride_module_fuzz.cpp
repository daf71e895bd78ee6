// Loads a ride save module from any bytes over two loaded ride types without models: it loads or
// fails, instance numbers stay inside the table, and the scan for a missing type stays in its bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "host/arena.h"
#include "studio/FileSystem.h"

namespace {
void AddType(int32_t typeId, uint16_t channels) {
  auto* set = static_cast<tag_sRideAnimSet*>(
      kvl::ArenaAllocZeroed(sizeof(tag_sRideAnimSet) + channels * sizeof(sAnimTimeControl)));
  set->flags = RSET_TYPE;
  set->typeId = typeId;
  set->numChannels = channels;
  set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
  gRideTypes[++gRideTypeCount] = set;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool types = [] {
    AddType(40, 2);
    AddType(41, 1);
    return true;
  }();
  (void)types;
  PortMissingSavedRideType(data, size);
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  LoadRides(&file);
  if (gRideCountB < 0 || gRideCountA < 0 || gRideCountA + gRideCountB >= kRideSetSlots) abort();
  wml::FileSystem::CMemFile out;
  if (out.Open(4096) == 0) SaveRides(&out);
  ClearRideInstanceTable();
  return 0;
}
