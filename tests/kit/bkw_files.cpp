/*
 * Writes the settings files of a converted world as text, one function per file, from the values
 * in a BkwWorldFiles. Each of these functions only returns its text; BkwTheme puts all five under
 * the world's level folder and adds the item list folders. Lists become one line per element, in
 * list order.
 */
#include "tests/kit/bkw_files.h"

#include <cstdio>

namespace kvl::kit {

namespace {
std::string Num(double v) {
  char buffer[32];
  // The format drops trailing zeros, so 3.0 becomes 3 and 0.25 stays 0.25; it keeps six
  // significant digits, and 1234567 would become 1.23457e+06.
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}
}  // namespace

std::string BkwPeepsSam(const BkwWorldFiles& f) {
  std::string s = "# visitor types of a converted world\nPeepInfo.WeatherModifierFrequency " + Num(f.weatherPeriod) + "\n";
  // A negative value leaves the line out, so a test can make a file without the setting; 0 is
  // still written.
  if (f.startingCashVarPc >= 0) s += "PeepInfo.StartingCashVarPc " + Num(f.startingCashVarPc) + "\n";
  for (size_t i = 0; i < f.types.size(); ++i) {
    const BkwPeepTypeSpec& t = f.types[i];
    // One dotted key names four fields, and the four numbers after it follow the same order, so
    // the two must change together.
    s += "PeepTypes[" + std::to_string(i) + "].Generation.SpeedMultiplier.StartingCash.PreferredExcitement " +
         Num(t.generation) + " " + Num(t.speed) + " " + Num(t.startingCash) + " " + Num(t.preferredExcitement) + "\n";
  }
  for (int g = 0; g < 3; ++g)
    s += "PeepHappinessWeatherEffects[" + std::to_string(g) + "].Heatwave.Rain.Storm.Snow " + Num(f.happiness[g][0]) +
         " " + Num(f.happiness[g][1]) + " " + Num(f.happiness[g][2]) + " " + Num(f.happiness[g][3]) + "\n";
  return s;
}

std::string BkwBinsSam(const BkwWorldFiles& f) {
  return "LitterBin.Capacity " + Num(f.binCapacity) + "\nLitterBin.Dirty " + Num(f.binDirty) +
         "\nLitterBin.FireRisk " + Num(f.binFireRisk) + "\n";
}

std::string BkwUmbrellasSam(const BkwWorldFiles& f) {
  std::string s;
  for (int shop : f.umbrellaShops) s += "UmbrellaShop " + Num(shop) + "\n";
  if (f.balloonDiscardPct >= 0) s += "PeepInfo.DiscardBalloonPctModifier " + Num(f.balloonDiscardPct) + "\n";
  // The index comes from the row's own number, not its place in the list, so rows may be sparse or
  // out of order.
  for (const BkwUmbrellaRowSpec& r : f.umbrellaRows)
    s += "PersonSpriteUmbrellaModifiers[" + std::to_string(r.row) + "].Y " + Num(r.height) + "\n";
  return s + "PeepInfo.UmbrellaModifier " + Num(f.umbrellaModifier) + "\nGenericUmbrellaModifiers.ScalingFactor " +
         Num(f.umbrellaScale) + "\n";
}

std::string BkwLakeSam(const BkwWorldFiles& f) {
  std::string s = "Lake.RideId " + Num(f.lakeRide) + "\n";
  for (const auto& w : f.lakeWater) s += "Lake.Water " + Num(w[0]) + " " + Num(w[1]) + " " + Num(w[2]) + "\n";
  for (const auto& c : f.lakeCircles) s += "Lake.Circle " + Num(c[0]) + " " + Num(c[1]) + " " + Num(c[2]) + "\n";
  for (const auto& b : f.lakeBuoys) s += "Lake.Buoy " + Num(b[0]) + " " + Num(b[1]) + "\n";
  return s;
}

std::string BkwOutsideSam(const BkwWorldFiles& f) {
  std::string s;
  for (int id : f.outside) s += "Outside " + Num(id) + "\n";
  return s;
}

void BkwTheme(GameData& data, const std::string& folder, const BkwWorldFiles& files) {
  // Colons stand between folders here: folder "water" gives "data:levels:water:BkwPeeps.sam".
  const std::string base = "data:levels:" + folder + ":";
  data.Put(base + "BkwPeeps.sam", BkwPeepsSam(files));
  data.Put(base + "BkwBins.sam", BkwBinsSam(files));
  data.Put(base + "BkwUmbrellas.sam", BkwUmbrellasSam(files));
  data.Put(base + "BkwLake.sam", BkwLakeSam(files));
  data.Put(base + "BkwOutside.sam", BkwOutsideSam(files));
  // A converted world has each item list's folder of its own, even an empty one.
  for (const char* list : {"Rides", "Features", "Upgrades", "Shops", "Sideshow"}) data.Folder(base + list);
}

}  // namespace kvl::kit
