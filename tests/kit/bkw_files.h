// Writers of a converted world's five files ("BkwPeeps.sam", "BkwBins.sam", "BkwUmbrellas.sam",
// "BkwLake.sam", "BkwOutside.sam") and of a converted theme folder holding them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/kit/game_data.h"

namespace kvl::kit {

struct BkwPeepTypeSpec {
  int generation;
  double speed;
  int startingCash;
  int preferredExcitement = 0;
};
// One row of the umbrella's placement by look: its height beside a sprite.
struct BkwUmbrellaRowSpec {
  int row;
  double height;
};
struct BkwWorldFiles {
  int weatherPeriod = 7;
  std::vector<BkwPeepTypeSpec> types = {{0, 1.0, 100}, {1, 0.5, 200}, {2, 1.5, 300}};
  // Happiness effect by generation and weather kind (heatwave, rain, storm, snow).
  std::array<std::array<double, 4>, 3> happiness = {};
  int binCapacity = 20, binDirty = 15, binFireRisk = 5;
  std::vector<int> umbrellaShops = {12};
  int umbrellaModifier = 6;
  double umbrellaScale = 1.0;
  int startingCashVarPc = -1;  // not written when negative
  int balloonDiscardPct = -1;  // not written when negative
  std::vector<BkwUmbrellaRowSpec> umbrellaRows;
  int lakeRide = -1;
  std::vector<std::array<int, 3>> lakeWater;       // y, x0, x1
  std::vector<std::array<double, 3>> lakeCircles;  // x, y, radius in tenths of a cell
  std::vector<std::array<double, 2>> lakeBuoys;    // x, y in tenths of a cell
  std::vector<int> outside;
};

std::string BkwPeepsSam(const BkwWorldFiles& f);
std::string BkwBinsSam(const BkwWorldFiles& f);
std::string BkwUmbrellasSam(const BkwWorldFiles& f);
std::string BkwLakeSam(const BkwWorldFiles& f);
std::string BkwOutsideSam(const BkwWorldFiles& f);
// The five files into "data:levels:<folder>".
void BkwTheme(GameData& data, const std::string& folder, const BkwWorldFiles& files);

}  // namespace kvl::kit
