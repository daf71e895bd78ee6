/*
 * Picks out the boat ride that belongs on a lake and writes the settings text that ties it to the
 * obstacle it sails on. IsLakeRide copies what it needs from the item into a LakeRide, so
 * BkwLakeSam can work later from that record and the obstacle report alone. The link between the
 * two is geometry: the grid cells of the circles must all be among one obstacle's blocked cells.
 * Neither function writes a file; the text is returned and the outcome goes to the log.
 */
#include "assets/bkw_worlds/bkw_lake_rides.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>
#include <utility>

namespace kvl::assets {

bool IsLakeRide(const Item& item, const std::string& settingsText, LakeRide& ride) {
  int32_t type = 0;
  // Both the type and a top-level bumper.sam listing ColObjects are required, and nothing is
  // written to ride until both are found.
  if (!BkwSamInteger(settingsText, "Bumper", "BumperType", type) || type != -11) return false;
  const BkwWadMember* bumper = nullptr;
  for (const BkwWadMember& m : item.members) {
    if (!bkw::Dir(m.name).empty() || bkw::Lower(m.name) != "bumper.sam") continue;
    const std::string text(m.bytes.begin(), m.bytes.end());
    if (text.find("ColObjects[") != std::string::npos) {
      bumper = &m;
      break;
    }
  }
  if (!bumper) return false;
  ride.rideId = item.id;
  ride.label = item.folder + "/" + item.name;
  ride.bumperSam.assign(bumper->bytes.begin(), bumper->bytes.end());
  ride.path = item.gameFolder + "/" + item.name;
  ride.meshes.clear();
  for (const BkwWadMember& m : item.members) {
    if (bkw::Extension(m.name) != ".md2") continue;
    // Only the innermost folder counts, and its case does not; these are the meshes ConvertMembers
    // leaves out too.
    const std::string folder = bkw::Lower(bkw::Base(bkw::Dir(m.name)));
    if (folder == "textures" || folder == "stexture") continue;
    ride.meshes.push_back(m);
  }
  return true;
}

std::string BkwLakeSam(const LakeRide& ride, const BkwObstacleReport& report, Log& log) {
  struct Circle {
    int32_t x, y, rad;
  };
  // A crafted bumper.sam can list hundreds of thousands of circles: duplicates are found in a set and
  // cells below, so the work grows with n log n rather than with n squared.
  std::vector<Circle> circles;
  std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
  std::set<std::pair<int32_t, int32_t>> circleCells;
  for (const auto& [n, fields] : SamIndexed(ride.bumperSam, "ColObjects")) {
    const auto x = fields.find("X");
    // A missing X or one above 511 ends the list, while a circle that only lacks Y or a radius of
    // at least 1 is skipped and the next is read.
    if (x == fields.end() || x->second > 511) break;
    const auto y = fields.find("Y"), rad = fields.find("Rad");
    if (y == fields.end() || rad == fields.end() || rad->second < 1) continue;
    if (!seen.emplace(x->second, y->second, rad->second).second) continue;
    circles.push_back({x->second, y->second, rad->second});
    // Ten units make one cell, so a circle at 237, 45 needs cell 23, 4; only its centre is tested,
    // not its radius.
    circleCells.emplace(x->second / 10, y->second / 10);
  }
  std::vector<std::pair<int32_t, int32_t>> buoys;
  for (const auto& [n, fields] : SamIndexed(ride.bumperSam, "Buoys")) {
    const auto x = fields.find("X"), y = fields.find("Y");
    if (x == fields.end() || y == fields.end() || x->second > 511 || y->second > 511) break;
    buoys.emplace_back(x->second, y->second);
  }

  const BkwObstacleResult* lake = nullptr;
  for (const BkwObstacleResult& r : report.results) {
    // Without circles the all_of below would hold for whichever obstacle came first, so an empty
    // list matches none.
    if (!r.leftOut.empty() || !r.hasSunkenPart || r.blockedCells.empty() || circles.empty()) continue;
    const std::set<std::pair<int32_t, int32_t>> water(r.blockedCells.begin(), r.blockedCells.end());
    const bool holds = std::all_of(circleCells.begin(), circleCells.end(),
                                   [&](const std::pair<int32_t, int32_t>& cell) { return water.count(cell) != 0; });
    if (holds) {
      lake = &r;
      break;
    }
  }
  if (!lake) {
    log.text << "    lake ride " << ride.label << ": no obstacle's water holds its " << circles.size()
             << " circles; its boats stay on its plot\n";
    return {};
  }

  char level[64];
  std::snprintf(level, sizeof level, "%.3f", static_cast<double>(lake->sunkenLevel));
  // Rows first, then columns: the order the runs are written in.
  std::set<std::pair<int32_t, int32_t>> cells;
  for (const auto& [x, y] : lake->blockedCells) cells.emplace(y, x);
  std::string text = "# BKW Worlds and Rides: The Great Lake's water and its boats' circles and buoys, from the "
                     "player's copy\n";
  text += "Lake.RideId " + std::to_string(ride.rideId) + "\n";
  text += std::string("Lake.WaterLevel ") + level + "\n";
  int32_t runs = 0;
  for (auto it = cells.begin(); it != cells.end();) {
    const int32_t y = it->first, first = it->second;
    int32_t last = first;
    // Neighbouring cells of a row join into one run: columns 7, 8 and 10 of row 4 give "Lake.Water
    // 4 7 8" and "Lake.Water 4 10 10". The sum is made in 64 bits so that the largest column
    // cannot overflow.
    for (++it; it != cells.end() && it->first == y && int64_t{it->second} == int64_t{last} + 1; ++it) last = it->second;
    text += "Lake.Water " + std::to_string(y) + " " + std::to_string(first) + " " + std::to_string(last) + "\n";
    ++runs;
  }
  for (const Circle& c : circles) {
    text += "Lake.Circle " + std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.rad) + "\n";
  }
  for (const auto& [x, y] : buoys) text += "Lake.Buoy " + std::to_string(x) + " " + std::to_string(y) + "\n";
  log.text << "    BkwLake.sam: ride " << ride.label << " (" << ride.rideId << ") on obstacle " << lake->name
           << "'s water, " << cells.size() << " cells in " << runs << " runs, level " << level << ", "
           << circles.size() << " circles, " << buoys.size() << " buoys; its boats' wake kept\n";
  return text;
}

}  // namespace kvl::assets
