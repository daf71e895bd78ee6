// A map fixture with the cell costs in the balance, the tools' state fresh and a line helper that
// applies the passes the tools apply to a path or queue line.
#pragma once

#include <initializer_list>

#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/map_cell.h"
#include "game/world/track_cell.h"
#include "host/msl.h"
#include "tests/game/world/map_fixture.h"

namespace kvl::test {

inline constexpr int kPathCost = 10, kQueueCost = 20, kKartCost = 30, kWaterCost = 40;

class MapEditFixture : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    kit::SamText text;
    kit::MapBalance::Standard().Write(text);
    text.Line("Costs", {},
              {{"PathCell", std::to_string(kPathCost)},
               {"QueueCell", std::to_string(kQueueCost)},
               {"KartTrackCell", std::to_string(kKartCost)},
               {"WaterTrackCell", std::to_string(kWaterCost)}});
    std::string body = text.Render();
    ASSERT_EQ(gMainBalance.Parse("map edit balance", body.data(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
    LLCC_SystemLoadCosts();
    MapToolsReset();
    gLLCC4818 = 0;
    gModifyLastMode = 0;
    gModifyTypeRefused = 0;
    gCalcNeighboursPrevA = gCalcNeighboursPrevB = 128;
    gTileRandomFlag = 0;
    msl_srand(1);  // the start-up seed: a path's tile variants follow the generator
  }
  void TearDown() override {
    MapToolsReset();
    gLLCC4818 = 0;
    MapFixture::TearDown();
  }

  // The tools' passes for a path or queue line; false at the first refusal, with the pass it stopped at.
  bool LayLine(int32_t mode, int x0, int y0, int x1, int y1, int32_t* stoppedAt = nullptr) {
    gLLCCDE0B8 = mode == CELL_QUEUE ? 3 : 2;
    LLCC_SystemSetModeNR(mode, false);
    LLCC_SystemSetSessionCost(0);
    for (int32_t op : {135, mode, 128, 130, 133, 134, 131, 129}) {
      int ex = x1, ey = y1;
      if (!LLCC_DrawLine(op, x0, y0, &ex, &ey)) {
        if (stoppedAt) *stoppedAt = op;
        return false;
      }
    }
    return true;
  }
  bool DeleteLine(int x0, int y0, int x1, int y1) {
    int ex = x1, ey = y1;
    return LLCC_DrawLine(OP_DELETE, x0, y0, &ex, &ey);
  }
};

}  // namespace kvl::test
