// The coaster the coaster benchmarks build on: the kit's type 1 loaded from the kit's coaster balance
// (kept by the caller) and one instance of it, made the coaster being edited.
#pragma once

#include <cstdio>
#include <string>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_track.h"
#include "game/coasters/coaster_types.h"
#include "tests/kit/coaster_sam.h"

// False, with a line printed, when the type or the instance could not be made.
inline bool MakeBenchCoaster(CCoasterBalance& balance, tag_sCoasterType*& type, tag_sCoasterInstance*& coaster) {
  BuildGeometryTables(kGeometryTableRoom);
  kvl::kit::SamText sam;
  kvl::kit::CoasterSam(sam);
  std::string text = sam.Render();
  balance.Init();
  balance.Parse("coaster.sam", text.data(), LOAD_REPLACE);
  InitialiseCoasterTypes();
  type = LoadCoasterType(1, "bench:nowhere", &balance);
  const uint32_t id = InstanceCoaster(1, 1, 0, 0, 0, nullptr);
  coaster = id ? FindCoasterInstanceFromEntranceID(1) : nullptr;
  if (!type || !coaster) {
    std::printf("no coaster\n");
    return false;
  }
  gCoasterEditInstance = coaster;
  return true;
}
