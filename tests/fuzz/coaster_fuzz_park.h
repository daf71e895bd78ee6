// What the coaster fuzz targets stand on: a flat 128 x 128 map, a default coaster type with two
// trains of three four-seat cars, and a coaster with its three station braces along row 20.
#pragma once

#include <cstdint>
#include <vector>

#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_types.h"
#include "game/rides/ride_instances.h"
#include "game/world/height_field.h"

namespace kvl::fuzz {

// Game globals point into this object's quads and type, so only one park may exist at a time and
// it must not be copied or moved.
struct CoasterFuzzPark {
  std::vector<uint32_t> quads = std::vector<uint32_t>(128 * 128, 0);
  tag_sCoasterType type{};
  sCarType car{};
  tag_sCoasterInstance* coaster = nullptr;

  CoasterFuzzPark() {
    // The geometry tables outlive the park and are rebuilt only when their size differs, which
    // spares later inputs the work.
    if (gGeometryTable.count != kGeometryTableRoom) BuildGeometryTables(kGeometryTableRoom);
    gHeightfieldWidth = gHeightfieldHeight = 128;
    gHeightfieldXStart = gHeightfieldYStart = 0;
    gHeightfieldQuads = quads.data();
    SetupObjectInstanceTable(gObjectTableCount, gObjectTableLowest, gObjectTableFirstFree);
    SetCoasterTypeDefaults(&type);
    type.uiFlags |= CTYPE_SPECIAL_PYLON | CTYPE_ALWAYS;
    for (sPylonControl* c : {&type.sNormalControl, &type.sSpecialControl}) {
      c->fBaseLoftHeight = 0, c->fFullLoftHeight = 20;
      c->fMinHeight = 4, c->fMaxHeight = 16;
      c->uiMaxStackedPylons = 3;
    }
    car.uiNumSeats = 4;
    type.psFrontCarType = type.psCentreCarType = type.psRearCarType = &car;
    // The totals are written out by hand and must follow the seats: 3 cars of 4 make 12 per train,
    // and 2 trains make 24. Change one and the rest need changing too.
    type.uiMaxTrains = 2, type.uiCarsPerTrain = 3, type.uiSeatsPerTrain = 12, type.uiTotalSeats = 24;
    coaster = CoasterNew<tag_sCoasterInstance>();
    coaster->psType = &type;
    coaster->uiEntranceID = 50;
    coaster->uiState = STATE_EDITING | MODE_WORKING;
    coaster->sTrack.fLoftHeight = 10;
    coaster->sTrack.fSampleSpacing = 3;
    gCoasterInstances = coaster;
    gCoasterInstanceCount = 1;
    // The coaster is under edit only while its station is built; a target that edits has to set
    // this again.
    gCoasterEditInstance = coaster;
    for (uint32_t x = 20; x <= 22; ++x) {
      sPylonRecord* p = NewPylon(x, 20, PYLON_SYSTEM | PYLON_STATION, 0, &type.sNormalControl, nullptr);
      // The brace stands at the middle of a ten-unit cell: x = 20 gives 205, then 215 and 225, and
      // row 20 gives the fixed 205.
      NewTrackBrace(p, 10.0f * x + 5, 205, 10, 0, &type.sNormalControl, 2, 0, 0);
    }
    gCoasterEditInstance = nullptr;
  }
  // The object table is emptied and the id zeroed before the coasters are destroyed, because a
  // target may have entered the coaster there. The height field pointer is cleared last, as quads
  // is freed with the park and would leave it dangling.
  ~CoasterFuzzPark() {
    SetupObjectInstanceTable(gObjectTableCount, gObjectTableLowest, gObjectTableFirstFree);
    for (int i = 0; i < kCoasterObjectTableSize; ++i) gObjectTable[i] = nullptr;
    coaster->uiInstanceID = 0;
    DestroyCoasterInstances();
    gCoasterEditInstance = nullptr;
    gHeightfieldQuads = nullptr;
    gHeightfieldWidth = gHeightfieldHeight = 0;
  }
};

}  // namespace kvl::fuzz
